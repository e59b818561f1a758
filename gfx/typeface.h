#pragma once
// Typeface: one face of one font file, possibly at a variation position, and
// Font: a typeface at a size with the rendering flags of the Skia font model.
// The faces are read with FreeType (outlines, variation axes) and HarfBuzz
// (shaping, metrics); both stay behind this header.
#include <cstdint>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// CSS-style font style: weight 1..1000, width class 1..9, slant.
struct FontStyle {
  enum class Slant { kUpright, kItalic, kOblique };
  int weight = 400;
  int width = 5;
  Slant slant = Slant::kUpright;
  friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

// Four characters packed with the first in the highest byte.
constexpr std::uint32_t FourByteTag(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

// One variation axis of a face, in design units.
struct VariationAxis {
  std::uint32_t tag = 0;
  float min = 0;
  float def = 0;
  float max = 0;
  bool hidden = false;
};

// One axis setting.
struct VariationCoordinate {
  std::uint32_t tag = 0;
  float value = 0;
  friend bool operator==(const VariationCoordinate&, const VariationCoordinate&) = default;
};

class Typeface;
using TypefacePtr = std::shared_ptr<const Typeface>;

class Typeface {
 public:
  struct Impl;

  // The face `index` of a font file; the upper 16 bits of the index select a
  // named instance of a variable font (fontconfig's convention). Null when
  // the file cannot be read as a font.
  static TypefacePtr MakeFromFile(const std::string& path, int index = 0);

  ~Typeface();
  Typeface(const Typeface&) = delete;
  Typeface& operator=(const Typeface&) = delete;

  const std::string& path() const;
  int index() const;
  std::string familyName() const;
  FontStyle fontStyle() const;
  int unitsPerEm() const;
  // Process-unique number of this object.
  std::uint32_t uniqueID() const;

  // Glyph id of a code point in the face's character map; 0 when absent.
  std::uint16_t unicharToGlyph(char32_t c) const;

  // Whether the face's glyph substitutions include the OpenType feature `tag`.
  bool hasSubstitution(std::uint32_t tag) const;
  // Whether the face carries vertical metrics of its own (a vmtx table).
  bool hasVerticalMetrics() const;

  // Baselines an OpenType BASE table can name for horizontal text.
  enum class BaselineTag : std::uint8_t { roman, hanging, ideographic_bottom, ideographic_top, math };
  // Where the face's BASE table puts a baseline for Latin (else its default
  // script), in font units above the roman baseline; nullopt when the face
  // has no such table or the table leaves that baseline out.
  std::optional<double> baselineFromTable(BaselineTag tag) const;

  // All variation axes of the face in its own order; empty for static fonts.
  std::vector<VariationAxis> variationDesignParameters() const;
  // The current coordinate of every axis (empty for static fonts).
  std::vector<VariationCoordinate> variationDesignPosition() const;
  // A copy of this face at the current position overridden by `coords`
  // (tags the face lacks are ignored, values clamped to each axis's range).
  // Null when the face has no variation axes.
  TypefacePtr makeClone(std::span<const VariationCoordinate> coords) const;

  const Impl& impl() const { return *impl_; }

 private:
  explicit Typeface(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Font metrics in the Skia layout: ascent negative (above the baseline),
// descent positive; positions grow downwards.
struct FontMetrics {
  enum Flags : std::uint32_t {
    kUnderlineThicknessIsValid = 1 << 0,
    kUnderlinePositionIsValid = 1 << 1,
    kStrikeoutThicknessIsValid = 1 << 2,
    kStrikeoutPositionIsValid = 1 << 3,
  };
  std::uint32_t flags = 0;
  float ascent = 0;
  float descent = 0;
  float leading = 0;
  float xHeight = 0;
  float capHeight = 0;
  float underlineThickness = 0;
  float underlinePosition = 0;
  float strikeoutThickness = 0;
  float strikeoutPosition = 0;
  // The font's suggested raise of superscripts and drop of subscripts, both
  // positive distances from the baseline; 0 when the font gives none.
  float superscriptOffset = 0;
  float subscriptOffset = 0;
};

class Font {
 public:
  enum class Edging : std::uint8_t { kAlias = 0, kAntiAlias = 1, kSubpixelAntiAlias = 2 };
  enum class Hinting : std::uint8_t { kNone, kSlight, kNormal, kFull };

  Font() = default;
  Font(TypefacePtr typeface, float size);

  // Null means the empty typeface: no glyphs, zero metrics.
  const TypefacePtr& getTypeface() const { return typeface_; }
  void setTypeface(TypefacePtr t) { typeface_ = std::move(t); }
  float getSize() const { return size_; }
  // Negative and non-finite sizes become 0.
  void setSize(float size);
  Edging getEdging() const { return edging_; }
  void setEdging(Edging e) { edging_ = e; }
  Hinting getHinting() const { return hinting_; }
  void setHinting(Hinting h) { hinting_ = h; }
  bool isSubpixel() const { return subpixel_; }
  void setSubpixel(bool v) { subpixel_ = v; }
  bool isLinearMetrics() const { return linear_metrics_; }
  void setLinearMetrics(bool v) { linear_metrics_ = v; }
  bool isBaselineSnap() const { return baseline_snap_; }
  void setBaselineSnap(bool v) { baseline_snap_ = v; }

  FontMetrics getMetrics() const;
  std::uint16_t unicharToGlyph(char32_t c) const;
  // Advance of one glyph at this size.
  float glyphAdvance(std::uint16_t glyph) const;

 private:
  TypefacePtr typeface_;
  float size_ = 12;
  Edging edging_ = Edging::kAntiAlias;
  Hinting hinting_ = Hinting::kNormal;
  bool subpixel_ = false;
  bool linear_metrics_ = false;
  bool baseline_snap_ = true;
};

}  // namespace gfx
