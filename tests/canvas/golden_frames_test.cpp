// Frames of the canvas compared with reference images, at backing scale 1
// and 2. TAVELLE_UPDATE_GOLDENS=1 rewrites the references.
#include <gtest/gtest.h>

#include <string>

#include "canvas/ruler_view.h"
#include "canvas/view_internal.h"
#include "tests/canvas/canvas_test_support.h"
#include "tests/support/image_compare.h"

namespace canvas {
namespace {

using detail::ViewAccess;
using test::FakeWindow;
using test::ViewRig;

// Couples a canvas view to a fake window of the given backing scale. The window is declared before
// the rig, so it is built first and destroyed last, and the view doesn't outlive the window it
// points to.
struct Golden {
  // The window is attached before the view is told of the backing change, so that its scale is
  // there to be read.
  explicit Golden(double scale) : window(scale) {
    rig->setPlatform(&window);
    rig->viewDidChangeBackingProperties();
  }
  ~Golden() { rig->setPlatform(nullptr); }
  // Sets the zoom to actual size once the document is in, then runs the queued work at once, so
  // that the steps after it start from a settled view.
  void load(const std::string& svg) {
    rig.load(svg);
    rig->zoomActualSize();
    rig.queue->runPending();
  }
  void frame() {
    rig->presentFromCache();
    rig.queue->runPending();
  }
  ::testing::AssertionResult matches(const std::string& name) {
    return test::frame_matches_golden(rig, name, window.windowBackingScale());
  }
  // Turns an id attribute into the scene's numeric node id. The id belongs to the bound document,
  // so it has to be looked up after load().
  std::uint64_t id(const char* s) { return test::nid_of(rig->boundScene()->root(), s); }
  FakeWindow window;
  ViewRig rig{200, 150};
};

// The parameter is the backing scale; matches() passes it on, read from the window, to the golden
// comparison.
class GoldenFrames : public ::testing::TestWithParam<double> {};

// The page is 40 points smaller than the 200 x 150 view in both directions, which leaves room
// around it for the shadow.
constexpr char kPage[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110">
  <rect x="20" y="20" width="60" height="40" fill="#36c"/>
  <circle cx="110" cy="60" r="25" fill="#e33" fill-opacity="0.6"/></svg>)";

TEST_P(GoldenFrames, NothingBoundShowsTheClearAndTheChecker) {
  // No load() here: the frame must be drawable with no document bound.
  Golden g(GetParam());
  g.rig->setTransparencyVisible(true);
  EXPECT_TRUE(g.matches("empty_checker"));
}

TEST_P(GoldenFrames, PageWithShadowAndBorder) {
  Golden g(GetParam());
  g.load(kPage);
  g.rig->setPageMargin(0);
  EXPECT_TRUE(g.matches("page_shadow"));
}

TEST_P(GoldenFrames, TransparencyShowsThroughThePage) {
  Golden g(GetParam());
  g.load(kPage);
  g.rig->setPageMargin(0);
  g.rig->setTransparencyVisible(true);
  EXPECT_TRUE(g.matches("page_checker"));
}

TEST_P(GoldenFrames, GridDropsSubdivisionsBelowTwoPixels) {
  Golden g(GetParam());
  g.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110"/>)");
  g.rig->setPageMargin(0);
  g.rig->setGridVisible(true);
  // Step 10 at one point per unit: majors every 10 pt, vertical minors every
  // 1.25 pt (dropped at scale 1, kept at scale 2 where they are 2.5 px),
  // horizontal minors every 5 pt.
  g.rig->setGridConfigStep(10, 8, 2, false, 0);
  EXPECT_TRUE(g.matches("grid_subdivisions"));
}

TEST_P(GoldenFrames, AMarginTooWideForThePageIsNotDrawn) {
  Golden g(GetParam());
  g.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 60 100"/>)");
  // Two margins of 36 take 72 of a page 60 wide, so no inner box is left, although the height of
  // 100 would still allow one. The second document keeps 120 x 70 inside its margins of 20, and
  // those are drawn.
  g.rig->setPageMargin(36);
  EXPECT_TRUE(g.matches("margin_too_wide"));
  g.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110"/>)");
  g.rig->setPageMargin(20);
  EXPECT_TRUE(g.matches("margin_drawn"));
}

// Lays the circles out 25 to a row, 6 units apart. The 400th sits at (154, 100) with radius 2, so
// they all stay on the 160 x 110 page.
std::string many_circles(int n) {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110"><g id="g">)";
  for (int i = 0; i < n; ++i) {
    const int x = 10 + (i % 25) * 6, y = 10 + (i / 25) * 6;
    s += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"2\" fill=\"#999\"/>";
  }
  return s + "</g></svg>";
}

TEST_P(GoldenFrames, LargeSelectionsShowBoxesInsteadOfOutlines) {
  // Only the group is selected, but its children count towards the limit: 1 + 399 is the last
  // total drawn as outlines, and 1 + 400 the first drawn as boxes.
  for (int circles : {399, 400}) {  // with the group: 400 and 401 elements
    Golden g(GetParam());
    g.load(many_circles(circles));
    g.rig->setPageMargin(0);
    ViewAccess::setSelection(*g.rig, {g.id("g")});
    EXPECT_TRUE(g.matches(circles == 399 ? "edges_400_outlines" : "edges_401_boxes"));
    EXPECT_EQ(g.rig->selectionEdgesAsBoxes(), circles == 400);
  }
}

TEST_P(GoldenFrames, PointTextShowsItsBaselineAndAnchor) {
  Golden g(GetParam());
  g.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110">
    <text id="t" x="20" y="40" font-family="DejaVu Sans" font-size="20">Tavelle</text>
    <text id="a" x="20" y="80" font-family="DejaVu Sans" font-size="14" data-norv-area="120,20">Area</text></svg>)");
  g.rig->setPageMargin(0);
  // Both texts are selected, the plain one and the one with an area attribute, so the reference
  // image fixes how each of them is marked.
  ViewAccess::setSelection(*g.rig, {g.id("t"), g.id("a")});
  EXPECT_TRUE(g.matches("text_baselines"));
}

TEST_P(GoldenFrames, ADraggedVerticalGuideShowsAtTheDraggedX) {
  Golden g(GetParam());
  g.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110">
    <g id="norv_guides_layer"><line id="gv" data-norv-guide="v" x1="30" y1="0" x2="30" y2="110"/>
    <line id="gh" data-norv-guide="h" x1="0" y1="30" x2="160" y2="30"/></g></svg>)");
  g.rig->setPageMargin(0);
  // The drag state is set by hand, without pointer events. The guide is stored at 30 and dragged
  // to 100, so a frame that ignored the override would show it in the wrong place; the horizontal
  // guide isn't part of the drag.
  ViewAccess::guideOverride(*g.rig) = true;
  ViewAccess::guideId(*g.rig) = "gv";
  ViewAccess::guideKind(*g.rig) = "v";
  ViewAccess::guideCoord(*g.rig) = 100;
  EXPECT_TRUE(g.matches("guide_dragged_v"));
  const auto& gv = *svgscene::find_node(g.rig->boundScene()->root(), g.id("gv"));
  EXPECT_EQ(svgscene::get_attr(gv, "x1"), "30") << "the stored guide is unchanged";
}

TEST_P(GoldenFrames, ADuplicatingMoveDrawsTheSelectionTwice) {
  Golden g(GetParam());
  g.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110">
    <rect id="under" x="40" y="30" width="80" height="50" fill="#ccc"/>
    <rect id="m" x="20" y="20" width="40" height="30" fill="#36c"/>
    <rect id="over" x="70" y="60" width="30" height="30" fill="#e33"/></svg>)");
  g.rig->setPageMargin(0);
  ViewAccess::setSelection(*g.rig, {g.id("m")});
  // These flags put the view in the middle of a duplicating move, so that one still frame can be
  // compared.
  ViewAccess::holdLiveArmed(*g.rig) = true;
  ViewAccess::dragMoved(*g.rig) = true;
  ViewAccess::moveDuplicating(*g.rig) = true;
  // The copy lands at 20 + 50, 20 + 40, the very corner where the red rect begins, and also
  // overlaps the grey one. The image therefore shows where the copy falls in the stacking order.
  ViewAccess::ghostDelta(*g.rig) = {50, 40};
  EXPECT_TRUE(g.matches("duplicate_move"));
}

// The suffix becomes part of the test name. A third scale would need a name of its own here, since
// gtest doesn't accept duplicates.
INSTANTIATE_TEST_SUITE_P(Scales, GoldenFrames, ::testing::Values(1.0, 2.0),
                         [](const auto& info) { return info.param == 1.0 ? "x1" : "x2"; });

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

// The photo pixel grid at 800 % (8 points per image pixel) and not at 700 %.
TEST(GoldenPixelGrid, DrawnFromEightPointsPerPixel) {
  for (double ppu : {7.0, 8.0}) {
    auto surface = gfx::Surface::MakeRaster(100, 80);
    surface->getCanvas()->clear(0xFFFFFFFF);
    // The matrix works in device pixels, so 8 points per image pixel become 16. The 4 x 3 image
    // then covers 64 x 48 from (3, 5) and fits the surface whole.
    const svgscene::Mat3 M{ppu * 2, 0, 0, ppu * 2, 3, 5};  // backing scale 2
    draw_photo_pixel_grid(surface->getCanvas(), M, {0, 0, 4, 3}, 2, 100, 80);
    EXPECT_TRUE(tavelle::test::matches_golden(*surface->makeImageSnapshot(),
                                              ppu == 8 ? "canvas/pixel_grid_800.png" : "canvas/pixel_grid_700.png",
                                              3));
  }
}

// Ruler strips: a horizontal one at zoom 1 and a vertical one whose labels
// include -150, stacked one character per line.
TEST(GoldenRuler, HorizontalAndVertical) {
  // Both rulers share this queue, so a single runPending() below draws the two of them.
  auto queue = std::make_shared<kb::ManualQueue>();
  test::FakeWindow window(2);
  NorvSkiaRulerView h(300, 16, queue);
  h.setPlatform(&window);
  h.setHorizontal(true);
  h.viewDidChangeBackingProperties();
  // A world position shows at base + position * zoom, so zero sits 20 points in and the strip runs
  // from -20 to 280.
  h.updateWithBase(20, 1);
  NorvSkiaRulerView v(16, 200, queue);
  v.setPlatform(&window);
  v.viewDidChangeBackingProperties();
  v.updateWithBase(170, 1);  // world -150 sits at 20 points
  queue->runPending();
  EXPECT_TRUE(tavelle::test::matches_golden(*h.surface()->makeImageSnapshot(), "canvas/ruler_horizontal@2x.png", 3));
  EXPECT_TRUE(tavelle::test::matches_golden(*v.surface()->makeImageSnapshot(), "canvas/ruler_vertical@2x.png", 3));
  // Both views let go of the window while it still exists.
  h.setPlatform(nullptr);
  v.setPlatform(nullptr);
}

}  // namespace
}  // namespace canvas
