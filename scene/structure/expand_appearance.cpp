/*
 * Replaces a shadow drawn by a filter with real content: a recoloured, shifted copy placed under
 * the element in a new group. read_drop_shadow decides what qualifies and supplies the numbers,
 * both for the availability checks and for the command itself. For each element the command builds
 * the copy detached, inserts it with its group, moves the original in on top, and then drops the
 * old filter if nothing else needs it. The whole selection shares one transaction, which is rolled
 * back when no element was converted.
 */
#include "scene/structure/expand_appearance.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "scene/core/transaction.h"
#include "scene/paint/blur_shadow.h"
#include "scene/structure/structure_helpers.h"
#include "scene/paint/style_props.h"

namespace svgscene {

namespace {

const Node* find_filter_element(const Scene& scene, std::string_view id) {
  const std::uint64_t nid = find_filter_by_id(scene.root(), id);
  return nid == 0 ? nullptr : find_node(scene.root(), nid);
}

// Elements that paint themselves. paint_shadow_copy relies on this list to tell a missing fill
// that shows as black from a missing fill on a container.
bool is_appearance_shape(std::string_view local) {
  static constexpr std::string_view kShapes[] = {"path", "rect",     "circle", "ellipse", "line",
                                                 "polyline", "polygon", "text", "tspan", "textPath"};
  return std::find(std::begin(kShapes), std::end(kShapes), local) != std::end(kShapes);
}

void erase_attrs(Node& n, std::string_view local) {
  n.attrs.erase(std::remove_if(n.attrs.begin(), n.attrs.end(),
                               [&](const Attr& a) { return svgscene::local_name(a.name) == local; }),
                n.attrs.end());
}

// Node ids cleared, `data-norv-nid` dropped, every `id` renewed (pre-order).
void prepare_copy(Node& copy, const IdGenerator& next_id) {
  walk_preorder(copy, [&](Node& n, std::size_t) {
    n.nid = 0;
    if (!n.is_element()) return true;
    erase_attrs(n, "data-norv-nid");
    if (find_attr(n, "id") != nullptr) {
      const std::string id = next_id ? next_id() : std::string();
      // Without a new id the old one is dropped rather than kept, as the copy would otherwise
      // repeat an id of the original.
      if (id.empty())
        erase_attrs(n, "id");
      else
        set_node_attr(n, "id", id);
    }
    return true;
  });
  // Only the top element loses its filter, or the copy would cast the shadow again; filters on its
  // descendants are part of its look and stay.
  erase_attrs(copy, "filter");
}

}  // namespace

bool read_drop_shadow(const Scene& scene, const Node& element, DropShadowInfo& info) {
  if (!element.is_element()) return false;
  const std::string ref = url_ref_id(get_attr(element, "filter"));
  if (ref.empty()) return false;
  const Node* filter = find_filter_element(scene, ref);
  if (filter == nullptr) return false;
  const Node* prim = nullptr;
  for (const Node& c : filter->children) {
    if (!c.is_element()) continue;
    // A second element child means the filter does more than cast a shadow, so it is refused. Text
    // and comments between the children are ignored.
    if (prim != nullptr) return false;
    prim = &c;
  }
  if (prim == nullptr || local_name(prim->name) != "feDropShadow") return false;
  // `info` is written only from here on, after the checks have passed, so a false return leaves it
  // untouched. The fallback 2 is the standard default of these three attributes.
  info.dx = attr_number(*prim, "dx", 2);
  info.dy = attr_number(*prim, "dy", 2);
  info.std_deviation = attr_number(*prim, "stdDeviation", 2);
  const auto& color = get_attr(*prim, "flood-color");
  info.flood_color = color.empty() ? std::string("#000000") : color.str();
  info.flood_opacity = std::clamp(attr_number(*prim, "flood-opacity", 1), 0.0, 1.0);
  info.filter_nid = filter->nid;
  info.filter_id = ref;
  return true;
}

bool has_expandable_shadow(const Scene& scene, std::uint64_t nid) {
  const Node* n = find_node(scene.root(), nid);
  DropShadowInfo info;
  return n != nullptr && read_drop_shadow(scene, *n, info);
}

bool can_expand_appearance(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  return std::any_of(nids.begin(), nids.end(), [&](std::uint64_t nid) { return has_expandable_shadow(scene, nid); });
}

void paint_shadow_copy(Node& copy, std::string_view color) {
  walk_preorder(copy, [&](Node& n, std::size_t) {
    if (!n.is_element()) return true;
    const PropertyValue fill = read_property(n, "fill", false);
    const PropertyValue stroke = read_property(n, "stroke", false);
    const std::string_view local = local_name(n.name);
    const bool shape = is_appearance_shape(local) || local == "use";
    // A shape without a fill paints black by default, so it needs the colour written; a container
    // is recoloured only where it already sets a fill. A "none" stays, which keeps unfilled
    // outlines unfilled in the shadow. The value goes back where it was found, because a style
    // declaration would override an attribute.
    if (shape ? fill.value != "none" : (!fill.value.empty() && fill.value != "none"))
      write_property(n, "fill", color, fill.in_style);
    // A missing stroke paints nothing by default, so unlike fill it is left missing.
    if (!stroke.value.empty() && stroke.value != "none") write_property(n, "stroke", color, stroke.in_style);
    return true;
  });
}

CommandResult expand_appearance(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id) {
  CommandResult r;
  std::vector<std::uint64_t> kept;
  for (std::uint64_t nid : sort_document_order(scene, nids))
    if (has_expandable_shadow(scene, nid)) kept.push_back(nid);
  if (kept.empty()) return r;
  auto gen = [&]() { return next_id ? next_id() : std::string(); };

  Transaction tx(scene, "Expand Appearance");
  for (std::uint64_t nid : kept) {
    const Node* element = find_node(scene.root(), nid);
    DropShadowInfo info;
    // Looked up again on each round, because earlier rounds have already changed the tree.
    if (element == nullptr || !read_drop_shadow(scene, *element, info)) continue;
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (!find_parent_nid(scene.root(), nid, parent, index)) continue;

    Node copy = *element;
    prepare_copy(copy, gen);
    paint_shadow_copy(copy, info.flood_color);
    if (info.dx != 0 || info.dy != 0) {
      const std::string t =
          "translate(" + format_filter_number(info.dx) + "," + format_filter_number(info.dy) + ")";
      const auto& old = get_attr(copy, "transform");
      // Appended last, so the offset applies in the element's own coordinates, as the filter's
      // did: after scale(2), an offset of 3 moves the copy 6 units in the parent.
      set_node_attr(copy, "transform", old.empty() ? t : old + " " + t);
    }
    const PropertyValue op = read_property(copy, "opacity", false);
    // The element's opacity also faded its filtered shadow, so the two multiply: 0.5 with a flood
    // opacity of 0.6 gives 0.3.
    write_property(copy, "opacity", format_filter_number(read_leading_number(op.value, 1) * info.flood_opacity),
                   op.in_style);

    const std::string group_id = gen();
    std::vector<std::pair<std::string, std::string>> gattrs;
    if (!group_id.empty()) gattrs.emplace_back("id", group_id);
    // The group takes the element's index and thus its stacking place. The copy goes in at 0 and
    // the element at 1, so the element paints over its shadow.
    const std::uint64_t group = tx.insertNode(parent, index, make_element("g", gattrs));
    const std::uint64_t copy_nid = tx.insertNode(group, 0, std::move(copy));
    tx.moveNode(nid, group, 1);
    // Must come before the cleanup below, or this reference would still count as a use of the
    // filter.
    tx.setAttr(nid, "filter", std::nullopt);

    // A zero deviation gives a sharp shadow, which needs no filter.
    if (info.std_deviation > 0) {
      const std::uint64_t defs = ensure_defs(tx, scene);
      const std::string fid = gen();
      append_filter(tx, scene, defs, make_blur_filter(fid, info.std_deviation, true));
      tx.setAttr(copy_nid, "filter", "url(#" + fid + ")");
    }

    // A filter shared with an element outside the selection stays.
    if (find_node(scene.root(), info.filter_nid) != nullptr)
      remove_filter_if_unused(tx, scene, info.filter_nid, info.filter_id, 0);

    r.nids.push_back(group);
    ++r.changed;
  }
  if (r.changed > 0) {
    // Set inside the transaction, before the commit, so the selection change belongs to the same
    // step.
    tx.setSelection(r.nids);
    tx.commit();
    r.ok = true;
  } else {
    tx.rollback();
  }
  return r;
}

}  // namespace svgscene
