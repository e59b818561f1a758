/*
 * Copies element subtrees under fresh ids and then settles the references that the copies still
 * carry. Cloning leaves references alone and records each old id with its new one in a map. The
 * later passes read that map, so with several clones sharing one map, all must be made before the
 * first is remapped. Links between objects are re-pointed or dropped, while a clip or mask outside
 * the copied set is itself duplicated through the transaction.
 */
#include "vectormodel/clone.h"

#include <array>

#include "scene/core/scene.h"
#include "scene/core/tree_search.h"
#include "vectormodel/model_helpers.h"

namespace vectormodel {

using svgscene::Node;

namespace {

constexpr std::array<std::string_view, 3> kLinkAttrs = {"data-norv-area-shape", "data-norv-area-text",
                                                        "data-norv-thread-next"};
constexpr std::array<std::string_view, 2> kDefRefAttrs = {"clip-path", "mask"};

bool is_ref_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The id a clip-path or mask value names through its first "url(": blanks
// and one quote may stand before the "#"; the id runs to the first ")",
// quote or white space. Empty when the value names nothing.
std::string definition_reference_id(std::string_view value) {
  // For "url('#c1')" the scan skips the quote at 4, finds '#' at 5 and reads from 6 up to the
  // closing quote, giving "c1".
  const std::size_t url = value.find("url(");
  if (url == std::string_view::npos) return {};
  std::size_t pos = url + 4;
  while (pos < value.size() && is_ref_space(value[pos])) ++pos;
  if (pos < value.size() && (value[pos] == '\'' || value[pos] == '"')) ++pos;
  if (pos >= value.size() || value[pos] != '#') return {};
  const std::size_t start = ++pos;
  while (pos < value.size() && value[pos] != ')' && value[pos] != '"' && value[pos] != '\'' &&
         !is_ref_space(value[pos]))
    ++pos;
  // Without a terminator the id runs to the end of the value; "url(#)" gives an empty id, which
  // the caller skips.
  return std::string(value.substr(start, pos - start));
}

}  // namespace

Node norv_clone_reid(const Node& source, svgscene::IdAllocator& ids, CloneIdMap* map) {
  Node copy = source;
  svgscene::walk_preorder(copy, [&](Node& n, std::size_t) {
    n.nid = 0;
    if (n.is_element()) {
      const std::string old_id = svgscene::get_attr(n, "id");
      if (!old_id.empty()) {
        std::string fresh = ids.next();
        norv_set_node_attr(n, "id", fresh);
        // If the source repeats an id, each element still gets its own fresh one, but the map
        // keeps the last.
        if (map != nullptr) (*map)[old_id] = std::move(fresh);
      }
    }
    return true;
  });
  return copy;
}

void norv_remap_area_links(Node& copy, const CloneIdMap& map) {
  svgscene::walk_preorder(copy, [&](Node& n, std::size_t) {
    if (!n.is_element()) return true;
    for (std::string_view name : kLinkAttrs) {
      const std::string v = svgscene::get_attr(n, name);
      if (v.empty()) continue;
      // Both spellings are accepted: with a mapped to n7, "a" and "#a" both become "#n7".
      const std::string key = v[0] == '#' ? v.substr(1) : v;
      const auto it = map.find(key);
      if (it != map.end()) {
        norv_set_node_attr(n, name, "#" + it->second);
      } else {
        // The target stays behind: the copy must not claim the original's
        // partner, which keeps its own link.
        std::erase_if(n.attrs, [&](const svgscene::Attr& a) { return svgscene::local_name(a.name) == name; });
      }
    }
    return true;
  });
}

void norv_clone_external_clip_defs(svgscene::Transaction& tx, const Node& root, svgscene::IdAllocator& ids,
                                   Node& copy, const CloneIdMap& map) {
  svgscene::walk_preorder(copy, [&](Node& n, std::size_t) {
    if (!n.is_element()) return true;
    for (std::string_view name : kDefRefAttrs) {
      const std::string old_id = definition_reference_id(svgscene::get_attr(n, name));
      if (old_id.empty()) continue;
      if (map.count(old_id) != 0) continue;  // copied along: the copy keeps naming the source
      const Node* def = norv_find_element_by_id(root, old_id);
      if (def == nullptr) continue;
      const std::string_view kind = svgscene::local_name(def->name);
      if (kind != "clipPath" && kind != "mask") continue;
      const Node* parent = svgscene::find_parent(root, def->nid);
      if (parent == nullptr) continue;
      // The new ids are not recorded in the map, so two elements naming the same clip each get
      // their own copy.
      Node def_copy = norv_clone_reid(*def, ids, nullptr);
      norv_strip_nid_attrs(def_copy);
      const std::string fresh = svgscene::get_attr(def_copy, "id");
      if (fresh.empty()) continue;
      const std::uint64_t parent_nid = parent->nid;
      // The child count as index puts the copy last, beside the original definition.
      const std::uint64_t at = parent->children.size();
      // Only a definition copy that is really in the scene may be named.
      if (tx.insertNode(parent_nid, at, std::move(def_copy)) == 0) continue;
      norv_set_node_attr(n, name, "url(#" + fresh + ")");
      // This attribute holds the bare id, and follows only if it named the same definition.
      if (svgscene::get_attr(n, "data-norv-mask") == old_id) norv_set_node_attr(n, "data-norv-mask", fresh);
    }
    return true;
  });
}

// The result points into the searched tree and is not owned by the caller.
const Node* norv_find_element_by_id(const Node& start, std::string_view id) {
  return svgscene::find_element_by_name(start, "id", id);
}

}  // namespace vectormodel
