// Scene queries shared by the canvas tools.
#include <gtest/gtest.h>

#include "canvas/raw_seg_utils.h"
#include "canvas/scene_queries.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/canvas/canvas_test_support.h"

namespace canvas {
namespace {

using svgscene::Point;
using svgscene::Rect;

// Owns the parsed scene and turns the id attributes used in the markup into the numeric nids the
// queries take. node() dereferences the lookup without a check, so it may only be given ids that
// exist in the text.
struct Doc {
  explicit Doc(std::string_view text) : scene(svgscene::parse_document(text)) {}
  const svgscene::Node& root() { return scene.root(); }
  std::uint64_t id(const char* s) { return test::nid_of(scene.root(), s); }
  const svgscene::Node& node(const char* s) { return *svgscene::find_node(scene.root(), id(s)); }
  svgscene::Scene scene;
};

TEST(SceneQueries, PaintOrder) {
  Doc d(R"(<svg><g id="g"><rect id="a"/><rect id="b"/></g><rect id="c"/></svg>)");
  EXPECT_TRUE(norv_paints_above(d.root(), d.id("b"), d.id("a")));
  EXPECT_TRUE(norv_paints_above(d.root(), d.id("a"), d.id("g"))) << "a child paints above its parent";
  EXPECT_FALSE(norv_paints_above(d.root(), d.id("b"), d.id("c"))) << "inside an earlier sibling";
  // The two kinds of absent reference node differ: 0 gives false here, while the unknown nid 999
  // gives true below. An unknown first node gives false.
  EXPECT_FALSE(norv_paints_above(d.root(), d.id("a"), 0));
  EXPECT_FALSE(norv_paints_above(d.root(), d.id("a"), d.id("a")));
  EXPECT_FALSE(norv_paints_above(d.root(), 999, d.id("a")));
  EXPECT_TRUE(norv_paints_above(d.root(), d.id("a"), 999));
}

TEST(SceneQueries, FindByIdAndNodePath) {
  Doc d(R"(<svg id="s"><g id="g"><rect id="a"/><rect/></g></svg>)");
  EXPECT_EQ(norv_find_by_id(d.root(), "a")->nid, d.id("a"));
  // An empty id finds the first element without one (the document node is
  // not an element).
  const svgscene::Node* anon = norv_find_by_id(d.root(), "");
  ASSERT_NE(anon, nullptr);
  EXPECT_TRUE(svgscene::get_attr(*anon, "id").empty());
  std::vector<const svgscene::Node*> chain;
  ASSERT_TRUE(norv_node_path(d.root(), d.id("a"), chain));
  // The chain runs from the root down to the target, both included: document node, svg, g, rect.
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain.back()->nid, d.id("a"));
  chain.clear();
  EXPECT_FALSE(norv_node_path(d.root(), 12345, chain));
  EXPECT_TRUE(chain.empty());
}

// A namespace prefix is ignored, but the rest of the tag is compared with its case, so clippath
// does not match. Gradients do not count as defs-like.
TEST(SceneQueries, DefsLikeTags) {
  EXPECT_TRUE(norv_is_defs_like("svg:clipPath"));
  EXPECT_TRUE(norv_is_defs_like("marker"));
  EXPECT_FALSE(norv_is_defs_like("clippath"));
  EXPECT_FALSE(norv_is_defs_like("linearGradient"));
}

TEST(SceneQueries, SnapPointsAndShapeBoxes) {
  Doc d(R"(<svg><path id="p" d="M0 0 L10 0 Z"/><line id="l" x1="0" y1="0" x2="10" y2="0"/>
           <circle id="c" cx="5" cy="5" r="2"/><polygon id="q" points="1 2 3 4 5"/></svg>)");
  // Closing the path adds no snap point of its own, so two points come from three commands.
  EXPECT_EQ(norv_snap_points(d.node("p")), (std::vector<Point>{{0, 0}, {10, 0}}));
  // The order matters to the comparison: right, left, then larger y and smaller y, each one radius
  // from the centre (5 + 2 = 7, 5 - 2 = 3).
  EXPECT_EQ(norv_snap_points(d.node("c")), (std::vector<Point>{{7, 5}, {3, 5}, {5, 7}, {5, 3}}));
  // The unpaired fifth number yields no point.
  EXPECT_EQ(norv_snap_points(d.node("q")), (std::vector<Point>{{1, 2}, {3, 4}}));
  Rect box;
  EXPECT_FALSE(norv_shape_box(d.node("l"), box)) << "a horizontal line has no height";
  Rect bounds;
  norv_selection_shape_bounds(d.root(), {}, {d.id("l")}, bounds);
  EXPECT_EQ(bounds, (Rect{0, 0, 10, 0})) << "but its ends count in the selection bounds";
}

TEST(SceneQueries, SelectionBoundsGoThroughTransformsAndSkipGuides) {
  Doc d(R"SVG(<svg><g id="g" transform="translate(100 0)"><rect id="r" x="0" y="0" width="10" height="10" transform="scale(2)"/></g>
           <g id="norv_guides_layer"><rect id="gr" x="0" y="0" width="999" height="999"/></g></svg>)SVG");
  Rect b;
  // Selecting the group measures the shape inside it through both transforms: the 10 by 10 rect
  // scales to 20 by 20, then shifts to x 100 to 120. Rect holds two corners, not a size. If the
  // guide rect counted, the box would reach 999.
  norv_selection_shape_bounds(d.root(), {}, {d.id("g"), d.id("gr")}, b);
  EXPECT_EQ(b, (Rect{100, 0, 120, 20}));
}

TEST(SceneQueries, ThreadLinks) {
  Doc d(R"(<svg><text id="t1" data-norv-area="50,50" data-norv-thread-next="#t2"/>
           <text id="t2" data-norv-area="50,50"/><text id="t3" data-norv-thread-next="t3" data-norv-area="1,1"/></svg>)");
  // The link is written as "#t2" here and as a bare "t3" on the third text, so the zero expected
  // for t3 comes from the self-reference, not from the missing hash.
  EXPECT_EQ(norv_thread_next_id(d.root(), d.node("t1")), d.id("t2"));
  EXPECT_EQ(norv_thread_prev_id(d.root(), d.node("t2")), d.id("t1"));
  EXPECT_EQ(norv_thread_next_id(d.root(), d.node("t3")), 0u) << "a link to itself does not count";
  EXPECT_EQ(norv_thread_prev_id(d.root(), d.node("t1")), 0u);
}

// The return value is the upper-case letter even for relative commands, and even when nothing is
// written. The lower-case c with four of its six numbers stays untouched yet still reports C. H
// takes only the x, V only the y, and an arc changes just its last two values.
TEST(RawSegments, SetEndWritesOnlyTheEndPoint) {
  struct Case {
    RawSeg seg;
    RawSeg want;
    char letter;
  } cases[] = {
      {{'C', {1, 2, 3, 4, 5, 6}}, {'C', {1, 2, 3, 4, 9, 9}}, 'C'},
      {{'c', {1, 2, 3, 4}}, {'c', {1, 2, 3, 4}}, 'C'},
      {{'H', {5}}, {'H', {7}}, 'H'},
      {{'V', {5}}, {'V', {8}}, 'V'},
      {{'Z', {}}, {'Z', {}}, 'Z'},
      {{'a', {1, 1, 0, 0, 1, 3, 3}}, {'a', {1, 1, 0, 0, 1, 7, 8}}, 'A'},
  };
  for (Case& c : cases) {
    // Outside the curve cases x and y differ (7 and 8), so writing the wrong coordinate into H, V
    // or the arc would show up.
    const double x = c.letter == 'C' ? 9 : 7, y = c.letter == 'C' ? 9 : 8;
    EXPECT_EQ(norv_seg_set_end(c.seg, x, y), c.letter);
    EXPECT_EQ(c.seg, c.want) << c.letter;
  }
  std::map<std::string, std::string> styles{{"ff", "Inter"}, {"fs", ""}};
  EXPECT_EQ(*norv_style_value(styles, "ff"), "Inter");
  // A key stored with an empty value gives the same null as a key that is absent, so callers
  // cannot tell the two apart.
  EXPECT_EQ(norv_style_value(styles, "fs"), nullptr);
  EXPECT_EQ(norv_style_value(styles, "fw"), nullptr);
}

}  // namespace
}  // namespace canvas
