/*
 * Builds attributes, path elements and group elements outside any scene, and rewrites copied nodes
 * in place. The builders and set_attr_value get new attributes from make_attr, so these share one
 * form. The remaining helpers read: style_declaration looks into one node's inline style, while
 * sort_by_document_order and parent_and_index consult the scene and leave it unchanged.
 */
#include "scene/path/element_builders.h"

#include "scene/core/text_chars.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace svgscene {

namespace {

bool is_value_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

Node new_element_node(std::string_view tag, const AttrPairs& attrs) {
  Node n;
  n.kind = NodeKind::element;
  n.name = std::string(tag);
  n.tag = element_kind(tag);
  for (const auto& [name, value] : attrs) n.attrs.push_back(make_attr(name, value));
  return n;
}

}  // namespace

// Because case is lost, this suits property names and keywords, not ids or url() values.
std::string trim_ws(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_ascii_space(text[b])) ++b;
  while (e > b && is_ascii_space(text[e - 1])) --e;
  std::string out(text.substr(b, e - b));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Attr make_attr(std::string_view name, std::string_view value) {
  Attr a;
  a.set_lead(" ");
  a.name = std::string(name);
  a.has_value = true;
  a.quote = '"';
  a.value = std::string(value);
  a.dirty = true;
  return a;
}

Node new_path_element(const AttrPairs& attrs) {
  Node n = new_element_node("path", attrs);
  n.self_closing = true;
  n.tail = "/>";
  return n;
}

Node new_group_element(const AttrPairs& attrs) {
  Node n = new_element_node("g", attrs);
  n.self_closing = false;
  n.tail = '>';
  n.close_text = "</g>";
  return n;
}

// Walks the declarations from colon to semicolon. Only the name goes through trim_ws; the value is
// stripped by separate loops because it must keep its case: "Fill : Red ;stroke:blue" asked for
// "fill" gives "Red".
std::string style_declaration(const Node& node, std::string_view property) {
  const auto& style = get_attr(node, "style");
  if (style.empty()) return {};
  std::size_t pos = 0;
  while (true) {
    const std::size_t colon = style.find(':', pos);
    if (colon == std::string::npos) return {};
    const std::string name = trim_ws(std::string_view(style).substr(pos, colon - pos));
    const std::size_t semi = style.find(';', colon + 1);
    // The last declaration may lack its semicolon, in which case the value runs to the end of the
    // text.
    const std::size_t vend = semi == std::string::npos ? style.size() : semi;
    if (name == property) {
      std::size_t b = colon + 1, e = vend;
      while (b < e && is_value_blank(style[b])) ++b;
      while (e > b && is_value_blank(style[e - 1])) --e;
      return style.substr(b, e - b);
    }
    if (semi == std::string::npos) return {};
    pos = semi + 1;
  }
}

// One walk assigns every id its rank, so the sort itself does not search the tree. Ids without a
// rank compare equal at the maximum, and the stable sort keeps them, like duplicates, in the order
// given.
std::vector<std::uint64_t> sort_by_document_order(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::unordered_map<std::uint64_t, std::size_t> order;
  std::size_t i = 0;
  walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    order.emplace(n.nid, i++);
    return true;
  });
  auto pos = [&](std::uint64_t id) {
    auto it = order.find(id);
    return it == order.end() ? std::numeric_limits<std::size_t>::max() : it->second;
  };
  std::vector<std::uint64_t> out = nids;
  std::stable_sort(out.begin(), out.end(), [&](std::uint64_t a, std::uint64_t b) { return pos(a) < pos(b); });
  return out;
}

// Attributes outside this list, such as transform, style and id, survive. No "d" is written here,
// so the caller has to set it afterwards.
void make_path_element(Node& node) {
  for (std::string_view name : {"x", "y", "width", "height", "rx", "ry", "cx", "cy", "r", "x1", "y1", "x2", "y2",
                                "points"})
    remove_attr(node, name);
  node.kind = NodeKind::element;
  node.name = "path";
  node.tag = element_kind("path");
  node.children.clear();
  node.self_closing = true;
  node.tail = "/>";
  node.close_text.clear();
}

void remove_attr(Node& node, std::string_view name) {
  std::erase_if(node.attrs, [&](const Attr& a) { return a.name == name; });
}

// An existing attribute keeps its place in the list. Its raw text belongs to the old value and is
// therefore dropped with it. Later duplicates of the name are not touched.
void set_attr_value(Node& node, std::string_view name, std::string_view value) {
  for (Attr& a : node.attrs) {
    if (a.name != name) continue;
    a.value = std::string(value);
    a.has_value = true;
    a.quote = '"';
    a.clear_raw();
    a.dirty = true;
    return;
  }
  node.attrs.push_back(make_attr(name, value));
}

// A copied node carries the ids of its source; zeroing them keeps the copy from claiming the same
// identity.
void clear_nids(Node& node) {
  walk_preorder(node, [](Node& n, std::size_t) {
    n.nid = 0;
    return true;
  });
}

// On false, parent and index keep their previous values. The index holds only until the parent's
// children change.
bool parent_and_index(Scene& scene, std::uint64_t nid, std::uint64_t& parent, std::size_t& index) {
  const Node* p = scene.findParent(nid);
  if (p == nullptr) return false;
  for (std::size_t i = 0; i < p->children.size(); ++i) {
    if (p->children[i].nid == nid) {
      parent = p->nid;
      index = i;
      return true;
    }
  }
  return false;
}

}  // namespace svgscene
