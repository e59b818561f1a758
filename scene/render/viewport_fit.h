#pragma once
// Fitting content of one size into a box with preserveAspectRatio, shared by
// use / symbol / nested svg viewports, images, patterns and markers.
#include "scene/core/node.h"
#include "scene/render/attr_readers.h"

namespace svgscene {

// Scale of the content and its offset inside the box.
struct ViewFit {
  double sx = 1;
  double sy = 1;
  double tx = 0;
  double ty = 0;
};

// Content of cw x ch into a box of w x h: both scales become the larger
// (slice) or the smaller (meet) unless the ratio is "none".
ViewFit fit_view_box(double w, double h, double cw, double ch, const AspectRatio& ar);
// The viewBox as x, y, width, height when it holds exactly four finite
// numbers with a positive width and height.
bool read_view_box(const Node& node, double out[4]);

}  // namespace svgscene
