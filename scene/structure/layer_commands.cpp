/*
 * Carries out the layer commands of a document, where layers are titled groups directly under the
 * root svg and later siblings are drawn on top. Each command that edits the scene checks its
 * request first and answers false or 0 without opening a transaction when it cannot proceed.
 * Otherwise it makes its edits in one named transaction and commits it. Nodes are passed to the
 * transaction by nid, not by pointer, as edits can shift the child arrays. Several commands answer
 * whether anything was really recorded, by looking at the pending changes before the commit.
 */
#include "scene/structure/layer_commands.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "scene/core/id_allocator.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/core/vocabulary.h"
#include "scene/paint/paint_defs.h"
#include "scene/structure/layers.h"

namespace svgscene {

namespace {

bool is_listed(const std::vector<LayerInfo>& layers, std::uint64_t nid) {
  return std::any_of(layers.begin(), layers.end(), [&](const LayerInfo& l) { return l.nid == nid; });
}

// The layer, when it is a titled `g` child of the root svg element.
Node* root_layer(Scene& scene, std::uint64_t nid) {
  Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return nullptr;
  for (Node& c : svg->children)
    if (c.nid == nid) return is_layer_element(c) ? &c : nullptr;
  return nullptr;
}

Node text_node(std::string text) {
  Node t;
  t.kind = NodeKind::text;
  t.text = std::move(text);
  return t;
}

// Replaces the title's children with one text node holding the escaped name.
void write_title(Transaction& tx, Scene& scene, std::uint64_t title_nid, std::string_view name) {
  // The title must exist, as it is used without a check; both callers find it first. The
  // children's nids are gathered before the removal so that the list is not walked while it
  // changes.
  const Node* title = scene.findNode(title_nid);
  std::vector<std::uint64_t> kids;
  for (const Node& c : title->children) kids.push_back(c.nid);
  tx.removeNodes(kids);
  tx.insertNode(title_nid, 0, text_node(escape_text(name)));
}

// Locking writes one attribute, while unlocking clears two, so neither form of the lock is left
// behind.
void apply_lock(Transaction& tx, std::uint64_t layer, bool locked) {
  if (locked) {
    tx.setAttr(layer, vocab::data_norv_locked, "true");
  } else {
    tx.setAttr(layer, vocab::data_norv_locked, std::nullopt);
    tx.setAttr(layer, vocab::data_locked, std::nullopt);
  }
}

bool commit_changed(Transaction& tx) {
  // Has to be read before the commit, since the answer rests on what is still pending.
  const bool changed = !tx.pending().empty();
  tx.commit();
  return changed;
}

// Children of a layer that merging carries over: everything but titles.
std::vector<std::uint64_t> content_children(const Node& layer) {
  std::vector<std::uint64_t> out;
  for (const Node& c : layer.children)
    if (!(c.is_element() && local_name(c.name) == "title")) out.push_back(c.nid);
  return out;
}

}  // namespace

// `index` is written only on success, so it means nothing when the result is null. The start node
// itself is not matched, having no parent within the search.
Node* find_parent_with_index(Node& start, std::uint64_t nid, std::size_t& index) {
  Node* found = nullptr;
  search_preorder(start, [&](Node& n, Node* parent) {
    if (parent != nullptr && n.nid == nid) {
      found = parent;
      // Children lie side by side in one array, so the distance from its first entry is the
      // child's index.
      index = static_cast<std::size_t>(&n - parent->children.data());
      return Visit::stop;
    }
    return Visit::descend;
  });
  return found;
}

std::uint64_t create_layer(Scene& scene, std::string_view name) {
  Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return 0;
  const std::uint64_t svg_nid = svg->nid;
  std::string base(name);
  std::replace(base.begin(), base.end(), ' ', '_');
  // The id must not repeat one in the document (two layers of one name
  // would otherwise share an id, and id lookups would find the wrong one).
  std::unordered_set<std::string> used;
  collect_element_ids(scene.root(), used);
  std::string id = base;
  // The suffix starts at 2: a second "My Layer" gets the id "My_Layer_2", a third "My_Layer_3". An
  // empty name enters the loop at once and gives "layer_2" if that is free. The title still
  // receives the name as typed, spaces included.
  for (std::uint64_t n = 2; id.empty() || used.count(id); ++n) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    id = (base.empty() ? std::string("layer") : base) + "_" + std::string(buf, res.ptr);
  }
  Node layer = make_layer_element(name);
  layer.attrs.push_back(new_attr("id", id));
  Transaction tx(scene, "Create Layer");
  const std::uint64_t nid = tx.insertNode(svg_nid, append_index, std::move(layer));
  tx.commit();
  return nid;
}

bool delete_layer(Scene& scene, std::uint64_t layer) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  if (!is_listed(layers, layer)) return false;
  // At least one layer other than the guides layer must remain.
  std::size_t others = 0;
  for (const LayerInfo& l : layers)
    if (l.nid != layer && !is_guides_layer(*scene.findNode(l.nid))) ++others;
  if (others == 0) return false;
  Transaction tx(scene, "Delete Layer");
  tx.removeNode(layer);
  // The selection is emptied in the same transaction, as it could name nodes that went with the
  // layer.
  tx.setSelection({});
  return commit_changed(tx);
}

bool rename_layer(Scene& scene, std::uint64_t layer, std::string_view name) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  if (layers.empty()) return false;
  const LayerInfo* self = nullptr;
  for (const LayerInfo& l : layers) {
    if (l.nid == layer) {
      self = &l;
    } else if (l.name == name) {
      // A name held by another layer refuses the rename outright; so does the layer's own current
      // name, further down, since nothing would change.
      return false;
    }
  }
  if (self == nullptr || self->name == name) return false;
  Node* node = scene.findNode(layer);
  Node* title = node ? layer_title(*node) : nullptr;
  if (title == nullptr) return false;
  Transaction tx(scene, "Rename Layer");
  write_title(tx, scene, title->nid, name);
  tx.commit();
  return true;
}

// Answers true for any listed layer, even if it already had this state; the lock command does the
// same.
bool set_layer_visible(Scene& scene, std::uint64_t layer, bool visible) {
  if (!is_listed(list_layers(scene), layer)) return false;
  Transaction tx(scene, "Layer Visibility");
  tx.setAttr(layer, "display", visible ? "inline" : "none");
  tx.commit();
  return true;
}

bool set_layer_locked(Scene& scene, std::uint64_t layer, bool locked) {
  if (!is_listed(list_layers(scene), layer)) return false;
  Transaction tx(scene, "Layer Lock");
  apply_lock(tx, layer, locked);
  tx.commit();
  return true;
}

// `position` counts layers only, while the move needs an index among all children of the svg,
// which may include other elements. So the target is found through a neighbouring layer: going
// down, the one now at `position`; going up, the one just after it.
bool move_layer(Scene& scene, std::uint64_t layer, std::size_t position) {
  Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return false;
  const std::uint64_t svg_nid = svg->nid;
  const std::vector<LayerInfo> layers = list_layers(scene);
  const std::size_t n = layers.size();
  if (position >= n) return false;
  std::size_t i = n;
  for (std::size_t k = 0; k < n; ++k)
    if (layers[k].nid == layer) i = k;
  if (i == n || i == position) return false;
  std::size_t b = 0;
  if (i > position) {
    b = child_position(*svg, layers[position].nid);
  } else {
    // Moving to the last position goes behind all children, including any that are not layers and
    // follow the last one.
    b = position == n - 1 ? svg->children.size() : child_position(*svg, layers[position + 1].nid);
  }
  const std::size_t own = child_position(*svg, layer);
  // The index counts after the removal. With children defs, A, B, C, moving A to position 1 finds
  // C at 3; as A stood before it, the index becomes 2 and the order defs, B, A, C.
  const std::size_t to = own < b ? b - 1 : b;
  Transaction tx(scene, "Move Layer");
  tx.moveNode(layer, svg_nid, to);
  return commit_changed(tx);
}

bool move_elements_to_layer(Scene& scene, const std::vector<std::uint64_t>& nids, std::uint64_t layer) {
  if (!is_listed(list_layers(scene), layer)) return false;
  Transaction tx(scene, "Move Elements to Layer");
  // One batch: moveNodes skips the layer itself, what contains it and what
  // is not in the tree, as the moves one by one would.
  tx.moveNodes(nids, layer, append_index);
  return commit_changed(tx);
}

bool set_layer_color(Scene& scene, std::uint64_t layer, std::string_view color) {
  Node* node = scene.findNode(layer);
  if (node == nullptr || layer_title(*node) == nullptr) return false;
  Transaction tx(scene, "Layer Color");
  tx.setAttr(layer, vocab::data_norv_color, color);
  return commit_changed(tx);
}

// Applies what it can in one transaction. An empty colour or name and an unset `locked` leave that
// setting alone, and a name taken by another layer is passed over without holding back the rest.
// That differs from the plain rename, which fails on a taken name.
bool set_layer_options(Scene& scene, std::uint64_t layer, std::string_view name, std::string_view color,
                       bool visible, std::optional<bool> locked) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  if (layers.empty()) return false;
  const LayerInfo* self = nullptr;
  bool name_taken = false;
  for (const LayerInfo& l : layers) {
    if (l.nid == layer) {
      self = &l;
    } else if (!name.empty() && l.name == name) {
      name_taken = true;
    }
  }
  if (self == nullptr) return false;
  Node* node = scene.findNode(layer);
  Node* title = layer_title(*node);
  if (title == nullptr) return false;
  const std::uint64_t title_nid = title->nid;
  const std::string current = self->name;
  Transaction tx(scene, "Layer Options");
  if (!color.empty()) tx.setAttr(layer, vocab::data_norv_color, color);
  tx.setAttr(layer, "display", visible ? "inline" : "none");
  if (locked) apply_lock(tx, layer, *locked);
  if (!name.empty() && name != current && !name_taken) write_title(tx, scene, title_nid, name);
  return commit_changed(tx);
}

// Counts at every depth, so a group with two paths adds 3. The layer itself and its direct title
// with everything in it are left out.
std::size_t count_layer_elements(const Scene& scene, std::uint64_t layer) {
  const Node* node = find_node(scene.root(), layer);
  if (node == nullptr || layer_title(*node) == nullptr) return 0;
  std::size_t count = 0;
  for (const Node& c : node->children) {
    if (!c.is_element() || local_name(c.name) == "title") continue;
    walk_preorder(c, [&](const Node& n, std::size_t) {
      if (n.is_element()) ++count;
      return true;
    });
  }
  return count;
}

// Walks in post-order with its own stack, so deep nesting cannot exhaust the call stack. Ids are
// handed out children first: for a group with two paths and the ids a, b, c, the paths get a and b
// and the group c. `fresh_ids` must be in that order. `k` carries on across calls and counts
// elements even once the list is used up; those keep the id they had.
void reassign_copy_ids(Node& copy, const std::vector<std::string>& fresh_ids, std::size_t& k) {
  struct Frame {
    Node* n;
    std::size_t next;
  };
  std::vector<Frame> stack{{&copy, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.n->children.size()) {
      // The position is advanced before the push, because growing the stack can move the frames
      // and leave `f` dangling.
      Node* child = &f.n->children[f.next++];
      stack.push_back({child, 0});
      continue;
    }
    // Bound to the node, not the frame, since the frame is gone after the pop.
    Node& n = *f.n;
    stack.pop_back();
    // The copied nid still belongs to the original, so it is cleared on every node, text included.
    n.nid = 0;
    if (!n.is_element()) continue;
    std::erase_if(n.attrs, [](const Attr& a) { return local_name(a.name) == vocab::data_norv_pivot; });
    if (k < fresh_ids.size()) {
      Attr* id = find_attr(n, "id");
      if (id != nullptr) {
        // The source may have had a bare `id` without value or quotes, so both are supplied.
        id->has_value = true;
        id->value = fresh_ids[k];
        id->clear_raw();
        id->dirty = true;
        if (id->quote == 0) id->quote = '"';
      } else {
        n.attrs.push_back(new_attr("id", fresh_ids[k]));
      }
    }
    ++k;
  }
}

// Builds a new titled group and fills it with copies of the source's element children. Attributes
// on the source group itself are not copied, and no entry of `fresh_ids` is spent on the new
// group. Answers the new layer's nid, or 0 when `layer` is not a layer of the root.
std::uint64_t duplicate_layer(Scene& scene, std::uint64_t layer, std::string_view name,
                              const std::vector<std::string>& fresh_ids) {
  Node* src = root_layer(scene, layer);
  if (src == nullptr) return 0;
  const std::uint64_t svg_nid = scene_svg_root(scene)->nid;
  Node copy = make_layer_element(name);
  std::size_t k = 0;
  for (const Node& c : src->children) {
    if (!c.is_element() || local_name(c.name) == "title") continue;
    Node child = c;
    reassign_copy_ids(child, fresh_ids, k);
    copy.children.push_back(std::move(child));
  }
  // One past the source, so the copy is drawn directly above it.
  const std::size_t at = child_position(*scene_svg_root(scene), layer) + 1;
  Transaction tx(scene, "Duplicate Layer");
  const std::uint64_t nid = tx.insertNode(svg_nid, at, std::move(copy));
  tx.commit();
  return nid;
}

bool merge_layer_down(Scene& scene, std::uint64_t layer) {
  Node* src = root_layer(scene, layer);
  if (src == nullptr) return false;
  const Node* svg = scene_svg_root(scene);
  const std::size_t at = child_position(*svg, layer);
  std::uint64_t target = 0;
  // Searches downward from the sibling just before the layer, skipping children that are not
  // layers. The test happens before the decrement, so the unsigned index ends at 0 without
  // wrapping.
  for (std::size_t i = at; i-- > 0;)
    if (is_layer_element(svg->children[i])) {
      target = svg->children[i].nid;
      break;
    }
  if (target == 0) return false;
  const std::vector<std::uint64_t> moving = content_children(*src);
  Transaction tx(scene, "Merge Layer");
  // Appending puts the moved content above what the target already held, which keeps the drawing
  // order of the two. The move must come before the removal, or the content would go with the
  // layer.
  tx.moveNodes(moving, target, append_index);
  tx.removeNode(layer);
  return commit_changed(tx);
}

bool merge_all_layers(Scene& scene) {
  // The guides layer keeps its own content and its place.
  std::vector<std::uint64_t> layers;
  for (const LayerInfo& l : list_layers(scene))
    if (!is_guides_layer(*scene.findNode(l.nid))) layers.push_back(l.nid);
  if (layers.size() < 2) return false;
  const std::uint64_t target = layers.front();
  Transaction tx(scene, "Merge all Layers");
  // Going from the lowest layer up and appending each time keeps the stacking: A with a, B with b
  // and C with c become A with a, b, c. Each layer is looked up again because the previous round
  // changed the tree.
  for (std::size_t i = 1; i < layers.size(); ++i) {
    const Node* node = scene.findNode(layers[i]);
    if (node == nullptr) continue;
    tx.moveNodes(content_children(*node), target, append_index);
    tx.removeNode(layers[i]);
  }
  return commit_changed(tx);
}

bool reverse_layers(Scene& scene) {
  Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return false;
  const std::uint64_t svg_nid = svg->nid;
  std::vector<std::uint64_t> groups;
  std::uint64_t guides = 0;
  for (const Node& c : svg->children) {
    // Takes in untitled groups too, not just listed layers. Only the first guides layer is set
    // aside; a further one would be reversed like an ordinary group.
    if (!c.is_element() || local_name(c.name) != "g") continue;
    if (guides == 0 && is_guides_layer(c)) {
      guides = c.nid;
      continue;
    }
    groups.push_back(c.nid);
  }
  if (groups.size() < 2) return false;
  // A guides layer standing above the reversed groups stays above them.
  const bool guides_on_top = guides != 0 && child_position(*svg, guides) > child_position(*svg, groups.back());
  Transaction tx(scene, "Reverse Layer Order");
  // Taken from the last group to the first, each goes to the end (or just
  // below a guides layer on top): in one batch, the groups in reverse order
  // where the guides layer stands among the rest.
  std::uint64_t to = append_index;
  if (guides_on_top) {
    const std::unordered_set<std::uint64_t> moving(groups.begin(), groups.end());
    // Counts the children below the guides layer that stay put, since the index applies after the
    // groups are taken out. For defs, A, B, guides this gives 1, and the result is defs, B, A,
    // guides.
    to = 0;
    for (const Node& c : svg->children) {
      if (c.nid == guides) break;
      if (moving.count(c.nid) == 0) ++to;
    }
  }
  tx.moveNodes(std::vector<std::uint64_t>(groups.rbegin(), groups.rend()), svg_nid, to);
  return commit_changed(tx);
}

}  // namespace svgscene
