/*
 * Turns RGB colours into four ink levels and back, on a linear 0..4096 scale where 4096 is no ink
 * and 0 is full ink. The forward path linearises the bytes, stretches saturation by hue, projects
 * into the printable hull, inverts the ink model, derives black and then enforces the ink limit;
 * the backward path runs the model, compresses saturation, clips and applies black. The public
 * functions either gather loose table pointers or borrow them from a setup record, then call the
 * same two solvers, for one colour or for whole tables. A setup must be built before its tables,
 * and the default pair is created on first use and shared read-only by the colour picker
 * functions.
 */
#include "raster/colour/cmyk_solve.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "raster/colour/separation_kernels.h"

namespace {

// Borrowed pointers of one setup, as the solver reads them.
struct SetupView {
  // Indexed by a byte; the entries are linear levels on the 0..4096 scale.
  const std::uint16_t* to_linear;
  // Indexed by a linear level, so callers clamp to 0..4096 before reading it.
  const std::uint8_t* from_linear;
  const TesselInkModel* model;
  // 256 entries around the hue circle; 4096 means saturation is left unchanged.
  const std::int16_t* hue_scale;
  // Modelled colour of each node of a 6 x 6 x 6 ink grid, three values per node, with the last ink
  // varying fastest.
  const std::int16_t* seed_grid;
  // One 3 x 3 matrix per grid node, row by row, scaled by 256, turning a colour error into an ink
  // correction.
  const std::int16_t* seed_inverses;
  const std::int16_t* face_points;
  const std::int16_t* face_normals;
  const std::int16_t* edge_starts;
  const std::int16_t* edge_ends;
  const std::int32_t* edge_lengths;
  // Black level by relative lightness, 256 entries read through interpolate_table.
  const std::uint16_t* black;
  // Lightness the coloured inks should take on, by relative lightness; an output equal to its
  // input means no under-colour change.
  const std::uint16_t* ucr;
  // Divisor for the chroma stretch that goes with the ucr table; solve_rgb rejects a zero that it
  // needs to divide by.
  const std::uint16_t* ucr_chroma;
  // Smallest allowed sum of the four linear levels. More ink means lower levels, so the ink limit
  // is a floor here, and 0 switches it off.
  std::uint32_t budget;

  // Covers the pointers only; solve_rgb checks the budget's range separately.
  bool complete() const {
    return to_linear && from_linear && model && hue_scale && seed_grid && seed_inverses && face_points &&
           face_normals && edge_starts && edge_ends && edge_lengths && black && ucr && ucr_chroma;
  }
};

// The view points into the setup and copies nothing but the budget, so the setup must outlive it.
// A negative budget becomes a huge unsigned value, which solve_rgb then rejects.
SetupView view_of(const TesselCmykSetup& s) {
  return SetupView{s.to_linear,   s.from_linear,  &s.model,       s.hue_scale,  s.seed_grid,
                   s.seed_inverses, s.face_points, s.face_normals, s.edge_starts, s.edge_ends,
                   s.edge_lengths, s.black,        s.ucr,          s.ucr_chroma,
                   static_cast<std::uint32_t>(s.budget)};
}

// Forward model: three ink levels in, linear RGB out. The bump weight depends on the inks alone,
// so it is computed once and shared by the three channels.
void model_rgb(const TesselInkModel& model, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t out[3]) {
  const std::int32_t bump = tessel_cmyk_bump_weight(a, b, c);
  for (int ch = 0; ch < 3; ++ch) out[ch] = tessel_cmyk_model_channel(a, b, c, &model.channels[ch], bump);
}

void solve_cmy(const std::int32_t target[3], const TesselInkModel& model, const std::int16_t* grid,
               const std::int16_t* inverses, std::int32_t out[3]) {
  // Nearest node by the sum of absolute channel differences; on a tie the lowest index wins.
  int best = 0;
  std::int64_t best_d = -1;
  for (int n = 0; n < TESSEL_CMYK_SEED_NODES; ++n) {
    const std::int16_t* g = grid + n * 3;
    const std::int64_t d = std::llabs(static_cast<std::int64_t>(target[0]) - g[0]) +
                           std::llabs(static_cast<std::int64_t>(target[1]) - g[1]) +
                           std::llabs(static_cast<std::int64_t>(target[2]) - g[2]);
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = n;
    }
  }
  // Splits the node index into its three grid digits: node 100 is 2, 4, 4, because 100 = 2 * 36 +
  // 4 * 6 + 4.
  std::int32_t x[3] = {tessel_cmyk_node_coordinate(best / 36), tessel_cmyk_node_coordinate(best / 6 % 6),
                       tessel_cmyk_node_coordinate(best % 6)};
  // The grid already holds the model's colour at the starting node, so the first step needs no
  // model evaluation.
  std::int32_t cur[3] = {grid[best * 3], grid[best * 3 + 1], grid[best * 3 + 2]};
  for (int step = 1; step <= 10; ++step) {
    if (step >= 2) model_rgb(model, x[0], x[1], x[2], cur);
    // Rounds each ink to its nearest node, which are about 819 apart: 409 gives node 0, 410 gives
    // node 1 and 4096 gives node 5. The matrix therefore follows the current position instead of
    // staying with the starting node.
    const int node = ((x[0] + 409) / 819) * 36 + ((x[1] + 409) / 819) * 6 + (x[2] + 409) / 819;
    const std::int16_t* inv = inverses + node * 9;
    std::int64_t d[3];
    for (int r = 0; r < 3; ++r) {
      std::int64_t dot = 0;
      for (int c = 0; c < 3; ++c) dot += static_cast<std::int64_t>(inv[r * 3 + c]) * (target[c] - cur[c]);
      // Removes the matrix scale of 256 with rounding; the arithmetic shift also handles negative
      // corrections.
      d[r] = tessel_core_asr_i64(dot + 128, 8);
    }
    // Steps that are still large after four rounds suggest the iteration is overshooting, so they
    // are halved to damp it. Corrections of at most 1 in every ink are left whole, since halving
    // would truncate them to zero and end the search early.
    if (step >= 5 && (d[0] < -1 || d[0] > 1 || d[1] < -1 || d[1] > 1 || d[2] < -1 || d[2] > 1)) {
      for (std::int64_t& v : d) v /= 2;
    }
    // Shortens the step to land exactly on a bound. This must come before the zero test, so that
    // inks pinned at a limit and still pushed outward count as settled.
    for (int r = 0; r < 3; ++r) {
      if (x[r] + d[r] < 0) d[r] = -x[r];
      if (x[r] + d[r] > 4096) d[r] = 4096 - x[r];
    }
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) break;
    for (int r = 0; r < 3; ++r) x[r] += static_cast<std::int32_t>(d[r]);
  }
  out[0] = x[0];
  out[1] = x[1];
  out[2] = x[2];
}

// Moves a colour into the hull with this setup's tables. The inside flag is dropped, because
// solve_rgb judges the gamut from the solved inks instead.
TesselError project(const SetupView& s, const std::int32_t in[3], std::int32_t out[3]) {
  std::uint8_t inside = 0;
  return tessel_project_cmyk_hull_point(in[0], in[1], in[2], s.face_points, s.face_normals, s.edge_starts,
                                        s.edge_ends, s.edge_lengths, &out[0], &out[1], &out[2], &inside);
}

// Linear interpolation in a 256-entry table for v in 0..4096. For v = 2048, x is 522240, so i is
// 127 and frac 2048, and the result is the rounded mean of entries 127 and 128.
std::int32_t interpolate_table(const std::uint16_t* t, std::int32_t v) {
  const std::int32_t x = v * 255;
  const std::int32_t i = x >> 12, frac = x & 4095;
  // Needed at v = 4096, where i is 255 and reading entry i + 1 would run past the table.
  if (frac == 0) return t[i];
  return (frac * t[i + 1] + (4096 - frac) * t[i] + 2048) >> 12;
}

// Returns 16 times the interpolated scale plus 8, so that a caller's shift by 4 rounds to nearest.
// A full turn is 4096 hue units, 16 per entry, and both indices wrap: h = 4088 blends entries 255
// and 0 equally.
std::int32_t interpolated_hue_scale(const std::int16_t* scale, std::int32_t h) {
  const std::int32_t f = h & 15;
  const std::int32_t q = static_cast<std::int32_t>(tessel_core_asr_i64(h, 4) & 255);
  return (16 - f) * scale[q] + f * scale[(q + 1) & 255] + 8;
}

// Separates one RGB colour into ink bytes. Nothing is written to out or in_gamut unless every step
// succeeds, and in_gamut may be null.
TesselError solve_rgb(const SetupView& s, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                      std::uint8_t out[4], std::uint8_t* in_gamut) {
  // 16384 is four inks at 4096, the largest sum the levels can reach, so a higher budget could
  // never be met.
  if (!s.complete() || s.budget > 16384) return TESSEL_ERROR_INVALID_ARGUMENT;
  // These are squared lengths, so a value of zero or less cannot belong to a real edge; it is
  // refused before any projection uses it.
  for (int e = 0; e < TESSEL_CMYK_HULL_EDGES; ++e)
    if (s.edge_lengths[e] <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t lin[3] = {s.to_linear[red], s.to_linear[green], s.to_linear[blue]};
  // Saturation expansion: stretch the colour by how far the gamut reaches in its hue.
  const std::int32_t h = tessel_pseudo_hue_angle(2LL * lin[0] - lin[1] - lin[2], 2LL * (lin[1] - lin[2]));
  const std::int32_t s16 = interpolated_hue_scale(s.hue_scale, h);
  // Below 16 the scale sc would be 0 or negative and could not serve as the divisor below.
  if (s16 < 16) return TESSEL_ERROR_INVALID_ARGUMENT;
  // sc is the rounded scale and half is half of it, added so that the division rounds to nearest.
  const std::int32_t sc = s16 >> 4, half = s16 >> 5;
  const std::int32_t top = std::max({lin[0], lin[1], lin[2]});
  std::int32_t x1[3];
  // Keeps the largest channel and widens the others' distance from it by 4096 / sc. With top 4000,
  // a channel at 3000 and sc 2048, the distance 1000 becomes 2000 and the channel drops to 2000.
  // Channels can go negative here, which the projection then deals with.
  for (int k = 0; k < 3; ++k)
    x1[k] = top - static_cast<std::int32_t>((half + static_cast<std::int64_t>(top - lin[k]) * 4096) / sc);
  std::int32_t p[3];
  TesselError rc = project(s, x1, p);
  if (rc != TESSEL_OK) return rc;
  std::int32_t abc[3];
  solve_cmy(p, *s.model, s.seed_grid, s.seed_inverses, abc);
  // Compared with the stretched colour before projection, so a colour that the hull moved
  // noticeably is reported as out of gamut. The tolerance is 16 linear units per channel, and
  // black plays no part in the test.
  std::int32_t check[3];
  model_rgb(*s.model, abc[0], abc[1], abc[2], check);
  std::uint8_t gamut = 1;
  for (int k = 0; k < 3; ++k)
    if (std::abs(check[k] - x1[k]) > 16) gamut = 0;
  // Relative lightness: the grey ratio against the faces around white.
  std::int32_t v = 0;
  for (int f = 6; f < 12; ++f) v = std::max(v, tessel_hull_gray_ratio(p, s.face_points, s.face_normals, f));
  // interpolate_table needs 0..4096; anything larger would index past the table.
  v = std::clamp(v, 0, 4096);
  std::int64_t black = interpolate_table(s.black, v);
  const std::int32_t d = interpolate_table(s.ucr, v);
  // When the curve leaves v unchanged, the first ink solution stands and black comes straight from
  // its curve.
  if (d != v) {
    const std::int32_t f = interpolate_table(s.ucr_chroma, v);
    if (f == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    // The stretch sc2 / f is held between 1 and 5, so chroma is never reduced here and never grows
    // more than fivefold.
    const std::int64_t sc2 = std::max<std::int64_t>(f, std::min<std::int64_t>(d - v + f, 5LL * f));
    std::int32_t moved[3];
    // Shifts the grey part from v to d and scales the distance from grey. With v 1000, d 1500 and
    // f 500, sc2 is 1000, so a channel at 1200 becomes 1500 + 1000 * 200 / 500 = 1900. The result
    // can leave the hull, hence the second projection and solve.
    for (int k = 0; k < 3; ++k) moved[k] = static_cast<std::int32_t>(d + sc2 * (p[k] - v) / f);
    std::int32_t p2[3];
    rc = project(s, moved, p2);
    if (rc != TESSEL_OK) return rc;
    solve_cmy(p2, *s.model, s.seed_grid, s.seed_inverses, abc);
    // The luminance to reproduce is that of the first projected colour p, before under-colour
    // removal.
    const std::int64_t yp = std::max(0, tessel_cmyk_luminance_unclamped(p[0], p[1], p[2]));
    const std::int64_t yn = tessel_cmyk_luminance_unclamped(p2[0], p2[1], p2[2]);
    // Luminance of the coloured inks once black is printed over them.
    const std::int64_t z = tessel_core_asr_i64(yn * black, 12);
    // If that is lighter than wanted, black is deepened in proportion, but not below the first
    // entry of its curve. With black 4096, yn 2000 and yp 1500, z is 2000 and black becomes 3072.
    // z exceeds yp, which is at least 0, so the division is never by zero.
    if (yp < z) black = std::max<std::int64_t>(s.black[0], black * yp / z);
  }
  // Total ink limit: lighten the coloured inks and deepen black to keep the luminance.
  std::int32_t prev[3] = {0, 0, 0};
  // Deepening black lowers the sum again, so one correction may not reach the budget; the loop
  // repeats it up to three times.
  for (int pass = 0; pass < 3; ++pass) {
    // Positive when the levels sum to less than the budget, that is, when there is too much ink.
    const std::int64_t excess = static_cast<std::int64_t>(s.budget) - (black + abc[0] + abc[1] + abc[2]);
    if (excess < 1) break;
    // Only the first pass has to model its starting colour; later passes inherit it from the copy
    // at the end of the loop.
    if (pass == 0) model_rgb(*s.model, abc[0], abc[1], abc[2], prev);
    // Rounded up so the three equal shares cover the excess: an excess of 10 gives 4 each.
    const std::int64_t step = (excess + 2) / 3;
    for (std::int32_t& x : abc) x = static_cast<std::int32_t>(std::min<std::int64_t>(x + step, 4096));
    std::int32_t next[3];
    model_rgb(*s.model, abc[0], abc[1], abc[2], next);
    const std::int32_t q = tessel_cmyk_luminance_unclamped(prev[0], prev[1], prev[2]);
    const std::int32_t sn = std::max(0, tessel_cmyk_luminance_unclamped(next[0], next[1], next[2]));
    const std::uint32_t uq = static_cast<std::uint32_t>(q);
    // The divisor is at least 1 and at least the previous luminance, so black can only stay or get
    // deeper, even if lightening the inks did not raise the modelled luminance.
    const std::uint32_t u = std::max(static_cast<std::uint32_t>(sn), std::max(uq, 1u));
    // Scales black by old over new luminance, so that inks and black together stay about as light
    // as before the pass.
    black = u == 0 ? 0 : static_cast<std::int64_t>(std::max(q, 0)) * black / static_cast<std::int64_t>(u);
    std::memcpy(prev, next, sizeof prev);
  }
  out[0] = s.from_linear[std::clamp(abc[0], 0, 4096)];
  out[1] = s.from_linear[std::clamp(abc[1], 0, 4096)];
  out[2] = s.from_linear[std::clamp(abc[2], 0, 4096)];
  out[3] = s.from_linear[std::clamp<std::int64_t>(black, 0, 4096)];
  if (in_gamut) *in_gamut = gamut;
  return TESSEL_OK;
}

// Converts ink bytes to RGB. It reads no hull, seed or black tables, so it works as soon as the
// model and hue scale exist.
TesselError solve_cmyk(const std::uint16_t* to_linear, const std::uint8_t* from_linear, const TesselInkModel* model,
                       const std::int16_t* hue_scale, std::uint8_t c, std::uint8_t m, std::uint8_t y,
                       std::uint8_t kb, std::uint8_t out[3]) {
  if (!to_linear || !from_linear || !model || !hue_scale) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t k = to_linear[kb];
  std::int32_t x[3];
  model_rgb(*model, to_linear[c], to_linear[m], to_linear[y], x);
  // Saturation compression by hue, the inverse of the separation's expansion.
  const std::int32_t h = tessel_pseudo_hue_angle(2LL * x[0] - x[1] - x[2], 2LL * (x[1] - x[2]));
  const std::int64_t s = interpolated_hue_scale(hue_scale, h) >> 4;
  const std::int32_t top = std::max({x[0], x[1], x[2]});
  // Pulls each channel towards the largest one by s / 4096, rounded. The largest channel stays
  // put, matching the fixed point of the expansion in solve_rgb.
  for (std::int32_t& v : x) v = top - static_cast<std::int32_t>(tessel_core_asr_i64(s * (top - v) + 2048, 12));
  const std::int32_t lo = std::min({x[0], x[1], x[2]}), hi = std::max({x[0], x[1], x[2]});
  if (lo < 0 || hi > 4096) {
    // Luminance times 100, from weights that sum to 100. The two extremes are handled first, so
    // below this w lies in 1..4095 and both rooms are positive.
    const std::int64_t vv = 30LL * x[0] + 59LL * x[1] + 11LL * x[2];
    if (vv < 100) {
      x[0] = x[1] = x[2] = 0;
    } else if (vv >= 409600) {
      x[0] = x[1] = x[2] = 4096;
    } else {
      const std::int64_t w = vv / 100;
      std::int64_t span, room;
      // Decides which bound needs the stronger shrink towards grey w by comparing room / span for
      // both sides, cross-multiplied to avoid dividing. As w lies between lo and hi, the products
      // are not negative and the unsigned casts keep their values.
      if (static_cast<std::uint64_t>((4096 - w) * (w - lo)) < static_cast<std::uint64_t>(w * (hi - w))) {
        span = hi - w;
        room = 4096 - w;
      } else {
        span = w - lo;
        room = w;
      }
      if (span != 0) {
        // One factor for all channels keeps hue and roughly the luminance, and puts the worst
        // channel on its bound. For 4600, 2000, 1000, w is 2670, span 1930 and room 1426, giving
        // 4096, 2175, 1437.
        for (std::int32_t& v : x) v = static_cast<std::int32_t>(w + room * (v - w) / span);
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    std::int64_t v = x[i];
    // Black darkens every channel by k / 4096, rounded: k = 2048 turns 3000 into 1500. At k = 4096
    // the formula would return v unchanged, so it is skipped.
    if (k != 4096) v = static_cast<std::int64_t>((static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(v) + 2048) >> 12);
    out[i] = from_linear[std::clamp<std::int64_t>(v, 0, 4096)];
  }
  return TESSEL_OK;
}

// Builds the view by position. Many neighbouring fields share a type, so a swapped pair would
// still compile; the order must follow the SetupView declaration exactly.
SetupView make_view(const std::uint16_t* to_linear, const std::uint8_t* from_linear, const TesselInkModel* model,
                    const std::int16_t* hue_scale, const std::int16_t* seed_grid, const std::int16_t* seed_inverses,
                    const std::int16_t* face_points, const std::int16_t* face_normals,
                    const std::int16_t* edge_starts, const std::int16_t* edge_ends, const std::int32_t* edge_lengths,
                    const std::uint16_t* black, const std::uint16_t* ucr, const std::uint16_t* ucr_chroma,
                    std::uint32_t budget) {
  return SetupView{to_linear,   from_linear,  model, hue_scale,    seed_grid, seed_inverses, face_points,
                   face_normals, edge_starts, edge_ends, edge_lengths, black,     ucr,           ucr_chroma,
                   budget};
}

// Samples solve_rgb over hue, lightness and chroma and stores one plane per ink. The first failing
// cell stops the build and leaves the table partly filled. Null inputs are caught by the first
// solve.
TesselError build_separation(const SetupView& s, std::uint8_t* table) {
  // Direction weights 0..8 of red, green and blue around the 49 hue steps.
  auto weight = [](int ch, int h) -> std::int32_t {
    const int shifted = (h - 16 * ch + 48) % 48;  // 0 at the channel's own primary
    // Shortest distance around the 48-step circle. A weight is 8 up to 8 steps from the channel's
    // primary, then falls to 0 at 16 steps. At h = 8, red and green both get 8 and blue 0, which
    // is yellow.
    const int d = shifted <= 24 ? shifted : 48 - shifted;
    return std::clamp(16 - d, 0, 8);
  };
  for (int h = 0; h < 49; ++h) {
    for (int g = 0; g < 32; ++g) {
      tessel_core_move_hands();
      tessel_core_update_progress(g + 32 * h, 1568);
      // Spreads 32 steps over 0..255 with rounding; this is the value of the strongest channel.
      const std::int32_t l = (255 * g + 15) / 31;
      for (int n = 0; n < 16; ++n) {
        // Chroma as a share of the lightness, so n = 0 is a neutral grey and n = 15 takes the
        // weakest channel down to 0.
        const std::int32_t o = (7 + n * l) / 15;
        std::uint8_t rgb[3];
        for (int ch = 0; ch < 3; ++ch) {
          // Step 48 repeats step 0, so the last hue interval has both of its ends in the table.
          const std::int32_t w = h == 48 ? weight(ch, 0) : weight(ch, h);
          // A channel runs from l - o at weight 0 up to l at weight 8. With l and o both 255,
          // weight 4 gives 128.
          rgb[ch] = static_cast<std::uint8_t>(
              std::clamp<std::int64_t>(l - o + tessel_core_asr_i64(static_cast<std::int64_t>(o) * w + 4, 3), 0, 255));
        }
        std::uint8_t out[4];
        const TesselError rc = solve_rgb(s, rgb[0], rgb[1], rgb[2], out, nullptr);
        if (rc != TESSEL_OK) return rc;
        // A hue holds 32 x 16 = 512 cells, and 49 hues fill one plane of 25088 bytes.
        const int at = h * 512 + g * 16 + n;
        for (int p = 0; p < 4; ++p) table[p * TESSEL_SEPARATION_PLANE_BYTES + at] = out[p];
      }
    }
  }
  tessel_core_update_progress(1, 1);
  return TESSEL_OK;
}

}  // namespace

// Bare model inversion: the target is not projected, and the three results are linear ink levels,
// not bytes.
TesselError tessel_solve_cmy_from_rgb(std::int32_t r, std::int32_t g, std::int32_t b, const TesselInkModel* model,
                                      const std::int16_t* seed_grid, const std::int16_t* seed_inverses,
                                      std::int32_t* a, std::int32_t* bb, std::int32_t* c) {
  if (!model || !seed_grid || !seed_inverses || !a || !bb || !c) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t target[3] = {r, g, b};
  std::int32_t out[3];
  solve_cmy(target, *model, seed_grid, seed_inverses, out);
  *a = out[0];
  *bb = out[1];
  *c = out[2];
  return TESSEL_OK;
}

// Checks the outputs here and leaves the input tables to solve_rgb. The ink bytes and gamut flag
// are assigned only after success.
TesselError tessel_solve_rgb_to_cmyk(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                     const TesselInkModel* model, const std::int16_t* hue_scale,
                                     const std::int16_t* seed_grid, const std::int16_t* seed_inverses,
                                     const std::int16_t* face_points, const std::int16_t* face_normals,
                                     const std::int16_t* edge_starts, const std::int16_t* edge_ends,
                                     const std::int32_t* edge_lengths, const std::uint16_t* black,
                                     const std::uint16_t* ucr, const std::uint16_t* ucr_chroma,
                                     std::uint32_t ink_budget, std::uint8_t* c, std::uint8_t* m, std::uint8_t* y,
                                     std::uint8_t* k, std::uint8_t* in_gamut) {
  if (!c || !m || !y || !k || !in_gamut) return TESSEL_ERROR_INVALID_ARGUMENT;
  const SetupView s = make_view(to_linear, from_linear, model, hue_scale, seed_grid, seed_inverses, face_points,
                                face_normals, edge_starts, edge_ends, edge_lengths, black, ucr, ucr_chroma, ink_budget);
  std::uint8_t out[4];
  std::uint8_t gamut = 0;
  const TesselError rc = solve_rgb(s, red, green, blue, out, &gamut);
  if (rc != TESSEL_OK) return rc;
  *c = out[0];
  *m = out[1];
  *y = out[2];
  *k = out[3];
  *in_gamut = gamut;
  return TESSEL_OK;
}

// Separates a 256-entry colour table stored as three planes of red, green and blue. If an entry
// fails, the inks of the entries before it have already been written.
TesselError tessel_separate_color_lut(const std::uint8_t* color_table, const std::uint16_t* to_linear,
                                      const std::uint8_t* from_linear, const TesselInkModel* model,
                                      const std::int16_t* hue_scale, const std::int16_t* seed_grid,
                                      const std::int16_t* seed_inverses, const std::int16_t* face_points,
                                      const std::int16_t* face_normals, const std::int16_t* edge_starts,
                                      const std::int16_t* edge_ends, const std::int32_t* edge_lengths,
                                      const std::uint16_t* black, const std::uint16_t* ucr,
                                      const std::uint16_t* ucr_chroma, std::uint32_t ink_budget, std::uint8_t* c,
                                      std::uint8_t* m, std::uint8_t* y, std::uint8_t* k) {
  if (!color_table || !c || !m || !y || !k) return TESSEL_ERROR_INVALID_ARGUMENT;
  const SetupView s = make_view(to_linear, from_linear, model, hue_scale, seed_grid, seed_inverses, face_points,
                                face_normals, edge_starts, edge_ends, edge_lengths, black, ucr, ucr_chroma, ink_budget);
  if (!s.complete()) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 256; ++i) {
    tessel_core_move_hands();
    std::uint8_t out[4];
    if (solve_rgb(s, color_table[i], color_table[256 + i], color_table[512 + i], out, nullptr) != TESSEL_OK)
      return TESSEL_ERROR_INVALID_ARGUMENT;
    c[i] = out[0];
    m[i] = out[1];
    y[i] = out[2];
    k[i] = out[3];
  }
  return TESSEL_OK;
}

// Any failure is reported as an invalid argument, and the table may then be partly filled.
TesselError tessel_build_cmyk_separation_table(const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                               const TesselInkModel* model, const std::int16_t* hue_scale,
                                               const std::int16_t* seed_grid, const std::int16_t* seed_inverses,
                                               const std::int16_t* face_points, const std::int16_t* face_normals,
                                               const std::int16_t* edge_starts, const std::int16_t* edge_ends,
                                               const std::int32_t* edge_lengths, const std::uint16_t* black,
                                               const std::uint16_t* ucr, const std::uint16_t* ucr_chroma,
                                               std::uint32_t ink_budget, std::uint8_t* table) {
  if (!table) return TESSEL_ERROR_INVALID_ARGUMENT;
  const SetupView s = make_view(to_linear, from_linear, model, hue_scale, seed_grid, seed_inverses, face_points,
                                face_normals, edge_starts, edge_ends, edge_lengths, black, ucr, ucr_chroma, ink_budget);
  return build_separation(s, table) == TESSEL_OK ? TESSEL_OK : TESSEL_ERROR_INVALID_ARGUMENT;
}

TesselError tessel_solve_cmyk_for_rgb(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k,
                                      const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                      const TesselInkModel* model, const std::int16_t* hue_scale, std::uint8_t* r,
                                      std::uint8_t* g, std::uint8_t* b) {
  if (!r || !g || !b) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t out[3];
  const TesselError rc = solve_cmyk(to_linear, from_linear, model, hue_scale, c, m, y, k, out);
  if (rc != TESSEL_OK) return rc;
  *r = out[0];
  *g = out[1];
  *b = out[2];
  return TESSEL_OK;
}

// Samples solve_cmyk at 16 levels per coloured ink, 17 apart so that they run exactly from 0 to
// 255. Black is held at 255, so only the three coloured inks vary; the inner k is the third ink's
// index, not black.
TesselError tessel_build_cmyk_rgb_table(const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                        const TesselInkModel* model, const std::int16_t* hue_scale,
                                        std::uint8_t* table) {
  if (!to_linear || !from_linear || !model || !hue_scale || !table) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      tessel_core_move_hands();
      tessel_core_update_progress(i * 16 + j, 256);
      for (int k = 0; k < 16; ++k) {
        std::uint8_t out[3];
        if (solve_cmyk(to_linear, from_linear, model, hue_scale, static_cast<std::uint8_t>(17 * i),
                       static_cast<std::uint8_t>(17 * j), static_cast<std::uint8_t>(17 * k), 255, out) != TESSEL_OK)
          return TESSEL_ERROR_INVALID_ARGUMENT;
        // The first ink varies slowest; red, green and blue each take a plane of 4096 bytes.
        const int at = i * 256 + j * 16 + k;
        table[at] = out[0];
        table[4096 + at] = out[1];
        table[8192 + at] = out[2];
      }
    }
  }
  tessel_core_update_progress(1, 1);
  return TESSEL_OK;
}

// The order matters: the first step produces the ink model that the seed tables need, and the hull
// is built from the seed grid. The black tables depend only on the curves and the two percents.
TesselError tessel_build_cmyk_setup(const TesselInkColors* inks, const TesselInkPercents* percents,
                                    std::int32_t gamma, std::uint32_t uca, std::uint32_t limit, TesselCmykSetup* out) {
  if (!inks || !percents || !out || uca > 100 || limit > 400) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselError rc = tessel_build_cmyk_rgb_setup(inks, percents, gamma, out->to_linear, out->from_linear, &out->model,
                                               out->hue_scale);
  if (rc != TESSEL_OK) return rc;
  std::uint8_t black_curve[256], ucr_curve[256];
  rc = tessel_default_cmyk_black_generation_input_tables(black_curve, ucr_curve);
  if (rc == TESSEL_OK)
    rc = tessel_build_cmyk_black_generation_tables(black_curve, ucr_curve, uca, limit, out->black, out->ucr,
                                                   out->ucr_chroma, &out->budget);
  if (rc == TESSEL_OK) rc = tessel_build_cmyk_seed_tables(&out->model, out->seed_grid, out->seed_inverses);
  if (rc == TESSEL_OK)
    rc = tessel_build_cmyk_hull_tables(out->seed_grid, out->face_points, out->face_normals, out->edge_starts,
                                       out->edge_ends, out->edge_lengths, nullptr, nullptr);
  return rc;
}

// Needs a setup that was built successfully. The two fm tables do not depend on it and are filled
// last, so a failed build leaves them untouched.
TesselError tessel_build_cmyk_tables(const TesselCmykSetup* setup, TesselCmykTables* out) {
  if (!setup || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  // build_separation writes only the four ink planes, so the padding after them has to be zeroed
  // here.
  std::memset(out->separation + TESSEL_SEPARATION_TABLE_BYTES, 0, TESSEL_SEPARATION_TABLE_PADDING);
  TesselError rc = build_separation(view_of(*setup), out->separation);
  if (rc != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  rc = tessel_build_cmyk_rgb_table(setup->to_linear, setup->from_linear, &setup->model, setup->hue_scale,
                                   out->cmy_to_rgb);
  if (rc != TESSEL_OK) return rc;
  tessel_build_fm_table1_i8(out->fm_table1);
  tessel_build_fm_table2_i8(out->fm_table2);
  return TESSEL_OK;
}

// Built once per process and then only read; function-local statics are
// initialised exactly once even when two threads ask at the same time.
const TesselCmykSetup* tessel_default_cmyk_setup() {
  static const std::unique_ptr<TesselCmykSetup> setup = [] {
    auto s = std::make_unique<TesselCmykSetup>();
    TesselInkColors inks;
    TesselInkPercents percents;
    std::int32_t gamma = 0;
    tessel_default_cmyk_rgb_setup_inputs(&inks, &percents, &gamma);
    // A failure is remembered as null for the life of the process; later calls do not try again.
    if (tessel_build_cmyk_setup(&inks, &percents, gamma, 0, 300, s.get()) != TESSEL_OK) s.reset();
    return s;
  }();
  return setup.get();
}

// Requests the default setup from inside its own initialiser, so callers need not prepare anything
// first. As with the setup, a null result is permanent.
const TesselCmykTables* tessel_default_cmyk_tables() {
  static const std::unique_ptr<TesselCmykTables> tables = [] {
    std::unique_ptr<TesselCmykTables> t;
    const TesselCmykSetup* s = tessel_default_cmyk_setup();
    if (!s) return t;
    t = std::make_unique<TesselCmykTables>();
    if (tessel_build_cmyk_tables(s, t.get()) != TESSEL_OK) t.reset();
    return t;
  }();
  return tables.get();
}

// in_gamut may be null; cmyk receives linear levels mapped back to bytes, where a higher byte
// means less ink.
TesselError tessel_cmyk_setup_solve_rgb(const TesselCmykSetup* setup, std::uint8_t red, std::uint8_t green,
                                        std::uint8_t blue, std::uint8_t cmyk[4], std::uint8_t* in_gamut) {
  if (!setup || !cmyk) return TESSEL_ERROR_INVALID_ARGUMENT;
  return solve_rgb(view_of(*setup), red, green, blue, cmyk, in_gamut);
}

TesselError tessel_cmyk_setup_solve_cmyk(const TesselCmykSetup* setup, std::uint8_t c, std::uint8_t m,
                                         std::uint8_t y, std::uint8_t k, std::uint8_t rgb[3]) {
  if (!setup || !rgb) return TESSEL_ERROR_INVALID_ARGUMENT;
  return solve_cmyk(setup->to_linear, setup->from_linear, &setup->model, setup->hue_scale, c, m, y, k, rgb);
}

// Percents count ink, the reverse of the internal levels, so they are flipped before the solve.
TesselError tessel_color_picker_cmyk_to_rgb(std::uint32_t c, std::uint32_t m, std::uint32_t y, std::uint32_t k,
                                            std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
  if (c > 100 || m > 100 || y > 100 || k > 100 || !r || !g || !b) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselCmykSetup* s = tessel_default_cmyk_setup();
  if (!s) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Flips and rounds the percent: 0 gives 4096, 50 gives 2048 and 100 gives 0, so the index stays
  // inside the table.
  auto byte = [&](std::uint32_t p) { return s->from_linear[(409648 - 4096 * p) / 100]; };
  std::uint8_t out[3];
  const TesselError rc = tessel_cmyk_setup_solve_cmyk(s, byte(c), byte(m), byte(y), byte(k), out);
  if (rc != TESSEL_OK) return rc;
  *r = out[0];
  *g = out[1];
  *b = out[2];
  return TESSEL_OK;
}

// The outputs are whole percents of ink, and inside is the gamut flag from solve_rgb. Nothing is
// written on failure.
TesselError tessel_color_picker_rgb_to_cmyk_fields_and_inside(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                              std::int32_t* c, std::int32_t* m, std::int32_t* y,
                                                              std::int32_t* k, std::uint8_t* inside) {
  if (!c || !m || !y || !k || !inside) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselCmykSetup* s = tessel_default_cmyk_setup();
  if (!s) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t out[4];
  std::uint8_t gamut = 0;
  if (tessel_cmyk_setup_solve_rgb(s, r, g, b, out, &gamut) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  auto percent = [&](std::uint8_t z) -> std::int32_t {
    const std::int32_t l = s->to_linear[z];
    // Levels 4076..4095 would round to 0 percent although a trace of ink is present, so they show
    // as 1; only 4096 shows as 0.
    if (l >= 4076 && l <= 4095) return 1;
    // The same at the other end: levels 1..20 would round to 100 percent, which is kept for full
    // ink at level 0.
    if (l >= 1 && l <= 20) return 99;
    // Flips the level into a rounded percent: 2048 gives 50 and 4096 gives 0.
    return 100 - ((100 * l + 2048) >> 12);
  };
  *c = percent(out[0]);
  *m = percent(out[1]);
  *y = percent(out[2]);
  *k = percent(out[3]);
  *inside = gamut;
  return TESSEL_OK;
}

// For callers that do not need the gamut flag; the full version insists on a pointer for it, so a
// local takes the value.
TesselError tessel_color_picker_rgb_to_cmyk_fields(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int32_t* c,
                                                   std::int32_t* m, std::int32_t* y, std::int32_t* k) {
  std::uint8_t inside = 0;
  return tessel_color_picker_rgb_to_cmyk_fields_and_inside(r, g, b, c, m, y, k, &inside);
}
