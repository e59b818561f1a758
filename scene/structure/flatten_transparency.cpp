/*
 * Turns translucent paints into the opaque colours they give over a single background. Work is
 * split in two: planning walks each object, multiplies the opacities on the way down and collects
 * attribute changes in a FlattenWalk; only then does flatten_transparency open a transaction and
 * apply them. Since the plans read an unmodified scene, inherited colours and opacities are still
 * the original ones throughout, and the parent map stays valid. An object that cannot be flattened
 * completely contributes no changes, while the others still go ahead.
 */
#include "scene/structure/flatten_transparency.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "scene/core/non_rendering.h"
#include "scene/core/transaction.h"
#include "scene/structure/expand_appearance.h"
#include "scene/structure/structure_helpers.h"
#include "scene/paint/style_props.h"

namespace svgscene {

namespace {

bool is_one_of(std::string_view local, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), local) != names.end();
}

// Out-of-range numbers are clamped, so "1.5" counts as 1.
double unit_number(std::string_view text, double fallback) {
  return std::clamp(read_leading_number(text, fallback), 0.0, 1.0);
}

// Plans compositing of one paint; false when it cannot be flattened.
bool plan_paint(FlattenWalk& walk, std::uint64_t nid, std::string_view paint, std::string_view opacity_name,
                std::string_view paint_default, double alpha) {
  const std::string value = inherited_property(walk, nid, paint, paint_default);
  // True here means only that the paint does not block the object; nothing is planned for it.
  if (value.empty() || style_trim_lower(value) == "none") return true;
  const double a =
      alpha * unit_number(inherited_property(walk, nid, opacity_name, "1"), 1);
  // Paints that are already opaque or invisible need no change. This comes before the colour is
  // parsed, so an opaque paint that is not a plain colour does not block the object.
  if (!(a > flatten_invisible_threshold && a < flatten_opaque_threshold)) return true;
  const std::optional<RGB> c = parse_color(value);
  // A translucent paint without a single readable colour cannot be mixed with the background,
  // which stops the whole object.
  if (!c) return false;
  composite_paint(walk, nid, paint, opacity_name, *c, a);
  return true;
}

}  // namespace

ParentMap build_parent_map(const Scene& scene) {
  ParentMap map;
  walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    for (const Node& c : n.children) map[c.nid] = n.nid;
    return true;
  });
  return map;
}

double flatten_element_opacity(const Node& element) {
  const std::string v = read_property(element, "opacity", true).value;
  if (v.empty()) return 1;
  return unit_number(v, 1);
}

std::string inherited_property(const FlattenWalk& walk, std::uint64_t nid, std::string_view name,
                               std::string_view fallback) {
  std::uint64_t cur = nid;
  // Climbs from the node itself towards the root, so the nearest value wins; nodes that are not
  // elements are passed over.
  for (;;) {
    const Node* n = find_node(walk.scene.root(), cur);
    if (n == nullptr) break;
    if (n->is_element()) {
      std::string v = read_property(*n, name, true).value;
      if (!v.empty()) return v;
    }
    const auto it = walk.parents.find(cur);
    if (it == walk.parents.end()) break;
    cur = it->second;
  }
  return std::string(fallback);
}

void composite_paint(FlattenWalk& walk, std::uint64_t nid, std::string_view paint, std::string_view opacity_name,
                     const RGB& color, double alpha) {
  const RGB& bg = walk.background;
  // Red at alpha 0.4 over white gives 255, 0 * 0.4 + 255 * 0.6 = 153, and 153 again.
  const RGB out{color.r * alpha + bg.r * (1 - alpha), color.g * alpha + bg.g * (1 - alpha),
                color.b * alpha + bg.b * (1 - alpha)};
  const Node* n = find_node(walk.scene.root(), nid);
  const bool paint_in_style = n != nullptr && read_property(*n, paint, true).in_style;
  const bool opacity_in_style = n != nullptr && read_property(*n, opacity_name, true).in_style;
  walk.changes.push_back({nid, std::string(paint), format_rgb_color(out), paint_in_style});
  // The opacity is now part of the colour. The 1 is written on the element itself even when the
  // old value was inherited, because it has to override the ancestor's.
  walk.changes.push_back({nid, std::string(opacity_name), "1", opacity_in_style});
  ++walk.paints;
}

// Returns false as soon as something cannot be flattened; `walk.changes` may then hold a partial
// plan, which plan_flatten_object throws away.
bool flatten_walk(FlattenWalk& walk, std::uint64_t nid, double alpha) {
  // Depth first in document order with an explicit stack, so any nesting
  // depth is safe; each entry carries the alpha its parents leave it.
  std::vector<std::pair<std::uint64_t, double>> todo{{nid, alpha}};
  while (!todo.empty()) {
    const auto [cur, parent_alpha] = todo.back();
    todo.pop_back();
    const Node* n = find_node(walk.scene.root(), cur);
    if (n == nullptr || !n->is_element()) continue;
    // Skips the whole subtree, since its children are never pushed.
    if (is_non_rendering(*n)) continue;
    const PropertyValue own = read_property(*n, "opacity", true);
    const double c = flatten_element_opacity(*n);
    // Content drawn at (next to) no alpha at all stays hidden: raising its
    // opacity to 1 without compositing its paints would make it appear.
    if (parent_alpha * c <= flatten_invisible_threshold) continue;
    if (!own.value.empty() && c < flatten_opaque_threshold) walk.changes.push_back({cur, "opacity", "1", own.in_style});
    // Carries the element's opacity down to the paints: a group at 0.5 holding a rect at 0.5 gives
    // 0.25, and a fill-opacity of 0.8 on that rect makes its fill alpha 0.2.
    const double a = parent_alpha * c;
    const std::string_view local = local_name(n->name);
    if (is_one_of(local, {"use", "image", "video", "foreignObject"})) {
      // These have no fill or stroke of their own to recolour in place, so they are acceptable
      // only at full alpha.
      if (!(a >= flatten_opaque_threshold)) return false;
      continue;
    }
    if (is_one_of(local, {"path", "rect", "line", "circle", "ellipse", "polyline", "polygon", "text", "tspan",
                          "textPath"})) {
      // The defaults are the SVG initial values: black fill, no stroke. A tspan gets its own
      // planned paint even when it inherits the colour from its text, and reads the original
      // colour because nothing has been applied yet.
      if (!plan_paint(walk, cur, "fill", "fill-opacity", "#000000", a)) return false;
      if (!plan_paint(walk, cur, "stroke", "stroke-opacity", "none", a)) return false;
    }
    // The children are read by id (planning never changes the tree), pushed
    // last first so the first is planned next.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (it->is_element()) todo.emplace_back(it->nid, a);
  }
  return true;
}

bool plan_flatten_object(const Scene& scene, const ParentMap& parents, std::uint64_t nid, const RGB& background,
                         std::vector<FlattenChange>& changes, std::int32_t& paints) {
  const Node* n = find_node(scene.root(), nid);
  if (n == nullptr || !n->is_element()) return false;
  // The walk starts at alpha 1, which holds only if no ancestor fades the object. A translucent
  // ancestor would also fade the new colours again, so such an object is refused.
  for (auto it = parents.find(nid); it != parents.end(); it = parents.find(it->second)) {
    const Node* p = find_node(scene.root(), it->second);
    if (p != nullptr && p->is_element() && flatten_element_opacity(*p) < flatten_opaque_threshold) return false;
  }
  FlattenWalk walk{scene, parents, background, {}, 0};
  // An object whose opacities lead to no recoloured paint is left alone. The output parameters are
  // written only on success.
  if (!flatten_walk(walk, nid, 1.0) || walk.paints <= 0) return false;
  changes = std::move(walk.changes);
  paints = walk.paints;
  return true;
}

bool can_flatten_transparency(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  if (nids.empty()) return false;
  const ParentMap parents = build_parent_map(scene);
  // Any colour would do here: the background affects the mixed values, not whether a plan
  // succeeds.
  const RGB white{255, 255, 255};
  for (std::uint64_t nid : nids) {
    std::vector<FlattenChange> changes;
    std::int32_t paints = 0;
    if (plan_flatten_object(scene, parents, nid, white, changes, paints)) return true;
  }
  return false;
}

FlattenResult flatten_transparency(Scene& scene, const std::vector<std::uint64_t>& nids,
                                   std::string_view background) {
  FlattenResult r;
  r.label = "Flatten Transparency";
  if (nids.empty()) return r;
  const ParentMap parents = build_parent_map(scene);
  const RGB bg = parse_color(background).value_or(RGB{255, 255, 255});
  std::vector<FlattenChange> all;
  for (std::uint64_t nid : sort_document_order(scene, nids)) {
    std::vector<FlattenChange> changes;
    std::int32_t paints = 0;
    // One object that cannot be flattened does not stop the rest.
    if (!plan_flatten_object(scene, parents, nid, bg, changes, paints)) continue;
    all.insert(all.end(), std::make_move_iterator(changes.begin()), std::make_move_iterator(changes.end()));
    ++r.changed;
    r.paints += paints;
  }
  if (all.empty()) {
    r.changed = 0;
    r.paints = 0;
    return r;
  }
  Transaction tx(scene, r.label);
  // Style edits are collected per element and written once at the end, as fill and fill-opacity
  // often sit in the same style text.
  std::map<std::uint64_t, std::string> pending_styles;
  for (const FlattenChange& c : all) {
    const Node* n = find_node(scene.root(), c.nid);
    if (n == nullptr) continue;
    if (!c.in_style) {
      tx.setAttr(c.nid, c.name, c.value);
      continue;
    }
    auto it = pending_styles.find(c.nid);
    // The node's style is read only for the first change; later ones build on the pending text.
    // Reading the node again would lose the earlier edits, which are not in the scene yet.
    if (it == pending_styles.end()) it = pending_styles.emplace(c.nid, get_attr(*n, "style")).first;
    it->second = set_style_declaration(it->second, c.name, c.value);
  }
  for (const auto& [nid, style] : pending_styles) tx.setAttr(nid, "style", style);
  // When the transaction recorded nothing, it is rolled back and the counts are cleared, so the
  // result does not report work that left no trace.
  if (tx.pending().empty()) {
    tx.rollback();
    r.changed = 0;
    r.paints = 0;
    return r;
  }
  tx.commit();
  r.ok = true;
  return r;
}

}  // namespace svgscene
