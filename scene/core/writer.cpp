#include "scene/core/writer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace svgscene {

namespace {

char output_quote(const Attr& a) { return a.quote == 0 ? '"' : a.quote; }

// An attribute is written from its source text while that is kept and the
// attribute unchanged; otherwise from its fields.
bool from_source(const Attr& a) { return !a.dirty && !a.raw().empty(); }

// The first of '&', '<' and `q` in v at or after `from`; v.size() when there
// is none. Values rarely hold one, so the scan goes eight bytes at a time.
std::size_t next_to_escape(std::string_view v, std::size_t from, char q) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  // Whether any byte of w is zero (exact as a yes or no).
  auto any_zero_byte = [](std::uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  const std::uint64_t amp = kOnes * static_cast<unsigned char>('&');
  const std::uint64_t lt = kOnes * static_cast<unsigned char>('<');
  const std::uint64_t quote = kOnes * static_cast<unsigned char>(q);
  std::size_t i = from;
  while (i + 8 <= v.size()) {
    std::uint64_t w;
    std::memcpy(&w, v.data() + i, 8);
    if (any_zero_byte(w ^ amp) || any_zero_byte(w ^ lt) || any_zero_byte(w ^ quote)) break;
    i += 8;
  }
  for (; i < v.size(); ++i)
    if (v[i] == '&' || v[i] == '<' || v[i] == q) return i;
  return v.size();
}

std::size_t escaped_size(std::string_view value, char q) {
  std::size_t n = value.size();
  for (std::size_t i = next_to_escape(value, 0, q); i < value.size(); i = next_to_escape(value, i + 1, q)) {
    if (value[i] == '&') n += 4;
    else if (value[i] == '<') n += 3;
    else n += 5;  // &quot; / &apos;
  }
  return n;
}

std::size_t rebuilt_size(const Attr& a, std::string_view value) {
  const std::size_t n = a.lead_size() + a.name.size();
  if (!a.has_value) return n;
  return n + 3 + escaped_size(value, output_quote(a));  // "=" and two quotes
}

void append_rebuilt(const Attr& a, std::string_view v, std::string& out) {
  a.append_lead(out);
  out.append(a.name);
  if (!a.has_value) return;
  const char q = output_quote(a);
  out.push_back('=');
  out.push_back(q);
  std::size_t from = 0;
  for (std::size_t i = next_to_escape(v, 0, q); i < v.size(); i = next_to_escape(v, i + 1, q)) {
    const char c = v[i];
    const char* rep = c == '&' ? "&amp;" : c == '<' ? "&lt;" : q == '"' ? "&quot;" : "&apos;";
    out.append(v, from, i - from);
    out.append(rep);
    from = i + 1;
  }
  out.append(v.substr(from));
  out.push_back(q);
}

// A self-closing element that an edit gave children must be written open,
// or its children would follow the "/>" and read back as its siblings.
bool opened_by_edit(const Node& n) { return n.self_closing && !n.children.empty(); }

// The start tag's tail as written: "/>" becomes ">" for an element opened by an edit.
std::string_view written_tail(const Node& n) {
  std::string_view t = n.tail;
  if (opened_by_edit(n) && t.size() >= 2 && t.substr(t.size() - 2) == "/>") t.remove_suffix(2);
  return t;
}

// Bytes an element contributes before its children, each attribute counted
// by attr_size.
template <class AttrSizeFn>
std::size_t head_size(const Node& n, AttrSizeFn&& attr_size) {
  std::size_t size = 1 + n.name.size() + written_tail(n).size() + (opened_by_edit(n) ? 1 : 0);
  for (const Attr& a : n.attrs) size += attr_size(a);
  return size;
}

template <class AttrFn>
void write_head(const Node& n, std::string& out, AttrFn&& attr_out) {
  out.push_back('<');
  out.append(n.name);
  for (const Attr& a : n.attrs) attr_out(a, out);
  out.append(written_tail(n));
  if (opened_by_edit(n)) out.push_back('>');
}

std::size_t close_size(const Node& n) {
  if (opened_by_edit(n) && n.close_text.empty()) return n.name.size() + 3;
  return n.close_text.size();
}

void write_close(const Node& n, std::string& out) {
  if (opened_by_edit(n) && n.close_text.empty()) {
    out.append("</");
    out.append(n.name);
    out.push_back('>');
    return;
  }
  out.append(n.close_text);
}

// The iterative walk behind write_node and write_node_with.
template <class AttrFn>
void write_tree(const Node& node, std::string& out, AttrFn&& attr_out) {
  struct Frame {
    const Node* n;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](const Node& n) {
    switch (n.kind) {
      case NodeKind::document:
        break;
      case NodeKind::element:
        write_head(n, out, attr_out);
        break;
      default:
        out.append(n.text);
        return false;  // only the document and elements write children
    }
    if (n.children.empty()) {
      if (n.kind == NodeKind::element) write_close(n, out);
      return false;
    }
    return true;
  };
  if (!enter(node)) return;
  stack.push_back({&node, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      if (f.n->kind == NodeKind::element) write_close(*f.n, out);
      stack.pop_back();
      continue;
    }
    const Node& child = f.n->children[f.next++];
    if (enter(child)) stack.push_back({&child, 0});
  }
}

// Bytes `n` writes itself, its children left out: the start and end tags of
// an element, the text of the other kinds, nothing for the document.
template <class AttrSizeFn>
std::size_t own_size(const Node& n, AttrSizeFn&& attr_size) {
  switch (n.kind) {
    case NodeKind::document:
      return 0;
    case NodeKind::element:
      return head_size(n, attr_size) + close_size(n);
    default:
      return n.text.size();
  }
}

template <class AttrSizeFn>
std::size_t tree_size(const Node& node, AttrSizeFn&& attr_size) {
  std::size_t total = 0;
  walk_preorder(node, [&](const Node& n, std::size_t) {
    total += own_size(n, attr_size);
    // Only the document and elements write children.
    return n.kind == NodeKind::document || n.kind == NodeKind::element;
  });
  return total;
}

}  // namespace

void append_attr_text(const Attr& a, std::string& out) {
  if (from_source(a)) {
    out.append(a.raw());
    return;
  }
  append_rebuilt(a, a.value, out);
}

void append_attr_open(const Attr& a, std::string& out) {
  a.append_lead(out);
  out.append(a.name);
  if (!a.has_value) return;
  out.push_back('=');
  out.push_back(output_quote(a));
}

void append_attr_close(const Attr& a, std::string& out) {
  if (a.has_value) out.push_back(output_quote(a));
}

void append_attr_text_unescaped(const Attr& a, std::string_view value, std::string& out) {
  append_attr_open(a, out);
  if (!a.has_value) return;
  out.append(value);
  append_attr_close(a, out);
}

std::size_t attr_text_size(const Attr& a) { return from_source(a) ? a.raw().size() : rebuilt_size(a, a.value); }

std::size_t attr_text_size_hint(const Attr& a) {
  if (from_source(a)) return a.raw().size();
  return attr_text_size_unescaped(a, a.value);
}

std::size_t attr_text_size_unescaped(const Attr& a, std::string_view value) {
  const std::size_t n = a.lead_size() + a.name.size();
  return a.has_value ? n + 3 + value.size() : n;  // "=" and two quotes
}

std::string attr_text(const Attr& attr) {
  std::string out;
  out.reserve(attr_text_size(attr));
  append_attr_text(attr, out);
  return out;
}

std::size_t serialized_size(const Node& node) {
  return tree_size(node, [](const Attr& a) { return attr_text_size(a); });
}

void write_node(const Node& node, std::string& out) {
  // Sizing first costs a walk over the records but spares the repeated
  // regrowth (and the transient double buffer) of a large output. Values are
  // sized as they stand, without looking for characters to escape (the
  // writing looks for them anyway): the few an escape lengthens fit in the
  // slack, and more than that only grows the text once.
  const std::size_t size = tree_size(node, [](const Attr& a) { return attr_text_size_hint(a); });
  out.reserve(out.size() + size + size / 256);
  write_tree(node, out, [](const Attr& a, std::string& o) { append_attr_text(a, o); });
}

void write_node_with(const Node& node, std::string& out, const AttrSize& attr_size, const AttrOut& attr_out) {
  const std::size_t size = tree_size(node, attr_size);
  out.reserve(out.size() + size + size / 128);
  write_tree(node, out, attr_out);
}

std::string serialize_node(const Node& node) {
  std::string out;
  write_node(node, out);
  return out;
}

std::string serialize_document(const Document& doc) { return serialize_node(doc.root); }

}  // namespace svgscene
