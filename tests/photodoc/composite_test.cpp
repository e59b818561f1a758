// The photo compositor: blend kernels against their scalar rule and a
// double-precision reference, blend-if, HSL curves, colour lookups, display
// conversion, tile surfaces and the layer walk, and a golden composite of a
// layered fixture through photo-replay's calls.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "photodoc/color_lookup.h"
#include "photodoc/composite/blend.h"
#include "photodoc/composite/blend_if.h"
#include "photodoc/composite/compositor.h"
#include "photodoc/composite/display.h"
#include "photodoc/composite/effects.h"
#include "photodoc/composite/hooks.h"
#include "photodoc/composite/lookups.h"
#include "photodoc/composite/paths.h"
#include "photodoc/perf_log.h"
#include "photodoc/hsl_curves.h"
#include "photodoc/replay/photo_replay.h"
#include "raster/colour/hsl.h"
#include "raster/colour/mode_conversion.h"
#include "raster/document/image_document.h"
#include "raster/document/simd.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_support.h"

namespace {

using namespace photodoc;

// Random pixels that keep the rule of premultiplied colour, no channel above its alpha. One in
// eight is forced transparent and one in eight opaque, since blend code often branches there. The
// standard fixes the generator's sequence, so a seed gives the same bytes everywhere.
std::vector<std::uint8_t> random_premultiplied(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const int kind = static_cast<int>(rng() % 8);
    const std::uint8_t a = kind == 0 ? 0 : (kind == 1 ? 255 : static_cast<std::uint8_t>(rng()));
    // The remainder by a + 1 gives 0 to a inclusive; with alpha 255 the full range is possible.
    for (int c = 0; c < 3; ++c) v[4 * i + c] = a ? static_cast<std::uint8_t>(rng() % (a + 1u)) : 0;
    v[4 * i + 3] = a;
  }
  return v;
}

// ---------------------------------------------------------------------------
// Blend kernels
// ---------------------------------------------------------------------------

TEST(BlendKernels, EveryLevelGivesTheScalarRuleBytes) {
  const BlendKernels* scalar = blend_kernels_at(TESSEL_SIMD_SCALAR);
  ASSERT_NE(scalar, nullptr);
  // 80 pixels cover the widest run, 67 pixels starting 7 in.
  const auto src = random_premultiplied(80, 1), dst = random_premultiplied(80, 2);
  for (int level : {TESSEL_SIMD_SSE2, TESSEL_SIMD_AVX2}) {
    const BlendKernels* k = blend_kernels_at(level);
    // A level without kernels is skipped, so the comparison covers just the levels this machine
    // and build offer.
    if (!k) continue;
    for (int mode = 0; mode < kBlendCount; ++mode) {
      for (std::uint8_t op : {std::uint8_t{255}, std::uint8_t{131}}) {
        // Widths up to 67 take in whole vector registers of 4 and 8 pixels together with each
        // possible remainder.
        for (std::size_t width = 1; width <= 67; ++width) {
          for (std::size_t align = 0; align < 8; ++align) {
            // Unaligned byte offsets as well as pixel offsets.
            std::vector<std::uint8_t> a(4 * (width + 8) + 3), b(4 * (width + 8) + 3), s(4 * (width + 8) + 3);
            // The second term breaks the alignment to whole pixels: align 5 gives byte 21, one
            // past a pixel boundary. The largest offset is 31, within the 35 spare bytes of the
            // buffers.
            const std::size_t off = 4 * align + (align % 4);
            std::copy(dst.begin(), dst.begin() + 4 * width, a.begin() + off);
            std::copy(dst.begin(), dst.begin() + 4 * width, b.begin() + off);
            std::copy(src.begin() + 4 * align, src.begin() + 4 * (align + width), s.begin() + off);
            scalar->row[mode](a.data() + off, s.data() + off, width, op);
            k->row[mode](b.data() + off, s.data() + off, width, op);
            // The complete buffers are compared, so a kernel writing before or after its row fails
            // as well.
            ASSERT_EQ(a, b) << "mode " << mode << " level " << level << " width " << width << " align " << align
                            << " opacity " << int(op);
          }
        }
      }
    }
  }
}

// The compositor copies the first layer of a tile instead of blending it onto
// transparent black; that holds only if every mode, at every level and
// opacity, gives the source scaled by the opacity there.
TEST(BlendKernels, OverTransparentBlackEveryModeGivesTheScaledSource) {
  const std::size_t n = 300;
  const auto src = random_premultiplied(n, 11);
  for (int level : {TESSEL_SIMD_SCALAR, TESSEL_SIMD_SSE2, TESSEL_SIMD_AVX2}) {
    const BlendKernels* k = blend_kernels_at(level);
    if (!k) continue;
    for (int mode = 0; mode < kBlendCount; ++mode) {
      for (std::uint8_t op : {std::uint8_t{255}, std::uint8_t{131}, std::uint8_t{1}}) {
        std::vector<std::uint8_t> out(4 * n, 0);
        k->row[mode](out.data(), src.data(), n, op);
        for (std::size_t i = 0; i < 4 * n; ++i) {
          // Holds for the alpha byte too, as the loop runs over bytes and not over pixels.
          ASSERT_EQ(out[i], div255(src[i] * op)) << "mode " << mode << " level " << level << " opacity " << int(op)
                                                 << " byte " << i;
        }
      }
    }
  }
}

// Double-precision W3C reference of one blend function.
double ref_channel(int mode, double b, double s) {
  // The order of the tests settles the corner where both limits meet: a white backdrop stays 1
  // even under a source of 0.
  auto burn = [](double b, double s) { return b >= 1 ? 1 : (s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s)); };
  // Likewise a black backdrop stays 0 even under a source of 1, where the division would be by
  // zero.
  auto dodge = [](double b, double s) { return b <= 0 ? 0 : (s >= 1 ? 1 : std::min(1.0, b / (1 - s))); };
  // Multiplies by 2s below the middle and screens with 2s - 1 above it: b = 0.4 and s = 0.75 give
  // 0.4 + 0.5 - 0.2 = 0.7.
  auto hard = [](double b, double s) { return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1); };
  switch (mode) {
    case 2: return b * s;
    case 3: return b + s - b * s;
    // The same rule as case 9 with backdrop and source exchanged, so here the backdrop decides
    // which half applies.
    case 4: return hard(s, b);
    case 5: return std::min(b, s);
    case 6: return std::max(b, s);
    case 7: return dodge(b, s);
    case 8: return burn(b, s);
    case 9: return hard(b, s);
    case 10: {
      if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
      // The polynomial and the square root meet at b = 0.25, where both give 0.5, so the curve has
      // no jump.
      const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
      return b + (2 * s - 1) * (d - b);
    }
    case 11: return std::fabs(b - s);
    case 12: return b + s - 2 * b * s;
    case 17: return std::clamp(b + s - 1, 0.0, 1.0);
    case 18: return std::clamp(b + s, 0.0, 1.0);
    // The lower half of s is stretched to 0 to 1 for the burn and the upper half for the dodge.
    case 19: return s <= 0.5 ? burn(b, 2 * s) : dodge(b, 2 * s - 1);
    case 20: return std::clamp(b + 2 * s - 1, 0.0, 1.0);
    case 21: return s > 0.5 ? std::max(b, 2 * s - 1) : std::min(b, 2 * s);
    // The slack lets pairs such as 128/255 and 127/255, whose sum should be exactly 1, pass
    // despite rounding.
    case 22: return b + s >= 1 - 1e-6 ? 1 : 0;
    case 23: return std::clamp(b - s, 0.0, 1.0);
    // A zero source gives 0 over black and 1 over anything brighter, which avoids the division.
    case 24: return s <= 0 ? (b <= 0 ? 0 : 1) : std::min(1.0, b / s);
    default: return s;
  }
}

// A colour that is not premultiplied. Channels may leave the range 0 to 1 between set_lum's shift
// and the clip that follows.
struct D3 {
  double r, g, b;
};
// The weights add up to 1, so adding the same amount to each channel moves the luminosity by
// exactly that amount; set_lum depends on it.
double lum(D3 c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
D3 clip(D3 c) {
  // Luminosity, minimum and maximum are taken once from the incoming colour and serve both steps
  // below.
  const double l = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto f = [&](double v) {
    // Pulls the channels towards the luminosity until the lowest is 0, which keeps the luminosity.
    // For (-0.1, 0.5, 0.5) it is 0.32, so distances shrink by 0.32 / 0.42 and the result is about
    // (0, 0.457, 0.457).
    if (n < 0) v = l + (v - l) * l / (l - n);
    return v;
  };
  c = {f(c.r), f(c.g), f(c.b)};
  // The same pull from above, bringing the highest channel down to 1.
  auto h = [&](double v) { return x > 1 ? l + (v - l) * (1 - l) / (x - l) : v; };
  return {h(c.r), h(c.g), h(c.b)};
}
// Shifts the three channels equally to reach luminosity l, then clips back into range without
// changing it.
D3 set_lum(D3 c, double l) {
  const double d = l - lum(c);
  return clip({c.r + d, c.g + d, c.b + d});
}
double sat(D3 c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Stretches the spread of the channels so that the lowest becomes 0 and the highest s: (0.2, 0.5,
// 0.8) with s = 0.3 gives (0, 0.15, 0.3). A grey has no spread to stretch and becomes black, which
// also avoids dividing by zero.
D3 set_sat(D3 c, double s) {
  const double n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto f = [&](double v) { return x > n ? (v - n) * s / (x - n) : 0.0; };
  return {f(c.r), f(c.g), f(c.b)};
}
D3 ref_colour(int mode, D3 b, D3 s) {
  switch (mode) {
    // The first three of these take the backdrop's luminosity and differ in what the source
    // brings: its hue, its saturation, or both. Case 16 takes only the source's luminosity.
    case 13: return set_lum(set_sat(s, sat(b)), lum(b));
    case 14: return set_lum(set_sat(b, sat(s)), lum(b));
    case 15: return set_lum(s, lum(b));
    case 16: return set_lum(b, lum(s));
    // Picks one colour whole by luminosity. The strict comparison, here and in the next case,
    // leaves the backdrop in place on a tie.
    case 25: return lum(s) < lum(b) ? s : b;
    case 26: return lum(s) > lum(b) ? s : b;
    default: return {ref_channel(mode, b.r, s.r), ref_channel(mode, b.g, s.g), ref_channel(mode, b.b, s.b)};
  }
}

TEST(BlendKernels, EveryModeIsWithinOneOfTheW3CFormula) {
  auto src = random_premultiplied(4000, 7), dst = random_premultiplied(4000, 8);
  // And every pairing of the edges the modes treat apart: no colour, half,
  // all of its alpha, on no, little, half and full alpha.
  for (int sa : {0, 1, 128, 255}) {
    for (int da : {0, 1, 128, 255}) {
      for (int sc : {0, sa / 2, sa}) {
        for (int dc : {0, da / 2, da}) {
          // The three channels differ on purpose: the source has blue at its full alpha while the
          // backdrop has blue at 0 and green at full, so each pixel meets several corners at once.
          // No value exceeds its alpha.
          const std::uint8_t sp[4] = {std::uint8_t(sc), std::uint8_t(sa / 2), std::uint8_t(sa), std::uint8_t(sa)};
          const std::uint8_t dp[4] = {std::uint8_t(dc), std::uint8_t(da), std::uint8_t(0), std::uint8_t(da)};
          src.insert(src.end(), sp, sp + 4);
          dst.insert(dst.end(), dp, dp + 4);
        }
      }
    }
  }
  // 4000 random pixels and 4 x 4 x 3 x 3 = 144 edge pairs.
  const std::size_t n = src.size() / 4;
  for (int mode = 0; mode < kBlendCount; ++mode) {
    std::vector<std::uint8_t> out = dst;
    blend_row(mode, out.data(), src.data(), n, 255);
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* s = &src[4 * i];
      const std::uint8_t* d = &dst[4 * i];
      const double sa = s[3] / 255.0, da = d[3] / 255.0;
      // Back to plain colour for the reference; a transparent pixel has no colour to recover and
      // is taken as black.
      const D3 cs = sa > 0 ? D3{s[0] / 255.0 / sa, s[1] / 255.0 / sa, s[2] / 255.0 / sa} : D3{0, 0, 0};
      const D3 cb = da > 0 ? D3{d[0] / 255.0 / da, d[1] / 255.0 / da, d[2] / 255.0 / da} : D3{0, 0, 0};
      // In these three modes the source colour itself is the blend result, so they amount to
      // laying the source over the backdrop.
      const bool plain = mode == 0 || mode == 1 || mode == 27;
      const D3 B = plain ? cs : ref_colour(mode, cb, cs);
      const double ch[3] = {B.r, B.g, B.b};
      for (int c = 0; c < 3; ++c) {
        // The general compositing rule in premultiplied form: source where there is no backdrop,
        // backdrop where there is no source, and the mixed colour where both are. With both alphas
        // at 1 only the mixed colour is left; with da = 0 only the source.
        const double v = s[c] / 255.0 * (1 - da) + d[c] / 255.0 * (1 - sa) + sa * da * ch[c];
        worst = std::max(worst, std::abs(out[4 * i + c] - static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255))));
      }
      // Alpha follows the same union rule in each mode, whatever the colours do.
      const double a = sa + da * (1 - sa);
      worst = std::max(worst, std::abs(out[4 * i + 3] - static_cast<int>(std::lround(a * 255))));
    }
    // The integer rules and the closed forms round once, from exact values.
    const bool exact = mode == 0 || mode == 1 || mode == 27 || mode == 2 || mode == 3 || mode == 4 || mode == 5 ||
                       mode == 6 || mode == 9 || mode == 11 || mode == 12 || mode == 17 || mode == 18 ||
                       (mode >= 20 && mode <= 23);
    // The remaining modes divide, take roots or go through luminosity, and are allowed one step of
    // rounding. The mode's key in the message tells which one failed.
    EXPECT_LE(worst, exact ? 0 : 1) << blend_entry(mode).key;
  }
}

TEST(BlendKernels, TableEdges) {
  // Numbers beyond the table fall back to normal instead of reading past its end.
  EXPECT_STREQ(blend_entry(28).key, "normal");
  EXPECT_STREQ(blend_entry(200).key, "normal");
  // Mode 18 has a counterpart among the graphics library's modes; 19 has none and maps to plain
  // source-over.
  EXPECT_EQ(skia_blend_mode(18), gfx::BlendMode::kPlus);
  EXPECT_EQ(skia_blend_mode(19), gfx::BlendMode::kSrcOver);
  EXPECT_EQ(blend_index_for_key("lighter-color"), 26);
  const struct {
    int mode;
    float b, s, want;
  } cases[] = {
      {22, 0.25f, 0.75f, 1}, {22, 0.5f, 0.49f, 0}, {22, 128 / 255.f, 127 / 255.f, 1},
      {24, 0, 0, 0},        {24, 0.3f, 0, 1},     {24, 0.2f, 0.4f, 0.5f},
  };
  for (const auto& c : cases) {
    // The three channels are equal, so checking the first is enough for these per-channel modes.
    const float b[3] = {c.b, c.b, c.b}, s[3] = {c.s, c.s, c.s};
    float out[3];
    blend_function(c.mode, b, s, out);
    EXPECT_FLOAT_EQ(out[0], c.want) << c.mode << " " << c.b << " " << c.s;
  }
  // Equal luminosity keeps the backdrop in darker and lighter colour.
  const float b[3] = {0.3f, 0.3f, 0.3f}, s[3] = {0.3f, 0.3f, 0.3f};
  for (int mode : {25, 26}) {
    const float s2[3] = {s[0], s[1], s[2]};
    float out[3];
    blend_function(mode, b, s2, out);
    EXPECT_EQ(out[0], b[0]);
  }
  const float bb[3] = {0.2f, 0.5f, 0.1f}, ss[3] = {0.5f, 0.2f, 0.1f};  // lum 0.366 and 0.279
  float out[3];
  // The colour is taken whole and not channel by channel: the darker one has red 0.5 although the
  // backdrop's red is only 0.2.
  blend_function(25, bb, ss, out);
  EXPECT_EQ(out[0], ss[0]);
  blend_function(26, bb, ss, out);
  EXPECT_EQ(out[0], bb[0]);
}

TEST(BlendIf, RangesIncludeTheirEnds) {
  // Coverage climbs from 50 to 100, is full up to 150 and falls to nothing at 200, so 75 lies
  // halfway up.
  const BlendIfRange soft{50, 100, 150, 200};
  EXPECT_EQ(blend_if_coverage(50 / 255.f, soft), 0.f);
  EXPECT_EQ(blend_if_coverage(100 / 255.f, soft), 1.f);
  EXPECT_EQ(blend_if_coverage(150 / 255.f, soft), 1.f);
  EXPECT_EQ(blend_if_coverage(200 / 255.f, soft), 0.f);
  EXPECT_NEAR(blend_if_coverage(75 / 255.f, soft), 0.5f, 1e-5);
  // Equal pairs make a hard edge with no ramp to divide by, and the limits 80 and 170 themselves
  // still count as inside.
  const BlendIfRange step{80, 80, 170, 170};
  EXPECT_EQ(blend_if_coverage(79 / 255.f, step), 0.f);
  EXPECT_EQ(blend_if_coverage(80 / 255.f, step), 1.f);
  EXPECT_EQ(blend_if_coverage(170 / 255.f, step), 1.f);
  EXPECT_EQ(blend_if_coverage(171 / 255.f, step), 0.f);
  // A default range lets the darkest and the brightest value through in full.
  EXPECT_EQ(blend_if_coverage(0.f, BlendIfRange{}), 1.f);
  EXPECT_EQ(blend_if_coverage(1.f, BlendIfRange{}), 1.f);
  // A transparent pixel keeps alpha 0 whatever its coverage.
  std::uint8_t px[4] = {0, 0, 0, 0};
  blend_if_self_row(px, 1, BlendIfRange{0, 0, 255, 255}, 0);
  EXPECT_EQ(px[3], 0);
}

// ---------------------------------------------------------------------------
// HSL curves and colour lookups
// ---------------------------------------------------------------------------

std::vector<float> neutral_curves() {
  std::vector<float> t(kHslCurveValues, 1.f);
  // The first 256 values are hue shifts, which are neutral at 0; the rest of the table is neutral
  // at 1.
  std::fill(t.begin(), t.begin() + 256, 0.f);
  return t;
}

// Sends one opaque pixel through a filter and writes the result over the arguments. At alpha 255
// the premultiplied and plain colours are the same, so callers need not convert.
void run_filter(const ColorFilterPtr& f, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  std::uint8_t px[4] = {r, g, b, 255};
  f->filter_row(px, 1);
  r = px[0], g = px[1], b = px[2];
}

TEST(HslCurves, NeutralCurvesAreTheEngineRoundTripAndHueWraps) {
  const auto neutral = neutral_curves();
  const ColorFilterPtr f = make_hsl_curves_filter(neutral.data());
  ASSERT_TRUE(f);
  // The multipliers and the cast to 8 bits scatter the 586 steps over many different colours, the
  // same ones each run.
  for (int v = 0; v < 4096; v += 7) {
    std::uint8_t r = static_cast<std::uint8_t>(v * 37), g = static_cast<std::uint8_t>(v * 11),
                 b = static_cast<std::uint8_t>(v);
    std::uint8_t h, s, l, er, eg, eb;
    // The expected colour is the engine's own trip to HSL bytes and back, losses included, so
    // neutral curves have to repeat its rounding rather than leave the pixel untouched.
    tessel_core_rgb_to_hsl_or_hsb_pixel(r, g, b, 0, &h, &s, &l);
    tessel_core_hsl_or_hsb_to_rgb_pixel(h, s, l, 0, &er, &eg, &eb);
    run_filter(f, r, g, b);
    ASSERT_EQ(r, er);
    ASSERT_EQ(g, eg);
    ASSERT_EQ(b, eb);
  }
  auto shifted = neutral;
  std::fill(shifted.begin(), shifted.begin() + 256, 10.f);
  const ColorFilterPtr f10 = make_hsl_curves_filter(shifted.data());
  std::uint8_t r, g, b, h, s, l;
  // Starts from hue 250, so that a shift of 10 passes the end of the byte: 260 wraps to 4.
  tessel_core_hsl_or_hsb_to_rgb_pixel(250, 255, 128, 0, &r, &g, &b);
  tessel_core_rgb_to_hsl_or_hsb_pixel(r, g, b, 0, &h, &s, &l);
  // Guards the premise: if the colour did not convert back to hue 250, the hue of 4 expected below
  // would be wrong.
  ASSERT_EQ(h, 250);
  std::uint8_t er, eg, eb;
  tessel_core_hsl_or_hsb_to_rgb_pixel(4, s, l, 0, &er, &eg, &eb);
  run_filter(f10, r, g, b);
  EXPECT_EQ(r, er);
  EXPECT_EQ(g, eg);
  EXPECT_EQ(b, eb);
  EXPECT_EQ(make_hsl_curves_filter(nullptr), nullptr);
}

TEST(HslCurves, BlockSizesAndRefusals) {
  const auto tables = neutral_curves();
  const HslCurvePoint points[3] = {{0, 0.1f, 0.2f}, {3, 0.5f, 0.5f}, {5, 1, 1}};
  const auto block = encode_hsl_curves(tables.data(), points, 3);
  // A fixed part of 6156 bytes and 12 bytes for each of the three points.
  ASSERT_EQ(block.size(), 6192u);
  // The number of points is stored as 16 bits or more with the low byte first.
  EXPECT_EQ(block[10], 3);
  EXPECT_EQ(block[11], 0);
  std::vector<float> back(kHslCurveValues);
  std::vector<HslCurvePoint> pts;
  ASSERT_TRUE(decode_hsl_curves(block.data(), block.size(), back.data(), &pts));
  EXPECT_EQ(back, tables);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[1].curve, 3);
  // Cut inside the points: the whole ones only; a foreign version fails.
  ASSERT_TRUE(decode_hsl_curves(block.data(), 6156 + 12 + 5, back.data(), &pts));
  // The cut block held one whole point and 5 bytes of the next; the broken one is dropped and the
  // read still succeeds.
  EXPECT_EQ(pts.size(), 1u);
  auto v2 = block;
  v2[4] = 2;
  EXPECT_FALSE(decode_hsl_curves(v2.data(), v2.size(), back.data(), &pts));
  // One byte short of the fixed part is refused, since the tables would be incomplete.
  EXPECT_FALSE(decode_hsl_curves(block.data(), 6155, back.data(), &pts));
  EXPECT_TRUE(encode_hsl_curves(nullptr, nullptr, 0).empty());
}

// A table that returns its input, with red in the innermost loop, so point (r, g, b) is entry r +
// n(g + nb). Needs n of at least 2 for the divisions.
ColorLookup identity_lookup(int n) {
  ColorLookup l;
  l.size = n;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        l.data.push_back(static_cast<float>(r) / (n - 1));
        l.data.push_back(static_cast<float>(g) / (n - 1));
        l.data.push_back(static_cast<float>(b) / (n - 1));
      }
  return l;
}

TEST(ColorLookupBlock, RoundTripAndShortBlock) {
  ColorLookup l = identity_lookup(2);
  l.title = "abc";
  const auto block = encode_color_lookup(l);
  ASSERT_EQ(block.size(), 135u);
  ColorLookup back;
  ASSERT_TRUE(decode_color_lookup(block.data(), block.size(), back));
  EXPECT_EQ(back.title, "abc");
  EXPECT_EQ(back.data, l.data);
  EXPECT_EQ(back.size, 2);
  // One missing byte refuses the block here; there is no partial read as with the points of a
  // curves block.
  EXPECT_FALSE(decode_color_lookup(block.data(), block.size() - 1, back));
  ColorLookup bad = l;
  bad.data.pop_back();
  // A record whose data does not match its size is not written at all.
  EXPECT_TRUE(encode_color_lookup(bad).empty());
}

TEST(ColorLookupBlock, CubeAndThreeDlEdges) {
  const std::string lf = "# c\nTITLE \"two words\"\nLUT_3D_SIZE 2.9\n\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ColorLookup a, b;
  ASSERT_TRUE(parse_cube_lut(lf.data(), lf.size(), a, nullptr));
  ASSERT_TRUE(parse_cube_lut(crlf.data(), crlf.size(), b, nullptr));
  EXPECT_EQ(a.size, 2);
  EXPECT_EQ(a.title, "two words");
  EXPECT_EQ(a.data, b.data);
  // The nearest sizes on either side of the permitted range.
  for (const char* size : {"1", "129"}) {
    const std::string t = std::string("LUT_3D_SIZE ") + size + "\n";
    std::string err;
    EXPECT_FALSE(parse_cube_lut(t.data(), t.size(), a, &err));
    EXPECT_EQ(err, "LUT_3D_SIZE out of range (2…128 lattice points are supported).");
  }
  // .3dl, N = 2: the second data line (r 0, g 0, b 1) lands at record index 4.
  const std::string tdl = "0 1023\n0 0 0\n0 0 1023\n0 1023 0\n0 1023 1023\n1023 0 0\n1023 0 1023\n1023 1023 0\n1023 1023 1023\n";
  ColorLookup d;
  ASSERT_TRUE(parse_3dl_lut(tdl.data(), tdl.size(), d, nullptr));
  // Entry 4 is blue at its upper point with red and green at 0, so its third value is 1; entry 1
  // in the next check is the same for red.
  EXPECT_FLOAT_EQ(d.data[3 * 4 + 2], 1.f);
  EXPECT_FLOAT_EQ(d.data[3 * 1 + 0], 1.f);
}

TEST(ColorLookupFilter, TrilinearInsideTheDomainAndClampedOutside) {
  const ColorFilterPtr f = make_color_lookup_filter(identity_lookup(5));
  ASSERT_TRUE(f);
  for (int v = 0; v < 256; v += 5) {
    // Red rises while green falls and blue stays, so exchanged channels could not pass.
    std::uint8_t r = static_cast<std::uint8_t>(v), g = static_cast<std::uint8_t>(255 - v), b = 128;
    run_filter(f, r, g, b);
    EXPECT_NEAR(r, v, 1);
    EXPECT_NEAR(g, 255 - v, 1);
    EXPECT_NEAR(b, 128, 1);
  }
  ColorLookup narrow = identity_lookup(2);
  narrow.domain_max = {0.5f, 0.5f, 0.5f};
  const ColorFilterPtr n = make_color_lookup_filter(narrow);
  // 200 / 255 is about 0.78, above the domain's end at 0.5, so it reads the last lattice point
  // instead of running past the table.
  std::uint8_t r = 200, g = 255, b = 128;
  run_filter(n, r, g, b);
  EXPECT_EQ(r, 255);  // at or above DOMAIN_MAX: the last lattice value
  EXPECT_EQ(g, 255);
  ColorLookup bad = identity_lookup(2);
  // A domain of no width would mean dividing by zero, so no filter is made.
  bad.domain_max[1] = bad.domain_min[1];
  EXPECT_EQ(make_color_lookup_filter(bad), nullptr);
  // 1e-5 is below the smallest normal half-precision number, about 6.1e-5, and becomes 0; 70000 is
  // above the largest, 65504, and becomes infinite.
  EXPECT_EQ(quantise_half(1e-5f), 0.f);
  EXPECT_TRUE(std::isinf(quantise_half(70000.f)));
  EXPECT_EQ(quantise_half(1.0f + 1.0f / 4096), 1.0f);  // ties to even
}

// ---------------------------------------------------------------------------
// Display conversion
// ---------------------------------------------------------------------------

std::unique_ptr<PixelLayer> solid_layer(int planes, std::initializer_list<std::uint8_t> values, int alpha = -1) {
  auto p = std::make_unique<PixelLayer>();
  // Rectangles are given as top, left, bottom, right, so this is 2 rows of 3 columns. A negative
  // alpha makes a layer without a transparency plane.
  p->reset_planes({0, 0, 2, 3}, planes, alpha >= 0, 0, alpha >= 0 ? static_cast<std::uint8_t>(alpha) : 0);
  int i = 0;
  for (std::uint8_t v : values) {
    // Values beyond the number of planes are ignored, and planes without a value keep the 0 they
    // were reset to.
    if (i < planes) p->planes[static_cast<std::size_t>(i++)].fill(v);
  }
  return p;
}

// Converts the 3 x 2 layer with rows of 12 bytes and returns its first pixel, which stands for the
// others because the layers are uniform. The last argument is a bit mask of visible channels,
// lowest bit first, with -1 for no restriction.
std::array<int, 4> pixel_of(const PixelLayer& p, Mode mode, std::int32_t visible) {
  std::uint8_t out[4 * 3 * 2];
  layer_to_rgba(p, mode, nullptr, 0, 0, 3, 2, out, 12, visible);
  return {out[0], out[1], out[2], out[3]};
}

TEST(DisplayConversion, ModesAndVisibleChannels) {
  // The output is premultiplied: 200 x 128 / 255 is 100.
  EXPECT_EQ(pixel_of(*solid_layer(1, {200}, 128), Mode::Grayscale, -1), (std::array<int, 4>{100, 100, 100, 128}));
  // A single visible channel is shown as grey. With two visible, as in the next check, they keep
  // their places and the hidden one reads 0.
  EXPECT_EQ(pixel_of(*solid_layer(3, {10, 20, 30}), Mode::RGB, 0b001), (std::array<int, 4>{10, 10, 10, 255}));
  EXPECT_EQ(pixel_of(*solid_layer(3, {10, 20, 30}), Mode::RGB, 0b011), (std::array<int, 4>{10, 20, 0, 255}));
  // A mask of 0 would show nothing and is treated as showing the lot.
  EXPECT_EQ(pixel_of(*solid_layer(3, {10, 20, 30}), Mode::RGB, 0), pixel_of(*solid_layer(3, {10, 20, 30}), Mode::RGB, -1));
  // Two planes are too few for RGB, so the output is transparent instead of read from a plane that
  // does not exist.
  EXPECT_EQ(pixel_of(*solid_layer(2, {10, 20}), Mode::RGB, -1), (std::array<int, 4>{0, 0, 0, 0}));
  // CMYK with the black hidden shows no black ink (the colours themselves
  // are the engine's: see CmykThroughTheEngineTables).
  const auto cmyk = solid_layer(4, {255, 255, 255, 0});
  const auto black = pixel_of(*cmyk, Mode::CMYK, -1);
  EXPECT_LT(black[0] + black[1] + black[2], 3 * 64);
  EXPECT_EQ(pixel_of(*cmyk, Mode::CMYK, 0b0111), (std::array<int, 4>{255, 255, 255, 255}));
  // Lab with a and b hidden is neutral; with b alone hidden, b reads 128.
  const auto lab = solid_layer(3, {128, 250, 10});
  const auto l_only = pixel_of(*lab, Mode::Lab, 0b001);
  EXPECT_EQ(l_only, (std::array<int, 4>{128, 128, 128, 255}));
  const auto la = pixel_of(*lab, Mode::Lab, 0b011);
  const auto la128 = pixel_of(*solid_layer(3, {128, 250, 128}), Mode::Lab, -1);
  EXPECT_EQ(la, la128);
  const auto grey = pixel_of(*solid_layer(3, {128, 128, 128}), Mode::Lab, -1);
  EXPECT_NEAR(grey[0], grey[1], 1);
  EXPECT_NEAR(grey[1], grey[2], 1);
  // Indexed ignores the mask.
  std::array<std::uint8_t, 768> table{};
  // The palette is planar: 256 reds, then 256 greens, then 256 blues, so entry 7 lies at 7, 263
  // and 519.
  table[7] = 70, table[256 + 7] = 80, table[512 + 7] = 90;
  auto idx = solid_layer(1, {7});
  std::uint8_t out[24];
  layer_to_rgba(*idx, Mode::Indexed, table.data(), 0, 0, 3, 2, out, 12, 0b0);
  EXPECT_EQ(out[0], 70);
  EXPECT_EQ(out[2], 90);
}

// The engine's own CMYK -> RGB answer: its mode conversion of a one-row
// document holding the same inks.
std::vector<std::array<int, 3>> engine_cmyk_to_rgb(const std::vector<std::array<std::uint8_t, 4>>& inks) {
  TesselImageDocument* d = nullptr;
  const auto cols = static_cast<std::int32_t>(inks.size());
  EXPECT_EQ(tessel_image_document_create(1, cols, 8, 4, TESSEL_MODE_CMYK, &d), TESSEL_OK);
  // Without a document the result is empty, which the caller's size check turns into a failure.
  if (!d) return {};
  for (int ch = 0; ch < 4; ++ch)
    for (std::int32_t x = 0; x < cols; ++x) d->channel_arrays[ch]->data[x] = inks[static_cast<std::size_t>(x)][ch];
  std::vector<std::array<int, 3>> out;
  // Converts the document in place, so the first three channel arrays, which held inks before, are
  // read as red, green and blue afterwards.
  EXPECT_EQ(tessel_image_document_convert_to_rgb(d), TESSEL_OK);
  for (std::int32_t x = 0; x < cols; ++x)
    out.push_back({d->channel_arrays[0]->data[x], d->channel_arrays[1]->data[x], d->channel_arrays[2]->data[x]});
  // The document is allocated by the engine and must be freed here; its pixels have been copied
  // out.
  tessel_image_document_free(d);
  return out;
}

TEST(DisplayConversion, CmykThroughTheEngineTables) {
  // Without the tables the comparison below would say nothing about the colours.
  ASSERT_TRUE(cmyk_tables().ready);
  // 255 is no ink: paper, full black, the three solid inks, a mixed colour.
  const std::vector<std::array<std::uint8_t, 4>> inks{
      {255, 255, 255, 255}, {255, 255, 255, 0}, {0, 255, 255, 255}, {255, 0, 255, 255},
      {255, 255, 0, 255},   {120, 60, 200, 180}, {30, 220, 90, 40}, {0, 0, 0, 0}};
  const auto want = engine_cmyk_to_rgb(inks);
  ASSERT_EQ(want.size(), inks.size());
  const auto n = static_cast<std::int32_t>(inks.size());
  auto layer = std::make_unique<PixelLayer>();
  layer->reset_planes({0, 0, 1, n}, 4, false, 0, 0);
  for (int ch = 0; ch < 4; ++ch)
    for (std::int32_t x = 0; x < n; ++x) layer->planes[static_cast<std::size_t>(ch)].row(0)[x] = inks[static_cast<std::size_t>(x)][ch];
  std::vector<std::uint8_t> out(4 * static_cast<std::size_t>(n));
  // Both paths get the same inks, one pixel for each, and must agree exactly; no tolerance is
  // allowed between the canvas and a real mode conversion.
  layer_to_rgba(*layer, Mode::CMYK, nullptr, 0, 0, n, 1, out.data(), out.size(), -1);
  for (std::int32_t x = 0; x < n; ++x) {
    SCOPED_TRACE(x);
    const std::uint8_t* p = &out[4 * static_cast<std::size_t>(x)];
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), want[static_cast<std::size_t>(x)]);
    EXPECT_EQ(p[3], 255);
  }
  EXPECT_EQ(want[0], (std::array<int, 3>{255, 255, 255}));
  // Cyan ink is mostly short of red.
  EXPECT_LT(want[2][0], want[2][1]);
  EXPECT_LT(want[2][0], want[2][2]);

  // Hiding the black shows the other inks as if K were 255.
  std::vector<std::array<std::uint8_t, 4>> no_black = inks;
  for (auto& v : no_black) v[3] = 255;
  // The expected colours come from the same inks with black set to none, while the layer itself
  // keeps its black plane and only the mask hides it.
  const auto want_no_black = engine_cmyk_to_rgb(no_black);
  layer_to_rgba(*layer, Mode::CMYK, nullptr, 0, 0, n, 1, out.data(), out.size(), 0b0111);
  for (std::int32_t x = 0; x < n; ++x) {
    SCOPED_TRACE(x);
    const std::uint8_t* p = &out[4 * static_cast<std::size_t>(x)];
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), want_no_black[static_cast<std::size_t>(x)]);
  }

  // The row converter itself, and its no-op below one pixel.
  std::uint8_t c = 120, m = 60, y = 200, k = 180, r = 1, g = 2, b = 3;
  cmyk_rows_to_rgb(&c, &m, &y, &k, &r, &g, &b, 0);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{1, 2, 3}));
  // These are the inks of entry 5, so the converter for plain rows is held to the same answer as
  // the whole layer.
  cmyk_rows_to_rgb(&c, &m, &y, &k, &r, &g, &b, 1);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), want[5]);
}

// ---------------------------------------------------------------------------
// Tile surfaces and the compositor
// ---------------------------------------------------------------------------

TEST(LayerSurface, TilesDirtyRectsAndTheFlushLine) {
  LayerSurface s;
  ASSERT_TRUE(s.ensure(nullptr, {0, 0, 10, 300}, false));
  EXPECT_EQ(s.tile_cols(), 2);
  EXPECT_EQ(s.tile_rows(), 1);
  std::int32_t count = 0;
  s.span(0, 256, count);
  // Tiles are 256 wide, so a span starting at column 256 of 300 has 44 pixels left.
  EXPECT_EQ(count, 44);

  LayerSurface big;
  ASSERT_TRUE(big.ensure(nullptr, {0, 0, 1000, 1000}, true));
  big.clear_dirty();
  // Rows 250 to 259 cross the tile edge at 256 and columns 100 to 599 reach into three tiles,
  // which makes six pairs of column and row.
  big.invalidate({250, 100, 260, 600});
  const std::set<std::pair<int, int>> want{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
  EXPECT_EQ(big.dirty, want);
  big.clear_dirty();
  big.invalidate({2000, 2000, 2100, 2100});
  EXPECT_TRUE(big.dirty.empty());
  // An empty rectangle means the whole surface, here 4 x 4 tiles, whereas one that lies outside
  // marks nothing.
  big.invalidate({});
  EXPECT_EQ(big.dirty.size(), 16u);

  std::vector<std::string> lines;
  // The sink is shared by the process and writes to a local vector, so it has to be removed before
  // the test ends.
  set_perf_log_sink([&](std::string_view l) { lines.emplace_back(l); });
  auto layer = solid_layer(3, {1, 2, 3});
  layer->bounds = {0, 0, 2, 3};
  LayerSurface c;
  ASSERT_TRUE(c.ensure(nullptr, layer->bounds, false));
  ASSERT_TRUE(c.flush(*layer, Mode::RGB, nullptr, -1));
  ASSERT_TRUE(c.flush(*layer, Mode::RGB, nullptr, -1));  // nothing dirty: no line
  set_perf_log_sink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("LayerSurface::flush 3x2 CPU  1 tile(s)"), std::string::npos) << lines[0];
}

// A small document to build layers in. The raw pointers it returns stay owned by the document and
// are valid until their layer is removed; tests use them to edit a layer between frames.
struct Doc {
  std::unique_ptr<PhotoDocument> doc;
  explicit Doc(int rows, int cols) : doc(new_document(Mode::RGB, rows, cols, true, 72)) {}
  PixelLayer* add(std::uint64_t parent, const IRect& r, std::array<std::uint8_t, 3> rgb, std::uint8_t alpha = 255) {
    auto p = std::make_unique<PixelLayer>();
    p->reset_planes(r, 3, true, 0, alpha);
    for (int i = 0; i < 3; ++i) p->planes[static_cast<std::size_t>(i)].fill(rgb[static_cast<std::size_t>(i)]);
    // Taken before the pointer is moved into the document, after which p is empty.
    PixelLayer* raw = p.get();
    LayerPtr l = std::move(p);
    // Position -1 puts the new layer above those added earlier, which the clipping and blending
    // tests count on. Parent 0 is the top level.
    doc->layers.insert(parent, l, -1);
    return raw;
  }
  GroupLayer* group(std::uint64_t parent) {
    auto g = std::make_unique<GroupLayer>();
    GroupLayer* raw = g.get();
    LayerPtr l = std::move(g);
    doc->layers.insert(parent, l, -1);
    return raw;
  }
  // Renders the whole document on each call and returns one pixel, row before column. Each use is
  // therefore a full frame, which matters where tests count uploads or filter builds.
  std::array<int, 4> at(RasterCompositor& c, int y, int x) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(doc->rows) * doc->cols * 4);
    c.render_rgba(*doc, {}, px.data(), static_cast<std::size_t>(doc->cols) * 4);
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * doc->cols + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

TEST(Compositor, MovesAndUnchangedFramesUploadNothing) {
  // The first frame uploads every tile of the layer once (a 300 x 10 layer
  // has two); an unchanged frame, a move by (37, 12) and a second unchanged
  // frame after it upload nothing and log no flush.
  struct Case {
    IRect bounds;
    std::uint64_t tiles;
  } cases[] = {{{0, 0, 100, 100}, 1}, {{0, 0, 10, 300}, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tiles);
    Doc d(400, 400);
    PixelLayer* l = d.add(0, k.bounds, {200, 10, 10});
    RasterCompositor c;
    std::vector<std::string> lines;
    const std::string size = std::to_string(k.bounds.width()) + "x" + std::to_string(k.bounds.height());
    set_perf_log_sink([&](std::string_view line) {
      // Keeps only flush lines for this layer's size, so other entries in the log do not disturb
      // the count.
      if (line.find("flush " + size + " ") != std::string_view::npos) lines.emplace_back(line);
    });
    EXPECT_EQ(d.at(c, 5, 5), (std::array<int, 4>{200, 10, 10, 255}));
    EXPECT_EQ(c.entry(l->id)->colour.tiles_uploaded(), k.tiles);
    EXPECT_EQ(d.at(c, 5, 5)[0], 200);
    EXPECT_EQ(c.entry(l->id)->colour.tiles_uploaded(), k.tiles);
    // The offset takes rows first: 12 down and 37 to the right.
    l->bounds = offset(l->bounds, 12, 37);
    // The old place is empty, which shows that the move was drawn even though no tile was
    // uploaded.
    EXPECT_EQ(d.at(c, 5, 5)[3], 0);
    EXPECT_EQ(d.at(c, 12 + 5, 37 + 5)[0], 200);
    EXPECT_EQ(c.entry(l->id)->colour.tiles_uploaded(), k.tiles);
    EXPECT_EQ(d.at(c, 12 + 5, 37 + 5)[0], 200);
    EXPECT_EQ(c.entry(l->id)->colour.tiles_uploaded(), k.tiles);
    set_perf_log_sink(nullptr);
    // Five frames have been drawn by now, and only the first left a line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" CPU  " + std::to_string(k.tiles) + " tile(s)"), std::string::npos) << lines[0];
    c.set_visible_channels(0b010);
    EXPECT_EQ(d.at(c, 17, 42)[0], 10);  // green as grey, every tile again
    // Changing the visible channels changes the pixels of each tile, so the count doubles.
    EXPECT_EQ(c.entry(l->id)->colour.tiles_uploaded(), 2 * k.tiles);
    // Kept aside because the layer must not be read through its pointer once it has been removed.
    const std::uint64_t id = l->id;
    d.doc->layers.remove(id);
    // Removing a layer from the document does not by itself have to drop its cached surfaces;
    // after pruning, the entry must be gone.
    c.prune_layers(*d.doc);
    EXPECT_EQ(c.entry(id), nullptr);
  }
}

TEST(Compositor, ClippingGroupsAndPassThrough) {
  Doc d(10, 10);
  // Covers columns 0 to 4 only, so column 7 shows whether the wider layer above is held to its
  // shape.
  PixelLayer* base = d.add(0, {0, 0, 10, 5}, {0, 0, 255});
  PixelLayer* clipped = d.add(0, {0, 0, 10, 10}, {255, 0, 0});
  clipped->clipToBelow = true;
  RasterCompositor c;
  EXPECT_EQ(d.at(c, 2, 2), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(d.at(c, 2, 7)[3], 0);  // clipped to the base's coverage
  base->visible = false;
  EXPECT_EQ(d.at(c, 2, 2)[3], 0);  // a hidden base hides its run
  base->visible = true;
  clipped->blend = kBlendMultiply;
  // Red times blue is 0 in each channel, and the alpha is still that of the base.
  EXPECT_EQ(d.at(c, 2, 2), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(d.at(c, 2, 7)[3], 0);

  // Pass-through against isolation: a multiply child sees the background
  // only while its group passes through.
  Doc p(4, 4);
  p.add(0, {0, 0, 4, 4}, {100, 200, 50});
  GroupLayer* g = p.group(0);
  g->blend = kBlendPassThrough;
  PixelLayer* m = p.add(g->id, {0, 0, 4, 4}, {128, 128, 128});
  m->blend = kBlendMultiply;
  RasterCompositor c2;
  // The child sees the layer below the group: 100 x 128 / 255 is 50.
  EXPECT_EQ(p.at(c2, 1, 1)[0], 50);
  // One step below full opacity is enough to isolate the group. The child then multiplies with
  // nothing, which leaves its own 128, and the group is laid over the background almost opaquely.
  g->opacity = 254;  // now isolated: the multiply meets transparency
  EXPECT_NEAR(p.at(c2, 1, 1)[0], 128, 1);
}

TEST(Compositor, CornerRadiusMasksAndAdjustments) {
  // The radius is held to half the shorter side, 10 / 2 here, however large the setting.
  EXPECT_FLOAT_EQ(corner_radius_for({true, 1000}, {0, 0, 10, 40}), 5.f);
  Doc d(10, 40);
  PixelLayer* l = d.add(0, {0, 0, 10, 40}, {255, 255, 255});
  l->effects.cornerRadius = {true, 1000};
  RasterCompositor c;
  // The pixel lies outside the rounded corner; a little coverage from smoothing is tolerated.
  EXPECT_LT(d.at(c, 0, 0)[3], 40);
  EXPECT_EQ(d.at(c, 5, 20)[3], 255);
  l->effects.cornerRadius.enabled = false;
  LayerMask mask;
  mask.bounds = {0, 0, 10, 20};
  mask.plane = make_plane8(10, 20, 255);
  // Beyond the mask's own rectangle this value applies, so columns from 20 on are hidden.
  mask.outside = 0;
  l->mask = std::move(mask);
  EXPECT_EQ(d.at(c, 5, 10)[3], 255);
  EXPECT_EQ(d.at(c, 5, 30)[3], 0);
  l->mask.reset();

  // The builder is shared by the process; it is taken away again below.
  set_adjustment_filter_builder(builtin_adjustment_filter);
  auto adj = std::make_unique<AdjustmentLayer>();
  adj->adjustment_kind = "invert";
  adj->params = {1};
  AdjustmentLayer* a = adj.get();
  LayerPtr lp = std::move(adj);
  d.doc->layers.insert(0, lp, -1);
  EXPECT_EQ(d.at(c, 5, 5), (std::array<int, 4>{0, 0, 0, 255}));
  // A second frame without a change, so the build count that follows shows the filter being
  // reused.
  EXPECT_EQ(d.at(c, 5, 5)[0], 0);
  EXPECT_EQ(c.entry(a->id)->adjust_builds, 1u);
  a->params[0] = 2;  // one changed byte rebuilds the filter
  EXPECT_EQ(d.at(c, 5, 5)[0], 0);
  EXPECT_EQ(c.entry(a->id)->adjust_builds, 2u);
  // With no builder installed a rebuild could not invert, so the black pixel that follows can only
  // come from the cached filter.
  set_adjustment_filter_builder(nullptr);
  EXPECT_EQ(d.at(c, 5, 5)[0], 0);  // cached: the layer keeps its filter while unchanged
}

TEST(Compositor, SmartObjectRasterKeyedByContentNotAddress) {
  int calls = 0;
  // Replaces the real rasterizer with one that counts its calls and returns an opaque white square
  // of 2 x 2 pixels, 16 bytes. It refers to the local counter, hence the reset at the end.
  set_smart_object_rasterizer([&](const SmartObjectLayer&, double, std::int32_t, const IRect&,
                                  std::vector<std::uint8_t>& out, IRect& rect) {
    ++calls;
    rect = {0, 0, 2, 2};
    out.assign(16, 255);
    return true;
  });
  Doc d(4, 4);
  auto so = std::make_unique<SmartObjectLayer>();
  so->source = {1, 2, 3};
  so->bounds = {0, 0, 2, 2};
  SmartObjectLayer* s = so.get();
  LayerPtr lp = std::move(so);
  d.doc->layers.insert(0, lp, -1);
  RasterCompositor c;
  EXPECT_EQ(d.at(c, 1, 1)[3], 255);
  s->source = std::vector<std::uint8_t>{1, 2, 3};  // new buffer, same bytes
  // Forces the vector onto new storage, so a cache keyed by address would miss here.
  s->source.reserve(4096);
  d.at(c, 1, 1);
  // Two frames, one call: equal bytes are recognised although the buffer was replaced.
  EXPECT_EQ(calls, 1);
  s->source[0] = 9;
  d.at(c, 1, 1);
  EXPECT_EQ(calls, 2);
  // The placement is part of the key as well, since the same source placed differently gives other
  // pixels.
  s->placement[4] = 1;
  d.at(c, 1, 1);
  EXPECT_EQ(calls, 3);
  set_smart_object_rasterizer(nullptr);
}

TEST(LayerEffects, ParametersOutsetAndDrawing) {
  DropShadowEffect shadow;
  shadow.angle = 0;
  shadow.distance = 10;
  float dx, dy;
  drop_shadow_offset(shadow, dx, dy);
  // The angle is where the light comes from: at 0 it shines from the right and the shadow falls to
  // the left.
  EXPECT_FLOAT_EQ(dx, -10.f);
  EXPECT_NEAR(dy, 0.f, 1e-6);
  shadow.angle = 90;
  drop_shadow_offset(shadow, dx, dy);
  EXPECT_NEAR(dx, 0.f, 1e-5);
  // Light from above moves the shadow down, and y grows downwards.
  EXPECT_FLOAT_EQ(dy, 10.f);
  LayerEffects fx;
  fx.stroke = {true, 0, 0, 0, 255, 3, 0};
  // The stroke's width of 3 and one more pixel.
  EXPECT_FLOAT_EQ(effects_outset(fx), 4.f);
  fx.bevel.enabled = true;
  fx.bevel.style = 1;  // inner: adds nothing
  EXPECT_FLOAT_EQ(effects_outset(fx), 4.f);
  // The factor is held between 0.01 and 10, so extreme settings neither switch the bevel off nor
  // run away.
  EXPECT_FLOAT_EQ(bevel_depth_factor(0.5f), 0.01f);
  EXPECT_FLOAT_EQ(bevel_depth_factor(5000.f), 10.f);
  BevelEmbossEffect bevel;
  bevel.depth = 5000;
  bevel.hiOpacity = 200;
  // The depth strengthens the highlight's opacity of 200, which stops at 255 and must not wrap
  // into another value.
  EXPECT_EQ(make_bevel_filters(bevel).highlight >> 24, 255u);
  bevel.direction = 1;
  EXPECT_EQ(make_bevel_filters(bevel).shadow, 0xFFFFFFFFu);
  // A stroke of width 0 draws nothing and gets no filter.
  EXPECT_EQ(make_stroke_filter(StrokeEffect{true, 0, 0, 0, 255, 0, 0}), nullptr);

  // A hard shadow 10 pixels to the left of a white square, drawn under it.
  Doc d(20, 40);
  PixelLayer* l = d.add(0, {5, 20, 15, 30}, {255, 255, 255});
  // Without blur the shadow covers columns 10 to 19, just beside the square at 20 to 29; column 12
  // is therefore pure shadow and column 35 is empty.
  l->effects.dropShadow = {true, 0, 0, 0, 255, 0, 10, 0};
  RasterCompositor c;
  EXPECT_EQ(d.at(c, 10, 12), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(d.at(c, 10, 25), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(d.at(c, 10, 35)[3], 0);
  l->effects.dropShadow.enabled = false;
  l->effects.stroke = {true, 255, 0, 0, 255, 3, 0};
  // The stroke lies outside the square, on columns 17 to 19.
  EXPECT_EQ(d.at(c, 10, 18), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(d.at(c, 10, 12)[3], 0);
}

TEST(LayerEffects, GradientOverlayRampsAcrossTheBoundsOverTheLayerOnly) {
  // A red layer 100 wide, its right quarter transparent; a black-to-white
  // overlay. Angle 0 runs from the left edge to the right one, angle 90 from
  // the bottom up.
  Doc d(30, 140);
  PixelLayer* l = d.add(0, {5, 20, 15, 120}, {255, 0, 0});
  // Clears the layer's columns 75 to 99, which are 95 to 119 in the document.
  for (std::int32_t y = 0; y < 10; ++y) std::memset(l->transparency->row(y) + 75, 0, 25);
  l->effects.gradientOverlay = {true, 0, 0, 0, 255, 255, 255, 255, 0};
  EXPECT_NE(make_gradient_overlay_filter(l->effects.gradientOverlay, l->bounds), nullptr);
  RasterCompositor c;
  struct Case {
    float angle;
    int y, x;
    // Taken at the pixel's centre: column 45 is 25.5 of 100 into the layer, and 0.255 x 255 is 65.
    // At angle 90 the height of 10 counts from below, so row 5 gives 0.95 x 255, about 242.
    int grey;  // -1: transparent
  } cases[] = {
      {0, 10, 20, 1},      {0, 10, 45, 65},   {0, 10, 70, 129},  {0, 10, 94, 190},
      {0, 10, 100, -1},    {0, 2, 50, -1},    {180, 10, 20, 254}, {180, 10, 70, 126},
      {90, 5, 40, 242},    {90, 14, 40, 13},  {90, 14, 60, 13},  {90, 25, 40, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.angle << " at " << k.y << "," << k.x);
    l->effects.gradientOverlay.angle = k.angle;
    const auto px = d.at(c, k.y, k.x);
    // Such points lie in the cleared quarter or outside the layer, where the overlay must not add
    // any coverage.
    if (k.grey < 0) {
      EXPECT_EQ(px[3], 0);
      continue;
    }
    EXPECT_EQ(px[3], 255);
    EXPECT_NEAR(px[0], k.grey, 2);
    EXPECT_EQ(px[0], px[1]);
    EXPECT_EQ(px[1], px[2]);
  }
  // Half opacity lays the ramp half over the red.
  l->effects.gradientOverlay = {true, 0, 0, 0, 0, 0, 0, 128, 0};
  const auto half = d.at(c, 10, 50);
  // A black ramp at opacity 128 leaves 127 / 255 of the red.
  EXPECT_NEAR(half[0], 127, 2);
  EXPECT_EQ(half[1], 0);
  l->effects.gradientOverlay.enabled = false;
  EXPECT_EQ(d.at(c, 10, 50), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(DocumentColorSpace, MatrixProfilesDirectlyOthersNever) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  // The first call only reports the size needed; the second fills the buffer.
  cmsSaveProfileToMem(srgb, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(srgb, bytes.data(), &size);
  cmsCloseProfile(srgb);
  const auto cs = derive_color_space(Mode::RGB, bytes);
  ASSERT_TRUE(cs);
  EXPECT_FALSE(cs->approximated());
  // Profiles refer their colours to the D50 white, which has X 0.9642 and Y 1.
  EXPECT_NEAR(cs->white_xyz()[1], 1.0, 1e-3);
  EXPECT_NEAR(cs->white_xyz()[0], 0.9642, 2e-3);
  std::uint8_t px[4] = {200, 100, 50, 255};
  cs->to_srgb(px, 1);  // sRGB to sRGB
  EXPECT_NEAR(px[0], 200, 1);
  EXPECT_NEAR(px[1], 100, 1);
  // An RGB profile does not fit a grey document, and neither an empty nor an unreadable profile
  // gives a space.
  EXPECT_EQ(derive_color_space(Mode::Grayscale, bytes), nullptr);
  EXPECT_EQ(derive_color_space(Mode::RGB, {}), nullptr);
  std::vector<std::uint8_t> junk(200, 7);
  EXPECT_EQ(derive_color_space(Mode::RGB, junk), nullptr);
  // Identical bytes keep the space; a switch to Grayscale drops it.
  Doc d(2, 2);
  d.doc->icc_profile = bytes;
  RasterCompositor c;
  c.update_color_space(*d.doc);
  const ColorSpace* first = c.color_space();
  ASSERT_NE(first, nullptr);
  // A new buffer with equal content: the space is kept because the bytes are compared and not
  // their address.
  d.doc->icc_profile = std::vector<std::uint8_t>(bytes);
  c.update_color_space(*d.doc);
  EXPECT_EQ(c.color_space(), first);
  d.doc->mode = Mode::Grayscale;
  c.update_color_space(*d.doc);
  EXPECT_EQ(c.color_space(), nullptr);
}

// An sRGB-like input profile made of a lookup table only (A2B0 to Lab, no
// colorants or tone curves), its light scaled by `gain`.
std::vector<std::uint8_t> lookup_only_profile(double gain) {
  // Captures nothing, so it can be passed as a plain C callback; the gain travels through the
  // cargo pointer instead. It is called for each lattice point with 16-bit inputs.
  auto sampler = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
    const double g = *static_cast<const double*>(cargo);
    double lin[3];
    for (int i = 0; i < 3; ++i) {
      const double v = in[i] / 65535.0;
      // Undoes the sRGB curve, because the matrix below applies to linear light.
      lin[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    // The rows add up to the D50 white, so equal inputs stay neutral, and the gain darkens the
    // three values together.
    cmsCIEXYZ xyz{g * (0.4360747 * lin[0] + 0.3850649 * lin[1] + 0.1430804 * lin[2]),
                  g * (0.2225045 * lin[0] + 0.7168786 * lin[1] + 0.0606169 * lin[2]),
                  g * (0.0139322 * lin[0] + 0.0971045 * lin[1] + 0.7141733 * lin[2])};
    cmsCIELab lab;
    cmsXYZ2Lab(nullptr, &lab, &xyz);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
  };
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigInputClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  cmsSetPCS(p, cmsSigLabData);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
  // 17 points per channel; the colours between them are interpolated.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
  EXPECT_TRUE(cmsStageSampleCLut16bit(clut, sampler, &gain, 0));
  // The A-to-B form wants curves on both sides of the table: identities.
  EXPECT_TRUE(cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)));
  EXPECT_TRUE(cmsPipelineInsertStage(pipe, cmsAT_END, clut));
  EXPECT_TRUE(cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)));
  EXPECT_TRUE(cmsWriteTag(p, cmsSigAToB0Tag, pipe));
  EXPECT_TRUE(cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ()));
  // The pipeline owns the stages inserted into it, so they need no freeing of their own, and the
  // profile keeps its own copy of the tag.
  cmsPipelineFree(pipe);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

TEST(DocumentColorSpace, LookupOnlyProfilesAreApproximated) {
  // White keeps the profile's XYZ unless its Y lies within (1e-6, 0.75),
  // where it is scaled to Y = 1; the grey response follows the profile's
  // either way, so greys and primaries come out near where they went in.
  struct Case {
    // A gain of 0.8 lies above the limit and keeps its darker white, while 0.5 lies below it and
    // is scaled up to 1.
    double gain, white_y;
  } cases[] = {{1.0, 1.0}, {0.8, 0.8}, {0.5, 1.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.gain);
    const auto bytes = lookup_only_profile(k.gain);
    {
      cmsHPROFILE check = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
      ASSERT_NE(check, nullptr);
      // Confirms that the profile really has no matrix, as otherwise the direct path would be
      // tested instead.
      EXPECT_FALSE(cmsIsMatrixShaper(check));
      cmsCloseProfile(check);
    }
    const auto cs = derive_color_space(Mode::RGB, bytes);
    ASSERT_TRUE(cs);
    EXPECT_TRUE(cs->approximated());
    EXPECT_NEAR(cs->white_xyz()[0], 0.9642 * k.white_y, 0.01);
    EXPECT_NEAR(cs->white_xyz()[1], k.white_y, 0.01);
    EXPECT_NEAR(cs->white_xyz()[2], 0.8249 * k.white_y, 0.01);
    // The colours are compared only where the white ends at 1; a profile left at 0.8 has a
    // different white to compare with.
    if (k.white_y != 1.0) continue;
    std::uint8_t px[5][4] = {{128, 128, 128, 255}, {255, 255, 255, 255}, {40, 40, 40, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
    std::uint8_t want[5][3] = {{128, 128, 128}, {255, 255, 255}, {40, 40, 40}, {255, 0, 0}, {0, 0, 255}};
    cs->to_srgb(&px[0][0], 5);
    for (int i = 0; i < 5; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[i][c], want[i][c], 2) << i << " " << c;
  }
  Doc d(2, 2);
  d.doc->icc_profile = lookup_only_profile(1.0);
  RasterCompositor c;
  c.update_color_space(*d.doc);
  ASSERT_NE(c.color_space(), nullptr);
  EXPECT_TRUE(c.color_space()->approximated());
}

TEST(CompositorPreviews, PreviewImagesBlendPreviewsAndViewModes) {
  Doc d(10, 10);
  PixelLayer* l = d.add(0, {0, 0, 10, 10}, {10, 10, 10});
  RasterCompositor c;
  Plane8 r = make_plane8(2, 2, 200), g = make_plane8(2, 2, 100), b = make_plane8(2, 2, 0);
  // The planes are 2 x 2 and the rectangle 4 x 4, so the preview is enlarged over rows and columns
  // 2 to 5; pixel (7, 7) outside it still shows the layer.
  ASSERT_TRUE(c.preview_planes(l->id, {2, 2, 6, 6}, Mode::RGB, nullptr, {&r, &g, &b}, nullptr));
  EXPECT_EQ(d.at(c, 5, 5), (std::array<int, 4>{200, 100, 0, 255}));  // stretched over the rectangle
  EXPECT_EQ(d.at(c, 7, 7)[0], 10);
  const gfx::ImagePtr shown = flatten_with_previews(c, *d.doc);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->getColor(5, 5), 0xFFC86400u);
  const std::uint64_t gen = c.generation();
  EXPECT_FALSE(c.preview_planes(l->id, {2, 2, 3, 3}, Mode::RGB, nullptr, {&r, &g, &b}, nullptr));  // smaller than the planes
  // The refusal also ends the preview that was showing, and the raised generation tells a view to
  // draw again.
  EXPECT_GT(c.generation(), gen);
  EXPECT_EQ(d.at(c, 5, 5)[0], 10);

  PixelLayer* top = d.add(0, {0, 0, 10, 10}, {128, 128, 128});
  c.set_blend_preview(top->id, kBlendMultiply);
  // 128 x 10 / 255 is 5. The layer's own blend mode is untouched, so clearing the preview brings
  // back 128.
  EXPECT_EQ(d.at(c, 5, 5)[0], 5);
  c.clear_blend_preview();
  EXPECT_EQ(d.at(c, 5, 5)[0], 128);

  const std::uint64_t g0 = c.generation();
  c.set_visible_channels(0);
  c.set_visible_channels(-1);
  EXPECT_EQ(c.generation(), g0);  // 0 means all: nothing changed
  c.set_alpha_channel_view(3);    // past the last channel: layers as usual
  EXPECT_EQ(d.at(c, 5, 5)[0], 128);
  c.set_mask_view(top->id);  // no mask: layers as usual
  EXPECT_EQ(d.at(c, 5, 5)[0], 128);
  LayerMask m;
  m.bounds = {0, 0, 5, 5};
  m.plane = make_plane8(5, 5, 77);
  m.outside = 255;
  top->mask = std::move(m);
  // The mask view was requested before the layer had a mask and takes effect now that there is
  // one. It shows the mask as opaque grey, with the outside value beyond its 5 x 5 pixels.
  EXPECT_EQ(d.at(c, 2, 2), (std::array<int, 4>{77, 77, 77, 255}));
  EXPECT_EQ(d.at(c, 8, 8), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(CompositorPreviews, ColourFilterPreviewLimitedToTheSelection) {
  Doc d(10, 10);
  PixelLayer* l = d.add(0, {0, 0, 10, 10}, {40, 80, 120});
  RasterCompositor c;
  const ColorFilterPtr invert = make_color_filter([](std::uint8_t* p, std::size_t n) {
    // Inverts within the alpha, as premultiplied colours require; subtracting from 255 could
    // exceed the alpha.
    for (std::size_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) p[4 * i + k] = static_cast<std::uint8_t>(p[4 * i + 3] - p[4 * i + k]);
  });
  const std::array<int, 4> plain{40, 80, 120, 255}, inverted{215, 175, 135, 255};
  c.set_color_filter_preview(l->id, invert);
  EXPECT_EQ(d.at(c, 1, 1), inverted);  // not limited: everywhere

  // The third argument limits the filter to the selection.
  c.set_color_filter_preview(l->id, invert, true);
  EXPECT_EQ(d.at(c, 1, 1), plain);  // limited, nothing selected: nowhere
  // Rows 2 to 5 and columns 2 to 7, so column 8 is the first one outside.
  d.doc->selection.rect = {2, 2, 6, 8};
  // Called after each edit of the selection, because the test writes the document's fields
  // directly.
  c.selection_changed();
  EXPECT_EQ(d.at(c, 3, 3), inverted);
  EXPECT_EQ(d.at(c, 1, 3), plain);
  EXPECT_EQ(d.at(c, 3, 8), plain);
  // A selection mask weights the filtered pixels by its coverage.
  Plane8 mask = make_plane8(4, 6, 255);
  mask.row(0)[0] = 0;
  mask.row(0)[1] = 128;
  d.doc->selection.mask = std::move(mask);
  c.selection_changed();
  EXPECT_EQ(d.at(c, 2, 2), plain);
  // Coverage 128 goes half way: 40 + 175 x 128 / 255 is about 128, and the other channels meet at
  // the same value.
  EXPECT_EQ(d.at(c, 2, 3), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(d.at(c, 5, 7), inverted);
  // A flatten with the previews sees the same; clearing ends the limit too.
  const gfx::ImagePtr shown = flatten_with_previews(c, *d.doc);
  ASSERT_TRUE(shown);
  // getColor takes the column first, whereas at() takes the row first, so this is the pixel
  // checked just above.
  EXPECT_EQ(shown->getColor(7, 5), 0xFFD7AF87u);
  EXPECT_EQ(shown->getColor(1, 1), 0xFF285078u);
  c.clear_color_filter_preview();
  EXPECT_EQ(d.at(c, 5, 7), plain);
  // Set again without the limit, the filter reaches outside the selection, so the earlier limit
  // did not stay behind.
  c.set_color_filter_preview(l->id, invert);
  EXPECT_EQ(d.at(c, 1, 1), inverted);
}

TEST(CompositorPreviews, FloatingTransform) {
  Doc d(20, 20);
  PixelLayer* l = d.add(0, {0, 0, 4, 4}, {255, 0, 0});
  RasterCompositor c;
  // The four numbers are the edges of an 8 x 8 destination for the 4 x 4 source. The source's own
  // place is then empty, as the pixels are moved and not copied.
  c.set_float_rect(l->id, {0, 0, 4, 4}, 10, 10, 18, 18);  // moved and doubled
  EXPECT_EQ(d.at(c, 2, 2)[3], 0);
  EXPECT_EQ(d.at(c, 17, 17), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(d.at(c, 19, 19)[3], 0);
  const std::uint64_t g = c.generation();
  // A destination without height ends the transform, and the layer is back where it was.
  c.set_float_rect(l->id, {0, 0, 4, 4}, 10, 10, 10, 18);  // empty destination: cleared
  EXPECT_GT(c.generation(), g);
  EXPECT_EQ(d.at(c, 2, 2)[0], 255);
  EXPECT_EQ(d.at(c, 17, 17)[3], 0);
}

TEST(CompositorPreviews, SelectionAndQuickMaskOverlays) {
  Doc d(4, 4);
  d.add(0, {0, 0, 4, 4}, {0, 0, 255});
  // Selects the two upper rows, so the last row is outside and gets the tint.
  d.doc->selection.rect = {0, 0, 2, 4};
  RasterCompositor c;
  RenderOptions o;
  o.show_selection_overlay = true;
  std::vector<std::uint8_t> px(4 * 4 * 4);
  c.render_rgba(*d.doc, o, px.data(), 16);
  EXPECT_EQ(px[0], 0);              // inside: untouched
  EXPECT_EQ(px[(3 * 4) * 4], 128);  // outside: half red over blue
  EXPECT_EQ(px[(3 * 4) * 4 + 2], 127);
  AlphaChannel qm;
  qm.plane = make_plane8(4, 4, 255);
  // The left half is dark and the right half white, so one row shows both cases.
  qm.plane.fill_rect({0, 0, 4, 2}, 0);
  qm.is_quick_mask = true;
  // Red, green, blue and alpha from the highest byte down, which is opaque green.
  qm.overlayRGBA = 0x00FF00FFu;
  qm.overlayOpacity = 255;
  d.doc->alphas.push_back(std::move(qm));
  ASSERT_EQ(d.doc->quick_mask_channel_index(), 0);
  RenderOptions q;
  q.show_channel_overlay = true;
  c.render_rgba(*d.doc, q, px.data(), 16);
  EXPECT_EQ(px[1], 255);          // dark channel: the tint
  EXPECT_EQ(px[3 * 4 + 2], 255);  // white channel: the layer
}

TEST(VectorMasks, MarkupPathDataAndTheMask) {
  const auto paths = parse_paths_markup(
      R"(<svg><path id="a&amp;b" data-lv-name="Work Path" data-lv-kind='work' d="M0 0h5v10H0z"/><pathx id="no"/></svg>)");
  // The element called pathx only begins like a path and must not be counted. The entity in the id
  // is decoded and both kinds of quotes are read.
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].id, "a&b");
  EXPECT_EQ(paths[0].name, "Work Path");
  EXPECT_EQ(paths[0].kind, "work");
  EXPECT_TRUE(parse_paths_markup("").empty());
  gfx::Path p;
  EXPECT_TRUE(parse_path_data("M1 1 C 2 2 3 3 4 4 S 5 5 6 6 Q 7 7 8 8 T 9 9 A 1 1 0 0 1 10 10 Z", p));
  EXPECT_FALSE(parse_path_data("", p));
  EXPECT_FALSE(parse_path_data("M 0 0 L 1", p));
  // The failed parses have emptied the path that the successful one filled, so no half-read
  // outline is left.
  EXPECT_TRUE(p.isEmpty());
  EXPECT_FALSE(parse_path_data("M 0 0 X 1 1", p));

  Doc d(10, 10);
  PixelLayer* l = d.add(0, {0, 0, 10, 10}, {255, 255, 255});
  // Two paths share one id: the first covers the left half, the second the right.
  d.doc->paths_svg = R"(<svg><path id="p" d="M0 0H5V10H0Z"/><path id="p" d="M5 0H10V10H5Z"/></svg>)";
  l->vectorMaskPathId = "p";
  RasterCompositor c;
  EXPECT_EQ(d.at(c, 5, 2)[3], 255);
  EXPECT_EQ(d.at(c, 5, 8)[3], 0);  // the first path of an id masks the layer
  l->vectorMaskEnabled = false;
  EXPECT_EQ(d.at(c, 5, 8)[3], 255);
  l->vectorMaskEnabled = true;
  l->vectorMaskPathId = "missing";  // not among the paths: ignored
  EXPECT_EQ(d.at(c, 5, 8)[3], 255);
  l->vectorMaskPathId = "p";
  // The layer is unchanged and only the markup differs, so coverage cached by path id alone would
  // be stale.
  d.doc->paths_svg = R"(<svg><path id="p" d="M5 0H10V10H5Z"/></svg>)";  // new markup, new coverage
  EXPECT_EQ(d.at(c, 5, 2)[3], 0);
  EXPECT_EQ(d.at(c, 5, 8)[3], 255);
}

TEST(Compositor, EmptyDocumentsFlattenToNothing) {
  // A document without any size gives null and an empty buffer instead of an image of zero pixels.
  PhotoDocument empty;
  EXPECT_EQ(flatten_document(empty), nullptr);
  EXPECT_TRUE(flatten_document_rgba(empty).empty());
}

TEST(CompositeGolden, TwelveLayerFixtureThroughPhotoReplay) {
  std::string error;
  auto doc = replay::open_image(tavelle::test::data_path("photodoc/gradient-40x30.png"), &error);
  ASSERT_TRUE(doc) << error;
  History history;
  // The context works on the document and history created here, so both have to outlive it.
  replay::Context ctx{*doc, history};
  std::ifstream in(tavelle::test::data_path("photodoc/composite-12.jsonl"));
  std::string line;
  while (std::getline(in, line)) {
    const std::string answer = replay::run_line(ctx, line);
    // Stops at the first command that reports an error and prints it with the answer, since later
    // ones build on its result.
    ASSERT_EQ(answer.find("\"error\""), std::string::npos) << line << " -> " << answer;
  }
  // Reading a missing command file would simply run no lines; the layer count exposes that before
  // the images are compared.
  EXPECT_GE(doc->layers.count(), 13u);
  // Adjustment layers need the builder in place while flattening; it is removed straight
  // afterwards to leave the shared setting as other tests expect it.
  set_adjustment_filter_builder(builtin_adjustment_filter);
  const gfx::ImagePtr flat = flatten_document(*doc);
  set_adjustment_filter_builder(nullptr);
  ASSERT_TRUE(flat);
  // Allows a difference of 1 from the stored image.
  EXPECT_TRUE(tavelle::test::matches_golden(*flat, "photodoc/composite-12.png", 1));
}

}  // namespace
