#pragma once
// Text as filled outline pieces: one piece per glyph outline (colour glyphs
// split into their coloured layers) and per decoration line, positioned as
// straight text is drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/color.h"
#include "scene/core/path_data.h"
#include "scene/text/text_chunk.h"

namespace svgscene {

class TextEngine;

struct GlyphPiece {
  std::int32_t chunk_index = 0;  // 0 for text on a path
  std::int32_t span_index = 0;
  PathData outline;     // in the text element's user space
  std::string fill;     // "#rrggbb" of a colour-glyph layer; empty: the text's own fill
  std::string opacity;  // "%.3g" of alpha / 255; empty when opaque or the text's own fill
};

// The outline pieces of straight chunks. Empty without font manager or
// shaper, or without chunks.
std::vector<GlyphPiece> chunk_outline_pieces(TextEngine& engine, const std::vector<TextChunk>& chunks);

// The fill and opacity texts of a colour-glyph layer colour: "#rrggbb" in
// lower case, and "" for alpha 255, else "%.3g" of alpha / 255.
std::string layer_fill_text(gfx::Color color);
std::string layer_opacity_text(gfx::Color color);

}  // namespace svgscene
