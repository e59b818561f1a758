#include "scene/path/move_geometry.h"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "scene/core/geometry.h"
#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/core/tree_search.h"
#include "scene/core/non_rendering.h"
#include "scene/path/number_format.h"
#include "scene/path/clip_refs.h"
#include "scene/path/paint_servers.h"
#include "scene/path/path_commands.h"

namespace svgscene {

namespace {

bool is_blank_or_comma(char c) { return is_blank(c) || c == ','; }

// The world offset in the coordinates of an element whose accumulated
// transform is `m` (the inverse of its linear part; the offset as given when
// that is singular).
void local_offset(const Mat3& m, double dx, double dy, double& u, double& v) {
  const double det = m.a * m.d - m.c * m.b;
  if (std::fabs(det) >= 1e-12) {
    u = (m.d * dx - m.c * dy) / det;
    v = (m.a * dy - m.b * dx) / det;
  } else {
    u = dx;
    v = dy;
  }
}

struct Walk {
  RewriteResult result;
  // Parallel to result.fallback: true for an entry inside a group that itself
  // ended in fallback (so moving the group moves it too).
  std::vector<bool> subsumed;
  // Scratch of the walk (the path from the root), kept with the walk so a
  // move of many objects reuses it.
  std::vector<const Node*> chain;

  void fall_back(std::uint64_t id) {
    result.fallback.push_back(id);
    subsumed.push_back(false);
  }
  void clear() {
    result.rewritten.clear();
    result.fallback.clear();
    subsumed.clear();
  }
};

// Rewrites one leaf element (not a group); false when it cannot be.
bool rewrite_element(Transaction& tx, const Node& el, double u, double v) {
  const std::uint64_t id = el.nid;
  switch (el.tag) {
    case ElementKind::path: {
      const std::string d = translate_path_d(path_d_attr(el), u, v);
      if (d.empty()) return false;
      tx.setAttr(id, "d", std::string_view(d));
      return true;
    }
    case ElementKind::rect:
    case ElementKind::image:
      shift_number_attr(tx, el, id, "x", u);
      shift_number_attr(tx, el, id, "y", v);
      shift_number_attr(tx, el, id, "width", 0, ShiftAttr::size);
      shift_number_attr(tx, el, id, "height", 0, ShiftAttr::size);
      return true;
    case ElementKind::circle:
      shift_number_attr(tx, el, id, "cx", u);
      shift_number_attr(tx, el, id, "cy", v);
      shift_number_attr(tx, el, id, "r", 0, ShiftAttr::size);
      return true;
    case ElementKind::ellipse:
      shift_number_attr(tx, el, id, "cx", u);
      shift_number_attr(tx, el, id, "cy", v);
      shift_number_attr(tx, el, id, "rx", 0, ShiftAttr::size);
      shift_number_attr(tx, el, id, "ry", 0, ShiftAttr::size);
      return true;
    case ElementKind::line:
      shift_number_attr(tx, el, id, "x1", u);
      shift_number_attr(tx, el, id, "y1", v);
      shift_number_attr(tx, el, id, "x2", u);
      shift_number_attr(tx, el, id, "y2", v);
      return true;
    case ElementKind::use:
      shift_number_attr(tx, el, id, "x", u);
      shift_number_attr(tx, el, id, "y", v);
      return true;
    case ElementKind::polyline:
    case ElementKind::polygon: {
      const std::vector<Point> pts = parse_points(points_attr(el));
      if (pts.empty()) return false;
      std::string text;
      text.reserve(pts.size() * 12);
      for (const Point& p : pts) {
        text += format_number(p.x + u);
        text += ',';
        text += format_number(p.y + v);
        text += ' ';
      }
      tx.setAttr(id, "points", std::string_view(text));
      return true;
    }
    case ElementKind::text:
      shift_number_attr(tx, el, id, "x", u);
      shift_number_attr(tx, el, id, "y", v);
      shift_tspans(tx, el, u, v);
      return true;
    case ElementKind::tspan:
      shift_number_attr(tx, el, id, "x", u);
      shift_number_attr(tx, el, id, "y", v);
      return true;
    default:
      return false;
  }
}

// translate_node without recursion on depth: groups are walked with an
// explicit stack, carrying the accumulated transform down. Fills `w`
// (cleared first).
void translate_walk(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy, Walk& w) {
  w.clear();
  Node* top = find_node(root, id);
  if (top == nullptr || !top->is_element()) {
    w.fall_back(id);
    return;
  }
  detail::ClipRefs refs(root);
  const std::unordered_set<const Node*> clipped = refs.clipped_subtrees(*top);

  struct Frame {
    const Node* group;
    std::size_t next;
    Mat3 m;
    std::size_t rewritten_at_start;
    std::size_t fallback_at_start;
  };
  std::vector<Frame> stack;

  // Visits one element with its accumulated transform; pushes a frame for a
  // group that can be rewritten child by child.
  auto visit = [&](const Node& el, const Mat3& m) {
    if (clipped.count(&el) != 0) {
      w.fall_back(el.nid);
      return;
    }
    if (el.tag == ElementKind::g) {
      stack.push_back({&el, 0, m, w.result.rewritten.size(), w.result.fallback.size()});
      return;
    }
    double u = 0;
    double v = 0;
    local_offset(m, dx, dy, u, v);
    if (rewrite_element(tx, el, u, v)) {
      w.result.rewritten.push_back(el.nid);
    } else {
      w.fall_back(el.nid);
    }
  };

  Mat3 top_m;
  if (find_path_to(root, id, w.chain))
    for (const Node* n : w.chain) top_m = mat_mul(top_m, node_transform(*n));
  visit(*top, top_m);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.group->children.size()) {
      const Node& c = f.group->children[f.next++];
      if (!c.is_element()) continue;
      const Mat3 m = mat_mul(f.m, node_transform(c));
      visit(c, m);  // may push and invalidate f
      continue;
    }
    const Frame done = f;
    stack.pop_back();
    if (w.result.rewritten.size() == done.rewritten_at_start) {
      for (std::size_t i = done.fallback_at_start; i < w.subsumed.size(); ++i) w.subsumed[i] = true;
      w.fall_back(done.group->nid);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Attribute readers and small helpers
// ---------------------------------------------------------------------------

std::string path_d_attr(const Node& element) { return get_attr(element, "d"); }

std::string points_attr(const Node& element) { return get_attr(element, "points"); }

bool is_single_number(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_blank_or_comma(text[pos])) ++pos;
  double v = 0;
  if (!read_plain_number(text, pos, v)) return false;
  while (pos < text.size() && is_blank_or_comma(text[pos])) ++pos;
  return pos == text.size();
}

const Node* find_element_by_id(const Node& node, std::string_view id) {
  return find_element_by_name(node, "id", id);
}

Node* find_element_by_id(Node& node, std::string_view id) {
  return const_cast<Node*>(find_element_by_id(static_cast<const Node&>(node), id));
}

std::string clip_reference_id(std::string_view value) {
  const std::size_t url = value.find("url(");
  if (url == std::string_view::npos) return {};
  std::size_t pos = url + 4;
  while (pos < value.size() && is_blank(value[pos])) ++pos;
  if (pos < value.size() && (value[pos] == '\'' || value[pos] == '"')) ++pos;
  if (pos >= value.size() || value[pos] != '#') return {};
  ++pos;
  const std::size_t start = pos;
  while (pos < value.size() && value[pos] != '\'' && value[pos] != '"' && value[pos] != ')' &&
         !is_blank(value[pos])) {
    ++pos;
  }
  return std::string(value.substr(start, pos - start));
}

bool has_clip_or_mask_ref(const Node& root, const Node& node) {
  detail::ClipRefs refs(root);
  bool found = false;
  search_preorder(node, [&](const Node& n, const Node*) {
    if (n.is_element() && refs.element_is_clipped(n)) {
      found = true;
      return Visit::stop;
    }
    return Visit::descend;
  });
  return found;
}

bool node_has_clip_or_mask_ref(const Node& root, std::uint64_t id) {
  const Node* n = find_node(root, id);
  if (n == nullptr || !n->is_element()) return false;
  return has_clip_or_mask_ref(root, *n);
}

void shift_number_attr(Transaction& tx, const Node& element, std::uint64_t id, std::string_view name,
                       double offset, ShiftAttr role) {
  const Attr* a = find_attr(element, name);
  const bool present = a != nullptr && a->has_value;
  if (role == ShiftAttr::size) {
    if (!present) return;
    const std::string text = format_number(attr_number(element, name, 0));
    tx.setAttr(id, name, std::string_view(text));
    return;
  }
  const bool textual = element.tag == ElementKind::text || element.tag == ElementKind::tspan;
  if (textual && present && !is_single_number(a->value)) return;  // a list of positions stays
  const double n = present ? attr_number(element, name, 0) : 0.0;
  const std::string text = format_number(n + offset);
  tx.setAttr(id, name, std::string_view(text));
}

void shift_tspans(Transaction& tx, const Node& text, double u, double v) {
  auto is_tspan = [](const Node& n) {
    return n.is_element() && (n.tag == ElementKind::tspan || local_name(n.name) == "tspan");
  };
  auto shift = [&tx](const Node& span, std::string_view name, double offset) {
    const Attr* a = find_attr(span, name);
    if (a == nullptr || !a->has_value || !is_single_number(a->value)) return;
    const std::string value = format_number(attr_number(span, name, 0) + offset);
    tx.setAttr(span.nid, name, std::string_view(value));
  };
  struct Frame {
    const Node* n;
    std::size_t next;
  };
  std::vector<Frame> stack{{&text, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& c = f.n->children[f.next++];
    if (!is_tspan(c)) continue;
    shift(c, "x", u);
    shift(c, "y", v);
    stack.push_back({&c, 0});
  }
}

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

RewriteResult translate_node(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy) {
  Walk w;
  translate_walk(root, tx, id, dx, dy, w);
  return std::move(w.result);
}

void prepend_world_translate(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  const Node* node = find_node(root, id);
  if (node == nullptr || !node->is_element()) return;
  Mat3 m;
  if (const Node* parent = find_parent(root, id)) m = accumulated_transform(root, parent->nid);
  double tx_ = 0;
  double ty_ = 0;
  local_offset(m, dx, dy, tx_, ty_);
  std::string value = "translate(" + format_number(tx_) + "," + format_number(ty_) + ")";
  const auto& old = get_attr(*node, "transform");
  if (!old.empty()) {
    value += ' ';
    value += old;
  }
  tx.setAttr(id, "transform", std::string_view(value));
}

RewriteResult move_nodes_by_rewriting(Node& root, Transaction& tx, const std::vector<std::uint64_t>& ids,
                                      double dx, double dy) {
  RewriteResult out;
  Walk w;
  for (std::uint64_t id : ids) {
    translate_walk(root, tx, id, dx, dy, w);
    if (w.result.rewritten.empty()) {
      if (!w.result.fallback.empty()) {
        prepend_world_translate(root, tx, id, dx, dy);
        out.fallback.push_back(id);
      }
      continue;
    }
    out.rewritten.insert(out.rewritten.end(), w.result.rewritten.begin(), w.result.rewritten.end());
    // Parts of the node that could not be rewritten (a clipped group, an
    // element of an unknown kind) must not stay behind while the rest moves:
    // translate each outermost one that renders. Definitions stay put.
    for (std::size_t i = 0; i < w.result.fallback.size(); ++i) {
      if (w.subsumed[i]) continue;
      const std::uint64_t fid = w.result.fallback[i];
      const Node* n = find_node(root, fid);
      if (n == nullptr || !n->is_element() || is_non_rendering(*n)) continue;
      prepend_world_translate(root, tx, fid, dx, dy);
      out.fallback.push_back(fid);
    }
  }
  translate_paint_servers(root, tx, out.rewritten, dx, dy);
  return out;
}

}  // namespace svgscene
