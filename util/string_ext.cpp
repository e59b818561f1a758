/*
 * Text helpers that work on raw UTF-8 bytes: trimming, filtering, hashing, Base64 and guessing an
 * encoding. Trimming rests on two scanners that recognise white space by its byte patterns,
 * forwards and backwards. The UTF-8 check serves both the Base64 decoder, which refuses other
 * bytes, and the encoding guess, which tries its tests from the most to the least certain.
 */
#include "util/string_ext.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "util/base64.h"

namespace {

// Length of the white-space character at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  auto rest = s.substr(i);
  if (rest.starts_with("\xc2\x85") || rest.starts_with("\xc2\xa0")) return 2;  // NEL, NBSP
  // U+2000 to U+200A, U+2028, U+2029 and U+202F all begin with E2 80, so the third byte decides.
  if (rest.size() >= 3 && static_cast<unsigned char>(rest[0]) == 0xe2 && static_cast<unsigned char>(rest[1]) == 0x80) {
    unsigned char t = static_cast<unsigned char>(rest[2]);
    if ((t >= 0x80 && t <= 0x8a) || t == 0xa8 || t == 0xa9 || t == 0xaf) return 3;  // spaces, LS, PS, NNBSP
  }
  // U+1680, U+205F and U+3000.
  if (rest.starts_with("\xe1\x9a\x80") || rest.starts_with("\xe2\x81\x9f") || rest.starts_with("\xe3\x80\x80"))
    return 3;
  return 0;
}

// Length of the white-space character ending at s[end-1], or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  // The match must end exactly at end. For "a" followed by C2 A0, length 1 sees a lone A0 and
  // fails, then length 2 finds the no-break space.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return len;
  return 0;
}

}  // namespace

std::string removeNonAlpha(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // ICU's macro indexes with int32_t, so the length is capped rather than left to wrap.
  const int32_t n = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c = 0;
    // Moves i past the character, or past the ill-formed bytes with c negative, so the loop
    // advances either way.
    U8_NEXT(bytes, i, n, c);
    if (c < 0) continue;  // not UTF-8
    // The N categories hold more than decimal digits: "½" stays too.
    if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
  }
  return out;
}

std::string kb_trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e) {
    std::size_t n = space_at(text, b);
    if (!n) break;
    b += n;
  }
  // Stopping at b means that text made up of white space alone, used up by the first loop, gives
  // an empty string.
  while (e > b) {
    std::size_t n = space_before(text, e);
    if (!n) break;
    e -= n;
  }
  return std::string(text.substr(b, e - b));
}

std::string md5_hash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: byte 0x3f gives "3f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string to_base64(std::string_view text) { return kb::base64_encode(text); }

std::optional<std::string> from_base64(std::string_view text) {
  auto bytes = kb::base64_decode(text);
  if (!bytes || !kb::is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

std::string kb_localized(std::string_view key, std::string_view, std::string_view, std::string_view value,
                         std::string_view) {
  return std::string(value.empty() ? key : value);
}

namespace kb {
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Code points 0x80 to 0xFF take two bytes: 0xE9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      // Documents are mostly ASCII: skip it eight bytes at a time.
      ++i;
      while (i + 8 <= s.size()) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        // A set top bit in any of the eight bytes means non-ASCII, whatever the machine's byte
        // order. i stays at the start of that word, and the outer loop looks at it byte by byte.
        if (word & 0x8080808080808080ull) break;
        i += 8;
      }
      continue;
    }
    // C0 and C1 could only start overlong forms of ASCII, and leads above F4 would pass U+10FFFF.
    // n counts the continuation bytes.
    if (c >= 0xc2 && c <= 0xdf) { n = 1; cp = c & 0x1f; }
    else if (c >= 0xe0 && c <= 0xef) { n = 2; cp = c & 0x0f; }
    else if (c >= 0xf0 && c <= 0xf4) { n = 3; cp = c & 0x07; }
    else return false;
    if (i + n >= s.size()) return false;  // truncated sequence
    for (std::size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3f);
    }
    // Rejects overlong forms, values out of range and surrogates: E0 80 AF decodes to 0x2F, which
    // is below 0x800, so it fails.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n + 1;
  }
  return true;
}
}  // namespace kb

std::optional<kb_string_encoding> stringEncoding(std::string_view b) {
  if (b.empty()) return std::nullopt;
  if (b.starts_with("\xef\xbb\xbf")) return kb_string_encoding::utf8;
  if (b.starts_with("\xff\xfe")) return kb_string_encoding::utf16LittleEndian;
  if (b.starts_with("\xfe\xff")) return kb_string_encoding::utf16BigEndian;
  // A zero byte rules out ASCII here and UTF-8 below, since ASCII text stored as UTF-16 would
  // otherwise pass for either.
  bool ascii = true;
  for (char c : b)
    if (static_cast<unsigned char>(c) >= 0x80 || c == 0) ascii = false;
  if (ascii) return kb_string_encoding::ascii;
  if (b.find('\0') == std::string_view::npos && kb::is_valid_utf8(b)) return kb_string_encoding::utf8;
  if (b.size() % 2 == 0) {
    std::size_t even_zero = 0, odd_zero = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (b[i] == 0) (i % 2 ? odd_zero : even_zero)++;
    std::size_t half = b.size() / 2;
    // Zeros must fill at least half of one side and be absent from the other. The bytes 68 00 69
    // 00 give odd_zero 2, even_zero 0 and half 2, hence little-endian.
    if (odd_zero * 2 >= half && even_zero == 0) return kb_string_encoding::utf16LittleEndian;
    if (even_zero * 2 >= half && odd_zero == 0) return kb_string_encoding::utf16BigEndian;
  }
  return kb_string_encoding::isoLatin1;
}

bool kb_is_directory(const std::filesystem::path& p) {
  // The error_code overload returns false on failure instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}
