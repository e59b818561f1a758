/*
 * Converts character references in markup text to UTF-8 in a single left-to-right pass. The
 * decoder tries the five named entities first, then a numeric reference, whose value goes through
 * the UTF-8 encoder. Replaced text is not scanned again, so "&amp;lt;" becomes "&lt;" and stays
 * that way.
 */
#include "scene/text/text_codecs.h"

#include <cstdint>

namespace svgscene {

// The range picks the sequence length, and the bits are split into groups of six from the low end.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of a numeric reference name ("#65", "#x41"); 0 when the
// name is not one. Names are at most 11 bytes, so the value cannot overflow.
std::uint64_t numeric_reference(std::string_view name) {
  // Zero doubles as the failure value, so the caller needs one test for malformed names and for a
  // reference to code point 0. A bare "#" or "#x" has no digits and fails too.
  if (name.size() < 2 || name[0] != '#') return 0;
  std::uint64_t v = 0;
  if (name[1] == 'x' || name[1] == 'X') {
    if (name.size() < 3) return 0;
    for (char c : name.substr(2)) {
      const int h = hex_value(c);
      if (h < 0) return 0;
      v = v * 16 + static_cast<std::uint64_t>(h);
    }
    return v;
  }
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  // The input size is enough, because a reference is longer than the bytes it stands for.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t semi = text.find(';', i + 1);
    // The distance counts the ampersand, so 12 admits names of up to 11 bytes; this bound is what
    // numeric_reference relies on against overflow.
    if (semi != std::string_view::npos && semi - i <= 12) {
      const std::string_view name = text.substr(i + 1, semi - i - 1);
      const char* named = name == "lt"     ? "<"
                          : name == "gt"   ? ">"
                          : name == "amp"  ? "&"
                          : name == "quot" ? "\""
                          : name == "apos" ? "'"
                                           : nullptr;
      if (named) {
        out.append(named);
        i = semi + 1;
        continue;
      }
      const std::uint64_t cp = numeric_reference(name);
      // A code point beyond Unicode has no UTF-8 form: kept as written.
      if (cp != 0 && cp <= 0x10FFFF) {
        append_utf8(out, static_cast<char32_t>(cp));
        i = semi + 1;
        continue;
      }
    }
    // Only the ampersand is copied and scanning resumes right after it, so a reference further on
    // is still found: "&x&lt;" gives "&x<".
    out.push_back('&');
    ++i;
  }
  return out;
}

}  // namespace svgscene
