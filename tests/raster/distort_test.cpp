/*
 * Checks the distort and perspective effects in two stages: a dragged corner yields a new
 * quadrilateral, and the apply calls then map a source plane into it. Corners run top-left,
 * top-right, bottom-right, bottom-left, and drags are given as offsets, not positions. Expected
 * pixels come from independent sources: an exact copy for the identity, the plain resize for a
 * uniform scale, a logarithm formula for the perspective rows. The last test repeats the corner
 * limits as a slow pixel walk and compares the results.
 */
#include "raster/filters/distort.h"

#include <gtest/gtest.h>

#include "raster/document/resample.h"
#include "raster/document/vmarray.h"
#include "tests/raster/filter_test_support.h"
#include "tests/raster/raster_test_support.h"

using filter_test::pt;

namespace {

// Goes round the rectangle, so neighbouring entries share an edge. The tests use the positions 0
// to 3 in this order as corner numbers.
TesselEffectCorners rect_corners(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
  return TesselEffectCorners{pt(top, left), pt(top, right), pt(bottom, right), pt(bottom, left)};
}

// Owns one array for the length of a test, so a failed ASSERT that returns early still frees it.
// Destinations start with random content from another seed than the source, so a pixel that is
// never written stands out.
struct Plane {
  TesselVMArray* a = nullptr;
  Plane(std::int32_t rows, std::int32_t cols, std::uint32_t seed) { a = raster_test::random_plane(rows, cols, seed); }
  ~Plane() { tessel_vmarray_free(a); }
};

// The far corner is exclusive and lies one past the largest coordinate, so even a shape shrunk to
// a point gives a rectangle that is not empty: (5, 7) to (6, 8).
TEST(EffectsRect, FourEqualCornersGiveOnePixel) {
  const TesselEffectCorners c{pt(5, 7), pt(5, 7), pt(5, 7), pt(5, 7)};
  TesselPoint r[2];
  ASSERT_EQ(tessel_effects_compute_dst_rect(&c, r), 0);
  EXPECT_EQ(r[0], pt(5, 7));
  EXPECT_EQ(r[1], pt(6, 8));
  EXPECT_EQ(tessel_effects_compute_dst_rect(nullptr, r), -1);
}

TEST(PerspectiveCorners, NarrowingStopsWideningIsSymmetric) {
  const TesselEffectCorners src = rect_corners(0, 0, 20, 10);
  TesselEffectCorners out{};
  // A drag of 8 columns would put the left corner at 8 and its mirrored partner at 2, past each
  // other. Both stop one short of the centre at 5, giving 4 and 6.
  ASSERT_EQ(tessel_effects_perspective_compute_new_corners(&src, 0, pt(0, 8), &out), 0);
  EXPECT_EQ(tessel_point_h(out.top_left), 4);
  EXPECT_EQ(tessel_point_h(out.top_right), 6);
  // Widening has no such limit: the bottom right moves from 10 to 13 and its partner the same
  // distance the other way, from 0 to -3.
  ASSERT_EQ(tessel_effects_perspective_compute_new_corners(&src, 2, pt(0, 3), &out), 0);
  EXPECT_EQ(tessel_point_h(out.bottom_left), -3);
  EXPECT_EQ(tessel_point_h(out.bottom_right), 13);
  // A vertical drag moves both top corners together and stops at 19, one row above the bottom
  // edge, so the shape keeps a height.
  ASSERT_EQ(tessel_effects_perspective_compute_new_corners(&src, 1, pt(50, 0), &out), 0);
  EXPECT_EQ(tessel_point_v(out.top_left), 19);
  EXPECT_EQ(tessel_point_v(out.top_right), 19);
  EXPECT_EQ(tessel_effects_perspective_compute_new_corners(&src, 4, pt(0, 0), &out), -1);
}

TEST(DistortCorners, PushedBackIntoTheConeAndConvex) {
  const TesselEffectCorners src = rect_corners(0, 0, 20, 20);
  TesselEffectCorners out{};
  // Top-left dragged below the bottom-left corner.
  ASSERT_EQ(tessel_effects_distort_compute_new_corners(&src, 0, pt(30, 0), &out), 0);
  const std::int64_t pv = tessel_point_v(out.top_left), ph = tessel_point_h(out.top_left);
  // The corner has to end inside a cone that opens upwards at 45 degrees from the bottom-left
  // corner (20, 0): its distance in rows must be larger than its distance in columns. The 0 is
  // that corner's column.
  EXPECT_GT(20 - pv, std::llabs(ph - 0));
  // Dragged across the diagonal of its neighbours.
  ASSERT_EQ(tessel_effects_distort_compute_new_corners(&src, 0, pt(15, 15), &out), 0);
  const std::int64_t v = tessel_point_v(out.top_left), h = tessel_point_h(out.top_left);
  // Strictly on the outer side of the line from top-right to bottom-left.
  EXPECT_LT(v + h, 20);
  // A small move is kept.
  ASSERT_EQ(tessel_effects_distort_compute_new_corners(&src, 2, pt(2, 3), &out), 0);
  EXPECT_EQ(out.bottom_right, pt(22, 23));
  EXPECT_EQ(out.top_left, src.top_left);
}

TEST(EffectsApply, IdentityCopiesExactly) {
  Plane s(9, 13, 3), d1(9, 13, 4), d2(9, 13, 5);
  // The corners equal the source and destination rectangles, a plane of 9 by 13 placed at (2, 3).
  // Nothing is scaled or moved, so an interpolating method must not alter a byte either.
  const TesselEffectCorners c = rect_corners(2, 3, 11, 16);
  ASSERT_EQ(tessel_effects_distort_apply(s.a, d1.a, pt(2, 3), pt(11, 16), pt(2, 3), pt(11, 16), &c, 2, -1), 0);
  EXPECT_EQ(raster_test::plane_bytes(d1.a), raster_test::plane_bytes(s.a));
  ASSERT_EQ(tessel_effects_perspective_apply(s.a, d2.a, pt(2, 3), pt(11, 16), pt(2, 3), pt(11, 16), &c, 1, 0), 0);
  EXPECT_EQ(raster_test::plane_bytes(d2.a), raster_test::plane_bytes(s.a));
  // Bad arguments.
  EXPECT_EQ(tessel_effects_distort_apply(s.a, d1.a, pt(2, 3), pt(11, 15), pt(2, 3), pt(11, 16), &c, 2, -1), -1);
  EXPECT_EQ(tessel_effects_distort_apply(s.a, d1.a, pt(2, 3), pt(11, 16), pt(2, 3), pt(11, 16), &c, 3, -1), -1);
  EXPECT_EQ(tessel_effects_distort_apply(s.a, d1.a, pt(2, 3), pt(11, 16), pt(2, 3), pt(11, 16), &c, 2, 256), -1);
  // The last corner repeats the first, so the left side has no length.
  const TesselEffectCorners flat{pt(2, 3), pt(2, 16), pt(11, 16), pt(2, 3)};
  EXPECT_EQ(tessel_effects_distort_apply(s.a, d1.a, pt(2, 3), pt(11, 16), pt(2, 3), pt(11, 16), &flat, 2, -1), -1);
}

TEST(EffectsApply, DistortFillsOutsideTheShape) {
  Plane s(10, 10, 7), d(10, 20, 0);
  tessel_vmarray_set_u8(s.a, 100);
  // A parallelogram leaning right: left edge from (0,0) to (10,5).
  const TesselEffectCorners c{pt(0, 0), pt(0, 10), pt(10, 15), pt(10, 5)};
  // At row 9 the left edge has moved to about column 4.5, so column 0 lies outside and gets the
  // fill. At row 1 it is at 0.5, so column 3 is inside. In row 0 the shape ends at column 10, well
  // before 19.
  ASSERT_EQ(tessel_effects_distort_apply(s.a, d.a, pt(0, 0), pt(10, 10), pt(0, 0), pt(10, 20), &c, 0, 255), 0);
  EXPECT_EQ(raster_test::at(d.a, 1, 3), 100);
  EXPECT_EQ(raster_test::at(d.a, 9, 0), 255);
  EXPECT_EQ(raster_test::at(d.a, 0, 19), 255);
  // Fill -1 repeats the edge pixels instead.
  ASSERT_EQ(tessel_effects_distort_apply(s.a, d.a, pt(0, 0), pt(10, 10), pt(0, 0), pt(10, 20), &c, 0, -1), 0);
  EXPECT_EQ(raster_test::at(d.a, 9, 0), 100);
}

TEST(PerspectiveTable, LogarithmicRows) {
  std::int32_t pos[8];
  std::uint8_t frac[8];
  EXPECT_EQ(tessel_effects_perspective_table(10, 8, 0, pos, nullptr, 0.5), -1);
  // A ratio of 1 has logarithm 0, which the formula divides by, and a ratio of 0 has no logarithm.
  // Both are refused before any row is computed.
  EXPECT_EQ(tessel_effects_perspective_table(10, 8, 0, pos, frac, 1.0), -1);
  EXPECT_EQ(tessel_effects_perspective_table(10, 8, 0, pos, frac, 0.0), -1);
  ASSERT_EQ(tessel_effects_perspective_table(10, 8, 0, pos, frac, 0.5), 0);
  EXPECT_EQ(pos[0], 0);
  EXPECT_EQ(frac[0], 0);
  EXPECT_EQ(pos[7], 9);
  // Position and fraction are joined into one number with 8 fractional bits, since the fraction
  // alone falls back whenever the position advances.
  for (int i = 1; i < 8; ++i) EXPECT_GE(pos[i] * 256 + frac[i], pos[i - 1] * 256 + frac[i - 1]);
  // Row 4 of 8 (u = 4/7): s = 9 * ln(1 - 0.5 * 4/7) / ln(0.5).
  const double s = 9 * std::log(1 - 0.5 * 4 / 7.0) / std::log(0.5);
  EXPECT_EQ(pos[4], static_cast<int>(s));
  EXPECT_EQ(frac[4], static_cast<int>(std::floor((s - std::trunc(s)) * 256 + 0.5)));
}

TEST(PerspectiveApply, UniformScaleUsesThePlainResize) {
  Plane s(8, 10, 9), d(4, 10, 0), ref(4, 10, 0);
  // Equal top and bottom scales of 1 with another height: b = 0.
  const TesselEffectCorners c = rect_corners(0, 0, 4, 10);
  ASSERT_EQ(tessel_effects_perspective_apply(s.a, d.a, pt(0, 0), pt(8, 10), pt(0, 0), pt(4, 10), &c, 1, 0), 0);
  ASSERT_EQ(tessel_vmarray_resize_u8(s.a, ref.a, 1), 0);
  EXPECT_EQ(raster_test::plane_bytes(d.a), raster_test::plane_bytes(ref.a));
  // A top edge of zero length is refused.
  const TesselEffectCorners zero{pt(0, 5), pt(0, 5), pt(4, 10), pt(4, 0)};
  EXPECT_EQ(tessel_effects_perspective_apply(s.a, d.a, pt(0, 0), pt(8, 10), pt(0, 0), pt(4, 10), &zero, 1, 0), -1);
  // A trapezoid narrower at the top runs and keeps the bottom row's pixels.
  const TesselEffectCorners trap{pt(0, 3), pt(0, 7), pt(4, 10), pt(4, 0)};
  EXPECT_EQ(tessel_effects_perspective_apply(s.a, d.a, pt(0, 0), pt(8, 10), pt(0, 0), pt(4, 10), &trap, 2, 255), 0);
  // The top edge spans columns 3 to 7, so column 0 of the first row is outside the shape and takes
  // the fill.
  EXPECT_EQ(raster_test::at(d.a, 0, 0), 255);
}

}  // namespace

namespace {

// The pushes as a pixel-by-pixel walk, for comparison.
struct WalkPt {
  std::int64_t v, h;
};
// Tells on which side of the line through a with direction d the point lies, by the sign of a
// cross product. The comparison is strict, so a point on the line itself counts as outside and
// gets pushed.
bool walk_inside(WalkPt p, WalkPt a, WalkPt d) { return (p.h - a.h) * d.v > (p.v - a.v) * d.h; }
// Moves p at right angles to the line until it is just inside. With a = (20, 0) and d = (1, 1),
// the point (30, 0) becomes (30 - k, k); k = 5 lands on the line, so k = 6 gives (24, 6). A zero
// direction has to return early: no point would ever be inside and the loop would not end.
void walk_push(WalkPt& p, WalkPt a, WalkPt d) {
  if ((d.v == 0 && d.h == 0) || walk_inside(p, a, d)) return;
  const std::int64_t m = std::max(std::llabs(d.v), std::llabs(d.h));
  for (std::int64_t k = 1;; ++k) {
    // Each candidate is computed from the starting point, not from the previous one, so the
    // truncation of the division does not add up. Dividing by the larger component makes that axis
    // move one pixel per step.
    const WalkPt q{p.v - k * d.h / m, p.h + k * d.v / m};
    if (walk_inside(q, a, d)) {
      p = q;
      return;
    }
  }
}

TEST(DistortCorners, PushesMatchAPixelWalkAndFarMovesStayQuick) {
  const TesselEffectCorners src{pt(0, 2), pt(1, 30), pt(25, 27), pt(22, -3)};
  const WalkPt c[4] = {{0, 2}, {1, 30}, {25, 27}, {22, -3}};
  for (std::int32_t corner = 0; corner < 4; ++corner) {
    for (std::int32_t dv = -40; dv <= 40; dv += 7) {
      for (std::int32_t dh = -40; dh <= 40; dh += 9) {
        WalkPt p{c[corner].v + dv, c[corner].h + dh};
        // The corner at the other end of the same side: 0 pairs with 3 and 1 with 2. It is the tip
        // of the 45-degree cone, which opens upwards for the top corners and downwards for the
        // bottom ones.
        const WalkPt r = c[3 - corner];
        if (corner <= 1) {
          walk_push(p, r, {1, 1});
          walk_push(p, r, {-1, 1});
        } else {
          walk_push(p, r, {1, -1});
          walk_push(p, r, {-1, -1});
        }
        // Adding 3 or 1 modulo 4 gives the neighbours, and flipping bit 1 gives the diagonal
        // corner, 0 with 2 and 1 with 3.
        const WalkPt prev = c[(corner + 3) & 3], next = c[(corner + 1) & 3], opp = c[corner ^ 2];
        // The pushes run in sequence, each starting where the last one ended, so changing their
        // order can end on another pixel. After the cone come the diagonal between the neighbours
        // and the two opposite edges, which keep the shape convex.
        walk_push(p, prev, {next.v - prev.v, next.h - prev.h});
        walk_push(p, prev, {opp.v - prev.v, opp.h - prev.h});
        walk_push(p, opp, {next.v - opp.v, next.h - opp.h});
        TesselEffectCorners out{};
        ASSERT_EQ(tessel_effects_distort_compute_new_corners(&src, corner, pt(dv, dh), &out), 0);
        const TesselPoint got[4] = {out.top_left, out.top_right, out.bottom_right, out.bottom_left};
        EXPECT_EQ(got[corner], pt(static_cast<std::int32_t>(p.v), static_cast<std::int32_t>(p.h)))
            << corner << " " << dv << " " << dh;
      }
    }
  }
  TesselEffectCorners out{};
  // Walking back pixel by pixel would take about a billion steps here, so the distance has to be
  // computed directly. The corner must still end above row 22, where the bottom-left corner is.
  ASSERT_EQ(tessel_effects_distort_compute_new_corners(&src, 0, pt(2000000000, 3), &out), 0);
  EXPECT_LT(tessel_point_v(out.top_left), 22);
}

}  // namespace
