#pragma once
// The application's own horizontal slider, without a toolkit: during a drag
// it keeps a draft value and reports previews; it writes the bound value and
// reports a commit once, when the drag ends (unless asked to write during
// the drag too). The Qt widget draws it and feeds it pointer positions.
#include <functional>
#include <optional>

namespace ui {

class NorvSliderModel {
 public:
  // The bound value.
  std::function<double()> get;
  std::function<void(double)> set;
  double lower = 0, upper = 1;
  // Snapping step; none or not above 0: continuous.
  std::optional<double> step;
  std::function<void(double)> onPreview;
  std::function<void(bool)> onEditingChanged;
  std::function<void(double)> onCommit;
  bool updatesBindingDuringDrag = false;
  bool showsTicks = false;
  bool enabled = true;

  // The draft during a drag, else the bound value clamped into the range.
  double displayed() const;
  // The thumb centre for the displayed value in a control `width` wide.
  double thumbX(double width) const;
  // The value at a pointer x (local coordinates), snapped and clamped.
  double valueAt(double x, double width) const;
  double height() const { return showsTicks ? 24 : 16; }
  double opacity() const { return enabled ? 1 : 0.45; }

  // The pointer: each change of a drag (a press is a change of length 0),
  // and its end.
  void dragChanged(double x, double width);
  void dragEnded();

  bool dragging() const { return dragging_; }
  std::optional<double> draft() const { return draft_; }

 private:
  double clamp(double v) const;
  std::optional<double> draft_;
  bool dragging_ = false;
};

}  // namespace ui
