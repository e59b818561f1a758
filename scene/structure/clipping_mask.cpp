/*
 * Builds and undoes clipping groups, and tells which of the two a selection allows. Both commands
 * finish their checks before opening a transaction, so an error leaves the scene unchanged. Making
 * sorts the elements, takes the last one as the clip shape and gathers the rest in a new group at
 * the position of the lowest. Releasing moves the clip shapes and then the content in front of the
 * group, converting coordinates on the way, and deletes the emptied group last.
 */
#include "scene/structure/clipping_mask.h"

#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/paint/paint_defs.h"
#include "scene/path/move_geometry.h"
#include "scene/structure/keep_appearance.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

// The parent that can take new children in the node's place: not the
// document itself, which holds only the one document element.
bool usable_parent(const Scene& scene, std::uint64_t nid, std::uint64_t& parent, std::size_t& index) {
  return find_parent_nid(scene.root(), nid, parent, index) && parent != 0 && parent != scene.root().nid;
}

}  // namespace

ClipMakeResult make_clip_mask(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view group_id,
                              std::string_view clip_id) {
  ClipMakeResult result;
  std::vector<std::uint64_t> kept = existing_elements(scene.root(), nids);
  // A lone plain group offered for masking (see clip_mask_caps) has its
  // content clipped by its top-most child.
  if (kept.size() == 1) {
    const Node& g = *scene.findNode(kept.front());
    if (local_name(g.name) == "g" && get_attr(g, "clip-path").empty()) {
      std::vector<std::uint64_t> children;
      for (const Node& c : g.children)
        if (c.is_element() && local_name(c.name) != "title") children.push_back(c.nid);
      // With fewer than two usable children the lone group stays the only entry, and the size
      // check below reports the error.
      if (children.size() > 1) kept = std::move(children);
    }
  }
  if (kept.size() < 2) {
    result.error = "need >=2 selected elements";
    return result;
  }
  kept = sort_document_order(scene, kept);
  const std::uint64_t clip_element = kept.back();
  kept.pop_back();
  std::uint64_t parent = 0;
  std::size_t index = 0;
  if (!usable_parent(scene, kept.front(), parent, index)) {
    result.error = "no parent";
    return result;
  }
  const Node* doc_element = document_element(scene.root());
  if (doc_element == nullptr) {
    result.error = "no parent";
    return result;
  }
  // Kept as a nid because the inserts below change child vectors, which can move nodes and leave
  // the pointer dangling.
  const std::uint64_t doc_nid = doc_element->nid;

  Transaction tx(scene, "Make mask");
  // The group goes in before any defs are created: a new defs becomes the first child of the
  // document element, which may be this same parent, and would make `index` off by one. From here
  // on the group is addressed by nid.
  const std::uint64_t group = tx.insertNode(parent, index, make_element("g", {{"id", std::string(group_id)}}));
  // Appending in document order keeps the stacking of the content as it was.
  for (std::uint64_t nid : kept) move_keeping_appearance(tx, scene, nid, group, append_index);

  std::uint64_t defs = find_root_defs(scene);
  if (defs == 0) defs = tx.insertNode(doc_nid, 0, make_element("defs", {}));
  const std::uint64_t clip = tx.insertNode(
      defs, append_index, make_element("clipPath", {{"id", std::string(clip_id)}, {"clipPathUnits", "userSpaceOnUse"}}));
  // The clip shape is drawn in the user space of the group that references
  // it, not where the clipPath stands.
  move_between_spaces(tx, scene, clip_element, clip, 0, ancestors_transform(scene, clip_element),
                      accumulated_transform(scene.root(), group));

  const std::string ref = "url(#" + std::string(clip_id) + ")";
  tx.setAttr(group, "clip-path", ref);
  tx.setAttr(group, "data-norv-mask", clip_id);
  tx.setSelection({group});
  tx.commit();
  result.ok = true;
  result.group = group;
  result.clip = clip;
  return result;
}

CommandResult release_clip_mask(Scene& scene, std::uint64_t nid, const IdGenerator& next_id) {
  CommandResult result;
  const Node* g = scene.findNode(nid);
  if (g == nullptr || !g->is_element() || local_name(g->name) != "g") {
    result.error = "not a <g>";
    return result;
  }
  const std::string value = get_attr(*g, "clip-path");
  if (value.empty()) {
    result.error = "no clip-path";
    return result;
  }
  std::string ref;
  if (const std::size_t hash = value.find('#'); hash != std::string::npos) {
    // For "url(#m1)" the hash is at 4 and the parenthesis at 7, so two characters from position 5
    // are taken: "m1". Without a closing parenthesis the rest of the value is used.
    const std::size_t close = value.find(')', hash + 1);
    ref = value.substr(hash + 1, close == std::string::npos ? std::string::npos : close - hash - 1);
  }
  // Stays 0 when no clipPath has that id; the release then goes on with the content alone.
  std::uint64_t clip = 0;
  if (!ref.empty()) {
    search_preorder(scene.root(), [&](const Node& n, const Node*) {
      if (n.is_element() && local_name(n.name) == "clipPath" && get_attr(n, "id") == ref) {
        clip = n.nid;
        return Visit::stop;
      }
      return Visit::descend;
    });
  }
  std::uint64_t parent = 0;
  std::size_t index = 0;
  if (!usable_parent(scene, nid, parent, index)) {
    result.error = "no parent";
    return result;
  }
  // Released elements end up under the group's parent; the content was drawn
  // under the group, the clip shapes under the group and the clipPath's own
  // transform.
  const Mat3 to = accumulated_transform(scene.root(), parent);
  const Mat3 group_space = accumulated_transform(scene.root(), nid);
  const bool shared = clip != 0 && id_referenced_elsewhere(scene.root(), "clip-path", ref, nid, clip);

  Transaction tx(scene, "Release mask");
  if (clip != 0) {
    // The clipPath's transform acts first, then the group's. With a scale by 2 on the clipPath and
    // a shift by 10 on the group, a shape point at x = 5 is drawn at 20.
    const Mat3 clip_space = mat_mul(group_space, node_transform(*scene.findNode(clip)));
    // The nids are collected first because the loop below changes the child list they come from.
    std::vector<std::uint64_t> shapes;
    for (const Node& c : scene.findNode(clip)->children)
      if (c.is_element()) shapes.push_back(c.nid);
    for (std::uint64_t shape : shapes) {
      std::uint64_t moved = shape;
      if (shared) {
        // Other elements still clip by these shapes: release copies.
        Node copy = clone_without_ids(*scene.findNode(shape));
        if (next_id) {
          const std::string id = next_id();
          if (!id.empty()) copy.attrs.insert(copy.attrs.begin(), new_attr("id", id));
        }
        // The copy starts out inside the clipPath, in the same space as its original, so one move
        // serves both cases. The move takes it out again, and the shared clipPath keeps its own
        // shapes.
        moved = tx.insertNode(clip, append_index, std::move(copy));
      }
      // The group's position is looked up anew each time, since every released element pushes it
      // one further. With the group at 3, the first shape lands at 3 and the second at 4, so their
      // order is kept and the content follows above them.
      move_between_spaces(tx, scene, moved, parent, child_position(*scene.findNode(parent), nid), clip_space, to);
      result.nids.push_back(moved);
    }
    if (!shared) tx.removeNode(clip);
  }
  std::vector<std::uint64_t> content;
  for (const Node& c : scene.findNode(nid)->children)
    if (c.is_element() && local_name(c.name) != "title") content.push_back(c.nid);
  for (std::uint64_t child : content) {
    move_between_spaces(tx, scene, child, parent, child_position(*scene.findNode(parent), nid), group_space, to);
    result.nids.push_back(child);
  }
  // By now the content has moved out; what is still inside, such as a title, goes with the group.
  tx.removeNode(nid);
  tx.setSelection(result.nids);
  tx.commit();
  result.ok = true;
  return result;
}

// Follows the selection rules of make_clip_mask, including the lone group with two or more usable
// children. For release it looks just for a non-empty clip-path, so the command itself can still
// fail, for instance with "no parent".
ClipCaps clip_mask_caps(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  ClipCaps caps;
  const std::vector<std::uint64_t> kept = existing_elements(scene.root(), nids);
  if (kept.size() >= 2) {
    caps.make = true;
    return caps;
  }
  if (kept.size() != 1) return caps;
  const Node& n = *find_node(scene.root(), kept.front());
  if (local_name(n.name) != "g") return caps;
  if (!get_attr(n, "clip-path").empty()) {
    caps.release = true;
    return caps;
  }
  std::size_t children = 0;
  for (const Node& c : n.children)
    if (c.is_element() && local_name(c.name) != "title") ++children;
  caps.make = children > 1;
  return caps;
}

}  // namespace svgscene
