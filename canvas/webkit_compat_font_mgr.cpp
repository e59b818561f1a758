/*
 * Turns a CSS family list into one typeface by asking the platform font manager name by name.
 * legacyMakeTypeface cuts the list at commas, cleans each piece and checks it against a small
 * table of generic names. A generic name ends the search through generic_face, and other names are
 * looked up as written until one matches. The remaining lookups forward to the platform manager,
 * which is the only state held and is not changed after construction.
 */
#include "canvas/webkit_compat_font_mgr.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace norvfont {

namespace {

// Whitespace of the CSS list: space, tab, line feed, form feed, carriage
// return. A vertical tab is part of a name.
bool is_list_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_list_space(std::string_view s) {
  while (!s.empty() && is_list_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_list_space(s.back())) s.remove_suffix(1);
  return s;
}

// Generic families map to fontconfig's alias of the same name, which the
// font configuration resolves to one installed family.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kGenerics{{
    {"cursive", "cursive"},
    {"fantasy", "fantasy"},
    {"monospace", "monospace"},
    {"sans-serif", "sans-serif"},
    {"serif", "serif"},
    {"system-ui", "system-ui"},
}};

}  // namespace

WebKitCompatFontMgr::WebKitCompatFontMgr(gfx::FontManagerPtr platform) : platform_(std::move(platform)) {}

gfx::TypefacePtr WebKitCompatFontMgr::matchFamilyStyle(std::string_view family, const gfx::FontStyle& style) const {
  return platform_ ? platform_->matchFamilyStyle(family, style) : nullptr;
}

gfx::TypefacePtr WebKitCompatFontMgr::matchFamilyStyleCharacter(std::optional<std::string_view> family,
                                                                const gfx::FontStyle& style,
                                                                std::string_view language, char32_t c) const {
  return platform_ ? platform_->matchFamilyStyleCharacter(family, style, language, c) : nullptr;
}

gfx::TypefacePtr WebKitCompatFontMgr::makeFromFile(const char* path, int index) const {
  if (!path) return nullptr;
  return gfx::Typeface::MakeFromFile(path, index);
}

std::optional<std::string_view> WebKitCompatFontMgr::genericFamily(std::string_view lower_name) {
  // The binary search needs kGenerics sorted by its first column in byte order. A row added out of
  // order can make existing names unfindable.
  auto it = std::lower_bound(kGenerics.begin(), kGenerics.end(), lower_name,
                             [](const auto& e, std::string_view k) { return e.first < k; });
  // lower_bound gives the first key not less than the name, so "seri" lands on "serif". The
  // equality test turns such near misses away.
  if (it == kGenerics.end() || it->first != lower_name) return std::nullopt;
  return it->second;
}

// Tries the alias as a family first and falls back to the platform's substitute, so a generic name
// can still give a face when the direct match finds none.
gfx::TypefacePtr WebKitCompatFontMgr::generic_face(std::string_view mapped, const gfx::FontStyle& style) const {
  if (!platform_) return nullptr;
  if (auto tf = platform_->matchFamilyStyle(mapped, style)) return tf;
  return platform_->matchSubstitute(mapped, style);
}

gfx::TypefacePtr WebKitCompatFontMgr::legacyMakeTypeface(std::optional<std::string_view> family_list,
                                                         const gfx::FontStyle& style) const {
  if (!platform_) return nullptr;
  if (family_list && !family_list->empty()) {
    std::string_view rest = *family_list;
    for (;;) {
      const std::size_t comma = rest.find(',');
      // On the last piece comma is npos, and substr then takes the whole rest.
      std::string_view piece = trim_list_space(rest.substr(0, comma));
      // The length test keeps a lone quote character from counting as both the opening and the
      // closing quote.
      if (piece.size() >= 2 && (piece.front() == '\'' || piece.front() == '"') && piece.back() == piece.front())
        piece = piece.substr(1, piece.size() - 2);
      if (!piece.empty()) {
        // Only the generic lookup uses the lowered copy; the platform gets the name in its own
        // case. For "Foo, Serif" the second piece is trimmed to "Serif" and matches as "serif".
        std::string lower(piece);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // This returns even when generic_face finds nothing, so names after a generic one are not
        // tried.
        if (auto mapped = genericFamily(lower)) return generic_face(*mapped, style);
        if (auto tf = platform_->matchFamilyStyle(piece, style)) return tf;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // The default face is the serif one.
  return generic_face("serif", style);
}

}  // namespace norvfont
