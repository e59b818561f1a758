// Stand-ins for filters until the filter chain lands: the element draws
// unfiltered.
#include "scene/render/render_parts.h"

namespace svgscene {

FilterEffectPtr build_filter(const Node&, const Rect&, double, double, std::uint8_t&) { return nullptr; }
bool save_filter_layer(Ctx&, const FilterEffectPtr&) { return false; }

}  // namespace svgscene
