// Pencil, spray and eraser capture: brush widths, the spray's timed
// emission on the fake clock, event times, and the scatter generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canvas/tools/stroke_capture.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {
namespace {

using svgscene::Point;

TEST(BrushWidths, InvalidWidthsSelectTheDefault) {
  ScriptRig s;
  s.load("");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double w : {0.0, -1.0, nan, std::numeric_limits<double>::infinity()}) {
    // Valid widths are set first on every pass, so a bad value that was merely ignored would leave
    // 33 and 44 in place and fail the checks.
    s.view().setSprayBrushWidth(33);
    s.view().setEraserBrushWidth(44);
    s.view().setSprayBrushWidth(w);
    s.view().setEraserBrushWidth(w);
    EXPECT_EQ(s.view().effectiveBrushDiameterForTool("spray"), 10) << w;
    EXPECT_EQ(s.view().effectiveBrushDiameterForTool("eraser"), 20) << w;
  }
  // The pencil has no brush width, and 0 says so.
  EXPECT_EQ(s.view().effectiveBrushDiameterForTool("fhpath"), 0);
  s.view().setEraserBrushWidth(30);
  EXPECT_EQ(s.view().effectiveBrushDiameterForTool("eraser"), 30);
}

TEST(BrushWidths, RingOnlyBetween3And124Points) {
  // The size is diameter times the second argument divided by the third: 20 * 6.5 / 1 = 130, above
  // the upper limit.
  EXPECT_EQ(tools::brush_ring_points(20, 6.5, 1), 0) << "130 points: the drawn ring instead";
  EXPECT_EQ(tools::brush_ring_points(20, 0.1, 1), 0) << "2 points";
  // 20 * 2 / 2 = 20, so the two scales cancel out.
  EXPECT_DOUBLE_EQ(tools::brush_ring_points(20, 2, 2), 20);
  // A divisor of 0 must yield no ring rather than an infinite size.
  EXPECT_EQ(tools::brush_ring_points(20, 1, 0), 0);
}

// Golden dots, computed apart from the code: index 7 times 2654435761
// passes 2^32, so the seed only matches with 32-bit wraparound.
TEST(SprayScatter, GoldenList) {
  // The expected first three dots for one index, with angles in radians and factors between 0 and
  // 1.
  struct Golden {
    std::size_t index;
    double angle[3], factor[3];
  };
  // For index 7 the product is 18581050327, which wraps to 1401181143 in 32 bits. Index 1 stays
  // below the limit, so the pair covers both situations.
  const Golden golden[] = {
      {1, {1.5027390370784615, 1.8673620758801615, 4.497550402055561},
       {0.06478426859365131, 0.981833886804027, 0.7768490237790481}},
      {7, {1.3297628543718558, 5.254934316215653, 2.2681576250235387},
       {0.7903252119955365, 0.8766343316822113, 0.8436583009976035}},
  };
  for (const Golden& g : golden) {
    // Room for eight dots, of which the first three are compared.
    tools::SprayDot dots[8];
    tools::spray_scatter(g.index, dots);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(dots[k].angle, g.angle[k], 1e-12) << g.index << " dot " << k;
      EXPECT_NEAR(dots[k].factor, g.factor[k], 1e-12) << g.index << " dot " << k;
    }
  }
}

// Records what the three stroke callbacks hand over. They share one call counter, so a test can
// tell that nothing at all was reported, whichever tool was active.
class StrokeScript : public ::testing::Test {
 protected:
  void SetUp() override {
    s.load(R"(<rect data-norv-nid="1" x="300" y="250" width="5" height="5"/>)");
    auto& cb = s.view().callbacks;
    cb.onNativePencilStroke = [this](const PointList& p, const std::vector<double>& t, double z) {
      pencil = p;
      times = t;
      zoom = z;
      ++calls;
    };
    cb.onNativeSprayStroke = [this](const PointList& p) {
      spray = p;
      ++calls;
    };
    cb.onNativeEraseStroke = [this](const PointList& p) {
      erase = p;
      ++calls;
    };
  }
  // An event at a scene point with a time chosen by the test, so that recorded times can be
  // compared exactly.
  MouseEvent ev(Point w, double t) {
    MouseEvent e = s.at(w);
    e.timestamp = t;
    return e;
  }
  ScriptRig s;
  PointList pencil, spray, erase;
  std::vector<double> times;
  // Starts at 0, a zoom the view does not report in these tests, so reading 1 later shows that the
  // callback set it.
  double zoom = 0;
  int calls = 0;
};

TEST_F(StrokeScript, PencilTimesComeFromEvents) {
  s.view().setActiveTool("fhpath");
  s.view().mouseDown(ev({10, 10}, 100.5));
  s.view().mouseDragged(ev({12, 10}, 100.6));
  s.view().mouseDragged(ev({12, 10}, 100.7));  // no minimum distance
  // The release at 100.8 adds no point: the stroke keeps the press and the two drags.
  s.view().mouseUp(ev({12, 10}, 100.8));
  ASSERT_EQ(pencil.size(), 3u);
  EXPECT_EQ(times, (std::vector<double>{100.5, 100.6, 100.7}));
  EXPECT_EQ(zoom, 1);
  EXPECT_TRUE(s.view().strokeCapture().points.empty());

  s.click({30, 30});
  // The count is still the one from the stroke above.
  EXPECT_EQ(calls, 1) << "a pencil click hands nothing over";
}

TEST_F(StrokeScript, SprayEmitsEighteenTimesASecond) {
  s.view().setActiveTool("spray");
  s.press({10, 10});
  // Emissions come every 1/18 s, about 0.056 s. By 0.25 s four have come, the fifth being due at
  // 0.278 s, so the wait ends well between two ticks.
  s.wait(0.25);
  s.dragTo({50, 10});  // the timer sprays where the pointer is now
  s.wait(0.27);        // held 0.52 s in all
  s.release({50, 10});
  // 0.52 * 18 = 9.36, so nine emissions plus the press point. Indices 0 to 4 fall before the move
  // and 5 onward after it.
  ASSERT_EQ(spray.size(), 10u) << "the press point and nine emissions";
  EXPECT_EQ(spray[0], (std::pair<double, double>{10, 10}));
  EXPECT_EQ(spray[4], (std::pair<double, double>{10, 10}));
  EXPECT_EQ(spray[5], (std::pair<double, double>{50, 10}));
  EXPECT_FALSE(s.view().strokeCapture().sprayTimerRunning);
  // If the timer rescheduled itself after the release, the count of queued work would differ or
  // more points would come during the next second.
  const std::size_t pending = s.rig.queue->pendingCount();
  s.wait(1);
  EXPECT_EQ(s.rig.queue->pendingCount(), pending) << "the timer stopped at the release";

  s.click({0, 0});
  EXPECT_EQ(spray.size(), 1u) << "a spray click hands over its one point";
}

TEST_F(StrokeScript, SprayTimerStopsOnToolChange) {
  s.view().setActiveTool("spray");
  s.press({10, 10});
  // Long enough for one emission at about 0.056 s, so the timer has really run when the tool
  // changes without a release.
  s.wait(0.1);
  s.view().setActiveTool("select");
  EXPECT_FALSE(s.view().strokeCapture().sprayTimerRunning);
  // Counted after the change of tool, so the comparison below sees only what a leftover timer
  // would add.
  const std::size_t n = s.view().strokeCapture().points.size();
  s.wait(0.5);
  EXPECT_EQ(s.view().strokeCapture().points.size(), n);
}

TEST_F(StrokeScript, EraserHandsOverItsStroke) {
  s.view().setActiveTool("eraser");
  // Moves without a press: the hover position alone must be known, as the brush outline needs it
  // before a stroke begins.
  s.view().mouseMoved(s.at({5, 5}));
  EXPECT_TRUE(s.view().strokeCapture().eraserHoverValid);
  s.drag({10, 10}, {40, 10});
  EXPECT_EQ(erase.size(), 5u);
  EXPECT_TRUE(pencil.empty());
  s.view().setActiveTool("select");
  EXPECT_FALSE(s.view().strokeCapture().eraserHoverValid);
}

// A stroke through a real model undoes to the original bytes.
TEST_F(StrokeScript, PencilThroughTheModelUndoes) {
  const std::string before = *s.model->serializeMaster();
  // Replaces the recorder with one that writes to the model. The view hands over number pairs and
  // the model takes points, hence the conversion, and the commit is announced after the write.
  s.view().callbacks.onNativePencilStroke = [&](const PointList& p, const std::vector<double>& t, double z) {
    std::vector<Point> pts;
    for (auto& q : p) pts.push_back({q.first, q.second});
    ASSERT_TRUE(s.model->masterPencilStroke(pts, t, std::nullopt, z));
    s.view().fireMasterCommit();
  };
  s.view().setActiveTool("fhpath");
  s.drag({10, 10}, {90, 60}, 0, 8);
  // Without this check the comparison after the undo would also pass for a stroke that was never
  // written.
  EXPECT_NE(*s.model->serializeMaster(), before);
  s.view().undo();
  s.rig.queue->runPending();
  EXPECT_EQ(*s.model->serializeMaster(), before);
}

}  // namespace
}  // namespace canvas::test
