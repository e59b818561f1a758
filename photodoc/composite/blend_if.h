#pragma once
// Blend-if: a layer's own pixels fade by their own value ("this layer"), and
// its blend acts only where the pixels below fall in a range ("underlying").
// The value is the grey composite (0.299, 0.587, 0.114) or one channel of the
// unpremultiplied colour.
#include <cstddef>
#include <cstdint>

#include "photodoc/layers.h"

namespace photodoc {

// Coverage of value v (0..1) by the stops (lowA, lowB, highA, highB) / 255:
// 0 below lowA, rising to 1 at lowB, 1 up to highA, falling to 0 at highB.
// A range includes its end values.
float blend_if_coverage(float v, const BlendIfRange& range);
// v of one premultiplied pixel for a channel (0 grey, 1 red, 2 green, 3 blue).
float blend_if_value(const std::uint8_t* px, std::int32_t channel);

// Every channel of each pixel times the coverage of its own value.
void blend_if_self_row(std::uint8_t* rgba, std::size_t n, const BlendIfRange& range, std::int32_t channel);
// blended = before + (blended − before) · coverage of before's value.
void blend_if_under_row(std::uint8_t* blended, const std::uint8_t* before, std::size_t n, const BlendIfRange& range,
                        std::int32_t channel);

}  // namespace photodoc
