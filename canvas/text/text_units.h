#pragma once
// Index helpers of edited text: code point boundaries read from UTF-8 lead
// bytes, UTF-16 lengths, and the control-byte filters of typed and pasted
// text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace canvas {

// 0, the start of every code point after the first (a lead byte 110xxxxx
// spans 2 bytes, 1110xxxx 3, 11110xxx 4, anything else 1; each boundary
// clamped to the length), and the length.
std::vector<std::size_t> utf8_code_point_bounds(std::string_view text);
// UTF-16 units of the first `bytes` bytes; the byte count itself when they
// are not valid UTF-8.
std::int64_t utf16_length_of_prefix(std::string_view text, std::size_t bytes);
// UTF-16 units of a whole text (the byte count when it is not valid UTF-8).
inline std::int64_t utf16_length(std::string_view text) { return utf16_length_of_prefix(text, text.size()); }
// The number of bytes of the first `units` UTF-16 units (clamped to the
// text); a unit inside a character ends after that character.
std::size_t utf8_bytes_of_utf16_prefix(std::string_view text, std::int64_t units);
// Drops bytes below 32 and 127; keeps line feeds when asked.
std::string drop_control_bytes(std::string_view text, bool keepLineFeed);
// Pasted text: tab to space, CR and CR LF to LF, other control bytes and 127
// dropped.
std::string filter_pasted_text(std::string_view text);
// Cuts at most `limit` bytes, moved back off UTF-8 continuation bytes.
std::size_t utf8_cut(std::string_view text, std::size_t limit);

}  // namespace canvas
