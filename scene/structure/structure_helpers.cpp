/*
 * Turns node ids into tree positions and builds the nodes that the symbol commands insert. The
 * lookups read a node's place from where it sits in its parent's child list and hand back ids and
 * indexes, which outlast the pointers they came from. The builders return detached nodes by value,
 * so a caller can finish one before any edit to the scene.
 */
#include "scene/structure/structure_helpers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "scene/core/number_text.h"
#include "scene/core/tree_search.h"
#include "scene/paint/paint_defs.h"
#include "scene/structure/layers.h"  // escape_text
#include "scene/paint/style_props.h"

namespace svgscene {

void collect_descendant_nids(const Node& node, std::vector<std::uint64_t>& out) {
  walk_preorder(node, [&](const Node& n, std::size_t depth) {
    if (depth > 0) out.push_back(n.nid);
    return true;
  });
}

bool find_parent_nid(const Node& root, std::uint64_t nid, std::uint64_t& parent_nid, std::size_t& index) {
  bool found = false;
  search_preorder(root, [&](const Node& n, const Node* parent) {
    if (parent != nullptr && n.nid == nid) {
      parent_nid = parent->nid;
      // `n` is a reference into the parent's contiguous child array, so the pointer difference is
      // its index. The index holds only until that child list next changes.
      index = static_cast<std::size_t>(&n - parent->children.data());
      found = true;
      return Visit::stop;
    }
    return Visit::descend;
  });
  return found;
}

std::vector<std::uint64_t> sort_document_order(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  // Each node's place is its chain of child indexes from the root, read from
  // the scene's indexes: the cost follows the selection and the depth, not
  // the document. Nodes not in the tree go last, in their given order.
  struct Placed {
    std::vector<std::size_t> path;
    bool found = false;
    std::uint64_t nid = 0;
  };
  std::vector<Placed> placed;
  placed.reserve(nids.size());
  std::vector<const Node*> chain;
  for (const std::uint64_t nid : nids) {
    Placed& p = placed.emplace_back();
    p.nid = nid;
    if (!scene.pathTo(nid, chain)) continue;
    p.found = true;
    p.path.reserve(chain.size());
    const Node* parent = &scene.root();
    for (const Node* n : chain) {
      // The chain starts below the root, so each step is measured against the node before it, the
      // first against the root itself.
      p.path.push_back(static_cast<std::size_t>(n - parent->children.data()));
      parent = n;
    }
  }
  // Paths compare number by number and a prefix sorts first: {0,2} comes before {0,2,1}, which
  // comes before {0,3}. An ancestor therefore precedes its descendants, which create_symbol relies
  // on. Two missing nodes compare equal, so only a stable sort keeps their given order.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.found != b.found) return a.found;
    return a.found && a.path < b.path;
  });
  std::vector<std::uint64_t> out;
  out.reserve(placed.size());
  for (const Placed& p : placed) out.push_back(p.nid);
  return out;
}

Node make_element(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& attrs) {
  return new_element(tag, attrs);
}

std::uint64_t find_root_defs(const Scene& scene) {
  const Node* doc = document_element(scene.root());
  if (doc == nullptr) return 0;
  for (const Node& c : doc->children)
    if (c.is_element() && local_name(c.name) == "defs") return c.nid;
  return 0;
}

std::string format_fixed3(double x) {
  return format_fixed_trimmed(x, 3, NegativeZero::kept);
}

Node clone_without_ids(const Node& node) {
  Node copy = node;
  walk_preorder(copy, [](Node& n, std::size_t) {
    n.nid = 0;
    for (auto it = n.attrs.begin(); it != n.attrs.end(); ++it)
      if (local_name(it->name) == "id") {
        // Erasing invalidates the iterator, so the loop has to end here.
        n.attrs.erase(it);
        break;
      }
    if (n.is_element()) {
      for (Attr& a : n.attrs) a.dirty = true;
      n.tail = n.self_closing ? "/>" : ">";
    }
    return true;
  });
  return copy;
}

Node make_title_element(std::string_view text) {
  Node title = make_element("title", {});
  Node t;
  t.kind = NodeKind::text;
  // The text is stored escaped, which is why rename_symbol escapes a new title before comparing it
  // with the old one.
  t.text = escape_text(text);
  title.children.push_back(std::move(t));
  return title;
}

}  // namespace svgscene
