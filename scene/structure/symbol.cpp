/*
 * Implements the symbol commands as edits on the scene tree. Each command first checks its input
 * and gathers node ids, indexes and finished copies from the unchanged tree, then opens one
 * transaction, edits by id and commits. Pointers into the tree are not relied on across edits,
 * since inserting or removing a node can move its siblings in memory. Creating a symbol is the
 * longest path: filter and order the selection, work out matrices and bounds, insert the symbol,
 * remove the originals and put a `use` in their place.
 */
#include "scene/structure/symbol.h"

#include <algorithm>
#include <optional>

#include "scene/core/path_geometry.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/core/vocabulary.h"
#include "scene/paint/paint_defs.h"
#include "scene/path/number_format.h"
#include "scene/path/stroke_builders.h"
#include "scene/structure/keep_appearance.h"
#include "scene/structure/layers.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

bool is_symbol(const Node* n) { return n != nullptr && n->is_element() && local_name(n->name) == "symbol"; }

// A copy for the inside of a symbol: node ids cleared, everything else (ids
// included) as written, so references to the moved artwork keep resolving.
Node copy_keeping_ids(const Node& node) {
  Node copy = node;
  walk_preorder(copy, [](Node& n, std::size_t) {
    n.nid = 0;
    return true;
  });
  return copy;
}

// Compares local names, so a prefixed attribute matches too, and removes every match rather than
// the first.
void erase_attribute(Node& element, std::string_view local) {
  std::erase_if(element.attrs, [&](const Attr& a) { return local_name(a.name) == local; });
}

}  // namespace

// The first `title` child decides, even when it is empty; later ones are not consulted. Its text
// children are joined in order, and a symbol without a title gives an empty string.
std::string symbol_name(const Node& symbol) {
  for (const Node& c : symbol.children) {
    if (!c.is_element() || local_name(c.name) != "title") continue;
    std::string text;
    for (const Node& t : c.children)
      if (t.kind == NodeKind::text) text += t.text;
    return text;
  }
  return {};
}

CreateSymbolResult create_symbol(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view symbol_id,
                                 std::string_view instance_id, std::string_view title) {
  CreateSymbolResult result;
  const Node* doc_el = document_element(scene.root());
  // The document element and the defs hold the new symbol: they cannot go
  // into it.
  const std::uint64_t doc_nid = doc_el == nullptr ? 0 : doc_el->nid;
  const std::uint64_t defs_nid = find_root_defs(scene);
  std::vector<std::uint64_t> kept;
  for (std::uint64_t nid : nids) {
    const Node* n = scene.findNode(nid);
    if (n == nullptr || !n->is_element() || nid == doc_nid || nid == defs_nid) continue;
    // A repeated id is kept once, otherwise the same element would be copied into the symbol
    // twice.
    if (std::find(kept.begin(), kept.end(), nid) == kept.end()) kept.push_back(nid);
  }
  if (kept.empty() || doc_el == nullptr) {
    result.error = "empty selection";
    return result;
  }
  if (symbol_id.empty()) {
    // An instance needs an id to point at; without one the artwork would
    // vanish from the drawing.
    result.error = "empty symbol id";
    return result;
  }
  kept = sort_document_order(scene, kept);
  // An element inside another selected one travels with it; copying it on
  // its own as well would draw it twice.
  std::vector<std::uint64_t> tops;
  for (std::uint64_t nid : kept) {
    // Document order puts an ancestor before its descendants, so comparing with the tops found so
    // far is enough. With a group and its child both selected, the group is already in `tops` when
    // the child is tested, and the child is left out.
    const bool nested = std::any_of(tops.begin(), tops.end(), [&](std::uint64_t top) {
      return find_node(*scene.findNode(top), nid) != nullptr;
    });
    if (!nested) tops.push_back(nid);
  }
  kept = std::move(tops);

  // The instance stands in the bottom element's parent; a top-level bottom
  // element hands it to the document element.
  const std::uint64_t bottom = kept.front();
  std::uint64_t place_nid = 0;
  std::size_t place_index = 0;
  if (!find_parent_nid(scene.root(), bottom, place_nid, place_index)) {
    result.error = "empty selection";
    return result;
  }
  const bool top_level = place_nid == scene.root().nid;
  if (top_level) place_nid = doc_nid;
  // Taken before any edit, while the tree still has the shape that the selected elements' own
  // matrices are compared with.
  const Mat3 place_space = accumulated_transform(scene.root(), place_nid);

  // The copies are drawn in the instance's space: each gets the own matrix
  // that keeps it where it stands now.
  Rect box;
  std::vector<Node> copies;
  for (std::uint64_t nid : kept) {
    const Node& element = *scene.findNode(nid);
    Node copy = copy_keeping_ids(element);
    const Mat3 own = node_transform(element);
    Mat3 own_after = own;
    // Without a result the copy keeps its own matrix. The attribute is rewritten only when the
    // matrix really changes, so an element that already shares the instance's space keeps its
    // `transform` text as written.
    if (const std::optional<Mat3> m = reparented_matrix(ancestors_transform(scene, nid), place_space, own)) {
      own_after = *m;
      if (!(own_after == own)) {
        // An identity matrix needs no attribute, so it is removed instead of written out.
        if (is_identity(own_after))
          erase_attribute(copy, "transform");
        else
          set_attr_direct(copy, "transform", matrix_text(own_after));
      }
    }
    PathData pd = shape_path_data(element);
    if (pd.segs.empty() && local_name(element.name) == "path") pd = parse_path_data(get_attr(element, "d"));
    // The outline is taken through the new matrix, so the collected box is in the instance's
    // space, the same space the copies are drawn in.
    if (!is_identity(own_after)) transform_path(pd, own_after);
    const Rect r = path_bbox(pd);
    if (!r.empty()) box.add_rect(r);
    copies.push_back(std::move(copy));
  }
  // With no measurable outline the viewBox falls back to 0 0 1 1. Otherwise each side is at least
  // 1, so a box 40 wide and 0.4 high gives 40 by 1. A zero width or height in a viewBox would stop
  // the symbol from being drawn.
  double x = 0, y = 0, w = 1, h = 1;
  if (!box.empty()) {
    x = box.xmin;
    y = box.ymin;
    w = std::max(box.xmax - box.xmin, 1.0);
    h = std::max(box.ymax - box.ymin, 1.0);
  }
  // The same four strings go into the viewBox and onto the `use`, so rounding cannot make them
  // differ. With x 10 and width 40 in both, the scale is 40/40 = 1 and the offset 10 - 10 = 0: the
  // artwork is neither moved nor resized.
  const std::string xs = format_fixed3(x), ys = format_fixed3(y), ws = format_fixed3(w), hs = format_fixed3(h);

  // Visible overflow matters because the box covers only the outlines; strokes reaching past it
  // would otherwise be clipped.
  Node symbol = make_element(
      "symbol", {{"id", std::string(symbol_id)}, {"viewBox", xs + " " + ys + " " + ws + " " + hs}, {"overflow", "visible"}});
  symbol.children.push_back(make_title_element(title.empty() ? symbol_id : title));
  for (Node& c : copies) symbol.children.push_back(std::move(c));

  Transaction tx(scene, "Create Symbol");
  std::uint64_t defs = defs_nid;
  if (defs == 0) defs = tx.insertNode(doc_nid, 0, make_element("defs", {}));
  // Looked up again by id because the defs may have been created just above. Its child count is
  // the index that puts the symbol last.
  const Node* defs_node = scene.findNode(defs);
  const std::uint64_t symbol_nid = tx.insertNode(defs, defs_node == nullptr ? 0 : defs_node->children.size(), std::move(symbol));
  // A zero id means nothing was inserted. Rolling back also takes out a defs added by this
  // transaction, and the originals have not been removed yet.
  if (symbol_nid == 0) {
    tx.rollback();
    result.error = "empty selection";
    return result;
  }
  // Measured now: a new defs may have shifted the bottom element.
  std::uint64_t index = append_index;
  if (!top_level) {
    std::uint64_t parent = 0;
    std::size_t at = 0;
    if (find_parent_nid(scene.root(), bottom, parent, at)) index = at;
  }
  // The index stays valid through these removals: the bottom element comes first in document
  // order, so no removed sibling stands before it.
  for (std::uint64_t nid : kept) tx.removeNode(nid);

  AttrPairs use_attrs;
  if (!instance_id.empty()) use_attrs.emplace_back("id", std::string(instance_id));
  // The reference is written in both forms: `xlink:href` for SVG 1.1 readers and plain `href` for
  // SVG 2.
  const std::string ref = "#" + std::string(symbol_id);
  use_attrs.emplace_back("xlink:href", ref);
  use_attrs.emplace_back("href", ref);
  use_attrs.emplace_back("x", xs);
  use_attrs.emplace_back("y", ys);
  use_attrs.emplace_back("width", ws);
  use_attrs.emplace_back("height", hs);
  const std::uint64_t instance = tx.insertNode(place_nid, index, new_empty_element("use", use_attrs));
  tx.setSelection({instance});
  tx.commit();
  result.ok = true;
  result.symbol = symbol_nid;
  result.instance = instance;
  return result;
}

bool delete_symbol(Scene& scene, std::uint64_t symbol_nid) {
  const Node* symbol = scene.findNode(symbol_nid);
  if (!is_symbol(symbol)) return false;
  const auto& id = get_attr(*symbol, "id");
  std::vector<std::uint64_t> instances;
  // A symbol without an id has no instances; uses with an empty or bare "#"
  // reference belong to nothing.
  if (!id.empty()) {
    const std::string ref = "#" + id;
    // The ids are collected first and removed afterwards, so the tree does not change while it is
    // being walked. The walk covers the whole scene, so instances inside other symbols are found
    // too.
    walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
      if (n.is_element() && local_name(n.name) == "use" && href(n) == ref) instances.push_back(n.nid);
      return true;
    });
  }
  Transaction tx(scene, "Delete Symbol");
  for (std::uint64_t nid : instances) tx.removeNode(nid);
  tx.removeNode(symbol_nid);
  tx.setSelection({});
  tx.commit();
  return true;
}

std::uint64_t duplicate_symbol(Scene& scene, std::uint64_t symbol_nid, std::string_view new_id,
                               std::string_view title) {
  const Node* symbol = scene.findNode(symbol_nid);
  if (!is_symbol(symbol)) return 0;
  if (new_id.empty() || find_element_by_id(scene.root(), new_id) != nullptr) return 0;
  std::uint64_t parent = 0;
  std::size_t index = 0;
  if (!find_parent_nid(scene.root(), symbol_nid, parent, index) || parent == 0) return 0;

  // The copy is completed before the transaction opens, because the insertion goes into the child
  // list that holds the original symbol.
  Node copy = clone_without_ids(*symbol);
  copy.attrs.insert(copy.attrs.begin(), new_attr("id", new_id));
  // All copied titles go, so symbol_name finds the new one first.
  std::erase_if(copy.children, [](const Node& c) { return c.is_element() && local_name(c.name) == "title"; });
  copy.children.insert(copy.children.begin(), make_title_element(title.empty() ? new_id : title));

  Transaction tx(scene, "Duplicate Symbol");
  const std::uint64_t nid = tx.insertNode(parent, index + 1, std::move(copy));
  tx.commit();
  return nid;
}

bool rename_symbol(Scene& scene, std::uint64_t symbol_nid, std::string_view title) {
  const Node* symbol = scene.findNode(symbol_nid);
  if (!is_symbol(symbol) || title.empty()) return false;
  // symbol_name returns the stored, undecoded text, so the new title is escaped to compare like
  // with like.
  if (symbol_name(*symbol) == escape_text(title)) return false;
  // Index and id are both noted before the edit: the id removes the old title, the index puts the
  // new one in the same slot. A symbol without a title gets it as first child. Further titles are
  // left alone.
  std::optional<std::size_t> at;
  std::uint64_t old_title = 0;
  for (std::size_t i = 0; i < symbol->children.size(); ++i) {
    const Node& c = symbol->children[i];
    if (c.is_element() && local_name(c.name) == "title") {
      at = i;
      old_title = c.nid;
      break;
    }
  }
  Transaction tx(scene, "Symbol Options");
  if (at) tx.removeNode(old_title);
  tx.insertNode(symbol_nid, at.value_or(0), make_title_element(title));
  tx.commit();
  return true;
}

}  // namespace svgscene
