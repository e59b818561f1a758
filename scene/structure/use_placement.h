#pragma once
// How a `use` places a copy of its target, shared by the commands that replace
// an instance by real content (Break Link, use expansion). Each command writes
// the numbers in its own number form, so this gives the numbers, not text.
#include <string_view>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

struct UsePlacement {
  // The instance's own x and y.
  double x = 0;
  double y = 0;
  // The viewport mapping of an svg or symbol target with a usable viewBox:
  // scale first, then translate (in the written transform, translate comes
  // before scale). `mapped` is false when there is none.
  bool mapped = false;
  double tx = 0;
  double ty = 0;
  double sx = 1;
  double sy = 1;
};

// `view_box` is the target's viewBox as read by the caller (four numbers to be
// usable); the width and height come from the instance, else the target.
UsePlacement use_placement(const Node& use, const Node& target, bool viewport_target,
                           const std::vector<double>& view_box);

// Attributes of the instance that do not move onto the group replacing it.
bool use_attr_dropped_from_wrapper(std::string_view local);
// Attributes of a viewport target that do not move onto its inner copy.
bool use_attr_dropped_from_inner(std::string_view local);

}  // namespace svgscene
