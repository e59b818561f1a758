/*
 * Runs the corner rounding, roughening and trimming effects on small scenes and checks the path
 * data they leave behind. Each selection call takes the scene, the target nids, its parameters and
 * an id generator, and reports through EffectResult whether it succeeded, how many elements
 * changed or were skipped, and which nids result. A successful call is one undo step, so the tests
 * compare the whole scene text before the edit and after undo. Refused calls must leave both the
 * text and the undo history alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/effects/round_corners.h"
#include "scene/effects/roughen.h"
#include "scene/effects/trim_path.h"
#include "scene/path/path_effect_adapters.h"
#include "tests/scene/effects/effects_test_util.h"

namespace svgscene {
namespace {

using test::d_of;
using test::id_gen;
using test::ids_of;
using test::letters;
using test::nid_of;
using test::node_of;
using test::text_of;

constexpr const char* kOutlineEffectsSquare = "M0 0 L100 0 L100 100 L0 100 Z";

TEST(RoundCorners, RectGetsRxAndKeepsRy) {
  Scene s(parse_document(R"(<svg><rect id="r" width="50" height="50" ry="5"/></svg>)"));
  const std::string before = text_of(s);
  const EffectResult r = round_corners_selection(s, ids_of(s, {"r"}), 10, id_gen(s));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.nids, ids_of(s, {"r"}));
  EXPECT_EQ(get_attr(node_of(s, "r"), "rx"), "10");
  // Only rx is written, so an ry that is already there keeps its value and the corners become
  // elliptical, 10 by 5.
  EXPECT_EQ(get_attr(node_of(s, "r"), "ry"), "5");
  EXPECT_EQ(s.undoLabel(), "Round Corners");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(RoundCorners, StraightPathRoundedUpToHalfTheEdge) {
  struct Case {
    double radius;
    const char* expected_start;
  };
  // Each corner turns into a Q whose control point is the old corner and whose ends lie one radius
  // away along the edges. With 80 on edges of 100 the distance is cut to 50, so neighbouring
  // curves meet at the midpoint and the L between them has no length. The path now starts on the
  // closing edge, because the first corner is rounded too.
  const Case cases[] = {
      {10, "M0.000,10.000Q0.000,0.000 10.000,0.000L90.000,0.000Q100.000,0.000 100.000,10.000"},
      {80, "M0.000,50.000Q0.000,0.000 50.000,0.000L50.000,0.000Q100.000,0.000 100.000,50.000"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(std::string(R"(<svg><path id="p" d=")") + kOutlineEffectsSquare + R"("/></svg>)"));
    const EffectResult r = round_corners_selection(s, ids_of(s, {"p"}), c.radius, id_gen(s));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.changed, 1);
    const auto& d = get_attr(node_of(s, "p"), "d");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(d.rfind(c.expected_start, 0), 0u) << d;
    EXPECT_EQ(d.back(), 'Z');
  }
}

TEST(RoundCorners, CurvesUseCornerEffectAndShapesBecomePaths) {
  Scene s(parse_document(
      R"(<svg><path id="c" d="M0 0 L50 0 L50 50 C30 60 10 60 0 50"/>)"
      R"(<g id="g"><polygon id="pg" points="0,0 40,0 40,40" fill="blue" stroke="red"/><line id="l" x1="0" y1="0" x2="9" y2="9"/></g>)"
      R"(<ellipse id="e" rx="5" ry="3"/></svg>)"));
  const std::string before = text_of(s);
  // An ellipse alone: nothing to round.
  EffectResult r = round_corners_selection(s, ids_of(s, {"e"}), 10, id_gen(s));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_FALSE(s.canUndo());

  r = round_corners_selection(s, ids_of(s, {"c", "g", "e"}), 5, id_gen(s));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.changed, 3);
  EXPECT_EQ(r.skipped, 1);
  // The group is replaced in the result by its two children, giving c, pg, l and e in that order.
  // The skipped ellipse is still listed, though not counted as changed.
  ASSERT_EQ(r.nids.size(), 4u);
  // The corner effect rounds only the join between the two lines.
  const PathData curved = d_of(s, nid_of(s, "c"));
  EXPECT_EQ(letters(curved), "MLQLC");
  // The polygon became a path at its place, keeping paint and id.
  const Node& g = node_of(s, "g");
  ASSERT_EQ(g.children.size(), 2u);
  const Node& pg = g.children[0];
  EXPECT_EQ(pg.name, "path");
  EXPECT_EQ(pg.nid, r.nids[1]);
  EXPECT_EQ(get_attr(pg, "id"), "pg");
  EXPECT_EQ(get_attr(pg, "fill"), "blue");
  EXPECT_EQ(get_attr(pg, "stroke"), "red");
  EXPECT_FALSE(find_attr(pg, "points"));
  // Three Q for the three corners, two L between them, and Z draws the remaining edge.
  EXPECT_EQ(letters(parse_path_data(get_attr(pg, "d"))), "MQLQLQZ");
  // A line keeps its points but is now a path.
  const Node& line = g.children[1];
  EXPECT_EQ(line.name, "path");
  EXPECT_EQ(letters(parse_path_data(get_attr(line, "d"))), "ML");
  EXPECT_EQ(r.nids[3], nid_of(s, "e"));

  EXPECT_FALSE(round_corners_selection(s, ids_of(s, {"c"}), 0, id_gen(s)).ok);
  EXPECT_FALSE(round_corners_selection(s, ids_of(s, {"c"}), NAN, id_gen(s)).ok);
  // One undo is enough, so the two refused calls with radius 0 and NaN added no step of their own.
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(Roughen, ClosedDeterministicAndTranslationInvariant) {
  Scene s(parse_document(
      R"(<svg><path id="a" d="M0 0 L100 0 L100 50"/><path id="b" d="M300 200 L400 200 L400 250"/>)"
      R"(<path id="c" d="M0 0 L100 0 L100 50"/></svg>)"));
  const std::string before = text_of(s);
  const EffectResult r = roughen_selection(s, ids_of(s, {"a", "b"}), 5, 3, 42, id_gen(s));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.changed, 2);
  EXPECT_EQ(s.undoLabel(), "Roughen");
  const PathData a = d_of(s, nid_of(s, "a"));
  const PathData b = d_of(s, nid_of(s, "b"));
  // The closed outline is 100 + 50 + about 112 units long, so pieces of 5 give roughly 52
  // segments.
  ASSERT_GT(a.segs.size(), 20u);
  EXPECT_EQ(a.segs.back().type, SegType::close);  // an open outline comes back closed
  ASSERT_EQ(a.segs.size(), b.segs.size());
  for (std::size_t i = 0; i < a.segs.size(); ++i) {
    // b is a moved by (300, 200), and the same offset must hold for each roughened point. A close
    // segment carries no moved point, so its difference is 0.
    EXPECT_NEAR(b.segs[i].p1.x - a.segs[i].p1.x, a.segs[i].type == SegType::close ? 0 : 300, 1e-3);
    EXPECT_NEAR(b.segs[i].p1.y - a.segs[i].p1.y, a.segs[i].type == SegType::close ? 0 : 200, 1e-3);
  }
  // The same seed on the same outline again gives the same text; another
  // seed differs.
  ASSERT_TRUE(roughen_selection(s, ids_of(s, {"c"}), 5, 3, 42, id_gen(s)).ok);
  EXPECT_EQ(get_attr(node_of(s, "c"), "d"), get_attr(node_of(s, "a"), "d"));
  EXPECT_NE(path_data_to_string(roughen_outline(parse_path_data("M0 0 L100 0 L100 50"), 5, 3, 43)),
            get_attr(node_of(s, "a"), "d"));
  // Two undos cover three changed paths, since a and b were roughened in a single call.
  s.undo();
  s.undo();
  EXPECT_EQ(text_of(s), before);
  // Bad parameters are refused before the targets are looked at, so none counts as skipped.
  for (auto [seg, dev] : {std::pair{0.0, 1.0}, {5.0, 0.0}, {-1.0, 1.0}, {NAN, 1.0}}) {
    const EffectResult bad = roughen_selection(s, ids_of(s, {"a"}), seg, dev, 1, id_gen(s));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.skipped, 0);
  }
  // Contours shorter than three segment lengths (closing edge included) keep
  // their shape, closed.
  EXPECT_EQ(letters(roughen_outline(parse_path_data("M0 0 L6 0"), 5, 3, 1)), "MLZ");
  const PathData mixed = roughen_outline(parse_path_data("M0 0 L30 0 L30 30 Z M50 50 L52 50"), 3, 1, 1);
  // There is one letter per segment, so positions in this string also index mixed.segs below. The
  // second contour measures 4 units with its way back, under the limit of 9, and stays as it was.
  const std::string kinds = letters(mixed);
  ASSERT_GT(kinds.size(), 20u);
  EXPECT_EQ(kinds.substr(kinds.size() - 4), "ZMLZ");
  EXPECT_EQ(mixed.segs[kinds.size() - 3].p1, (Point{50, 50}));
  EXPECT_EQ(mixed.segs[kinds.size() - 2].p1, (Point{52, 50}));
  // A very long contour gets at most 100000 points (longer pieces) instead
  // of being refused.
  const PathData capped = roughen_outline(parse_path_data("M0 0 L500000 0"), 1, 0.5, 1);
  EXPECT_GE(capped.segs.size(), 100000u);
  EXPECT_LE(capped.segs.size(), 100002u);  // 100000 points, the way back to the first, close
  // Segment lengths the discrete effect refuses skip the target.
  const EffectResult tiny = roughen_selection(s, ids_of(s, {"a"}), 1.0 / 8192, 1, 1, id_gen(s));
  EXPECT_FALSE(tiny.ok);
  EXPECT_EQ(tiny.skipped, 1);
  EXPECT_EQ(text_of(s), before);
}

TEST(TrimPath, KeepsRangeOrComplement) {
  struct Case {
    double start, stop;
    bool complement;
    double length;  // kept length of the 400-unit square outline
    Rect box;
  };
  // Start and stop are fractions of the outline's length: 0.25 to 0.75 is 100 to 300 of 400 units.
  // The complement keeps 0 to 100 and 300 to 400, again 200 units. A start of -1 acts as 0.
  const Case cases[] = {
      {0.25, 0.75, false, 200, {0, 0, 100, 100}},  // two middle edges: (100,0) to (0,100)
      {0.25, 0.75, true, 200, {0, 0, 100, 100}},
      {0, 0.25, false, 100, {0, 0, 100, 0}},
      {-1, 0.5, false, 200, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Scene s(parse_document(std::string(R"(<svg><path id="p" d=")") + kOutlineEffectsSquare + R"("/></svg>)"));
    const EffectResult r = trim_selection(s, ids_of(s, {"p"}), c.start, c.stop, c.complement, id_gen(s));
    ASSERT_TRUE(r.ok);
    const PathData out = d_of(s, nid_of(s, "p"));
    EXPECT_NEAR(path_length(out), c.length, 1e-6);
    const Rect box = path_bbox(out);
    EXPECT_NEAR(box.xmin, c.box.xmin, 1e-9);
    EXPECT_NEAR(box.ymax, c.box.ymax, 1e-9);
    // The output is open even where the kept pieces meet at the old start point.
    for (const PathSeg& seg : out.segs) EXPECT_NE(seg.type, SegType::close);
    EXPECT_EQ(s.undoLabel(), "Trim Path");
  }
  Scene s(parse_document(std::string(R"(<svg><path id="p" d=")") + kOutlineEffectsSquare + R"("/></svg>)"));
  // Keeping the full range or cutting out an empty one would change nothing, so both report
  // failure, as NaN does.
  EXPECT_FALSE(trim_selection(s, ids_of(s, {"p"}), 0, 1, false, id_gen(s)).ok);
  EXPECT_FALSE(trim_selection(s, ids_of(s, {"p"}), 0.5, 0.5, true, id_gen(s)).ok);
  EXPECT_FALSE(trim_selection(s, ids_of(s, {"p"}), NAN, 0.5, false, id_gen(s)).ok);
  EXPECT_FALSE(s.canUndo());
}

}  // namespace
}  // namespace svgscene
