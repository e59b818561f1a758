#include "scene/structure/structure_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "scene/core/tree_search.h"
#include "scene/paint/paint_defs.h"
#include "scene/structure/layers.h"  // escape_text
#include "scene/structure/style_props.h"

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
      index = static_cast<std::size_t>(&n - parent->children.data());
      found = true;
      return Visit::stop;
    }
    return Visit::descend;
  });
  return found;
}

std::vector<std::uint64_t> sort_document_order(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> all;
  collect_descendant_nids(scene.root(), all);
  std::unordered_map<std::uint64_t, std::size_t> pos;
  pos.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) pos.try_emplace(all[i], i);
  auto position = [&](std::uint64_t id) {
    const auto it = pos.find(id);
    return it == pos.end() ? all.size() : it->second;
  };
  std::vector<std::uint64_t> out = nids;
  std::stable_sort(out.begin(), out.end(),
                   [&](std::uint64_t a, std::uint64_t b) { return position(a) < position(b); });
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
  if (!std::isfinite(x)) return "0";
  char buf[400];
  if (std::fabs(x) < 1e15 && x == std::floor(x)) {
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0);
    return {buf, static_cast<std::size_t>(res.ptr - buf)};
  }
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 3);
  std::string s(buf, static_cast<std::size_t>(res.ptr - buf));
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

Node clone_without_ids(const Node& node) {
  Node copy = node;
  walk_preorder(copy, [](Node& n, std::size_t) {
    n.nid = 0;
    for (auto it = n.attrs.begin(); it != n.attrs.end(); ++it)
      if (local_name(it->name) == "id") {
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
  t.text = escape_text(text);
  title.children.push_back(std::move(t));
  return title;
}

bool id_referenced_elsewhere(const Node& root, std::string_view property, std::string_view id,
                             std::uint64_t except, std::uint64_t skip) {
  if (id.empty()) return false;
  return search_preorder(root, [&](const Node& n, const Node*) {
    if (skip != 0 && n.nid == skip) return Visit::skip_children;
    if (!n.is_element() || (except != 0 && n.nid == except)) return Visit::descend;
    if (clip_reference_id(read_property(n, property, true).value) == id) return Visit::stop;
    return Visit::descend;
  });
}

}  // namespace svgscene
