#pragma once
// How a document's user space sits on its page. Every place that shows the
// page (the canvas, the exports, the rasterize plan) asks here, so a drawing
// looks the same in each and as other SVG viewers show it.
#include <optional>

#include "scene/core/node.h"

namespace svgscene {

struct RootViewBox {
  double x = 0, y = 0, width = 0, height = 0;
  // True when the root has no viewBox of its own and the box is the one its
  // absolute width and height imply.
  bool implied = false;
};

// The user-space box the root's page shows: its own viewBox when it has a
// usable one; else, when width and height are both lengths and at least one
// carries a unit other than px ("128pt", "210mm"), 0 0 W H with W and H the
// root's size at 96 dots per inch, so that "128pt" shows 170.67 user units
// across the page. Nothing when neither applies (user space is page space).
std::optional<RootViewBox> root_view_box(const Node& svg);

}  // namespace svgscene
