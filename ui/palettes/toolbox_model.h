#pragma once
// What the Tools palette shows and does: the vector tools in the Tools
// menu's order, the current one marked; a click chooses a tool for the
// document the palettes serve, a double click opens the tool's dialog (the
// shape tools their size dialog, whose shape is made at the centre of the
// page; the transform tools the Transform dialog).
#include <functional>
#include <string>
#include <vector>

namespace docmanager {
class NorvDocManager;
class SVGToolVM;
}

namespace ui {

struct NorvToolboxItem {
  std::string tool;   // the engine identifier ("rect")
  std::string title;  // "Rect"
  char key = 0;       // the tool key, 0 without one
  bool separatorBefore = false;
};

class NorvToolboxModel {
 public:
  using ActiveDoc = std::function<docmanager::NorvDocManager*()>;
  // `activeDoc` none: the palette registry's active document.
  explicit NorvToolboxModel(ActiveDoc activeDoc = {});

  // The vector tools of the Tools menu, in its order.
  static const std::vector<NorvToolboxItem>& items();
  bool enabled() const { return doc() != nullptr; }
  // The tool model shown: the active document's, else the shared fallback
  // (a photo document's state, the rectangular marquee current), disabled.
  const docmanager::SVGToolVM& toolModel() const;
  // The shown model's current tool ("marqueerect" without a document, which
  // marks none of the vector tools).
  std::string currentTool() const;
  void choose(const std::string& tool);
  // The tool's dialog for a double click; false when the tool has none (or
  // there is no document).
  bool openToolDialog(const std::string& tool);
  // The fill and stroke proxies: the selection's paint as the engine
  // reports it ("#RRGGBB", "none", a "url(" reference; empty without a
  // document), and a click's colour window for it.
  std::string paint(bool stroke) const;
  void pickPaint(bool stroke);

 private:
  docmanager::NorvDocManager* doc() const;
  ActiveDoc active_doc_;
};

}  // namespace ui
