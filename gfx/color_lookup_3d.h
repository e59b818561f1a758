#pragma once
// A three-dimensional colour lookup applied to premultiplied ARGB32 pixels:
// each pixel's colour (unpremultiplied) is placed in the lattice through the
// domain and the output interpolated trilinearly between the eight lattice
// points around it; alpha is kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

class Surface;

struct ColorLookup3D {
  int size = 0;                              // N lattice points per axis
  std::array<float, 3> domain_min{0, 0, 0};  // input that maps to the first point
  std::array<float, 3> domain_max{1, 1, 1};  // input that maps to the last point
  std::vector<float> data;                   // 3·N³ floats, red fastest, blue slowest

  // N ≥ 2, 3·N³ floats, and a non-empty domain on each axis.
  bool usable() const;
  // The looked-up colour of one unpremultiplied colour (components 0..1).
  std::array<float, 3> lookup(float r, float g, float b) const;
};

// Runs every pixel of the rows through the lookup. With an opaque colour
// given as `under`, the result is then laid over it (source over), so
// transparent areas show that colour unchanged.
void apply_color_lookup(std::uint32_t* pixels, int width, int height, std::size_t row_bytes,
                        const ColorLookup3D& lut, std::uint32_t under = 0);
void apply_color_lookup(Surface& surface, const ColorLookup3D& lut, std::uint32_t under = 0);

}  // namespace gfx
