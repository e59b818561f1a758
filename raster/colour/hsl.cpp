/*
 * Converts single pixels between RGB bytes and hue, saturation and lightness or brightness, in
 * integers throughout. Towards RGB, a base level and a chroma are worked out, and each colour is
 * the base plus the part of the chroma that the hue weight grants it. One weight curve serves all
 * three colours, read 85 steps apart. Towards hue, the colour becomes a point in a plane whose
 * angle comes from a small arctangent table. The picker functions put degrees and percents around
 * the same arithmetic.
 */
#include "raster/colour/hsl.h"

#include <algorithm>

namespace {

// Covers an eighth of a turn, 0 to 32 in 256ths; tessel_core_rgb_hue reaches the other seven by
// mirroring.
constexpr std::uint8_t kArctan[65] = {0,  1,  1,  2,  3,  3,  4,  4,  5,  6,  6,  7,  8,  8,  9,  9,  10,
                                      11, 11, 12, 12, 13, 13, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19,
                                      20, 20, 21, 21, 22, 22, 23, 23, 24, 24, 25, 25, 25, 26, 26, 27, 27,
                                      27, 28, 28, 29, 29, 29, 30, 30, 30, 31, 31, 31, 32, 32};

// round(16384 * (1 + sqrt(3) * cot(x * 360 / 255 degrees)) / 2) for x = 44..84;
// below 44 the red share is whole, from 85 to 170 it is nothing, and the
// table is symmetric about 127.5.
constexpr std::uint16_t kFalling[41] = {15699, 15257, 14826, 14405, 13993, 13589, 13192, 12802, 12419,
                                        12041, 11668, 11299, 10935, 10574, 10216, 9860,  9507,  9155,
                                        8804,  8454,  8105,  7755,  7405,  7053,  6701,  6346,  5989,
                                        5630,  5267,  4901,  4530,  4155,  3774,  3388,  2995,  2594,
                                        2186,  1770,  1344,  907,   460};

// Reduces the hue modulo 256, so callers may pass sums beyond a turn, then folds the upper half
// onto the lower. Hue 200 becomes 55 and reads kFalling[11] = 11299, about 0.69 of the chroma.
std::uint32_t weight(std::uint32_t hue) {
  std::uint32_t x = hue & 255u;
  if (x >= 128) x = 255 - x;
  if (x <= 43) return 16384;
  if (x <= 84) return kFalling[x - 44];
  return 0;
}

std::uint8_t channel(std::int64_t base, std::int64_t chroma, std::uint32_t hue) {
  return static_cast<std::uint8_t>(base + ((chroma * weight(hue)) >> 14));
}

}  // namespace

const std::uint8_t* tessel_hsl_arctan_table() { return kArctan; }

std::uint16_t tessel_hsl_hue_weight(std::uint32_t hue) { return static_cast<std::uint16_t>(weight(hue)); }

std::uint8_t tessel_core_rgb_hue(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The point is (2r - g - b, sqrt(3) * (g - b)), both parts scaled by 65536: 28378 * 4 / 65536 is
  // about 1.73205.
  const std::int64_t x = 2 * static_cast<std::int64_t>(r) - g - b;
  const std::int64_t y = static_cast<std::int64_t>(g) - b;
  const std::uint64_t big_x = static_cast<std::uint64_t>(x < 0 ? -x : x) * 65536u;
  const std::uint64_t big_y = static_cast<std::uint64_t>((y < 0 ? -y : y) * 28378) * 4u;
  std::uint64_t lo = std::min(big_x, big_y);
  std::uint64_t hi = std::max(big_x, big_y);
  // Both parts are zero only for a neutral pixel; without this return the loop below would shift
  // zero for ever.
  if (hi == 0) return 0;
  // Doubling both keeps their ratio and brings hi >> 16 to at least 512, so dark or weak colours
  // lose little in the division.
  while (hi < (1ull << 25)) {
    hi <<= 1;
    lo <<= 1;
  }
  std::uint64_t k = ((lo >> 16) * 64) / (hi >> 16);
  if (k > 64) k = 64;
  std::int32_t a = kArctan[k];
  // The table angle is measured from the nearer axis; these steps carry it to the right quadrant.
  // Pure green has x = -255 and y = 255: k is 36, a is 21, then 43, then -171, which is 85 modulo
  // 256.
  if (big_y > big_x) a = 64 - a;
  if (x < 0) a = -128 - a;
  if (y < 0) a = -a;
  return static_cast<std::uint8_t>(a & 255);
}

// Null outputs are skipped, and a neutral pixel gets hue and saturation 0. For (200, 100, 50) HSL
// gives lightness 125 and saturation 150 * 255 / 250 = 153, while HSB gives brightness 200 and
// saturation 150 * 255 / 200 = 191.
void tessel_core_rgb_to_hsl_or_hsb_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, int use_hsb,
                                         std::uint8_t* out_hue, std::uint8_t* out_saturation,
                                         std::uint8_t* out_lightness) {
  const std::int32_t mx = std::max({r, g, b});
  const std::int32_t mn = std::min({r, g, b});
  std::int32_t hue = 0, saturation = 0, third = 0;
  bool neutral = false;
  if (use_hsb) {
    third = mx;
    if (mx == mn || mx == 0) {
      neutral = true;
    } else {
      saturation = (mx - mn) * 255 / mx;
    }
  } else {
    const std::int32_t s = mx + mn;
    third = s / 2;
    const std::int32_t t = s <= 255 ? s : 510 - s;
    if (mx == mn || t == 0) {
      neutral = true;
    } else {
      saturation = (mx - mn) * 255 / t;
    }
  }
  if (!neutral) hue = tessel_core_rgb_hue(r, g, b);
  if (out_lightness) *out_lightness = static_cast<std::uint8_t>(third);
  if (out_hue) *out_hue = static_cast<std::uint8_t>(hue);
  if (out_saturation) *out_saturation = static_cast<std::uint8_t>(saturation);
}

void tessel_core_hsl_or_hsb_to_rgb_pixel(std::uint8_t hue, std::uint8_t saturation, std::uint8_t lightness,
                                         int use_hsb, std::uint8_t* out_r, std::uint8_t* out_g,
                                         std::uint8_t* out_b) {
  std::int64_t chroma = 0, base = 0;
  if (use_hsb) {
    // Multiplying by 32897 and shifting by 23 divides a product of two bytes by 255.
    chroma = (static_cast<std::int64_t>(lightness) * saturation * 32897) >> 23;
    base = lightness - chroma;
  } else {
    const std::int64_t l = lightness < 128 ? lightness : 255 - lightness;
    const std::int64_t d = 2 * l * saturation;
    // Divides by 254, because l is at most 127: the largest d, 2 * 127 * 255 = 64770, gives the
    // full chroma of 255. The shift by 33 below takes half of that.
    chroma = (d * 16909321) >> 32;
    // At full saturation and lightness 128 the halved chroma rounds one short
    // of the lightness; taking 127 lets that colour reach 0 and 255 too.
    const std::int64_t big_l = d == 64770 ? 127 : lightness;
    base = big_l - ((d * 16909321) >> 33);
  }
  const std::uint8_t rr = channel(base, chroma, hue);
  const std::uint8_t gg = channel(base, chroma, hue + 256u - 85u);
  const std::uint8_t bb = channel(base, chroma, hue + 85u);
  if (out_r) *out_r = rr;
  if (out_g) *out_g = gg;
  if (out_b) *out_b = bb;
}

TesselError tessel_color_picker_hsb_to_rgb(std::uint32_t hue, std::uint32_t saturation, std::uint32_t brightness,
                                           std::uint8_t* out_r, std::uint8_t* out_g, std::uint8_t* out_b) {
  if (hue > 360 || saturation > 100 || brightness > 100 || !out_r || !out_g || !out_b) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // 120 degrees gives 85, and 360 gives 256, which the mask turns back into 0.
  const std::uint32_t e = (hue * 256 / 360) & 255u;
  // Percent to byte: 50 gives 3276800 / 25600 = 128 and 100 gives 255.
  const std::int64_t v = (static_cast<std::int64_t>(brightness) * 65535 + 50) / 25600;
  const std::int64_t s = (static_cast<std::int64_t>(saturation) * 65535 + 50) / 25600;
  const std::int64_t chroma = (s * v * 32897) >> 23;
  *out_r = channel(v - chroma, chroma, e);
  *out_g = channel(v - chroma, chroma, e + 256u - 85u);
  *out_b = channel(v - chroma, chroma, e + 85u);
  return TESSEL_OK;
}

namespace {

// A byte as a percent, rounded half up, with 0 % and 100 % kept for the ends.
std::int32_t percent_of(std::int32_t v) {
  // Plain rounding would show 1 as 0 % (455 / 510) and 254 as 100 % (51055 / 510).
  if (v == 1) return 1;
  if (v == 254) return 99;
  return (v * 200 + 255) / 510;
}

}  // namespace

TesselError tessel_color_picker_rgb_to_hsb_fields(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                  std::int32_t* out_hue, std::int32_t* out_saturation,
                                                  std::int32_t* out_brightness) {
  if (!out_hue || !out_saturation || !out_brightness) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t mx = std::max({r, g, b});
  const std::int32_t mn = std::min({r, g, b});
  std::int32_t degrees = 0, saturation = 0;
  if (mx != mn && mx != 0) {
    const std::int64_t a = tessel_core_rgb_hue(r, g, b);
    // 92160 / 65536 is 360 / 256, and 32768 rounds to nearest: hue 85 gives 120 and 255 gives 359,
    // so 360 is not reached.
    degrees = static_cast<std::int32_t>((a * 92160 + 32768) >> 16);
    saturation = (mx - mn) * 255 / mx;
  }
  *out_hue = degrees;
  *out_saturation = percent_of(saturation);
  *out_brightness = percent_of(mx);
  return TESSEL_OK;
}
