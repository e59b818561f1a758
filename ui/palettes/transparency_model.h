#pragma once
// What the Transparency palette shows and does: the selection's opacity in
// percent, set from a slider drag (one undo step when the drag ends) or from
// the field (one step per entry), on the document the palettes serve.
#include <functional>
#include <optional>

namespace docmanager {
class NorvDocManager;
}

namespace ui {

class NorvTransparencyModel {
 public:
  using ActiveDoc = std::function<docmanager::NorvDocManager*()>;
  // `activeDoc` none: the palette registry's active document.
  explicit NorvTransparencyModel(ActiveDoc activeDoc = {});

  // The selection's opacity, 100 without a document or selection; none
  // while the selected objects differ.
  std::optional<double> opacity() const;
  bool enabled() const { return doc() != nullptr; }

  void beginDrag();
  void drag(double percent);
  void endDrag();
  bool dragging() const { return dragging_; }
  // The field's value: one undo step.
  void setOpacity(double percent);

 private:
  docmanager::NorvDocManager* doc() const;
  ActiveDoc active_doc_;
  bool dragging_ = false;
  double last_ = 100;
};

}  // namespace ui
