// Stand-ins for clip paths and masks until they land: the element draws
// unclipped and unmasked.
#include "scene/render/render_parts.h"

namespace svgscene {

void applyClip(Ctx&, const Node&, const Rect&) {}
MaskState begin_mask(Ctx&, const Node&, const Rect&) { return {}; }
void end_mask(Ctx&, const MaskState&) {}

}  // namespace svgscene
