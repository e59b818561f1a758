// Drawing of text chunks.
#include "scene/text/text_engine.h"

namespace svgscene {

int TextEngine::draw_chunks(gfx::Canvas* canvas, const std::vector<TextChunk>&) {
  if (!canvas || !font_manager_ || !shaper_) return 0;
  return 0;
}

}  // namespace svgscene
