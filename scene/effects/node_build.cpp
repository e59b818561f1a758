/*
 * Prepares nodes and texts for generated markup: copies lose their internal ids and are marked for
 * rewriting, class words are matched whole, and numbers and colours are brought to one spelling.
 * The functions share no state and need no order of calls; colour normalising builds on the blank
 * trimming.
 */
#include "scene/effects/node_build.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "scene/core/number_text.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

Attr attr_from_pair(std::string_view name, std::string_view value) { return new_attr(name, value); }

Node clone_without_nids(const Node& node) {
  Node copy(node);
  // Iterative: copies of hostile, deeply nested markup must not exhaust the
  // stack.
  walk_preorder(copy, [](Node& n, std::size_t) {
    n.nid = 0;
    if (n.is_element()) {
      n.attrs.erase(std::remove_if(n.attrs.begin(), n.attrs.end(),
                                   [](const Attr& a) { return local_name(a.name) == "data-norv-nid"; }),
                    n.attrs.end());
      // The whole element is composed afresh, so its tag end is reset as well to match the
      // self-closing flag.
      for (Attr& a : n.attrs) a.dirty = true;
      n.tail = n.self_closing ? "/>" : ">";
    }
    return true;
  });
  return copy;
}

bool has_class_token(const Node& node, std::string_view token) {
  const auto& cls = get_attr(node, "class");
  if (cls.empty() || token.empty()) return false;
  std::size_t from = 0;
  while (from <= cls.size()) {
    const std::size_t at = cls.find(token, from);
    if (at == std::string::npos) return false;
    const std::size_t end = at + token.size();
    const bool start_ok = at == 0 || is_markup_blank(cls[at - 1]);
    const bool end_ok = end == cls.size() || is_markup_blank(cls[end]);
    if (start_ok && end_ok) return true;
    // Resuming after the failed match loses nothing for a token without blanks: a match starting
    // inside it would follow a non-blank character and fail too.
    from = end;
  }
  return false;
}

std::string trim_blanks(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && is_markup_blank(text[b])) ++b;
  while (e > b && is_markup_blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

void append_with_space(std::string& text, std::string_view piece) {
  if (!text.empty()) text += ' ';
  text += piece;
}

std::string format_transform_number(double x) {
  if (!std::isfinite(x)) return "0";
  // fma rounds just once, so the half is added to the exact product. 0.0625 gives floor(63.0) and
  // so 0.063, while -0.0625 gives floor(-62.0) and so -0.062.
  return shortest_exact_text(std::floor(std::fma(x, 1000.0, 0.5)) / 1000.0);
}

std::string normalize_color_text(std::string_view text) {
  std::string t = trim_blanks(text);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (t.size() == 4 && t[0] == '#') {
    std::string wide = "#";
    // Doubles each digit, so "#Abc", already lower-cased, becomes "#aabbcc"; texts of other
    // lengths pass through.
    for (std::size_t i = 1; i < 4; ++i) wide.append(2, t[i]);
    return wide;
  }
  return t;
}

}  // namespace svgscene
