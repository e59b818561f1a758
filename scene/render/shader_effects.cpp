// The private stylising effects of filter elements (duotone, grain,
// halftone), applied after the fe* chain. Their kernels live in gfx/filter.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "scene/render/filter_effects.h"
#include "scene/core/style_values.h"

namespace svgscene {

// Turns a filter element's data-norv-sksl attributes into an effect kind with its parameters
// brought into range, then wraps the filter built so far in that effect. A missing or blank name
// yields default settings and leaves `unsupported` as it was, while an unknown name sets it to 1
// and skips the parameters. For a kind other than the three, the second step hands its input back
// unchanged.
ShaderEffectSettings read_shader_effect(const Node& filter, std::uint8_t& unsupported) {
  ShaderEffectSettings out;
  const std::string name = trim_lower(get_attr(filter, "data-norv-sksl"));
  if (name.empty()) return out;
  if (name == "duotone") {
    out.kind = ShaderEffectKind::duotone;
  } else if (name == "grain") {
    out.kind = ShaderEffectKind::grain;
  } else if (name == "halftone") {
    out.kind = ShaderEffectKind::halftone;
  } else {
    unsupported = 1;
    return out;
  }
  gfx::StylizeParams& p = out.params;
  p.shadow = color_attr_or(filter, "data-norv-sksl-shadow", 0xFF000000u);
  p.highlight = color_attr_or(filter, "data-norv-sksl-highlight", 0xFFFFFFFFu);
  p.amount = attr_number(filter, "data-norv-sksl-amount", 0.35);
  // The negated comparison turns NaN into 0 along with the negatives; an amount of 1.7 ends as 1.
  if (!(p.amount >= 0)) p.amount = 0;
  if (p.amount > 1) p.amount = 1;
  p.seed = attr_number(filter, "data-norv-sksl-seed", 0);
  if (!std::isfinite(p.seed)) p.seed = 0;
  p.cell = attr_number(filter, "data-norv-sksl-cell", 6);
  // NaN and everything below 1, minus infinity included, become 1 here, so plus infinity is all
  // that the next check can still replace with 6.
  if (!(p.cell >= 1)) p.cell = 1;
  if (!std::isfinite(p.cell)) p.cell = 6;
  p.angle_deg = attr_number(filter, "data-norv-sksl-angle", 45);
  if (!std::isfinite(p.angle_deg)) p.angle_deg = 45;
  p.ink = color_attr_or(filter, "data-norv-sksl-ink", 0xFF000000u);
  return out;
}

gfx::ImageFilterPtr apply_shader_effect(const ShaderEffectSettings& settings, gfx::ImageFilterPtr input) {
  gfx::StylizeKind kind;
  switch (settings.kind) {
    case ShaderEffectKind::duotone: kind = gfx::StylizeKind::kDuotone; break;
    case ShaderEffectKind::grain: kind = gfx::StylizeKind::kGrain; break;
    case ShaderEffectKind::halftone: kind = gfx::StylizeKind::kHalftone; break;
    default: return input;
  }
  return gfx::ImageFilters::Stylize(kind, settings.params, std::move(input));
}

}  // namespace svgscene
