/*
 * Computes the numbers for replacing a `use` by real content: the instance's offset and, for a
 * viewport target, the scale and translation that fit the target's viewBox into the instance's
 * size. Two name filters tell the caller which attributes that replacement makes redundant.
 */
#include "scene/structure/use_placement.h"

#include <algorithm>

#include "scene/render/attr_readers.h"

namespace svgscene {

UsePlacement use_placement(const Node& use, const Node& target, bool viewport_target,
                           const std::vector<double>& vb) {
  UsePlacement p;
  p.x = attr_number(use, "x", 0);
  p.y = attr_number(use, "y", 0);
  if (!viewport_target) return p;
  double w = attr_number(use, "width", 0);
  // Written as a negated test so that NaN also falls back to the target's size.
  if (!(w > 0)) w = attr_number(target, "width", 0);
  double h = attr_number(use, "height", 0);
  if (!(h > 0)) h = attr_number(target, "height", 0);
  if (!(w > 0 && h > 0 && vb.size() == 4 && vb[2] > 0 && vb[3] > 0)) return p;
  const AspectRatio ar = parse_preserve_aspect_ratio(get_attr(target, "preserveAspectRatio"));
  double sx = w / vb[2];
  double sy = h / vb[3];
  if (!ar.none) {
    // Slice takes the larger scale and covers the viewport; otherwise the smaller one fits inside
    // it.
    const double s = ar.slice ? std::max(sx, sy) : std::min(sx, sy);
    sx = s;
    sy = s;
  }
  p.mapped = true;
  p.sx = sx;
  p.sy = sy;
  // The space left over is shared out by the alignment, then the scaled viewBox origin is taken
  // off. A 200 by 100 viewport with viewBox 0 0 100 100 scales by 1, leaving 100 across; an
  // align_x of 0.5 gives tx = 50.
  p.tx = (w - vb[2] * sx) * ar.align_x - sx * vb[0];
  p.ty = (h - vb[3] * sy) * ar.align_y - sy * vb[1];
  return p;
}

bool use_attr_dropped_from_wrapper(std::string_view local) {
  return local == "x" || local == "y" || local == "href" || local == "width" || local == "height" ||
         local == "transform";
}

bool use_attr_dropped_from_inner(std::string_view local) {
  return local == "id" || local == "viewBox" || local == "width" || local == "height" ||
         local == "preserveAspectRatio" || local == "overflow";
}

}  // namespace svgscene
