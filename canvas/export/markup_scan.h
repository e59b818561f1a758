#pragma once
// Markup scanning without a tree, for passes that rewrite SVG text in place:
// start tags with the byte positions of every attribute, style elements with
// their sheets, and text edits expressed in offsets of the unchanged input,
// applied all at once at the end so that every byte nobody edits passes
// through unchanged.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svgexport {

// Space, tab, line feed, form feed and carriage return (not vertical tab).
constexpr bool is_markup_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

struct ScannedAttr {
  std::string name;   // as written, prefix included
  std::string value;  // as written, without quotes, entities not decoded
  std::size_t name_start = 0;
  std::size_t attr_end = 0;     // after the closing quote of a quoted value
  std::size_t value_start = 0;  // 0 when there is no value
  std::size_t value_end = 0;    // 0 when there is no value
  bool quoted = false;
};

struct ScannedTag {
  std::string name;  // as written, prefix included
  std::size_t start = 0;      // the "<"
  std::size_t end = 0;        // after the ">"
  std::size_t attrs_end = 0;  // the "/" of "/>" or the ">": where new attributes go
  bool self_closing = false;
  std::vector<ScannedAttr> attrs;
};

struct StyleBlock {
  std::size_t start = 0;  // the "<" of the start tag
  std::size_t end = 0;    // after the end tag
  std::string css;
};

// A style element whose end tag never comes. It is not a block: removing it
// would delete the rest of the document.
struct UnclosedStyle {
  std::size_t start = 0;
};

struct MarkupScan {
  std::vector<ScannedTag> tags;
  std::vector<StyleBlock> styles;
  std::vector<UnclosedStyle> unclosed_styles;
};

// Replace bytes [start, end) of the text the edits were collected from.
struct TextEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string replacement;
};

// The first ">" at or after `from` outside a quoted run ("..." or '...'),
// or npos.
std::size_t find_tag_close(std::string_view text, std::size_t from);
// After the first ">" at bracket depth 0 from `from` ("[" counts up, "]"
// down, never below 0), or npos: the end of a "<!" declaration.
std::size_t skip_declaration(std::string_view text, std::size_t from);
// The end of a tag name: whitespace, "/" or ">".
constexpr bool is_tag_name_end(char c) { return is_markup_space(c) || c == '/' || c == '>'; }

// Removes leading and trailing markup whitespace in place.
void trim_ws(std::string& s);
std::string_view trim_ws_view(std::string_view s);

// The attributes between the end of a tag name and the tag's attrs_end.
std::vector<ScannedAttr> scan_attributes(std::string_view text, std::size_t from, std::size_t to);

// For the "<" at `p` that opens a comment, CDATA section, processing
// instruction or declaration: the position after it (npos when it is not
// closed). nullopt when `p` opens a start or end tag.
std::optional<std::size_t> skip_non_tag(std::string_view text, std::size_t p);

// Reads the start tag whose "<" is at `p` into `tag`; false when the tag is
// cut off (no name or no closing ">").
bool scan_start_tag(std::string_view text, std::size_t p, ScannedTag& tag);

// Start tags (every one, style tags included) and style elements. Comments,
// CDATA sections, processing instructions, declarations and end tags are
// stepped over; a construct that never closes ends the scan. Nothing inside
// a closed style element is read as markup.
MarkupScan scan_start_tags(std::string_view text);

// Removes the attribute and one whitespace byte before it.
TextEdit attribute_removal(std::string_view text, const ScannedAttr& attr);

// Applies non-overlapping edits from the highest offset down; an edit whose
// range does not fit the text is skipped.
std::string apply_text_edits(std::string_view text, std::vector<TextEdit> edits);

}  // namespace svgexport
