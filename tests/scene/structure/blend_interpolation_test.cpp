/*
 * Exercises the interpolation that fills a blend group with steps between neighbouring key shapes.
 * The helpers wrap markup in a group "b", rebuild its steps in a transaction and read back the
 * children, so the tests can compare order, outlines and paint. Geometry and paint both depend on
 * t, which for n steps runs over i / (n + 1). The later tests call the paint lookup, colour mixing
 * and contour resampling directly, to pin down defaults and edge cases that the rebuild relies on.
 */
#include "scene/structure/blend_interpolation.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/core/id_allocator.h"
#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"
#include "util/concat.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;

// Counts generator calls and hands out s1, s2, ...
IdGenerator blend_interpolation_counting_ids(std::shared_ptr<int> calls) {
  // The counter is shared, so copies of the generator continue one sequence and the test can still
  // read the number of calls afterwards. It is incremented first, which makes the first id s1.
  return [calls] { return kb::concat("s", std::to_string(++*calls)); };
}

// Rebuilds the steps of the group "b" in one committed transaction.
int rebuild(Scene& s, int steps, const IdGenerator& ids) {
  // The rebuild writes into a transaction owned by the caller, so the commit happens here, after
  // the step count is known.
  Transaction tx(s, "Rebuild");
  const int n = blend_rebuild_steps(s, tx, nid_of(s, "b"), steps, ids);
  tx.commit();
  return n;
}

std::string blend_doc(std::string_view children) {
  return "<svg><g id=\"L\"><title>1</title><g id=\"b\" data-norv-blendobj=\"1\">" + std::string(children) +
         "</g></g></svg>";
}

// The element children of the blend group: ids, or "step" for a step.
std::vector<std::string> layout(const Scene& s) {
  std::vector<std::string> out;
  // Whitespace between the keys is kept as text nodes, so non-elements are skipped to leave just
  // keys and steps in drawing order.
  for (const Node& c : node_of(s, "b").children)
    if (c.is_element()) out.push_back(is_blend_step(c) ? "step" : get_attr(c, "id"));
  return out;
}

// The pointers refer to nodes held by the scene, so they must be used before the next rebuild
// replaces the steps.
std::vector<const Node*> steps_of(const Scene& s) {
  std::vector<const Node*> out;
  for (const Node& c : node_of(s, "b").children)
    if (is_blend_step(c)) out.push_back(&c);
  return out;
}

TEST(BlendRebuild, ThreeKeysTwoStepsAlternate) {
  Scene s(parse_document(blend_doc(
      R"~(<rect id="k1" width="10" height="10"/> <rect id="k2" x="20" width="10" height="10"/> <rect id="k3" x="40" width="10" height="10"/>)~")));
  auto calls = std::make_shared<int>(0);
  // Two pairs of neighbours with two steps each make 4; the answer is the total for the group, not
  // the number per pair.
  EXPECT_EQ(rebuild(s, 2, blend_interpolation_counting_ids(calls)), 4);
  using V = std::vector<std::string>;
  EXPECT_EQ(layout(s), (V{"k1", "step", "step", "k2", "step", "step", "k3"}));
  const auto st = steps_of(s);
  // Equal spacing: t = 1/3 and 2/3 of the way between neighbouring keys.
  EXPECT_EQ(get_attr(*st[0], "d"), "M 6.66667 0 L 16.6667 0 L 16.6667 10 L 6.66667 10 Z");
  // The fourth step is the second one between k2 and k3, so its left edge is 20 + 20 * 2/3 =
  // 33.3333.
  EXPECT_EQ(get_attr(*st[3], "d"), "M 33.3333 0 L 43.3333 0 L 43.3333 10 L 33.3333 10 Z");
  // Neither key names a fill, yet the step writes the default black explicitly. There is no stroke
  // attribute because the default stroke is none.
  EXPECT_EQ(serialize_node(*st[0]),
            R"~(<path d="M 6.66667 0 L 16.6667 0 L 16.6667 10 L 6.66667 10 Z" id="s1" data-norv-blendobj-step="1" fill="#000000"/>)~");
  EXPECT_EQ(get_attr(*st[3], "id"), "s4");
}

TEST(BlendRebuild, RebuildReplacesEveryStepAndSpendsIdsOfSkippedSteps) {
  // A foreign step marker is deleted too; the text key separates two runs.
  Scene s(parse_document(blend_doc(
      R"~(<rect id="k1" width="10" height="10"/><circle id="old" data-norv-blendobj-step="x" r="1"/><rect id="k2" x="20" width="10" height="10"/><text id="t">x</text><rect id="k3" x="40" width="10" height="10"/>)~")));
  auto calls = std::make_shared<int>(0);
  // Of the neighbouring pairs k1-k2, k2-t and t-k3, only the first can be interpolated, so the
  // total is 3 and not 9.
  EXPECT_EQ(rebuild(s, 3, blend_interpolation_counting_ids(calls)), 3);
  using V = std::vector<std::string>;
  EXPECT_EQ(layout(s), (V{"k1", "step", "step", "step", "k2", "t", "k3"}));
  EXPECT_EQ(*calls, 3);  // pairs with the text key draw no ids
  // Old steps go before new ones are made, so asking for 1 after 3 leaves one step and not four.
  EXPECT_EQ(rebuild(s, 1, blend_interpolation_counting_ids(calls)), 1);
  EXPECT_EQ(layout(s), (V{"k1", "step", "k2", "t", "k3"}));
}

// One key has no neighbour to blend with, but the old steps are still removed. An unknown group id
// also gives 0, and it must do so without drawing an id, as the generator passed there is empty.
TEST(BlendRebuild, FewerThanTwoKeysRemovesStepsAndMakesNone) {
  Scene s(parse_document(blend_doc(R"~(<rect id="k1" width="10" height="10"/><path data-norv-blendobj-step="1" d="M0 0L1 1"/>)~")));
  EXPECT_EQ(rebuild(s, 3, blend_interpolation_counting_ids(std::make_shared<int>(0))), 0);
  EXPECT_EQ(layout(s), std::vector<std::string>{"k1"});
  Transaction tx(s, "x");
  EXPECT_EQ(blend_rebuild_steps(s, tx, 987654, 3, {}), 0);
}

// A rectangle and a circle have different segments, so they cannot be paired point by point. Both
// outlines are resampled to the same number of points and joined by straight lines: one move, then
// lines, then a close.
TEST(BlendRebuild, UnmatchedOutlinesAreResampled) {
  Scene s(parse_document(blend_doc(R"~(<rect id="k1" width="10" height="10"/><circle id="k2" cx="30" cy="5" r="5"/>)~")));
  ASSERT_EQ(rebuild(s, 1, blend_interpolation_counting_ids(std::make_shared<int>(0))), 1);
  const PathData pd = parse_path_data(get_attr(*steps_of(s)[0], "d"));
  ASSERT_GE(pd.segs.size(), 18u);
  EXPECT_EQ(pd.segs.front().type, SegType::move);
  EXPECT_EQ(pd.segs.back().type, SegType::close);
  for (std::size_t i = 1; i + 1 < pd.segs.size(); ++i) EXPECT_EQ(pd.segs[i].type, SegType::line);
  // Both start at their first point: the rectangle's corner (0,0), the
  // circle's rightmost point (35,5).
  EXPECT_NEAR(pd.segs.front().p1.x, 17.5, 1e-3);
  EXPECT_NEAR(pd.segs.front().p1.y, 2.5, 1e-3);
}

// The first key is drawn at y 10 through its transform and the second at y 0, so the middle step
// lies at y 5. The transform is already worked into the coordinates, and a copy on the step would
// apply it twice.
TEST(BlendRebuild, KeyTransformIsAppliedAndStepsCarryNone) {
  Scene s(parse_document(blend_doc(
      R"~(<path id="k1" d="M0 0L10 0" transform="translate(0,10)" stroke="#000"/><path id="k2" d="M0 0L10 0" stroke="#000"/>)~")));
  ASSERT_EQ(rebuild(s, 1, blend_interpolation_counting_ids(std::make_shared<int>(0))), 1);
  const Node& step = *steps_of(s)[0];
  EXPECT_EQ(get_attr(step, "d"), "M 0 5 L 10 5");
  EXPECT_FALSE(find_attr(step, "transform"));
}

struct PaintCase {
  const char* name;
  const char* key1;  // attributes of the first key
  const char* key2;
  int steps;
  // Entry i describes step i, so there may be fewer entries than steps but never more. Items must
  // not be empty, because the check reads their first character.
  std::vector<std::string> want;  // "attr=value" or "!attr" for absence, per step joined by '|'
};

// Numbers and colours are mixed: 255 * 0.5 = 127.5 rounds to 128, hex 80, and a missing
// stroke-width counts as 1, so 1 and 3 give 2. Values that cannot be mixed switch from the first
// key to the second at t = 0.5; with three steps t is 0.25, 0.5 and 0.75, so the second step
// already shows the second key.
TEST(BlendRebuild, PaintOfSteps) {
  const std::vector<PaintCase> cases = {
      {"colours mix", R"~(fill="#FF0000")~", R"~(fill="#0000FF")~", 1, {"fill=#800080"}},
      {"named colours mix", R"~(fill="red")~", R"~(fill="blue")~", 1, {"fill=#800080"}},
      {"paint switches at half", R"~(fill="none")~", R"~(fill="#000000")~", 3,
       {"fill=none", "fill=#000000", "fill=#000000"}},
      {"missing fill is black, missing stroke none", "", R"~(fill="#FFFFFF")~", 1, {"fill=#808080|!stroke"}},
      {"strokes mix", R"~(stroke="#000000")~", R"~(stroke="#FFFFFF" stroke-width="3")~", 1,
       {"stroke=#808080|stroke-width=2|!stroke-opacity"}},
      {"stroke only on one side", "", R"~(stroke="#000" stroke-width="4" stroke-linecap="round")~", 3,
       {"!stroke|!stroke-width", "stroke=#000|stroke-width=4|stroke-linecap=round", "stroke=#000|stroke-width=4"}},
      {"opacities", R"~(opacity="1" fill-opacity="0.2")~", R"~(opacity="0.5" fill-opacity="0.2")~", 1,
       {"opacity=0.75|fill-opacity=0.2"}},
      {"full opacities are not written", R"~(opacity="1")~", R"~(opacity="1px")~", 1, {"!opacity|!fill-opacity"}},
      {"style wins over attribute", R"~(style="fill:#00f" fill="red")~", R"~(style="fill:#00f")~", 1, {"fill=#0000FF"}},
      {"first declaration wins", R"~(style="fill:red;fill:blue")~", R"~(fill="red")~", 1, {"fill=#FF0000"}},
      {"unmixed values come from the second key at half", R"~(fill-rule="evenodd")~", R"~(fill-rule="nonzero")~", 1,
       {"fill-rule=nonzero"}},
      {"number text with unit", R"~(stroke="#000" stroke-width="2px")~", R"~(stroke="#000" stroke-width="4")~", 1,
       {"stroke-width=3"}},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(parse_document(blend_doc(std::string(R"~(<rect id="k1" width="10" height="10" )~") + c.key1 +
                                     R"~(/><rect id="k2" x="20" width="10" height="10" )~" + c.key2 + "/>")));
    // With one pair of keys the total equals the number of steps asked for. The assertion also
    // guards the indexing of `st` below.
    ASSERT_EQ(rebuild(s, c.steps, blend_interpolation_counting_ids(std::make_shared<int>(0))), c.steps);
    const auto st = steps_of(s);
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      std::string_view spec = c.want[i];
      // Takes one item off the front per pass. Without a bar, `substr` with npos takes the whole
      // rest.
      while (!spec.empty()) {
        const std::size_t bar = spec.find('|');
        const std::string_view item = spec.substr(0, bar);
        if (item.front() == '!') {
          EXPECT_FALSE(find_attr(*st[i], item.substr(1))) << "step " << i << " " << item;
        } else {
          const std::size_t eq = item.find('=');
          EXPECT_EQ(get_attr(*st[i], item.substr(0, eq)), item.substr(eq + 1)) << "step " << i;
        }
        // The npos test is needed to end the loop: npos + 1 wraps to 0, which would hand back the
        // same text again.
        spec = bar == std::string_view::npos ? std::string_view{} : spec.substr(bar + 1);
      }
    }
  }
}

// The style scan trims and ignores case in property names, so " Stroke " is found. An empty value
// counts as not set, both in the style, where the attribute is tried next, and in the attribute,
// where the default applies. A property without a default, such as fill-rule, gives an empty
// string.
TEST(BlendPaintValue, DefaultsAndStyleScan) {
  Scene s(parse_document(
      R"~(<svg><rect id="r" style=" Stroke : #abc ; fill:;stroke-width: 2px" fill="red" opacity=""/></svg>)~"));
  const Node& r = node_of(s, "r");
  EXPECT_EQ(blend_paint_value(r, "stroke"), "#abc");
  EXPECT_EQ(blend_paint_value(r, "fill"), "red");  // empty declaration falls through to the attribute
  EXPECT_EQ(blend_paint_value(r, "stroke-width"), "2px");
  EXPECT_EQ(blend_paint_value(r, "opacity"), "1");
  EXPECT_EQ(blend_paint_value(r, "fill-rule"), "");
  Scene t(parse_document(R"~(<svg><rect id="r"/></svg>)~"));
  EXPECT_EQ(blend_paint_value(node_of(t, "r"), "fill"), "#000000");
  EXPECT_EQ(blend_paint_value(node_of(t, "r"), "stroke"), "none");
}

// Channels are rounded to the nearest value: 255 * 0.25 = 63.75 becomes 64, hex 40. If one side is
// not a plain colour, the nearer side's text is returned as written, so "#000" is not expanded to
// six digits, and t = 0.5 already belongs to the second.
TEST(BlendMixColor, ChannelsAndFallbacks) {
  EXPECT_EQ(blend_mix_color("#000", "#FFFFFF", 0.5), "#808080");
  EXPECT_EQ(blend_mix_color("rgb(0, 0, 0)", "white", 0.25), "#404040");
  EXPECT_EQ(blend_mix_color("url(#g)", "#000", 0.49), "url(#g)");
  EXPECT_EQ(blend_mix_color("url(#g)", "#000", 0.5), "#000");
}

TEST(ResampleContour, OpenClosedAndDegenerate) {
  const BlendContour open{{{0, 0}, {10, 0}}, false};
  // An open contour keeps both ends, so the spacing is length / (count - 1) = 10 / 2 = 5.
  const std::vector<Point> o = resample_contour(open, 3);
  EXPECT_EQ(o, (std::vector<Point>{{0, 0}, {5, 0}, {10, 0}}));
  // A closed square is walked around without repeating its start.
  const BlendContour square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true};
  // A closed contour divides by the count instead, 40 / 8 = 5. Point 5 is therefore 25 along the
  // outline, which is (5,10) on the far side, and point 7 stops 5 short of the start.
  const std::vector<Point> c = resample_contour(square, 8);
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[0], (Point{0, 0}));
  EXPECT_EQ(c[1], (Point{5, 0}));
  EXPECT_EQ(c[2], (Point{10, 0}));
  EXPECT_EQ(c[5], (Point{5, 10}));
  EXPECT_EQ(c[7], (Point{0, 5}));
  const BlendContour dot{{{3, 4}, {3, 4}}, false};
  // A contour without length has no spacing to walk, so its point is repeated to fill the
  // requested count.
  EXPECT_EQ(resample_contour(dot, 4), (std::vector<Point>(4, Point{3, 4})));
  EXPECT_TRUE(resample_contour(open, 0).empty());
}

}  // namespace
}  // namespace svgscene
