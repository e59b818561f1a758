/*
 * Replaces shapes by plain paths and, on request, turns their strokes into filled outlines.
 * expand_shapes gathers the targets in document order and rewrites each one through
 * rewrite_each_node. For each node it may make a filled copy, a stroke outline or both; a single
 * result takes the node's place directly, and two are wrapped in a group. The original node is
 * read throughout, and changes go to copies until the replacement is returned.
 */
#include "scene/path/expand_shapes.h"

#include <cmath>
#include <string>
#include <string_view>

#include "scene/core/geometry.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/rewrite_each.h"
#include "scene/path/offset_path.h"
#include "scene/path/polyline_stroke.h"
#include "scene/path/shape_outline.h"
#include "scene/path/stroke_queries.h"

namespace svgscene {

namespace {

// Stripped from the filled copy once its stroke has become a separate outline, both as attributes
// and as style declarations.
constexpr std::string_view kStrokeProps[] = {"stroke",         "stroke-width",      "stroke-opacity",
                                             "stroke-dasharray", "stroke-dashoffset", "stroke-linecap",
                                             "stroke-linejoin",  "stroke-miterlimit"};

bool is_stroke_prop(std::string_view name) {
  for (std::string_view p : kStrokeProps)
    if (p == name) return true;
  return false;
}

bool is_piece_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The inline style without its stroke declarations; empty when nothing is left.
std::string style_without_stroke(std::string_view style) {
  std::string out;
  std::size_t pos = 0;
  // The bound is inclusive so that an empty last piece after a final semicolon is still visited;
  // pos then passes the size and the loop ends.
  while (pos <= style.size()) {
    std::size_t semi = style.find(';', pos);
    if (semi == std::string_view::npos) semi = style.size();
    std::string_view piece = style.substr(pos, semi - pos);
    pos = semi + 1;
    std::size_t b = 0;
    while (b < piece.size() && is_piece_blank(piece[b])) ++b;
    if (b == piece.size()) continue;
    // Only the name is compared, in lower case; a kept piece is copied with its own spelling.
    // "fill:Red; Stroke:blue" becomes "fill:Red".
    if (is_stroke_prop(trim_ws(piece.substr(0, piece.find(':'))))) continue;
    if (!out.empty()) out += ';';
    out += piece.substr(b);
  }
  return out;
}

// Declared value: the inline style declaration, else the attribute.
std::string declared(const Node& el, std::string_view property) {
  std::string v = style_declaration(el, property);
  return v.empty() ? get_attr(el, property).str() : v;
}

// The shape's outline as polylines: straight geometry exactly, anything else
// flattened at 0.25, in the parent's coordinates.
std::vector<StraightPolyline> stroke_polylines(const Node& el) {
  if (auto straight = straight_polylines(el)) return *std::move(straight);
  std::vector<StraightPolyline> out;
  const PathData pd = shape_path_data(el);
  std::size_t i = 0;
  while (i < pd.segs.size()) {
    PathData sub;
    std::size_t j = i;
    // Collects one subpath at a time, so that the closed flag describes just the lines flattened
    // from it.
    do {
      sub.segs.push_back(pd.segs[j]);
      ++j;
    } while (j < pd.segs.size() && pd.segs[j].type != SegType::move);
    const bool closed = sub.segs.back().type == SegType::close;
    i = j;
    for (Polyline& line : flatten_path(sub, 0.25)) {
      StraightPolyline p{std::move(line), closed};
      if (p.points.size() >= 2) {
        const Point& a = p.points.front();
        const Point& b = p.points.back();
        // A line that returns to its start counts as closed even without a close command, and the
        // repeated point goes. A square given as five points becomes four points and closed.
        if (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) {
          p.points.pop_back();
          p.closed = true;
        }
      }
      // Checked again because removing the repeated point can leave a zero-length line with a
      // single point.
      if (p.points.size() >= 2) out.push_back(std::move(p));
    }
  }
  // The flattened points are still in the element's own coordinates. The outline path gets no
  // transform attribute, so the transform has to be applied to the points.
  const Mat3 m = node_transform(el);
  if (!is_identity(m))
    for (StraightPolyline& p : out)
      for (Point& q : p.points) q = map_point(m, q);
  return out;
}

}  // namespace

// A stroke that refers to a paint server through url() is not outlined; the expanded path then
// keeps it as a stroke.
bool is_plain_paint(const std::string& paint) {
  return !paint.empty() && paint != "none" && paint.rfind("url(", 0) != 0;
}

void collect_expand_targets(const Node& node, std::vector<std::uint64_t>& out) { collect_offset_targets(node, out); }

ShapeListResult expand_shapes(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id,
                              bool outline_stroke) {
  std::vector<std::uint64_t> targets;
  // Sorting first makes the targets follow document order whatever order the ids arrive in. Ids
  // that are not found are skipped.
  for (std::uint64_t nid : sort_by_document_order(scene, nids))
    if (const Node* n = scene.findNode(nid)) collect_expand_targets(*n, targets);
  if (targets.empty()) return {};
  auto fresh_id = [&] { return next_id ? next_id() : std::string(); };

  return rewrite_each_node(scene, "Expand", targets, [&](std::uint64_t nid, const Node* node, Transaction&) {
    if (node == nullptr) return RewriteStep::leave(false);
    const std::string fill = resolved_style_value(*node, "fill");
    const std::string stroke = resolved_style_value(*node, "stroke");
    std::size_t wpos = 0;
    double width = 0;
    // A width that cannot be read counts as 0, which turns outlining off for this node.
    if (!read_number(resolved_style_value(*node, "stroke-width"), wpos, width)) width = 0;
    const bool fill_none = fill.empty() || fill == "none";
    // The attribute is asked first, then the resolved style, and "butt" is the last resort.
    std::string cap = get_attr(*node, "stroke-linecap");
    if (cap.empty()) cap = resolved_style_value(*node, "stroke-linecap");
    if (cap.empty()) cap = "butt";
    const std::string opacity = get_attr(*node, "opacity");

    const bool outlined = outline_stroke && is_plain_paint(stroke) && width > 0;
    std::string outline;
    if (outlined)
      for (const StraightPolyline& p : stroke_polylines(*node))
        outline += polyline_stroke_d(p.points, p.closed, cap, width / 2);

    const std::string shape_d = shape_to_path_d(*node);
    std::uint64_t parent = 0;
    std::size_t index = 0;
    // Position is looked up for each node as its turn comes, since the replacement goes in at
    // exactly this index.
    if (!parent_and_index(scene, nid, parent, index)) return RewriteStep::leave(false);

    std::vector<Node> made;
    // With the stroke outlined and no fill, a copy of the shape would paint nothing, so only the
    // outline is made.
    if (!shape_d.empty() && !(outlined && fill_none)) {
      Node copy = *node;
      make_path_element(copy);
      // The copy still has the source's node ids, and they must not appear twice in the scene.
      clear_nids(copy);
      remove_attr(copy, "data-norv-nid");
      set_attr_value(copy, "d", shape_d);
      if (style_declaration(copy, "fill-rule").empty() && get_attr(copy, "fill-rule").empty()) {
        const std::string clip_rule = declared(*node, "clip-rule");
        if (!clip_rule.empty()) set_attr_value(copy, "fill-rule", clip_rule);
      }
      // Tests the outline text, not the outlined flag: if no outline came out, the copy keeps its
      // stroke.
      if (!outline.empty()) {
        if (find_attr(copy, "style") != nullptr) {
          const std::string style = style_without_stroke(get_attr(copy, "style"));
          if (style.empty()) remove_attr(copy, "style");
          else set_attr_value(copy, "style", style);
        }
        for (std::string_view p : kStrokeProps)
          if (p != "stroke") remove_attr(copy, p);
        // Set to "none" rather than removed, because a stroke inherited from an ancestor would
        // otherwise show again.
        set_attr_value(copy, "stroke", "none");
      }
      if (get_attr(copy, "id").empty()) set_attr_value(copy, "id", fresh_id());
      made.push_back(std::move(copy));
    }
    const bool has_outline = !outline.empty();
    if (has_outline) {
      // The paint declared on the node itself wins; the resolved value covers an inherited stroke.
      std::string paint = declared(*node, "stroke");
      if (paint.empty()) paint = stroke;
      AttrPairs o = {{"d", outline}, {"id", fresh_id()}, {"fill-rule", "evenodd"}, {"fill", paint}, {"stroke", "none"}};
      // The stroke is painted as a fill from here on, so its opacity has to move to fill-opacity.
      const std::string stroke_opacity = declared(*node, "stroke-opacity");
      if (!stroke_opacity.empty()) o.emplace_back("fill-opacity", stroke_opacity);
      // Added after the filled copy, so the outline is painted on top of it, as a stroke is over
      // its fill.
      made.push_back(new_path_element(o));
    }
    if (made.empty()) return RewriteStep::leave(false);
    Node replacement;
    if (made.size() == 1) {
      replacement = std::move(made[0]);
      // A lone outline is a new element and must take over the original's id and opacity,
      // replacing its fresh id. A lone copy already has both.
      if (has_outline) {
        const auto& own_id = get_attr(*node, "id");
        if (!own_id.empty()) set_attr_value(replacement, "id", own_id);
        if (!opacity.empty()) set_attr_value(replacement, "opacity", opacity);
      }
    } else {
      AttrPairs g;
      // Opacity moves to the group and leaves the children, so that fill and outline fade as one.
      // At 0.5 on each child, their overlap would come out at 0.75.
      if (!opacity.empty()) g.emplace_back("opacity", opacity);
      const std::string declared_fill = declared(*node, "fill");
      if (!declared_fill.empty() && trim_ws(declared_fill) != "none") g.emplace_back("fill", declared_fill);
      replacement = new_group_element(g);
      for (Node& child : made) {
        if (!opacity.empty()) remove_attr(child, "opacity");
        replacement.children.push_back(std::move(child));
      }
    }
    return RewriteStep::replace_at(parent, index, std::move(replacement));
  });
}

}  // namespace svgscene
