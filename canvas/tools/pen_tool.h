#pragma once
// The pen tool: a Bézier path built anchor by anchor in the view and handed
// over as path data only when it is finished (nothing enters the document
// while it is drawn).
#include <optional>
#include <string>
#include <vector>

#include "scene/core/geometry.h"

namespace canvas {

// One anchor of a path being drawn, in world coordinates: the point and its
// optional incoming and outgoing handles.
struct PenAnchor {
  double x = 0, y = 0;
  bool hasIn = false;
  double inX = 0, inY = 0;
  bool hasOut = false;
  double outX = 0, outY = 0;
  friend bool operator==(const PenAnchor&, const PenAnchor&) = default;
};

namespace tools {

// The pen tool's fields of the view.
struct PenToolState {
  bool active = false;            // a path is being drawn
  std::vector<PenAnchor> anchors;  // in drawing order
  bool dragging = false;          // the last press placed an anchor whose handle may be dragged
  bool handleStarted = false;     // that drag passed its threshold
  svgscene::Point downContent{};  // the last press (the new anchor, or the first when closing)
  svgscene::Point cur{};          // the rubber band's end
  bool hasCur = false;
  bool closing = false;        // a press on the first anchor closes the path
  bool closingDragged = false;  // that press passed its threshold

  bool inProgress() const { return active && !anchors.empty(); }
  // Back to idle: no path, no anchors, no gesture.
  void clear() {
    active = dragging = handleStarted = hasCur = closing = closingDragged = false;
    anchors.clear();
  }
};

// The anchor pick tolerance in world units at ruler zoom z: 6 view points
// (6 units when the zoom is not positive).
double pen_pick_tolerance(double zoom);
// Whether `p` is within the tolerance of the anchor on both axes.
bool pen_near(const PenAnchor& a, svgscene::Point p, double tolerance);

// The path data of the anchors, or nothing for fewer than two anchors.
// Anchor points are quantised to whole view points at zoom z (towards zero);
// each anchor's handles move with it by the same offset, so a smooth anchor
// stays smooth. The text is in the normal path-data form.
std::optional<std::string> pen_serialize(const std::vector<PenAnchor>& anchors, bool closed, double zoom);

}  // namespace tools
}  // namespace canvas
