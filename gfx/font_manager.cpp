/*
 * Finds typefaces through fontconfig by family, style or character, steering its nearest-match
 * choice towards CSS rules for width and weight. A lookup builds a pattern from the request, may
 * replace width or weight with the one CSS would pick among the installed faces, applies the
 * configuration's substitutions, and asks for the best font. The winner's file and index go
 * through a cache of opened faces, and a variable face is then set to the matched weight. The
 * match functions hold the manager's mutex while they use that cache. A separate global mutex
 * guards the process-wide default manager.
 */
#include "gfx/font_manager.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace gfx {

namespace {

std::mutex g_default_mutex;
FontManagerPtr g_default;
// Tells a default that was never set from one set to null, so RefDefault() does not build the
// system manager over an explicit null.
bool g_default_set = false;

// Touches ASCII letters alone and ignores the locale, so the other bytes of UTF-8 names pass
// through intact.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// CSS width classes as fontconfig widths.
constexpr std::array<int, 9> kFcWidths = {FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                          FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                                          FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED};

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Builds the unsubstituted request. Out-of-range weights and widths are clamped, so width 0 or 12
// still indexes the nine-entry table. Without a family the pattern leaves the choice to the
// configuration's defaults.
PatternPtr make_pattern(std::optional<std::string_view> family, const FontStyle& style) {
  PatternPtr p(FcPatternCreate());
  // The view may lack a terminating null, so a temporary string supplies one; fontconfig copies it
  // before the temporary dies.
  if (family) FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(*family).c_str()));
  FcPatternAddDouble(p.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(std::clamp(style.weight, 1, 1000)));
  FcPatternAddInteger(p.get(), FC_WIDTH, kFcWidths[std::size_t(std::clamp(style.width, 1, 9) - 1)]);
  int slant = style.slant == FontStyle::Slant::kItalic    ? FC_SLANT_ITALIC
              : style.slant == FontStyle::Slant::kOblique ? FC_SLANT_OBLIQUE
                                                          : FC_SLANT_ROMAN;
  FcPatternAddInteger(p.get(), FC_SLANT, slant);
  FcPatternAddBool(p.get(), FC_SCALABLE, FcTrue);
  return p;
}

// Substitutes the pattern in place with the configuration's rules.
void substitute(FcConfig* config, FcPattern* p) {
  FcConfigSubstitute(config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
}

// Family names bound strongly in a substituted pattern: the requested name
// and the aliases the configuration gives it the same strength (metric
// aliases); weak fallbacks such as the appended default family are left out.
std::vector<std::string> strong_families(const FcPattern* p) {
  // The iterator interface exposes the binding of each value, hence the walk over the whole
  // pattern. Names are lowered for the comparison in font_has_family().
  std::vector<std::string> out;
  FcPatternIter it;
  FcPatternIterStart(p, &it);
  do {
    const char* obj = FcPatternIterGetObject(p, &it);
    if (!obj || std::string_view(obj) != FC_FAMILY) continue;
    int n = FcPatternIterValueCount(p, &it);
    for (int i = 0; i < n; ++i) {
      FcValue v;
      FcValueBinding b;
      if (FcPatternIterGetValue(p, &it, i, &v, &b) != FcResultMatch) continue;
      if (v.type == FcTypeString && b == FcValueBindingStrong) {
        out.push_back(ascii_lower(reinterpret_cast<const char*>(v.u.s)));
      }
    }
  } while (FcPatternIterNext(p, &it));
  return out;
}

// Compares each family name the font carries, as a font may list several, for example localised
// ones. The entries of names must already be lower case.
bool font_has_family(const FcPattern* font, const std::vector<std::string>& names) {
  FcChar8* fam = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
    std::string lower = ascii_lower(reinterpret_cast<const char*>(fam));
    if (std::find(names.begin(), names.end(), lower) != names.end()) return true;
  }
  return false;
}

bool is_generic(std::string_view lower) {
  static constexpr std::array<std::string_view, 6> kGeneric = {"serif",   "sans-serif", "monospace",
                                                               "cursive", "fantasy",    "system-ui"};
  return std::find(kGeneric.begin(), kGeneric.end(), lower) != kGeneric.end();
}

// The width CSS font matching picks among the widths a family has: for a
// request at or below normal the nearest narrower-or-equal width, else the
// nearest wider one; for a wider request the other way round. Nullopt when
// the family's widths cannot be listed (for example a width axis).
std::optional<int> css_matched_width(FcConfig* config, std::string_view family, int wanted) {
  PatternPtr query(FcPatternCreate());
  FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(family).c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_WIDTH, nullptr);
  FcFontSet* set = FcFontList(config, query.get(), objects);
  FcObjectSetDestroy(objects);
  if (!set) return std::nullopt;
  std::vector<int> widths;
  bool listed = true;
  for (int i = 0; i < set->nfont && listed; ++i) {
    int w = 0;
    // A face with no single integer width makes the list incomplete, and the function then gives
    // up rather than choose from part of it.
    if (FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &w) == FcResultMatch)
      widths.push_back(w);
    else
      listed = false;
  }
  FcFontSetDestroy(set);
  if (!listed || widths.empty()) return std::nullopt;
  std::optional<int> below, above;  // nearest at or below, nearest at or above
  for (int w : widths) {
    if (w <= wanted && (!below || w > *below)) below = w;
    if (w >= wanted && (!above || w < *above)) above = w;
  }
  // A request for condensed (75) with faces at 87 and 100 finds nothing below and takes 87;
  // semi-expanded (113) with 100 and 125 takes 125.
  if (wanted <= FC_WIDTH_NORMAL) return below ? below : above;
  return above ? above : below;
}

// The weight CSS font matching picks for `wanted` among a family's faces
// that share the requested slant (all faces when none does): nullopt when
// the faces cannot be listed, or when one of them covers `wanted` (a
// variable face, or an exact weight), so fontconfig's own choice stands.
std::optional<double> css_matched_weight(FcConfig* config, std::string_view family, int fc_slant, double wanted,
                                         bool* take_variable = nullptr) {
  PatternPtr query(FcPatternCreate());
  FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(family).c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(config, query.get(), objects);
  FcObjectSetDestroy(objects);
  if (!set) return std::nullopt;
  std::vector<double> all, same_slant;
  bool listed = true, covered = false, exact = false;
  if (take_variable) *take_variable = false;
  for (int i = 0; i < set->nfont && listed; ++i) {
    FcValue v;
    if (FcPatternGet(set->fonts[i], FC_WEIGHT, 0, &v) != FcResultMatch) {
      listed = false;
      continue;
    }
    double w = 0;
    if (v.type == FcTypeDouble) {
      w = FcWeightToOpenTypeDouble(v.u.d);
    } else if (v.type == FcTypeInteger) {
      w = FcWeightToOpenTypeDouble(double(v.u.i));
    } else if (v.type == FcTypeRange) {
      // The range ends the loop after noting whether it holds the wanted weight; it has no single
      // weight to put in the lists.
      double lo = 0, hi = 0;
      if (FcRangeGetDouble(v.u.r, &lo, &hi) && FcWeightToOpenTypeDouble(lo) <= wanted &&
          wanted <= FcWeightToOpenTypeDouble(hi))
        covered = true;
      listed = false;  // a range is the variable face's to resolve
      continue;
    } else {
      listed = false;
      continue;
    }
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    if (std::fabs(w - wanted) < 0.5) exact = true;
    all.push_back(w);
    if (slant == fc_slant) same_slant.push_back(w);
  }
  FcFontSetDestroy(set);
  // A variable face whose axis holds the weight matches it exactly, where
  // fontconfig alone would take the nearest named instance.
  if (covered && !exact && take_variable) *take_variable = true;
  if (!listed || covered || all.empty()) return std::nullopt;
  // Faces of the requested slant are preferred even when another slant has the exact weight. With
  // 400 and 700 available, a request for 600 returns 700 and one for 500 returns 400.
  const std::optional<double> w = css_nearest_weight(same_slant.empty() ? all : same_slant, wanted);
  // An unchanged weight is reported as nothing, so callers leave the pattern's weight alone.
  if (!w || std::fabs(*w - wanted) < 0.5) return std::nullopt;
  return w;
}

// Must agree with the slant make_pattern() stores, or weights would be picked from faces of a
// different slant.
int fc_slant_of(const FontStyle& style) {
  return style.slant == FontStyle::Slant::kItalic    ? FC_SLANT_ITALIC
         : style.slant == FontStyle::Slant::kOblique ? FC_SLANT_OBLIQUE
                                                     : FC_SLANT_ROMAN;
}

// Puts the weight CSS matching picks for `family` into the pattern.
void apply_css_weight(FcConfig* config, FcPattern* p, std::string_view family, const FontStyle& style) {
  const double wanted = std::clamp(style.weight, 1, 1000);
  bool take_variable = false;
  if (std::optional<double> w = css_matched_weight(config, family, fc_slant_of(style), wanted, &take_variable)) {
    // Adding to a pattern appends a value, so the old weight is deleted first to leave just one.
    FcPatternDel(p, FC_WEIGHT);
    FcPatternAddDouble(p, FC_WEIGHT, FcWeightFromOpenTypeDouble(*w));
  }
  if (take_variable) FcPatternAddBool(p, FC_VARIABLE, FcTrue);
}

}  // namespace

// Gives the nearest weight from the first search range that holds one, or nullopt for an empty
// list. With 300 and 700 available, 400 yields 300 and 600 yields 700; with 400 and 500, 450
// yields 500.
std::optional<double> css_nearest_weight(const std::vector<double>& available, double wanted) {
  // Which side is searched first depends on the request: 400 to 500 look
  // up to 500, then down, then above 500; lighter requests look down
  // first, bolder ones up.
  std::optional<double> best;
  // Once an earlier call has found a weight, later calls do nothing, so the order of the calls is
  // the order of preference. Ascending keeps the smallest match, otherwise the largest.
  auto take = [&](auto pred, bool ascending) {
    if (best) return;
    for (double w : available) {
      if (!pred(w)) continue;
      if (!best || (ascending ? w < *best : w > *best)) best = w;
    }
  };
  if (wanted >= 400 && wanted <= 500) {
    take([&](double w) { return w >= wanted && w <= 500; }, true);
    take([&](double w) { return w < wanted; }, false);
    take([&](double w) { return w > 500; }, true);
  } else if (wanted < 400) {
    take([&](double w) { return w <= wanted; }, false);
    take([&](double w) { return w > wanted; }, true);
  } else {
    take([&](double w) { return w >= wanted; }, true);
    take([&](double w) { return w < wanted; }, false);
  }
  return best;
}

// Either way the manager ends up holding one reference of its own, which the destructor gives
// back.
FontManager::FontManager(FcConfig* config) {
  if (config) {
    FcConfigReference(config);
    config_ = config;
  } else {
    config_ = FcConfigReference(nullptr);  // the current configuration
  }
}

FontManager::~FontManager() {
  if (config_) FcConfigDestroy(config_);
}

FontManagerPtr FontManager::MakeSystem() {
  if (!FcInit()) return nullptr;
  return std::make_shared<FontManager>(nullptr);
}

FontManagerPtr FontManager::MakeFromConfigFile(const std::string& path) {
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  // On failure the half-built configuration is released here, as no manager owns it yet.
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  auto mgr = std::make_shared<FontManager>(config);
  FcConfigDestroy(config);  // the manager holds its own reference
  return mgr;
}

// Creates the system manager on first use, under the lock so that concurrent callers get the same
// one. A failed creation is remembered too: later calls return null without trying again.
FontManagerPtr FontManager::RefDefault() {
  std::lock_guard lock(g_default_mutex);
  if (!g_default_set) {
    g_default = MakeSystem();
    g_default_set = true;
  }
  return g_default;
}

// Later RefDefault() calls return this manager, null included; pointers handed out earlier keep
// the old one alive.
void FontManager::SetDefault(FontManagerPtr manager) {
  std::lock_guard lock(g_default_mutex);
  g_default = std::move(manager);
  g_default_set = true;
}

// Opens each file and index pair once. A null result is cached as well, so a file that failed is
// not opened again.
TypefacePtr FontManager::typeface_for(const std::string& file, int index) const {
  // Caller holds mutex_.
  auto key = std::make_pair(file, index);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  TypefacePtr face = Typeface::MakeFromFile(file, index);
  faces_.emplace(std::move(key), face);
  return face;
}

namespace {

// File and face index of a matched pattern; false when it names no file.
bool pattern_file(const FcPattern* font, std::string& file, int& index) {
  FcChar8* f = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &f) != FcResultMatch || !f) return false;
  file = reinterpret_cast<const char*>(f);
  index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return true;
}

// A variable face matched without a named instance carries the requested
// weight: apply it on the weight axis, as fontconfig's clients do.
TypefacePtr apply_matched_weight(TypefacePtr face, const FcPattern* font) {
  // Null passes straight through. The weight goes onto a clone, so the face held in the cache
  // stays unchanged for other requests; if cloning fails the unmodified face is returned.
  if (!face) return face;
  FcBool variable = FcFalse;
  if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) != FcResultMatch || !variable) return face;
  double fc_weight = 0;
  if (FcPatternGetDouble(font, FC_WEIGHT, 0, &fc_weight) != FcResultMatch) return face;
  VariationCoordinate c{FourByteTag('w', 'g', 'h', 't'), float(FcWeightToOpenTypeDouble(fc_weight))};
  if (auto clone = face->makeClone(std::span(&c, 1))) return clone;
  return face;
}

}  // namespace

std::vector<std::string> FontManager::familyNames() const {
  std::vector<std::string> names;
  if (!config_) return names;
  PatternPtr query(FcPatternCreate());
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(config_, query.get(), objects);
  FcObjectSetDestroy(objects);
  if (!set) return names;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
      names.emplace_back(reinterpret_cast<const char*>(family));
  }
  FcFontSetDestroy(set);
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Sorting ignores case first and then breaks ties on the raw bytes, which puts identical names
  // side by side for unique(). Names that differ in case alone both stay.
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const std::string la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Returns null unless the family itself, or an alias the configuration binds as strongly, is what
// fontconfig finds; matchSubstitute() is the variant that accepts a replacement.
TypefacePtr FontManager::matchFamilyStyle(std::string_view family, const FontStyle& style) const {
  if (!config_ || family.empty()) return nullptr;
  std::lock_guard lock(mutex_);
  PatternPtr p = make_pattern(family, style);
  // fontconfig takes the nearest width either side; CSS prefers the side of
  // normal the request lies on.
  const int wanted = kFcWidths[std::size_t(std::clamp(style.width, 1, 9) - 1)];
  if (wanted != FC_WIDTH_NORMAL) {
    // The width is settled before substitute(), so the configuration's rules see the final value.
    if (std::optional<int> width = css_matched_width(config_, family, wanted); width && *width != wanted) {
      FcPatternDel(p.get(), FC_WIDTH);
      FcPatternAddInteger(p.get(), FC_WIDTH, *width);
    }
  }
  apply_css_weight(config_, p.get(), family, style);
  substitute(config_, p.get());
  // Read after substitution, which is what adds the aliases.
  std::vector<std::string> names = strong_families(p.get());
  FcResult result = FcResultNoMatch;
  PatternPtr font(FcFontMatch(config_, p.get(), &result));
  // Fontconfig returns its closest font even when the family is missing, so the result has to be
  // checked against the accepted names.
  if (!font || !font_has_family(font.get(), names)) return nullptr;
  std::string file;
  int index = 0;
  if (!pattern_file(font.get(), file, index)) return nullptr;
  return apply_matched_weight(typeface_for(file, index), font.get());
}

// Accepts whatever family fontconfig settles on. The first match reveals the family, whose faces
// then decide the weight, and a second match runs when that calls for a change.
TypefacePtr FontManager::matchSubstitute(std::optional<std::string_view> family, const FontStyle& style) const {
  if (!config_) return nullptr;
  std::lock_guard lock(mutex_);
  PatternPtr p = make_pattern(family, style);
  substitute(config_, p.get());
  FcResult result = FcResultNoMatch;
  PatternPtr font(FcFontMatch(config_, p.get(), &result));
  // The family the name resolved to (a generic family's alias) chooses its
  // weight as CSS does; fontconfig alone takes the nearest either side.
  FcChar8* matched_family = nullptr;
  if (font && FcPatternGetString(font.get(), FC_FAMILY, 0, &matched_family) == FcResultMatch && matched_family) {
    const std::string name(reinterpret_cast<const char*>(matched_family));
    const double wanted = std::clamp(style.weight, 1, 1000);
    bool take_variable = false;
    const std::optional<double> w = css_matched_weight(config_, name, fc_slant_of(style), wanted, &take_variable);
    if (w) {
      FcPatternDel(p.get(), FC_WEIGHT);
      FcPatternAddDouble(p.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(*w));
    }
    if (take_variable) FcPatternAddBool(p.get(), FC_VARIABLE, FcTrue);
    // The pattern is already substituted, so the second match uses it directly. If that match
    // fails, the first font stands.
    if (w || take_variable)
      if (PatternPtr again{FcFontMatch(config_, p.get(), &result)}) font = std::move(again);
  }
  std::string file;
  int index = 0;
  if (!font || !pattern_file(font.get(), file, index)) return nullptr;
  return apply_matched_weight(typeface_for(file, index), font.get());
}

// Walks the fonts fontconfig ranks for the request and returns the first usable one that has the
// character; the family is a preference here and not a condition.
TypefacePtr FontManager::matchFamilyStyleCharacter(std::optional<std::string_view> family, const FontStyle& style,
                                                   std::string_view language, char32_t c) const {
  if (!config_) return nullptr;
  std::lock_guard lock(mutex_);
  PatternPtr p = make_pattern(family, style);
  FcCharSet* cs = FcCharSetCreate();
  FcCharSetAddChar(cs, FcChar32(c));
  FcPatternAddCharSet(p.get(), FC_CHARSET, cs);
  FcCharSetDestroy(cs);
  if (!language.empty()) {
    FcPatternAddString(p.get(), FC_LANG, reinterpret_cast<const FcChar8*>(std::string(language).c_str()));
  }
  substitute(config_, p.get());
  FcResult result = FcResultNoMatch;
  // Trimming is off, so fonts that add no new characters stay in the list.
  FcFontSet* set = FcFontSort(config_, p.get(), FcFalse, nullptr, &result);
  if (!set) return nullptr;
  TypefacePtr found;
  for (int i = 0; i < set->nfont && !found; ++i) {
    FcCharSet* fcs = nullptr;
    // The recorded character set rules out fonts without opening their files.
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fcs) != FcResultMatch || !FcCharSetHasChar(fcs, c)) {
      continue;
    }
    PatternPtr font(FcFontRenderPrepare(config_, p.get(), set->fonts[i]));
    std::string file;
    int index = 0;
    if (!font || !pattern_file(font.get(), file, index)) continue;
    TypefacePtr face = typeface_for(file, index);
    // The opened face has the last word: glyph 0 means it lacks the character, and the search goes
    // on.
    if (face && face->unicharToGlyph(c) != 0) found = apply_matched_weight(face, font.get());
  }
  FcFontSetDestroy(set);
  return found;
}

// Tries the comma-separated names in order, then Times, then the configuration's default. It takes
// no lock itself, since the match functions lock on their own.
TypefacePtr FontManager::legacyMakeTypeface(std::optional<std::string_view> family_list,
                                            const FontStyle& style) const {
  if (family_list) {
    std::string_view rest = *family_list;
    while (true) {
      std::size_t comma = rest.find(',');
      std::string_view entry = trim(rest.substr(0, comma));
      if (entry.size() >= 2 && (entry.front() == '"' || entry.front() == '\'') && entry.back() == entry.front()) {
        entry = trim(entry.substr(1, entry.size() - 2));
      }
      if (!entry.empty()) {
        std::string lower = ascii_lower(entry);
        // A generic name ends the search: in "Foo, serif, Bar" the name Bar is never tried.
        if (is_generic(lower)) {
          if (auto face = matchSubstitute(std::string_view(lower), style)) return face;
          return matchSubstitute(std::nullopt, style);
        }
        if (auto face = matchFamilyStyle(entry, style)) return face;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (auto face = matchFamilyStyle("Times", style)) return face;
  return matchSubstitute(std::nullopt, style);
}

}  // namespace gfx
