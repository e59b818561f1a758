/*
 * Rounds corners by editing each target inside one rewrite, choosing the method by tag. Rects only
 * get an attribute, paths get new path data, and the remaining shapes are converted to an outline,
 * rounded and replaced by a path. A shape that yields no rounded data is skipped and left
 * unchanged.
 */
#include "scene/effects/round_corners.h"

#include <string>

#include "scene/core/rewrite_each.h"
#include "scene/core/transaction.h"
#include "scene/path/corner_fillet.h"
#include "scene/path/number_format.h"
#include "scene/path/path_effect_adapters.h"
#include "scene/path/shape_outline.h"

namespace svgscene {

namespace {

// Straight-only outlines get exact polygon rounding; anything with curves or
// arcs goes through the corner path effect, which rounds only the joins
// between straight segments.
std::string rounded_d(const std::string& d, double radius) {
  // An empty result means the exact method did not apply, so the path effect is tried next; if
  // that is empty too, the caller skips the shape.
  std::string out = round_polygon_d(d, radius);
  if (!out.empty()) return out;
  const PathData rounded = round_corners_path(parse_path_data(d), radius);
  return rounded.segs.empty() ? std::string() : path_data_to_string(rounded);
}

}  // namespace

EffectResult round_corners_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double radius,
                                     const IdGenerator& /*next_id*/) {
  if (!(radius > 0)) return {};
  const std::vector<std::uint64_t> targets = collect_effect_targets(scene, nids);
  if (targets.empty()) return {};
  return rewrite_each_node(scene, "Round Corners", targets, [&](std::uint64_t nid, const Node* node, Transaction& tx) {
    if (node == nullptr) return RewriteStep::leave(false);
    const std::string_view tag = local_name(node->name);
    if (tag == "circle" || tag == "ellipse") return RewriteStep::skip_selected();
    if (tag == "rect") {
      // The element stays a rect. SVG limits the drawn radius to half the side, so 8 on a rect 10
      // wide draws as 5.
      tx.setAttr(nid, "rx", format_number(radius));
      return RewriteStep::edited();
    }
    if (tag == "path") {
      const std::string d = rounded_d(get_attr(*node, "d"), radius);
      if (d.empty()) return RewriteStep::skip_selected();
      tx.setAttr(nid, "d", d);
      return RewriteStep::edited();
    }
    // line, polyline, polygon
    const std::string outline = node_path_d(*node);
    const std::string d = outline.empty() ? std::string() : rounded_d(outline, radius);
    if (d.empty()) return RewriteStep::skip_selected();
    const std::uint64_t fresh = replace_with_path(scene, tx, nid, d);
    // The replacement has its own node key, which is reported in place of the old one; 0 means no
    // path was put in.
    return fresh == 0 ? RewriteStep::leave(true) : RewriteStep::replaced_by(fresh);
  });
}

}  // namespace svgscene
