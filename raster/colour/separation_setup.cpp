/*
 * Turns printed-ink measurements and curves into the tables and fixed-point colour model used for
 * CMYK separation, with 4096 standing for 1.0 in model inputs, channel values and linear light.
 * Setup starts from the gamma tables, scales the ink bytes, extrapolates solids, solves the
 * overprints from those solids, fits the grey correction and finally samples the finished model
 * for the hue scale. Each of these steps reads what the previous ones stored, so their order
 * matters. The seed tables need a model that has been through that setup. Black generation is a
 * separate path that depends only on its curves and limits. The logarithm tables are the only
 * shared state, built once and then read.
 */
#include "raster/colour/separation_setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "raster/colour/lut.h"

namespace {

// Both tables fall as the index rises, which lets a power curve be applied by scaling a logarithm
// in one table and finding the nearest entry in the other. The second has 4097 entries so that
// 4096 itself is a valid index.
struct LogTables {
  std::uint16_t log8[256];
  std::uint16_t log12[4097];
};

// The two logarithm tables behind the gamma tables: log8[i] = K1 ln(255 / i)
// with log8[1] = 56422, log12[k] = K2 ln(4096 / k) with log12[1] = 60495.
const LogTables& log_tables() {
  static const LogTables tables = [] {
    LogTables t{};
    // The two scales differ by a factor of 1.4 (about 10182 against 7273). The gamma code depends
    // on this: its divisor of 140 cancels that factor, so a gamma of 140 means an exponent of 1.4.
    const double k1 = 56422.0 / std::log(255.0);
    const double k2 = 60495.0 / std::log(4096.0);
    // Zero has no logarithm. The largest 16-bit value stands in for it, above every other entry,
    // so the table still descends and the bracket searches work from the first slot.
    t.log8[0] = 65535;
    for (int i = 1; i < 256; ++i) t.log8[i] = static_cast<std::uint16_t>(std::lround(k1 * std::log(255.0 / i)));
    t.log12[0] = 65535;
    for (int k = 1; k <= 4096; ++k) t.log12[k] = static_cast<std::uint16_t>(std::lround(k2 * std::log(4096.0 / k)));
    return t;
  }();
  return tables;
}

// Rises from 0 to 255 and stays at 255 across the upper part of the index. As 255 means no ink,
// light tones get no black.
constexpr std::uint8_t kDefaultBlackCurve[256] = {
    0,   3,   5,   8,   10,  13,  16,  18,  21,  23,  26,  28,  31,  34,  36,  39,  41,  44,  46,  49,  51,  54,
    57,  59,  62,  64,  67,  69,  71,  74,  76,  79,  81,  84,  86,  88,  91,  93,  95,  98,  100, 102, 105, 107,
    109, 111, 114, 116, 118, 120, 122, 124, 127, 129, 131, 133, 135, 137, 139, 141, 143, 144, 146, 148, 150, 152,
    154, 155, 157, 159, 161, 162, 164, 166, 167, 169, 170, 172, 173, 175, 176, 178, 179, 181, 182, 184, 185, 186,
    188, 189, 190, 192, 193, 194, 195, 196, 198, 199, 200, 201, 202, 203, 204, 206, 207, 208, 209, 210, 211, 212,
    213, 214, 215, 216, 217, 217, 218, 219, 220, 221, 222, 223, 224, 224, 225, 226, 227, 228, 228, 229, 230, 231,
    231, 232, 233, 233, 234, 235, 235, 236, 237, 237, 238, 238, 239, 240, 240, 241, 241, 242, 242, 243, 243, 244,
    244, 245, 245, 246, 246, 246, 247, 247, 248, 248, 248, 249, 249, 249, 250, 250, 250, 250, 251, 251, 251, 251,
    252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// Default inks (high bytes; each 16-bit value is the byte times 257).
constexpr std::uint8_t kDefaultInkBytes[21] = {0,   133, 191, 243, 26, 84, 255, 222, 0,  201, 0,
                                               0,   11,  121, 28,  28, 0,  74,  110, 93, 87};
// Tint strengths in the model's ink order: cyan, magenta, yellow, red, green and blue overprints,
// then grey.
constexpr std::uint16_t kDefaultPercents[7] = {80, 80, 100, 100, 80, 100, 50};

// The twelve hue sample points around the gamut, red first.
constexpr std::int32_t kHueSamples[12][3] = {
    {4096, 0, 0},    {4096, 2048, 0}, {4096, 4096, 0}, {2048, 4096, 0}, {0, 4096, 0},    {0, 4096, 2048},
    {0, 4096, 4096}, {0, 2048, 4096}, {0, 0, 4096},    {2048, 0, 4096}, {4096, 0, 4096}, {4096, 0, 2048}};

// Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536. The model's operands
// pass through here, which makes wrap-around part of its defined arithmetic.
std::int32_t i16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Lets the setup loops address the named fields by number, in the order of the ink and percent
// arrays. Any index outside 0 to 5 selects the grey correction.
std::int16_t& coefficient(TesselInkModelChannel& ch, int ink) {
  switch (ink) {
    case 0: return ch.cyan;
    case 1: return ch.magenta;
    case 2: return ch.yellow;
    case 3: return ch.red;
    case 4: return ch.green;
    case 5: return ch.blue;
    default: return ch.grey_correction;
  }
}

// The bump weight depends only on the inputs, so one value serves all three channels. Results are
// not clamped and may fall below 0 or rise above 4096.
void model_colour(const TesselInkModel& model, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t out[3]) {
  const std::int32_t bump = tessel_cmyk_bump_weight(a, b, c);
  for (int ch = 0; ch < 3; ++ch) out[ch] = tessel_cmyk_model_channel(a, b, c, &model.channels[ch], bump);
}

// A full turn of the pseudo angle is 4096, so dropping four bits leaves 256 steps, and the mask
// wraps negative angles. Pure green (0, 4096, 0) gives angle 1280 and hue 80; red and any grey
// give 0.
std::int32_t hue_byte(const std::int32_t rgb[3]) {
  const std::int32_t h = tessel_pseudo_hue_angle(2LL * rgb[0] - rgb[1] - rgb[2], 2LL * (rgb[1] - rgb[2]));
  return static_cast<std::int32_t>(tessel_core_asr_i64(h, 4) & 255);
}

// Circular running mean over 21 hues; the mask joins 255 to 0. Input and output must be different
// arrays, because later sums still read entries on both sides of those already written.
void smooth_twentyone(const std::int32_t* in, std::int32_t* out) {
  for (int d = 0; d < 256; ++d) {
    std::int32_t sum = 0;
    for (int k = -10; k <= 10; ++k) sum += in[(d + k) & 255];
    out[d] = (sum + 10) / 21;
  }
}

// Finds, for each of 256 hues, how much of the full chroma the inks can reach, with 4096 meaning
// all of it. Twelve saturated samples go through the model, their scales are interpolated around
// the hue circle, and the result is smoothed.
void build_hue_scale(const TesselInkModel& model, std::int16_t* hue_scale) {
  std::int32_t hue[12], scale[12];
  for (int j = 0; j < 12; ++j) {
    std::int32_t rgb[3];
    model_colour(model, kHueSamples[j][0], kHueSamples[j][1], kHueSamples[j][2], rgb);
    hue[j] = hue_byte(rgb);
    const std::int32_t lo = std::min({rgb[0], rgb[1], rgb[2]});
    const std::int32_t hi = std::max({rgb[0], rgb[1], rgb[2]});
    // A negative lowest channel cannot be shown. Shrinking the spread below the highest channel by
    // hi / (hi - lo) brings the lowest one to exactly zero: hi 4096 and lo -1024 give 3276.
    scale[j] = lo >= 0 ? 4096 : static_cast<std::int32_t>(static_cast<std::int64_t>(hi) * 4096 / (hi - lo));
  }
  std::int32_t raw[256] = {};
  for (int j = 0; j < 12; ++j) {
    const int next = (j + 1) % 12;
    const std::int32_t m = hue[j], n = hue[next];
    // Adds one turn when the next hue is numerically lower, so the segment runs forward through
    // 255 to 0. With m = 250 and n = 10 the end is 266, and the mask on k brings it back into the
    // table.
    const std::int32_t end = n + ((std::max(m, n) - n + 255) & ~255);
    // Two samples with the same hue leave no gap to fill and would make the divisor below zero.
    if (end <= m) continue;
    for (std::int32_t k = m + 1; k < end; ++k) {
      raw[k & 255] = ((end - k) * scale[j] + (k - m) * scale[next]) / (end - m);
    }
    raw[n & 255] = scale[next];
  }
  // Smoothing that pushes the working table down wherever the smooth result
  // would rise above the raw one, so the reach is never overstated.
  std::int32_t w[256], s[256], t[256];
  // raw stays untouched as the ceiling to compare with, while w is the copy that gets lowered.
  std::memcpy(w, raw, sizeof w);
  for (int j = 2; j <= 20; ++j) {
    // Three box passes in a row approach a bell-shaped filter. The buffers alternate because a
    // pass cannot run in place.
    smooth_twentyone(w, t);
    smooth_twentyone(t, s);
    smooth_twentyone(s, t);
    std::memcpy(s, t, sizeof s);
    bool above = false;
    for (int x = 0; x < 256; ++x) above = above || s[x] > raw[x];
    if (!above) break;
    for (int x = 0; x < 256; ++x) {
      // The excess is multiplied by j, so the correction grows from 2 to 20 times as rounds go on.
      // The floor at zero keeps the smoothing input non-negative, as its rounding expects.
      if (s[x] > raw[x]) w[x] = std::max(0, w[x] - j * (s[x] - raw[x]));
    }
  }
  // The output is s, the smoothed curve, and not the lowered working table w.
  for (int x = 0; x < 256; ++x) hue_scale[x] = static_cast<std::int16_t>(s[x]);
}

}  // namespace

const std::uint16_t* tessel_separation_log8_table() { return log_tables().log8; }
const std::uint16_t* tessel_separation_log12_table() { return log_tables().log12; }
const std::uint8_t* tessel_default_black_generation_curve() { return kDefaultBlackCurve; }

// Folds any direction into the first octant, where y * 512 / x approximates the angle without
// trigonometry. Each octant spans 512, so results run from -2048 to 2048. The order of the tests
// matters: once both values are non-negative and y <= x, x can be zero only when y is too, and
// that case returns 0 before the division.
std::int32_t tessel_pseudo_hue_angle(std::int64_t x, std::int64_t y) {
  if (y < 0) return -tessel_pseudo_hue_angle(x, -y);
  if (x < 0) return 2048 - tessel_pseudo_hue_angle(-x, y);
  if (y > x) return 1024 - tessel_pseudo_hue_angle(y, x);
  if (x == 0) return 0;
  return static_cast<std::int32_t>(y * 512 / x);
}

// Uses the smallest distance from the middle, so one input at 2048 is enough for the full weight
// of 4096. A distance of 1024 gives 3072. The weight reaches 0 when all three inputs are at 0 or
// 4096, so the grey correction leaves the corners of the model alone.
std::int32_t tessel_cmyk_bump_weight(std::int32_t a, std::int32_t b, std::int32_t c) {
  const std::int32_t d = std::min({std::abs(a - 2048), std::abs(b - 2048), std::abs(c - 2048)});
  return 4096 - (d * d) / 1024;
}

// Clamps each channel before weighting, so an out-of-range channel cannot offset the others in the
// sum.
std::int32_t tessel_cmyk_luminance(std::int32_t r, std::int32_t g, std::int32_t b) {
  return tessel_cmyk_luminance_unclamped(std::clamp(r, 0, 4096), std::clamp(g, 0, 4096), std::clamp(b, 0, 4096));
}

// The weights add up to 100, so equal channels return their own value. The 50 rounds to nearest
// for non-negative sums; negative sums truncate toward zero.
std::int32_t tessel_cmyk_luminance_unclamped(std::int32_t r, std::int32_t g, std::int32_t b) {
  return static_cast<std::int32_t>((30LL * r + 59LL * g + 11LL * b + 50) / 100);
}

// Trilinear interpolation for one output channel between eight corners, with a, b and c as the
// red, green and blue axes. The corner at 0 is black (0), the one at 4096 on all axes is white
// (4096), and the other six are the stored coefficients. The face c = 0 gives m, the opposite face
// comes from big_a and r, and c blends between them. The weighted grey correction is added on top.
std::int32_t tessel_cmyk_model_channel(std::int32_t a, std::int32_t b, std::int32_t c,
                                       const TesselInkModelChannel* ch, std::int32_t bump) {
  const std::int64_t A16 = i16(a), B16 = i16(b), C16 = i16(c), W16 = i16(bump);
  std::int64_t m = tessel_cmyk_r12(A16 * ch->red);
  const std::int64_t t = B16 * i16(ch->green + tessel_cmyk_r12(A16 * i16(ch->yellow - ch->green)) - m);
  m += tessel_cmyk_r12(t);
  const std::int64_t big_a = ch->blue + tessel_cmyk_r12(A16 * i16(ch->magenta - ch->blue));
  const std::int64_t r = B16 * i16(ch->cyan + tessel_cmyk_r12(static_cast<std::int64_t>(i16(4096 - ch->cyan)) * A16) -
                                   big_a);
  const std::int64_t big_b = C16 * i16(big_a + tessel_cmyk_r12(r) - m);
  return static_cast<std::int32_t>(m + tessel_cmyk_r12(W16 * ch->grey_correction) + tessel_cmyk_r12(big_b));
}

// Each output may be null and is then skipped. The return value is the inks pointer as passed, so
// it is null when no inks were asked for.
TesselInkColors* tessel_default_cmyk_rgb_setup_inputs(TesselInkColors* inks, TesselInkPercents* percents,
                                                      std::int32_t* gamma) {
  if (inks) {
    for (int i = 0; i < 21; ++i) inks->values[i] = static_cast<std::uint16_t>(kDefaultInkBytes[i] * 257);
  }
  if (percents) std::memcpy(percents->values, kDefaultPercents, sizeof kDefaultPercents);
  if (gamma) *gamma = 140;
  return inks;
}

// Builds both directions of the power curve by matching logarithms. Gamma is in hundredths. At
// gamma 140, byte 128 has logarithm 7018, which lies between entries 1560 (7021) and 1561 (7016)
// and takes the nearer, 1561; the reverse table maps 1561 back to 128.
TesselError tessel_build_separation_gamma_tables(std::int32_t gamma, std::uint16_t* to_linear,
                                                 std::uint8_t* from_linear) {
  if (gamma <= 0 || !to_linear || !from_linear) return TESSEL_ERROR_INVALID_ARGUMENT;
  const LogTables& lt = log_tables();
  to_linear[0] = 0;
  for (int i = 1; i < 256; ++i) {
    // The 70 is half of the later divisor 140, so s / 140 rounds to nearest.
    const std::uint32_t s = static_cast<std::uint32_t>(gamma) * lt.log8[i] + 70u;
    std::uint16_t entry = 4096;
    // This bound is 65536 * 140: beyond it the scaled logarithm no longer fits 16 bits and the
    // linear value is taken as 0.
    if (s >= 35u << 18) {
      entry = 0;
    } else if (s >= 280) {
      // Capping at 60495, the logarithm of entry 1, makes very dark but non-zero results land on
      // 1.
      const std::uint32_t m = std::min<std::uint32_t>(s / 140, 60495);
      for (int j = 0; j < 4096; ++j) {
        const std::uint32_t p = lt.log12[j], e = lt.log12[j + 1];
        // The table descends, so the first bracket that holds m is the one wanted. A tie keeps the
        // lower index.
        if (p >= m && m >= e) {
          entry = static_cast<std::uint16_t>((p - m) > (m - e) ? j + 1 : j);
          break;
        }
      }
    }
    to_linear[i] = entry;
  }
  from_linear[0] = 0;
  for (int k = 1; k <= 4096; ++k) {
    // The product is formed in 64 bits because a log entry times 140 is divided only afterwards.
    // This is the inverse of the scaling used for the other table.
    const std::uint32_t s = static_cast<std::uint32_t>(static_cast<std::uint64_t>(lt.log12[k]) * 140u /
                                                       static_cast<std::uint32_t>(gamma));
    std::uint8_t entry = 255;
    if (s > 63479) {
      entry = 0;
    } else if (s >= 21) {
      // The cap is the logarithm of byte 1, the counterpart of the 60495 cap above.
      const std::uint32_t m = std::min<std::uint32_t>(s, 56422);
      for (int j = 1; j < 256; ++j) {
        const std::uint32_t p = lt.log8[j - 1], e = lt.log8[j];
        if (p >= m && m >= e) {
          entry = static_cast<std::uint8_t>((p - m) > (m - e) ? j : j - 1);
          break;
        }
      }
    }
    from_linear[k] = entry;
  }
  return TESSEL_OK;
}

// Widens a 256-entry byte curve to the 0..4096 scale, so 255 becomes 4096 and 128 becomes 2056,
// then softens the byte steps.
TesselError tessel_make_high_res_separation_table(const std::uint8_t* curve, std::uint16_t* out) {
  if (!curve || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint32_t a[256], b[256];
  for (int i = 0; i < 256; ++i) a[i] = (curve[i] * 4096u + 127u) / 255u;
  for (int pass = 0; pass < 3; ++pass) {
    // The end entries have only one neighbour and are held fixed, so black and white keep their
    // exact values through the passes.
    b[0] = a[0];
    b[255] = a[255];
    // Written to a second array so that each entry averages its neighbours' values from the
    // previous pass.
    for (int i = 1; i < 255; ++i) b[i] = (a[i - 1] + 2 * a[i] + a[i + 1] + 2) / 4;
    std::memcpy(a, b, sizeof a);
  }
  for (int i = 0; i < 256; ++i) out[i] = static_cast<std::uint16_t>(a[i]);
  return TESSEL_OK;
}

// Derives the removal curve from the black curve, working from light to dark with a running factor
// f. Each black level pulls f toward i / k with weight (k / 255) squared, so entries with heavy
// black change it little. With f = 1, i = 150 and k = 204, the weight is 0.64, f becomes 0.83 and
// the result is 150 + 42 = 192.
TesselError tessel_solve_ucr_table(const std::uint8_t* black, std::uint8_t* ucr) {
  if (!black || !ucr) return TESSEL_ERROR_INVALID_ARGUMENT;
  double f = 1.0;
  for (int i = 255; i >= 0; --i) {
    const double k = black[i];
    // A black value of 0 would divide by zero, so f carries over from the lighter neighbour.
    if (black[i] != 0) {
      const double q = (k / 255.0) * (k / 255.0);
      f = std::min((i / k) * q + f * (1.0 - q), 1.0);
    }
    const double v = i + std::floor((255.0 - k) * f + 0.5);
    ucr[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  }
  return TESSEL_OK;
}

TesselError tessel_default_cmyk_black_generation_input_tables(std::uint8_t* black, std::uint8_t* ucr) {
  if (!black || !ucr) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::memcpy(black, kDefaultBlackCurve, 256);
  return tessel_solve_ucr_table(black, ucr);
}

// Prepares the curves for building a separation. uca is a percentage, and limit is the total ink
// in percent, up to 400. The budget is what remains of four full inks: a limit of 300 gives 16384
// - 12288 = 4096. A limit of 0 gives the same budget as 400, namely 0. If the chroma smoothing
// fails, black and ucr have already been written.
TesselError tessel_build_cmyk_black_generation_tables(const std::uint8_t* black_in, const std::uint8_t* ucr_in,
                                                      std::uint32_t uca, std::uint32_t limit, std::uint16_t* black,
                                                      std::uint16_t* ucr, std::uint16_t* ucr_chroma,
                                                      std::int32_t* budget) {
  if (!black_in || !ucr_in || !black || !ucr || !ucr_chroma || !budget || uca > 100 || limit > 400)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  tessel_make_high_res_separation_table(black_in, black);
  tessel_make_high_res_separation_table(ucr_in, ucr);
  // Under-colour addition pulls the ends of the removal curve back toward the
  // identity, the more the further from mid-grey.
  for (int i = 0; i < 256; ++i) {
    const std::int64_t e = (i * 4096 + 127) / 255;
    // At i = 128 the weight is 16384 and the entry is unchanged. With uca = 100 it falls to 0 at i
    // = 0, which leaves the identity value e; with uca = 0 the curve is kept everywhere.
    const std::int64_t w = 16384 - ((128 - i) * (128 - i) * static_cast<std::int64_t>(uca) + 50) / 100;
    ucr[i] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(e + w * (ucr[i] - e) / 16384, 0, 4096));
  }
  std::uint8_t ramp[256];
  // The ramp is held at 25 or more before smoothing, so the chroma curve flattens in the dark end.
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<std::uint8_t>(std::max(i, 25));
  const TesselError rc = tessel_arbitrary_smooth_lut(ramp, 256, 10, 3, 0);
  if (rc != TESSEL_OK) return rc;
  tessel_make_high_res_separation_table(ramp, ucr_chroma);
  *budget = limit != 0 ? static_cast<std::int32_t>(16384 - (limit * 4096 + 48) / 100) : 0;
  return TESSEL_OK;
}

// All arguments are checked before anything is written. The first six percentages are divisors and
// must be at least 1; the seventh may be 0, which turns the grey correction off.
TesselError tessel_build_cmyk_rgb_setup(const TesselInkColors* inks, const TesselInkPercents* percents,
                                        std::int32_t gamma, std::uint16_t* to_linear, std::uint8_t* from_linear,
                                        TesselInkModel* model, std::int16_t* hue_scale) {
  if (gamma <= 0 || !inks || !percents || !to_linear || !from_linear || !model || !hue_scale)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 6; ++i) {
    if (percents->values[i] < 1 || percents->values[i] > 100) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (percents->values[6] > 100) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselError rc = tessel_build_separation_gamma_tables(gamma, to_linear, from_linear);
  if (rc != TESSEL_OK) return rc;

  std::int32_t grey[3];
  for (int ch = 0; ch < 3; ++ch) {
    for (int ink = 0; ink < 7; ++ink) {
      // Only the high byte of each 16-bit ink value counts; it is scaled to 0..4096 with rounding.
      const std::int32_t v = ((inks->values[ink * 3 + ch] >> 8) * 4096 + 127) / 255;
      if (ink == 6) {
        grey[ch] = v;
      } else {
        coefficient(model->channels[ch], ink) = static_cast<std::int16_t>(v);
      }
    }
    // Must be zero before the grey fit below, since the model adds this field to its result.
    model->channels[ch].grey_correction = 0;
  }
  // Solids: the measured tint extrapolated to full strength.
  for (int ink = 0; ink < 3; ++ink) {
    const std::int32_t p = percents->values[ink];
    for (int ch = 0; ch < 3; ++ch) {
      std::int16_t& x = coefficient(model->channels[ch], ink);
      // Ink darkens in proportion to coverage, so the drop from white is divided by p%. A measured
      // 1024 at 80% gives 256, and a measured 0 gives -1024. Coefficients below zero are therefore
      // normal and must not be clamped here.
      x = static_cast<std::int16_t>(4096 - (100 * (4096 - x) + p / 2) / p);
    }
  }
  // Overprints, so that the bilinear model passes through the measured
  // p% + p% overprint: red is magenta over yellow, green cyan over yellow,
  // blue cyan over magenta.
  constexpr int kPairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  for (int o = 0; o < 3; ++o) {
    const std::int64_t p = percents->values[3 + o];
    for (int ch = 0; ch < 3; ++ch) {
      std::int16_t& x = coefficient(model->channels[ch], 3 + o);
      const std::int64_t s1 = coefficient(model->channels[ch], kPairs[o][0]);
      const std::int64_t s2 = coefficient(model->channels[ch], kPairs[o][1]);
      // Solves the bilinear mix for its fourth corner. The measured drop divided by p squared,
      // less the share the two solids cause at partial coverage, is the drop of the full
      // overprint. At p = 100 the solids' term vanishes and x keeps its measured value. The solids
      // must already be extrapolated.
      x = static_cast<std::int16_t>(4096 + ((8192 - s1 - s2) * (100 - p) + p / 2) / p -
                                    (p * p / 2 + 10000 * (4096 - static_cast<std::int64_t>(x))) / (p * p));
    }
  }
  const std::int32_t q = percents->values[6];
  if (q != 0) {
    // Converts q% ink to the model's input, 4096 * (1 - q / 100) rounded: 50 gives 2048 and 100
    // gives 0.
    const std::int32_t n = (204825 - 2048 * q) / 50;
    const std::int32_t w = tessel_cmyk_bump_weight(n, n, n);
    for (int ch = 0; ch < 3; ++ch) {
      model->channels[ch].grey_correction =
          static_cast<std::int16_t>(grey[ch] - tessel_cmyk_model_channel(n, n, n, &model->channels[ch], w));
    }
  }
  build_hue_scale(*model, hue_scale);
  return TESSEL_OK;
}

// Evaluates the model once for all channels. Results are unclamped, so callers must expect values
// outside 0..4096.
TesselError tessel_do_ink_transform(std::uint32_t a, std::uint32_t b, std::uint32_t c, const TesselInkModel* model,
                                    std::int32_t* red, std::int32_t* green, std::int32_t* blue) {
  if (!model || !red || !green || !blue) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int32_t rgb[3];
  model_colour(*model, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), static_cast<std::int32_t>(c), rgb);
  *red = rgb[0];
  *green = rgb[1];
  *blue = rgb[2];
  return TESSEL_OK;
}

// Samples the model on a 6 x 6 x 6 grid and, at each node, inverts the matrix of its local slopes.
// The first axis varies slowest; a node takes 3 values in the grid and 9, row by row, in the
// inverses. Entries of the inverse are scaled so that 256 is 1.0.
TesselError tessel_build_cmyk_seed_tables(const TesselInkModel* model, std::int16_t* seed_grid,
                                          std::int16_t* seed_inverses) {
  if (!model || !seed_grid || !seed_inverses) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int32_t grid[6][6][6][3];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) {
        model_colour(*model, tessel_cmyk_node_coordinate(i), tessel_cmyk_node_coordinate(j),
                     tessel_cmyk_node_coordinate(k), grid[i][j][k]);
        for (int ch = 0; ch < 3; ++ch)
          seed_grid[(i * 36 + j * 6 + k) * 3 + ch] = static_cast<std::int16_t>(grid[i][j][k][ch]);
      }
  // Finite differences: central inside, twice the one-sided at the faces.
  auto diff = [&](int i, int j, int k, int axis, int ch) -> std::int64_t {
    int idx[3] = {i, j, k};
    const int n = idx[axis];
    int lo = n - 1, hi = n + 1, factor = 1;
    if (n == 0) {
      lo = 0;
      hi = 1;
      factor = 2;
    } else if (n == 5) {
      lo = 4;
      hi = 5;
      factor = 2;
    }
    int a[3] = {i, j, k}, b[3] = {i, j, k};
    a[axis] = hi;
    b[axis] = lo;
    return factor * (static_cast<std::int64_t>(grid[a[0]][a[1]][a[2]][ch]) - grid[b[0]][b[1]][b[2]][ch]);
  };
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) {
        std::int64_t m[3][3];
        // Dividing by 16 shrinks the slopes before they are multiplied together; rows are output
        // channels and columns are input axes.
        for (int ch = 0; ch < 3; ++ch)
          for (int axis = 0; axis < 3; ++axis) m[ch][axis] = diff(i, j, k, axis, ch) / 16;
        // Cofactors C[r][c] of J; the inverse is the transposed cofactor
        // matrix over the determinant.
        std::int64_t cof[3][3];
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) {
            // Cyclic indices give each cofactor its sign, so no alternating plus and minus is
            // needed.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
          }
        std::int64_t det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
        std::int16_t* out = seed_inverses + (i * 36 + j * 6 + k) * 9;
        // A nearly singular matrix gets the identity instead. The bound also guarantees that the
        // division by 102 below cannot leave a zero determinant.
        if (det >= -101 && det <= 101) {
          for (int e = 0; e < 9; ++e) out[e] = static_cast<std::int16_t>(e % 4 == 0 ? 256 : 0);
          continue;
        }
        // This sets the scale of the result: a diagonal matrix of 102s has cofactors of 10404 and
        // a reduced determinant of 10404, which yields 256.
        det /= 102;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) {
            const std::int64_t v = cof[c][r] * 256 / det;
            // Limits each entry to 16 times unity, so steep inverses near a singular point still
            // fit 16 bits.
            out[r * 3 + c] = static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -4096, 4096));
          }
      }
  return TESSEL_OK;
}
