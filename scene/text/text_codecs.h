#pragma once
// Small byte-oriented codecs shared by the text engine.
#include <string>
#include <string_view>

namespace svgscene {

// The text with character references (decimal "&#65;", hexadecimal "&#x41;")
// and the five predefined entities replaced. Anything not recognised, a
// reference to code point 0 or beyond U+10FFFF included, stays as written.
std::string decode_entities(std::string_view text);

// Appends a code point as UTF-8 (one to four bytes); values above U+10FFFF
// append nothing.
void append_utf8(std::string& out, char32_t cp);

}  // namespace svgscene
