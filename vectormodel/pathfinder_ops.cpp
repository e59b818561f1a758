// Pathfinder of the master model: the selected objects combined into new
// outlines. Unlike the operations that hand their work to one scene command,
// these gather the operands, turn each into one outline in a common
// coordinate system (a group becomes the union of what its children fill and
// stroke), combine them with the area booleans and only then edit the scene
// in one transaction of their own. Every failure before that transaction
// leaves the document untouched.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/number_text.h"
#include "scene/core/tree_search.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/path/area_ops.h"
#include "scene/path/refit.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::ElementKind;
using svgscene::Node;
using svgscene::PathData;

namespace {

// A group contributes at most this many children, and at most this many
// collected areas, so one huge group cannot stall the main thread.
constexpr std::size_t kMaxGroupParts = 4000;

// Fixed re-fit tolerance of results, in document units.
constexpr double kRefitTolerance = 0.1;

// Paint properties a result takes from its operand, always in this order.
constexpr std::string_view kPaintProps[] = {"fill",           "fill-opacity",     "stroke",
                                            "stroke-width",   "stroke-opacity",   "stroke-dasharray",
                                            "stroke-linecap", "stroke-linejoin",  "opacity"};

// Paint inherited down a group while its areas are collected; "" = not set.
struct GroupPaintStyle {
  std::string fill;
  std::string stroke;
  std::string stroke_width;
  std::string stroke_linecap;
  std::string stroke_linejoin;
  std::string fill_rule;
};

struct Operand {
  std::uint64_t nid = 0;
  PathData shape;
  bool evenodd = false;
  AttrPairList paint;  // pathfinderEx only
};

struct PathfinderPiece {
  std::size_t operand = 0;
  PathData shape;
  bool drop_stroke = false;
};

bool is_container(const Node& n) { return n.is_element() && (n.tag == ElementKind::svg || n.tag == ElementKind::g); }

// The outline of a shape element. Images, texts and uses have no outline
// that can take part in a boolean, so they count as having none.
PathData operand_path_data(const Node& n) {
  if (!n.is_element() || n.tag == ElementKind::image) return {};
  return svgscene::shape_path_data(n);
}

bool has_path(const Node& n) { return !operand_path_data(n).segs.empty(); }

// "evenodd" fill rule, read as a presentation property.
bool fills_evenodd(const Node& n) { return norv_style_or_attr(n, "fill-rule") == "evenodd"; }

bool display_none(const Node& n) { return norv_style_or_attr(n, "display") == "none"; }

// The finite decimal number at the start of the text (after blanks); 0 when
// it does not start with one.
double leading_finite_number(std::string_view text) {
  const double v = svgscene::leading_decimal(text, 0);
  return std::isfinite(v) ? v : 0;
}

// The first element with an outline reached from `n` through svg and g
// elements, in pre-order, `n` itself first; null when there is none.
// Iterative: documents may nest groups arbitrarily deep.
const Node* first_outline(const Node& n) {
  if (!n.is_element()) return nullptr;
  if (has_path(n)) return &n;
  if (!is_container(n)) return nullptr;
  const Node* found = nullptr;
  svgscene::search_preorder(n, [&](const Node& c, const Node* parent) {
    if (parent == nullptr) return svgscene::Visit::descend;
    if (!c.is_element()) return svgscene::Visit::skip_children;
    if (has_path(c)) {
      found = &c;
      return svgscene::Visit::stop;
    }
    return is_container(c) ? svgscene::Visit::descend : svgscene::Visit::skip_children;
  });
  return found;
}

bool norv_is_boolable(const Node& n) { return first_outline(n) != nullptr; }

// The children of an unclipped, unmasked group that can be operands.
std::vector<const Node*> norv_group_operands(const Node& n) {
  std::vector<const Node*> out;
  if (!is_container(n)) return out;
  if (!norv_style_or_attr(n, "clip-path").empty() || !norv_style_or_attr(n, "mask").empty()) return out;
  for (const Node& c : n.children) {
    if (out.size() >= kMaxGroupParts) break;
    if (!c.is_element() || display_none(c) || !norv_is_boolable(c)) continue;
    out.push_back(&c);
  }
  return out;
}

// One selected group with two or more operand children stands for them.
void norv_expand_single_operand(const svgscene::Scene& scene, NodeIds& nids) {
  if (nids.size() != 1) return;
  const Node* n = svgscene::find_node(scene.root(), nids.front());
  if (n == nullptr) return;
  const std::vector<const Node*> kids = norv_group_operands(*n);
  if (kids.size() < 2) return;
  nids.clear();
  for (const Node* k : kids) nids.push_back(k->nid);
}

GroupPaintStyle norv_resolve_paint_style(const Node& n, const GroupPaintStyle& parent) {
  GroupPaintStyle s = parent;
  const auto take = [&](std::string& field, std::string_view name) {
    std::string v = norv_style_or_attr(n, name);
    if (!v.empty()) field = std::move(v);
  };
  take(s.fill, "fill");
  take(s.stroke, "stroke");
  take(s.stroke_width, "stroke-width");
  take(s.stroke_linecap, "stroke-linecap");
  take(s.stroke_linejoin, "stroke-linejoin");
  take(s.fill_rule, "fill-rule");
  return s;
}

// Unites the shapes in rounds of pairwise unions, so each shape meets about
// log2(n) others instead of one ever-growing accumulated shape. None when a
// union failed (over a work budget, cancelled): leaving that pair out would
// lose shapes.
std::optional<PathData> norv_union_all(std::vector<PathData> shapes, std::vector<bool> flags) {
  if (shapes.empty()) return PathData{};
  flags.resize(shapes.size(), false);
  while (shapes.size() >= 2) {
    std::vector<PathData> next;
    std::vector<bool> next_flags;
    next.reserve(shapes.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < shapes.size(); i += 2) {
      std::optional<PathData> both =
          svgscene::path_boolean_checked(shapes[i], shapes[i + 1], svgscene::kBoolUnion, flags[i], flags[i + 1]);
      if (!both) return std::nullopt;
      next.push_back(std::move(*both));
      next_flags.push_back(false);
    }
    if (i < shapes.size()) {
      next.push_back(std::move(shapes[i]));
      next_flags.push_back(flags[i]);
    }
    shapes = std::move(next);
    flags = std::move(next_flags);
  }
  return std::move(shapes.front());
}

// Appends the filled and stroked areas of the group's children, each mapped
// by `m` and the child's own transform (strokes are outlined in the child's
// coordinates, so a scaled group scales its strokes' areas too).
// Walks with an explicit stack: documents may nest groups arbitrarily deep.
void norv_collect_group_areas(const Node& node, const svgscene::Mat3& m, const GroupPaintStyle& style,
                              std::vector<PathData>& shapes, std::vector<bool>& flags) {
  struct Frame {
    const Node* group;
    std::size_t next;
    svgscene::Mat3 m;
    GroupPaintStyle style;
  };
  std::vector<Frame> stack;
  stack.push_back({&node, 0, m, style});
  while (!stack.empty()) {
    if (shapes.size() >= kMaxGroupParts) return;
    Frame& f = stack.back();
    if (f.next == f.group->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& child = f.group->children[f.next++];
    if (!child.is_element() || display_none(child)) continue;
    switch (child.tag) {
      case ElementKind::defs:
      case ElementKind::linearGradient:
      case ElementKind::radialGradient:
      case ElementKind::pattern:
      case ElementKind::clipPath:
      case ElementKind::filter:
      case ElementKind::meshgradient:
        continue;
      default:
        break;
    }
    const svgscene::Mat3 mc = svgscene::mat_mul(f.m, svgscene::node_transform(child));
    GroupPaintStyle sc = norv_resolve_paint_style(child, f.style);
    const PathData g = operand_path_data(child);
    if (g.segs.empty()) {
      // `f` is not used after this push, which may move the frames.
      if (is_container(child)) stack.push_back({&child, 0, mc, std::move(sc)});
      continue;
    }
    std::optional<PathData> area;
    bool evenodd = false;
    if (sc.fill != "none") {
      area = g;
      evenodd = sc.fill_rule == "evenodd";
    }
    if (!sc.stroke.empty() && sc.stroke != "none") {
      const double width = sc.stroke_width.empty() ? 1.0 : leading_finite_number(sc.stroke_width);
      if (width > 0) {
        const std::string cap = sc.stroke_linecap.empty() ? "butt" : sc.stroke_linecap;
        const std::string join = sc.stroke_linejoin.empty() ? "miter" : sc.stroke_linejoin;
        PathData outline = svgscene::stroke_outline(g, cap, join, width, 4);
        if (!outline.segs.empty()) {
          area = area ? svgscene::path_boolean(*area, outline, svgscene::kBoolUnion, evenodd, false) : std::move(outline);
          evenodd = false;
        }
      }
    }
    if (!area || area->segs.empty()) continue;
    svgscene::transform_path(*area, mc);
    shapes.push_back(std::move(*area));
    flags.push_back(evenodd);
  }
}

// The operand's outline in its own coordinates; `grouped` when it is the
// union of a group's areas (the group's own transform is not applied: the
// caller's accumulated transform includes it).
PathData norv_operand_geometry(const Node& node, bool& grouped) {
  grouped = false;
  PathData p = operand_path_data(node);
  if (!p.segs.empty() || !is_container(node)) return p;
  const GroupPaintStyle style = norv_resolve_paint_style(node, GroupPaintStyle{});
  std::vector<PathData> shapes;
  std::vector<bool> flags;
  norv_collect_group_areas(node, svgscene::Mat3{}, style, shapes, flags);
  if (shapes.empty()) return {};
  p = norv_union_all(std::move(shapes), std::move(flags)).value_or(PathData{});
  grouped = !p.segs.empty();
  return p;
}

const Node* norv_first_shape(const Node& n) { return first_outline(n); }

// The property of the element; a group passes on the paint of its first
// shape.
std::string norv_style_value(const Node& n, std::string_view name) {
  std::string v = norv_style_or_attr(n, name);
  if (!v.empty()) return v;
  if (is_container(n) && !has_path(n)) {
    if (const Node* s = norv_first_shape(n)) return norv_style_or_attr(*s, name);
  }
  return {};
}

AttrPairList paint_pairs(const Node& n) {
  AttrPairList out;
  for (const std::string_view name : kPaintProps) {
    std::string v = norv_style_value(n, name);
    if (!v.empty()) out.emplace_back(std::string(name), std::move(v));
  }
  return out;
}

// The listed elements in pre-order of the whole tree, each once. An element
// inside another listed one is left out: the outer operand's outline
// already holds it, and the outer operand's removal would take away a
// result placed beside the inner one.
NodeIds document_order(const svgscene::Scene& scene, const NodeIds& nids) {
  const std::unordered_set<std::uint64_t> wanted(nids.begin(), nids.end());
  NodeIds out;
  svgscene::walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    if (!n.is_element() || wanted.count(n.nid) == 0) return true;
    out.push_back(n.nid);
    return false;
  });
  return out;
}

// The operands of a call, or none when there are fewer than two (for
// "divide", when there are not exactly two).
std::optional<NodeIds> gather_operands(const svgscene::Scene& scene, const Keys& keys, bool exactly_two) {
  NodeIds nids = norv_nids_from_keys(scene, keys);
  norv_expand_single_operand(scene, nids);
  if (nids.size() < 2 || (exactly_two && nids.size() != 2)) return std::nullopt;
  NodeIds ops = document_order(scene, nids);
  if (ops.size() < 2 || (exactly_two && ops.size() != 2)) return std::nullopt;
  return ops;
}

double det(const svgscene::Mat3& m) { return m.a * m.d - m.c * m.b; }

std::optional<svgscene::Mat3> inverse_of(const svgscene::Mat3& m) {
  if (!(std::fabs(det(m)) >= 1e-12)) return std::nullopt;
  return svgscene::invert_matrix(m);
}

// The result outline as re-fitted path text; "" when there is none.
std::string result_d(const PathData& shape) {
  if (shape.segs.empty()) return {};
  return svgscene::refit_path_d(svgscene::path_data_to_string(shape), kRefitTolerance);
}

// One row of the single-result table.
struct SingleOp {
  std::string_view name;
  int code;
  bool key_is_first;  // the bottom-most operand receives the result
  bool top_down;      // combined from the last operand to the first
};

constexpr SingleOp kSingleOps[] = {
    {"unite", svgscene::kBoolUnion, false, false},
    {"intersect", svgscene::kBoolIntersect, false, false},
    {"exclude", svgscene::kBoolExclude, false, false},
    {"subtract", svgscene::kBoolMinus, true, false},
    {"subtract_back", svgscene::kBoolMinus, false, true},
};

const SingleOp* find_single_op(const std::optional<std::string>& op) {
  if (!op) return nullptr;
  for (const SingleOp& row : kSingleOps)
    if (row.name == *op) return &row;
  return nullptr;
}

enum class MultiOp { divide, crop, trim, merge };

std::optional<MultiOp> find_multi_op(const std::optional<std::string>& op) {
  if (!op) return std::nullopt;
  if (*op == "divide") return MultiOp::divide;
  if (*op == "crop") return MultiOp::crop;
  if (*op == "trim") return MultiOp::trim;
  if (*op == "merge") return MultiOp::merge;
  return std::nullopt;
}

// Reads every operand's outline, mapped by `to_common` after the operand's
// accumulated transform, with its fill rule; none when one has no outline.
std::optional<std::vector<Operand>> read_operands(const svgscene::Scene& scene, const NodeIds& nids,
                                                  const svgscene::Mat3& to_common, bool with_paint) {
  std::vector<Operand> out;
  out.reserve(nids.size());
  for (const std::uint64_t nid : nids) {
    const Node* node = svgscene::find_node(scene.root(), nid);
    if (node == nullptr) return std::nullopt;
    bool grouped = false;
    Operand o;
    o.nid = nid;
    o.shape = norv_operand_geometry(*node, grouped);
    if (o.shape.segs.empty()) return std::nullopt;
    svgscene::transform_path(o.shape,
                             svgscene::mat_mul(to_common, svgscene::accumulated_transform(scene.root(), nid)));
    o.evenodd = grouped ? false : fills_evenodd(*node);
    if (with_paint) o.paint = paint_pairs(*node);
    out.push_back(std::move(o));
  }
  return out;
}

// Each operand minus the union of everything above it. The unions above are
// built from the top down, one boolean per operand.
std::vector<PathfinderPiece> trimmed_pieces(const std::vector<Operand>& ops) {
  std::vector<PathfinderPiece> out;
  const std::size_t n = ops.size();
  std::vector<PathData> above(n);
  std::vector<bool> above_flag(n, false);
  std::vector<bool> has_above(n, false);
  for (std::size_t u = n - 1; u-- > 0;) {
    has_above[u] = true;
    if (!has_above[u + 1]) {
      above[u] = ops[u + 1].shape;
      above_flag[u] = ops[u + 1].evenodd;
    } else {
      above[u] = svgscene::path_boolean(ops[u + 1].shape, above[u + 1], svgscene::kBoolUnion, ops[u + 1].evenodd,
                                        above_flag[u + 1]);
    }
  }
  for (std::size_t u = 0; u < n; ++u) {
    PathData t = has_above[u] ? svgscene::path_boolean(ops[u].shape, above[u], svgscene::kBoolMinus, ops[u].evenodd,
                                                       above_flag[u])
                              : ops[u].shape;
    if (!t.segs.empty()) out.push_back({u, std::move(t), true});
  }
  return out;
}

std::vector<PathfinderPiece> make_pieces(MultiOp kind, const std::vector<Operand>& ops, const svgscene::Scene& scene) {
  std::vector<PathfinderPiece> out;
  const auto add = [&](std::size_t operand, PathData shape, bool drop) {
    if (!shape.segs.empty()) out.push_back({operand, std::move(shape), drop});
  };
  switch (kind) {
    case MultiOp::divide: {
      const Operand& a = ops[0];
      const Operand& b = ops[1];
      add(0, svgscene::path_boolean(a.shape, b.shape, svgscene::kBoolMinus, a.evenodd, b.evenodd), false);
      add(1, svgscene::path_boolean(b.shape, a.shape, svgscene::kBoolMinus, b.evenodd, a.evenodd), false);
      add(1, svgscene::path_boolean(a.shape, b.shape, svgscene::kBoolIntersect, a.evenodd, b.evenodd), false);
      break;
    }
    case MultiOp::crop: {
      const Operand& top = ops.back();
      for (std::size_t j = 0; j + 1 < ops.size(); ++j)
        add(j, svgscene::path_boolean(ops[j].shape, top.shape, svgscene::kBoolIntersect, ops[j].evenodd, top.evenodd),
            false);
      break;
    }
    case MultiOp::trim:
      out = trimmed_pieces(ops);
      break;
    case MultiOp::merge: {
      // Pieces grouped by their operand's fill text, groups in the order of
      // their first pieces; pieces of one group are united even when they do
      // not touch.
      std::vector<PathfinderPiece> trimmed = trimmed_pieces(ops);
      std::vector<std::string> fills;
      std::vector<PathfinderPiece> groups;
      for (PathfinderPiece& p : trimmed) {
        const Node* node = svgscene::find_node(scene.root(), ops[p.operand].nid);
        const std::string fill = node != nullptr ? norv_style_value(*node, "fill") : std::string();
        std::size_t g = 0;
        while (g < fills.size() && fills[g] != fill) ++g;
        if (g == fills.size()) {
          fills.push_back(fill);
          groups.push_back(std::move(p));
        } else {
          groups[g].shape = svgscene::path_boolean(groups[g].shape, p.shape, svgscene::kBoolUnion, false, false);
        }
      }
      for (PathfinderPiece& g : groups) add(g.operand, std::move(g.shape), true);
      break;
    }
  }
  return out;
}

}  // namespace

Keys NorvSkiaModel::masterPathfinder(const Keys& keys, const std::optional<std::string>& op) {
  return no_throw(Keys{}, [&]() -> Keys {
    if (_st->doc.master == nullptr) return {};
    const SingleOp* row = find_single_op(op);
    if (row == nullptr) return {};
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const std::optional<NodeIds> nids = gather_operands(*scene, keys, false);
    if (!nids) return {};
    const std::uint64_t key = row->key_is_first ? nids->front() : nids->back();

    // Every shape in the key operand's own coordinate system.
    const std::optional<svgscene::Mat3> key_inv = inverse_of(svgscene::accumulated_transform(scene->root(), key));
    if (!key_inv) return {};
    std::optional<std::vector<Operand>> ops = read_operands(*scene, *nids, *key_inv, false);
    if (!ops) return {};
    if (row->top_down) std::reverse(ops->begin(), ops->end());

    // A failed step fails the whole operation: carrying on without it would
    // commit a result that silently leaves operands out.
    std::optional<PathData> r;
    if (row->code == svgscene::kBoolUnion && ops->size() >= 3) {
      std::vector<PathData> shapes;
      std::vector<bool> flags;
      for (Operand& o : *ops) {
        shapes.push_back(std::move(o.shape));
        flags.push_back(o.evenodd);
      }
      r = norv_union_all(std::move(shapes), std::move(flags));
    } else {
      r = svgscene::path_boolean_checked((*ops)[0].shape, (*ops)[1].shape, row->code, (*ops)[0].evenodd,
                                         (*ops)[1].evenodd);
      for (std::size_t i = 2; r && i < ops->size(); ++i)
        r = svgscene::path_boolean_checked(*r, (*ops)[i].shape, row->code, false, (*ops)[i].evenodd);
    }
    if (!r) {
      norv_log_command_error(std::source_location::current(), "one of its path booleans failed");
      return {};
    }
    const std::string d = result_d(*r);
    if (d.empty() || norv_operation_cancelled()) return {};

    svgscene::IdAllocator ids(*scene);
    svgscene::Transaction tx(*scene, "Pathfinder " + *op, false);
    const Node* key_node = svgscene::find_node(scene->root(), key);
    if (key_node == nullptr) {
      tx.rollback();
      return {};
    }
    std::uint64_t result = 0;
    if (key_node->tag == ElementKind::path) {
      tx.setAttr(key, "d", d);
      tx.setAttr(key, "fill-rule", "evenodd");
      result = key;
    } else {
      std::uint64_t parent = 0;
      std::size_t index = 0;
      if (!svgscene::find_parent_nid(scene->root(), key, parent, index)) {
        tx.rollback();
        return {};
      }
      AttrPairList attrs = paint_pairs(*key_node);
      if (const auto& t = svgscene::get_attr(*key_node, "transform"); !t.empty()) attrs.emplace_back("transform", t);
      attrs.emplace_back("id", ids.next());
      attrs.emplace_back("d", d);
      attrs.emplace_back("fill-rule", "evenodd");
      attrs.emplace_back("style", "pointer-events:inherit");
      Node element = norv_make_element("path", attrs);
      tx.removeNode(key);
      result = tx.insertNode(parent, index, std::move(element));
    }
    for (const std::uint64_t nid : *nids)
      if (nid != key) tx.removeNode(nid);
    tx.setSelection(result != 0 ? NodeIds{result} : NodeIds{});
    if (tx.pending().empty()) {
      tx.rollback();
      return {};
    }
    tx.commit();
    if (result == 0) return {};
    return norv_keys_from_nids(*scene, {result});
  });
}

Keys NorvSkiaModel::masterPathfinderEx(const Keys& keys, const std::optional<std::string>& op) {
  return no_throw(Keys{}, [&]() -> Keys {
    if (_st->doc.master == nullptr) return {};
    const std::optional<MultiOp> kind = find_multi_op(op);
    if (!kind) return {};
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const std::optional<NodeIds> nids = gather_operands(*scene, keys, *kind == MultiOp::divide);
    if (!nids) return {};
    const std::optional<std::vector<Operand>> ops = read_operands(*scene, *nids, svgscene::Mat3{}, true);
    if (!ops) return {};
    std::vector<PathfinderPiece> pieces = make_pieces(*kind, *ops, *scene);
    if (pieces.empty() || norv_operation_cancelled()) return {};

    svgscene::IdAllocator ids(*scene);
    svgscene::Transaction tx(*scene, "Pathfinder " + *op, false);
    NodeIds results;
    for (PathfinderPiece& piece : pieces) {
      const Operand& o = (*ops)[piece.operand];
      std::uint64_t parent = 0;
      std::size_t index = 0;
      if (!svgscene::find_parent_nid(scene->root(), o.nid, parent, index)) continue;
      // Into the parent's coordinate system; a singular parent leaves the
      // piece in document coordinates.
      if (const auto inv = inverse_of(svgscene::accumulated_transform(scene->root(), parent)))
        svgscene::transform_path(piece.shape, *inv);
      const std::string d = result_d(piece.shape);
      if (d.empty()) continue;
      AttrPairList attrs;
      for (const auto& [name, value] : o.paint) {
        if (piece.drop_stroke && (name == "stroke" || name == "stroke-width")) continue;
        attrs.emplace_back(name, value);
      }
      attrs.emplace_back("id", ids.next());
      attrs.emplace_back("d", d);
      attrs.emplace_back("fill-rule", "evenodd");
      attrs.emplace_back("style", "pointer-events:inherit");
      // The operand still stands at `index`, so the piece lands directly
      // below it and several pieces of one operand keep their order.
      const std::uint64_t nid = tx.insertNode(parent, index, norv_make_element("path", attrs));
      if (nid != 0) results.push_back(nid);
    }
    if (results.empty()) {
      tx.rollback();
      return {};
    }
    for (const Operand& o : *ops) tx.removeNode(o.nid);
    tx.setSelection(results);
    tx.commit();
    return norv_keys_from_nids(*scene, results);
  });
}

Dict NorvSkiaModel::masterPathfinderOperands() const {
  const auto counts = [](std::uint64_t total, std::uint64_t boolable, int expanded) {
    Dict d = Dict::object();
    d["total"] = total;
    d["boolable"] = boolable;
    d["expanded"] = expanded;
    return d;
  };
  return no_throw(counts(0, 0, 0), [&] {
    if (_st->doc.master == nullptr) return counts(0, 0, 0);
    std::vector<const Node*> candidates;
    for (const std::uint64_t nid : _st->doc.master->selection_) {
      const Node* n = svgscene::find_node(_st->doc.master->root(), nid);
      if (n != nullptr && n->is_element() && !svgscene::get_attr(*n, kNidAttr).empty()) candidates.push_back(n);
    }
    if (candidates.size() == 1) {
      const std::vector<const Node*> kids = norv_group_operands(*candidates.front());
      if (kids.size() >= 2) return counts(kids.size(), kids.size(), 1);
    }
    std::uint64_t boolable = 0;
    for (const Node* n : candidates)
      if (norv_is_boolable(*n)) ++boolable;
    return counts(candidates.size(), boolable, 0);
  });
}

}  // namespace vectormodel
