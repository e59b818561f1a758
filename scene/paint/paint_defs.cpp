/*
 * Shared helpers that find, compare, place and reference paint definitions. A new definition gets
 * its id, goes into the document's `defs`, which is created on demand, and is then named by an
 * element's paint attribute. The edits go through the caller's transaction, while the lookups and
 * the text helpers leave the tree alone.
 */
#include "scene/paint/paint_defs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "scene/core/text_chars.h"

namespace svgscene {

namespace {

}  // namespace

std::string_view paint_target_name(PaintTarget target) {
  return target == PaintTarget::stroke ? "stroke" : "fill";
}

std::string format_fixed4(double x) {
  return rounded_fixed_text(x, 4);
}

std::string format_fixed5(double x) {
  return half_up_fixed_text(x, 5);
}

Node new_element(std::string_view tag) { return new_element(tag, AttrPairs{}); }

void collect_elements_of_kind(const Node& root, ElementKind kind, std::vector<const Node*>& out) {
  walk_preorder(root, [&](const Node& n, std::size_t) {
    if (n.is_element() && n.tag == kind) out.push_back(&n);
    return true;
  });
}

std::vector<std::pair<std::string, std::string>> def_attr_signature(const Node& element) {
  std::vector<std::pair<std::string, std::string>> sig;
  for (const Attr& a : element.attrs) {
    const std::string_view ln = local_name(a.name);
    // Leaving out the id lets two definitions that differ in nothing else compare equal. Sorting
    // below does the same for attribute order, and using local names makes `xlink:href` and `href`
    // equal.
    if (ln == "id") continue;
    sig.emplace_back(std::string(ln), a.value);
  }
  std::sort(sig.begin(), sig.end());
  return sig;
}

const Node* document_element(const Node& document_root) {
  const Node* first = nullptr;
  for (const Node& c : document_root.children) {
    if (!c.is_element()) continue;
    if (c.tag == ElementKind::svg) return &c;
    if (first == nullptr) first = &c;
  }
  return first;
}

Node* document_element(Node& document_root) {
  // The cast gives back the mutability that the caller's argument already had; the search itself
  // is shared with the const overload.
  return const_cast<Node*>(document_element(static_cast<const Node&>(document_root)));
}

std::uint64_t ensure_document_defs(Node& document_root, Transaction& tx) {
  const Node* doc_el = document_element(document_root);
  if (doc_el == nullptr) return 0;
  // Direct children are searched, so a `defs` nested deeper does not count.
  for (const Node& c : doc_el->children)
    if (c.is_element() && local_name(c.name) == "defs") return c.nid;
  return tx.insertNode(doc_el->nid, 0, new_element("defs"));
}

void append_markup_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::uint64_t insert_def(Node& root, Transaction& tx, Node def, std::string_view id) {
  // Appended without looking for an existing id, so the definition has to arrive without one.
  def.attrs.push_back(new_attr("id", id));
  const std::uint64_t defs_nid = ensure_document_defs(root, tx);
  if (defs_nid == 0) return 0;
  return tx.insertNode(defs_nid, append_index, std::move(def));
}

void set_paint_reference(Transaction& tx, Node& root, std::uint64_t nid, std::string_view attr,
                         std::string_view value) {
  tx.setAttr(nid, attr, value);
  // Looked up after the attribute is set, so no node pointer is held across that edit.
  const Node* node = find_node(static_cast<const Node&>(root), nid);
  if (node == nullptr) return;
  const Attr* style = find_attr(*node, "style");
  if (style == nullptr || !style->has_value || style->value.empty()) return;
  // Holds copies, not views into the style text, because the setAttr calls below replace that
  // text.
  std::vector<std::pair<std::string, std::string>> decls;
  bool removed = false;
  std::string_view text = style->value;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t semi = text.find(';', start);
    if (semi == std::string_view::npos) semi = text.size();
    const std::string_view piece = text.substr(start, semi - start);
    start = semi + 1;
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = trim_whitespace(piece.substr(0, colon));
    // Declaration names are lowered before the comparison, so `FILL` matches too; attr itself is
    // compared as given and must be lower case.
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name.empty()) continue;
    if (name == attr) {
      removed = true;
      continue;
    }
    decls.emplace_back(std::move(name), trim_whitespace(piece.substr(colon + 1)));
  }
  // Without a competing declaration the style keeps its exact text. Otherwise it is rewritten: for
  // `fill`, "Fill:red;stroke : blue" becomes "stroke: blue;".
  if (!removed) return;
  // When nothing is left the attribute is removed rather than kept empty.
  if (decls.empty()) {
    tx.setAttr(nid, "style", std::nullopt);
    return;
  }
  std::string out;
  for (const auto& [n, v] : decls) {
    if (!out.empty()) out += ' ';
    out += n + ": " + v + ";";
  }
  tx.setAttr(nid, "style", out);
}

}  // namespace svgscene
