#pragma once
// norvfont::WebKitCompatFontMgr: a font manager that resolves CSS family
// lists the way web pages use them, over a platform font manager (fontconfig).
//
// Every ordinary request passes through unchanged. Only the legacy typeface
// lookup reads a whole `font-family` list: named families are tried in turn
// as installed families, and the first CSS generic family in the list
// (serif, sans-serif, monospace, cursive, fantasy, system-ui) ends the search
// with fontconfig's alias for that generic. An empty or unmatched list ends
// on the serif face.
#include <optional>
#include <string>
#include <string_view>

#include "gfx/font_manager.h"
#include "gfx/typeface.h"

namespace norvfont {

class WebKitCompatFontMgr {
 public:
  // `platform` must not be null.
  explicit WebKitCompatFontMgr(gfx::FontManagerPtr platform);

  const gfx::FontManagerPtr& platform() const { return platform_; }

  // Passed through without alias mapping.
  gfx::TypefacePtr matchFamilyStyle(std::string_view family, const gfx::FontStyle& style) const;
  gfx::TypefacePtr matchFamilyStyleCharacter(std::optional<std::string_view> family, const gfx::FontStyle& style,
                                             std::string_view language, char32_t c) const;
  gfx::TypefacePtr makeFromFile(const char* path, int index) const;

  // The CSS family-list lookup.
  gfx::TypefacePtr legacyMakeTypeface(std::optional<std::string_view> family_list, const gfx::FontStyle& style) const;

  // The installed family that a generic name (lower case) stands for, or
  // nothing when the name is not a CSS generic family.
  static std::optional<std::string_view> genericFamily(std::string_view lower_name);

 private:
  gfx::TypefacePtr generic_face(std::string_view mapped, const gfx::FontStyle& style) const;
  gfx::FontManagerPtr platform_;
};

}  // namespace norvfont
