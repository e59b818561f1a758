#pragma once
// Builders for the elements that freehand drawing creates from scratch
// (pencil strokes, spray strokes, brush strokes): nodes and attribute records
// made from names and values, attributes set on a node being built, and two
// tests that pick a usable paint colour.
//
// Built nodes carry no node id; the scene assigns one when a transaction
// inserts them. Their attributes are marked dirty, so the writer writes each
// as ` name="value"`.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/path/coord_format.h"  // stroke_number_text

namespace svgscene {

// Ordered (name, value) pairs.
using AttrPairs = std::vector<std::pair<std::string, std::string>>;

// lead " ", the name, has_value, double quotes, the value, no raw text, dirty.
Attr new_attr(std::string_view name, std::string_view value);

// An element with an opening and a closing tag ("<g ...>" ... "</g>"), one
// new attribute per pair in the given order, no children.
Node new_element(std::string_view tag, const AttrPairs& attrs);

// The same written as one self-closing tag ("<circle .../>").
Node new_empty_element(std::string_view tag, const AttrPairs& attrs);

// For each pair in order: the attribute whose qualified name equals the
// pair's name byte for byte gets the value (keeping its place, blanks and
// quote); otherwise a new attribute is appended. For detached nodes being
// built: nothing is recorded for undo.
void apply_attributes(Node& element, const AttrPairs& attrs);

// True when the colour, trimmed of tab, line feed, vertical tab, form feed,
// carriage return and blank and lower-cased, is empty, "none" or
// "transparent".
bool is_no_paint(std::string_view colour);

// `primary`, unless it is empty or exactly "none"; then `fallback`, unless
// that is empty or exactly "none" too; then "#000000". Exact comparisons, no
// trimming or case folding.
std::string pick_spray_fill(std::string_view primary, std::string_view fallback);

}  // namespace svgscene
