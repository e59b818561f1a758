/*
 * Replaces shapes one at a time inside the callback given to rewrite_each_node. For each node, the
 * stroke's paint, width and cap are resolved, and the outlines of its straight polylines are
 * joined into one path string. A plain fill with usable path data gives a group of two paths;
 * otherwise the outline path alone takes the shape's place. Each test that can skip a node comes
 * before the first id is drawn, so skipped nodes use up none.
 */
#include "scene/path/outline_stroke.h"

#include <cstdlib>
#include <string>

#include "scene/core/rewrite_each.h"
#include "scene/path/polyline_stroke.h"
#include "scene/path/shape_outline.h"
#include "scene/path/stroke_queries.h"

namespace svgscene {

namespace {

// Unreadable text counts as 0, which the caller's width > 0 test turns into a skip.
double number_or_zero(const std::string& text) {
  std::size_t pos = 0;
  double v = 0;
  return read_number(text, pos, v) ? v : 0;
}

}  // namespace

ShapeEditResult outline_stroke(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id) {
  auto fresh_id = [&] { return next_id ? next_id() : std::string(); };
  const std::vector<std::uint64_t> order = sort_by_document_order(scene, nids);
  return rewrite_each_node(scene, "Outline Stroke", order, [&](std::uint64_t nid, const Node* node, Transaction&) {
    if (node == nullptr) return RewriteStep::skip();
    const std::string stroke = resolved_style_value(*node, "stroke");
    const double width = number_or_zero(resolved_style_value(*node, "stroke-width"));
    const auto polylines = is_plain_paint(stroke) && width > 0 ? straight_polylines(*node) : std::nullopt;
    if (!polylines) return RewriteStep::skip();
    std::string cap = get_attr(*node, "stroke-linecap");
    if (cap.empty()) cap = resolved_style_value(*node, "stroke-linecap");
    if (cap.empty()) cap = "butt";
    std::string outline;
    // The last argument is half the width: a stroke-width of 6 passes 3.
    for (const StraightPolyline& p : *polylines) outline += polyline_stroke_d(p.points, p.closed, cap, width / 2);
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (outline.empty() || !parent_and_index(scene, nid, parent, index)) return RewriteStep::skip();
    const std::string fill = resolved_style_value(*node, "fill");
    const auto& fill_opacity = get_attr(*node, "fill-opacity");
    std::string fill_rule = get_attr(*node, "fill-rule");
    if (fill_rule.empty()) fill_rule = get_attr(*node, "clip-rule");
    const auto& transform = get_attr(*node, "transform");
    const auto& opacity = get_attr(*node, "opacity");
    const auto& own_id = get_attr(*node, "id");
    const std::string shape_d = shape_to_path_d(*node);

    const bool with_fill = is_plain_paint(fill) && !shape_d.empty();
    Node fill_path;
    if (with_fill) {
      AttrPairs a = {{"d", shape_d}, {"id", fresh_id()}, {"stroke", "none"}, {"fill", fill}};
      if (!fill_opacity.empty()) a.emplace_back("fill-opacity", fill_opacity);
      if (!fill_rule.empty()) a.emplace_back("fill-rule", fill_rule);
      if (!transform.empty()) a.emplace_back("transform", transform);
      fill_path = new_path_element(a);
    }
    // The stroke's paint and opacity move to the fill properties, since the outline is now filled.
    // Keep the id second: o[1] is overwritten below.
    AttrPairs o = {{"d", outline}, {"id", fresh_id()}, {"fill-rule", "evenodd"}, {"fill", stroke}, {"stroke", "none"}};
    const auto& stroke_opacity = get_attr(*node, "stroke-opacity");
    if (!stroke_opacity.empty()) o.emplace_back("fill-opacity", stroke_opacity);
    Node replacement;
    if (!with_fill) {
      // Without a group, the shape's own id replaces the fresh one already drawn.
      if (!own_id.empty()) o[1].second = own_id;
      if (!opacity.empty()) o.emplace_back("opacity", opacity);
      replacement = new_path_element(o);
    } else {
      AttrPairs g = {{"id", fresh_id()}};
      // Opacity goes on the group, not its children, or the fill would show through the stroke
      // where they overlap.
      if (!opacity.empty()) g.emplace_back("opacity", opacity);
      replacement = new_group_element(g);
      replacement.children.push_back(std::move(fill_path));
      // Later siblings paint on top, so the outline must follow the fill.
      replacement.children.push_back(new_path_element(o));
    }
    return RewriteStep::replace_at(parent, index, std::move(replacement));
  });
}

}  // namespace svgscene
