/*
 * Runs the pixel filters on small planes and compares the bytes with values worked out by hand,
 * with slow direct loops, or with the scalar kernels. The checks go from the row kernels through
 * the plane filters to the document wrappers, which apply a filter to the channels of a document.
 * Planes are given as width then height, points as row then column with an exclusive bottom right
 * corner. Where results land differs: the box filter writes at the source coordinates, while the
 * 3x3, median, convolution and minimum/maximum filters write from the destination's origin.
 */
#include "raster/filters/filter_framework.h"

#include <gtest/gtest.h>

#include <cstring>

#include "raster/filters/filter_kernels.h"
#include "tests/raster/filter_test_support.h"
#include "tests/raster/raster_test_support.h"

using filter_test::OwnedPlane;
using filter_test::pt;

namespace {

// ---------------------------------------------------------------------------
// Vector kernels against their scalar rules
// ---------------------------------------------------------------------------

TEST(FilterKernels, EveryLevelMatchesTheScalarRuleAtEveryWidthAndAlignment) {
  // The scalar kernels are the reference: any other level must give identical bytes, with no
  // tolerance for rounding.
  const TesselFilterKernels* scalar = tessel_filter_kernels_at(TESSEL_SIMD_SCALAR);
  // The buffer is large enough for the farthest read: a row starts at most at 8 + 15 + 160 = 183,
  // and 67 pixels from there end at 250. The 8 bytes kept in front leave room for a left
  // neighbour.
  std::vector<std::uint8_t> src(256);
  std::mt19937 rng(7);
  for (auto& b : src) b = static_cast<std::uint8_t>(rng());
  // A gently varying source too, so that the gradient rules also meet weak
  // gradients (G < 65) and flat spots (no gradient).
  std::vector<std::uint8_t> gentle(256);
  // Values stay between 100 and 119. The step of 9 repeats every 80 bytes, which is also the
  // distance between the second and third rows passed to the 3x3 kernels, so it lines up there as
  // a vertical edge.
  for (std::size_t i = 0; i < gentle.size(); ++i) gentle[i] = static_cast<std::uint8_t>(100 + (i * 37 % 11) + (i % 80 < 40 ? 0 : 9));
  // The first five weights add up to 65535, a full weight in 16 bits. With the sixth the sum is
  // 131070, so six and seven taps also check that each level treats results beyond the byte range
  // as the scalar rule does.
  const std::uint16_t weights[7] = {17, 6976, 51549, 6976, 17, 65535, 0};
  for (int level : raster_test::available_simd_levels()) {
    const TesselFilterKernels* k = tessel_filter_kernels_at(level);
    ASSERT_NE(k, nullptr);
    // Widths from 1 to 67 cover rows shorter than a vector, exact multiples, and 64 + 3, where a
    // tail is left after full blocks.
    for (std::size_t n = 1; n <= 67; ++n) {
      for (std::size_t align = 0; align < 16; ++align) {
        const std::uint8_t* in = src.data() + 8 + align;
        // Column totals.
        std::vector<std::uint16_t> a(n, 65000), b(n, 65000);
        k->add_row_u16(a.data(), in, n);
        scalar->add_row_u16(b.data(), in, n);
        k->sub_row_u16(a.data(), in + 3, n);
        scalar->sub_row_u16(b.data(), in + 3, n);
        ASSERT_EQ(a, b) << level << " " << n;
        // Weighted sums, 1..7 taps.
        for (std::size_t taps = 1; taps <= 7; ++taps) {
          std::vector<std::uint8_t> o1(n), o2(n);
          k->weighted_row(o1.data(), in, n, taps, weights);
          scalar->weighted_row(o2.data(), in, n, taps, weights);
          ASSERT_EQ(o1, o2) << "row " << level << " " << n << " " << taps;
          const std::uint8_t* rows[7];
          // The alignment is added a second time, so the column rows start at other offsets than
          // the row test. The last one begins at most at 158 and still ends inside the buffer.
          for (std::size_t t = 0; t < taps; ++t) rows[t] = in + 20 * t + align;
          k->weighted_column(o1.data(), rows, n, taps, weights);
          scalar->weighted_column(o2.data(), rows, n, taps, weights);
          ASSERT_EQ(o1, o2) << "column " << level << " " << n << " " << taps;
        }
        // Box averages over prefix sums of column totals (each at most
        // 255 * span), up to the largest window: radius 127 over 255.
        for (std::uint32_t d : {9u, 25u, 65025u}) {
          // The span is the window's side and d its area: 3 * 3, 5 * 5 and 255 * 255 = 65025.
          const std::size_t span = d == 65025u ? 255 : (d == 25u ? 5 : 3);
          const std::uint32_t top = 255u * static_cast<std::uint32_t>(span);
          std::vector<std::uint32_t> prefix(n + 300);
          // A window total is the difference of two prefix sums, and unsigned subtraction stays
          // right across the wrap: 0x00000100 - 0xFFFFFF00 is 0x200. A kernel that compared or
          // widened the sums first would fail here.
          std::uint32_t run = 0xFFFFFF00u;  // wraps within the row
          for (std::size_t i = 0; i < prefix.size(); ++i) {
            prefix[i] = run;
            // Every fifth column total is the largest possible, the others are spread below it, so
            // no average can pass 255.
            run += (i % 5 == 0) ? top : static_cast<std::uint32_t>((i * 7919u + align * 31u) % (top + 1));
          }
          std::vector<std::uint8_t> o1(n), o2(n);
          k->box_average(o1.data(), prefix.data(), n, span, d);
          scalar->box_average(o2.data(), prefix.data(), n, span, d);
          ASSERT_EQ(o1, o2) << "box " << d << " " << level << " " << n;
        }
        for (int op = 0; op < 4; ++op) {
          std::vector<std::uint8_t> o1(n), o2(n);
          k->smooth3x3(o1.data(), in + 1, in + 80, in + 160, n, op);
          scalar->smooth3x3(o2.data(), in + 1, in + 80, in + 160, n, op);
          ASSERT_EQ(o1, o2) << "3x3 op " << op << " " << level << " " << n;
        }
        for (int op = 0; op < 3; ++op) {
          // Only the edge rules run on both sources, since random bytes seldom give them the weak
          // gradients they treat separately.
          for (const std::uint8_t* base : {in, static_cast<const std::uint8_t*>(gentle.data() + 8 + align)}) {
            std::vector<std::uint8_t> o1(n), o2(n);
            k->edges3x3(o1.data(), base + 1, base + 80, base + 160, n, op);
            scalar->edges3x3(o2.data(), base + 1, base + 80, base + 160, n, op);
            ASSERT_EQ(o1, o2) << "edge op " << op << " " << level << " " << n;
          }
        }
      }
    }
  }
}

// The public filters give the same bytes whatever level runs them.
TEST(FilterKernels, FiltersAgreeAcrossLevels) {
  raster_test::SimdLevelGuard guard;
  // The constructor takes width then height, while pt takes row then column, so the full rectangle
  // of this plane ends at pt(23, 67).
  OwnedPlane src(67, 23);
  src.randomise(3);
  std::vector<std::vector<std::uint8_t>> results;
  // The bytes of every filter are joined into one vector for each level, so a single comparison at
  // the end covers them all.
  for (int level : raster_test::available_simd_levels()) {
    tessel_simd_set_max_level(level);
    std::vector<std::uint8_t> all;
    for (std::int32_t id : {4004, 4007, 4008, 4009, 4010, 4019, 4020}) {
      OwnedPlane dst(67, 23);
      ASSERT_EQ(tessel_do_3by3_filter_u8(src.view, dst.view, pt(0, 0), pt(23, 67), id), 0);
      const auto p = dst.packed();
      all.insert(all.end(), p.begin(), p.end());
    }
    OwnedPlane box(67, 23);
    // The rectangle stops short of the plane on all sides, so clamping happens at the rectangle's
    // edges and not where the memory ends.
    ASSERT_EQ(tessel_box_filter_u8(src.view, box.view, pt(1, 2), pt(22, 66), 3, 0), 0);
    const auto p = box.packed();
    all.insert(all.end(), p.begin(), p.end());
    OwnedPlane mm(67, 23);
    ASSERT_EQ(tessel_min_or_max_filter_u8(src.view, mm.view, pt(0, 0), pt(23, 67), 3, 1, 1), 0);
    const auto q = mm.packed();
    all.insert(all.end(), q.begin(), q.end());
    results.push_back(all);
  }
  for (std::size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << "level " << i;
}

// ---------------------------------------------------------------------------
// Plane copies
// ---------------------------------------------------------------------------

TEST(PlaneCopy, CopiesRectanglesAndRejectsMismatches) {
  OwnedPlane a(5, 4), b(5, 4, 9);
  a.randomise(1);
  // Copies rows 1 and 2, columns 1 to 3, to the destination's top left corner. Source (2, 3)
  // therefore lands on (1, 2), and row 2 keeps its fill of 9.
  ASSERT_EQ(tessel_plane_copy_rect(a.view, b.view, pt(1, 1), pt(3, 4), pt(0, 0), pt(2, 3)), 0);
  EXPECT_EQ(b.at(0, 0), a.at(1, 1));
  EXPECT_EQ(b.at(1, 2), a.at(2, 3));
  EXPECT_EQ(b.at(2, 0), 9);
  // The rectangles must have the same size, since nothing is scaled or cut: 2 x 3 into 2 x 2 is
  // refused. The next call is refused because row 5 lies below a plane of 4 rows.
  EXPECT_EQ(tessel_plane_copy_rect(a.view, b.view, pt(1, 1), pt(3, 4), pt(0, 0), pt(2, 2)), -1);
  EXPECT_EQ(tessel_plane_copy_rect(a.view, b.view, pt(1, 1), pt(5, 4), pt(0, 0), pt(4, 3)), -1);
  OwnedPlane c(4, 4);
  EXPECT_EQ(tessel_plane_copy_all(a.view, c.view), -1);
  ASSERT_EQ(tessel_plane_copy_all(a.view, b.view), 0);
  EXPECT_EQ(a.packed(), b.packed());
  // Overlapping rows of one plane move as if through a temporary.
  OwnedPlane d(4, 6);
  d.randomise(2);
  const auto before = d.packed();
  // Rows 0 to 3 go to rows 2 to 5, so rows 2 and 3 are both read and written. Copying from the top
  // down would overwrite row 2 before it had been read.
  ASSERT_EQ(tessel_plane_copy_rect(d.view, d.view, pt(0, 0), pt(4, 4), pt(2, 0), pt(6, 4)), 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(d.at(r + 2, c), before[r * 4 + c]);
}

// ---------------------------------------------------------------------------
// 3x3 core
// ---------------------------------------------------------------------------

TEST(ThreeByThree, OnePixelPlaneSeesNineEqualSamples) {
  struct Case {
    std::int32_t id;
    std::uint8_t in, out;
  };
  // On a single pixel every neighbour clamps to that pixel, so there is no gradient and 4004 gives
  // 0. The others return their input, for example 4007 as (8 * 77 + 4) >> 3 = 77.
  const Case cases[] = {{4007, 77, 77}, {4008, 77, 77}, {4009, 255, 255}, {4010, 200, 200}, {4004, 90, 0},
                        {4019, 40, 40}, {4020, 40, 40}};
  for (const Case& c : cases) {
    OwnedPlane src(1, 1, c.in), dst(1, 1, 3);
    ASSERT_EQ(tessel_do_3by3_filter_u8(src.view, dst.view, pt(0, 0), pt(1, 1), c.id), 0) << c.id;
    EXPECT_EQ(dst.at(0, 0), c.out) << c.id;
  }
}

TEST(ThreeByThree, IdsAndOptionsAreChecked) {
  OwnedPlane src(4, 4, 10), dst(4, 4);
  // 4017 needs a level, so the call without options refuses it. 4001 is refused as an id this
  // function does not take.
  EXPECT_EQ(tessel_do_3by3_filter_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 4017), -1);
  EXPECT_EQ(tessel_do_3by3_filter_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 4001), -1);
  // The level must be a byte value: 256 and -1 are refused, 100 is taken. 4013 is the opposite of
  // 4017, as it runs without options and refuses them.
  TesselContourOptions o{256, 1};
  EXPECT_EQ(tessel_do_3by3_filter_with_options_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 4017, &o), -1);
  o.level = -1;
  EXPECT_EQ(tessel_do_3by3_filter_with_options_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 4017, &o), -1);
  o.level = 100;
  EXPECT_EQ(tessel_do_3by3_filter_with_options_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 4017, &o), 0);
  EXPECT_EQ(tessel_do_3by3_filter_with_options_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 4013, &o), -1);
  EXPECT_EQ(tessel_do_3by3_filter_with_options_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 4013, nullptr), 0);
  // Internal codes only with the internal flag, and then without options.
  EXPECT_EQ(tessel_3by3_filter_core(src.view, dst.view, pt(0, 0), pt(4, 4), -1, nullptr, 0), -1);
  EXPECT_EQ(tessel_3by3_filter_core(src.view, dst.view, pt(0, 0), pt(4, 4), -1, &o, 1), -1);
  EXPECT_EQ(tessel_3by3_filter_core(src.view, dst.view, pt(0, 0), pt(4, 4), -9, nullptr, 1), -1);
  // Shared pixel blocks, an empty rectangle and a destination too small.
  EXPECT_EQ(tessel_do_3by3_filter_u8(src.view, src.view, pt(0, 0), pt(4, 4), 4007), -1);
  // An empty rectangle is an error for the 3x3 filters, while the box filter accepts one and
  // writes nothing. A caller that switches between them has to allow for that.
  EXPECT_EQ(tessel_do_3by3_filter_u8(src.view, dst.view, pt(1, 1), pt(1, 1), 4007), -1);
  OwnedPlane small(2, 2);
  EXPECT_EQ(tessel_do_3by3_filter_u8(src.view, small.view, pt(0, 0), pt(3, 3), 4007), -1);
}

TEST(ThreeByThree, TraceContourUpperEdge) {
  OwnedPlane src(2, 1), dst(2, 1);
  src.at(0, 0) = 100;
  src.at(0, 1) = 101;
  // At level 100 the pixel of 101 is above the level and touches one that is not, so the line,
  // written as 0, falls on it. The pixel of exactly 100 does not count as above and becomes 255.
  const TesselContourOptions o{100, 1};
  ASSERT_EQ(tessel_do_3by3_filter_with_options_u8(src.view, dst.view, pt(0, 0), pt(1, 2), 4017, &o), 0);
  EXPECT_EQ(dst.at(0, 0), 255);
  EXPECT_EQ(dst.at(0, 1), 0);
}

TEST(ThreeByThree, ResultsAtTheRectangleOriginReadNeighboursOutsideIt) {
  // The destination is only as large as the rectangle, so the result for source (1, 1) appears at
  // (0, 0).
  OwnedPlane src(3, 3, 0), dst(1, 1);
  src.at(1, 1) = 80;
  src.at(0, 1) = 160;  // N of the centre, outside the 1x1 rectangle
  ASSERT_EQ(tessel_do_3by3_filter_u8(src.view, dst.view, pt(1, 1), pt(2, 2), 4007), 0);
  // Works out to 484 >> 3 = 60. Had the filter clamped at the rectangle, as the box filter does,
  // all samples would be 80 and the result 80.
  EXPECT_EQ(dst.at(0, 0), (160 + 4 * 80 + 4) >> 3);
  ASSERT_EQ(tessel_do_3by3_filter_u8(src.view, dst.view, pt(1, 1), pt(2, 2), 4009), 0);
  // Works out to 482 >> 2 = 120, so the cap at 255 is not reached: the brighter north neighbour
  // pulls the result down from the 160 that a black one would give.
  EXPECT_EQ(dst.at(0, 0), 255 < ((8 * 80 - 160 + 2) >> 2) ? 255 : ((8 * 80 - 160 + 2) >> 2));
}

TEST(ThreeByThree, FindEdgesOfAStep) {
  // A vertical step 0 | 255: gx = 4 * 255 = 1020, gy = 0, G = 1020 * 16384 >> 14 capped at 255.
  OwnedPlane src(4, 3), dst(4, 3);
  for (int r = 0; r < 3; ++r) src.at(r, 2) = src.at(r, 3) = 255;
  ASSERT_EQ(tessel_do_3by3_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 4), 4004), 0);
  // Column 0 has 0 on both sides. Columns 1 and 2 each have 0 to the left and 255 to the right, so
  // the edge comes out two pixels wide.
  EXPECT_EQ(dst.at(1, 0), 0);
  EXPECT_EQ(dst.at(1, 1), 255);
  EXPECT_EQ(dst.at(1, 2), 255);
  // A gentle slope: W 0, E 8 gives gx = 32, G = 32.
  OwnedPlane ramp(3, 1), out(3, 1);
  ramp.at(0, 0) = 0;
  ramp.at(0, 1) = 4;
  ramp.at(0, 2) = 8;
  ASSERT_EQ(tessel_do_3by3_filter_u8(ramp.view, out.view, pt(0, 0), pt(1, 3), 4004), 0);
  EXPECT_EQ(out.at(0, 1), 32);
}

TEST(Facet, FlatAreaIsUnchangedAndCornersClamp) {
  OwnedPlane src(6, 5, 123), dst(6, 5);
  ASSERT_EQ(tessel_facet_filter_u8(src.view, dst.view, pt(0, 0), pt(5, 6)), 0);
  for (auto v : dst.packed()) EXPECT_EQ(v, 123);
  OwnedPlane small(2, 2);
  // The rectangle is the bottom right corner of the plane, so the samples to the right and below
  // have to be clamped. On a flat plane any read past the edge is likely to show up as a value
  // other than 123.
  ASSERT_EQ(tessel_facet_filter_u8(src.view, small.view, pt(3, 4), pt(5, 6)), 0);
  for (auto v : small.packed()) EXPECT_EQ(v, 123);
}

// ---------------------------------------------------------------------------
// Box filter
// ---------------------------------------------------------------------------

TEST(BoxFilter, RadiusLimitsAndFullTotals) {
  // Radius 127 is the largest allowed. Its window has 255 rows, so a white column totals 255 * 255
  // = 65025, which still fits in 16 bits. With only 4 rows, nearly all of the window is clamped.
  OwnedPlane src(300, 4, 255), dst(300, 4, 1);
  EXPECT_EQ(tessel_box_filter_u8(src.view, dst.view, pt(0, 0), pt(4, 300), 128, 0), -1);
  EXPECT_EQ(tessel_box_filter_u8(src.view, dst.view, pt(0, 0), pt(4, 300), 0, 0), -1);
  ASSERT_EQ(tessel_box_filter_u8(src.view, dst.view, pt(0, 0), pt(4, 300), 127, 0), 0);
  for (auto v : dst.packed()) EXPECT_EQ(v, 255);
  // An empty but valid rectangle writes nothing.
  OwnedPlane untouched(300, 4, 7);
  EXPECT_EQ(tessel_box_filter_u8(src.view, untouched.view, pt(2, 2), pt(2, 9), 3, 0), 0);
  for (auto v : untouched.packed()) EXPECT_EQ(v, 7);
  // Destination of another size, or the same plane.
  OwnedPlane other(299, 4);
  // The destination must have the size of the source, even though this rectangle would fit inside
  // it.
  EXPECT_EQ(tessel_box_filter_u8(src.view, other.view, pt(0, 0), pt(4, 299), 1, 0), -1);
  EXPECT_EQ(tessel_box_filter_u8(src.view, src.view, pt(0, 0), pt(4, 299), 1, 0), -1);
}

TEST(BoxFilter, PixelsOutsideTheRectangleNeverCount) {
  // Radius 4 makes a 9 x 9 window, larger than the 5 x 5 rectangle, so every result has a window
  // that reaches outside.
  OwnedPlane a(10, 10, 0), b(10, 10, 0), out_a(10, 10), out_b(10, 10);
  a.randomise(5);
  b.bytes = a.bytes;
  // Change everything outside (2,3)-(7,8) in b only.
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c)
      if (r < 2 || r >= 7 || c < 3 || c >= 8) b.at(r, c) = static_cast<std::uint8_t>(255 - a.at(r, c));
  ASSERT_EQ(tessel_box_filter_u8(a.view, out_a.view, pt(2, 3), pt(7, 8), 4, 0), 0);
  ASSERT_EQ(tessel_box_filter_u8(b.view, out_b.view, pt(2, 3), pt(7, 8), 4, 0), 0);
  for (int r = 2; r < 7; ++r)
    for (int c = 3; c < 8; ++c) EXPECT_EQ(out_a.at(r, c), out_b.at(r, c));
}

TEST(BoxFilter, MatchesTheDirectAverage) {
  OwnedPlane src(9, 7), dst(9, 7);
  src.randomise(11);
  const int r = 2, d = 25;
  // Results are written at the source coordinates, so the loop reads dst at (y, x) without taking
  // off the rectangle's corner.
  ASSERT_EQ(tessel_box_filter_u8(src.view, dst.view, pt(1, 1), pt(6, 8), r, 0), 0);
  for (int y = 1; y < 6; ++y) {
    for (int x = 1; x < 8; ++x) {
      int sum = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          sum += src.at(std::clamp(y + dy, 1, 5), std::clamp(x + dx, 1, 7));
      // Adding half the divisor rounds to the nearest: (sum + 12) / 25.
      EXPECT_EQ(dst.at(y, x), (sum + d / 2) / d) << y << "," << x;
    }
  }
}

// ---------------------------------------------------------------------------
// Convolution, 8BCK and motion blur
// ---------------------------------------------------------------------------

TEST(Convolve, KernelBlocksRoundTripAndCheckLengths) {
  std::int16_t values[27];
  // The values run from -13000 to 13000, so both signs pass through the byte conversion.
  for (int i = 0; i < 27; ++i) values[i] = static_cast<std::int16_t>(i * 1000 - 13000);
  std::uint8_t block[60];
  // Starts at a value no call would report, so that the failing write is seen to set it to 0.
  std::int64_t written = 99;
  // A block takes 27 * 2 = 54 bytes. Writing accepts any buffer at least that large, while reading
  // wants exactly 54, so both 53 and 55 are refused below.
  EXPECT_EQ(tessel_convolve_kernel_write_8bck(values, block, 53, &written), -4);
  EXPECT_EQ(written, 0);
  ASSERT_EQ(tessel_convolve_kernel_write_8bck(values, block, 60, &written), 0);
  EXPECT_EQ(written, 54);
  EXPECT_EQ(block[0], 0xCD);  // -13000 = 0xCD38, most significant byte first
  EXPECT_EQ(block[1], 0x38);
  std::int16_t back[27];
  EXPECT_EQ(tessel_convolve_kernel_read_8bck(block, 53, back), -4);
  EXPECT_EQ(tessel_convolve_kernel_read_8bck(block, 55, back), -4);
  EXPECT_EQ(tessel_convolve_kernel_read_8bck(nullptr, 54, back), -1);
  ASSERT_EQ(tessel_convolve_kernel_read_8bck(block, 54, back), 0);
  EXPECT_EQ(std::memcmp(values, back, sizeof values), 0);
}

TEST(Convolve, NegatingKernelAndClampedSamples) {
  OwnedPlane src(5, 3), dst(5, 3);
  src.randomise(4);
  TesselKernelEntry e{0, 0, 1};
  // The kernel only points at its entry, so e has to outlive it. Dividing by -1 and adding 255
  // turns each sample s into 255 - s.
  TesselKernel k{&e, 1, -1, 255};
  ASSERT_EQ(tessel_convolve_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 5), &k), 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(dst.at(r, c), 255 - src.at(r, c));
  // Nothing can be divided by 0, so this kernel is refused before it is used.
  k.divisor = 0;
  EXPECT_EQ(tessel_convolve_filter_u8(src.view, dst.view, pt(0, 0), pt(3, 5), &k), -1);
  // A far offset reads the clamped edge of the plane.
  TesselKernelEntry far{-100, 100, 2};
  TesselKernel kf{&far, 1, 2, 0};
  ASSERT_EQ(tessel_convolve_filter_u8(src.view, dst.view, pt(1, 1), pt(3, 3), &kf), 0);
  EXPECT_EQ(dst.at(0, 0), src.at(0, 4));
  EXPECT_EQ(dst.at(1, 1), src.at(0, 4));
}

TEST(MotionBlur, KernelOfAngleZeroDistanceOne) {
  TesselKernelEntry* entries = nullptr;
  TesselKernel k{};
  ASSERT_EQ(tessel_motion_blur_make_kernel(0, 1, &entries, &k), 0);
  ASSERT_EQ(k.count, 3);
  EXPECT_EQ(k.divisor, 128);
  EXPECT_EQ(k.offset, 0);
  // The two end samples count half: 32 + 64 + 32 = 128, which is 64 * (distance + 1). At angle 0
  // the samples move along the row, so dv stays 0.
  const std::int32_t expected[3][3] = {{0, -1, 32}, {0, 0, 64}, {0, 1, 32}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].dv, expected[i][0]);
    EXPECT_EQ(entries[i].dh, expected[i][1]);
    EXPECT_EQ(entries[i].weight, expected[i][2]);
  }
  // The entries are allocated for the caller, who frees them after the kernel has been used for
  // the last time.
  tessel_mem_free(entries);
  // Angles go up to 90 and distances up to 32. The pointer still holds the freed entries here, so
  // a failing call has to set it to null.
  EXPECT_EQ(tessel_motion_blur_make_kernel(91, 1, &entries, &k), -1);
  EXPECT_EQ(tessel_motion_blur_make_kernel(0, 33, &entries, &k), -1);
  EXPECT_EQ(entries, nullptr);
  // Every distance and angle sums to 64 per sample.
  for (int angle = -90; angle <= 90; angle += 15) {
    ASSERT_EQ(tessel_motion_blur_make_kernel(angle, 32, &entries, &k), 0);
    std::int64_t sum = 0;
    for (int i = 0; i < k.count; ++i) sum += entries[i].weight;
    // The weights add up to the divisor, so a flat area keeps its brightness whatever the
    // direction of the blur.
    EXPECT_EQ(sum, 64 * 33);
    EXPECT_EQ(k.divisor, 64 * 33);
    tessel_mem_free(entries);
  }
}

// ---------------------------------------------------------------------------
// Median and minimum/maximum
// ---------------------------------------------------------------------------

TEST(Median, CornerWindowPicksTheEndNearerTheSum) {
  // The window at the corner holds only the four pixels inside the plane, so there is no single
  // middle value. The first set sums to 100, below 128 * 4 = 512, and takes the lower middle, 20.
  // The second sums to 860 and takes the upper one, 220.
  for (const auto& vals : {std::array<std::uint8_t, 4>{10, 20, 30, 40}, std::array<std::uint8_t, 4>{200, 210, 220, 230}}) {
    OwnedPlane src(2, 2), dst(1, 1);
    src.at(0, 0) = vals[0];
    src.at(0, 1) = vals[1];
    src.at(1, 0) = vals[2];
    src.at(1, 1) = vals[3];
    ASSERT_EQ(tessel_median_filter_u8(src.view, dst.view, pt(0, 0), pt(1, 1), 1), 0);
    EXPECT_EQ(dst.at(0, 0), vals[0] == 10 ? 20 : 220);
  }
  OwnedPlane src(4, 4), dst(4, 4);
  src.randomise(3);
  // Radius 17 is above the limit, and radius 0 has a window of one pixel, so it is a plain copy.
  EXPECT_EQ(tessel_median_filter_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 17), -1);
  ASSERT_EQ(tessel_median_filter_u8(src.view, dst.view, pt(0, 0), pt(4, 4), 0), 0);
  EXPECT_EQ(src.packed(), dst.packed());
}

TEST(Median, MatchesASortedWindow) {
  // The destination has the size of the rectangle, 7 wide and 5 high, so result (i, j) belongs to
  // source pixel (2 + i, 3 + j).
  OwnedPlane src(11, 9), dst(7, 5);
  src.randomise(21);
  const int r = 2;
  ASSERT_EQ(tessel_median_filter_u8(src.view, dst.view, pt(2, 3), pt(7, 10), r), 0);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 7; ++j) {
      std::vector<int> w;
      int sum = 0;
      for (int y = 2 + i - r; y <= 2 + i + r; ++y)
        for (int x = 3 + j - r; x <= 3 + j + r; ++x)
          if (y >= 0 && y < 9 && x >= 0 && x < 11) {
            w.push_back(src.at(y, x));
            sum += src.at(y, x);
          }
      std::sort(w.begin(), w.end());
      const std::size_t n = w.size();
      // With 25 pixels both branches pick index 12. With 20 they pick 9 for a dark window and 10
      // for a bright one, so the sum only matters for even counts.
      const int expect = (sum < 128 * static_cast<int>(n)) ? w[(n + 1) / 2 - 1] : w[n - (n + 1) / 2];
      EXPECT_EQ(dst.at(i, j), expect) << i << "," << j;
    }
  }
}

TEST(MinMax, PassesShapesAndCopy) {
  OwnedPlane src(7, 7, 0), dst(7, 7);
  src.at(3, 3) = 200;
  // No passes means a plain copy. The last three arguments are the number of passes, 1 for maximum
  // or 0 for minimum, and 1 for a rounded shape.
  ASSERT_EQ(tessel_min_or_max_filter_u8(src.view, dst.view, pt(0, 0), pt(7, 7), 0, 1, 0), 0);
  EXPECT_EQ(dst.packed(), src.packed());
  ASSERT_EQ(tessel_min_or_max_filter_u8(src.view, dst.view, pt(0, 0), pt(7, 7), 1, 1, 0), 0);
  EXPECT_EQ(dst.at(2, 2), 200);  // square pass reaches the diagonal
  // Row 1 is two pixels from the bright one, and each pass spreads by one.
  EXPECT_EQ(dst.at(1, 3), 0);
  // Two rounded passes: square then cross, so the 5x5 corners stay 0.
  ASSERT_EQ(tessel_min_or_max_filter_u8(src.view, dst.view, pt(0, 0), pt(7, 7), 2, 1, 1), 0);
  EXPECT_EQ(dst.at(1, 3), 200);
  EXPECT_EQ(dst.at(1, 2), 200);
  EXPECT_EQ(dst.at(1, 1), 0);
  // Without rounding both passes are square, so the corners of the 5 x 5 block are filled as well.
  ASSERT_EQ(tessel_min_or_max_filter_u8(src.view, dst.view, pt(0, 0), pt(7, 7), 2, 1, 0), 0);
  EXPECT_EQ(dst.at(1, 1), 200);
  EXPECT_EQ(tessel_min_or_max_filter_u8(src.view, dst.view, pt(0, 0), pt(7, 7), -1, 1, 0), -1);
}

TEST(MinMax, FirstPassReadsOnePixelBeyondTheRectangle) {
  OwnedPlane src(6, 6, 50), dst(2, 2);
  src.at(1, 1) = 10;  // one pixel outside (2,2)-(4,4), diagonal
  src.at(0, 2) = 0;   // two pixels outside: clamped away
  // A minimum over one square pass. Result (0, 0) stands for source (2, 2), whose window includes
  // the 10 at (1, 1). Result (0, 1) stands for (2, 3), whose window starts at column 2 and misses
  // it.
  ASSERT_EQ(tessel_min_or_max_filter_u8(src.view, dst.view, pt(2, 2), pt(4, 4), 1, 0, 0), 0);
  EXPECT_EQ(dst.at(0, 0), 10);
  EXPECT_EQ(dst.at(0, 1), 50);
}

// ---------------------------------------------------------------------------
// Document wrappers
// ---------------------------------------------------------------------------


TEST(DocumentWrappers, FilterEveryChannelAndSetDirty) {
  raster_test::DocGuard doc(filter_test::random_rgb_document(12, 10, 9));
  ASSERT_NE(doc.d, nullptr);
  std::vector<std::uint8_t> expected[3];
  for (int c = 0; c < 3; ++c) {
    OwnedPlane out(6, 5);
    // The expected bytes have to be taken first, because the document call writes its result into
    // the same channels. The output plane is 6 wide and 5 high, matching columns 1 to 6 and rows 2
    // to 6.
    ASSERT_EQ(tessel_median_filter_u8(tessel_vmarray_plane8(doc.d->channel_arrays[c]), out.view, pt(2, 1), pt(7, 7), 1), 0);
    expected[c] = out.packed();
  }
  ASSERT_EQ(tessel_image_document_apply_median_filter(doc.d, pt(2, 1), pt(7, 7), 1), 0);
  EXPECT_EQ(doc.d->dirty, 1);
  for (int c = 0; c < 3; ++c) {
    // Collected row by row, the same order in which packed returns the plane.
    std::vector<std::uint8_t> got;
    for (int r = 2; r < 7; ++r)
      for (int col = 1; col < 7; ++col) got.push_back(raster_test::at(doc.d->channel_arrays[c], r, col));
    EXPECT_EQ(got, expected[c]) << c;
  }
}

TEST(DocumentWrappers, BadInputAndAllocationFailuresLeaveTheDocumentAlone) {
  raster_test::DocGuard doc(filter_test::random_rgb_document(12, 10, 9));
  const auto before = raster_test::snapshot(doc.d);
  // One call for each kind of bad input: an id that lacks its options, a rectangle with a row too
  // many, an empty one, and a radius, kernel, angle or pass count out of range. One snapshot
  // afterwards covers them all.
  EXPECT_EQ(tessel_image_document_apply_3by3_filter(doc.d, pt(0, 0), pt(12, 10), 4017), -1);
  EXPECT_EQ(tessel_image_document_apply_3by3_filter(doc.d, pt(0, 0), pt(13, 10), 4007), -1);
  EXPECT_EQ(tessel_image_document_apply_3by3_filter(doc.d, pt(3, 3), pt(3, 3), 4007), -1);
  EXPECT_EQ(tessel_image_document_apply_median_filter(doc.d, pt(0, 0), pt(12, 10), 17), -1);
  // Claims one entry but has no array, so the kernel must be checked before it is read.
  TesselKernel bad{nullptr, 1, 1, 0};
  EXPECT_EQ(tessel_image_document_apply_convolve_filter(doc.d, pt(0, 0), pt(12, 10), &bad), -1);
  EXPECT_EQ(tessel_image_document_apply_motion_blur_filter(doc.d, pt(0, 0), pt(12, 10), 91, 3), -1);
  EXPECT_EQ(tessel_image_document_apply_min_or_max_filter(doc.d, pt(0, 0), pt(12, 10), -1, 1, 0), -1);
  EXPECT_EQ(raster_test::snapshot(doc.d), before);

  // A failure at any channel, the last included, changes nothing.
  const auto check_unchanged = [&](int) { EXPECT_EQ(raster_test::snapshot(doc.d), before); };
  std::unique_ptr<TesselImageDocument, void (*)(TesselImageDocument*)> scratch(nullptr, tessel_image_document_free);
  raster_test::for_each_allocation_failure(
      [&] {
        // All arguments are valid, so an error in this loop comes from an allocation. A run that
        // succeeds does change the document, so the snapshot is of no use after it.
        const TesselError code = tessel_image_document_apply_motion_blur_filter(doc.d, pt(1, 1), pt(11, 9), 30, 4);
        if (code == 0) {
          EXPECT_EQ(doc.d->dirty, 1);
          return code;
        }
        return code;
      },
      check_unchanged);
}

TEST(DocumentWrappers, FacetAndThreeByThreeAndMinMaxRun) {
  raster_test::DocGuard doc(filter_test::random_rgb_document(8, 8, 9));
  EXPECT_EQ(tessel_image_document_apply_facet_filter(doc.d, pt(0, 0), pt(8, 8)), 0);
  // Contour output has only the values 0 and 255, so the loops can check every pixel without
  // knowing what the facet filter left behind.
  const TesselContourOptions o{128, 0};
  EXPECT_EQ(tessel_image_document_apply_3by3_filter_with_options(doc.d, pt(0, 0), pt(8, 8), 4017, &o), 0);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col) {
        const auto v = raster_test::at(doc.d->channel_arrays[c], r, col);
        EXPECT_TRUE(v == 0 || v == 255);
      }
  EXPECT_EQ(tessel_image_document_apply_min_or_max_filter(doc.d, pt(0, 0), pt(8, 8), 2, 0, 1), 0);
}

// ---------------------------------------------------------------------------
// Row bands: a caller that splits a plane into bands with a halo gets the
// whole plane's bytes.
// ---------------------------------------------------------------------------

TEST(RowBands, ThreeByThreeAndBoxBandsMatchTheWholePlane) {
  OwnedPlane src(53, 41);
  src.randomise(77);
  for (std::int32_t id : {4004, 4008, 4010, 4019, 4020}) {
    OwnedPlane whole(53, 41);
    ASSERT_EQ(tessel_do_3by3_filter_u8(src.view, whole.view, pt(0, 0), pt(41, 53), id), 0);
    // The 3x3 core reads the plane around its rectangle, so a band is just
    // its own rows, with the neighbouring row as the halo in the source.
    OwnedPlane banded(53, 41);
    // Bands of 10 rows leave a last band of a single row, row 40, the smallest case a caller can
    // produce.
    for (std::int32_t top = 0; top < 41; top += 10) {
      const std::int32_t bottom = std::min(top + 10, 41);
      // This plane is a window onto the banded one: it starts at row top and keeps the same
      // stride. The filter writes from its destination's origin, so each band lands on its own
      // rows without a copy.
      TesselPlane out{banded.view.data + static_cast<std::ptrdiff_t>(top) * banded.view.stride, 53, bottom - top,
                      banded.view.stride};
      ASSERT_EQ(tessel_do_3by3_filter_u8(src.view, out, pt(top, 0), pt(bottom, 53), id), 0);
    }
    EXPECT_EQ(banded.packed(), whole.packed()) << id;
  }
  const std::int32_t r = 4;
  OwnedPlane whole(53, 41);
  ASSERT_EQ(tessel_box_filter_u8(src.view, whole.view, pt(0, 0), pt(41, 53), r, 0), 0);
  OwnedPlane banded(53, 41);
  for (std::int32_t top = 0; top < 41; top += 9) {
    const std::int32_t bottom = std::min(top + 9, 41);
    // The box filter clamps to its rectangle, so a band needs r real rows above and below it. For
    // rows 9 to 17 the rectangle covers rows 5 to 21, exactly what the windows of rows 9 and 17
    // reach.
    const std::int32_t a = std::max(top - r, 0), b = std::min(bottom + r, 41);
    // Has to be a full-size plane, because the box filter refuses a destination of another size.
    OwnedPlane tmp(53, 41);
    ASSERT_EQ(tessel_box_filter_u8(src.view, tmp.view, pt(a, 0), pt(b, 53), r, 0), 0);
    // Only the band's own rows are kept. The halo rows were averaged with clamped samples and
    // would differ from the whole plane.
    for (std::int32_t y = top; y < bottom; ++y)
      for (std::int32_t x = 0; x < 53; ++x) banded.at(y, x) = tmp.at(y, x);
  }
  EXPECT_EQ(banded.packed(), whole.packed());
}

}  // namespace
