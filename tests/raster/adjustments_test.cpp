// Histograms and their statistics, and the table adjustments built on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/colour/adjustments.h"
#include "raster/colour/histogram.h"
#include "raster/colour/levels.h"
#include "raster/document/simd.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace adjustment_checks {

using raster_test::put;
using sel_test::make_doc;
using sel_test::P;

// Fetches all four blocks of 256 bins: the composite first, then one block for each colour. The
// bins start at -7, so one that the call leaves unwritten cannot pass for a zero count. EXPECT is
// used because ASSERT does not compile in a function that returns a value.
std::vector<std::int64_t> histograms(const TesselImageDocument* d, int ch, int lum) {
  std::vector<std::int64_t> h(1024, -7);
  EXPECT_EQ(tessel_image_document_get_histograms(d, ch, lum, h.data(), 1024), TESSEL_OK);
  return h;
}

TEST(RasterHistogram, OneRedPixel) {
  auto doc = make_doc(1, 1, 3, TESSEL_MODE_RGB);
  put(doc->channel_arrays[0], 0, 0, 255);
  put(doc->channel_arrays[1], 0, 0, 0);
  put(doc->channel_arrays[2], 0, 0, 0);
  auto h = histograms(doc.get(), -1, 0);
  EXPECT_EQ(h[256 + 255], 1);
  EXPECT_EQ(h[512 + 0], 1);
  EXPECT_EQ(h[768 + 0], 1);
  // The composite block adds up the three channels, so a single pixel counts three times: green
  // and blue at 0, red at 255.
  EXPECT_EQ(h[0], 2);
  EXPECT_EQ(h[255], 1);
  h = histograms(doc.get(), -1, 1);
  // With luminosity on, the pixel counts once, at its weighted brightness. About 30 percent of 255
  // is 76.5, which fits bin 77.
  EXPECT_EQ(h[77], 1);
  EXPECT_EQ(h[0] + h[255], 0);
}

TEST(RasterHistogram, AreasMasksAndRefusals) {
  auto grey = make_doc(5, 37, 1, TESSEL_MODE_MONOCHROME);
  auto h = histograms(grey.get(), 0, 0);
  std::int64_t total = 0;
  for (int i = 0; i < 256; ++i) total += h[i];
  EXPECT_EQ(total, 5 * 37);
  // A single channel leaves the three colour blocks at zero, which also proves that they were
  // written over the -7.
  for (int i = 256; i < 1024; ++i) ASSERT_EQ(h[i], 0) << i;

  // A mask byte of 127 does not count, 128 does.
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(5 * 37), 0);
  mask[3] = 127;
  mask[4] = 128;
  // Index 40 is row 1, column 3, as a row has 37 pixels. It makes the selection reach past the
  // first row.
  mask[40] = 255;
  ASSERT_EQ(tessel_image_document_update_selection_mask(grey.get(), mask.data(), mask.size(), 0), TESSEL_OK);
  h = histograms(grey.get(), 0, 0);
  total = 0;
  for (int i = 0; i < 256; ++i) total += h[i];
  // The pixels at index 4 and 40 count, the one at index 3 does not.
  EXPECT_EQ(total, 2);
  EXPECT_EQ(h[sel_test::pattern(0, 0, 4)], 1);

  auto cmyk = make_doc(2, 2, 4, TESSEL_MODE_CMYK);
  std::vector<std::int64_t> c(1024, 5);
  // A CMYK document has no composite histogram here. The refusal leaves the caller's bins alone,
  // so c[0] is still 5.
  EXPECT_EQ(tessel_image_document_get_histograms(cmyk.get(), -1, 0, c.data(), 1024), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(c[0], 5);
  // One bin short of 1024 is refused, and so is channel 4 of a document whose channels run from 0
  // to 3.
  EXPECT_EQ(tessel_image_document_get_histograms(cmyk.get(), 0, 0, c.data(), 1023), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_get_histograms(cmyk.get(), 4, 0, c.data(), 1024), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterHistogram, IndexedDocumentsCountThroughTheTable) {
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_image_document_create(2, 2, 8, 1, TESSEL_MODE_INDEXED, &raw), TESSEL_OK);
  raster_test::DocGuard g(raw);
  raw->color_table[0][5] = 10;
  raw->color_table[1][5] = 20;
  raw->color_table[2][5] = 30;
  // All four pixels hold index 5, which the table turns into the colour 10, 20, 30.
  tessel_vmarray_set_u8(raw->channel_arrays[0], 5);
  auto h = histograms(raw, 0, 0);
  EXPECT_EQ(h[256 + 10], 4);
  EXPECT_EQ(h[512 + 20], 4);
  EXPECT_EQ(h[768 + 30], 4);
  // Each of the three components also goes into the composite block, while bin 5, the raw index,
  // stays empty.
  EXPECT_EQ(h[10], 4);
  EXPECT_EQ(h[20], 4);
  EXPECT_EQ(h[30], 4);
  EXPECT_EQ(h[5], 0);
  h = histograms(raw, 0, 1);
  // Weights of about 30, 59 and 11 percent give 3 + 11.8 + 3.3 = 18.1, hence bin 18.
  EXPECT_EQ(h[18], 4);
  EXPECT_EQ(h[10] + h[20] + h[30], 0);
}

// The luminosity is worked out a piece of a row at a time, in vector form
// where the processor has one: every level must count what the plain rule
// counts, for rows longer and shorter than a piece, with and without a mask.
TEST(RasterHistogram, EveryKernelLevelCountsTheSame) {
  // 63 and 65 lie on either side of 64, and 2049 is one past 2048, so leftovers at the end of a
  // run are exercised too.
  for (const std::int32_t cols : {1, 63, 65, 2049, 4133}) {
    auto doc = make_doc(3, cols, 3, TESSEL_MODE_RGB);
    std::uint32_t x = static_cast<std::uint32_t>(cols);
    for (int ch = 0; ch < 3; ++ch) {
      for (std::int32_t r = 0; r < 3; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) {
          // A fixed sequence seeded by the width, so a failure repeats. The unsigned product wraps
          // by definition, and the top byte is used because the low bits of such a generator
          // repeat quickly.
          x = x * 1103515245u + 12345u;
          put(doc->channel_arrays[ch], r, c, static_cast<std::uint8_t>(x >> 24));
        }
      }
    }
    // The unmasked round has to come first, since the mask stays on the document once it is set.
    for (const bool masked : {false, true}) {
      if (masked) {
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(3 * cols));
        // Steps through bytes on both sides of the threshold at 128: index 0 gives 128 and counts,
        // index 4 gives 276 - 256 = 20 and does not.
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(i * 37 + 128);
        ASSERT_EQ(tessel_image_document_update_selection_mask(doc.get(), mask.data(), mask.size(), 0), TESSEL_OK);
      }
      tessel_simd_force_scalar(1);
      const auto expected = histograms(doc.get(), -1, 1);
      // Must be reached even after a mismatch, or later tests would run scalar code. It is,
      // because histograms() reports with EXPECT and does not throw or return early.
      tessel_simd_force_scalar(0);
      EXPECT_EQ(histograms(doc.get(), -1, 1), expected) << cols << (masked ? " masked" : "");
    }
  }
}

TEST(RasterHistogram, Statistics) {
  std::int64_t h[256] = {};
  h[0] = 1;
  h[255] = 1;
  TesselHistogramStatistics s;
  ASSERT_EQ(tessel_histogram_statistics(h, 256, 0, &s), TESSEL_OK);
  EXPECT_EQ(s.pixel_count, 2);
  // The average of 0 and 255 is 127.5, stored in hundredths.
  EXPECT_EQ(s.mean_x100, 12750);
  // The sample deviation, which divides by n - 1: sqrt(2 * 127.5^2 / 1) = 180.31. Dividing by n
  // would give 12750.
  EXPECT_EQ(s.std_dev_x100, 18031);
  // With two pixels the median is the lower one, not the average of both.
  EXPECT_EQ(s.median, 0);
  EXPECT_EQ(s.level_count, 1);
  // One of two pixels lies at or below level 0, which is 50 percent.
  EXPECT_EQ(s.percentile_x100, 5000);
  EXPECT_TRUE(s.has_mean && s.has_std_dev && s.has_median && s.has_level_count && s.has_percentile);

  std::int64_t one[256] = {};
  one[42] = 1;
  // One pixel leaves n - 1 at zero, so there is no deviation. Level 300 is outside the 256 bins,
  // so there is no level count either.
  ASSERT_EQ(tessel_histogram_statistics(one, 256, 300, &s), TESSEL_OK);
  EXPECT_TRUE(s.has_mean);
  EXPECT_EQ(s.mean_x100, 4200);
  EXPECT_FALSE(s.has_std_dev);
  EXPECT_FALSE(s.has_level_count);

  std::int64_t none[256] = {};
  ASSERT_EQ(tessel_histogram_statistics(none, 256, 9, &s), TESSEL_OK);
  // With no pixels there is nothing to divide by, so these values are marked absent; the count at
  // level 9 is still known.
  EXPECT_FALSE(s.has_mean || s.has_median || s.has_percentile);
  EXPECT_TRUE(s.has_level_count);
  EXPECT_EQ(tessel_histogram_statistics(none, 255, 9, &s), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_histogram_statistics(nullptr, 256, 9, &s), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterAdjustments, BrightnessContrastTables) {
  TesselRGBLookUpTable t;
  // Full contrast turns the table into a threshold after the shift: 99 + 28 = 127 goes to 0, 100 +
  // 28 = 128 goes to 255.
  ASSERT_EQ(tessel_brightness_make_rgb_lut({128, 28, 100, 100}, &t), TESSEL_OK);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.red[i], i < 100 ? 0 : 255) << i;
  // Full negative contrast flattens the table to the centre plus the brightness, 128 + 20 = 148.
  ASSERT_EQ(tessel_brightness_make_rgb_lut({128, 20, -100, 100}, &t), TESSEL_OK);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.blue[i], 148) << i;
  ASSERT_EQ(tessel_brightness_make_rgb_lut({128, 0, 0, 100}, &t), TESSEL_OK);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.green[i], i);
  ASSERT_EQ(tessel_brightness_make_rgb_lut({128, 0, 50, 100}, &t), TESSEL_OK);
  EXPECT_EQ(t.red[128], 128);
  // The added 64 is half the divisor, so the division rounds: 8224 / 128 gives 64 and the entry is
  // 192.
  EXPECT_EQ(t.red[160], 128 + (255 * 32 + 64) / 128);
  EXPECT_EQ(t.red[0], 0);
  // A known filling, so the last check can show that refused arguments leave the table unwritten.
  std::memset(&t, 3, sizeof t);
  EXPECT_EQ(tessel_brightness_make_rgb_lut({256, 0, 0, 100}, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_brightness_make_rgb_lut({128, 0, 0, 0}, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_brightness_make_rgb_lut({128, 101, 0, 100}, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(t.red[0], 3);
}

TEST(RasterAdjustments, ColourBalanceTables) {
  TesselRGBLookUpTable t;
  const std::int32_t shadows[9] = {20, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(tessel_color_balance_make_rgb_lut(shadows, 9, 100, &t), TESSEL_OK);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(t.red[i], i);
    // The ramp stretches levels 20 to 255 over the whole range, where 235 is 255 - 20 and 117
    // rounds. Level 21 gives 372 / 235 = 1, and level 255 gives 255. Red is favoured by darkening
    // the other two channels.
    const int ramp = i <= 20 ? 0 : (255 * (i - 20) + 117) / 235;
    ASSERT_EQ(t.green[i], ramp) << i;
    ASSERT_EQ(t.blue[i], ramp) << i;
  }
  // A midtone push brightens red by one gamma and darkens green and blue by nearly its reciprocal:
  // 1.41 * 0.71 is about 1.
  const std::int32_t mid[9] = {0, 0, 0, 100, 0, 0, 0, 0, 0};
  ASSERT_EQ(tessel_color_balance_make_rgb_lut(mid, 9, 100, &t), TESSEL_OK);
  std::uint8_t g141[256], g71[256];
  tessel_make_gamma_table_u8(g141, 141);
  tessel_make_gamma_table_u8(g71, 71);
  EXPECT_EQ(std::memcmp(t.red, g141, 256), 0);
  EXPECT_EQ(std::memcmp(t.green, g71, 256), 0);
  EXPECT_EQ(std::memcmp(t.blue, g71, 256), 0);
  EXPECT_EQ(tessel_color_balance_make_rgb_lut(mid, 8, 100, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  // The excess sits in the ninth slot, so the range check has to cover the array to its end.
  const std::int32_t wide[9] = {0, 0, 0, 0, 0, 0, 0, 0, 101};
  EXPECT_EQ(tessel_color_balance_make_rgb_lut(wide, 9, 100, &t), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterAdjustments, InvertPosterizeEqualizeTables) {
  TesselRGBLookUpTable t;
  ASSERT_EQ(tessel_invert_make_rgb_lut(&t), TESSEL_OK);
  EXPECT_EQ(t.green[10], 245);
  ASSERT_EQ(tessel_posterize_make_rgb_lut(255, &t), TESSEL_OK);
  // Sorts the levels into 255 buckets numbered 0 to 254 and spreads those over 0 to 255. Level 255
  // falls into bucket 254 and comes out as 255.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.red[i], ((255 * i) >> 8) * 255 / 254);
  ASSERT_EQ(tessel_posterize_make_rgb_lut(2, &t), TESSEL_OK);
  EXPECT_EQ(t.red[127], 0);
  EXPECT_EQ(t.red[128], 255);
  EXPECT_EQ(tessel_posterize_make_rgb_lut(256, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  // One level would make the divisor, levels - 1, zero.
  EXPECT_EQ(tessel_posterize_make_rgb_lut(1, &t), TESSEL_ERROR_INVALID_ARGUMENT);

  std::int64_t h[256] = {};
  h[10] = 100;
  h[20] = 100;
  ASSERT_EQ(tessel_equalize_make_rgb_lut(h, 256, &t), TESSEL_OK);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.blue[i], i <= 10 ? 0 : (i < 20 ? 128 : 255)) << i;
  // The same shape with one pixel a spike: level 15 now goes to 255 and not 128, so the result
  // depends on the counts themselves, not just on their proportions.
  h[10] = h[20] = 1;
  ASSERT_EQ(tessel_equalize_make_rgb_lut(h, 256, &t), TESSEL_OK);
  EXPECT_EQ(t.red[15], 255);
  std::int64_t single[256] = {};
  // A single occupied level leaves nothing to spread, and the call refuses it.
  single[7] = 50;
  EXPECT_EQ(tessel_equalize_make_rgb_lut(single, 256, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  single[9] = -1;
  single[8] = -1;
  EXPECT_EQ(tessel_equalize_make_rgb_lut(single, 256, &t), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterAdjustments, CommandsThroughTheLookupTable) {
  auto doc = make_doc(4, 19, 3, TESSEL_MODE_RGB);
  const auto before = sel_test::channel(doc.get(), 0);
  TesselLevelsCommand* cmd = nullptr;
  ASSERT_EQ(tessel_image_document_perform_invert_command(doc.get(), -1, &cmd), TESSEL_OK);
  EXPECT_EQ(raster_test::at(doc->channel_arrays[0], 1, 1), 255 - sel_test::pattern(0, 1, 1));
  ASSERT_EQ(tessel_levels_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(sel_test::channel(doc.get(), 0), before);
  tessel_levels_command_free(cmd);

  TesselArbitraryMaps maps;
  tessel_arbitrary_maps_identity(&maps);
  // A non-null filler that is never dereferenced. It lets the test see that a refused call resets
  // the output pointer to null.
  cmd = reinterpret_cast<TesselLevelsCommand*>(&maps);
  // Settings that would change nothing count as invalid here: identity maps, zero brightness and
  // contrast, or nine zero balances. No command is made for them.
  EXPECT_EQ(tessel_image_document_perform_arbitrary_map_command(doc.get(), -1, &maps, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(tessel_image_document_perform_brightness_contrast_command(doc.get(), -1, {128, 0, 0, 100}, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  const std::int32_t zeros[9] = {};
  EXPECT_EQ(tessel_image_document_perform_color_balance_command(doc.get(), -1, zeros, 9, 100, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(cmd, nullptr);

  TesselPosterizeCommand* cell = nullptr;
  EXPECT_EQ(tessel_image_document_perform_posterize_command(doc.get(), 0, 256, &cell), TESSEL_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(tessel_image_document_perform_posterize_command(doc.get(), 0, 2, &cell), TESSEL_OK);
  ASSERT_NE(cell, nullptr);
  const std::uint8_t v = raster_test::at(doc->channel_arrays[0], 0, 0);
  // Two levels leave just black and white.
  EXPECT_TRUE(v == 0 || v == 255);
  ASSERT_EQ(tessel_posterize_command_undo(cell), TESSEL_OK);
  EXPECT_EQ(sel_test::channel(doc.get(), 0), before);
  ASSERT_EQ(tessel_posterize_command_redo(cell), TESSEL_OK);
  tessel_posterize_command_free(cell);
  EXPECT_EQ(tessel_posterize_command_undo(nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  // A command without a body must be refused like a null one.
  TesselPosterizeCommand empty{nullptr};
  EXPECT_EQ(tessel_posterize_command_redo(&empty), TESSEL_ERROR_INVALID_ARGUMENT);

  // Equalize of two levels under a selection spreads them to 0 and 255.
  auto two = make_doc(3, 8, 1, TESSEL_MODE_MONOCHROME);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c) put(two->channel_arrays[0], r, c, c < 4 ? 10 : 20);
  ASSERT_EQ(tessel_image_document_perform_equalize_command(two.get(), 0, 1, &cmd), TESSEL_OK);
  EXPECT_EQ(raster_test::at(two->channel_arrays[0], 2, 0), 0);
  EXPECT_EQ(raster_test::at(two->channel_arrays[0], 2, 7), 255);
  tessel_levels_command_free(cmd);
}

}  // namespace adjustment_checks
