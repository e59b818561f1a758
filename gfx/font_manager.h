#pragma once
// FontManager: finds installed typefaces through fontconfig. A manager works
// on one fontconfig configuration: the machine's own, or a private one (the
// tests use a configuration over a fixed set of fonts).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <string_view>
#include <utility>

#include "gfx/typeface.h"

struct _FcConfig;  // fontconfig's FcConfig

namespace gfx {

class FontManager;
using FontManagerPtr = std::shared_ptr<FontManager>;

class FontManager {
 public:
  // Takes its own reference on `config`; null means the machine's current
  // fontconfig configuration.
  explicit FontManager(_FcConfig* config);
  ~FontManager();
  FontManager(const FontManager&) = delete;
  FontManager& operator=(const FontManager&) = delete;

  // A manager over the machine's fonts; null when fontconfig cannot load
  // its configuration.
  static FontManagerPtr MakeSystem();
  // A manager over the configuration in one fonts.conf file; null when the
  // file cannot be loaded.
  static FontManagerPtr MakeFromConfigFile(const std::string& path);

  // The process's platform manager: the one set by SetDefault, else the
  // system manager made on first use. May be null.
  static FontManagerPtr RefDefault();
  // Replaces the platform manager (tests point it at a private configuration).
  static void SetDefault(FontManagerPtr manager);

  // The installed families, each once (the first name fontconfig gives a
  // font), sorted without regard to case: the list a font menu shows.
  std::vector<std::string> familyNames() const;

  // The typeface of an installed family at the closest style, or null when
  // the family is not installed (fontconfig aliases of the family count as
  // installed: "Helvetica" matches its metric-compatible substitute).
  TypefacePtr matchFamilyStyle(std::string_view family, const FontStyle& style) const;
  // The best match of a pattern family (a CSS generic family or any name),
  // as fontconfig resolves it; null only when nothing is installed at all.
  TypefacePtr matchSubstitute(std::optional<std::string_view> family, const FontStyle& style) const;
  // A typeface that has a glyph for `c`, close to the style; null when none.
  TypefacePtr matchFamilyStyleCharacter(std::optional<std::string_view> family, const FontStyle& style,
                                        std::string_view language, char32_t c) const;

  // The legacy CSS lookup: each entry of a comma-separated family list in
  // turn (trimmed, one pair of surrounding quotes dropped, empty entries
  // skipped). A generic family (serif, sans-serif, monospace, cursive,
  // fantasy, system-ui) resolves through fontconfig's aliases and ends the
  // search; another entry is used only when installed. With no list or no
  // installed entry: "Times" at the style, else fontconfig's default.
  TypefacePtr legacyMakeTypeface(std::optional<std::string_view> family_list, const FontStyle& style) const;

 private:
  TypefacePtr typeface_for(const std::string& file, int index) const;

  _FcConfig* config_ = nullptr;
  mutable std::mutex mutex_;  // fontconfig calls on one config and the face table
  mutable std::map<std::pair<std::string, int>, TypefacePtr> faces_;
};

// The weight CSS font matching takes for a request of `wanted` (1 to 1000)
// among the `available` weights of a family: from 400 to 500 the next
// heavier up to 500, then lighter ones nearest first, then heavier ones
// above 500; below 400 lighter ones first; above 500 heavier ones first.
// Nullopt for an empty list.
std::optional<double> css_nearest_weight(const std::vector<double>& available, double wanted);

}  // namespace gfx
