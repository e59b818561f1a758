// Stand-ins for text, clip-path, mask and filter drawing until those routines
// land: text elements are counted as not drawn, clips, masks and filters are
// left out (the element draws unclipped, unmasked, unfiltered).
#include "scene/render/render_parts.h"

namespace svgscene {

// --- Text ---------------------------------------------------------------
void draw_text_element(Ctx& ctx, const Node&, const ComputedStyle&, const Mat3&) {
  if (ctx.stats) note_unresolved(*ctx.stats, "text");
}

// --- Clip paths and masks -----------------------------------------------
void applyClip(Ctx&, const Node&, const Rect&) {}
MaskState begin_mask(Ctx&, const Node&, const Rect&) { return {}; }
void end_mask(Ctx&, const MaskState&) {}

// --- Filters ------------------------------------------------------------
FilterEffectPtr build_filter(const Node&, const Rect&, double, double, std::uint8_t&) { return nullptr; }
bool save_filter_layer(Ctx&, const FilterEffectPtr&) { return false; }

}  // namespace svgscene
