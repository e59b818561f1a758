/*
 * Runs an effect on every shape of a selection and writes the results to the scene. The given nids
 * are first expanded to shape elements, then each shape's outline is computed, passed to the
 * effect and serialised. apply_path_effect changes the shapes themselves, swapping a shape that is
 * not a path for a new path element, while add_effect_paths leaves them alone and inserts a path
 * after each. An effect that yields no path data leaves its shape as it was.
 */
#include "scene/effects/effect_frame.h"

#include <array>
#include <unordered_set>
#include <utility>

#include "scene/core/geometry.h"
#include "scene/core/path_geometry.h"
#include "scene/core/rewrite_each.h"
#include "scene/core/transaction.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

constexpr std::array<std::string_view, 7> kTargetTags = {"path", "rect", "circle", "ellipse",
                                                         "line", "polyline", "polygon"};
// Attributes a replacement path must not inherit: those describing the old shape, and
// data-norv-nid. Others, such as id, are carried over.
constexpr std::array<std::string_view, 16> kGeometryAttrs = {
    "x", "y", "width", "height", "rx", "ry", "cx", "cy", "r", "x1", "y1", "x2", "y2", "points", "d", "data-norv-nid"};

// A fresh, self-closing path element with the given attribute records.
Node new_path_element(std::vector<Attr> attrs) {
  // The nid is not set here; callers take it from what insertNode returns.
  Node n;
  n.kind = NodeKind::element;
  n.name = "path";
  n.tag = element_kind("path");
  n.attrs = std::move(attrs);
  n.self_closing = true;
  n.tail = "/>";
  return n;
}

// The node's parent id and its index among the parent's children.
bool locate_in_parent(Scene& scene, std::uint64_t nid, std::uint64_t& parent_nid, std::size_t& index) {
  const Node* parent = scene.findParent(nid);
  if (parent == nullptr) return false;
  for (std::size_t i = 0; i < parent->children.size(); ++i)
    if (parent->children[i].nid == nid) {
      parent_nid = parent->nid;
      index = i;
      return true;
    }
  return false;
}

}  // namespace

bool is_effect_target_tag(std::string_view local_tag) {
  for (std::string_view t : kTargetTags)
    if (t == local_tag) return true;
  return false;
}

bool is_geometry_attr(std::string_view local) {
  for (std::string_view g : kGeometryAttrs)
    if (g == local) return true;
  return false;
}

void collect_shape_nids(const Node& node, std::vector<std::uint64_t>& out) {
  // Iterative: groups may nest arbitrarily deep.
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (!n.is_element()) return false;
    const std::string_view tag = local_name(n.name);
    if (is_effect_target_tag(tag)) {
      out.push_back(n.nid);
      return false;
    }
    // Only g and a are searched further. Shapes below any other element are not collected, even
    // when that element is itself selected.
    return tag == "g" || tag == "a";
  });
}

std::vector<std::uint64_t> collect_effect_targets(Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> out;
  // Sorting first makes the targets follow document order, whatever the order of the selection.
  // With a group holding shapes 5 and 6, selecting the group and 6 collects 5, 6, 6 and returns 5,
  // 6.
  for (std::uint64_t nid : sort_document_order(scene, nids))
    if (const Node* n = scene.findNode(nid)) collect_shape_nids(*n, out);
  // A shape reached twice (a group selected together with a shape inside
  // it, or a repeated nid) is a single target: the effect must run once.
  std::unordered_set<std::uint64_t> seen;
  std::vector<std::uint64_t> unique;
  unique.reserve(out.size());
  for (std::uint64_t nid : out)
    if (seen.insert(nid).second) unique.push_back(nid);
  return unique;
}

PathData effect_geometry(const Node& element, bool apply_transform) {
  PathData pd = local_name(element.name) == "path" ? parse_path_data(get_attr(element, "d")) : shape_path_data(element);
  if (apply_transform && !pd.segs.empty()) {
    const Mat3 m = node_transform(element);
    if (!is_identity(m)) transform_path(pd, m);
  }
  return pd;
}

std::uint64_t replace_with_path(Scene& scene, Transaction& tx, std::uint64_t nid, const std::string& d) {
  std::uint64_t parent = 0;
  std::size_t index = 0;
  const Node* old = scene.findNode(nid);
  if (old == nullptr || !locate_in_parent(scene, nid, parent, index)) return 0;
  std::vector<Attr> attrs;
  // The attributes are copied before the insertion, which alters the very child list that holds
  // the old node; the old pointer is not used after it.
  for (const Attr& a : old->attrs)
    if (!is_geometry_attr(local_name(a.name))) attrs.push_back(a);
  attrs.push_back(attr_from_pair("d", d));
  const std::uint64_t fresh = tx.insertNode(parent, index, new_path_element(std::move(attrs)));
  if (fresh == 0) return 0;
  // Removal comes last, so a failed insertion leaves the old shape in place. It goes by nid
  // because the new path now occupies the old index.
  tx.removeNode(nid);
  return fresh;
}

EffectResult apply_path_effect(Scene& scene, const std::vector<std::uint64_t>& nids, const std::string& label,
                               const NodeEffectFn& effect) {
  const std::vector<std::uint64_t> targets = collect_effect_targets(scene, nids);
  if (targets.empty() || !effect) return {};
  return rewrite_each_node(scene, label, targets, [&](std::uint64_t nid, const Node* node, Transaction& tx) {
    if (node == nullptr) return RewriteStep::leave(false);
    // The outline is taken without the element's transform, because that attribute stays on the
    // path or is copied to its replacement; applying it here would make it count twice.
    const PathData geometry = effect_geometry(*node, false);
    if (geometry.segs.empty()) return RewriteStep::skip_selected();
    const PathData out = effect(geometry, *node);
    const std::string d = out.segs.empty() ? std::string() : path_data_to_string(out);
    if (d.empty()) return RewriteStep::skip_selected();
    if (local_name(node->name) == "path") {
      // A path keeps its element and nid, whereas another shape gets a new nid, which is reported
      // through replaced_by.
      tx.setAttr(nid, "d", d);
      return RewriteStep::edited();
    }
    const std::uint64_t fresh = replace_with_path(scene, tx, nid, d);
    return fresh == 0 ? RewriteStep::leave(true) : RewriteStep::replaced_by(fresh);
  });
}

EffectResult apply_path_effect(Scene& scene, const std::vector<std::uint64_t>& nids, const std::string& label,
                               const PlainEffectFn& effect) {
  // Must be tested before wrapping: the lambda below makes a non-empty function even around an
  // empty effect, so the check in the other overload would not notice.
  if (!effect) return {};
  return apply_path_effect(scene, nids, label,
                           NodeEffectFn([&effect](const PathData& pd, const Node&) { return effect(pd); }));
}

EffectResult add_effect_paths(Scene& scene, const std::vector<std::uint64_t>& nids, const std::string& label,
                              const NodeEffectFn& effect, const EffectAttrsFn& attrs, const IdGenerator& next_id) {
  EffectResult r;
  const std::vector<std::uint64_t> targets = collect_effect_targets(scene, nids);
  if (targets.empty() || !effect) return r;
  Transaction tx(scene, label, false);
  std::vector<std::uint64_t> added;
  for (std::uint64_t nid : targets) {
    // Looked up anew for each target, since the insertions of earlier rounds change the child
    // lists.
    const Node* node = scene.findNode(nid);
    if (node == nullptr || !node->is_element()) continue;
    // The new path does not copy the source's attributes, so the source's own transform is worked
    // into the coordinates.
    const PathData geometry = effect_geometry(*node, true);
    if (geometry.segs.empty()) {
      ++r.skipped;
      continue;
    }
    const PathData out = effect(geometry, *node);
    const std::string d = out.segs.empty() ? std::string() : path_data_to_string(out);
    if (d.empty()) {
      ++r.skipped;
      continue;
    }
    std::vector<AttrPair> pairs;
    pairs.emplace_back("d", d);
    if (next_id) pairs.emplace_back("id", next_id());
    if (attrs)
      for (AttrPair& p : attrs(*node)) pairs.push_back(std::move(p));
    pairs.emplace_back("style", "pointer-events:inherit");
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (!locate_in_parent(scene, nid, parent, index)) continue;
    std::vector<Attr> records;
    records.reserve(pairs.size());
    for (const AttrPair& p : pairs) records.push_back(attr_from_pair(p.first, p.second));
    // Directly after the source, so it paints just above it. The index is fresh each round: for
    // sources at 0 and 1 the first path goes to 1, the second source moves to 2 and its path goes
    // to 3.
    const std::uint64_t fresh = tx.insertNode(parent, index + 1, new_path_element(std::move(records)));
    if (fresh == 0) continue;
    added.push_back(fresh);
    ++r.changed;
  }
  // With nothing inserted the transaction is rolled back, and the result carries only the count of
  // skipped shapes.
  if (added.empty()) {
    tx.rollback();
    return r;
  }
  tx.setSelection(added);
  tx.commit();
  r.ok = true;
  r.nids = std::move(added);
  return r;
}

}  // namespace svgscene
