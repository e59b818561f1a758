/*
 * Checks boolean operations, stroke outlines, the pathfinder operations and the conversion from
 * the graphics library's path type. Most tests parse path text, run one operation and compare the
 * sampled area of the result with a value worked out by hand, since one region can be written as
 * many different contours. Segment types and counts are checked where the structure itself
 * matters, such as curves that must not turn into lines.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "area_test_util.h"
#include "gfx/path.h"
#include "scene/path/area_ops.h"
#include "scene/core/gfx_bridge.h"

namespace svgscene {
namespace {

using area_test::count_curves;
using area_test::sampled_area;

constexpr double kBooleanCommandPi = 3.14159265358979323846;

PathData boolean_command_pd(std::string_view d) { return parse_path_data(d); }

// The two squares share a 50 by 50 corner of 2500. From this follow the union 17500, the
// difference 7500 and the exclusion 15000 used below.
const char* const kSquareA = "M0 0 L100 0 L100 100 L0 100 Z";
const char* const kSquareB = "M50 50 L150 50 L150 150 L50 150 Z";
// A ring: outer square with an inner square running the same way (a hole
// only under even-odd).
const char* const kRingSame = "M0 0 L100 0 L100 100 L0 100 Z M25 25 L75 25 L75 75 L25 75 Z";
// Five-pointed star drawn as one self-intersecting contour: its centre
// pentagon is wound twice.
std::string star() {
  std::string d;
  for (int i = 0; i < 5; ++i) {
    // A step of 4/5 pi, or 144 degrees, skips one corner of the pentagon each time, which makes
    // the contour cross itself. It starts at the top, since y grows downward.
    const double a = -kBooleanCommandPi / 2 + i * 4 * kBooleanCommandPi / 5;
    d += (i == 0 ? "M" : " L") + std::to_string(100 + 100 * std::cos(a)) + " " + std::to_string(100 + 100 * std::sin(a));
  }
  return d + " Z";
}

TEST(PathBoolean, AreasUnderBothFillRules) {
  const double star_nonzero = sampled_area(star(), false);
  const double star_evenodd = sampled_area(star(), true);
  // Without a clear gap between the two readings, the star cases below could pass with the wrong
  // fill rule.
  ASSERT_GT(star_nonzero, star_evenodd + 1000);  // the centre counts only under nonzero
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    int code;
    bool eo_a;
    bool eo_b;
    double area;
  };
  // Code 7 shows that an unknown operation falls back to union. The ring read as nonzero is solid,
  // so removing a 20 by 20 square leaves 9600. Under even-odd its 50 by 50 hole leaves 7500, and
  // the small square lies wholly inside the hole and removes nothing. The star minus its own
  // even-odd reading leaves the centre pentagon.
  const Case cases[] = {
      {"overlap union", kSquareA, kSquareB, kBoolUnion, false, false, 17500},
      {"overlap minus", kSquareA, kSquareB, kBoolMinus, false, false, 7500},
      {"overlap intersect", kSquareA, kSquareB, kBoolIntersect, false, false, 2500},
      {"overlap exclude", kSquareA, kSquareB, kBoolExclude, false, false, 15000},
      {"code 7 is union", kSquareA, kSquareB, 7, false, false, 17500},
      {"identical union", kSquareA, kSquareA, kBoolUnion, false, false, 10000},
      {"identical minus", kSquareA, kSquareA, kBoolMinus, false, false, 0},
      {"identical intersect", kSquareA, kSquareA, kBoolIntersect, false, false, 10000},
      {"identical exclude", kSquareA, kSquareA, kBoolExclude, false, false, 0},
      {"touching union", kSquareA, "M100 0 L200 0 L200 100 L100 100 Z", kBoolUnion, false, false, 20000},
      {"touching intersect", kSquareA, "M100 0 L200 0 L200 100 L100 100 Z", kBoolIntersect, false, false, 0},
      {"corner touch minus", kSquareA, "M100 100 L200 100 L200 200 L100 200 Z", kBoolMinus, false, false, 10000},
      {"coincident edge union", kSquareA, "M0 0 L100 0 L100 50 L0 50 Z", kBoolUnion, false, false, 10000},
      {"coincident edge minus", kSquareA, "M0 0 L100 0 L100 50 L0 50 Z", kBoolMinus, false, false, 5000},
      {"coincident edge intersect", kSquareA, "M50 0 L150 0 L150 100 L50 100 Z", kBoolIntersect, false, false, 5000},
      {"disjoint minus", kSquareA, "M300 0 L400 0 L400 100 L300 100 Z", kBoolMinus, false, false, 10000},
      {"disjoint intersect", kSquareA, "M300 0 L400 0 L400 100 L300 100 Z", kBoolIntersect, false, false, 0},
      {"ring nonzero is solid", kRingSame, "M40 40 L60 40 L60 60 L40 60 Z", kBoolMinus, false, false, 9600},
      {"ring evenodd has a hole", kRingSame, "M40 40 L60 40 L60 60 L40 60 Z", kBoolMinus, true, false, 7500},
      {"ring evenodd union fills the hole", kRingSame, "M25 25 L75 25 L75 75 L25 75 Z", kBoolUnion, true, false,
       10000},
      {"star nonzero with itself", star(), star(), kBoolUnion, false, false, star_nonzero},
      {"star evenodd with itself", star(), star(), kBoolIntersect, true, true, star_evenodd},
      {"star nonzero minus evenodd", star(), star(), kBoolMinus, false, true, star_nonzero - star_evenodd},
  };
  for (const Case& c : cases) {
    const PathData r = path_boolean(boolean_command_pd(c.a), boolean_command_pd(c.b), c.code, c.eo_a, c.eo_b);
    // The margin is 2 plus a thousandth of the area, about 19.5 for 17500, to absorb the sampling
    // error.
    EXPECT_NEAR(sampled_area(r), c.area, 2 + c.area * 1e-3) << c.name;
    // Results are normalised: both rules read the same area.
    EXPECT_NEAR(sampled_area(r, true), sampled_area(r), 2 + c.area * 1e-3) << c.name;
    // The margin above would let an area of almost 2 pass as nothing, so empty results are held to
    // a tighter limit.
    if (c.area == 0) {
      EXPECT_TRUE(r.segs.empty() || sampled_area(r) < 1) << c.name;
    }
  }
}

TEST(PathBoolean, CurvesSurvive) {
  const PathData a = boolean_command_pd("M0 50 A50 50 0 1 1 100 50 A50 50 0 1 1 0 50 Z");
  const PathData b = boolean_command_pd("M60 50 A50 50 0 1 1 160 50 A50 50 0 1 1 60 50 Z");
  const PathData u = path_boolean(a, b, kBoolUnion, false, false);
  // A result flattened to lines would match the area but contain no curves at all.
  EXPECT_GE(count_curves(u), 4);
  // Arcs in the input come back as other curve types, so code that takes these results has no arcs
  // to handle.
  for (const PathSeg& s : u.segs) EXPECT_NE(s.type, SegType::arc);
  // Two discs of radius 50 at distance 60: lens area 2r²acos(d/2r) - (d/2)·sqrt(4r²-d²).
  const double lens = 2 * 2500 * std::acos(0.6) - 30 * std::sqrt(10000 - 3600);
  // The lens is about 4636 - 2400 = 2236, so the union is about 15708 - 2236, close to 13472.
  EXPECT_NEAR(sampled_area(u), 2 * kBooleanCommandPi * 2500 - lens, 15);
  EXPECT_NEAR(sampled_area(path_boolean(a, b, kBoolIntersect, false, false)), lens, 15);
}

TEST(PathBoolean, EmptyAndBrokenInputsGiveNoArea) {
  EXPECT_TRUE(path_boolean(boolean_command_pd(""), boolean_command_pd(""), kBoolUnion, false, false).segs.empty());
  // An empty operand is neutral for a union, while the intersection below has nothing left to
  // share.
  EXPECT_NEAR(sampled_area(path_boolean(boolean_command_pd(kSquareA), boolean_command_pd(""), kBoolUnion, false, false)), 10000, 2);
  EXPECT_TRUE(path_boolean(boolean_command_pd(""), boolean_command_pd(kSquareA), kBoolIntersect, false, false).segs.empty());
  PathData nan = boolean_command_pd(kSquareA);
  // Segment 1 is the first line after the M. The call must merely not throw on such a coordinate;
  // what it returns is not examined.
  nan.segs[1].p1.x = NAN;
  EXPECT_NO_THROW(path_boolean(nan, boolean_command_pd(kSquareB), kBoolUnion, false, false));
}

TEST(FromSkPath, ClosingLinesAndConics) {
  gfx::Path p;
  p.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).close();
  const PathData r = from_sk_path(p);
  // The contour closes from (10,10), away from its start, so an explicit line back to (0,0) is put
  // before the close: move, three lines, close.
  ASSERT_EQ(r.segs.size(), 5u);
  EXPECT_EQ(r.segs[3].type, SegType::line);
  EXPECT_EQ(r.segs[3].p1, (Point{0, 0}));
  EXPECT_EQ(r.segs[4].type, SegType::close);

  gfx::Path circle;
  circle.addCircle(0, 0, 10);
  const PathData c = from_sk_path(circle);
  int quads = 0;
  for (const PathSeg& s : c.segs) {
    EXPECT_NE(s.type, SegType::cubic);
    quads += s.type == SegType::quad;
  }
  EXPECT_EQ(quads, 32);  // four conic quarters, eight quadratics each
  EXPECT_NEAR(sampled_area(c), kBooleanCommandPi * 100, 0.5);
}

TEST(StrokeOutline, WidthsCapsAndRefusals) {
  const PathData seg = boolean_command_pd("M0 0 L10 0");
  // The segment is 10 long and 2 wide, which gives 20. Square caps add 1 by 2 at both ends for 24,
  // and round caps add two half discs of radius 1, which is pi.
  EXPECT_NEAR(sampled_area(stroke_outline(seg, "butt", "miter", 2, 4)), 20, 0.1);
  EXPECT_NEAR(sampled_area(stroke_outline(seg, "square", "miter", 2, 4)), 24, 0.1);
  EXPECT_NEAR(sampled_area(stroke_outline(seg, "round", "miter", 2, 4)), 20 + kBooleanCommandPi, 0.1);
  // The area alone would not show where the caps went; the box shows one unit added at both ends.
  const Rect box = path_bbox(stroke_outline(seg, "square", "miter", 2, 4));
  EXPECT_NEAR(box.xmin, -1, 1e-6);
  EXPECT_NEAR(box.xmax, 11, 1e-6);
  // A closed square stroked 10 wide with miter joins: 110² - 90².
  EXPECT_NEAR(sampled_area(stroke_outline(boolean_command_pd(kSquareA), "butt", "miter", 10, 4)), 12100 - 8100, 2);
  // A bevel cuts a triangle with legs of 5 from the four outer corners, 12.5 apiece.
  EXPECT_NEAR(sampled_area(stroke_outline(boolean_command_pd(kSquareA), "butt", "bevel", 10, 4)), 12100 - 8100 - 4 * 12.5, 2);
  // Zero, negative and non-finite widths give an empty path rather than an error.
  for (double w : {0.0, -1.0, double(NAN), double(INFINITY)}) EXPECT_TRUE(stroke_outline(seg, "butt", "miter", w, 4).segs.empty()) << w;
  EXPECT_TRUE(stroke_outline(boolean_command_pd(""), "butt", "miter", 2, 4).segs.empty());
  // Names are case-sensitive: "Round" is a butt cap.
  EXPECT_NEAR(sampled_area(stroke_outline(seg, "Round", "miter", 2, 4)), 20, 0.1);
}

TEST(PathfinderBlocks, DivideCropTrimMerge) {
  const PathData a = boolean_command_pd(kSquareA), b = boolean_command_pd(kSquareB);
  // The pieces come in a fixed order, with the two unshared parts of 7500 before the overlap of
  // 2500.
  const auto divided = divide_pair(a, false, b, false);
  ASSERT_EQ(divided.size(), 3u);
  EXPECT_NEAR(sampled_area(divided[0]), 7500, 2);
  EXPECT_NEAR(sampled_area(divided[1]), 7500, 2);
  EXPECT_NEAR(sampled_area(divided[2]), 2500, 2);
  // Identical shapes have no unshared parts, so the overlap is the single piece and empty ones are
  // dropped.
  EXPECT_EQ(divide_pair(a, false, a, false).size(), 1u);

  // The last shape serves as the crop area and is not output itself, so a single shape yields
  // nothing.
  EXPECT_TRUE(crop_to_last({a}, {}).empty());
  const PathData far = boolean_command_pd("M500 500 L510 500 L510 510 Z");
  // Of the two shapes under the crop area b, far lies outside it and is dropped, while a keeps the
  // shared 2500.
  const auto cropped = crop_to_last({a, far, b}, {});
  ASSERT_EQ(cropped.size(), 1u);
  EXPECT_NEAR(sampled_area(cropped[0]), 2500, 2);

  // Three stacked overlapping squares, 100 wide, 50 apart diagonally.
  const PathData c = boolean_command_pd("M100 100 L200 100 L200 200 L100 200 Z");
  // Later shapes hide earlier ones: b takes 2500 from a, and c takes 2500 from b. Squares a and c
  // meet at a single point, so nothing more is lost.
  const auto trimmed = trim_hidden({a, b, c}, {});
  ASSERT_EQ(trimmed.size(), 3u);
  EXPECT_NEAR(sampled_area(trimmed[0]), 7500, 2);
  EXPECT_NEAR(sampled_area(trimmed[1]), 7500, 2);
  EXPECT_NEAR(sampled_area(trimmed[2]), 10000, 2);
  // The topmost shape has nothing above it and must come back identical, not just equal in area.
  EXPECT_EQ(trimmed[2], c);
  // Fully hidden shapes give no piece.
  EXPECT_EQ(trim_hidden({b, a, a}, {}).size(), 2u);

  // Same fill, not touching: one entry; empty fills never merge.
  const PathData left = boolean_command_pd("M0 0 L10 0 L10 10 L0 10 Z"), right = boolean_command_pd("M50 0 L60 0 L60 10 L50 10 Z");
  const auto merged = merge_same_fill({left, right, c}, {}, {"red", "red", "blue"});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].key, "red");
  // Two separate 10 by 10 squares end up in one path, so their areas add to 200.
  EXPECT_NEAR(sampled_area(merged[0].path), 200, 1);
  EXPECT_EQ(merged[1].key, "blue");
  const auto unmerged = merge_same_fill({left, right}, {}, {"", ""});
  EXPECT_EQ(unmerged.size(), 2u);
  const auto keyed = merge_same_fill({left, right}, {}, {});
  ASSERT_EQ(keyed.size(), 2u);
  // Without keys, the pieces get distinct generated ones from their index, which keeps them from
  // merging with one another.
  EXPECT_EQ(keyed[1].key, "__piece_1");
}

}  // namespace
}  // namespace svgscene
