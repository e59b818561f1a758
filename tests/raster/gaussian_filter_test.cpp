/*
 * Checks the Gaussian blur from its weights up to whole documents, along with the high pass and
 * unsharp filters. Expected pixels come from a plain separable sum for small radii and from a
 * chain of box filters for large ones, and the results must match byte for byte. Rectangles are a
 * top left and a bottom right point, row first, with the second point exclusive; the blur grows
 * the caller's rectangle in place, so tests that call it repeatedly make a new one each time. The
 * document tests also make allocations fail one way or another and require the pixels to stay as
 * they were.
 */
#include "raster/filters/gaussian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "raster/filters/filter_framework.h"
#include "tests/raster/filter_test_support.h"
#include "tests/raster/raster_test_support.h"

using filter_test::OwnedPlane;
using filter_test::pt;

namespace {

// Weights are 16 bit fractions, and each table that is not empty sums to 65535. They follow a bell
// curve whose deviation is a tenth of the radius: for radius 10 a neighbour gets exp(-1/2) of the
// centre, 15858 / 26145 = 0.607.
TEST(GaussianWeights, PinnedTables) {
  struct Case {
    std::int32_t radius;
    std::vector<std::uint16_t> weights;
  };
  const Case cases[] = {
      {1, {}},
      {2, {}},
      {3, {251, 65033, 251}},
      {5, {17, 6976, 51549, 6976, 17}},
      {10, {9, 290, 3538, 15858, 26145, 15858, 3538, 290, 9}},
  };
  for (const Case& c : cases) {
    // Room for 2 * 10 + 1 weights, enough for the half width 10 that radius 20 asks for.
    std::uint16_t w[21];
    std::int32_t n = -1;
    ASSERT_EQ(tessel_gaussian_weights((c.radius + 1) >> 1, c.radius, w, &n), 0);
    // A returned n of 0 stands for an empty table, not for a single centre weight; otherwise there
    // are 2n + 1.
    EXPECT_EQ(std::vector<std::uint16_t>(w, w + (n == 0 ? 0 : 2 * n + 1)), c.weights) << c.radius;
  }
  // Radius 20: the outermost pair rounds to 0 and is trimmed.
  std::uint16_t w[21];
  std::int32_t n = 0;
  ASSERT_EQ(tessel_gaussian_weights(10, 20, w, &n), 0);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(w[0], 1);
}

// A box of radius r has variance r(r + 1) / 3, and the passes add theirs up. For radius 200 five
// boxes of 15 give 5 * 80 = 400, the square of 200 / 10; for 50 method 0 reaches 24.7 of 25.
// Radius 3 has a budget of 0.09, too little for any box.
TEST(GaussianBoxRadii, VarianceBudget) {
  struct Case {
    std::int32_t radius, method;
    std::vector<std::int32_t> radii;
  };
  const Case cases[] = {
      {21, 0, {1, 1, 1, 1, 1, 1}}, {50, 0, {3, 3, 3, 3, 4, 2}}, {200, 0, {15, 15, 15, 15, 15}},
      {50, 1, {4, 4, 5}},          {3, 1, {}},
  };
  for (const Case& c : cases) {
    std::int32_t r[6];
    const std::int32_t n = tessel_gaussian_box_radii(c.radius, c.method, r);
    EXPECT_EQ(std::vector<std::int32_t>(r, r + n), c.radii) << c.radius << "/" << c.method;
  }
}

TEST(GaussianFilter, SmallRadiiChangeNothingButGrowTheRectangle) {
  for (std::int32_t radius : {1, 2}) {
    OwnedPlane p(10, 10);
    p.randomise(1);
    const auto before = p.bytes;
    TesselPoint rect[2] = {pt(0, 3), pt(5, 10)};
    ASSERT_EQ(tessel_gaussian_filter_u8(p.view, rect, radius, 0, 0), 0);
    EXPECT_EQ(p.bytes, before);
    // Grown by (radius + 1) >> 1, which is 1 for both radii, and clipped to the 10 x 10 plane, so
    // the top stays at 0 and the right edge at 10.
    EXPECT_EQ(rect[0], pt(0, 2));
    EXPECT_EQ(rect[1], pt(6, 10));
  }
  OwnedPlane p(10, 10);
  p.randomise(2);
  const auto before = p.bytes;
  TesselPoint rect[2] = {pt(2, 2), pt(8, 8)};
  ASSERT_EQ(tessel_gaussian_filter_u8(p.view, rect, 3, 1, 0), 0);  // box method, no radius from the budget
  EXPECT_EQ(p.bytes, before);
  EXPECT_EQ(tessel_gaussian_filter_u8(p.view, rect, 0, 0, 0), -1);
  EXPECT_EQ(tessel_gaussian_filter_u8(p.view, nullptr, 3, 0, 0), -1);
}

TEST(GaussianFilter, ExactMethodMatchesTheSeparableSum) {
  OwnedPlane p(17, 13);
  p.randomise(5);
  OwnedPlane ref = p;
  // The copied view still points at the bytes of p, so it has to be aimed at the copy's own bytes
  // before p is filtered.
  ref.view.data = ref.bytes.data();
  TesselPoint rect[2] = {pt(3, 4), pt(9, 12)};
  ASSERT_EQ(tessel_gaussian_filter_u8(p.view, rect, 5, 0, 0), 0);
  // Grown by (5 + 1) >> 1 = 3 on each side, one more than the two pixels the trimmed weights
  // reach.
  ASSERT_EQ(rect[0], pt(0, 1));
  ASSERT_EQ(rect[1], pt(12, 15));
  const std::uint32_t w[5] = {17, 6976, 51549, 6976, 17};
  const int top = 0, left = 1, bottom = 12, right = 15;
  // Horizontal pass over edge-replicated rows of the grown rectangle, then vertical.
  std::vector<std::vector<std::uint32_t>> h(bottom - top, std::vector<std::uint32_t>(right - left));
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      // Half of 65536, to round to nearest. It also keeps white white: 255 * 65535 + 32768 shifted
      // by 16 is 255.
      std::uint32_t s = 32768;
      // Clamped to the grown rectangle and not to the plane, so column 0 is never read although it
      // exists.
      for (int k = 0; k < 5; ++k) s += w[k] * ref.at(y, std::clamp(x + k - 2, left, right - 1));
      h[y - top][x - left] = s >> 16;
    }
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      std::uint32_t s = 32768;
      // The vertical pass works on the rounded 8 bit results of the first; keeping the fractions
      // would change some bytes.
      for (int k = 0; k < 5; ++k) s += w[k] * h[std::clamp(y + k - 2, top, bottom - 1) - top][x - left];
      EXPECT_EQ(p.at(y, x), s >> 16) << y << "," << x;
    }
  // Outside the grown rectangle nothing moved.
  for (int y = 0; y < 13; ++y) {
    // Columns 0 and 15 are the ones just outside the grown rectangle on either side.
    EXPECT_EQ(p.at(y, 0), ref.at(y, 0));
    EXPECT_EQ(p.at(y, 15), ref.at(y, 15));
  }
}

TEST(GaussianFilter, BoxMethodIsTheChainOfBoxPasses) {
  for (std::int32_t method : {0, 1}) {
    OwnedPlane p(40, 30);
    p.randomise(8);
    OwnedPlane a = p, b(40, 30);
    a.view.data = a.bytes.data();
    TesselPoint rect[2] = {pt(0, 0), pt(30, 40)};
    ASSERT_EQ(tessel_gaussian_filter_u8(p.view, rect, 50, method, 0), 0);
    std::int32_t radii[6];
    const std::int32_t n = tessel_gaussian_box_radii(50, method, radii);
    TesselPlane from = a.view, to = b.view;
    for (std::int32_t i = 0; i < n; ++i) {
      ASSERT_EQ(tessel_box_filter_u8(from, to, pt(0, 0), pt(30, 40), radii[i], 0), 0);
      // The planes trade places after each pass, so `from` holds the latest result: the six passes
      // of method 0 end in a, the three of method 1 in b.
      std::swap(from, to);
    }
    EXPECT_EQ(p.packed(), (from.data == a.view.data ? a : b).packed()) << method;
  }
}

TEST(GaussianFilter, AllocationFailuresReturnMinusTwo) {
  // Radius 7 goes through the weights and 60 through the boxes, so the allocations of both ways
  // are covered.
  for (std::int32_t radius : {7, 60}) {
    OwnedPlane p(20, 20);
    p.randomise(3);
    raster_test::for_each_allocation_failure([&] {
      TesselPoint rect[2] = {pt(0, 0), pt(20, 20)};
      return tessel_gaussian_filter_u8(p.view, rect, radius, 0, 0);
    });
  }
}

// Row bands with a halo of n rows (exact) or the sum of the box radii give
// the whole plane's bytes.
TEST(GaussianFilter, RowBandsWithAHaloMatchTheWholePlane) {
  for (std::int32_t radius : {13, 20, 50, 200}) {
    OwnedPlane src(61, 97);
    src.randomise(static_cast<std::uint32_t>(radius));
    OwnedPlane whole = src;
    whole.view.data = whole.bytes.data();
    TesselPoint rect[2] = {pt(0, 0), pt(97, 61)};
    ASSERT_EQ(tessel_gaussian_filter_u8(whole.view, rect, radius, 0, 0), 0);
    std::int32_t halo = (radius + 1) >> 1;
    if (radius > 20) {
      std::int32_t radii[6];
      const std::int32_t n = tessel_gaussian_box_radii(radius, 0, radii);
      halo = 0;
      // Each pass lets a pixel depend on r more rows, so the reaches add up: radius 50 needs 3 * 4
      // + 4 + 2 = 18 rows.
      for (std::int32_t i = 0; i < n; ++i) halo += radii[i];
    }
    OwnedPlane banded(61, 97);
    for (std::int32_t top = 0; top < 97; top += 23) {
      const std::int32_t bottom = std::min(top + 23, 97);
      const std::int32_t a = std::max(top - halo, 0), b = std::min(bottom + halo, 97);
      OwnedPlane band(61, b - a);
      for (std::int32_t y = a; y < b; ++y)
        for (std::int32_t x = 0; x < 61; ++x) band.at(y - a, x) = src.at(y, x);
      TesselPoint br[2] = {pt(0, 0), pt(b - a, 61)};
      // At a cut the band repeats its edge row where the whole plane has real pixels. The wrong
      // values travel no further than the halo, so just the rows from top to bottom are kept.
      ASSERT_EQ(tessel_gaussian_filter_u8(band.view, br, radius, 0, 0), 0);
      for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = 0; x < 61; ++x) banded.at(y, x) = band.at(y - a, x);
    }
    EXPECT_EQ(banded.packed(), whole.packed()) << radius;
  }
}

TEST(HighPassAndUnsharp, FlatAreasAndLineRule) {
  OwnedPlane flat(12, 12, 77), out(6, 6);
  ASSERT_EQ(tessel_high_pass_filter_u8(flat.view, out.view, pt(3, 3), pt(9, 9), 30), 0);
  // On a flat area the blur equals the image, and a difference of 0 is stored as 128.
  for (auto v : out.packed()) EXPECT_EQ(v, 128);
  std::uint8_t src[1] = {100}, io[1] = {90};
  // io holds the blurred level on entry and the sharpened one on return: 100 + 100% of (100 - 90)
  // = 110.
  tessel_do_unsharp_mask_line_u8(src, io, 100, 1);
  EXPECT_EQ(io[0], 110);
  std::uint8_t s2[2] = {255, 0}, io2[2] = {0, 255};
  tessel_do_unsharp_mask_line_u8(s2, io2, 65535, 2);
  EXPECT_EQ(io2[0], 255);
  EXPECT_EQ(io2[1], 0);
  std::uint8_t keep[1] = {90};
  // One above the largest amount leaves the line as it was, while the plane filter below answers
  // the same amount with -1.
  tessel_do_unsharp_mask_line_u8(src, keep, 65536, 1);
  EXPECT_EQ(keep[0], 90);
  OwnedPlane img(12, 12);
  img.randomise(4);
  EXPECT_EQ(tessel_unsharp_mask_filter_u8(img.view, out.view, pt(3, 3), pt(9, 9), 65536, 10), -1);
  // Amount 0 adds nothing, so the output is a copy of the source, shifted by the rectangle's
  // corner.
  ASSERT_EQ(tessel_unsharp_mask_filter_u8(img.view, out.view, pt(3, 3), pt(9, 9), 0, 10), 0);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(out.at(r, c), img.at(r + 3, c + 3));
}

// The line rule on 32-bit lanes (amounts whose products fit) and on 64-bit
// values (the rest) against the rule itself, floor shift included, for every
// pair of levels on both sides of the switch between them.
TEST(HighPassAndUnsharp, LineRuleAtEveryLevelPairAndAmount) {
  for (std::int32_t amount : {1, 100, 500, 12849, 12850, 65535}) {
    // The percentage as a 16.16 factor whose low four bits are 0: 100 gives 65536. The amounts
    // 12849 and 12850 sit on either side of the 32 bit limit, as 255 * 8421376 + 32768 is exactly
    // 2^31 for the second.
    const std::int64_t f = (static_cast<std::int64_t>(amount) * 4096 / 100) * 16;
    std::vector<std::uint8_t> src(256 * 256), io(256 * 256), want(256 * 256);
    for (int s = 0; s < 256; ++s)
      for (int b = 0; b < 256; ++b) {
        const std::size_t i = static_cast<std::size_t>(s) * 256 + static_cast<std::size_t>(b);
        src[i] = static_cast<std::uint8_t>(s);
        io[i] = static_cast<std::uint8_t>(b);
        const std::int64_t t = f * (b - s) + 32768;
        // Division in C++ rounds towards zero, so negative values are turned round to get the
        // floor of an arithmetic shift: t = -1 gives -(65536 / 65536) = -1.
        const std::int64_t shifted = t >= 0 ? t / 65536 : -((65535 - t) / 65536);
        want[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(s - shifted, 0, 255));
      }
    tessel_do_unsharp_mask_line_u8(src.data(), io.data(), amount, 256 * 256);
    EXPECT_EQ(io, want) << amount;
  }
}

TEST(BlurredCopy, UsesPixelsAroundTheRectangle) {
  OwnedPlane src(9, 9, 0), out(1, 1);
  // The one bright pixel lies outside the rectangle, so a result above 0 can only come from
  // reading past its edge.
  src.at(4, 3) = 255;  // beside the 1x1 rectangle at (4,4)
  ASSERT_EQ(tessel_gaussian_blur_copy_u8(src.view, out.view, pt(4, 4), pt(5, 5), 10), 0);
  EXPECT_GT(out.at(0, 0), 0);
  EXPECT_EQ(tessel_gaussian_blur_copy_u8(src.view, src.view, pt(4, 4), pt(5, 5), 10), -1);
}


TEST(DocumentGaussian, BlursEveryChannelCommitsOnlyOnSuccessAndSetsDirty) {
  raster_test::DocGuard doc(filter_test::random_rgb_document(20, 24, 19));
  std::vector<std::uint8_t> expected[3];
  for (int c = 0; c < 3; ++c) {
    TesselVMArray* copy = nullptr;
    ASSERT_EQ(tessel_vmarray_clone(doc.d->channel_arrays[c], &copy), 0);
    // The same rectangle on a clone of each channel, so the document has to match the plane filter
    // exactly.
    TesselPoint rect[2] = {pt(2, 3), pt(10, 12)};
    ASSERT_EQ(tessel_gaussian_filter_u8(tessel_vmarray_plane8(copy), rect, 30, 0, 0), 0);
    expected[c] = raster_test::plane_bytes(copy);
    tessel_vmarray_free(copy);
  }
  const auto before = raster_test::snapshot(doc.d);
  raster_test::for_each_allocation_failure(
      [&] {
        TesselPoint rect[2] = {pt(2, 3), pt(10, 12)};
        const TesselError code = tessel_image_document_apply_gaussian_filter(doc.d, rect, 30, 0, 0);
        if (code == 0) {
          // Radius 30 grows the rectangle by 15, past every edge of the 20 x 24 document, so it is
          // clipped to the whole of it.
          EXPECT_EQ(rect[0], pt(0, 0));
          EXPECT_EQ(rect[1], pt(20, 24));
        } else {
          // A failed call must leave the caller's rectangle alone, or a retry would start from a
          // larger one.
          EXPECT_EQ(rect[0], pt(2, 3));
        }
        return code;
      },
      [&](int) { EXPECT_EQ(raster_test::snapshot(doc.d), before); });
  EXPECT_EQ(doc.d->dirty, 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(raster_test::plane_bytes(doc.d->channel_arrays[c]), expected[c]) << c;
}

TEST(DocumentHighPass, UnsharpWrapperChecksAndCommits) {
  raster_test::DocGuard doc(filter_test::random_rgb_document(16, 16, 19));
  const auto before = raster_test::snapshot(doc.d);
  // Three refusals that must not touch the pixels: an amount above 65535, a radius of 0 and a
  // rectangle without rows.
  EXPECT_EQ(tessel_image_document_apply_unsharp_mask_filter(doc.d, pt(0, 0), pt(16, 16), 65536, 10), -1);
  EXPECT_EQ(tessel_image_document_apply_high_pass_filter(doc.d, pt(0, 0), pt(16, 16), 0), -1);
  EXPECT_EQ(tessel_image_document_apply_high_pass_filter(doc.d, pt(0, 0), pt(0, 16), 10), -1);
  EXPECT_EQ(raster_test::snapshot(doc.d), before);
  raster_test::for_each_allocation_failure(
      [&] { return tessel_image_document_apply_unsharp_mask_filter(doc.d, pt(4, 4), pt(12, 12), 150, 12); },
      [&](int) { EXPECT_EQ(raster_test::snapshot(doc.d), before); });
  EXPECT_EQ(doc.d->dirty, 1);
}

}  // namespace
