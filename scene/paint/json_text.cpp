/*
 * Converts between raw text and the bodies of JSON strings. The writing functions all end in
 * append_json_escaped, which asks valid_utf8_sequence_length how many bytes may be copied as they
 * are. Reading goes the other way in one pass and joins surrogate pairs as it meets them. Both
 * directions append to the caller's string and do not clear it.
 */
#include "scene/paint/json_text.h"

#include "scene/core/text_chars.h"
#include "scene/core/text_codecs.h"  // append_utf8

namespace svgscene {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The code unit of a "\uXXXX" escape whose backslash is at `i`; -1 when the
// text there is not one.
long escaped_unit(std::string_view t, std::size_t i) {
  // The length test comes first so that the reads after it stay inside the text, also when the
  // position is at or past the end.
  if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int d = hex_digit_value(t[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool is_high_surrogate(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// The position must be inside the text. The first byte fixes the length and narrows the range of
// the second byte, which is enough to reject overlong forms, surrogates and values that are too
// large. For example, ED A0 80 would encode U+D800 and fails because A0 is above 9F.
std::size_t valid_utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

void append_json_escaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = valid_utf8_sequence_length(text, i);
      if (n == 0) {
        // Moves on by a single byte, so valid text after a broken sequence is not swallowed. A
        // cut-off E2 82 gives two replacement characters, one for each byte.
        out += kReplacement;
        ++i;
      } else {
        out += text.substr(i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
}

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_json_escaped(out, text);
  return out;
}

void write_json_string_utf8(std::ostream& out, std::string_view text) {
  std::string s = "\"";
  s.reserve(text.size() + 2);
  append_json_escaped(s, text);
  s += '"';
  out << s;
}

std::size_t read_json_string_body(std::string_view t, std::size_t start, std::string& out) {
  std::size_t i = start;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    const long unit = escaped_unit(t, i);
    if (unit < 0) {
      // Any other escape: the character itself (nothing at the very end).
      if (i + 1 < t.size()) out += t[i + 1];
      // This may step past the end after a lone final backslash; the loop then stops and the
      // text's size is returned.
      i += 2;
      continue;
    }
    i += 6;
    if (is_high_surrogate(unit)) {
      const long low = escaped_unit(t, i);
      if (is_low_surrogate(low)) {
        append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        i += 6;
      } else {
        out += kReplacement;
      }
    } else if (is_low_surrogate(unit)) {
      out += kReplacement;
    } else {
      append_utf8(out, static_cast<char32_t>(unit));
    }
  }
  return t.size();
}

}  // namespace svgscene
