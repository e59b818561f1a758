#pragma once
// Forgiving, loss-free reader of SVG (or any XML-like) text.
//
// Every byte of the input lands in exactly one place of the tree (a node's
// `text`, an element's `name`, an attribute's source text, an element's
// `tail` or `close_text`), so writing an unedited tree gives the input back,
// whatever the input. A "<" that cannot open markup ("a < b" in a script) is
// text; a "/", "=" or quoted ">" where an attribute name should start is
// kept in front of the next attribute (or in the tail).
//
// No validation, no namespace or DTD processing (entity definitions in a
// DOCTYPE are kept as text and never expanded), no character-set conversion:
// the text is bytes. Reading never fails; malformed markup is kept as found
// and only counted. Time is linear in the input and nesting depth is limited
// only by memory.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "scene/core/node.h"

namespace svgscene {

Document parse_document(std::string_view text);
Document parse_document(const char* text);
// Takes the text over instead of copying from it: the tree's long texts
// (attribute values, character data) view it, and it is freed when the last
// of them is changed or gone.
Document parse_document(std::string&& text);

// How a reader lays out what it reads (never what it reads).
struct ReadOptions {
  // Free room every element's attribute list is read with, for attributes
  // the caller will add to every element (an editor's node keys): adding
  // them then moves no list, which on a large drawing would leave a whole
  // second set of lists behind as freed holes.
  std::size_t attr_room = 0;
};
Document parse_document(std::string&& text, const ReadOptions& options);
Document parse_document(std::string_view text, const ReadOptions& options);

// Where a truncated text stops: the line (from 1) on which it ends when
// elements are still open there, as in a file cut off while it was written;
// nothing for a text whose elements all close.
std::optional<std::size_t> truncated_at_line(std::string_view text);

// Decodes the five predefined entities (&quot; &apos; &lt; &gt; &amp;) in one
// left-to-right pass; any other "&" is copied unchanged.
std::string unescape_attr_value(std::string_view text);

}  // namespace svgscene
