#pragma once
// Small node and attribute-text operations shared by the hatch, use
// expansion, definition collection and brush engines: building elements,
// copying subtrees so that they can be inserted elsewhere or written out on
// their own, lookup by id, class tokens and the number and colour texts of
// generated markup. All of them are pure functions over values; none opens a
// transaction.
//
// Already provided by the structure helpers and re-exported through this
// header:
//   make_element(tag, pairs)  an element with ">" and "</tag>", no children;
//   clone_without_ids(node)   a deep copy, nids 0, the first `id` of every
//                             element dropped, attributes and tag ends
//                             rewritten in plain form;
//   find_element_by_id(root, id)  the first element in pre-order (root
//                             included) whose `id` equals the text exactly.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

// An attribute name and its value.
using AttrPair = std::pair<std::string, std::string>;

// Space, tab, line feed, vertical tab, form feed or carriage return.
inline bool is_markup_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// A new attribute: one leading blank, double quotes, no raw text, dirty, so
// the writer composes it from its fields.
Attr attr_from_pair(std::string_view name, std::string_view value);

// Like clone_without_ids, but every "data-norv-nid" attribute (any prefix, all
// occurrences) is removed instead and `id` attributes stay. For markup that
// leaves the document with its internal references intact.
Node clone_without_nids(const Node& node);

// True when the `class` attribute holds `token` as a whole blank-separated
// word. False for an empty class or token.
bool has_class_token(const Node& node, std::string_view token);

// The text without leading and trailing blanks.
std::string trim_blanks(std::string_view text);

// Appends one blank (only when `text` is not empty) and then `piece`.
void append_with_space(std::string& text, std::string_view piece);

// One number of a generated transform list: rounded to three decimals
// (halves up), "0" for non-finite values and for zero (never "-0"), whole
// values below 1e21 without decimals, others in the shortest "%g" form that
// reads back exactly ("0.333", "12345.679", "1e+21").
std::string format_transform_number(double x);

// Trimmed and ASCII lower-cased; a four-character "#rgb" is widened to
// "#rrggbb". No check that the digits are hexadecimal. For comparing the
// colours of brush artwork.
std::string normalize_color_text(std::string_view text);

}  // namespace svgscene
