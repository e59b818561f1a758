/*
 * Builds the square threshold tile of a halftone screen and works out matching frequencies and
 * angles for a set of four screens. For a tile, the requested period and angle are first folded
 * into 0 to 45 degrees and replaced by a whole-pixel cell vector whose pattern repeats within the
 * largest allowed side. The pixels of one cell are then ranked by a spot function, and the ranks
 * are stamped into every cell of the tile as thresholds. Mirroring at the end undoes the folding.
 */
#include "raster/colour/halftone_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "raster/colour/indexed.h"
#include "raster/document/alloc.h"
#include "raster/document/image_document.h"

namespace {

// Cell sizes in device pixels: (a, b) is the slanted cell vector of the first two screens,
// yellow_side the side of an upright cell, and black_side the two equal components of a 45 degree
// one.
struct AutoRow {
  std::int32_t black_side, a, b, yellow_side;
};

constexpr AutoRow kAutoRows[12] = {{4, 6, 2, 6},     {6, 9, 3, 9},     {7, 11, 4, 11},   {8, 12, 4, 12},
                                   {10, 15, 5, 15},  {12, 18, 6, 18},  {14, 21, 7, 21},  {16, 24, 8, 24},
                                   {18, 27, 9, 27},  {20, 30, 10, 30}, {22, 33, 11, 33}, {24, 36, 12, 36}};

// Takes the screen frequency in thousandths of the resolution; the higher it is, the smaller the
// cells of the chosen row.
int auto_row(std::int64_t e) {
  constexpr std::int64_t kAbove[10] = {145, 102, 86, 75, 61, 51, 44, 38, 34, 30};
  for (int r = 0; r < 10; ++r)
    if (e > kAbove[r]) return r;
  return e >= 29 ? 10 : 11;
}

// Converts to 16.16 fixed point, with halves rounded away from zero for both signs.
std::int32_t to_fixed(double v) {
  const double scaled = v * 65536.0;
  return static_cast<std::int32_t>(scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5));
}

double round_frequency(double f, std::uint32_t unit) {
  // The cap keeps the later 16.16 value within 32 bits: 30000 * 65536 is below 2^31.
  f = std::min(f, 30000.0);
  if (unit == 1) return std::round(f * 10.0) / 10.0;
  // Rounds to hundredths per centimetre, but returns the value per inch as it came in.
  return std::round(f / 2.54 * 100.0) / 100.0 * 2.54;
}

double round_angle(double degrees) { return std::round(degrees * 10.0) / 10.0; }

struct Spot {
  std::int32_t value;
  std::int16_t key;
  std::int16_t x, y;
};

// Value descending, then key, then X, then Y, all descending.
bool tessel_halftone_compare_spots(const Spot& a, const Spot& b) {
  // No two spots of a cell share both x and y, so the order is total and the tile does not depend
  // on how std::sort treats equal elements.
  if (a.value != b.value) return a.value > b.value;
  if (a.key != b.key) return a.key > b.key;
  if (a.x != b.x) return a.x > b.x;
  return a.y > b.y;
}

bool builds_round(std::int32_t shape) { return shape < 1 || shape > 4; }

// Ranks a point by its distances s and v (0 to 32767) from the cell centre along the two cell
// axes; higher values come first in the sort. The round and elliptical shapes grow a dot from the
// centre, then close the remaining hole towards the corner. Their branches give separate value
// ranges, so no hole pixel sorts before a dot pixel.
std::int64_t spot_value(std::int32_t shape, std::int64_t s, std::int64_t v) {
  constexpr std::int64_t kMax = 2147483647;
  switch (builds_round(shape) ? 0 : shape) {
    case TESSEL_SPOT_ELLIPTICAL: {
      const std::int64_t t = 3 * s + 4 * v;
      if (t <= 98303) {
        const std::int64_t q = 4 * v / 3;
        return kMax - ((s * s + q * q) >> 1);
      }
      // A linear band between dot and hole: the dots reach the cell edge along s at t = 98301 and
      // along v only at t = 131068.
      if (t < 131072) return 98304 - t;
      const std::int64_t q = 4 * (32767 - v) / 3;
      return (((32767 - s) * (32767 - s) + q * q) >> 1) - kMax;
    }
    case TESSEL_SPOT_LINE: return 32767 - v;
    case TESSEL_SPOT_SQUARE: return 32767 - std::max(s, v);
    case TESSEL_SPOT_CROSS: return 32767 - std::min(s, v);
    default:
      if (s + v < 32768) return kMax - (s * s + v * v);
      return (v - 32767) * (v - 32767) + (s - 32767) * (s - 32767) - kMax;
  }
}

std::int32_t scale_to_cell(std::int64_t p0, std::int64_t k) {
  const std::int64_t mag = (std::llabs(p0) * k) >> 19;
  std::int64_t p = p0 < 0 ? -mag : mag;
  // Both ends of the cell get the same coordinate, and its absolute value stays within the range
  // spot_value expects.
  if (p == 32768 || p == -32768) p = -32767;
  return static_cast<std::int32_t>(p);
}

}  // namespace

// Gives a sort key that runs around the centre, with 4096 units per quarter turn, by folding the
// point into the first eighth. It is no true angle, since y alone counts there: (100, 160) becomes
// 4096 - (100 >> 4) = 4090.
std::int32_t tessel_halftone_spot_angle(std::int32_t x, std::int32_t y) {
  if (y < 0) return static_cast<std::int16_t>(-tessel_halftone_spot_angle(x, -y));
  if (x < 0) return static_cast<std::int16_t>(8192 - tessel_halftone_spot_angle(-x, y));
  if (y > x) return static_cast<std::int16_t>(4096 - tessel_halftone_spot_angle(y, x));
  return (y >> 4) & 4095;
}

TesselError tessel_halftone_screen_apply_auto_specs(TesselHalftoneScreen* screens, std::int32_t count,
                                                    std::uint64_t resolution, std::uint64_t frequency) {
  const std::uint32_t rv = static_cast<std::uint32_t>(resolution), ru = static_cast<std::uint32_t>(resolution >> 32);
  const std::uint32_t fv = static_cast<std::uint32_t>(frequency), fu = static_cast<std::uint32_t>(frequency >> 32);
  if (!screens || count != 4 || rv < 1 || fv < 1 || ru < 1 || ru > 32767 || fu < 1 || fu > 32767)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  // The units do not enter this ratio, so both values must refer to the same length. Resolution
  // 1200 with frequency 133 gives 111 and row 1, {6, 9, 3, 9}; the first frequency is then 1200 /
  // sqrt(90), about 126.5, at 108.4 degrees.
  const std::int64_t e = (1000LL * fv + rv / 2) / rv;
  const AutoRow& row = kAutoRows[auto_row(e)];
  const double r = rv / 65536.0;
  const double ab = std::sqrt(static_cast<double>(row.a * row.a + row.b * row.b));
  const double freqs[4] = {r / ab, r / ab, r / row.yellow_side, r / (row.black_side * std::sqrt(2.0))};
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  const double angles[4] = {90.0 + std::atan(static_cast<double>(row.b) / row.a) * kDegrees,
                            90.0 + std::atan(static_cast<double>(row.a) / row.b) * kDegrees, 90.0, 45.0};
  for (int i = 0; i < 4; ++i) {
    screens[i].frequency_unit = static_cast<std::int32_t>(fu);
    screens[i].frequency = to_fixed(round_frequency(freqs[i], fu));
    screens[i].angle = to_fixed(round_angle(angles[i]));
  }
  return TESSEL_OK;
}

// On success the caller owns *tile, which comes from tessel_mem_calloc and holds side * side bytes
// by rows. Once the arguments pass the first check, a failure leaves *tile null and *side 0.
TesselError tessel_make_halftone_screen(std::int32_t max_side, std::uint32_t resolution, std::uint32_t frequency,
                                        std::uint64_t angle_and_shape, std::uint8_t** tile, std::int32_t* side) {
  if (max_side < 1 || resolution == 0 || frequency == 0 || !tile || !side) return TESSEL_ERROR_INVALID_ARGUMENT;
  *tile = nullptr;
  *side = 0;
  const double angle = static_cast<std::int32_t>(static_cast<std::uint32_t>(angle_and_shape)) / 65536.0;
  const std::int32_t shape = static_cast<std::int16_t>(static_cast<std::uint16_t>(angle_and_shape >> 32));
  const std::int32_t t = max_side;

  // f lies in (-180, 180], g in 0 to 90 and theta in 0 to 45 degrees; f, fa and g are kept because
  // the mirroring at the end needs them.
  double f = 90.0 - angle;
  while (f > 180.0) f -= 360.0;
  while (f <= -180.0) f += 360.0;
  const double fa = std::fabs(f);
  const double g = fa > 90.0 ? 180.0 - fa : fa;
  const double theta = (g > 45.0 ? 90.0 - g : g) * 3.14159265358979323846 / 180.0;

  double h = static_cast<double>(resolution) / frequency;
  h = std::clamp(h, 1.0, 64.0);
  h = std::min(h, static_cast<double>(t & 0xFFFF));
  int m = 0;
  // One cell of about h * h pixels may offer too few steps, so 2^m neighbouring cells share the
  // work until 200 are reached, with m at most 6. For h = 8, 64 * 4 = 256 gives m = 2.
  if (t != 1 && h * h < 200.0) {
    m = 6;
    for (int k = 1; k <= 6; ++k)
      if (h * h * (1 << k) >= 200.0) {
        m = k;
        break;
      }
    if (32.0 * h * h < 200.0) m = 6;
  }

  // Cell vector: the nearest integer vector to (h cos theta, h sin theta)
  // along a square spiral that fits the tile.
  const std::int64_t u0 = static_cast<std::int64_t>(std::nearbyint(h * std::cos(theta)));
  const std::int64_t v0 = static_cast<std::int64_t>(std::nearbyint(h * std::sin(theta)));
  std::int64_t w = 0, z = 0, big_b = 0;
  auto try_candidate = [&](std::int64_t u, std::int64_t v) {
    if (!(v <= u && v >= 0 && u > 0 && u + v <= t)) return false;
    const std::int64_t gd = std::gcd(u, v);
    std::int64_t ww = u / gd, zz = v / gd;
    const std::int64_t a = 1LL << (m >> 1), b = 1LL << ((m + 1) >> 1);
    // Makes w * w + z * z, the number of cells in the tile, a multiple of 2^m, so that groups of
    // cells fit. For (9, 3) and m = 2, (3, 1) doubles to (6, 2) and the side is 6 * 9 + 2 * 3 =
    // 60.
    while (ww % a != 0 || zz % a != 0 || (ww + zz) % b != 0) {
      ww *= 2;
      zz *= 2;
    }
    const std::int64_t side_b = ww * u + zz * v;
    if (side_b > t) return false;
    w = ww;
    z = zz;
    big_b = side_b;
    return true;
  };
  // Every candidate with u + v <= T lies within this distance of the start;
  // past it the search has tried them all (small maximum sides can have none).
  const std::int64_t reach = std::max({std::llabs(u0), std::llabs(u0 - t), std::llabs(v0), std::llabs(v0 - t)}) + 1;
  bool found = try_candidate(u0, v0);
  std::int64_t cu = u0, cv = v0;
  constexpr int kDu[4] = {1, 0, -1, 0}, kDv[4] = {0, 1, 0, -1};
  for (std::int64_t run = 1; !found && run <= 2 * reach + 2; ++run) {
    for (int dir = 0; dir < 2 && !found; ++dir) {
      // Odd runs step up in u and then v, even runs down, so the walk finishes each square ring
      // before the next and takes the first vector that fits.
      const int d = (run % 2 == 1 ? 0 : 2) + dir;
      for (std::int64_t s = 0; s < run && !found; ++s) {
        cu += kDu[d];
        cv += kDv[d];
        found = try_candidate(cu, cv);
      }
    }
  }
  if (!found || big_b < 1) return TESSEL_ERROR_INVALID_ARGUMENT;

  const std::int64_t B = big_b, s = w * w + z * z, n = B * B / s;
  if (n < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  // U and V are the accepted u and v again, and n = U * U + V * V is the number of pixels per
  // cell.
  const std::int64_t U = B * w / s, V = B * z / s;
  auto* out = static_cast<std::uint8_t*>(tessel_mem_calloc(static_cast<std::size_t>(B * B), 1));
  if (!out) return TESSEL_ERROR_ALLOCATION_FAILED;
  auto* spots = static_cast<Spot*>(tessel_mem_alloc(static_cast<std::size_t>(n) * sizeof(Spot)));
  if (!spots) {
    tessel_mem_free(out);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }

  const std::int64_t d = B * w / (2 * s) + B * z / (2 * s) + 4;
  // Moves the centre of a round dot by half a pixel (16 of 32 units) when the cell stands at
  // exactly 45 degrees with even sides.
  const std::int64_t o = builds_round(shape) && U == V && U % 2 == 0 ? 16 : 0;
  const double root = std::sqrt(static_cast<double>(s));
  const std::int64_t c = static_cast<std::int64_t>(std::nearbyint(16384.0 * w / root));
  const std::int64_t sn = static_cast<std::int64_t>(std::nearbyint(16384.0 * z / root));
  // Scales so that half a cell side becomes 32768. With U = 8 and V = 0, x = 2 maps to 16384 and x
  // = -4 to the edge.
  const std::int64_t k_scale = static_cast<std::int64_t>(std::nearbyint(root * 1073741824.0 / B));
  const bool angle_keys = builds_round(shape) || shape == TESSEL_SPOT_ELLIPTICAL;
  std::int64_t seed = 1;
  std::int64_t found_spots = 0;
  for (std::int64_t x = -d; x <= d; ++x) {
    for (std::int64_t y = -d; y <= d; ++y) {
      const std::int64_t mm = x * x + y * y;
      // Keeps pixels nearer to this centre than to its four neighbours. Two sides are strict and
      // the opposite two are not, so a pixel on a border belongs to one cell only.
      const bool in_cell = mm < (U - x) * (U - x) + (V - y) * (V - y) && mm < (x + V) * (x + V) + (U - y) * (U - y) &&
                           mm <= (x + U) * (x + U) + (y + V) * (y + V) &&
                           mm <= (V - x) * (V - x) + (y + U) * (y + U);
      if (!in_cell) continue;
      if (found_spots >= n) {
        tessel_mem_free(spots);
        tessel_mem_free(out);
        return TESSEL_ERROR_INVALID_ARGUMENT;
      }
      const std::int64_t x32 = 32 * x + o, y32 = 32 * y + o;
      const std::int64_t p0 = (c * x32 + sn * y32) / 16384, r0 = (c * y32 - sn * x32) / 16384;
      const std::int32_t p = scale_to_cell(p0, k_scale), r = scale_to_cell(r0, k_scale);
      Spot& spot = spots[found_spots++];
      spot.value = static_cast<std::int32_t>(spot_value(shape, std::abs(p), std::abs(r)));
      // The generator starts from a fixed seed, so equal arguments give equal tiles; its keys
      // break ties for shapes that do not use angle keys.
      seed = seed * 16807 % 2147483647;
      if (angle_keys) {
        spot.key = static_cast<std::int16_t>(tessel_halftone_spot_angle(p, r));
      } else {
        const std::uint16_t low = static_cast<std::uint16_t>(seed & 0xFFFF);
        spot.key = low == 0x8000 || seed == 0 ? 0 : static_cast<std::int16_t>(low);
      }
      spot.x = static_cast<std::int16_t>(x);
      spot.y = static_cast<std::int16_t>(y);
    }
  }
  std::sort(spots, spots + found_spots, tessel_halftone_compare_spots);

  const std::uint8_t* bayer = tessel_bayer_matrix_8x8();
  for (std::int64_t i = 0; i < w + z; ++i) {
    for (std::int64_t j = -z; j < w; ++j) {
      const std::int64_t a = i * w - j * z, b = i * z + j * w;
      // Keeps the cells whose origin lies inside the tile; these s cells of n pixels cover its B *
      // B pixels once each.
      if (a < 0 || a >= s || b < 0 || b >= s) continue;
      const std::int64_t cx = i * U - j * V, cy = i * V + j * U;
      const std::int64_t dq = bayer[(i & 7) * 8 + (j & 7)] >> (6 - m);
      for (std::int64_t k = 0; k < found_spots; ++k) {
        // The remainder of a negative number is negative in C++, hence the added B; cells crossing
        // an edge wrap to the other side.
        const std::int64_t row = ((cx + spots[k].x) % B + B) % B;
        const std::int64_t col = ((cy + spots[k].y) % B + B) % B;
        // Spreads the n * 2^m ranks over 1 to 255, never 0. With n = 64 and m = 2, rank 0 gives 1,
        // rank 128 gives 128 and rank 255 gives 255.
        out[row * B + col] = static_cast<std::uint8_t>(1 + (((k << m) + dq) * 510 + 255) / (2 * n * (1LL << m)));
      }
    }
  }
  tessel_mem_free(spots);

  // Orientation: back from the folded working angle to the screen's own.
  auto at = [&](std::int64_t r, std::int64_t col) -> std::uint8_t& { return out[r * B + col]; };
  // The folds are undone in reverse order, so the transpose must come before the mirrorings. An
  // angle of 161.6 degrees has f = -71.6: the tile is built at 18.4, transposed here and has its
  // rows reversed last.
  if (g > 45.0) {
    for (std::int64_t r = 0; r < B; ++r)
      for (std::int64_t col = r + 1; col < B; ++col) std::swap(at(r, col), at(col, r));
  }
  if (fa > 90.0) {
    for (std::int64_t r = 0; r < B / 2; ++r)
      for (std::int64_t col = 0; col < B; ++col) std::swap(at(r, col), at(B - 1 - r, col));
  }
  if (f < 0.0) {
    for (std::int64_t r = 0; r < B; ++r) std::reverse(out + r * B, out + (r + 1) * B);
  }
  *tile = out;
  *side = static_cast<std::int32_t>(B);
  return TESSEL_OK;
}
