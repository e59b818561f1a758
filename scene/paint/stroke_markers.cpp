/*
 * Builds, links, unlinks and resizes marker elements for path-like shapes. Both commands first
 * narrow the given ids to eligible shapes, fail with an error before opening a transaction if none
 * is left, and otherwise do all edits in one transaction that ends by selecting those shapes.
 * Placing a marker rebuilds it in defs under an id derived from the shape, while scaling follows
 * the shape's existing references and edits the marker in place. The percentage stored on the
 * shape carries its size from one call to the next.
 */
#include "scene/paint/stroke_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/core/node.h"
#include "scene/core/number_text.h"
#include "scene/core/transaction.h"
#include "scene/paint/appearance_commands.h"
#include "scene/paint/paint_defs.h"
#include "scene/path/move_geometry.h"
#include "scene/path/stroke_builders.h"
#include "util/concat.h"

namespace svgscene {
namespace {

constexpr std::string_view kNoEligible = "no eligible element (need path/line/polyline/polygon)";

std::string position_attr(MarkerPosition pos) { return "marker-" + std::string(marker_position_name(pos)); }

// Every `marker` element carrying `id`. Other elements that happen to share
// the id are left alone: replacing a marker must never delete user content.
void collect_markers_with_id(const Node& node, std::string_view id, std::vector<std::uint64_t>& out) {
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (n.is_element() && local_name(n.name) == "marker" && get_attr(n, "id") == id) out.push_back(n.nid);
    return true;
  });
}

// NaN passes through unchanged, because both comparisons in std::clamp are false for it, so
// callers have to deal with it beforehand.
double clamp_percent(double p) { return std::clamp(p, 10.0, 1000.0); }

double stored_percent(const Node& shape) {
  const auto& text = get_attr(shape, "data-norv-marker-scale");
  if (text.empty()) return 100.0;
  const double v = read_leading_number(text, 0.0);
  // Written as a negated test so that NaN also falls back to 100, along with zero and negative
  // numbers. A small positive value such as 5 is raised to 10 instead.
  if (!(v > 0)) return 100.0;
  return clamp_percent(v);
}

// The id inside "url(...#id...)" or empty.
std::string marker_ref_id(std::string_view value) {
  if (value.substr(0, 4) != "url(") return {};
  const auto hash = value.find('#');
  if (hash == std::string_view::npos) return {};
  const auto close = value.find(')', hash + 1);
  if (close == std::string_view::npos) return {};
  // For "url(#m1)" hash is 4 and close is 7, so two characters from position 5 are taken: "m1".
  return std::string(value.substr(hash + 1, close - hash - 1));
}

// `s` is the scale as a factor, 1.0 for 100 percent. At 1.5 an arrow measures 6 by 4.2 and a
// circle 4.5 by 4.5; both keep the proportions of their viewBox, so the drawing is not
// letterboxed. The reference point is the arrow's tip, at x 0 for the start arrow, which points
// left, and at x 10 for the others; a circle is anchored at its centre.
Node build_marker(const std::string& id, MarkerShape shape, MarkerPosition pos, double s, const std::string& color) {
  const bool arrow = shape == MarkerShape::arrow;
  Node marker = new_element("marker", {{"id", id},
                                       {"markerUnits", "strokeWidth"},
                                       {"orient", "auto"},
                                       {"viewBox", arrow ? "0 0 10 7" : "0 0 10 10"},
                                       {"markerWidth", format_marker_number((arrow ? 4.0 : 3.0) * s)},
                                       {"markerHeight", format_marker_number((arrow ? 2.8 : 3.0) * s)},
                                       {"refY", arrow ? "3.5" : "5"},
                                       {"refX", arrow ? (pos == MarkerPosition::start ? "0" : "10") : "5"}});
  if (arrow) {
    marker.children.push_back(new_empty_element(
        "path", {{"d", pos == MarkerPosition::start ? "M10,0 L0,3.5 L10,7 Z" : "M0,0 L10,3.5 L0,7 Z"},
                 {"fill", color}}));
  } else {
    marker.children.push_back(new_empty_element("circle", {{"cx", "5"}, {"cy", "5"}, {"r", "4"}, {"fill", color}}));
  }
  return marker;
}

}  // namespace

std::string_view marker_position_name(MarkerPosition pos) {
  switch (pos) {
    case MarkerPosition::start: return "start";
    case MarkerPosition::mid: return "mid";
    default: return "end";
  }
}

std::string_view marker_shape_name(MarkerShape shape) { return shape == MarkerShape::circle ? "circle" : "arrow"; }

std::string format_marker_number(double x) { return format_fixed_trimmed(x, 3); }

// Input order and repeated ids are kept, and a group is dropped rather than expanded to the shapes
// inside it.
std::vector<std::uint64_t> marker_eligible_nids(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> out;
  for (auto nid : nids) {
    const Node* n = find_node(scene.root(), nid);
    if (n == nullptr || !n->is_element()) continue;
    const ElementKind k = n->tag;
    if (k == ElementKind::path || k == ElementKind::line || k == ElementKind::polyline || k == ElementKind::polygon)
      out.push_back(nid);
  }
  return out;
}

MarkerResult set_marker(Scene& scene, const std::vector<std::uint64_t>& nids, MarkerPosition pos,
                        const std::optional<MarkerSpec>& spec) {
  MarkerResult r;
  const auto shapes = marker_eligible_nids(scene, nids);
  if (shapes.empty()) {
    r.error = std::string(kNoEligible);
    return r;
  }
  const std::string attr = position_attr(pos);
  r.label = undo_label_for_attr(attr);
  Transaction tx(scene, r.label);
  if (!spec) {
    for (auto nid : shapes) {
      const Node* n = find_node(scene.root(), nid);
      // Shapes without the attribute get no edit and are not counted. For the others only the
      // reference goes; the marker element itself stays in the document.
      if (n == nullptr || get_attr(*n, attr).empty()) continue;
      tx.setAttr(nid, attr, std::nullopt);
      ++r.markers_removed;
    }
  } else {
    for (auto nid : shapes) {
      const Node* n = find_node(scene.root(), nid);
      if (n == nullptr) continue;
      std::string color = spec->color;
      if (color.empty()) color = get_attr(*n, "stroke");
      if (color.empty()) color = "#000000";
      // A scale of 0 counts as given and is raised to 10. NaN fails the comparison and so takes
      // the stored scale, like a negative number.
      const double percent = spec->scale >= 0 ? clamp_percent(spec->scale) : stored_percent(*n);
      const bool had_scale = find_attr(*n, "data-norv-marker-scale") != nullptr;
      const auto& own_id = get_attr(*n, "id");
      // An end arrow on a shape with id "a1" becomes "norv_marker_arrow_end_a1"; a shape without
      // an id and with nid 42 gives "norv_marker_arrow_end_n42".
      const std::string id =
          kb::concat("norv_marker_", marker_shape_name(spec->shape), "_", marker_position_name(pos), "_",
                     own_id.empty() ? kb::concat("n", std::to_string(nid)) : own_id.str());
      // 100 is what a missing attribute already means, so it is written only to replace an
      // existing value, which might otherwise still say 250.
      if (percent != 100.0)
        tx.setAttr(nid, "data-norv-marker-scale", format_marker_number(percent));
      else if (had_scale)
        tx.setAttr(nid, "data-norv-marker-scale", "100");
      // Applying the same marker again yields the same id, so earlier copies are removed before
      // the new one is inserted and the id does not pile up in the document. The nids are
      // collected first because removing nodes during the walk would change the tree being walked.
      std::vector<std::uint64_t> old;
      collect_markers_with_id(scene.root(), id, old);
      for (auto m : old) tx.removeNode(m);

      const std::uint64_t defs = ensure_document_defs(scene.root(), tx);
      if (defs == 0) continue;
      const std::uint64_t marker =
          tx.insertNode(defs, append_index, build_marker(id, spec->shape, pos, percent / 100.0, color));
      r.nids.push_back(marker);
      tx.setAttr(nid, attr, "url(#" + id + ")");
      ++r.markers_set;
    }
  }
  tx.setSelection(shapes);
  tx.commit();
  r.ok = true;
  return r;
}

MarkerResult set_marker_scale(Scene& scene, const std::vector<std::uint64_t>& nids, double percent_in) {
  MarkerResult r;
  const auto shapes = marker_eligible_nids(scene, nids);
  if (shapes.empty()) {
    r.error = std::string(kNoEligible);
    return r;
  }
  // NaN is mapped to the upper limit here, since the clamp would let it through into the stored
  // text and the marker sizes.
  const double percent = std::isnan(percent_in) ? 1000.0 : clamp_percent(percent_in);
  const std::string text = format_marker_number(percent);
  r.label = "Marker Scale";
  Transaction tx(scene, r.label);
  for (auto nid : shapes) {
    const Node* n = find_node(scene.root(), nid);
    if (n == nullptr) continue;
    if (get_attr(*n, "data-norv-marker-scale") != text)
      tx.setAttr(nid, "data-norv-marker-scale", text);
    for (MarkerPosition pos : {MarkerPosition::start, MarkerPosition::mid, MarkerPosition::end}) {
      // Looked up afresh for each position, because the edits made for the scale attribute or the
      // previous position may have left the earlier pointer stale.
      const Node* shape = find_node(scene.root(), nid);
      if (shape == nullptr) break;
      const std::string id = marker_ref_id(get_attr(*shape, position_attr(pos)));
      if (id.empty()) continue;
      const Node* m = find_element_by_id(scene.root(), id);
      if (m == nullptr || local_name(m->name) != "marker") continue;
      // The kind is read from the marker's content, not its id: a direct circle child means a dot,
      // anything else is sized as an arrow.
      bool circle = false;
      for (const Node& c : m->children)
        if (c.is_element() && local_name(c.name) == "circle") circle = true;
      const std::uint64_t mid = m->nid;
      // The base sizes must match those in build_marker, or rescaling would distort what was
      // placed. An arrow at 250 percent becomes 10 by 7.
      tx.setAttr(mid, "markerWidth", format_marker_number((circle ? 3.0 : 4.0) * percent / 100.0));
      tx.setAttr(mid, "markerHeight", format_marker_number((circle ? 3.0 : 2.8) * percent / 100.0));
      r.nids.push_back(mid);
      ++r.markers_set;
    }
  }
  tx.setSelection(shapes);
  tx.commit();
  r.ok = true;
  return r;
}

}  // namespace svgscene
