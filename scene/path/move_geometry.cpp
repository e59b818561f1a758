#include "scene/path/move_geometry.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "scene/core/geometry.h"
#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/core/tree_search.h"
#include "scene/core/vocabulary.h"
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

// The drawing form of the document (style sheets cascaded onto presentation
// attributes, node ids kept) when the caller has one; without it only the
// elements' own `style` attributes are looked at.
struct Styles {
  std::unordered_map<std::uint64_t, const Node*> by_nid;
  explicit Styles(const Node* resolved) {
    if (resolved == nullptr) return;
    walk_preorder(*resolved, [this](const Node& n, std::size_t) {
      if (n.is_element()) by_nid.emplace(n.nid, &n);
      return true;
    });
  }
  const Node* of(const Node& n) const {
    if (by_nid.empty()) return nullptr;
    auto it = by_nid.find(n.nid);
    return it == by_nid.end() ? nullptr : it->second;
  }
};

// The transform an element draws with: a `transform` declared in its style
// wins over the attribute.
Mat3 own_transform(const Node& n, const Styles* styles) {
  if (!n.is_element()) return {};
  const Node* r = styles != nullptr ? styles->of(n) : nullptr;
  const Node& src = r != nullptr ? *r : n;
  // One pass over the attributes: every element a move visits asks.
  std::string_view style, transform;
  for (const Attr& a : src.attrs) {
    // Told apart by the last letter first.
    const std::string_view name = a.name;
    if (name.empty()) continue;
    if (name.back() == 'e') {
      if (style.data() == nullptr && has_local_name(name, "style")) style = a.value;
    } else if (name.back() == 'm') {
      if (transform.data() == nullptr && has_local_name(name, "transform")) transform = a.value;
    }
  }
  if (!style.empty()) {
    if (const std::string_view styled = style_declaration(style, "transform"); !styled.empty()) {
      return parse_transform(styled);
    }
  }
  return transform.empty() ? Mat3{} : parse_transform(transform);
}

// The transform text that draws when a style declaration, not the
// attribute, gives it ("none" for a declared none); empty when the attribute
// draws.
std::string styled_transform(const Node& n, const Styles* styles) {
  const Node* r = styles != nullptr ? styles->of(n) : nullptr;
  const Node& src = r != nullptr ? *r : n;
  const std::string_view declared = style_declaration(get_attr(src, "style"), "transform");
  if (!declared.empty()) return std::string(declared);
  if (r != nullptr && std::string_view(get_attr(*r, "transform")) != std::string_view(get_attr(n, "transform"))) {
    const std::string resolved(get_attr(*r, "transform"));
    return resolved.empty() ? "none" : resolved;
  }
  return {};
}

constexpr std::string_view kStyledGeometry[] = {"x", "y", "cx", "cy", "d"};

// The geometry attributes a style declaration overrides: rewriting the
// attribute would change nothing drawn, so such an element takes a transform.
bool geometry_styled(const Node& el, const Styles* styles) {
  const Node* r = styles != nullptr ? styles->of(el) : nullptr;
  const Node& src = r != nullptr ? *r : el;
  for (std::string_view name : kStyledGeometry) {
    if (r != nullptr && std::string_view(get_attr(el, name)) != std::string_view(get_attr(*r, name))) return true;
  }
  std::string_view style;
  for (const Attr& a : src.attrs) {
    // Told apart by the last letter first.
    const std::string_view name = a.name;
    if (!name.empty() && name.back() == 'e' && has_local_name(name, "style")) {
      style = a.value;
      break;
    }
  }
  if (style.empty()) return false;
  // One pass over the declarations for all the names: the last declaration
  // of a name wins, and an empty one says nothing.
  constexpr std::size_t kCount = std::size(kStyledGeometry);
  bool declared[kCount] = {};
  for_each_style_declaration(style, [&](std::string_view name, std::string_view value) {
    for (std::size_t k = 0; k < kCount; ++k) {
      if (same_property(name, kStyledGeometry[k])) {
        declared[k] = !value.empty();
        break;
      }
    }
  });
  for (bool d : declared) {
    if (d) return true;
  }
  return false;
}

// Whether a fill, stroke or style of the element names something by url():
// only such an element can paint with a server. Asked while the walk has the
// element at hand, so the paint pass need not read every moved element again.
bool may_paint_with_server(const Node& el) {
  for (const Attr& a : el.attrs) {
    const std::string_view name = a.name;
    if (name.empty()) continue;
    const bool paint = name.back() == 'l'   ? has_local_name(name, "fill")
                       : name.back() == 'e' ? has_local_name(name, "stroke") || has_local_name(name, "style")
                                            : false;
    if (paint && std::string_view(a.value).find("url(") != std::string_view::npos) return true;
  }
  return false;
}

// The nodes one move command moves, as a set built on the first question
// (only references ask).
struct Tops {
  const std::vector<std::uint64_t>& ids;
  std::optional<std::unordered_set<std::uint64_t>> set;
  bool contains(std::uint64_t nid) {
    if (!set) set.emplace(ids.begin(), ids.end());
    return set->count(nid) != 0;
  }
};

// Attribute edits of one move: straight into the node when the move walks
// the transaction's own tree (attribute edits move no nodes, so the nodes
// the walk holds stay in place), by id otherwise.
struct Edits {
  Transaction& tx;
  bool direct;
  Edits(Transaction& t, const Node& root) : tx(t), direct(t.scene() != nullptr && &t.scene()->root() == &root) {}
  explicit Edits(Transaction& t) : tx(t), direct(false) {}
  void set(const Node& el, std::uint64_t id, std::string_view name, std::string_view value) const {
    if (direct) {
      tx.setAttr(const_cast<Node&>(el), name, value);
    } else {
      tx.setAttr(id, name, value);
    }
  }
  // The same for the attribute at `index` of `el` (found by `name`; npos
  // for none): a direct edit takes its place in the list instead of looking
  // it up again.
  void set(const Node& el, std::uint64_t id, std::size_t index, std::string_view name, std::string_view value) const {
    if (direct && index != kNoAttr) {
      tx.setAttr(const_cast<Node&>(el), index, value);
    } else {
      set(el, id, name, value);
    }
  }
  void set(const Node& el, std::uint64_t id, const Attr* a, std::string_view name, std::string_view value) const {
    set(el, id, a != nullptr ? static_cast<std::size_t>(a - el.attrs.data()) : kNoAttr, name, value);
  }
  static constexpr std::size_t kNoAttr = static_cast<std::size_t>(-1);
};

struct Walk {
  RewriteResult result;
  // Parallel to result.fallback: true for an entry inside a group that itself
  // ended in fallback (so moving the group moves it too).
  std::vector<bool> subsumed;
  // Scratch of the walk (the path from the root), kept with the walk so a
  // move of many objects reuses it.
  std::vector<const Node*> chain;
  // The accumulated transform of the last top's parent: siblings moved one
  // after another share it. Forgotten whenever the move writes a transform.
  const Node* cached_parent = nullptr;
  Mat3 cached_parent_m;
  // Where the next top is likely to sit: a few children on from the last one
  // (w.chain ends with it), or at the start of the root svg before the first.
  // A move of siblings in document order then needs no lookup. Only trees of
  // a scene (whose node ids are unique) are asked; a move edits attributes
  // only, so the places stay good for the command.
  const Node* next_parent = nullptr;
  std::size_t next_index = 0;
  // The nodes of result.rewritten, in step with it; null for those that
  // paint with no server (translate_paint_servers skips them).
  std::vector<const Node*> rewritten_nodes;

  void fall_back(std::uint64_t id) {
    result.fallback.push_back(id);
    subsumed.push_back(false);
  }
  void clear() {
    result.rewritten.clear();
    result.fallback.clear();
    subsumed.clear();
    rewritten_nodes.clear();
  }
};

// Pixels per unit of the absolute CSS units; a length in one of them moves
// exactly by an offset converted into it. Font-relative, viewport-relative
// and percentage lengths depend on context the move does not know, and
// invalid lengths on the reader's fallback: those elements move through
// `transform` instead.
double absolute_unit_scale(std::string_view unit) {
  auto is = [&](std::string_view name) {
    if (unit.size() != name.size()) return false;
    for (std::size_t i = 0; i < unit.size(); ++i) {
      const char c = unit[i] >= 'A' && unit[i] <= 'Z' ? static_cast<char>(unit[i] - 'A' + 'a') : unit[i];
      if (c != name[i]) return false;
    }
    return true;
  };
  if (unit.empty() || is("px")) return 1;
  if (is("in")) return 96;
  if (is("cm")) return 96 / 2.54;
  if (is("mm")) return 96 / 25.4;
  if (is("q")) return 96 / 101.6;
  if (is("pt")) return 96.0 / 72.0;
  if (is("pc")) return 16;
  return 0;
}

// One length of a list read at `pos` (blanks and commas before it skipped):
// its number and the pixels per unit of its unit (0 for a unit a move cannot
// convert). False at the end of the text or on a malformed item.
bool read_length_item(std::string_view text, std::size_t& pos, double& number, double& unit_scale,
                      std::string_view& unit) {
  while (pos < text.size() && is_blank_or_comma(text[pos])) ++pos;
  if (pos >= text.size()) return false;
  if (!read_plain_number(text, pos, number)) return false;
  const std::size_t start = pos;
  while (pos < text.size() && ((text[pos] >= 'a' && text[pos] <= 'z') || (text[pos] >= 'A' && text[pos] <= 'Z') ||
                               text[pos] == '%')) {
    ++pos;
  }
  unit = text.substr(start, pos - start);
  unit_scale = absolute_unit_scale(unit);
  return pos == text.size() || is_blank_or_comma(text[pos]);
}

// `text` (a length, or for text positions a list of them) with every item
// moved by `offset` user units, each in its own unit; nullopt when an item
// cannot be moved exactly. `list` allows more than one item.
// With `out` null only checks.
bool shift_lengths_into(std::string_view text, double offset, bool list, std::string* out) {
  std::size_t pos = 0;
  std::size_t count = 0;
  double number = 0;
  double scale = 0;
  std::string_view unit;
  while (true) {
    std::size_t probe = pos;
    while (probe < text.size() && is_blank_or_comma(text[probe])) ++probe;
    if (probe >= text.size()) break;
    if (!read_length_item(text, pos, number, scale, unit) || scale == 0) return false;
    if (++count > 1 && !list) return false;
    if (out == nullptr) continue;
    if (!out->empty()) *out += ' ';
    append_number(*out, number + offset / scale);
    if (!unit.empty()) *out += unit;
  }
  return count != 0;
}

std::optional<std::string> shifted_lengths(std::string_view text, double offset, bool list) {
  std::string out;
  if (!shift_lengths_into(text, offset, list, &out)) return std::nullopt;
  return out;
}

// True when a position attribute can be moved exactly: absent (it counts as
// 0) or lengths in units the move converts.
bool position_movable(const Node& el, std::string_view name, bool list) {
  const Attr* a = find_attr(el, name);
  if (a == nullptr || !a->has_value) return true;
  return shift_lengths_into(a->value, 0, list, nullptr);
}

bool is_text_content_child(const Node& n) {
  if (!n.is_element()) return false;
  const std::string_view name = local_name(n.name);
  return n.tag == ElementKind::tspan || name == "tspan" || name == "tref" || name == "textPath" ||
         name == "a";
}

// A text whose positions can all be rewritten: no glyph is laid along a
// path (the path does not move with the text) and every x / y in it is in
// movable lengths.
// `along_paths`: the text's textPath elements are skipped (their glyphs
// follow paths that move by the same offset).
bool text_movable(const Node& text, bool along_paths = false) {
  bool ok = position_movable(text, "x", true) && position_movable(text, "y", true);
  if (!ok) return false;
  search_preorder(text, [&](const Node& n, const Node* parent) {
    if (parent == nullptr || !n.is_element()) return Visit::descend;
    if (local_name(n.name) == "textPath") {
      if (along_paths) return Visit::skip_children;
      ok = false;
      return Visit::stop;
    }
    if (is_text_content_child(n) && !(position_movable(n, "x", true) && position_movable(n, "y", true))) {
      ok = false;
      return Visit::stop;
    }
    return Visit::descend;
  });
  return ok;
}

bool has_text_path(const Node& text) {
  bool found = false;
  search_preorder(text, [&](const Node& n, const Node* parent) {
    if (parent != nullptr && n.is_element() && local_name(n.name) == "textPath") {
      found = true;
      return Visit::stop;
    }
    return Visit::descend;
  });
  return found;
}

void shift_text_positions(const Edits& ed, const Node& text, double u, double v);
void shift_number(const Edits& ed, const Node& element, std::uint64_t id, std::string_view name, double offset,
                  ShiftAttr role = ShiftAttr::position);

// The rewritable geometry attributes of each kind, checked before anything is
// written so an element is either rewritten whole or left to `transform`.
bool element_movable(const Node& el, const Styles* styles) {
  if (geometry_styled(el, styles)) return false;
  switch (el.tag) {
    case ElementKind::path:
    case ElementKind::polyline:
    case ElementKind::polygon:
      return true;
    case ElementKind::rect:
    case ElementKind::image:
    case ElementKind::use:
    case ElementKind::circle:
    case ElementKind::ellipse:
    case ElementKind::line:
      return true;  // their positions are checked as they are shifted
    case ElementKind::text:
      return text_movable(el);
    case ElementKind::tspan:
      return position_movable(el, "x", true) && position_movable(el, "y", true);
    default:
      return false;
  }
}

// Rewrites one leaf element (not a group); false when it cannot be.
bool rewrite_element(const Edits& ed, const Node& el, double u, double v, const Styles* styles) {
  const std::uint64_t id = el.nid;
  if (!element_movable(el, styles)) return false;
  switch (el.tag) {
    case ElementKind::path: {
      // Path data in error is drawn up to the error; rewriting it could turn
      // what follows into drawn segments, so such a path takes `transform`.
      // Data that does not open with a moveto starts where nothing moves it.
      const Attr* d_attr = find_attr(el, "d");
      const std::string_view d_text = d_attr != nullptr ? std::string_view(d_attr->value) : std::string_view();
      const std::size_t first = d_text.find_first_not_of(" \t\r\n");
      if (first != std::string_view::npos && d_text[first] != 'M' && d_text[first] != 'm') return false;
      // Both readers refuse data in error (an arc flag other than 0 or 1
      // included): translate_path_d then gives nothing.
      const std::string d = translate_path_d(d_text, u, v);
      if (d.empty()) return false;
      ed.set(el, id, d_attr, "d", d);
      return true;
    }
    case ElementKind::rect:
    case ElementKind::image:
    case ElementKind::use:
    case ElementKind::circle:
    case ElementKind::ellipse:
    case ElementKind::line: {
      // Every position is shifted into text first, so an element with one
      // that cannot be moved is left whole to `transform`.
      struct Shift {
        std::string_view name;
        double offset;
      };
      Shift shifts[4];
      std::size_t count = 0;
      std::string_view sizes[2];
      std::size_t size_count = 0;
      switch (el.tag) {
        case ElementKind::circle:
          shifts[count++] = {"cx", u};
          shifts[count++] = {"cy", v};
          sizes[size_count++] = "r";
          break;
        case ElementKind::ellipse:
          shifts[count++] = {"cx", u};
          shifts[count++] = {"cy", v};
          sizes[size_count++] = "rx";
          sizes[size_count++] = "ry";
          break;
        case ElementKind::line:
          shifts[count++] = {"x1", u};
          shifts[count++] = {"y1", v};
          shifts[count++] = {"x2", u};
          shifts[count++] = {"y2", v};
          break;
        case ElementKind::use:
          shifts[count++] = {"x", u};
          shifts[count++] = {"y", v};
          break;
        default:
          shifts[count++] = {"x", u};
          shifts[count++] = {"y", v};
          sizes[size_count++] = "width";
          sizes[size_count++] = "height";
          break;
      }
      std::string texts[4];
      std::size_t places[4];
      for (std::size_t i = 0; i < count; ++i) {
        const Attr* a = find_attr(el, shifts[i].name);
        if (a == nullptr || !a->has_value) {
          texts[i] = format_number(shifts[i].offset);
        } else if (!shift_lengths_into(a->value, shifts[i].offset, false, &texts[i])) {
          return false;
        }
        places[i] = a != nullptr ? static_cast<std::size_t>(a - el.attrs.data()) : Edits::kNoAttr;
      }
      // Edits of present attributes change values in place, and absent ones
      // are appended: the places found stay good.
      for (std::size_t i = 0; i < count; ++i) ed.set(el, id, places[i], shifts[i].name, texts[i]);
      for (std::size_t i = 0; i < size_count; ++i) shift_number(ed, el, id, sizes[i], 0, ShiftAttr::size);
      return true;
    }
    case ElementKind::polyline:
    case ElementKind::polygon: {
      const Attr* points = find_attr(el, "points");
      const std::vector<Point> pts = parse_points(points != nullptr ? std::string_view(points->value) : std::string_view());
      if (pts.empty()) return false;
      std::string text;
      text.reserve(pts.size() * 12);
      for (const Point& p : pts) {
        append_number(text, p.x + u);
        text += ',';
        append_number(text, p.y + v);
        text += ' ';
      }
      ed.set(el, id, points, "points", text);
      return true;
    }
    case ElementKind::text:
      shift_number(ed, el, id, "x", u);
      shift_number(ed, el, id, "y", v);
      shift_text_positions(ed, el, u, v);
      return true;
    case ElementKind::tspan:
      shift_number(ed, el, id, "x", u);
      shift_number(ed, el, id, "y", v);
      return true;
    default:
      return false;
  }
}

// translate_node without recursion on depth: groups are walked with an
// explicit stack, carrying the accumulated transform down. Fills `w`
// (cleared first).
void translate_walk(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy, Walk& w,
                    Tops* tops = nullptr, const Styles* styles = nullptr) {
  w.clear();
  const Edits ed(tx, root);
  // One lookup gives the node and its ancestors, or none at all for the next
  // sibling of the last top.
  bool chained = false;
  if (w.next_parent != nullptr && id != 0) {
    const std::vector<Node>& siblings = w.next_parent->children;
    for (std::size_t i = w.next_index; i < siblings.size() && i < w.next_index + 4; ++i) {
      if (siblings[i].nid != id) continue;
      if (w.chain.size() < 2 || w.chain[w.chain.size() - 2] != w.next_parent) {
        // Seeded at the root svg, a child of the walked root.
        w.chain.assign({w.next_parent, nullptr});
      }
      w.chain.back() = &siblings[i];
      w.next_index = i + 1;
      chained = true;
      break;
    }
  }
  if (!chained) {
    chained = find_path_to(root, id, w.chain);
    w.next_parent = nullptr;
    if (chained && w.chain.size() >= 2 && Scene::owning(root) != nullptr) {
      w.next_parent = w.chain[w.chain.size() - 2];
      w.next_index = static_cast<std::size_t>(w.chain.back() - w.next_parent->children.data()) + 1;
    }
  }
  const Node* top = chained ? w.chain.back() : find_node(static_cast<const Node&>(root), id);
  if (top == nullptr || !top->is_element()) {
    w.fall_back(id);
    return;
  }
  detail::ClipRefs refs(root);
  refs.include_filters();
  // A leaf (most tops) is clipped or not: no set for it.
  bool leaf = true;
  for (const Node& c : top->children) leaf = leaf && !c.is_element();
  const bool leaf_clipped = leaf && refs.element_is_clipped(*top);
  std::unordered_set<const Node*> clipped;
  if (!leaf) clipped = refs.clipped_subtrees(*top);
  auto is_clipped = [&](const Node& el) { return leaf ? leaf_clipped && &el == top : clipped.count(&el) != 0; };

  // Whether the element a `use` or a textPath refers to moves in this same
  // command with its own attributes (not through a transform of one of its
  // ancestors, which a reference does not see), and if so the offset that
  // move gives its content in its parent's coordinates. The content of a
  // reference follows its source, so the referring element must not add the
  // move a second time.
  auto is_top = [&](std::uint64_t nid) { return tops != nullptr ? tops->contains(nid) : nid == id; };
  std::vector<const Node*> ref_chain;
  auto referenced_move = [&](const Node& el, double& ru, double& rv) {
    std::string_view ref = href(el);
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    if (ref.empty()) return false;
    if (el.tag != ElementKind::use) {
      // A textPath's own readable `path` wins over its reference: that path
      // is in the text's coordinates and does not move with anything else.
      if (const Attr* d = find_attr(el, "path"); d != nullptr && d->has_value && !parse_path_data(d->value).segs.empty()) {
        return false;
      }
    }
    const Node* target = find_element_by_id(static_cast<const Node&>(root), ref);
    if (target == nullptr || target == &el || !find_path_to(root, target->nid, ref_chain)) return false;
    std::size_t first = ref_chain.size();
    for (std::size_t i = 0; i < ref_chain.size(); ++i) {
      if (is_top(ref_chain[i]->nid)) {
        first = i;
        break;
      }
    }
    if (first == ref_chain.size()) return false;
    Mat3 m;
    for (std::size_t i = 0; i + 1 < ref_chain.size(); ++i) {
      const Node& a = *ref_chain[i];
      if (i >= first && (a.tag != ElementKind::g || !refs.clipped_subtrees(a).empty())) return false;
      m = mat_mul(m, own_transform(a, styles));
    }
    local_offset(m, dx, dy, ru, rv);
    return true;
  };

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
    if (is_clipped(el)) {
      // A clipped `use` moves by `transform`, clip and all; content that
      // follows a source moving along is taken back through its x / y.
      double ru = 0;
      double rv = 0;
      if (el.tag == ElementKind::use && element_movable(el, styles) && referenced_move(el, ru, rv)) {
        shift_number(ed, el, el.nid, "x", -ru);
        shift_number(ed, el, el.nid, "y", -rv);
      }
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
    bool paths_move = false;
    double ru = 0;
    double rv = 0;
    if (el.tag == ElementKind::use && referenced_move(el, ru, rv)) {
      u -= ru;
      v -= rv;
    } else if (el.tag == ElementKind::text && has_text_path(el)) {
      paths_move = true;
      search_preorder(el, [&](const Node& n, const Node* parent) {
        if (parent == nullptr || !n.is_element() || local_name(n.name) != "textPath") return Visit::descend;
        if (!referenced_move(n, ru, rv) || std::fabs(ru - u) > 1e-9 || std::fabs(rv - v) > 1e-9) {
          paths_move = false;
          return Visit::stop;
        }
        return Visit::skip_children;
      });
    }
    if (paths_move) {
      // The glyphs on the paths follow them. Characters outside the paths
      // have their positions moved; positions inside are distances along a
      // path and stay. The text's own x / y belong to its first character.
      bool outside = false;
      bool first_seen = false;
      bool first_outside = false;
      bool tref = false;
      search_preorder(el, [&](const Node& n, const Node*) {
        const bool on_path = n.is_element() && local_name(n.name) == "textPath";
        if (n.is_element() && local_name(n.name) == "tref") tref = true;
        if (on_path || n.kind == NodeKind::text || n.kind == NodeKind::cdata) {
          bool chars = on_path;
          if (!on_path) {
            for (char c : std::string_view(n.text)) chars = chars || !is_blank(c);
          }
          if (chars && !first_seen) {
            first_seen = true;
            first_outside = !on_path;
          }
          outside = outside || (chars && !on_path);
        }
        return on_path ? Visit::skip_children : Visit::descend;
      });
      if (!tref && text_movable(el, true)) {
        if (outside) {
          if (first_outside) {
            shift_number(ed, el, el.nid, "x", u);
            shift_number(ed, el, el.nid, "y", v);
          }
          shift_text_positions(ed, el, u, v);
        }
        w.result.rewritten.push_back(el.nid);
        w.rewritten_nodes.push_back(may_paint_with_server(el) ? &el : nullptr);
        return;
      }
    }
    if (rewrite_element(ed, el, u, v, styles)) {
      w.result.rewritten.push_back(el.nid);
      w.rewritten_nodes.push_back(may_paint_with_server(el) ? &el : nullptr);
    } else {
      w.fall_back(el.nid);
    }
  };

  Mat3 top_m;
  if (chained) {
    const Node* parent = w.chain.size() >= 2 ? w.chain[w.chain.size() - 2] : nullptr;
    if (parent == nullptr || parent != w.cached_parent) {
      Mat3 m;
      for (std::size_t i = 0; i + 1 < w.chain.size(); ++i) m = mat_mul(m, own_transform(*w.chain[i], styles));
      w.cached_parent = parent;
      w.cached_parent_m = m;
    }
    top_m = mat_mul(w.cached_parent_m, own_transform(*top, styles));
  }
  visit(*top, top_m);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.group->children.size()) {
      const Node& c = f.group->children[f.next++];
      if (!c.is_element()) continue;
      const Mat3 m = mat_mul(f.m, own_transform(c, styles));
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

std::string_view style_declaration(std::string_view style, std::string_view property) {
  std::string_view found;
  for_each_style_declaration(style, [&](std::string_view name, std::string_view value) {
    if (same_property(name, property)) found = value;
  });
  return found;
}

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
  shift_number(Edits(tx), element, id, name, offset, role);
}

void shift_tspans(Transaction& tx, const Node& text, double u, double v) {
  shift_text_positions(Edits(tx), text, u, v);
}

namespace {

// A size that is one plain number, read once: the number as the attribute
// reader takes it (a leading comma, which that reader refuses, reads as 0).
std::optional<double> single_number(std::string_view text) {
  std::size_t pos = 0;
  bool comma = false;
  while (pos < text.size() && is_blank_or_comma(text[pos])) comma = comma || text[pos++] == ',';
  double v = 0;
  if (!read_plain_number(text, pos, v)) return std::nullopt;
  while (pos < text.size() && is_blank_or_comma(text[pos])) ++pos;
  if (pos != text.size()) return std::nullopt;
  return comma ? 0.0 : v;
}

void shift_number(const Edits& ed, const Node& element, std::uint64_t id, std::string_view name, double offset,
                  ShiftAttr role) {
  const Attr* a = find_attr(element, name);
  const bool present = a != nullptr && a->has_value;
  if (role == ShiftAttr::size) {
    // Only a plain number is written back (in number form); "auto", units
    // and percentages keep their meaning as written.
    if (!present) return;
    // Most sizes are in number form already: no edit, told without reading.
    if (is_number_form(a->value)) return;
    const std::optional<double> number = single_number(a->value);
    if (!number) return;
    const std::string text = format_number(*number);
    // A size already in number form (most are) is no edit: spare the
    // transaction the lookup.
    if (a->value == text) return;
    ed.set(element, id, a, name, text);
    return;
  }
  if (!present) {
    ed.set(element, id, name, format_number(offset));
    return;
  }
  // Text positions may be lists (one per character): each item moves.
  const bool textual = element.tag == ElementKind::text || element.tag == ElementKind::tspan;
  if (std::optional<std::string> text = shifted_lengths(a->value, offset, textual)) ed.set(element, id, a, name, *text);
}

// Positions inside a textPath are distances along the path (a text with one
// is not rewritten, but the public shift_tspans may meet one): they stay.
void shift_text_positions(const Edits& ed, const Node& text, double u, double v) {
  auto shift = [&ed](const Node& span, std::string_view name, double offset) {
    const Attr* a = find_attr(span, name);
    if (a == nullptr || !a->has_value) return;
    if (std::optional<std::string> value = shifted_lengths(a->value, offset, true)) {
      ed.set(span, span.nid, a, name, *value);
    }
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
    if (!is_text_content_child(c) || local_name(c.name) == "textPath") continue;
    shift(c, "x", u);
    shift(c, "y", v);
    stack.push_back({&c, 0});
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

RewriteResult translate_node(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy) {
  Walk w;
  translate_walk(root, tx, id, dx, dy, w);
  return std::move(w.result);
}

namespace {

void prepend_translate(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy, const Styles* styles) {
  if (dx == 0 && dy == 0) return;
  const Node* node = find_node(root, id);
  if (node == nullptr || !node->is_element()) return;
  Mat3 m;
  std::vector<const Node*> chain;
  if (find_path_to(root, id, chain)) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) m = mat_mul(m, own_transform(*chain[i], styles));
  }
  double tx_ = 0;
  double ty_ = 0;
  local_offset(m, dx, dy, tx_, ty_);
  std::string value = "translate(" + format_number(tx_) + "," + format_number(ty_) + ")";
  const std::string styled = styled_transform(*node, styles);
  if (!styled.empty()) {
    // A declaration is what draws: the element's own style gets the
    // translate in front of it, which also outweighs a sheet's rule.
    const std::string moved = styled == "none" ? value : value + " " + styled;
    std::string style(get_attr(*node, "style"));
    const std::string_view own = style_declaration(style, "transform");
    if (!own.empty()) {
      style.replace(static_cast<std::size_t>(own.data() - style.data()), own.size(), moved);
    } else {
      while (!style.empty() && (is_blank(style.back()) || style.back() == ';')) style.pop_back();
      if (!style.empty()) style += "; ";
      style += "transform: " + moved;
    }
    tx.setAttr(id, "style", std::string_view(style));
    return;
  }
  const auto& old = get_attr(*node, "transform");
  if (!old.empty()) {
    value += ' ';
    value += old;
  }
  tx.setAttr(id, "transform", std::string_view(value));
}

}  // namespace

void prepend_world_translate(Node& root, Transaction& tx, std::uint64_t id, double dx, double dy) {
  prepend_translate(root, tx, id, dx, dy, nullptr);
}

RewriteResult move_nodes_by_rewriting(Node& root, Transaction& tx, const std::vector<std::uint64_t>& ids,
                                      double dx, double dy, const Node* resolved) {
  RewriteResult out;
  Walk w;
  if (Scene::owning(root) != nullptr) w.next_parent = root_svg(static_cast<const Node&>(root));
  Tops tops{ids, std::nullopt};
  const Styles styles(resolved);
  // A position or two and a size or two of every object.
  tx.reserveAttrEdits(ids.size());
  std::vector<const Node*> rewritten_nodes;
  for (std::uint64_t id : ids) {
    translate_walk(root, tx, id, dx, dy, w, &tops, &styles);
    if (w.result.rewritten.empty()) {
      if (!w.result.fallback.empty()) {
        prepend_translate(root, tx, id, dx, dy, &styles);
        w.cached_parent = nullptr;
        out.fallback.push_back(id);
      }
      continue;
    }
    out.rewritten.insert(out.rewritten.end(), w.result.rewritten.begin(), w.result.rewritten.end());
    rewritten_nodes.insert(rewritten_nodes.end(), w.rewritten_nodes.begin(), w.rewritten_nodes.end());
    // Parts of the node that could not be rewritten (a clipped group, an
    // element of an unknown kind) must not stay behind while the rest moves:
    // translate each outermost one that renders. Definitions stay put.
    for (std::size_t i = 0; i < w.result.fallback.size(); ++i) {
      if (w.subsumed[i]) continue;
      const std::uint64_t fid = w.result.fallback[i];
      const Node* n = find_node(root, fid);
      if (n == nullptr || !n->is_element() || is_non_rendering(*n)) continue;
      prepend_translate(root, tx, fid, dx, dy, &styles);
      w.cached_parent = nullptr;
      out.fallback.push_back(fid);
    }
  }
  translate_paint_servers(root, tx, out.rewritten, dx, dy, &rewritten_nodes);
  return out;
}

}  // namespace svgscene
