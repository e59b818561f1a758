#pragma once
// Small value functions of the text engine's style code: the six-decimal
// number text, attribute and inline-style lookups, copying an attribute into
// a character style, the font-size text of a style map, and two JSON token
// readers that report failure through a flag the caller keeps.
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/text/char_styles.h"

namespace svgscene {

// "0" for zero and NaN; else "%.6f" with trailing zeros and point removed. A
// negative value that rounds to zero keeps its sign ("-0").
std::string format_decimal6(double value);

// The attribute's non-empty value, else `fallback`.
std::string attr_or(const Node* node, std::string_view name, std::string_view fallback);

// The property's non-empty value from the node's style attribute (exact,
// case-sensitive names; no escapes or comments), else the attribute of that
// name, else empty.
std::string style_or_attr(const Node* node, std::string_view property);

// Stores the attribute's value under `key` when it is non-empty.
void copy_attr_to_style(const Node& node, CharStyle& style, std::string_view name, const std::string& key);

// A trailing "px" is dropped from `text` itself; the leading number of what
// remains (0 when none) written with two decimals.
std::string normalize_font_size(std::string& text);

// JSON tokens after white space. On failure `ok` is cleared (never set); the
// string reader then answers empty, the integer reader 0. The string reader
// decodes \t \r \n \" \/ \\ and keeps any other escaped character as itself
// (no \u decoding); the integer reader converts the run of '-' and digits as
// strtol does.
std::string json_read_string(JsonCursor& cursor, bool& ok);
std::int64_t json_read_int(JsonCursor& cursor, bool& ok);

}  // namespace svgscene
