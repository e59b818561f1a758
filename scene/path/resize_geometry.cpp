/*
 * Resizes drawing nodes by rewriting their coordinates and sizes, and hands back the ids of those
 * it cannot rewrite. scale_node walks a subtree with its own stack, passes leaf elements to
 * scale_element and sorts ids into rewritten and fallback. Stroke widths and pattern tiles are
 * handled by separate calls that write through a transaction as well. The two option flags are
 * only stored here: the functions that write do not consult them, so a caller has to ask before
 * calling.
 */
#include "scene/path/resize_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/core/tree_search.h"
#include "scene/path/clip_refs.h"
#include "scene/path/number_format.h"
#include "scene/path/paint_servers.h"
#include "scene/path/path_commands.h"

namespace svgscene {

namespace {

// Process-wide resize options, set from the user's settings on the main thread.
bool g_scale_strokes = true;
bool g_transform_pattern_tiles = false;

void write_resized_number(Transaction& tx, std::uint64_t id, std::string_view name, double value) {
  const std::string text = format_number(value);
  tx.setAttr(id, name, std::string_view(text));
}

// Rewrites one element that carries no transform; false when it cannot be.
bool scale_element(Transaction& tx, const Node& el, const Mat3& r) {
  const std::uint64_t id = el.nid;
  // The plain shapes below use only a, d, e and f of r, so r must come without rotation or skew,
  // as resize_matrix builds it.
  const double sx = r.a;
  const double sy = r.d;
  auto num = [&el](std::string_view name) { return attr_number(el, name, 0); };
  switch (el.tag) {
    case ElementKind::path: {
      const std::string d = scale_path_d(get_attr(el, "d"), r);
      if (d.empty()) return false;
      tx.setAttr(id, "d", std::string_view(d));
      return true;
    }
    case ElementKind::rect:
    case ElementKind::image: {
      const double x = num("x");
      const double y = num("y");
      const double w = num("width");
      const double h = num("height");
      // A missing width or height counts as 0 in the arithmetic but is not written, so the
      // attribute stays absent instead of becoming an explicit 0.
      const bool hasW = find_attr(el, "width") != nullptr;
      const bool hasH = find_attr(el, "height") != nullptr;
      // The min terms keep x and y at the left and top edges under a mirror.
      write_resized_number(tx, id, "x", sx * x + r.e + std::min(sx * w, 0.0));
      // With sy = -2, r.f = 0, y = 10 and height 5, the edges land at -20 and -30; the min term of
      // -10 makes y -30, and the height becomes 10.
      write_resized_number(tx, id, "y", sy * y + r.f + std::min(sy * h, 0.0));
      if (hasW) write_resized_number(tx, id, "width", std::fabs(sx * w));
      if (hasH) write_resized_number(tx, id, "height", std::fabs(sy * h));
      return true;
    }
    case ElementKind::circle: {
      const double cx = num("cx");
      const double cy = num("cy");
      const double rad = num("r");
      write_resized_number(tx, id, "cx", sx * cx + r.e);
      write_resized_number(tx, id, "cy", sy * cy + r.f);
      // Compare magnitudes: a mirrored axis must not make its factor the
      // "smaller" one (scales (-3, 2) and (3, 2) give the same circle).
      const double scaled = std::min(std::fabs(rad * sx), std::fabs(rad * sy));
      // A zero product leaves the old r in place. Otherwise r 5 under (3, 2) gives min(15, 10) =
      // 10, so the circle fits within both scaled extents.
      if (scaled != 0) write_resized_number(tx, id, "r", scaled);
      return true;
    }
    case ElementKind::ellipse: {
      const double cx = num("cx");
      const double cy = num("cy");
      const bool hasRx = find_attr(el, "rx") != nullptr;
      const bool hasRy = find_attr(el, "ry") != nullptr;
      const double rx = num("rx");
      const double ry = num("ry");
      write_resized_number(tx, id, "cx", sx * cx + r.e);
      write_resized_number(tx, id, "cy", sy * cy + r.f);
      if (hasRx) write_resized_number(tx, id, "rx", std::fabs(sx * rx));
      if (hasRy) write_resized_number(tx, id, "ry", std::fabs(sy * ry));
      return true;
    }
    case ElementKind::line: {
      const double x1 = num("x1");
      const double y1 = num("y1");
      const double x2 = num("x2");
      const double y2 = num("y2");
      write_resized_number(tx, id, "x1", sx * x1 + r.e);
      write_resized_number(tx, id, "y1", sy * y1 + r.f);
      write_resized_number(tx, id, "x2", sx * x2 + r.e);
      write_resized_number(tx, id, "y2", sy * y2 + r.f);
      return true;
    }
    case ElementKind::polyline:
    case ElementKind::polygon: {
      const std::vector<Point> pts = parse_points(get_attr(el, "points"));
      if (pts.empty()) return false;
      std::string text;
      text.reserve(pts.size() * 12);
      for (const Point& p : pts) {
        text += format_number(sx * p.x + r.e);
        text += ',';
        text += format_number(sy * p.y + r.f);
        text += ' ';
      }
      tx.setAttr(id, "points", std::string_view(text));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// The offsets keep the anchor fixed: with sx = 2 and ax = 10, e is 10 - 20 = -10, so x = 10 stays
// at 10 and x = 15 goes to 20.
Mat3 resize_matrix(double sx, double sy, double ax, double ay) {
  Mat3 r;
  r.a = sx;
  r.d = sy;
  r.e = ax - sx * ax;
  r.f = ay - sy * ay;
  return r;
}

RewriteResult scale_node(Node& root, Transaction& tx, std::uint64_t id, double sx, double sy, double ax,
                         double ay) {
  RewriteResult out;
  Node* top = find_node(root, id);
  if (top == nullptr || !top->is_element()) {
    out.fallback.push_back(id);
    return out;
  }
  detail::ClipRefs refs(root);
  const std::unordered_set<const Node*> clipped = refs.clipped_subtrees(*top);
  const Mat3 r = resize_matrix(sx, sy, ax, ay);

  struct Frame {
    const Node* group;
    std::size_t next;
    Mat3 m;  // accumulated transform of the group
    // Size of the rewritten list when the group was entered; comparing it at the end tells whether
    // anything below was rewritten.
    std::size_t rewritten_at_start;
  };
  std::vector<Frame> stack;

  auto visit = [&](const Node& el, const Mat3& m) {
    // Tested before the group case, so a clipped group is handed back whole and its children are
    // not visited.
    if (clipped.count(&el) != 0) {
      out.fallback.push_back(el.nid);
      return;
    }
    if (el.tag == ElementKind::g) {
      // The group's own transform is not consulted here: it makes every child
      // fail the identity test, and the group then lands in fallback.
      stack.push_back({&el, 0, m, out.rewritten.size()});
      return;
    }
    // Only exact when world and local coordinates coincide; a transform
    // attribute counts even when empty or the identity.
    if (!is_identity(m) || find_attr(el, "transform") != nullptr || !scale_element(tx, el, r)) {
      // scale_element runs last in the test and refuses before its first write, so an element
      // listed here has not been half rewritten.
      out.fallback.push_back(el.nid);
      return;
    }
    out.rewritten.push_back(el.nid);
  };

  visit(*top, accumulated_transform(root, id));
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.group->children.size()) {
      // The index advances before visit, because a push can move the frames and f must not be
      // touched afterwards.
      const Node& c = f.group->children[f.next++];
      if (!c.is_element()) continue;
      const Mat3 m = mat_mul(f.m, node_transform(c));
      visit(c, m);  // may push and invalidate f
      continue;
    }
    const Frame done = f;
    stack.pop_back();
    // Nested groups count too: a group whose only rewritten shape sits two levels down is not
    // handed back, while an empty group is.
    if (out.rewritten.size() == done.rewritten_at_start) out.fallback.push_back(done.group->nid);
  }
  return out;
}

void scale_stroke_widths(Node& root, Transaction& tx, const std::vector<std::uint64_t>& ids, double factor) {
  if (!std::isfinite(factor) || std::fabs(factor - 1) < 1e-6) return;
  for (std::uint64_t id : ids) {
    const Node* el = find_node(static_cast<const Node&>(root), id);
    if (el == nullptr || !el->is_element()) continue;
    if (get_attr(*el, "vector-effect") == "non-scaling-stroke") continue;
    const auto& stroke = get_attr(*el, "stroke");
    const bool stroked = !stroke.empty() && stroke != "none";
    // An element that only inherits its stroke is left alone; one with its own stroke but no width
    // starts from 1, so a factor of 2 writes 2.
    if (find_attr(*el, "stroke-width") == nullptr && !stroked) continue;
    const double w = attr_number(*el, "stroke-width", 1);
    if (!std::isfinite(w)) continue;
    write_resized_number(tx, id, "stroke-width", factor * w);
  }
}

// Preorder decides between duplicate ids, since the search stops at the first match. The result
// points into the tree and is null when nothing matches.
const Node* find_pattern_by_id(const Node& node, std::string_view id) {
  const Node* found = nullptr;
  search_preorder(node, [&](const Node& n, const Node*) {
    if (n.is_element() && n.tag == ElementKind::pattern) {
      const Attr* a = find_attr(n, "id");
      if (a != nullptr && a->value == id) {
        found = &n;
        return Visit::stop;
      }
    }
    return Visit::descend;
  });
  return found;
}

void transform_user_space_patterns(Node& root, Transaction& tx, const std::vector<std::uint64_t>& ids,
                                   const Mat3& m) {
  if (is_identity(m)) return;
  // One value that is not finite abandons the call before anything is written.
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
    if (!std::isfinite(v)) return;
  }
  std::unordered_set<std::uint64_t> handled;
  for (std::uint64_t id : ids) {
    const Node* el = find_node(static_cast<const Node&>(root), id);
    if (el == nullptr || !el->is_element()) continue;
    const std::string ref = paint_url_id(get_attr(*el, "fill"));
    if (ref.empty()) continue;
    const Node* pattern = find_pattern_by_id(root, ref);
    if (pattern == nullptr) continue;
    if (get_attr(*pattern, "patternUnits") != "userSpaceOnUse") continue;
    // Two shapes filled by one pattern must not apply m twice: a factor of 2 would become 4.
    if (!handled.insert(pattern->nid).second) continue;
    // m stands on the left and so acts last: translate(5, 0) under a scale of 2 becomes a scale of
    // 2 with offset 10.
    const std::string text = matrix_text(mat_mul(m, parse_transform(get_attr(*pattern, "patternTransform"))));
    tx.setAttr(pattern->nid, "patternTransform", std::string_view(text));
  }
}

void set_scale_strokes(bool on) { g_scale_strokes = on; }
bool scale_strokes_enabled() { return g_scale_strokes; }
void set_transform_pattern_tiles(bool on) { g_transform_pattern_tiles = on; }
bool transform_pattern_tiles_enabled() { return g_transform_pattern_tiles; }

}  // namespace svgscene
