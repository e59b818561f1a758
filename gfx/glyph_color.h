#pragma once
// Colour glyphs of version 0 `COLR` fonts: a glyph drawn as a stack of plain
// glyphs, each in a colour of the first `CPAL` palette or in the text's own
// colour. The tables of a typeface are copied once (process-wide cache keyed
// by the typeface's unique id) and parsed in place for every lookup.
#include <cstdint>
#include <span>
#include <vector>

#include "gfx/color.h"
#include "gfx/typeface.h"

namespace gfx {

// One layer of a colour glyph, bottom first.
struct ColorGlyphLayer {
  std::uint16_t glyph = 0;
  // True when the layer takes the text's own colour (palette entry 0xFFFF,
  // or a palette that cannot give the entry).
  bool use_foreground = true;
  Color color = kColorBlack;  // unpremultiplied ARGB; meaningful when !use_foreground
  friend bool operator==(const ColorGlyphLayer&, const ColorGlyphLayer&) = default;
};

// The raw bytes of a font table (`tag` as FourByteTag); empty when absent.
std::vector<std::uint8_t> copy_table_data(const Typeface& typeface, std::uint32_t tag);

// Whether the typeface has a non-empty `COLR` table.
bool has_color_layers(const Typeface& typeface);

// The layers of `glyph`; empty when the glyph is not a colour glyph or the
// tables are malformed.
std::vector<ColorGlyphLayer> color_glyph_layers(const Typeface& typeface, std::uint16_t glyph);

// The same lookup on raw `COLR` and `CPAL` table bytes.
std::vector<ColorGlyphLayer> parse_color_glyph_layers(std::span<const std::uint8_t> colr,
                                                      std::span<const std::uint8_t> cpal, std::uint16_t glyph);

}  // namespace gfx
