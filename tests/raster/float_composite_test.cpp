// Float compositing: the opacity ramp, the range tables, the per-sample
// blend with its matte, colour only, the vector row kernels against the
// scalar rule, and composites of whole floats through the paste controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/colour/grey.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_kernels.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/selection_test_support.h"

using sel_test::P;

// With fuzziness 10 the table climbs in a straight line around the low bound: 0 up to 94, full
// from 105, so eleven steps of 255 / 11. The checked entries are the whole parts of those steps:
// 95 is step 1 (23.18 gives 23), 100 is step 6 (139.09 gives 139) and 104 is step 10 (231.8 gives
// 231). A high bound of 255 has no falling edge.
TEST(FloatRangeTable, FuzzinessTenAtLowHundred) {
  std::uint8_t lut[256];
  EXPECT_EQ(1, tessel_float_make_range_lut(lut, 100, 255, 10));
  for (int i = 0; i <= 94; ++i) EXPECT_EQ(0, lut[i]) << i;
  EXPECT_EQ(23, lut[95]);
  EXPECT_EQ(139, lut[100]);
  EXPECT_EQ(231, lut[104]);
  for (int i = 105; i < 256; ++i) EXPECT_EQ(255, lut[i]) << i;
}

// The return value tells whether the table limits anything: 1 for a real range, 0 for one that
// lets all values through. Fuzziness 0 gives hard edges, and both bounds belong to the range.
TEST(FloatRangeTable, HardInvertedAndOpenRanges) {
  std::uint8_t lut[256];
  EXPECT_EQ(1, tessel_float_make_range_lut(lut, 100, 200, 0));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(i >= 100 && i <= 200 ? 255 : 0, lut[i]) << i;
  // Low above high excludes the values between the bounds.
  EXPECT_EQ(1, tessel_float_make_range_lut(lut, 200, 100, 0));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(i < 100 || i > 200 ? 255 : 0, lut[i]) << i;
  // The full range reports 0 even with a fuzziness of 40, yet the table is still filled with 255,
  // so applying it changes nothing.
  EXPECT_EQ(0, tessel_float_make_range_lut(lut, 0, 255, 40));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(255, lut[i]);

  // The 9 is a marker that the function would not write itself, so finding it after the two
  // refused calls shows that a refusal leaves the flag alone. A bound of 256 and a fuzziness of
  // 101 are each one step too far.
  std::uint8_t flag = 9;
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_float_build_mask_lut_u8(lut, 0, 256, 0, &flag));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_float_build_mask_lut_u8(lut, 0, 255, 101, &flag));
  EXPECT_EQ(9, flag);
  EXPECT_EQ(TESSEL_OK, tessel_float_build_mask_lut_u8(lut, 0, 128, 0, &flag));
  EXPECT_EQ(1, flag);
}

TEST(FloatRamp, OpacityFiftyGivesHalfAndIndexedThresholds) {
  std::uint8_t ramp[256];
  // The percentage is scaled to 0..255 with rounding: (50 * 255 + 50) / 100 = 12800 / 100 = 128.
  // Full coverage then maps to exactly that value.
  tessel_float_make_ramp(ramp, (50 * 255 + 50) / 100);
  EXPECT_EQ(128, ramp[255]);
  EXPECT_EQ(0, ramp[0]);
  tessel_float_make_ramp(ramp, 400);  // clamped to 255: the identity
  for (int i = 0; i < 256; ++i) EXPECT_EQ(i, ramp[i]);

  sel_test::DocPtr indexed = sel_test::make_doc(2, 3, 1, TESSEL_MODE_INDEXED);
  // Indexed pixels are positions in a colour table and cannot be mixed, so the ramp, still the
  // identity from the call above, is cut in two: entry 127 becomes 0 and entry 128 becomes 255.
  tessel_float_make_map_legal(indexed.get(), ramp);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(i >= 128 ? 255 : 0, ramp[i]);
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_float_make_map_legal_u8(nullptr, ramp));
}

TEST(FloatBlendBelow, Samples) {
  struct Case {
    int a, f, c, mode, matte, expected;
  };
  // Without a matte (-1), 128 of 200 over 100 is (128 * 200 + 127 * 100) / 255 = 150.2, so 150.
  // With matte 255 the share of white already in the float is taken out first: 200 - 127 * (255 -
  // 100) / 255 = 122.8, so 123. Zero coverage gives back the image sample whatever the matte or
  // mode; the matte formula alone would give 45 there instead of 100.
  const Case cases[] = {
      {128, 200, 100, TESSEL_PASTE_NORMAL, 255, 123},  // undoing a composite over white
      {0, 200, 100, TESSEL_PASTE_NORMAL, 255, 100},
      {255, 200, 100, TESSEL_PASTE_NORMAL, -1, 200},
      {128, 200, 100, TESSEL_PASTE_NORMAL, -1, 150},
      {128, 100, 200, TESSEL_PASTE_NORMAL, -1, 150},
      {255, 200, 100, TESSEL_PASTE_DARKEN_ONLY, -1, 100},
      {255, 50, 100, TESSEL_PASTE_DARKEN_ONLY, -1, 50},
      {255, 50, 100, TESSEL_PASTE_LIGHTEN_ONLY, -1, 100},
      {0, 50, 100, TESSEL_PASTE_DARKEN_ONLY, -1, 100},
      {1, 0, 255, TESSEL_PASTE_NORMAL, 0, 254},
  };
  for (const Case& k : cases)
    EXPECT_EQ(k.expected, tessel_float_blend_below_u8(k.a, k.f, k.c, k.mode, k.matte))
        << k.a << " " << k.f << " " << k.c << " mode " << k.mode << " matte " << k.matte;
}

TEST(FloatColorOnly, KeepsTheGreyOfTheImagePixel) {
  std::uint8_t table[TESSEL_GRAY_LUT_BYTES];
  std::uint8_t r = 0, g = 0, b = 0;
  tessel_float_blend_color_only_pixel(&r, &g, &b, 90, nullptr);  // no table: nothing happens
  EXPECT_EQ(0, r);
  tessel_init_gray_lut(table);
  // Black has no colour proportions to scale, so the pixel becomes a neutral grey of the requested
  // level.
  tessel_float_blend_color_only_pixel(&r, &g, &b, 90, table);  // blended grey 0
  EXPECT_EQ(90, r);
  EXPECT_EQ(90, g);
  EXPECT_EQ(90, b);
  r = 200, g = 100, b = 50;
  // The requested grey is read from the same table the blend uses, so it matches the pixel exactly
  // and no rounding may creep in.
  const std::uint8_t d = tessel_float_gray_lut_value(table, r, g, b);
  tessel_float_blend_color_only_pixel(&r, &g, &b, d, table);  // already that grey
  EXPECT_EQ(200, r);
  EXPECT_EQ(100, g);
  EXPECT_EQ(50, b);
  r = 200, g = 100, b = 50;
  // Scaling three channels to a new grey rounds each one, hence the tolerance of 1. The order red
  // > green > blue shows that the hue survives the darkening.
  tessel_float_blend_color_only_pixel(&r, &g, &b, 60, table);  // darker, same proportions
  EXPECT_NEAR(60, tessel_float_gray_lut_value(table, r, g, b), 1);
  EXPECT_GT(r, g);
  EXPECT_GT(g, b);
}

TEST(FloatZap, LimitsCoverageByTable) {
  std::uint8_t lut[256];
  // Fuzziness 0 makes the table 0 or 255 only, so each mask byte is either kept or cleared: value
  // 10 keeps its coverage of 100, while 5 and 21 fall outside and lose theirs.
  tessel_float_make_range_lut(lut, 10, 20, 0);
  const std::uint8_t values[4] = {5, 10, 20, 21};
  std::uint8_t mask[4] = {255, 100, 255, 255};
  EXPECT_EQ(TESSEL_OK, tessel_draw_zap_mask_lut_u8(values, mask, 4, lut));
  EXPECT_EQ((std::vector<std::uint8_t>{0, 100, 255, 0}), std::vector<std::uint8_t>(mask, mask + 4));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_draw_zap_mask_lut_u8(values, mask, -1, lut));
  // A count of zero is accepted before the pointers matter, unlike a negative count or a null mask
  // with samples to process.
  EXPECT_EQ(TESSEL_OK, tessel_draw_zap_mask_lut_u8(nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_draw_zap_mask_lut_u8(values, nullptr, 4, lut));
}

// ---- Vector kernels ----------------------------------------------------------

TEST(FloatKernels, SixteenBitQuotientEqualsTheRuleForEveryProduct) {
  // The scalar rule needs 32 bits, as x * 257 reaches 16711425. The second form stays within
  // 16-bit lanes: its largest sum is 65152 + 254 = 65406. For x = 38300 both give 150: the sum is
  // 38427 + 150 = 38577, and 38577 >> 8 is 150. The loop ends at 255 * 255, the largest weighted
  // sum of two bytes whose weights add up to 255.
  for (std::uint32_t x = 0; x <= 255u * 255u; ++x) {
    const std::uint32_t rule = (x * 257 + 32639) >> 16;
    const std::uint32_t lanes = ((x + 127) + ((x + 125) >> 8)) >> 8;
    ASSERT_EQ(rule, lanes) << x;
  }
}

TEST(FloatKernels, EveryLevelEqualsTheScalarRuleOnEverySampleTriple) {
  // Every (coverage, floating, image) triple once per mode and matte.
  std::vector<std::uint8_t> a(65536), f(65536), c0(65536), want(65536), got(65536);
  // The low byte of the index is the floating sample and the high byte the image sample, so one
  // row of 65536 holds each pair once. The outer loop over coverage completes the triples.
  for (int i = 0; i < 65536; ++i) {
    f[i] = static_cast<std::uint8_t>(i & 0xFF);
    c0[i] = static_cast<std::uint8_t>(i >> 8);
  }
  const TesselFloatKernels* scalar = tessel_float_kernels_at(TESSEL_SIMD_SCALAR);
  // Colour only blends each sample as normal does.
  for (int mode : {TESSEL_PASTE_NORMAL, TESSEL_PASTE_DARKEN_ONLY, TESSEL_PASTE_LIGHTEN_ONLY}) {
    for (int matte : {-1, 200}) {
      for (int av = 0; av < 256; ++av) {
        std::memset(a.data(), av, a.size());
        // blend_row writes its result over the image row, so both the scalar run and each level
        // must start from a fresh copy of c0; otherwise they would blend onto an earlier result.
        want = c0;
        scalar->blend_row(a.data(), f.data(), want.data(), want.size(), mode, matte);
        for (int level : raster_test::available_simd_levels()) {
          const TesselFloatKernels* k = tessel_float_kernels_at(level);
          ASSERT_NE(nullptr, k);
          got = c0;
          k->blend_row(a.data(), f.data(), got.data(), got.size(), mode, matte);
          ASSERT_EQ(want, got) << "level " << level << " mode " << mode << " matte " << matte << " a " << av;
        }
      }
    }
  }
  // The scalar table is the per-sample rule.
  std::uint8_t img = 100;
  const std::uint8_t cov = 128, fl = 200;
  // One sample through the row function gives the same 123 as the first row of
  // FloatBlendBelow.Samples, which ties the reference used above to the single-sample function.
  scalar->blend_row(&cov, &fl, &img, 1, 0, 255);
  EXPECT_EQ(123, img);
}

TEST(FloatKernels, EveryLevelEqualsScalarAtEveryWidthAndAlignment) {
  // The buffer is 40 + 40 + 67 + 32 = 179 bytes. The furthest row starts at 40 + 31 = 71 and ends
  // at 138, so at least 40 bytes remain untouched on both sides for any width and alignment.
  constexpr std::size_t kGuard = 40, kMax = 67, kAlign = 32, kBuf = kGuard * 2 + kMax + kAlign;
  // The fixed seed makes a failing combination come back on the next run.
  std::mt19937 rng(4711);
  const TesselFloatKernels* scalar = tessel_float_kernels_at(TESSEL_SIMD_SCALAR);
  for (int level : raster_test::available_simd_levels()) {
    const TesselFloatKernels* k = tessel_float_kernels_at(level);
    for (std::size_t width = 1; width <= kMax; ++width) {
      for (std::size_t align = 0; align < kAlign; ++align) {
        // The 64-byte alignment of the buffers makes `align` decide the real address offset; the
        // 32 starts then cover each remainder modulo 32.
        alignas(64) std::uint8_t a[kBuf], f[kBuf], want[kBuf], got[kBuf];
        static const std::uint8_t extremes[] = {0, 1, 127, 128, 254, 255};
        for (std::size_t i = 0; i < kBuf; ++i) {
          const std::uint32_t x = rng();
          // One draw feeds all three samples from separate bits. About a quarter of the coverages
          // are taken from the extremes, where shortcuts for empty or full coverage and rounding
          // at the half would differ.
          a[i] = (x & 3) == 0 ? extremes[(x >> 2) % 6] : static_cast<std::uint8_t>(x >> 8);
          f[i] = static_cast<std::uint8_t>(x >> 16);
          // Both rows begin with the same bytes, guards included, so comparing the whole buffers
          // also catches a kernel that writes before or after its row.
          want[i] = got[i] = static_cast<std::uint8_t>(x >> 24);
        }
        // All four modes 0..3 are drawn here, and about one case in three has no matte.
        const int mode = static_cast<int>(rng() % 4);
        const int matte = static_cast<int>(rng() % 3) == 0 ? -1 : static_cast<int>(rng() % 256);
        const std::size_t start = kGuard + align;
        scalar->blend_row(a + start, f + start, want + start, width, mode, matte);
        k->blend_row(a + start, f + start, got + start, width, mode, matte);
        ASSERT_EQ(0, std::memcmp(want, got, kBuf)) << "level " << level << " width " << width << " start " << align;
      }
    }
  }
}

// ---- Whole composites ---------------------------------------------------------

namespace {

// A grey document of 100 columns (120-byte stride) with a float lifted from
// a soft-edged selection and its pixels replaced by `value`.
sel_test::DocPtr grey_doc_with_soft_float(std::uint8_t value, std::int32_t mode = TESSEL_MODE_MONOCHROME) {
  sel_test::DocPtr d = sel_test::make_doc(6, 100, 1, mode);
  std::vector<std::uint8_t> mask(3 * 40);
  // The coverage falls in bands of ten columns: 255, 200, 100, 0. With the selection at column 50
  // they cover document columns 50-59, 60-69, 70-79 and 80-89 of rows 1 to 3.
  for (std::int32_t r = 0; r < 3; ++r)
    for (std::int32_t c = 0; c < 40; ++c) mask[r * 40 + c] = c < 10 ? 255 : c < 20 ? 200 : c < 30 ? 100 : 0;
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns a document.
  EXPECT_EQ(TESSEL_OK, tessel_image_document_select_mask(d.get(), P(1, 50), P(4, 90), mask.data(), mask.size()));
  EXPECT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  // A lifted float equals the image below it, so a composite would not show. A constant value
  // makes the pasted pixels visible; the caller still has to blend them.
  tessel_vmarray_set_u8(d->float_planes[0], value);
  return d;
}

}  // namespace

TEST(FloatComposite, DefaultControlsWithoutMaskCopyOpaquely) {
  sel_test::DocPtr d = sel_test::make_doc(4, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 95), P(3, 100)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  EXPECT_EQ(120, d->channel_arrays[0]->row_stride);
  // The float is only 5 columns wide while the document rows are 120 bytes apart, so mixing up the
  // two strides would put the 7 in the wrong place.
  tessel_vmarray_set_u8(d->float_planes[0], 7);
  // Cleared so that the flag seen afterwards can only come from the composite.
  d->dirty = 0;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  EXPECT_EQ(1, d->dirty);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 100; ++c)
      EXPECT_EQ(r >= 1 && r < 3 && c >= 95 ? 7 : sel_test::pattern(0, r, c), raster_test::at(d->channel_arrays[0], r, c));
}

TEST(FloatComposite, MaskAndOpacityMixTheFloat) {
  sel_test::DocPtr d = grey_doc_with_soft_float(250);
  TesselPasteControls controls;
  tessel_paste_controls_default(&controls);
  controls.opacity = 50;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_set_paste_controls(d.get(), &controls));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  std::uint8_t ramp[256];
  // Opacity 50 becomes 128 as in the FloatRamp test. The mask value goes through this ramp before
  // blending, so full coverage acts as 128 and the 200 band as about 100.
  tessel_float_make_ramp(ramp, 128);
  for (int c = 50; c < 90; ++c) {
    const std::uint8_t m = c < 60 ? 255 : c < 70 ? 200 : c < 80 ? 100 : 0;
    EXPECT_EQ(tessel_float_blend_below_u8(ramp[m], 250, sel_test::pattern(0, 2, c), 0, -1),
              raster_test::at(d->channel_arrays[0], 2, c))
        << c;
  }
}

TEST(FloatComposite, IndexedNeverMixes) {
  sel_test::DocPtr d = grey_doc_with_soft_float(250, TESSEL_MODE_INDEXED);
  TesselPasteControls controls;
  tessel_paste_controls_default(&controls);
  controls.opacity = 50;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_set_paste_controls(d.get(), &controls));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  // At half opacity only fully covered pixels are written, and unmixed.
  for (int c = 50; c < 90; ++c)
    EXPECT_EQ(c < 60 ? 250 : sel_test::pattern(0, 2, c), raster_test::at(d->channel_arrays[0], 2, c)) << c;
  // 49 percent gives (49 * 255 + 50) / 100 = 125, which is below the threshold of 128, so even
  // full coverage is mapped to 0.
  controls.opacity = 49;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_set_paste_controls(d.get(), &controls));
  // The new value 9 would show if anything were written. The 250 expected below also tells that a
  // composite works on the image as it stands and does not first restore what was under the float.
  tessel_vmarray_set_u8(d->float_planes[0], 9);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  EXPECT_EQ(250, raster_test::at(d->channel_arrays[0], 2, 55));  // nothing written below half
}

TEST(FloatComposite, RangesChooseWhichPixelsPaste) {
  sel_test::DocPtr d = sel_test::make_doc(2, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(0, 0), P(1, 100)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  // The row holds 50, 52, ... 248, so the bounds 100 and 200 are hit exactly, at columns 25 and
  // 75, and both must paste.
  for (int c = 0; c < 100; ++c) raster_test::put(d->float_planes[0], 0, c, static_cast<std::uint8_t>(c * 2 + 50));
  TesselPasteControls controls;
  tessel_paste_controls_default(&controls);
  controls.float_low[0] = 100;
  controls.float_high[0] = 200;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_set_paste_controls(d.get(), &controls));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  for (int c = 0; c < 100; ++c) {
    const int fv = c * 2 + 50;
    EXPECT_EQ(fv >= 100 && fv <= 200 ? fv : sel_test::pattern(0, 0, c), raster_test::at(d->channel_arrays[0], 0, c)) << c;
  }
}

TEST(FloatComposite, RgbDarkenAndColourOnly) {
  sel_test::DocPtr d = sel_test::make_doc(3, 37, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(0, 0), P(3, 37)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), -1, 1, nullptr, 0));
  ASSERT_EQ(3, tessel_image_document_float_plane_count(d.get()));
  for (int i = 0; i < 3; ++i) tessel_vmarray_set_u8(d->float_planes[i], 100);
  TesselPasteControls controls;
  tessel_paste_controls_default(&controls);
  controls.blend_mode = TESSEL_PASTE_DARKEN_ONLY;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_set_paste_controls(d.get(), &controls));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  for (int ch = 0; ch < 3; ++ch)
    for (int c = 0; c < 37; ++c)
      EXPECT_EQ(std::min<int>(100, sel_test::pattern(ch, 1, c)), raster_test::at(d->channel_arrays[ch], 1, c));

  // Colour only keeps each image pixel's grey: a grey float over any pixel
  // gives back a grey pixel of the image's own grey.
  sel_test::DocPtr e = sel_test::make_doc(3, 37, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(e.get(), P(0, 0), P(3, 37)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(e.get(), -1, 1, nullptr, 0));
  // Black floating pixels blend to grey 0, the case in which the colour-only step writes the
  // image's grey to all three channels.
  for (int i = 0; i < 3; ++i) tessel_vmarray_set_u8(e->float_planes[i], 0);
  controls.blend_mode = TESSEL_PASTE_COLOR_ONLY;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_set_paste_controls(e.get(), &controls));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(e.get()));
  for (int c = 0; c < 37; ++c) {
    const int r0 = sel_test::pattern(0, 2, c), g0 = sel_test::pattern(1, 2, c), b0 = sel_test::pattern(2, 2, c);
    const int grey = raster_test::at(e->channel_arrays[0], 2, c);
    EXPECT_EQ(grey, raster_test::at(e->channel_arrays[1], 2, c));
    EXPECT_EQ(grey, raster_test::at(e->channel_arrays[2], 2, c));
    EXPECT_NEAR((30 * r0 + 59 * g0 + 11 * b0) / 100.0, grey, 1.5) << c;
  }
}

TEST(FloatComposite, RefusesWhatItCannotComposite) {
  sel_test::DocPtr d = grey_doc_with_soft_float(1);
  // The fields are written directly because tessel_image_document_set_paste_controls would refuse
  // an opacity of 101. The composite has to check the controls itself, and before it writes a
  // pixel.
  d->paste_controls.opacity = 101;
  d->has_paste_controls = 1;
  const raster_test::DocumentSnapshot s = raster_test::snapshot(d.get());
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_blend_float(d.get()));
  EXPECT_EQ(s, raster_test::snapshot(d.get()));
  sel_test::DocPtr none = sel_test::make_doc(2, 2);
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_blend_float(none.get()));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_blend_float(nullptr));
}

TEST(FloatPasteMasks, IndexedRangesSpeakOfTheColourTable) {
  sel_test::DocPtr d = sel_test::make_doc(2, 2, 1, TESSEL_MODE_INDEXED);
  for (int l = 0; l < 256; ++l) {
    d->color_table[0][l] = static_cast<std::uint8_t>(255 - l);  // red falls as the index rises
    d->color_table[1][l] = 0;
    d->color_table[2][l] = 0;
  }
  TesselPasteControls c;
  tessel_paste_controls_default(&c);
  // Entry 0 is the grey range and entry 1 the red one. As red is 255 - index, red 100..200 selects
  // the indices 55..155, so the mask table is addressed by index but judged by colour.
  c.float_low[1] = 100;  // floating red 100..200
  c.float_high[1] = 200;
  c.fuzziness = 50;      // ignored for palettes
  TesselPasteMasks masks;
  ASSERT_EQ(TESSEL_OK, tessel_float_prepare_single_paste_masks(d.get(), &c, &masks));
  EXPECT_EQ(1, masks.restricts[0]);
  // Only a floating range was narrowed, so this table reports no restriction.
  EXPECT_EQ(0, masks.restricts[4]);
  for (int l = 0; l < 256; ++l) {
    const int red = 255 - l;
    EXPECT_EQ(red >= 100 && red <= 200 ? 255 : 0, masks.luts[0][l]) << l;
  }
  // A grey document uses the grey range with its fuzziness.
  sel_test::DocPtr g = sel_test::make_doc(2, 2);
  c.float_low[0] = 100;
  c.fuzziness = 10;
  ASSERT_EQ(TESSEL_OK, tessel_float_prepare_single_paste_masks(g.get(), &c, &masks));
  // The same 139 as in FloatRangeTable for low 100 and fuzziness 10: on a grey document the
  // fuzziness counts again.
  EXPECT_EQ(139, masks.luts[0][100]);
  EXPECT_EQ(1, masks.restricts[0]);
}
