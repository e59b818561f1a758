#pragma once
// The 28 layer blend modes as row kernels over premultiplied RGBA8 pixels
// (bytes R, G, B, A).
//
// Each mode has one scalar rule, all of them the W3C recombination
//   rgb = s·(1 − da) + d·(1 − sa) + sa·da·B(cb, cs),  a = sa + da·(1 − sa).
// Normal (with dissolve and pass-through), multiply and screen are exact
// integer rules. The modes whose B is piecewise linear or a product (overlay,
// darken, lighten, hard light, difference, exclusion, linear burn and dodge,
// linear and pin light, hard mix, subtract) write sa·da·B in the premultiplied
// bytes directly, exactly, on unsigned 16-bit words, rounded once at the end.
// The rest (the dividing modes, soft light and the whole-colour modes) are
// written on the premultiplied values too, in single-precision floats holding
// byte values; B(b, s) below is their definition on unpremultiplied colours.
// The SSE2 and AVX2 forms (the latter sixteen pixels at a time where the
// processor has AVX-512) compute exactly the same operations in the same
// order, so every level gives the scalar rule's bytes (the test walks the
// levels at many widths and alignments).
#include <cstddef>
#include <cstdint>

#include "gfx/blend_mode.h"

namespace photodoc {

inline constexpr int kBlendNormal = 0;
inline constexpr int kBlendDissolve = 1;
inline constexpr int kBlendMultiply = 2;
inline constexpr int kBlendScreen = 3;
inline constexpr int kBlendPassThrough = 27;
inline constexpr int kBlendCount = 28;

// dst = blend(src scaled by opacity / 255, dst), n pixels.
using BlendRowFn = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity);

struct BlendEntry {
  const char* key;          // "normal", "multiply", ... the photo model's names
  gfx::BlendMode skia_mode;  // the drawing layer's nearest built-in mode
  bool custom;              // true for the indices 17 to 26 with their own blend function
};

// Index 28 and above give entry 0 (normal).
const BlendEntry& blend_entry(int index);
gfx::BlendMode skia_blend_mode(int index);
// The key's index, or -1.
int blend_index_for_key(const char* key);

// Blends a row with the kernel of the current vector level.
void blend_row(int index, std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity);

// The kernels of one vector level (null when this processor lacks it), for
// tests and benchmarks that compare the levels.
struct BlendKernels {
  BlendRowFn row[kBlendCount];
};
const BlendKernels* blend_kernels_at(int level);

// B(b, s) of one separable mode on unpremultiplied floats; for the whole-colour
// modes (13 to 16, 25, 26) the three channels are taken together. The scalar
// rule the kernels use, exposed for tests.
void blend_function(int index, const float b[3], const float s[3], float out[3]);

// Small row helpers on premultiplied RGBA8.
// dst = src·da + dst·(1 − sa) (source-atop), src scaled by opacity first.
void source_atop_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t opacity);
// Every channel of dst scaled by coverage[i] / 255 (destination-in).
void scale_by_coverage_row(std::uint8_t* dst, const std::uint8_t* coverage, std::size_t n);
// Every channel of dst scaled by the constant c / 255.
void scale_row(std::uint8_t* dst, std::size_t n, std::uint8_t c);

// Premultiplication and its rounding: (c · a + 127) / 255.
inline std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((c * a + 127u) / 255u);
}
// Exact rounding of x / 255 for 0 ≤ x ≤ 65025.
inline std::uint32_t div255(std::uint32_t x) {
  x += 128u;
  return (x + (x >> 8)) >> 8;
}

}  // namespace photodoc
