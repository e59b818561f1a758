/*
 * Adds, edits and removes blur and drop shadow filters, with the scene changes made through a
 * transaction. An element's filter attribute is read as text, cut down to an id, and that id is
 * searched for in the tree to get the filter's node id. Shadows first pass through filter_targets
 * and then either attach_filters or a removal loop closed by finish_filter_removal. Blurs change
 * an existing feGaussianBlur in place when the referenced filter has one, and otherwise append a
 * new filter. Whichever path opens a transaction also commits it or rolls it back before
 * returning.
 */
#include "scene/paint/blur_shadow.h"

#include <cmath>

#include "scene/core/number_text.h"
#include "scene/core/tree_search.h"
#include "scene/paint/paint_defs.h"
#include "scene/paint/style_props.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

std::string url_ref_id(std::string_view value) {
  const std::size_t hash = value.find('#');
  if (hash == std::string_view::npos) return {};
  // The search starts after the "#", so an earlier parenthesis cannot end the id. For "url(#a)"
  // the hash is at 4 and the parenthesis at 6, which gives a length of 6 - 4 - 1 = 1 and the id
  // "a".
  const std::size_t close = value.find(')', hash + 1);
  if (close == std::string_view::npos) return std::string(value.substr(hash + 1));
  return std::string(value.substr(hash + 1, close - hash - 1));
}

std::uint64_t find_filter_by_id(const Node& root, std::string_view id) {
  if (id.empty()) return 0;
  std::uint64_t found = 0;
  // Searching from the children leaves `root` itself out. A stop ends only the search in one
  // child's subtree, so the outer loop needs its own break; without it a later match would
  // overwrite the first.
  for (const Node& c : root.children) {
    const bool stopped = search_preorder(c, [&](const Node& n, const Node*) {
      if (!n.is_element() || local_name(n.name) != "filter" || get_attr(n, "id") != id) return Visit::descend;
      found = n.nid;
      return Visit::stop;
    });
    if (stopped) break;
  }
  return found;
}

std::uint64_t find_child_by_tag(const Node& node, std::string_view tag) {
  for (const Node& c : node.children)
    if (c.is_element() && local_name(c.name) == tag) return c.nid;
  return 0;
}

std::string format_filter_number(double x) {
  return whole_or_general_text(x, 8, NegativeZero::kept);
}

std::uint64_t ensure_defs(Transaction& tx, Scene& scene) { return ensure_document_defs(scene.root(), tx); }

// Relative to the element's bounding box, this runs from -50% to 150%, half a box extra on each
// side. SVG's default region adds only 10% per side, which would cut off a wide blur.
std::vector<std::pair<std::string, std::string>> filter_region_attrs() {
  return {{"x", "-50%"}, {"y", "-50%"}, {"width", "200%"}, {"height", "200%"}};
}

// The three fields set after creation belong together: the node ends in "/>" and must not carry
// closing tag text as well.
Node make_primitive(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& attrs) {
  Node n = new_element(tag, attrs);
  n.self_closing = true;
  n.tail = "/>";
  n.close_text.clear();
  return n;
}

// References are looked up in the tree as it is at the call, so the callers clear the element's
// own filter attribute first. A zero `filter_nid` means that the earlier lookup found no filter.
void remove_filter_if_unused(Transaction& tx, Scene& scene, std::uint64_t filter_nid, std::string_view id,
                             std::uint64_t except) {
  if (filter_nid == 0) return;
  if (id_referenced_elsewhere(scene.root(), "filter", id, except)) return;
  tx.removeNode(filter_nid);
}

Node make_filter_element(std::string_view id, bool region,
                         const std::vector<std::pair<std::string, std::string>>& before,
                         const std::vector<std::pair<std::string, std::string>>& after) {
  std::vector<std::pair<std::string, std::string>> attrs{{"id", std::string(id)}};
  attrs.insert(attrs.end(), before.begin(), before.end());
  if (region)
    for (auto& a : filter_region_attrs()) attrs.push_back(std::move(a));
  attrs.insert(attrs.end(), after.begin(), after.end());
  return new_element("filter", attrs);
}

Node make_blur_filter(std::string_view id, double deviation, bool region) {
  Node filter = make_filter_element(id, region);
  filter.children.push_back(
      make_primitive("feGaussianBlur", {{"in", "SourceGraphic"}, {"stdDeviation", format_filter_number(deviation)}}));
  return filter;
}

std::uint64_t append_filter(Transaction& tx, Scene& scene, std::uint64_t defs, Node filter) {
  const Node* d = find_node(scene.root(), defs);
  // The child count is read at each call, so filters appended one after another stay in that
  // order.
  const std::uint64_t index = d != nullptr ? d->children.size() : append_index;
  return tx.insertNode(defs, index, std::move(filter));
}

std::vector<std::uint64_t> filter_targets(const Scene& scene, const std::vector<std::uint64_t>& nids,
                                          std::size_t id_count, std::string& error) {
  std::vector<std::uint64_t> els;
  // Ids of missing nodes and of non-elements drop out before the count is checked, so three ids
  // with one gone need only two filter ids. An id listed twice stays twice and needs two. `error`
  // is not cleared on success, so the caller must pass it in empty.
  for (std::uint64_t nid : nids) {
    const Node* n = find_node(scene.root(), nid);
    if (n != nullptr && n->is_element()) els.push_back(nid);
  }
  if (els.empty())
    error = "empty selection";
  else if (id_count < els.size())
    error = "not enough filter ids";
  return els;
}

namespace {

std::string url_of(std::string_view id) { return "url(#" + std::string(id) + ")"; }

}  // namespace

// `filter_ids` must be at least as long as `elements`, since it is indexed without a check;
// filter_targets establishes this for the shadow command. The transaction is finished here, so the
// caller must not use it for further edits.
CommandResult attach_filters(Transaction& tx, Scene& scene, const std::vector<std::uint64_t>& elements,
                             const std::vector<std::string>& filter_ids,
                             const std::function<Node(const std::string& id)>& build) {
  CommandResult r;
  const std::uint64_t defs = ensure_defs(tx, scene);
  if (defs == 0) {
    tx.rollback();
    r.error = "empty selection";
    return r;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string& id = filter_ids[i];
    // The filter is rebuilt under the same id, so whatever refers to it
    // still finds it.
    if (const std::uint64_t old = find_filter_by_id(scene.root(), id); old != 0) tx.removeNode(old);
    r.nids.push_back(append_filter(tx, scene, defs, build(id)));
    tx.setAttr(elements[i], "filter", url_of(id));
  }
  tx.commit();
  r.ok = true;
  return r;
}

CommandResult finish_filter_removal(Transaction& tx) {
  if (tx.pending().empty())
    tx.rollback();
  else
    tx.commit();
  CommandResult r;
  r.ok = true;
  return r;
}

BlurResult set_blur(Scene& scene, std::uint64_t element, std::string_view filter_id, double deviation) {
  BlurResult r;
  const Node* e = find_node(scene.root(), element);
  if (e == nullptr || !e->is_element()) {
    r.error = "element gone / not an element";
    return r;
  }
  const std::string ref = url_ref_id(get_attr(*e, "filter"));
  const std::uint64_t f = find_filter_by_id(scene.root(), ref);
  // A deviation that is not a number is no blur at all.
  const bool remove = !(deviation > 0);
  // There is no filter to take away, so this succeeds without opening a transaction and leaves no
  // undo step.
  if (f == 0 && remove) {
    r.ok = true;
    r.removed = true;
    return r;
  }
  if (remove) {
    Transaction tx(scene, "Blur");
    tx.setAttr(element, "filter", std::nullopt);
    // Another element may share the filter: it keeps it.
    remove_filter_if_unused(tx, scene, f, ref, element);
    tx.commit();
    r.ok = true;
    r.removed = true;
    return r;
  }
  const std::string dev = format_filter_number(deviation);
  if (f != 0) {
    const Node* fn = find_node(scene.root(), f);
    // Only direct children are searched. A filter without a feGaussianBlur, such as one made by
    // set_drop_shadow, gives 0 here, and control falls through to building a new blur filter that
    // the element then points to.
    const std::uint64_t g = fn != nullptr ? find_child_by_tag(*fn, "feGaussianBlur") : 0;
    if (g != 0) {
      Transaction tx(scene, "Blur");
      tx.setAttr(g, "stdDeviation", dev);
      // This limit must match the one passed to make_blur_filter below, so that an edited filter
      // and a new one of equal deviation have the same region. A deviation of 3 goes without the
      // region attributes, and 3.5 gets them.
      if (deviation > 3) {
        for (const auto& [name, value] : filter_region_attrs()) tx.setAttr(f, name, value);
      } else {
        for (const auto& [name, value] : filter_region_attrs()) {
          const Node* cur = find_node(scene.root(), f);
          // Clearing only attributes that are present keeps needless edits out of the undo step.
          // The filter is looked up afresh on each pass because the pass before may have edited
          // it.
          if (cur != nullptr && find_attr(*cur, name) != nullptr) tx.setAttr(f, name, std::nullopt);
        }
      }
      tx.commit();
      r.ok = true;
      r.filter_nid = f;
      r.blur_nid = g;
      return r;
    }
  }
  Transaction tx(scene, "Blur");
  const std::uint64_t defs = ensure_defs(tx, scene);
  if (defs == 0) {
    tx.rollback();
    r.error = "element gone / not an element";
    return r;
  }
  const std::uint64_t fid = append_filter(tx, scene, defs, make_blur_filter(filter_id, deviation, deviation > 3));
  tx.setAttr(element, "filter", url_of(filter_id));
  // append_filter returns the filter's node id only, so the id of the blur primitive is read back
  // from the inserted filter.
  const Node* made = find_node(scene.root(), fid);
  r.blur_nid = made != nullptr ? find_child_by_tag(*made, "feGaussianBlur") : 0;
  tx.commit();
  r.ok = true;
  r.filter_nid = fid;
  return r;
}

CommandResult set_drop_shadow(Scene& scene, const std::vector<std::uint64_t>& elements, const DropShadowParams& params,
                              const std::vector<std::string>& filter_ids) {
  CommandResult r;
  // Removing needs no ids.
  const std::vector<std::uint64_t> els =
      filter_targets(scene, elements, params.remove ? elements.size() : filter_ids.size(), r.error);
  // The error text is tested rather than the list, because with too few filter ids the list still
  // comes back filled.
  if (!r.error.empty()) return r;
  Transaction tx(scene, "Drop Shadow");
  if (params.remove) {
    for (std::uint64_t nid : els) {
      const Node* n = find_node(scene.root(), nid);
      if (n == nullptr) continue;
      const std::string value = get_attr(*n, "filter");
      if (value.empty()) continue;
      // The id and the filter are read before the attribute is cleared, as both come from its
      // text. If two selected elements share a filter, the first pass leaves it because the second
      // element still refers to it, and the second pass can then remove it.
      const std::string ref = url_ref_id(value);
      const std::uint64_t f = find_filter_by_id(scene.root(), ref);
      tx.setAttr(nid, "filter", std::nullopt);
      // Only once nothing else points at it: other elements keep their shadow.
      remove_filter_if_unused(tx, scene, f, ref, 0);
    }
    return finish_filter_removal(tx);
  }
  const std::string color = params.color.empty() ? std::string("#000000") : params.color;
  return attach_filters(tx, scene, els, filter_ids, [&](const std::string& id) {
    // The region is set whatever the blur, because the offset alone can move the shadow out of the
    // default region.
    Node filter = make_filter_element(id, true);
    // Opacity arrives as a percentage but is written as a fraction: 75 becomes 0.75.
    filter.children.push_back(make_primitive("feDropShadow", {{"dx", format_filter_number(params.dx)},
                                                             {"dy", format_filter_number(params.dy)},
                                                             {"stdDeviation", format_filter_number(params.blur)},
                                                             {"flood-color", color},
                                                             {"flood-opacity", format_filter_number(params.opacity / 100.0)}}));
    return filter;
  });
}

}  // namespace svgscene
