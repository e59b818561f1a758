/*
 * Checks the noise, mosaic, offset, diffuse and fringe filters, first on single planes and then
 * through the calls that edit a whole document. Plane tests build a source whose right answer can
 * be computed by hand, run the filter into a second plane and compare pixels. Rectangles are given
 * as row and column points with an exclusive bottom right. Random filters take their generator
 * state through a pointer or as a seed, so a test that repeats the same draws in the same order
 * can predict the output exactly. Document tests compare snapshots, since a failed call must leave
 * the document as it was.
 */
#include "raster/filters/noise_filters.h"

#include <gtest/gtest.h>

#include "tests/raster/filter_test_support.h"
#include "tests/raster/raster_test_support.h"

using filter_test::OwnedPlane;
using filter_test::pt;

namespace {

// Seeds 0 and 1 both step to 16807, so the two sequences coincide from the first draw and their
// planes match. The next step gives 16807 * 16807 = 282475249.
TEST(NoiseGenerator, SeedsZeroAndOneAgreeTwoDiffers) {
  EXPECT_EQ(tessel_random_step(0), 16807u);
  EXPECT_EQ(tessel_random_step(1), 16807u);
  EXPECT_EQ(tessel_random_step(16807u), 282475249u);
  OwnedPlane src(40, 6, 128);
  std::vector<std::uint8_t> results[3];
  for (std::uint32_t seed = 0; seed < 3; ++seed) {
    OwnedPlane dst(40, 6);
    // The filter advances the state it is given, so it gets a copy and the loop counter stays
    // intact.
    std::uint32_t state = seed;
    ASSERT_EQ(tessel_add_noise_filter_u8(src.view, dst.view, pt(0, 0), pt(6, 40), 50, 0, &state), 0);
    results[seed] = dst.packed();
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[1], results[2]);
}

// An amount of 1 allows the three values -1, 0 and 1, and x + 1 turns them into indexes 0 to 2.
// With 2000 draws each of them has to turn up.
TEST(NoiseValues, UniformRangeAndGaussianSpread) {
  std::int16_t v[2000];
  std::uint32_t state = 5;
  ASSERT_EQ(tessel_make_uniform_noise_i16(v, 1, 2000, &state), 0);
  int seen[3] = {};
  for (auto x : v) {
    ASSERT_GE(x, -1);
    ASSERT_LE(x, 1);
    ++seen[x + 1];
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  // Amounts of 1000 and 0 are both refused, which bounds the accepted range from each side.
  EXPECT_EQ(tessel_make_uniform_noise_i16(v, 1000, 1, &state), -1);
  EXPECT_EQ(tessel_make_uniform_noise_i16(v, 0, 1, &state), -1);
  // A count of zero succeeds without drawing, so the caller's sequence must not move on.
  const std::uint32_t kept = state;
  ASSERT_EQ(tessel_make_uniform_noise_i16(v, 5, 0, &state), 0);
  EXPECT_EQ(state, kept);
  ASSERT_EQ(tessel_make_gaussian_noise_i16(v, 100, 2000, &state), 0);
  double sq = 0;
  for (auto x : v) sq += static_cast<double>(x) * x;
  // This is the spread about zero, with no mean subtracted. For an amount of 100 it may lie
  // between 80 and 120, wide enough for random variation over 2000 values.
  const double sd = std::sqrt(sq / 2000);
  EXPECT_GT(sd, 80);
  EXPECT_LT(sd, 120);
}

TEST(AddNoise, EveryRowTakesTheSequenceAtAFarOffset) {
  // Width 1: each row's single noise value comes from the buffer at an offset
  // at least 32 from the previous row's, reproduced here from the generator.
  OwnedPlane src(1, 20, 128), dst(1, 20);
  std::uint32_t state = 7;
  ASSERT_EQ(tessel_add_noise_filter_u8(src.view, dst.view, pt(0, 0), pt(20, 1), 40, 0, &state), 0);
  std::uint32_t s = 7;
  // The buffer is the row width plus 4096, so a row that starts at the largest offset, 4095, still
  // ends inside it.
  std::vector<std::int16_t> noise(1 + 4096);
  // The noise is drawn in blocks of 256 with s carried from one to the next. The 4097 values make
  // 16 full blocks and a last one of a single value.
  for (std::size_t at = 0; at < noise.size(); at += 256) {
    ASSERT_EQ(tessel_make_uniform_noise_i16(noise.data() + at, 40, static_cast<std::int32_t>(std::min<std::size_t>(256, noise.size() - at)), &s), 0);
  }
  // Starting from 0 means the first row is also kept at least 32 away from the start of the
  // buffer.
  std::int32_t prev = 0;
  for (int r = 0; r < 20; ++r) {
    std::int32_t idx;
    do {
      s = tessel_random_step(s);
      // The low 16 bits are read as a signed number. For example 0xFFFF becomes -1, then index 1,
      // which is drawn again while prev is 0.
      std::int32_t v = static_cast<std::int16_t>(s & 0xFFFF);
      if (v == -32768) v = 0;
      idx = std::abs(v) & 4095;
    } while (std::abs(idx - prev) < 32);
    prev = idx;
    EXPECT_EQ(dst.at(r, 0), 128 + noise[idx]) << r;
  }
  // The final states agree only if the filter made the same number of draws, rejected offsets
  // included.
  EXPECT_EQ(state, s);
}

// Cell sizes 1 and 65 are refused. Size 4 on a 5 by 5 plane leaves cut cells of 4 by 1, 1 by 4 and
// 1 by 1.
TEST(Mosaic, CellsAnchorAtTheTopLeftAndCutShort) {
  OwnedPlane src(5, 5), dst(5, 5);
  src.randomise(3);
  EXPECT_EQ(tessel_mosaic_filter_u8(src.view, dst.view, pt(0, 0), pt(5, 5), 1), -1);
  EXPECT_EQ(tessel_mosaic_filter_u8(src.view, dst.view, pt(0, 0), pt(5, 5), 65), -1);
  ASSERT_EQ(tessel_mosaic_filter_u8(src.view, dst.view, pt(0, 0), pt(5, 5), 4), 0);
  // Each cell is the rounded mean of its rounded column means.
  auto cell = [&](int r0, int r1, int c0, int c1) {
    int total = 0;
    for (int c = c0; c < c1; ++c) {
      int col = 0;
      for (int r = r0; r < r1; ++r) col += src.at(r, c);
      // Rounding each column first can change the result. Column sums 2, 2, 1, 1 over four rows
      // round to 1, 1, 0, 0, and their mean rounds to 1, while the direct mean 6 / 16 would round
      // to 0.
      total += (col + (r1 - r0) / 2) / (r1 - r0);
    }
    return (total + (c1 - c0) / 2) / (c1 - c0);
  };
  const int expect[2][2] = {{cell(0, 4, 0, 4), cell(0, 4, 4, 5)}, {cell(4, 5, 0, 4), cell(4, 5, 4, 5)}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(dst.at(r, c), expect[r / 4][c / 4]) << r << "," << c;
}

// Each source byte is 10 * row + column, so an output byte tells where it came from. Output (r, c)
// reads source (r - first shift, c - second shift); the mode decides what happens when that falls
// outside.
TEST(Offset, ModesFillRepeatAndWrap) {
  OwnedPlane src(4, 3), dst(4, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) src.at(r, c) = static_cast<std::uint8_t>(10 * r + c);
  ASSERT_EQ(tessel_offset_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 4), 5, 0, 0, 99), 0);
  for (auto v : dst.packed()) EXPECT_EQ(v, 99);
  // A shift of exactly the area's height and width wraps each pixel back onto itself.
  ASSERT_EQ(tessel_offset_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 4), 3, 4, 2, 0), 0);
  EXPECT_EQ(dst.packed(), src.packed());
  // Moving two columns left leaves columns 2 and 3 without a source, so mode 1 repeats the last
  // column.
  ASSERT_EQ(tessel_offset_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 4), 0, -2, 1, 0), 0);
  EXPECT_EQ(dst.packed(), (std::vector<std::uint8_t>{2, 3, 3, 3, 12, 13, 13, 13, 22, 23, 23, 23}));
  ASSERT_EQ(tessel_offset_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 4), 1, 1, 0, 7), 0);
  EXPECT_EQ(dst.packed(), (std::vector<std::uint8_t>{7, 7, 7, 7, 7, 0, 1, 2, 7, 10, 11, 12}));
  // Row 0 reads row 1 and column 0 wraps to column 3, which gives 13 first.
  ASSERT_EQ(tessel_offset_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 4), -1, 1, 2, 0), 0);
  EXPECT_EQ(dst.packed(), (std::vector<std::uint8_t>{13, 10, 11, 12, 23, 20, 21, 22, 3, 0, 1, 2}));
  EXPECT_EQ(tessel_offset_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 4), 0, 0, 3, 0), -1);
}

// A shift of 10 rows on a 6-row document pushes the whole image out, so the accepted call leaves
// just the fill of each channel.
TEST(Offset, DocumentWrapperNeedsAFillPerChannelAndSetsDirty) {
  raster_test::DocGuard doc(filter_test::random_rgb_document(6, 6, 2));
  const auto before = raster_test::snapshot(doc.d);
  const std::uint8_t fills[3] = {1, 2, 3};
  EXPECT_EQ(tessel_image_document_apply_offset_filter(doc.d, pt(0, 0), pt(6, 6), 10, 0, 0, fills, 2), -1);
  EXPECT_EQ(tessel_image_document_apply_offset_filter(doc.d, pt(0, 0), pt(6, 6), 10, 0, 0, nullptr, 3), -1);
  EXPECT_EQ(raster_test::snapshot(doc.d), before);
  ASSERT_EQ(tessel_image_document_apply_offset_filter(doc.d, pt(0, 0), pt(6, 6), 10, 0, 0, fills, 3), 0);
  EXPECT_EQ(doc.d->dirty, 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(raster_test::at(doc.d->channel_arrays[c], 3, 3), fills[c]);
}

TEST(Diffuse, EveryPixelBecomesANeighbour) {
  OwnedPlane src(9, 8), dst(9, 8);
  src.randomise(6);
  // Distinct values so that the chosen neighbour is visible.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 9; ++c) src.at(r, c) = static_cast<std::uint8_t>(r * 9 + c);
  // The 72 source values are all different, so v / 9 and v % 9 recover the row and column that a
  // result was taken from.
  ASSERT_EQ(tessel_diffuse_filter_u8(src.view, dst.view, pt(0, 0), pt(8, 9), 0, 12), 0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 9; ++c) {
      const int v = dst.at(r, c), vr = v / 9, vc = v % 9;
      EXPECT_LE(std::abs(vr - r), 1);
      EXPECT_LE(std::abs(vc - c), 1);
      const bool interior = r > 0 && r < 7 && c > 0 && c < 8;
      // Inside the plane a pixel must not keep its own value. On the border that is left open.
      if (interior) {
        EXPECT_NE(v, src.at(r, c));
      }
    }
  OwnedPlane dark(9, 8);
  // With the same seed 12, mode 1 picks the same neighbours as mode 0 did, so it must equal the
  // smaller of that result and the source.
  ASSERT_EQ(tessel_diffuse_filter_u8(src.view, dark.view, pt(0, 0), pt(8, 9), 1, 12), 0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_EQ(dark.at(r, c), std::min(dst.at(r, c), src.at(r, c)));
  EXPECT_EQ(tessel_diffuse_filter_u8(src.view, dst.view, pt(0, 0), pt(8, 9), 3, 12), -1);
}

// A fully selected plane has no fringe, even at its border, so the plane's edge does not count as
// unselected. The output starts at 9 to expose bytes that were not written.
TEST(SelectFringe, InsideAndBothSides) {
  OwnedPlane full(5, 5, 255), out(5, 5, 9);
  ASSERT_EQ(tessel_select_fringe_filter_u8(full.view, out.view, pt(0, 0), pt(5, 5), 0), 0);
  for (auto v : out.packed()) EXPECT_EQ(v, 0);
  OwnedPlane dot(5, 5, 0);
  dot.at(2, 2) = 255;
  ASSERT_EQ(tessel_select_fringe_filter_u8(dot.view, out.view, pt(0, 0), pt(5, 5), 0), 0);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(out.at(r, c), (r == 2 && c == 2) ? 255 : 0);
  // Mode 1 adds the four direct neighbours to the dot. Diagonal ones are at distance 2 and stay 0.
  ASSERT_EQ(tessel_select_fringe_filter_u8(dot.view, out.view, pt(0, 0), pt(5, 5), 1), 0);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(out.at(r, c), std::abs(r - 2) + std::abs(c - 2) <= 1 ? 255 : 0);
}

TEST(NoiseDocumentWrappers, OneStateRunsThroughTheChannelsAndFailuresChangeNothing) {
  raster_test::DocGuard doc(filter_test::random_rgb_document(10, 12, 4));
  raster_test::DocGuard copy(nullptr);
  // The expected pixels come from a clone, because the call under test changes the document in
  // place.
  ASSERT_EQ(tessel_image_document_clone(doc.d, &copy.d), 0);
  // The expectation starts from state 1 and the document call from seed 0, which give the same
  // sequence. The state runs on through channels 0, 1 and 2, so restarting it per channel would
  // break the later two.
  std::uint32_t state = 1;
  std::vector<std::uint8_t> expected[3];
  for (int c = 0; c < 3; ++c) {
    OwnedPlane out(8, 6);
    ASSERT_EQ(tessel_add_noise_filter_u8(tessel_vmarray_plane8(copy.d->channel_arrays[c]), out.view, pt(2, 2), pt(8, 10), 30, 1, &state), 0);
    expected[c] = out.packed();
  }
  const auto before = raster_test::snapshot(doc.d);
  raster_test::for_each_allocation_failure(
      [&] { return tessel_image_document_apply_add_noise_filter(doc.d, pt(2, 2), pt(8, 10), 30, 1, 0); },
      [&](int) { EXPECT_EQ(raster_test::snapshot(doc.d), before); });
  // These checks need the run that finally succeeded: they read the 6 by 8 area back in the order
  // packed() lists it.
  for (int c = 0; c < 3; ++c) {
    std::vector<std::uint8_t> got;
    for (int r = 2; r < 8; ++r)
      for (int col = 2; col < 10; ++col) got.push_back(raster_test::at(doc.d->channel_arrays[c], r, col));
    EXPECT_EQ(got, expected[c]) << c;
  }
  EXPECT_EQ(doc.d->dirty, 1);
  EXPECT_EQ(tessel_image_document_apply_mosaic_filter(doc.d, pt(0, 0), pt(10, 12), 4), 0);
  EXPECT_EQ(tessel_image_document_apply_diffuse_filter(doc.d, pt(0, 0), pt(10, 12), 2, 5), 0);
  EXPECT_EQ(tessel_image_document_apply_diffuse_filter(doc.d, pt(0, 0), pt(10, 12), 3, 5), -1);
}

}  // namespace
