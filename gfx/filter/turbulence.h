#pragma once
// The noise generator behind the turbulence filter, exposed for tests.

namespace gfx {

struct TurbulenceLattice {
  explicit TurbulenceLattice(double seed);
  int lattice[0x100 + 0x100 + 2];
  double gradient[4][0x100 + 0x100 + 2][2];
};

// Sum over `octaves` of the noise of one colour channel (0..3) at the point
// (px, py) in local units; fractal_sum selects fractal noise (signed sum)
// over turbulence (sum of magnitudes). The tile (x, y, w, h) is used when
// stitching.
double TurbulenceAt(const TurbulenceLattice& t, int channel, double px, double py, double base_fx, double base_fy,
                    int octaves, bool fractal_sum, bool do_stitch, double tile_x, double tile_y, double tile_w,
                    double tile_h);

}  // namespace gfx
