// Text replaced by groups of outline paths.
#include "scene/structure/create_outlines.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "scene/core/rewrite_each.h"
#include "scene/core/transaction.h"
#include "scene/core/style_values.h"
#include "scene/render/text_outlines.h"
#include "scene/structure/structure_helpers.h"
#include "scene/core/tree_search.h"

namespace svgscene {

namespace {

// Layout attributes of the text that mean nothing on a group of paths.
constexpr std::array<std::string_view, 9> kDroppedNames = {
    "x", "y", "dx", "dy", "rotate", "textlength", "lengthadjust", "space", "data-norv-nid"};
// Private text attributes, dropped by prefix after "data-norv-".
constexpr std::array<std::string_view, 13> kDroppedPrivate = {
    "text",     "leading",   "para",       "charstyles", "area",     "tracking", "areapad",
    "thread",   "threadnext", "threadprev", "threadid",  "textpath", "onpath"};
// Properties a path takes from the tspan elements around its characters.
constexpr std::array<std::string_view, 16> kInherited = {
    "fill",           "fill-opacity",      "fill-rule",         "stroke",       "stroke-width", "stroke-opacity",
    "stroke-linecap", "stroke-linejoin",   "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset",
    "opacity",        "color",             "class",             "mix-blend-mode", "paint-order"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool moves_to_group(const Attr& a) {
  const std::string name = ascii_lower(local_name(a.name));
  if (listed(kDroppedNames, name)) return false;
  constexpr std::string_view kPrivate = "data-norv-";
  if (name.size() > kPrivate.size() && name.compare(0, kPrivate.size(), kPrivate) == 0) {
    const std::string_view rest = std::string_view(name).substr(kPrivate.size());
    for (std::string_view p : kDroppedPrivate)
      if (rest.substr(0, p.size()) == p) return false;
  }
  return true;
}

void upsert(AttrPairs& pairs, const std::string& name, const std::string& value) {
  for (auto& [n, v] : pairs)
    if (n == name) {
      v = value;
      return;
    }
  pairs.emplace_back(name, value);
}

// The elements strictly between `text` and `source` (outermost first); false
// when `source` does not lie below `text`.
bool elements_between(const Node& text, const Node* source, std::vector<const Node*>& chain) {
  std::vector<const Node*> path;
  bool found = false;
  search_preorder_depth(text, [&](const Node& n, std::size_t depth) {
    path.resize(depth);
    if (&n == source) {
      found = true;
      return Visit::stop;
    }
    path.push_back(&n);
    return n.is_element() ? Visit::descend : Visit::skip_children;
  });
  if (!found || path.empty()) return false;
  chain.assign(path.begin() + 1, path.end());  // path[0] is the text element
  return true;
}

// The attributes a piece's path takes from the elements around its source.
struct Inherited {
  AttrPairs pairs;
  std::string style;
};

Inherited inherited_from(const std::vector<const Node*>& chain) {
  Inherited out;
  for (const Node* n : chain) {
    for (const Attr& a : n->attrs) {
      const std::string name = ascii_lower(local_name(a.name));
      if (listed(kInherited, name)) {
        upsert(out.pairs, a.name, a.value);
      } else if (name == "style" && !a.value.empty()) {
        if (!out.style.empty() && out.style.back() != ';') out.style.push_back(';');
        out.style += a.value;
      }
    }
  }
  return out;
}

}  // namespace

Node outline_group(const Node& text, const std::vector<OutlinePiece>& pieces, const IdGenerator& next_id) {
  AttrPairs group_attrs;
  for (const Attr& a : text.attrs)
    if (moves_to_group(a)) group_attrs.emplace_back(a.name, a.value);
  Node group = new_group_element(group_attrs);
  // Attributes written without a value stay without one.
  for (std::size_t i = 0, j = 0; i < text.attrs.size(); ++i) {
    if (!moves_to_group(text.attrs[i])) continue;
    if (!text.attrs[i].has_value) group.attrs[j].has_value = false;
    ++j;
  }

  std::unordered_map<const Node*, Inherited> by_source;
  for (const OutlinePiece& piece : pieces) {
    AttrPairs pairs;
    pairs.emplace_back("d", piece.d);
    pairs.emplace_back("id", next_id ? next_id() : std::string());
    if (piece.source) {
      auto it = by_source.find(piece.source);
      if (it == by_source.end()) {
        std::vector<const Node*> chain;
        Inherited inh;
        if (elements_between(text, piece.source, chain)) inh = inherited_from(chain);
        it = by_source.emplace(piece.source, std::move(inh)).first;
      }
      for (const auto& [n, v] : it->second.pairs) upsert(pairs, n, v);
      if (!it->second.style.empty()) pairs.emplace_back("style", it->second.style);
    }
    if (!piece.fill.empty()) {
      upsert(pairs, "fill", piece.fill);
      if (!piece.opacity.empty()) upsert(pairs, "fill-opacity", piece.opacity);
    }
    Node path = new_path_element(pairs);
    path.nid = 0;
    group.children.push_back(std::move(path));
  }
  group.nid = 0;
  return group;
}

CommandResult create_outlines(Scene& scene, const std::vector<std::uint64_t>& selected, const IdGenerator& next_id) {
  CommandResult result;

  // 1. document order
  std::vector<std::uint64_t> order;
  collect_descendant_nids(scene.root(), order);
  std::unordered_map<std::uint64_t, std::size_t> position;
  position.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) position.emplace(order[i], i);
  std::vector<std::uint64_t> ids = selected;
  std::stable_sort(ids.begin(), ids.end(), [&](std::uint64_t a, std::uint64_t b) {
    auto pa = position.find(a), pb = position.find(b);
    const std::size_t ia = pa == position.end() ? order.size() : pa->second;
    const std::size_t ib = pb == position.end() ? order.size() : pb->second;
    return ia < ib;
  });

  // 2. the text elements: selected ones, and those inside selected elements
  // (a text is not searched for further texts)
  std::vector<std::uint64_t> texts;
  std::unordered_set<std::uint64_t> seen;
  for (std::uint64_t id : ids) {
    const Node* node = find_node(static_cast<const Node&>(scene.root()), id);
    if (!node || !node->is_element()) continue;
    walk_preorder(*node, [&](const Node& n, std::size_t) {
      if (!n.is_element()) return false;
      if (n.tag == ElementKind::text) {
        if (seen.insert(n.nid).second) texts.push_back(n.nid);
        return false;
      }
      return true;
    });
  }
  // 3. nothing to do
  if (texts.empty()) return result;

  // 4. one step for all conversions, each text replaced by its group
  return rewrite_each_node(scene, "Create Outlines", texts, [&](std::uint64_t id, const Node* text, Transaction&) {
    if (text == nullptr) return RewriteStep::leave(false);
    const std::vector<OutlinePiece> pieces = text_outline_pieces(scene.root(), *text);
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (pieces.empty() || !find_parent_nid(scene.root(), id, parent, index) || parent == 0)
      return RewriteStep::leave(false);
    // The pieces point into the tree: the group is built before the tree changes.
    return RewriteStep::replace_at(parent, index, outline_group(*text, pieces, next_id));
  });
}

}  // namespace svgscene
