// Index helpers of edited text.
#include "canvas/text/text_units.h"

#include <algorithm>

#include "util/string_ext.h"

namespace canvas {

// "aé" gives 0, 1, 3. A stray continuation byte counts as a character of its own, so the loop
// always moves forward.
std::vector<std::size_t> utf8_code_point_bounds(std::string_view t) {
  std::vector<std::size_t> out{0};
  std::size_t i = 0;
  while (i < t.size()) {
    const unsigned char b = static_cast<unsigned char>(t[i]);
    const std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    i = std::min(i + len, t.size());
    out.push_back(i);
  }
  return out;
}

namespace {

// UTF-16 units of a valid UTF-8 text: one per code point, two for those
// outside the basic plane (4-byte sequences).
std::int64_t units_of_valid(std::string_view t) {
  std::int64_t n = 0;
  for (unsigned char b : t) {
    // Continuation bytes add nothing; the lead byte has already counted the whole character.
    if ((b & 0xC0) == 0x80) continue;
    n += (b & 0xF8) == 0xF0 ? 2 : 1;
  }
  return n;
}

}  // namespace

std::int64_t utf16_length_of_prefix(std::string_view t, std::size_t bytes) {
  const std::string_view p = t.substr(0, std::min(bytes, t.size()));
  // A prefix that ends inside a character is not valid either: one byte of "é" returns 1 by this
  // path.
  if (!kb::is_valid_utf8(p)) return static_cast<std::int64_t>(p.size());
  return units_of_valid(p);
}

// With a 4-byte character first, asking for 1 unit returns 4: the count jumps from 0 to 2 and the
// loop stops after the whole character.
std::size_t utf8_bytes_of_utf16_prefix(std::string_view t, std::int64_t units) {
  if (units <= 0) return 0;
  std::int64_t n = 0;
  std::size_t i = 0;
  while (i < t.size() && n < units) {
    const unsigned char b = static_cast<unsigned char>(t[i]);
    const std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    n += len == 4 ? 2 : 1;
    i = std::min(i + len, t.size());
  }
  return i;
}

std::string drop_control_bytes(std::string_view text, bool keepLineFeed) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    // Bytes from 128 up pass through, so multi-byte characters stay whole.
    if (b == 127 || (b < 32 && !(keepLineFeed && b == '\n'))) continue;
    out.push_back(ch);
  }
  return out;
}

std::string filter_pasted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\t') {
      out.push_back(' ');
    } else if (b == '\n') {
      out.push_back('\n');
    } else if (b == '\r') {
      out.push_back('\n');
      // The line feed of a CR LF pair is skipped, or one line break would become two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (b < 32 || b == 127) {
      continue;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A limit of 1 on "é" gives 0, as half a character is never kept. A limit at or past the end
// returns the full size without looking at any byte.
std::size_t utf8_cut(std::string_view text, std::size_t limit) {
  std::size_t cut = std::min(limit, text.size());
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace canvas
