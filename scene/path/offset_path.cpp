/*
 * Creates offset outlines of shapes as new sibling paths. offset_path expands the selection to
 * single shapes, then bakes in each one's transform, offsets and refits the geometry and inserts
 * the result after its source. All insertions share one transaction, rolled back on cancellation
 * and committed otherwise. Empty geometry from offset_path_data means there is nothing to insert,
 * and the shape counts as skipped.
 */
#include "scene/path/offset_path.h"

#include <cmath>

#include "gfx/path_ops.h"
#include "gfx/stroker.h"
#include "scene/core/geometry.h"
#include "scene/core/path_geometry.h"
#include "scene/core/transaction.h"
#include "scene/core/gfx_bridge.h"
#include "scene/path/refit.h"
#include "util/cancel_token.h"
#include "util/caught_failure.h"

namespace svgscene {

PathData offset_path_data(const PathData& path, std::string_view join, bool evenodd, double distance, double miter) {
  if (distance == 0 || !std::isfinite(distance) || path.segs.empty()) return {};
  const gfx::Path p = to_sk_path(path, evenodd ? 1 : 0);
  if (p.isEmpty()) return {};
  gfx::StrokeStyle style;
  // The stroke straddles the outline, so a distance of 5 needs width 10 to reach 5 units to either
  // side; the sign only matters at the boolean step below.
  style.width = 2 * std::fabs(distance);
  style.cap = gfx::StrokeCap::butt;
  style.join = gfx::StrokeJoinFromName(join);
  style.miterLimit = miter > 0 ? miter : 4;
  gfx::Path band;
  if (!gfx::StrokeToFill(p, style, &band)) return {};
  bool any_close = false;
  // One closed subpath is enough to treat the whole path as an area, grown by union or shrunk by
  // difference. With open subpaths only, the result is the band itself, so -5 and 5 give the same
  // outline.
  for (const PathSeg& s : path.segs) any_close = any_close || s.type == SegType::close;
  gfx::Path result;
  if (any_close) {
    if (!gfx::Op(p, band, distance > 0 ? gfx::PathOp::kUnion : gfx::PathOp::kDifference, &result)) return {};
  } else {
    if (!gfx::Simplify(band, &result)) return {};
  }
  return from_sk_path(result);
}

void collect_offset_targets(const Node& node, std::vector<std::uint64_t>& out) {
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (!n.is_element()) return false;
    const std::string_view tag = local_name(n.name);
    if (tag == "path" || tag == "rect" || tag == "circle" || tag == "ellipse" || tag == "line" ||
        tag == "polyline" || tag == "polygon") {
      out.push_back(n.nid);
      return false;
    }
    return tag == "g" || tag == "a";
  });
}

OffsetPathResult offset_path(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view join,
                             const IdGenerator& next_id, double distance) {
  OffsetPathResult res;
  if (distance == 0) return res;
  std::vector<std::uint64_t> targets;
  for (std::uint64_t nid : sort_by_document_order(scene, nids))
    if (const Node* n = scene.findNode(nid)) collect_offset_targets(*n, targets);
  if (targets.empty()) return res;

  const bool named_join = join == "round" || join == "bevel" || join == "miter";
  Transaction tx(scene, "Offset Path");
  for (std::uint64_t nid : targets) {
    if (kb::cancel_requested()) break;
    const Node* node = scene.findNode(nid);
    if (node == nullptr || !node->is_element()) continue;
    PathData p = shape_path_data(*node);
    if (p.segs.empty()) {
      ++res.skipped;
      continue;
    }
    // The new path gets no transform of its own, so the source's is applied to the points first;
    // the distance then counts in the parent's units, and under scale(2) a distance of 5 stays 5.
    const Mat3 m = node_transform(*node);
    if (!is_identity(m)) transform_path(p, m);
    const bool evenodd = trim_ws(get_attr(*node, "fill-rule")) == "evenodd";
    const PathData q = offset_path_data(p, join, evenodd, distance, 4);
    if (q.segs.empty()) {
      ++res.skipped;
      continue;
    }
    const std::string text = refit_path_d(path_data_to_string(q), 0.1);
    if (text.empty()) {
      ++res.skipped;
      continue;
    }
    AttrPairs attrs = {{"d", text}, {"id", next_id ? next_id() : std::string()}, {"fill-rule", "evenodd"}};
    for (std::string_view name : {"fill", "fill-opacity", "stroke", "stroke-width", "stroke-opacity",
                                  "stroke-dasharray", "stroke-linecap", "stroke-linejoin", "opacity"}) {
      // The named join is appended after the loop, so copying the source's here would give the
      // attribute twice.
      if (named_join && name == "stroke-linejoin") continue;
      const auto& v = get_attr(*node, name);
      if (!v.empty()) attrs.emplace_back(std::string(name), v);
    }
    if (named_join) attrs.emplace_back("stroke-linejoin", std::string(join));
    std::uint64_t parent = 0;
    std::size_t index = 0;
    // Looked up only now because earlier insertions shift later siblings: after one behind index
    // 0, a shape once at 1 sits at 2.
    if (!parent_and_index(scene, nid, parent, index)) continue;
    res.nids.push_back(tx.insertNode(parent, index + 1, new_path_element(attrs)));
  }
  // Cancelled (also inside the last target's offset): a partial result
  // would look like a finished one.
  if (kb::cancel_requested()) {
    tx.rollback();
    kb::log_failure("offset path", kb::kCancelledReason, klog_level::info);
    res = OffsetPathResult{};
    res.cancelled = true;
    return res;
  }
  // With nothing inserted the selection is left alone, and the result still carries its `skipped`
  // count.
  if (res.nids.empty()) {
    tx.commit();
    return res;
  }
  tx.setSelection(res.nids);
  tx.commit();
  res.ok = true;
  res.changed = static_cast<std::int32_t>(res.nids.size());
  return res;
}

}  // namespace svgscene
