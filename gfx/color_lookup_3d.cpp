/*
 * Recolours pixels by blending the eight lattice points around each colour. Both routes end in the
 * same interpolation: single float colours compute their axis steps directly, while pixel buffers
 * first build one 256-entry step table per axis, since a component can only be a byte. The
 * usable() check comes first on both routes, because the interpolation indexes the lattice without
 * bounds checks; an unusable table leaves colours and pixels as they were.
 */
#include "gfx/color_lookup_3d.h"

#include <algorithm>
#include <cmath>

#include "gfx/surface.h"
#include "util/serial_queue.h"

namespace gfx {

namespace {

// Where one 8-bit input component falls on one lattice axis: the lower point
// and the weight of the upper one.
struct LutAxisStep {
  int lo = 0;
  float t = 0;
};

// Needs a usable table: size >= 2 keeps last - 1 from going negative, and a positive span avoids
// dividing by zero. With size 33 and the domain 0..1, v = 128 gives p = 16.06, so lo = 16 and t =
// 0.06.
std::array<LutAxisStep, 256> lut_axis_steps(const ColorLookup3D& lut, int axis) {
  std::array<LutAxisStep, 256> steps{};
  const float lo = lut.domain_min[static_cast<std::size_t>(axis)];
  const float span = lut.domain_max[static_cast<std::size_t>(axis)] - lo;
  const int last = lut.size - 1;
  for (int v = 0; v < 256; ++v) {
    float p = (static_cast<float>(v) / 255.0f - lo) / span * static_cast<float>(last);
    if (!(p > 0)) p = 0;  // also NaN
    if (p > static_cast<float>(last)) p = static_cast<float>(last);
    int i = static_cast<int>(p);
    // The top input lands on the last point, which has no upper neighbour. Stepping back one cell
    // keeps lo + 1 inside the lattice: for size 2 and v = 255, p = 1 becomes lo = 0, t = 1.
    if (i >= last) i = last - 1;
    steps[static_cast<std::size_t>(v)] = {i, p - static_cast<float>(i)};
  }
  return steps;
}

std::uint8_t lut_unit_to_byte(float v) {
  // The negated test also sends NaN to 0, which would otherwise reach the integer cast.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Holds the table by reference, so the table must outlive it. The step arrays serve only the pixel
// route; lookup() leaves them at their defaults.
struct LutInterp {
  const ColorLookup3D& lut;
  std::array<LutAxisStep, 256> rs, gs, bs;

  std::array<float, 3> at(const LutAxisStep& r, const LutAxisStep& g, const LutAxisStep& b) const {
    const std::size_t n = static_cast<std::size_t>(lut.size);
    const float* d = lut.data.data();
    std::array<float, 3> out{};
    for (int corner = 0; corner < 8; ++corner) {
      // Bits 0, 1 and 2 of corner pick the upper point on red, green and blue. With n = 2 and all
      // lo = 0, corner 5 reads from index 3 * (1 + 0 + 4) = 15.
      const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
      const float w = (dr ? r.t : 1 - r.t) * (dg ? g.t : 1 - g.t) * (db ? b.t : 1 - b.t);
      // Besides saving reads, this keeps an infinite or NaN lattice value out of the sum when its
      // weight is zero.
      if (w == 0) continue;
      const std::size_t idx = 3 * (static_cast<std::size_t>(r.lo + dr) + static_cast<std::size_t>(g.lo + dg) * n +
                                   static_cast<std::size_t>(b.lo + db) * n * n);
      out[0] += w * d[idx];
      out[1] += w * d[idx + 1];
      out[2] += w * d[idx + 2];
    }
    return out;
  }
};

}  // namespace

bool ColorLookup3D::usable() const {
  if (size < 2) return false;
  const std::size_t n = static_cast<std::size_t>(size);
  if (data.size() != 3 * n * n * n) return false;
  // Written as a negation so that NaN bounds fail too.
  for (std::size_t a = 0; a < 3; ++a)
    if (!(domain_max[a] > domain_min[a])) return false;
  return true;
}

std::array<float, 3> ColorLookup3D::lookup(float r, float g, float b) const {
  if (!usable()) return {r, g, b};
  const int last = size - 1;
  auto step = [&](float v, int axis) {
    float p = (v - domain_min[static_cast<std::size_t>(axis)]) /
              (domain_max[static_cast<std::size_t>(axis)] - domain_min[static_cast<std::size_t>(axis)]) *
              static_cast<float>(last);
    if (!(p > 0)) p = 0;
    if (p > static_cast<float>(last)) p = static_cast<float>(last);
    int i = std::min(static_cast<int>(p), last - 1);
    return LutAxisStep{i, p - static_cast<float>(i)};
  };
  LutInterp in{*this, {}, {}, {}};
  return in.at(step(r, 0), step(g, 1), step(b, 2));
}

void apply_color_lookup(std::uint32_t* pixels, int width, int height, std::size_t row_bytes,
                        const ColorLookup3D& lut, std::uint32_t under) {
  if (!pixels || width <= 0 || height <= 0 || !lut.usable()) return;
  const LutInterp in{lut, lut_axis_steps(lut, 0), lut_axis_steps(lut, 1), lut_axis_steps(lut, 2)};
  // Any `under` that is not fully opaque, the default 0 included, is ignored.
  const bool lay = (under >> 24) == 0xFF;
  const std::uint32_t ur = (under >> 16) & 0xFF, ug = (under >> 8) & 0xFF, ub = under & 0xFF;
  auto row = [&](std::size_t y) {
    auto* px = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(pixels) + y * row_bytes);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = px[x];
      const std::uint32_t a = p >> 24;
      std::uint32_t r = 0, g = 0, b = 0;
      // Zero alpha would divide by zero in un. The cap at 255 there keeps the table index valid
      // when a component exceeds its alpha. With a = 128, component 64 becomes (16320 + 64) / 128
      // = 128.
      if (a != 0) {
        // Unpremultiply, look up, premultiply again.
        auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
        const auto o = in.at(in.rs[un((p >> 16) & 0xFF)], in.gs[un((p >> 8) & 0xFF)], in.bs[un(p & 0xFF)]);
        r = (lut_unit_to_byte(o[0]) * a + 127) / 255;
        g = (lut_unit_to_byte(o[1]) * a + 127) / 255;
        b = (lut_unit_to_byte(o[2]) * a + 127) / 255;
      }
      if (lay) {
        // Each colour term is at most a and each term added here at most 255 - a, so a sum cannot
        // pass 255 and carry into the next channel.
        const std::uint32_t k = 255 - a;
        r += (ur * k + 127) / 255;
        g += (ug * k + 127) / 255;
        b += (ub * k + 127) / 255;
        px[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      } else {
        px[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
  };
  // Bands of rows across the cores; small areas in place.
  const std::size_t rows = static_cast<std::size_t>(height);
  if (static_cast<std::size_t>(width) * rows < 64 * 1024) {
    for (std::size_t y = 0; y < rows; ++y) row(y);
    return;
  }
  constexpr std::size_t kBand = 32;
  // The band count rounds up: 100 rows give 4 bands, the last holding rows 96 to 99. No row
  // belongs to two bands, and the step tables are only read.
  kb::parallel_for((rows + kBand - 1) / kBand, [&](std::size_t band) {
    for (std::size_t y = band * kBand; y < std::min(rows, (band + 1) * kBand); ++y) row(y);
  });
}

void apply_color_lookup(Surface& surface, const ColorLookup3D& lut, std::uint32_t under) {
  apply_color_lookup(surface.pixels(), surface.width(), surface.height(), surface.rowBytes(), lut, under);
}

}  // namespace gfx
