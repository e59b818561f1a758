/*
 * Writes JSON on one line, trims text and repairs broken UTF-8; the helpers share no state, and
 * mcpRepairUTF8 walks its input with utf8_sequence_at only when the check of the whole text fails.
 */
#include "mcp/mcp_text.h"

#include <cstdint>

#include "util/string_ext.h"

namespace mcp {

std::string mcpCompact(const kb::Json& value) {
  try {
    return value.dump(-1, ' ', false, kb::Json::error_handler_t::replace);
  } catch (...) {
    return "{}";
  }
}

// The result is a view into the argument, so it must not outlive the caller's text.
std::string_view mcpTrim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const std::size_t b = text.find_first_not_of(kBlank);
  // Blank text has to leave here: substr with npos as its start would throw.
  if (b == std::string_view::npos) return {};
  const std::size_t e = text.find_last_not_of(kBlank);
  return text.substr(b, e - b + 1);
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8_sequence_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t min;
  std::uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    n = 2, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // min refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogate halves and values above
  // U+10FFFF are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string mcpRepairUTF8(std::string_view bytes) {
  if (kb::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    if (std::size_t n = utf8_sequence_at(bytes, i)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // Gives up a single byte, so in E2 41 the A after the stray lead byte survives.
      ++i;
    }
  }
  return out;
}

}  // namespace mcp
