#pragma once
// Layer effects as image-filter graphs over the layer's own pixels: drop
// shadow, outer glow, gradient and colour overlay, satin, inner glow, inner
// shadow, stroke, bevel and emboss. Nothing is baked into the planes; the
// compositor evaluates the graphs on the layer's display pixels and draws the
// results through the layer's opacity and blend.
#include <cstdint>

#include "gfx/filter/image_filter.h"
#include "photodoc/layers.h"
#include "photodoc/planes.h"

namespace photodoc {

// How far outside the layer bounds the enabled effects can draw.
float effects_outset(const LayerEffects& e);
// Any of the nine effects or the corner radius enabled.
bool effects_present(const LayerEffects& e);

// Blur sigma of a length: x / 3 for x > 0, else 0.
float effect_sigma(float x);
// The drop shadow's offset: (−cos θ · distance, sin θ · distance).
void drop_shadow_offset(const DropShadowEffect& e, float& dx, float& dy);
// The bevel's depth factor: 0.01 below 1, else min(depth, 1000) / 100.
float bevel_depth_factor(float depth);

gfx::ImageFilterPtr tint_filter(std::uint32_t argb, gfx::ImageFilterPtr input);
gfx::ImageFilterPtr clip_to_layer_alpha(gfx::ImageFilterPtr f);
gfx::ImageFilterPtr subtract_filter(gfx::ImageFilterPtr foreground, gfx::ImageFilterPtr background);

gfx::ImageFilterPtr make_drop_shadow_filter(const DropShadowEffect& e);
gfx::ImageFilterPtr make_outer_glow_filter(const OuterGlowEffect& e);
gfx::ImageFilterPtr make_gradient_overlay_filter(const GradientOverlayEffect& e, const IRect& bounds);
gfx::ImageFilterPtr make_color_overlay_filter(const ColorOverlayEffect& e);
gfx::ImageFilterPtr make_satin_filter(const SatinEffect& e);
gfx::ImageFilterPtr make_inner_glow_filter(const InnerGlowEffect& e);
gfx::ImageFilterPtr make_inner_shadow_filter(const InnerShadowEffect& e);
gfx::ImageFilterPtr make_stroke_filter(const StrokeEffect& e);
struct BevelFilters {
  gfx::ImageFilterPtr first, second;
  std::uint32_t highlight = 0, shadow = 0;  // the colours used, after the direction swap
};
BevelFilters make_bevel_filters(const BevelEmbossEffect& e);

}  // namespace photodoc
