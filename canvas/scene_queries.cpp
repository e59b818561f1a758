/*
 * Answers structural and geometric questions about a scene tree without changing it: paint order,
 * id lookups, links between text frames, ancestor chains, snap points and bounding boxes. The
 * searches share one element walk that leaves out its start node, so a function that also cares
 * about that node tests it separately. Trees are walked here with explicit stacks instead of
 * recursion, so their depth does not use up the call stack. The bounds functions carry a matrix
 * downwards and grow the caller's box without resetting it, so several calls can add to one box.
 */
#include "canvas/scene_queries.h"

#include <utility>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"

namespace canvas {

using svgscene::ElementKind;
using svgscene::Mat3;
using svgscene::Node;
using svgscene::NodeKind;
using svgscene::Point;
using svgscene::Rect;

namespace {

// Depth-first, document order, elements only (the root itself excluded),
// with an explicit stack. `fn` returns false to stop the walk.
template <class Fn>
void walk_elements_below(const Node& root, Fn&& fn) {
  std::vector<std::pair<const Node*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next >= node->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the push below, because push_back may reallocate the stack and
    // leave `node` and `next` dangling; neither is read after it.
    const Node& child = node->children[next++];
    if (!child.is_element()) continue;
    if (!fn(child)) return;
    stack.push_back({&child, 0});
  }
}

}  // namespace

bool norv_paints_above(const Node& root, std::uint64_t a, std::uint64_t b) {
  if (b == 0 || a == b) return false;
  std::uint64_t n = 0, na = 0, nb = 0;
  walk_elements_below(root, [&](const Node& el) {
    ++n;
    if (el.nid == a) na = n;
    if (el.nid == b) nb = n;
    return true;
  });
  // Positions start at 1, which leaves 0 for an id that was not met. With `a` third and `b` first
  // the test is 3 > 1.
  return na != 0 && na > nb;
}

const Node* norv_find_by_id(const Node& node, std::string_view id) {
  if (node.is_element() && svgscene::get_attr(node, "id") == id) return &node;
  const Node* found = nullptr;
  walk_elements_below(node, [&](const Node& el) {
    if (svgscene::get_attr(el, "id") == id) {
      found = &el;
      return false;
    }
    return true;
  });
  return found;
}

std::uint64_t norv_thread_next_id(const Node& root, const Node& element) {
  const svgscene::Attr* link = svgscene::find_attr(element, "data-norv-thread-next");
  if (!link) return 0;
  std::string_view id = link->value;
  // Both "#t2" and "t2" look up the id t2; only one leading # is dropped.
  if (!id.empty() && id.front() == '#') id.remove_prefix(1);
  const Node* target = norv_find_by_id(root, id);
  if (!target || target == &element || target->tag != ElementKind::text) return 0;
  if (!svgscene::find_attr(*target, "data-norv-area")) return 0;
  return target->nid;
}

// Finds the link backwards by resolving the forward link of candidate elements, so both directions
// obey the same rules. When several elements lead to `frame`, the first in document order wins.
// Each linked element met costs a further search of the tree.
std::uint64_t norv_thread_prev_id(const Node& root, const Node& frame) {
  std::uint64_t hit = 0;
  walk_elements_below(root, [&](const Node& el) {
    // A zero nid has to be ruled out, since norv_thread_next_id returns 0 for a link that leads
    // nowhere and such a link would then match.
    if (&el != &frame && svgscene::find_attr(el, "data-norv-thread-next") && frame.nid != 0 &&
        norv_thread_next_id(root, el) == frame.nid) {
      hit = el.nid;
      return false;
    }
    return true;
  });
  return hit;
}

bool norv_node_path(const Node& node, std::uint64_t target, std::vector<const Node*>& chain) {
  // Iterative: a stack of (node, next child) mirrors the chain being built.
  const std::size_t base = chain.size();
  chain.push_back(&node);
  if (node.nid == target) return true;
  // `next` holds one child index for each node pushed past `base`, so the two vectors must grow
  // and shrink together.
  std::vector<std::size_t> next{0};
  while (!next.empty()) {
    const Node* cur = chain.back();
    std::size_t& i = next.back();
    bool descended = false;
    while (i < cur->children.size()) {
      const Node& child = cur->children[i++];
      if (!child.is_element()) continue;
      chain.push_back(&child);
      if (child.nid == target) return true;
      // This may move the storage that `i` refers into; the break leaves the loop before `i` is
      // read again.
      next.push_back(0);
      descended = true;
      break;
    }
    // No element children are left below `cur`, so it comes off the chain and its parent resumes
    // at the index it had reached.
    if (!descended) {
      chain.pop_back();
      next.pop_back();
    }
  }
  chain.resize(base);
  return false;
}

bool norv_is_defs_like(std::string_view tag) {
  if (auto colon = tag.find(':'); colon != std::string_view::npos) tag.remove_prefix(colon + 1);
  return tag == "defs" || tag == "clipPath" || tag == "mask" || tag == "pattern" || tag == "marker" ||
         tag == "symbol";
}

// Missing numeric attributes count as 0, and the element's transform is not applied. A circle with
// cx 10, cy 5, r 3 gives (13,5), (7,5), (10,8) and (10,2). Tags without a case give an empty list.
std::vector<Point> norv_snap_points(const Node& el) {
  std::vector<Point> pts;
  auto num = [&](std::string_view name) { return svgscene::attr_number(el, name, 0); };
  switch (el.tag) {
    case ElementKind::path: {
      const svgscene::PathData pd = svgscene::parse_path_data(svgscene::get_attr(el, "d"));
      for (const auto& seg : pd.segs) {
        // A close only returns to the start of its subpath, so it would add a duplicate point.
        if (seg.type == svgscene::SegType::close) continue;
        pts.push_back(svgscene::segment_end(seg));
      }
      break;
    }
    case ElementKind::rect: {
      const double x = num("x"), y = num("y"), w = num("width"), h = num("height");
      pts = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
      break;
    }
    case ElementKind::circle: {
      const double cx = num("cx"), cy = num("cy"), r = num("r");
      pts = {{cx + r, cy}, {cx - r, cy}, {cx, cy + r}, {cx, cy - r}};
      break;
    }
    case ElementKind::ellipse: {
      const double cx = num("cx"), cy = num("cy"), rx = num("rx"), ry = num("ry");
      pts = {{cx + rx, cy}, {cx - rx, cy}, {cx, cy + ry}, {cx, cy - ry}};
      break;
    }
    case ElementKind::line: pts = {{num("x1"), num("y1")}, {num("x2"), num("y2")}}; break;
    case ElementKind::polyline:
    case ElementKind::polygon: pts = svgscene::parse_points(svgscene::get_attr(el, "points")); break;
    default: break;
  }
  return pts;
}

bool norv_shape_box(const Node& el, Rect& out) {
  const svgscene::PathData pd = svgscene::shape_path_data(el);
  if (pd.segs.empty()) return false;
  const Rect b = svgscene::path_bbox(pd);
  // Written as negated comparisons so that NaN sizes fail too. A horizontal line has height 0 and
  // is refused, with `out` left untouched.
  if (!(b.xmax - b.xmin > 0) || !(b.ymax - b.ymin > 0)) return false;
  out = b;
  return true;
}

bool norv_is_guides_layer(const Node& node) {
  if (!node.is_element()) return false;
  return svgscene::get_attr(node, "id") == "norv_guides_layer" ||
         !svgscene::get_attr(node, "data-norv-guides-layer").empty();
}

const Node* norv_find_guides_layer(const Node& root) {
  if (norv_is_guides_layer(root)) return &root;
  const Node* found = nullptr;
  walk_elements_below(root, [&](const Node& el) {
    if (norv_is_guides_layer(el)) {
      found = &el;
      return false;
    }
    return true;
  });
  return found;
}

namespace {

// Maps the four corners of the local box, not the outline, so under rotation the result can be
// larger than the shape: a circle of radius 10 turned by 45 degrees reaches about 14.1 from its
// centre.
void add_shape_corners(const Node& node, const Mat3& m, Rect& box) {
  if (!node.is_element()) return;
  const svgscene::PathData pd = svgscene::shape_path_data(node);
  if (pd.segs.empty()) return;
  const Rect b = svgscene::path_bbox(pd);
  if (b.empty()) return;
  for (Point p : {Point{b.xmin, b.ymin}, Point{b.xmax, b.ymin}, Point{b.xmax, b.ymax}, Point{b.xmin, b.ymax}})
    box.add_point(svgscene::map_point(m, p));
}

}  // namespace

void norv_subtree_shape_bounds(const Node& node, const Mat3& m, Rect& box) {
  norv_walk_world(node, m, [&](const Node& n, const Mat3& mat) {
    // Returning false leaves out the whole guides layer, so guides do not stretch the bounds.
    if (norv_is_guides_layer(n)) return false;
    add_shape_corners(n, mat, box);
    return true;
  });
}

void norv_selection_shape_bounds(const Node& node, const Mat3& m, const std::set<std::uint64_t>& selected,
                                 Rect& box) {
  std::vector<std::pair<const Node*, Mat3>> stack{{&node, m}};
  while (!stack.empty()) {
    // Copied, not bound by reference, because the entry is popped at once.
    auto [n, mat] = stack.back();
    stack.pop_back();
    if (norv_is_guides_layer(*n)) continue;
    // The stack carries parent matrices, so the node's own transform joins here;
    // norv_subtree_shape_bounds expects it to be included already.
    const Mat3 own = svgscene::mat_mul(mat, svgscene::node_transform(*n));
    // A selected node brings its whole subtree, and the walk does not go below it, so a selected
    // descendant is not measured again.
    if (n->nid != 0 && selected.count(n->nid)) {
      norv_subtree_shape_bounds(*n, own, box);
      continue;
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back({&*it, own});
  }
}

}  // namespace canvas
