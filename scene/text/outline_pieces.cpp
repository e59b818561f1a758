#include "scene/text/outline_pieces.h"

#include "scene/text/text_engine.h"

namespace svgscene {

std::vector<GlyphPiece> chunk_outline_pieces(TextEngine&, const std::vector<TextChunk>&) { return {}; }
std::string layer_fill_text(gfx::Color) { return {}; }
std::string layer_opacity_text(gfx::Color) { return {}; }

}  // namespace svgscene
