// Selection outlines: tracing, path data with and without simplification,
// and path data rasterised into coverage planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "photodoc/outline/outline.h"

namespace {

using namespace photodoc;

// Checks the way from a mask to outline polygons, on to SVG path data, and back to filled or
// stroked coverage planes. Masks are drawn as text with equally long rows, at least one of them:
// '#' is 255, while '+' (128) and '-' (127) sit on either side of the selection threshold. Traced
// polygons are judged by their signed area for direction and by refilling them for shape.
// Selection rectangles run top, left, bottom, right, whereas points and path data put x first.
Plane8 mask_of(const std::vector<std::string>& rows) {
  Plane8 p = make_plane8(static_cast<std::int32_t>(rows.size()), static_cast<std::int32_t>(rows[0].size()), 0);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j)
      p.row(static_cast<std::int32_t>(i))[j] = rows[i][j] == '#' ? 255 : rows[i][j] == '+' ? 128 : rows[i][j] == '-' ? 127 : 0;
  return p;
}

// Twice the signed area (positive: clockwise on screen, y down).
long long area2(const OutlinePolygon& p) {
  long long s = 0;
  // The index wraps, so the closing edge counts too. The unit square (0,0), (1,0), (1,1), (0,1)
  // gives 0 + 1 + 1 + 0 = 2.
  for (std::size_t i = 0; i < p.size(); ++i) {
    const OutlinePoint& a = p[i];
    const OutlinePoint& b = p[(i + 1) % p.size()];
    // Widened before multiplying, since the product of two 32-bit coordinates may not fit in 32
    // bits.
    s += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
  }
  return s;
}

// Pixels whose centre lies inside the polygons by the even-odd rule.
std::set<std::pair<int, int>> covered(const std::vector<OutlinePolygon>& polys, int rows, int cols) {
  std::set<std::pair<int, int>> out;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      // Outline corners lie on whole numbers, so a ray through pixel centres cannot pass exactly
      // through one and no tie needs handling.
      const double px = j + 0.5, py = i + 0.5;
      int crossings = 0;
      // Crossings are added up over all polygons together; a pixel inside both an outer ring and
      // its hole gets an even count and stays out.
      for (const OutlinePolygon& p : polys) {
        for (std::size_t k = 0; k < p.size(); ++k) {
          const OutlinePoint& a = p[k];
          const OutlinePoint& b = p[(k + 1) % p.size()];
          // Counts edges to the right of the centre. The first half is false for horizontal edges,
          // which keeps the division from dividing by zero.
          if ((a.y > py) != (b.y > py) && px < a.x + (py - a.y) * (b.x - a.x) / double(b.y - a.y)) ++crossings;
        }
      }
      if (crossings % 2) out.insert({i, j});
    }
  }
  return out;
}

TEST(Outline, SinglePixelAndThreshold) {
  const Plane8 m = mask_of({"...", ".#.", "..-"});
  // The x offset comes first. The pixel at column 1, row 1 therefore has its corners at x 11 to 12
  // and y 21 to 22, and the 127 in the last row adds no polygon.
  const auto polys = trace_mask_outline(m, 10, 20);
  ASSERT_EQ(polys.size(), 1u);
  const std::set<std::pair<int, int>> corners = {{11, 21}, {12, 21}, {12, 22}, {11, 22}};
  // Compared as a set, so the corner at which tracing starts does not matter.
  std::set<std::pair<int, int>> got;
  for (const auto& p : polys[0]) got.insert({p.x, p.y});
  EXPECT_EQ(got, corners);
  EXPECT_GT(area2(polys[0]), 0);
  // 128 is inside where 127 was not, which puts the threshold between the two.
  EXPECT_EQ(trace_mask_outline(mask_of({"+"}), 0, 0).size(), 1u);
}

TEST(Outline, CornerContactsAndHoles) {
  const std::vector<std::string> diag = {"#..", ".#.", "..#"};
  const auto d = trace_mask_outline(mask_of(diag), 0, 0);
  EXPECT_EQ(covered(d, 3, 3), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));
  std::size_t points = 0;
  for (const auto& p : d) points += p.size();
  // Three squares of four corners each. The test leaves open whether pixels that touch at a corner
  // form separate polygons or one, as long as no corner is lost or added.
  EXPECT_EQ(points, 12u);

  const std::vector<std::string> ring = {"####", "#..#", "####"};
  const auto r = trace_mask_outline(mask_of(ring), 0, 0);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(area2(r[0]) > 0, area2(r[1]) > 0);  // the hole runs the other way
  std::set<std::pair<int, int>> want;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      if (ring[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == '#') want.insert({i, j});
  EXPECT_EQ(covered(r, 3, 4), want);
  // A big rectangle is four corners whatever its size.
  const auto big = trace_mask_outline(make_plane8(300, 500, 255), 0, 0);
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].size(), 4u);
}

TEST(Outline, PathDataForms) {
  Selection rect;
  rect.rect = {20, 10, 70, 110};
  // Top 20, left 10, bottom 70, right 110 become x from 10 to 110 and y from 20 to 70. This form
  // spells out each corner with L, while the exact form of a plain rectangle uses H and V.
  EXPECT_EQ(simplified_outline_path_data(rect, 1), "M10 20L110 20L110 70L10 70Z");
  EXPECT_EQ(selection_path_data(rect), "M10 20H110V70H10Z");
  rect.mask = Plane8();  // present but without pixels
  EXPECT_EQ(selection_path_data(rect), "M10 20H110V70H10Z");
  EXPECT_EQ(selection_path_data(Selection{}), "");

  Selection staircase;
  staircase.rect = {0, 0, 4, 4};
  staircase.mask = mask_of({"#...", "##..", "###.", "####"});
  const std::string exact = selection_path_data(staircase);
  // The corners are (0,0), (1,0), (1,1), (2,1), (2,2), (3,2), (3,3), (4,3), (4,4) and (0,4): one M
  // and nine L.
  EXPECT_EQ(std::count(exact.begin(), exact.end(), 'L'), 9);  // ten corners
  EXPECT_EQ(simplified_outline_path_data(staircase, 0), exact);
  // The inner corner of a step lies 1/√2, about 0.71, from the line through the outer corners
  // beside it, so a tolerance of 0.8 is enough to drop such corners.
  const std::string loose = simplified_outline_path_data(staircase, 0.8);
  EXPECT_LT(loose.size(), exact.size());
  EXPECT_EQ(loose.front(), 'M');
  EXPECT_EQ(loose.back(), 'Z');
  // A huge tolerance leaves only two points: nothing is written.
  EXPECT_EQ(simplified_outline_path_data(staircase, 1000), "");

  const gfx::Path p = selection_outline_path(rect);
  EXPECT_EQ(path_to_svg_data(p), "M10 20L110 20L110 70L10 70Z");
  EXPECT_EQ(path_to_svg_data(gfx::Path()), "");
}

// The recursive definition, as a reference on small inputs.
void reference_simplify(const OutlinePolygon& pts, std::size_t first, std::size_t last, std::vector<bool>& kept,
                        double tol) {
  // Recurses into the part before the split point and loops on the part after it. Neighbouring
  // points have nothing between them, which ends the work.
  while (first + 1 < last) {
    const OutlinePoint A = pts[first], B = pts[last];
    const double dx = B.x - A.x, dy = B.y - A.y, L = std::sqrt(dx * dx + dy * dy);
    double best = -1;
    std::size_t D = first + 1;
    for (std::size_t q = first + 1; q < last; ++q) {
      const double qx = pts[q].x - A.x, qy = pts[q].y - A.y;
      // Distance to the endless line through A and B, or to A itself when the two ends coincide
      // and give no direction. For A (0,0), B (4,0) and a point (2,3) it is |2 * 0 - 3 * 4| / 4 =
      // 3.
      const double d = L < 1e-9 ? std::sqrt(qx * qx + qy * qy) : std::fabs(qx * dy - qy * dx) / L;
      // On a tie the first point wins. The kept flags are compared exactly with those of
      // simplify_polyline, so both must settle ties alike.
      if (d > best) {
        best = d;
        D = q;
      }
    }
    // A point exactly at the tolerance is dropped along with everything between the ends.
    if (!(best > tol)) return;
    kept[D] = true;
    reference_simplify(pts, first, D, kept, tol);
    first = D;
  }
}

TEST(Outline, SimplificationMatchesTheRecursiveFormWithoutRecursing) {
  std::uint32_t seed = 12345;
  // A fixed seed makes each run repeat the same points. Unsigned arithmetic wraps by definition,
  // and the top eight bits give coordinates from 0 to 255.
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  for (int round = 0; round < 20; ++round) {
    OutlinePolygon pts;
    for (int i = 0; i < 300; ++i) pts.push_back({static_cast<std::int32_t>(next()), static_cast<std::int32_t>(next())});
    for (double tol : {0.5, 3.0, 40.0}) {
      std::vector<bool> a(pts.size(), false), b(pts.size(), false);
      // The reference marks only points between the ends, so the ends are set beforehand in both
      // lists.
      a.front() = a.back() = b.front() = b.back() = true;
      simplify_polyline(pts, 0, pts.size() - 1, a, tol);
      reference_simplify(pts, 0, pts.size() - 1, b, tol);
      EXPECT_EQ(a, b) << round << " " << tol;
    }
  }
  // A long outline finishes on the heap-held work list.
  OutlinePolygon zig;
  // A zigzag 3 units high that climbs one unit every 1000 points. The swings far exceed the
  // tolerance of 0.5, so a great many points must survive.
  for (int i = 0; i < 20000; ++i) zig.push_back({i, (i % 2) * 3 + i / 1000});
  std::vector<bool> kept(zig.size(), false);
  kept.front() = kept.back() = true;
  simplify_polyline(zig, 0, zig.size() - 1, kept, 0.5);
  EXPECT_GT(std::count(kept.begin(), kept.end(), true), 1000);
}

TEST(Outline, RasterisingPathData) {
  Plane8 plane;
  ASSERT_TRUE(rasterize_path_fill("M0 0H10V10H0Z", 20, 20, false, plane));
  int full = 0, other = 0;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) (plane.row(i)[j] == 255 ? full : other) += (plane.row(i)[j] == 255 || plane.row(i)[j] == 0);
  // A pixel with a value between 0 and 255 adds to neither count. 100 + 300 covers all 400 pixels,
  // so the fill has no partial ones.
  EXPECT_EQ(full, 100);
  EXPECT_EQ(other, 300);
  // The edge at 10 is exclusive: pixel 9 is filled and pixel 10 is not.
  EXPECT_EQ(plane.row(9)[9], 255);
  EXPECT_EQ(plane.row(10)[9], 0);

  // Refused in turn: empty data, a command without its numbers, 30721 columns where 30720 is the
  // limit, and a plane without rows.
  EXPECT_FALSE(rasterize_path_fill("", 20, 20, false, plane));
  EXPECT_FALSE(rasterize_path_fill("M0 0 L", 20, 20, false, plane));
  EXPECT_FALSE(rasterize_path_fill("M0 0H10V10Z", 20, 30721, false, plane));
  EXPECT_FALSE(rasterize_path_fill("M0 0H10V10Z", 0, 20, false, plane));

  // A stroke of 0.2 is drawn 1 pixel wide.
  ASSERT_TRUE(rasterize_path_stroke("M0 5.5H20", 11, 20, true, plane, 0.2));
  // Widened to 1 and centred on y = 5.5, the stroke covers y 5 to 6, which is exactly row 5.
  EXPECT_GT(plane.row(5)[10], 200);
  EXPECT_EQ(plane.row(3)[10], 0);
}

}  // namespace
