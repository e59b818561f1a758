/*
 * Builds the fixed pieces of markup, recognises layers by their structure, and manages the
 * data-norv-nid keys on a node tree. The functions that change attributes work directly on the
 * nodes and mark what they write dirty, without recording anything for undo. New attributes are
 * shaped by make_new_attr, whether for a direct edit or a key. The key passes share one walk that
 * tracks defs, and take their counter from the caller, who starts it above max_node_key so that
 * new keys do not collide.
 */
#include "scene/core/vocabulary.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_set>
#include <vector>

namespace svgscene {

// ---------------------------------------------------------------------------
// Namespaces and document skeleton
// ---------------------------------------------------------------------------

std::string namespace_declarations() {
  std::string s;
  s += " xmlns=\"";
  s += kSvgNamespace;
  s += "\" xmlns:se=\"";
  s += kEditorNamespace;
  s += "\" xmlns:xlink=\"";
  s += kXlinkNamespace;
  s += '"';
  return s;
}

std::string new_document_markup(std::string_view extra_attributes) {
  std::string s = "<svg";
  s += namespace_declarations();
  // Nothing is inserted or escaped here, so the text has to bring its own leading blank or it
  // would run into the closing quote before it.
  s += extra_attributes;
  // The se:title child is what makes is_layer accept this group and layer_name return "Layer 1".
  s += ">\n <g class=\"layer\">\n  <se:title>Layer 1</se:title>\n </g>\n</svg>";
  return s;
}

std::string wrap_clipboard_markup(std::string_view inner) {
  std::string s = "<svg";
  s += namespace_declarations();
  s += '>';
  // Goes in as markup, unescaped; the declarations around it let se: and xlink: prefixes in the
  // fragment resolve.
  s += inner;
  s += "</svg>";
  return s;
}

const Node* root_svg(const Node& document_root) {
  for (const Node& c : document_root.children)
    if (c.kind == NodeKind::element && c.tag == ElementKind::svg) return &c;
  return nullptr;
}

Node* root_svg(Node& document_root) {
  // Casting const away is valid because the tree was passed in as non-const.
  return const_cast<Node*>(root_svg(static_cast<const Node&>(document_root)));
}

namespace {

// Matches the local name, so both "title" and "se:title" count, but only as a direct child.
const Node* title_child(const Node& n) {
  for (const Node& c : n.children)
    if (c.kind == NodeKind::element && local_name(c.name) == "title") return &c;
  return nullptr;
}

}  // namespace

bool is_layer(const Node& candidate) {
  return candidate.kind == NodeKind::element && candidate.tag == ElementKind::g &&
         title_child(candidate) != nullptr;
}

// Joins the direct text children of the title, skipping other kinds of node; without a title the
// name is empty.
std::string layer_name(const Node& layer) {
  std::string name;
  if (const Node* t = title_child(layer))
    for (const Node& c : t->children)
      if (c.kind == NodeKind::text) name += c.text;
  return name;
}

bool has_editor_namespace(const Node& document_root) {
  const Node* svg = root_svg(document_root);
  if (!svg) return false;
  return std::any_of(svg->attrs.begin(), svg->attrs.end(),
                     [](const Attr& a) { return a.name == vocab::xmlns_se; });
}

bool is_editor_attribute(std::string_view name) { return name.substr(0, 3) == "se:"; }

Attr make_new_attr(const Node& element, std::string_view name, std::string_view value) {
  Attr a;
  a.set_lead(" ");
  a.name.assign(name);
  a.has_value = true;
  a.quote = '"';
  // Follows the element's own style: after id='a' a new attribute is single-quoted too.
  for (const Attr& other : element.attrs) {
    if (other.quote == '"' || other.quote == '\'') {
      // A bare attribute records '"' but was never quoted: skip it.
      if (!other.has_value) continue;
      a.quote = other.quote;
      break;
    }
  }
  a.value.assign(value);
  a.dirty = true;
  return a;
}

void set_attr_direct(Node& element, std::string_view name, std::string_view value) {
  for (Attr& a : element.attrs) {
    if (a.name == name) {
      // An equal value leaves a clean attribute clean. A bare attribute never matches here, so
      // setting even an empty value gives it one.
      if (!a.dirty && a.has_value && a.value == value) return;
      a.value.assign(value);
      a.has_value = true;
      a.dirty = true;
      return;
    }
  }
  append_attr(element, make_new_attr(element, name, value));
}

// ---------------------------------------------------------------------------
// Node keys
// ---------------------------------------------------------------------------

namespace {

std::optional<std::uint64_t> parse_key(std::string_view s) {
  // The digit test refuses empty text, signs and blanks up front. The check below then refuses
  // leftovers such as "12a" and numbers too large for 64 bits.
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

const Attr* key_attr(const Node& n) {
  for (const Attr& a : n.attrs)
    if (a.name == vocab::data_norv_nid) return &a;
  return nullptr;
}

Attr* key_attr(Node& n) {
  for (Attr& a : n.attrs)
    if (a.name == vocab::data_norv_nid) return &a;
  return nullptr;
}

std::string key_text(std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  std::array<char, 24> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string(buf.data(), r.ptr);
}

// Must stay in ascending order, because wants_node_key searches it by bisection.
constexpr std::array<std::string_view, 13> kKeyedNames = {
    "a", "circle", "ellipse", "g", "image", "line", "path", "polygon", "polyline", "rect", "text", "tspan", "use",
};

// Pre-order over elements with the "inside a defs element" flag of each.
template <class NodeT, class Fn>
void walk_elements_with_defs(NodeT& root, Fn&& fn) {
  struct Frame {
    NodeT* n;
    std::size_t next;
    bool in_defs;  // this node is a defs element or inside one
  };
  std::vector<Frame> stack;
  const bool root_defs = root.kind == NodeKind::element && root.tag == ElementKind::defs;
  // The flag speaks of the ancestors, not the node itself: a defs element is reported as outside
  // unless another one encloses it.
  if (root.kind == NodeKind::element) fn(root, false);
  stack.push_back({&root, 0, root_defs});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    // This reference points into the child list, so `fn` may change attributes but must not add or
    // remove nodes.
    NodeT& c = f.n->children[f.next++];
    const bool in_defs = f.in_defs;
    if (c.kind != NodeKind::element) continue;
    fn(c, in_defs);
    // Pushing can move the stack's storage, so `f` must not be used after this.
    if (!c.children.empty()) stack.push_back({&c, 0, in_defs || c.tag == ElementKind::defs});
  }
}

}  // namespace

std::optional<std::uint64_t> node_key(const Node& element) {
  const Attr* a = key_attr(element);
  if (!a) return std::nullopt;
  return parse_key(a->value);
}

std::uint64_t max_node_key(const Node& root) {
  std::uint64_t best = 0;
  walk_elements_with_defs(root, [&](const Node& n, bool) {
    if (auto k = node_key(n)) best = std::max(best, *k);
  });
  return best;
}

// The id test comes before the defs test: a gradient in defs with an id gets a key, a path there
// without one does not. The name is compared without its prefix.
bool wants_node_key(const Node& element, bool inside_defs) {
  if (element.kind != NodeKind::element) return false;
  if (!get_attr(element, "id").empty()) return true;
  if (inside_defs) return false;
  const std::string_view local = local_name(element.name);
  return std::binary_search(kKeyedNames.begin(), kKeyedNames.end(), local);
}

std::size_t seed_node_keys(Node& root, std::uint64_t& next_key) {
  std::size_t assigned = 0;
  walk_elements_with_defs(root, [&](Node& n, bool in_defs) {
    // Any key attribute counts, even one that node_key cannot read; such an element is left as it
    // is.
    if (key_attr(n) || !wants_node_key(n, in_defs)) return;
    append_attr(n, make_new_attr(n, vocab::data_norv_nid, key_text(next_key++)));
    ++assigned;
  });
  return assigned;
}

std::size_t dedupe_node_keys(Node& root, std::uint64_t& next_key) {
  std::size_t rewritten = 0;
  std::unordered_set<std::string> seen;
  walk_elements_with_defs(root, [&](Node& n, bool) {
    Attr* a = key_attr(n);
    if (!a) return;
    // Compares the key text, and the first holder keeps it.
    if (seen.insert(a->value).second) return;
    a->value = key_text(next_key++);
    a->has_value = true;
    a->dirty = true;
    // Remembering the new key catches a later element that already holds it. With keys 5, 5, 9 and
    // a counter at 9, the second becomes 9, so the third is a repeat and becomes 10.
    seen.insert(a->value);
    ++rewritten;
  });
  return rewritten;
}

std::size_t strip_node_keys(Node& root) {
  std::size_t removed = 0;
  walk_preorder(root, [&](Node& n, std::size_t) {
    const auto before = n.attrs.size();
    // Takes out every copy on the element, whereas key_attr would reach only the first.
    n.attrs.erase(std::remove_if(n.attrs.begin(), n.attrs.end(),
                                 [](const Attr& a) { return a.name == vocab::data_norv_nid; }),
                  n.attrs.end());
    removed += before - n.attrs.size();
    return true;
  });
  return removed;
}

}  // namespace svgscene
