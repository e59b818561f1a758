/*
 * Supplies the refusals a photo model gives when asked for a new document, and turns text into
 * colours and byte counts into text. The colour functions share one path: trim the ends, deal with
 * the number sign, then read exactly six characters. They differ in whether the sign is required
 * and in what a failed read yields.
 */
#include "docmanager/photo_model.h"
#include "scene/core/text_chars.h"

#include <charconv>

namespace docmanager {

bool PhotoModel::newDocument(std::int64_t, std::int64_t, double, NorvPhotoMode, NorvPhotoContents, std::uint32_t,
                             std::optional<std::string>* error) {
  // Clears any message left from an earlier call, so the caller sees a refusal without a reason.
  if (error) error->reset();
  return false;
}

bool NoPhotoDocumentModel::newDocument(std::int64_t, std::int64_t, double, NorvPhotoMode, NorvPhotoContents,
                                       std::uint32_t, std::optional<std::string>* error) {
  if (error) *error = std::string(kMessage);
  return false;
}

// ---------------------------------------------------------------------------
// Colour texts
// ---------------------------------------------------------------------------

namespace {

std::string_view trim_blanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// Exactly six characters that read as a hexadecimal number (one leading
// "+" allowed, as the platform's scanner does).
std::optional<std::uint32_t> six_hex(std::string_view t) {
  if (t.size() != 6) return std::nullopt;
  // The sign counts towards the six characters: "+0ff00" leaves five digits and reads as 0x00FF00.
  if (t.front() == '+') t.remove_prefix(1);
  std::uint32_t v = 0;
  for (char c : t) {
    const int d = svgscene::hex_digit_value(c);
    if (d < 0) return std::nullopt;
    // At most six digits get here, so the value stays within 24 bits and cannot overflow.
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

std::optional<std::uint32_t> parse_photo_hex(std::string_view text) {
  std::string_view t = trim_blanks(text);
  // The sign is optional here, while isValidHexColor demands it: "ff8000" parses but is not valid.
  if (!t.empty() && t.front() == '#') t.remove_prefix(1);
  return six_hex(t);
}

}  // namespace

bool isValidHexColor(std::string_view text) {
  std::string_view t = trim_blanks(text);
  if (t.empty() || t.front() != '#') return false;
  return six_hex(t.substr(1)).has_value();
}

// White is also a legitimate result, so the return value alone does not reveal a failed read.
std::uint32_t parseHexColorOrWhite(std::string_view text) { return parse_photo_hex(text).value_or(0xFFFFFFu); }

std::uint32_t parseHexColorOrBlack(std::string_view text) { return parse_photo_hex(text).value_or(0x000000u); }

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------

std::string photo_size_text(std::int64_t bytes) {
  // Not printf: the program runs under the user's C locale, which may write
  // a decimal comma.
  auto fixed = [](double v, int digits, const char* unit) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr) + unit;
  };
  const double k = static_cast<double>(bytes) / 1024.0;
  // The unit changes at 1000, not 1024, which keeps the number short: 1024000 bytes is exactly
  // 1000 K, so it goes on to 0.977 M and shows as "1.0M".
  if (k < 1000) return fixed(k, 1, "K");
  const double m = k / 1024.0;
  if (m < 1000) return fixed(m, 1, "M");
  return fixed(m / 1024.0, 2, "G");
}

}  // namespace docmanager
