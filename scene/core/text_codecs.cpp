/*
 * Converts text to and from its XML, JSON and base64 forms, and turns character advances into
 * caret positions. Nothing is kept between calls. For a numeric reference, decode_entities gets
 * the value from numeric_reference, filters it, and only then lets append_utf8 write the bytes.
 * Bad input is reported through a flag by read_json_string and through the return value by
 * base64_decode.
 */
#include "scene/core/text_codecs.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "scene/core/number_text.h"
#include "scene/core/text_chars.h"
#include "util/base64.h"

namespace svgscene {

// The lead byte carries the length mark and the top bits, and each following byte carries six
// more: U+20AC gives E2 82 AC. Surrogates are not filtered here, so decode_entities tests for them
// before calling.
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

// The code point of a numeric reference name ("#65", "#x41"); 0 when the
// name is not one. Names are at most 11 bytes, so the value cannot overflow.
std::uint64_t numeric_reference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return 0;
  std::uint64_t v = 0;
  if (name[1] == 'x' || name[1] == 'X') {
    // "#x" without digits would otherwise skip the loop; returning 0 makes the caller keep the
    // text as written.
    if (name.size() < 3) return 0;
    for (char c : name.substr(2)) {
      const int h = hex_digit_value(c);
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
    // The distance of 12 limits the name to 11 bytes, the bound numeric_reference relies on
    // against overflow.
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
        // Resuming after the semicolon means decoded output is not scanned again: "&amp;lt;"
        // becomes "&lt;", not "<".
        i = semi + 1;
        continue;
      }
      const std::uint64_t cp = numeric_reference(name);
      // Surrogates and code points beyond Unicode have no UTF-8 form: the
      // reference is kept as written rather than producing invalid bytes.
      const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
      if (cp != 0 && cp <= 0x10FFFF && !surrogate) {
        append_utf8(out, static_cast<char32_t>(cp));
        i = semi + 1;
        continue;
      }
    }
    // Only the ampersand is consumed, so a reference starting inside the rejected stretch is still
    // found: "&&lt;" becomes "&<".
    out.push_back('&');
    ++i;
  }
  return out;
}

std::string escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string text_json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string read_json_string(std::string_view text, std::size_t& pos, bool& ok) {
  ok = false;
  if (pos >= text.size() || text[pos] != '"') return {};
  std::string out;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // The sole write to pos, reached only at the closing quote, so a failed read leaves the
      // caller's position alone.
      pos = i + 1;
      ok = true;
      return out;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the last character has nothing to escape and no closing quote can follow, so
    // the read fails.
    if (++i >= text.size()) break;
    switch (const char e = text[i]) {
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      default: out.push_back(e);  // '"', '/', '\\' and anything else stand for themselves
    }
  }
  return {};
}

std::string base64_encode(std::string_view bytes) { return kb::base64_encode(bytes); }

bool base64_decode(std::string_view text, std::string& out) {
  static constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
  }();
  // The output is cleared before the input is read, so text must not be a view of out.
  out.clear();
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=') continue;
    // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
    const int v = kValues[static_cast<unsigned char>(c)];
    if (v < 0) {
      out.clear();
      return false;
    }
    // At most 12 bits are pending here, so the 24-bit mask drops only bits already written. For
    // "TW" the values 19 and 22 give 1238; shifting right by 4 yields 77, "M", and four bits wait
    // for the next character.
    acc = ((acc << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

std::string format_number_6(double x) {
  return format_fixed_trimmed(x, 6);
}

TextMetrics metrics_from_advances(const std::vector<double>& advances, double start_x, double top, double height) {
  TextMetrics m;
  m.top = top;
  m.height = height;
  m.caretX.reserve(advances.size() + 1);
  double x = start_x;
  // The start is stored before any advance, so there is one caret more than advances: start 10
  // with advances 5 and 7 gives 10, 15, 22, and an empty line still has one caret.
  m.caretX.push_back(x);
  for (const double a : advances) {
    x += a;
    m.caretX.push_back(x);
  }
  return m;
}

}  // namespace svgscene
