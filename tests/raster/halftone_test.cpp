// Halftone screens and the conversions between grey and 1-bit halftone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "raster/colour/bitmap_conversion.h"
#include "raster/colour/halftone_screen.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace halftone_test {

using raster_test::at;
using raster_test::put;
using raster_test::snapshot;

// Converts to 16.16 fixed point, rounded to the nearest step: 1.0 is 65536 and 53 is 3473408.
std::uint32_t fixed(double v) { return static_cast<std::uint32_t>(std::lround(v * 65536.0)); }
// Packs the shape into the high 32 bits and the 16.16 angle into the low 32. The angle passes
// through an unsigned 32-bit type because a negative one, such as -45, would otherwise extend its
// sign over the shape.
std::uint64_t angle_shape(double degrees, std::int32_t shape) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(shape)) << 32 |
         static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(degrees * 65536.0)));
}

// A square threshold tile stored row by row. After a failed build bytes is empty, so rc has to be
// checked before at is used.
struct Tile {
  std::vector<std::uint8_t> bytes;
  std::int32_t side = 0;
  TesselError rc = 0;
  std::uint8_t at(int r, int c) const { return bytes[static_cast<std::size_t>(r) * side + c]; }
};

// Copies the returned buffer into the tile and releases it with tessel_free_bytes, so callers own
// nothing raw. A failure is passed on through rc instead of being reported here, which lets the
// tests below check for refusals.
Tile make(std::int32_t max_side, double res, double freq, double degrees, std::int32_t shape = 0) {
  Tile t;
  std::uint8_t* out = nullptr;
  t.rc = tessel_make_halftone_screen(max_side, fixed(res), fixed(freq), angle_shape(degrees, shape), &out, &t.side);
  if (out) {
    t.bytes.assign(out, out + static_cast<std::size_t>(t.side) * t.side);
    tessel_free_bytes(out);
  }
  return t;
}

TEST(HalftoneScreen, FortyFiveDegreesAtThreeHundredAndFiftyThree) {
  const Tile t = make(256, 300, 53, 45);
  ASSERT_EQ(t.rc, TESSEL_OK);
  // 300 / 53 is 5.66 pixels a cell, and at 45 degrees that is 4 pixels along each axis. Such a
  // cell covers 4 * 4 + 4 * 4 = 32 pixels, so the 16 x 16 tile holds 8 cells.
  EXPECT_EQ(t.side, 16);  // u = v = 4, (w, z) = (2, 2)
  // Thresholds run 1..255 and every grey level is reachable in steps.
  std::vector<int> seen(256, 0);
  for (auto v : t.bytes) {
    EXPECT_GE(v, 1);
    ++seen[v];
  }
  int distinct = 0;
  // Counts how many different thresholds occur, not how often each one does.
  for (int v : seen) distinct += v > 0;
  EXPECT_GT(distinct, 60);  // 32 pixels a cell and 3 extra dither bits
}

TEST(HalftoneScreen, AnglesAreTransposesAndMirrors) {
  // Turning the screen from 0 to 90 degrees swaps rows and columns, so the two tiles must be each
  // other's transpose.
  const Tile t0 = make(256, 300, 40, 0), t90 = make(256, 300, 40, 90);
  ASSERT_EQ(t0.rc, 0);
  ASSERT_EQ(t90.rc, 0);
  ASSERT_EQ(t0.side, t90.side);
  for (int r = 0; r < t0.side; ++r)
    for (int c = 0; c < t0.side; ++c) ASSERT_EQ(t0.at(r, c), t90.at(c, r)) << r << "," << c;
  const Tile t45 = make(256, 300, 53, 45), t135 = make(256, 300, 53, 135), tm45 = make(256, 300, 53, -45);
  ASSERT_EQ(t45.side, t135.side);
  ASSERT_EQ(t45.side, tm45.side);
  const int b = t45.side;
  for (int r = 0; r < b; ++r)
    for (int c = 0; c < b; ++c) {
      // 135 degrees is the 45 degree tile mirrored left to right, and -45 is the same tile
      // mirrored top to bottom. With a side of 16, column 0 is compared with column 15.
      ASSERT_EQ(t135.at(r, c), t45.at(r, b - 1 - c));
      ASSERT_EQ(tm45.at(r, c), t45.at(b - 1 - r, c));
    }
}

TEST(HalftoneScreen, SmallSidesAndBadArguments) {
  // A tile of one pixel has a single threshold, the middle value 128, whatever frequency and angle
  // were asked for here.
  const Tile one = make(1, 300, 53, 45);
  ASSERT_EQ(one.rc, TESSEL_OK);
  ASSERT_EQ(one.side, 1);
  EXPECT_EQ(one.at(0, 0), 128);
  // Maximum sides of 2..7 may hold no cell: the search ends with -1 instead
  // of running on.
  for (int t = 2; t <= 7; ++t) {
    const Tile s = make(t, 300, 100, 30);
    // Either outcome is allowed for these sizes, but a tile that is built must not be larger than
    // the maximum asked for.
    EXPECT_TRUE(s.rc == TESSEL_OK || s.rc == TESSEL_ERROR_INVALID_ARGUMENT) << t;
    if (s.rc == TESSEL_OK) {
      EXPECT_LE(s.side, t);
    }
  }
  // A maximum side of 3 is too small for this screen, and a zero side or a zero resolution is
  // refused as well.
  EXPECT_EQ(make(3, 300, 100, 45).rc, TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(make(0, 300, 100, 45).rc, TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(make(28, 0, 100, 45).rc, TESSEL_ERROR_INVALID_ARGUMENT);
  // Every shape builds.
  for (int shape : {-3, 0, 1, 2, 3, 4, 9}) {
    // 10 / 1 gives a cell of 10 pixels, which leaves room under the maximum side of 28. The shapes
    // -3 and 9 show that unusual numbers are not refused.
    const Tile s = make(28, 10, 1, 15, shape);
    EXPECT_EQ(s.rc, TESSEL_OK) << shape;
  }
}

TEST(HalftoneScreen, AutoSpecsAtThreeHundred) {
  TesselHalftoneScreen screens[4] = {};
  // The shape is set beforehand to show that the automatic settings replace frequency and angle
  // but keep the shape.
  screens[2].shape = 3;
  ASSERT_EQ(tessel_halftone_screen_apply_auto_specs(screens, 4, tessel_fixed_with_unit(fixed(300), 1),
                                                    tessel_fixed_with_unit(fixed(53), 1)),
            TESSEL_OK);
  // These values match cells of whole pixels at 300: steps of 6 and 2 give 300 / sqrt(40) = 47.4,
  // 6 and 0 give 50, and 4 and 4 give 53.0. The 6 and 2 cell leans 18.4 degrees from an axis,
  // hence 161.6 and, turned the other way, 108.4.
  const double expected_freq[4] = {47.4, 47.4, 50.0, 53.0}, expected_angle[4] = {108.4, 161.6, 90, 45};
  for (int i = 0; i < 4; ++i) {
    // One 16.16 step is about 0.000015, so the tolerance allows for the rounding of 47.4 but not
    // for the unrounded 47.43.
    EXPECT_NEAR(screens[i].frequency / 65536.0, expected_freq[i], 1e-4) << i;
    EXPECT_NEAR(screens[i].angle / 65536.0, expected_angle[i], 1e-4) << i;
    EXPECT_EQ(screens[i].frequency_unit, 1);
  }
  EXPECT_EQ(screens[2].shape, 3);
  TesselHalftoneScreen before[4];
  std::memcpy(before, screens, sizeof before);
  // Three screens instead of four, or a unit code of 0, is refused, and the byte comparison at the
  // end shows that no screen was partly updated.
  EXPECT_EQ(tessel_halftone_screen_apply_auto_specs(screens, 3, tessel_fixed_with_unit(fixed(300), 1),
                                                    tessel_fixed_with_unit(fixed(53), 1)),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_halftone_screen_apply_auto_specs(screens, 4, tessel_fixed_with_unit(fixed(300), 1),
                                                    tessel_fixed_with_unit(fixed(53), 0)),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(std::memcmp(before, screens, sizeof before), 0);
}

// ---- bitmap conversions

sel_test::DocPtr halftone_doc(int rows, int cols, const std::function<bool(int, int)>& ink) {
  TesselImageDocument* d = nullptr;
  // Creates one plane of 1 bit a pixel; a true result from ink sets the bit, which stands for
  // black. EXPECT is used because the fatal ASSERT macros need a function that returns void.
  EXPECT_EQ(tessel_image_document_create(rows, cols, 1, 1, TESSEL_MODE_HALFTONE, &d), TESSEL_OK);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) tessel_halftone_set_bit(d->channel_arrays[0], r, c, ink(r, c));
  return sel_test::DocPtr(d);
}

TEST(BitmapConversion, DehalftoneRatiosAndResolution) {
  // Ratio 2: 0..4 set bits give 255, 191, 127, 64, 0.
  auto d = halftone_doc(2, 10, [](int r, int c) { return r * 2 + c % 2 < (c / 2); });
  d->style.resolution = fixed(72);
  // In block k = c / 2 a bit is set while its index r * 2 + c % 2 is below k, so blocks 0 to 4
  // hold 0 to 4 set bits. The greys equal 255 minus the rounded ink: for 3 bits, 191.25 gives 191
  // and leaves 64.
  ASSERT_EQ(tessel_image_document_convert_halftone_to_monochrome(d.get(), 2), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(d->depth, 8);
  ASSERT_EQ(d->cols, 5);
  const int expected[5] = {255, 191, 127, 64, 0};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(at(d->channel_arrays[0], 0, c), expected[c]) << c;
  EXPECT_EQ(d->style.resolution, fixed(36));
  // Ratio 4 turns 72 dpi into 18; a 5 x 5 image with ratio 2 gives 2 x 2.
  auto four = halftone_doc(8, 8, [](int, int) { return false; });
  four->style.resolution = fixed(72);
  ASSERT_EQ(tessel_image_document_convert_halftone_to_monochrome(four.get(), 4), TESSEL_OK);
  EXPECT_EQ(four->style.resolution, fixed(18));
  // The ink lies only in the last row and column, which do not fill a 2 x 2 block. They are
  // dropped, so the remaining pixels stay white.
  auto five = halftone_doc(5, 5, [](int r, int c) { return r == 4 || c == 4; });
  ASSERT_EQ(tessel_image_document_convert_halftone_to_monochrome(five.get(), 2), TESSEL_OK);
  EXPECT_EQ(five->rows, 2);
  EXPECT_EQ(five->cols, 2);
  EXPECT_EQ(at(five->channel_arrays[0], 1, 1), 255);
  // Ratio 1 maps bits to 255 and 0; bad ratios are refused.
  auto one = halftone_doc(3, 3, [](int r, int c) { return r == c; });
  const auto before = snapshot(one.get());
  // 17 is beyond the accepted ratios. 4 worked on the 8 x 8 image above but does not fit into 3 x
  // 3. Both must leave the document as it was.
  EXPECT_EQ(tessel_image_document_convert_halftone_to_monochrome(one.get(), 17), -3);
  EXPECT_EQ(tessel_image_document_convert_halftone_to_monochrome(one.get(), 4), -3);
  EXPECT_TRUE(before == snapshot(one.get()));
  ASSERT_EQ(tessel_image_document_convert_halftone_to_monochrome(one.get(), 1), TESSEL_OK);
  EXPECT_EQ(at(one->channel_arrays[0], 1, 1), 0);
  EXPECT_EQ(at(one->channel_arrays[0], 1, 2), 255);
}

// Builds an 8-bit, one-plane document from a function of row and column; results are cut to a
// byte, so v should stay within 0 to 255.
sel_test::DocPtr grey_doc(int rows, int cols, const std::function<int(int, int)>& v) {
  auto d = sel_test::make_doc(rows, cols, 1, TESSEL_MODE_MONOCHROME);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) put(d->channel_arrays[0], r, c, static_cast<std::uint8_t>(v(r, c)));
  return d;
}

// Passing the same resolution for source and output keeps the image size, so pixels can be
// compared by position.
const std::uint64_t k72 = tessel_fixed_with_unit(fixed(72), 1);

TEST(BitmapConversion, ThresholdAndPatternInk) {
  // The cut lies between 127 and 128: 127 is inked and 128 stays white.
  auto d = grey_doc(1, 4, [](int, int c) { return c == 0 ? 127 : c == 1 ? 128 : c == 2 ? 0 : 255; });
  ASSERT_EQ(tessel_image_document_convert_monochrome_to_halftone_threshold(d.get(), k72, k72), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_HALFTONE);
  EXPECT_EQ(d->depth, 1);
  EXPECT_EQ(d->dirty, 1);
  EXPECT_TRUE(tessel_halftone_bit_is_set(d->channel_arrays[0], 0, 0));
  EXPECT_FALSE(tessel_halftone_bit_is_set(d->channel_arrays[0], 0, 1));
  EXPECT_TRUE(tessel_halftone_bit_is_set(d->channel_arrays[0], 0, 2));
  EXPECT_FALSE(tessel_halftone_bit_is_set(d->channel_arrays[0], 0, 3));
  // A custom pattern of one value equalises to 127: ink below grey 129.
  auto c = grey_doc(1, 2, [](int, int col) { return col == 0 ? 128 : 129; });
  // Unlike the plain threshold, which left 128 white, this flat pattern inks 128 and first leaves
  // 129 white.
  const std::uint8_t one_value[4] = {9, 9, 9, 9};
  ASSERT_EQ(tessel_image_document_convert_monochrome_to_halftone_custom_pattern(c.get(), k72, k72, one_value, 2, 2),
            TESSEL_OK);
  EXPECT_TRUE(tessel_halftone_bit_is_set(c->channel_arrays[0], 0, 0));
  EXPECT_FALSE(tessel_halftone_bit_is_set(c->channel_arrays[0], 0, 1));
  // The 8 x 8 pattern inks about half of a mid grey.
  auto p = grey_doc(16, 16, [](int, int) { return 128; });
  ASSERT_EQ(tessel_image_document_convert_monochrome_to_halftone_pattern(p.get(), k72, k72), TESSEL_OK);
  int inked = 0;
  for (int r = 0; r < 16; ++r)
    for (int col = 0; col < 16; ++col) inked += tessel_halftone_bit_is_set(p->channel_arrays[0], r, col);
  // The 256 pixels hold four copies of the 8 x 8 pattern, so exactly 32 of the 64 pixels in a copy
  // are inked on average.
  EXPECT_EQ(inked, 128);
}

TEST(BitmapConversion, ResolutionsScaleTheSizeAndBadInputIsRefused) {
  auto d = grey_doc(1000, 3, [](int r, int) { return r % 256; });
  const std::uint64_t k300 = tessel_fixed_with_unit(fixed(300), 1);
  ASSERT_EQ(tessel_image_document_convert_monochrome_to_halftone_threshold(d.get(), k300, k72), TESSEL_OK);
  // The size scales by output over source: 1000 * 72 / 300 = 240, and 3 * 72 / 300 = 0.72 gives
  // one column.
  EXPECT_EQ(d->rows, 240);
  EXPECT_EQ(d->cols, 1);
  EXPECT_EQ(d->style.resolution, fixed(72));
  auto g = grey_doc(4, 4, [](int, int) { return 7; });
  // The selection is set so that the snapshots cover it on refusal and so that its removal after a
  // successful conversion can be seen.
  g->selection_top_left = tessel_point_make(0, 0);
  g->selection_bottom_right = tessel_point_make(2, 2);
  const auto before = snapshot(g.get());
  // A zero source resolution, an unknown unit code and a missing pattern are argument errors and
  // give -1; a document of the wrong mode gives -3 below.
  EXPECT_EQ(tessel_image_document_convert_monochrome_to_halftone_threshold(g.get(), 0, k72), -1);
  EXPECT_EQ(tessel_image_document_convert_monochrome_to_halftone_threshold(g.get(), k72, tessel_fixed_with_unit(fixed(72), 3)),
            -1);
  EXPECT_EQ(tessel_image_document_convert_monochrome_to_halftone_custom_pattern(g.get(), k72, k72, nullptr, 1, 1), -1);
  EXPECT_TRUE(before == snapshot(g.get()));
  auto rgb = sel_test::make_doc(2, 2, 3, TESSEL_MODE_RGB);
  EXPECT_EQ(tessel_image_document_convert_monochrome_to_halftone_diffusion(rgb.get(), k72, k72), -3);
  // Allocation failures leave the grey document alone.
  raster_test::for_each_allocation_failure(
      [&] { return tessel_image_document_convert_monochrome_to_halftone_diffusion(g.get(), k72, k72); },
      [&](int) { EXPECT_TRUE(before == snapshot(g.get())); });
  // One of the repeated calls has gone through by now, so the mode has changed and the selection
  // is gone.
  EXPECT_EQ(g->mode, TESSEL_MODE_HALFTONE);
  EXPECT_FALSE(tessel_image_document_has_selection(g.get()));
}

TEST(BitmapConversion, DiffusionIsRepeatableAndKeepsTheEnds) {
  // Column 0 is black, column 1 is white and the rest are close to mid grey.
  auto grey = [](int r, int c) { return c == 0 ? 0 : c == 1 ? 255 : 128 + (r % 3); };
  auto a = grey_doc(20, 40, grey), b = grey_doc(20, 40, grey);
  ASSERT_EQ(tessel_image_document_convert_monochrome_to_halftone_diffusion(a.get(), k72, k72), TESSEL_OK);
  ASSERT_EQ(tessel_image_document_convert_monochrome_to_halftone_diffusion(b.get(), k72, k72), TESSEL_OK);
  // Two equal inputs must give equal bytes, so any variation used in the diffusion has to start
  // from the same state on each call.
  EXPECT_EQ(raster_test::plane_bytes(a->channel_arrays[0]), raster_test::plane_bytes(b->channel_arrays[0]));
  int inked = 0;
  for (int r = 0; r < 20; ++r) {
    // Error spread from the neighbours must not flip a pure black or pure white pixel.
    EXPECT_TRUE(tessel_halftone_bit_is_set(a->channel_arrays[0], r, 0));
    EXPECT_FALSE(tessel_halftone_bit_is_set(a->channel_arrays[0], r, 1));
    for (int c = 2; c < 40; ++c) inked += tessel_halftone_bit_is_set(a->channel_arrays[0], r, c);
  }
  // The mid-grey area has 20 * 38 = 760 pixels, so about 380 should be inked.
  EXPECT_NEAR(inked, 20 * 38 / 2, 40);
}

TEST(BitmapConversion, ScreenSpecRecordsTheScreen) {
  auto d = grey_doc(32, 32, [](int r, int c) { return (r * 8 + c * 3) % 256; });
  const std::uint64_t freq = tessel_fixed_with_unit(fixed(53), 1);
  const std::uint64_t ang = angle_shape(45, 1);
  ASSERT_EQ(tessel_image_document_convert_monochrome_to_halftone_screen_spec(
                d.get(), k72, tessel_fixed_with_unit(fixed(300), 1), freq, ang),
            TESSEL_OK);
  // 32 * 300 / 72 = 133.3, cut to 133 rows.
  EXPECT_EQ(d->rows, 133);
  EXPECT_EQ(d->style.screens[0].frequency, static_cast<std::int32_t>(fixed(53)));
  // The packed value is split again: the low half is stored as the angle and the high half as the
  // shape.
  EXPECT_EQ(d->style.screens[0].angle, static_cast<std::int32_t>(static_cast<std::uint32_t>(ang)));
  EXPECT_EQ(d->style.screens[0].shape, 1);
}

TEST(BitmapConversion, RowKernelChecks) {
  const std::uint8_t bits[2] = {0xF0, 0x00};
  // The table is indexed by the number of set bits in a block, so it needs ratio * ratio + 1
  // entries: 5 for ratio 2 and 2 for ratio 1.
  std::uint8_t out[2], table[5] = {255, 191, 127, 64, 0};
  EXPECT_EQ(tessel_dehalftone_row_u8(bits, out, 1, 2, 17, table), -1);
  EXPECT_EQ(tessel_dehalftone_row_u8(bits, out, 0, 2, 2, table), -1);
  EXPECT_EQ(tessel_dehalftone_row_u8(bits, out, 1, -1, 2, table), -1);
  std::uint8_t t1[2] = {255, 0};
  ASSERT_EQ(tessel_dehalftone_row_u8(bits, out, 1, 2, 1, t1), 0);
  // The first pixel comes from the highest bit of the first byte, which is set in 0xF0 and
  // therefore gives 0.
  EXPECT_EQ(out[0], 0);
  // The address is a marker and is not read here. Finding null afterwards shows that a failed call
  // clears the output pointer.
  TesselVMArray* plane = reinterpret_cast<TesselVMArray*>(1);
  EXPECT_EQ(tessel_diffusion_monochrome_plane_to_halftone(nullptr, 1, 1, &plane), -1);
  EXPECT_EQ(plane, nullptr);
}

}  // namespace halftone_test
