// The ruler strip and the guide ghost.
#include <gtest/gtest.h>

#include "canvas/ruler_view.h"
#include "tests/canvas/canvas_test_support.h"
#include "tests/support/process_env.h"

namespace canvas {
namespace {

// A step is a distance in document units, so step times zoom gives the points between ticks. At
// zoom 3, 20 units span 60 points where 10 would span only 30. The table also pins both ends: zoom
// 1000 still gets 0.1, and zoom 0.0001 gets 50000 although that spans just 5 points.
TEST(Ruler, MajorStepsKeepFiftyPointsBetweenTicks) {
  struct Case {
    double zoom, step;
  } cases[] = {{1, 50}, {0.01, 5000}, {10, 5}, {1000, 0.1}, {0.0001, 50000}, {3, 20}};
  for (Case c : cases) EXPECT_DOUBLE_EQ(rulerMajorStep(c.zoom), c.step) << c.zoom;
}

// The step decides how many decimals survive, which hides floating-point noise:
// 0.30000000000000004 at step 0.1 reads 0.3. Negative zero loses its sign, and 1000 stays in full
// while -1000 is shortened.
TEST(Ruler, Labels) {
  struct Case {
    double v, d;
    const char* text;
  } cases[] = {
      {0, 50, "0"},          {50, 50, "50"},        {5000, 5000, "5K"},   {10000, 5000, "10K"},
      {1000, 1000, "1000"},  {-1000, 1000, "-1K"},  {2000, 1000, "2K"},   {-150, 50, "-150"},
      {0.30000000000000004, 0.1, "0.3"}, {-0.0, 0.1, "0"}, {1.5, 0.5, "1.5"}, {2, 0.5, "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(rulerLabel(c.v, c.d), c.text) << c.v << " step " << c.d;
}

TEST(Ruler, LabelsKeepTheirDecimalsUnderADecimalCommaLocale) {
  tavelle::test::DecimalCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale";
  EXPECT_EQ(rulerLabel(0.30000000000000004, 0.1), "0.3");
  EXPECT_EQ(rulerLabel(1.25, 0.05), "1.25");
}

TEST(Ruler, RendersOnceForManyRequests) {
  auto queue = std::make_shared<kb::ManualQueue>();
  NorvSkiaRulerView ruler(300, 16, queue);
  ruler.setHorizontal(true);
  ruler.updateWithBase(10, 1);
  ruler.updateWithBase(20, 2);
  // Both updates are queued before this single run, so a second frame would mean that requests are
  // not coalesced.
  queue->runPending();
  EXPECT_EQ(ruler.framesDrawn(), 1u);
  ASSERT_NE(ruler.surface(), nullptr);
  EXPECT_EQ(ruler.surface()->width(), 600);  // no window: scale 2
  // The mask drops the alpha byte, so only the background colour is compared.
  EXPECT_EQ(ruler.surface()->getColor(1, 1) & 0xFFFFFFu, 0x2C2C2Cu);
  EXPECT_FALSE(ruler.hitTest(5, 5));
}

TEST(Ghost, HorizontalLineRoundsHalvesAwayFromZero) {
  auto queue = std::make_shared<kb::ManualQueue>();
  test::FakeWindow window(1);
  NorvSkiaGhostView ghost(100, 100, queue);
  ghost.setPlatform(&window);
  ghost.viewDidChangeBackingProperties();
  // Drains whatever the setup scheduled, so the check after hideGuide can only see a request made
  // by hiding.
  queue->runPending();
  EXPECT_FALSE(ghost.renderScheduled());
  ghost.hideGuide();
  EXPECT_FALSE(ghost.renderScheduled()) << "hiding a hidden ghost asks for nothing";

  // Returns the topmost row of column 50 with any alpha, or -1 when nothing was drawn. At backing
  // scale 1 a row number equals a y in points.
  auto row_of_line = [&](double y) {
    ghost.showGuideKind("h", {50, y}, {0, 0, 100, 100});
    queue->runPending();
    for (int r = 0; r < 100; ++r)
      if ((ghost.surface()->getColor(50, r) >> 24) != 0) return r;
    return -1;
  };
  EXPECT_EQ(row_of_line(10.4), 10);  // line at 10.5 covers pixel row 10
  EXPECT_EQ(row_of_line(10.6), 11);  // line at 11.5
  // The ghost is still horizontal from the calls above, so the first pass also shows that the kind
  // is replaced.
  for (const char* kind : {"v", ""}) {
    ghost.showGuideKind(kind, {20.2, 40}, {0, 0, 100, 100});
    EXPECT_FALSE(ghost.isHorizontal()) << kind;
  }
  ghost.setPlatform(nullptr);
}

}  // namespace
}  // namespace canvas
