#pragma once
// The compositor's colour filters for adjustment layers: colour lookups
// (trilinear sampling of the lattice quantised to half precision), HSL curves
// (the raster engine's own 8-bit HSL conversion around the six curves), and
// the built-in adjustment builder that picks one by the layer's kind.
//
// Building a filter is costly, so both kinds keep process-wide caches of at
// most four filters, each under its own mutex, oldest dropped first.
#include <cstdint>

#include "photodoc/color_lookup.h"
#include "photodoc/composite/color_filter.h"
#include "photodoc/layers.h"

namespace photodoc {

// IEEE binary16 rounding of a float: nearest, ties to even; magnitudes below
// 2⁻¹⁴ become zero, from 65536 up (and infinities, NaN) infinity, both keeping
// the sign. The result is returned widened back to float.
float quantise_half(float v);

// Null for a lookup that is not valid.
ColorFilterPtr make_color_lookup_filter(const ColorLookup& lut);
// Null without curves (1536 floats: hue shift, then five gain tables).
ColorFilterPtr make_hsl_curves_filter(const float* curves);

// One pixel through HSL curves, on unpremultiplied bytes (tests and the
// filter share it).
void hsl_curves_pixel(const float* table_rows, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// The adjustment kinds this build draws: "color-lookup" (a CLUT block),
// "hsl-curves" (an HSLC block) and "invert". Null for anything else or
// unusable parameters.
ColorFilterPtr builtin_adjustment_filter(const AdjustmentLayer& layer);

}  // namespace photodoc
