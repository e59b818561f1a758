// Stand-in for text drawing until the text drawing routine lands: text
// elements are counted as not drawn.
#include "scene/render/render_parts.h"

namespace svgscene {

void draw_text_element(Ctx& ctx, const Node&, const ComputedStyle&, const Mat3&) {
  if (ctx.stats) note_unresolved(*ctx.stats, "text");
}

}  // namespace svgscene
