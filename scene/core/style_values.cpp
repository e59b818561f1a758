/*
 * Turns the text of style values into numbers: plain or percent values, colour names, font
 * variation axes, font stretch and four-character font tags. Unusable input is reported through
 * the result, as the caller's fallback, an empty optional or list, false or 0. Font variation
 * parsing relies on the tag packing at the end to reject malformed axis names.
 */
#include "scene/core/style_values.h"

#include "scene/core/css_colors.h"
#include "scene/core/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace svgscene {

double parse_number_or_percent(std::string_view text, double fallback) {
  const std::string t = trim_whitespace(text);
  if (t.empty()) return fallback;
  auto v = leading_number(t);
  if (!v) return fallback;
  // The sign is looked for only at the end of the trimmed text: "50%" gives 0.5 and "150%" gives
  // 1.5, with no clamping.
  if (t.back() == '%') return *v / 100.0;
  return *v;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<std::uint32_t> named_color(std::string_view lower_name) { return css3_named_color(lower_name); }

std::vector<FontVarAxis> parse_font_variation_settings(std::string_view text) {
  std::vector<FontVarAxis> out;
  std::string compact;
  for (char ch : text)
    if (!is_ascii_space(ch)) compact.push_back(ch);
  // This copy serves only to spot the keywords. The loop below reads the original text, because
  // tags keep their case and a quoted tag may contain blanks.
  compact = ascii_lower(compact);
  if (compact.empty() || compact == "normal" || compact == "initial" || compact == "inherit" ||
      compact == "unset" || compact == "revert" || compact == "none")
    return out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Each round reads one tag, its value and the comma after it. A stray comma yields an empty tag
  // and value and is then stepped over, so the loop still advances.
  while (i < n) {
    while (i < n && is_ascii_space(text[i])) ++i;
    if (i >= n) break;
    std::string tag;
    bool unclosed = false;
    if (text[i] == '"' || text[i] == '\'') {
      const char q = text[i++];
      const std::size_t close = text.find(q, i);
      if (close == std::string_view::npos) {
        // With no closing quote the rest of the text becomes the tag; it has no value, so the
        // entry is dropped below.
        tag = std::string(text.substr(i));
        i = n;
        unclosed = true;
      } else {
        tag = std::string(text.substr(i, close - i));
        i = close + 1;
      }
    } else {
      const std::size_t s = i;
      while (i < n && !is_ascii_space(text[i]) && text[i] != ',') ++i;
      tag = std::string(text.substr(s, i - s));
    }
    std::string value;
    if (!unclosed) {
      while (i < n && is_ascii_space(text[i])) ++i;
      const std::size_t s = i;
      while (i < n && !is_ascii_space(text[i]) && text[i] != ',') ++i;
      value = std::string(text.substr(s, i - s));
      while (i < n && is_ascii_space(text[i])) ++i;
      if (i < n && text[i] == ',') ++i;
    }
    const std::uint32_t t = font_tag_from_text(tag);
    // A bad entry is skipped by itself, and the axes around it are kept.
    if (t == 0 || value.empty()) continue;
    auto v = leading_number(value);
    if (!v) continue;
    auto it = std::find_if(out.begin(), out.end(), [t](const FontVarAxis& a) { return a.tag == t; });
    // A repeated tag takes the later value but keeps its first place: "wght" 400, "wdth" 90,
    // "wght" 700 gives wght 700, then wdth 90.
    if (it != out.end())
      it->value = static_cast<float>(*v);
    else
      out.push_back({t, static_cast<float>(*v)});
  }
  return out;
}

// Writes `width_class` and `percent` only when it returns true. The class is the 1-based place in
// the table, so "condensed" gives 3 and 75.
bool parse_font_stretch(std::string_view text, int& width_class, double& percent) {
  static constexpr std::array<std::pair<std::string_view, double>, 9> kStretch{{
      {"ultra-condensed", 50},
      {"extra-condensed", 62.5},
      {"condensed", 75},
      {"semi-condensed", 87.5},
      {"normal", 100},
      {"semi-expanded", 112.5},
      {"expanded", 125},
      {"extra-expanded", 150},
      {"ultra-expanded", 200},
  }};
  std::string compact;
  for (char ch : text)
    if (!is_ascii_space(ch)) compact.push_back(ch);
  compact = ascii_lower(compact);
  if (compact.empty()) return false;
  // Removing white space turns "Semi Condensed" into "semicondensed", so the
  // keywords are also matched with their hyphens left out.
  auto without_hyphens = [](std::string_view s) {
    std::string out;
    for (char ch : s)
      if (ch != '-') out.push_back(ch);
    return out;
  };
  const std::string bare = without_hyphens(compact);
  for (std::size_t k = 0; k < kStretch.size(); ++k) {
    if (compact == kStretch[k].first || bare == without_hyphens(kStretch[k].first)) {
      width_class = static_cast<int>(k) + 1;
      percent = kStretch[k].second;
      return true;
    }
  }
  if (compact.back() == '%') {
    auto v = leading_number(compact);
    if (v && *v > 0 && std::isfinite(*v)) {
      int best = 1;
      double best_d = std::fabs(*v - kStretch[0].second);
      for (std::size_t k = 1; k < kStretch.size(); ++k) {
        const double d = std::fabs(*v - kStretch[k].second);
        // The strict comparison sends a tie to the narrower class: 56.25% lies 6.25 from both 50
        // and 62.5 and gets class 1. For 80% the nearest is 75, so the class is 3, while `percent`
        // stays 80.
        if (d < best_d) {
          best_d = d;
          best = static_cast<int>(k) + 1;
        }
      }
      width_class = best;
      percent = *v;
      return true;
    }
  }
  return false;
}

std::string font_tag_to_text(std::uint32_t tag) {
  // 0 stands for no tag, matching what font_tag_from_text returns on failure.
  if (tag == 0) return {};
  std::string s(4, ' ');
  s[0] = static_cast<char>((tag >> 24) & 0xFF);
  s[1] = static_cast<char>((tag >> 16) & 0xFF);
  s[2] = static_cast<char>((tag >> 8) & 0xFF);
  s[3] = static_cast<char>(tag & 0xFF);
  return s;
}

std::uint32_t font_tag_from_text(std::string_view text) {
  if (text.size() != 4) return 0;
  std::uint32_t tag = 0;
  for (char ch : text) {
    const auto u = static_cast<unsigned char>(ch);
    // Limiting each byte to printable ASCII means a valid tag can never be 0.
    if (u < 32 || u > 126) return 0;
    // The first character ends up in the highest byte: "wght" becomes 0x77676874, which
    // font_tag_to_text unpacks in the same order.
    tag = (tag << 8) | u;
  }
  return tag;
}

}  // namespace svgscene
