// Display switches, the recolour preview, guide picking and the ants clock.
#include <gtest/gtest.h>

#include <chrono>

#include "canvas/view_internal.h"
#include "tests/canvas/canvas_test_support.h"

namespace canvas {
namespace {

using namespace std::chrono_literals;
using test::ViewRig;

TEST(DisplayOptions, GridConfigurationIsBroughtIntoRange) {
  ViewRig rig;
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"/>)");
  // Step 0 falls back to 10, the subdivisions 0 and 500 are pulled to 1 and 100, and the negative
  // margin becomes 0.
  rig->setGridConfigStep(0, 0, 500, true, -5);
  EXPECT_DOUBLE_EQ(rig->gridStep(), 10);
  EXPECT_EQ(rig->gridSubdivX(), 1);
  EXPECT_EQ(rig->gridSubdivY(), 100);
  EXPECT_DOUBLE_EQ(rig->gridMargin(), 0);
  // Hidden grid: stored without a frame request.
  rig->setGridConfigStep(25, 4, 4, false, 10);
  EXPECT_DOUBLE_EQ(rig->gridStep(), 25);
  EXPECT_FALSE(rig->renderScheduled());
  rig->setGridVisible(true);
  // Runs the frame that showing the grid may have asked for. Without this, renderScheduled() could
  // still be true from that request and would prove nothing about the next call.
  rig.queue->runPending();
  rig->setGridConfigStep(30, 4, 4, false, 10);
  EXPECT_TRUE(rig->renderScheduled());
}

TEST(DisplayOptions, QualityOutsideTheLevelsBecomesTypical) {
  ViewRig rig;
  for (std::int64_t q : {7, -1, 3}) {
    rig->setDisplayQuality(q);
    EXPECT_EQ(rig->displayQuality(), 1) << q;
  }
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="5" height="5"/></svg>)");
  // The loop above leaves the quality at 1, so setting 2 is a real change, and the epoch must rise
  // by exactly one.
  const auto epoch = rig->docPictureEpoch();
  rig->setDisplayQuality(2);
  rig.queue->runPending();
  EXPECT_EQ(rig->docPictureEpoch(), epoch + 1) << "the picture of the old quality is dropped";
}

TEST(DisplayOptions, RecolourHue180TurnsRedCyanAndKeepsAlpha) {
  // Colours are 0xAARRGGBB. Half a turn of hue takes red to cyan while the alpha byte, FF or 80,
  // stays as it was. In the third case a last argument of 100 takes mid grey to white.
  EXPECT_EQ(recolorPreviewColor(0xFFFF0000u, 180, 0, 0), 0xFF00FFFFu);
  EXPECT_EQ(recolorPreviewColor(0x80FF0000u, 180, 0, 0), 0x8000FFFFu);
  EXPECT_EQ(recolorPreviewColor(0xFF808080u, 0, 0, 100), 0xFFFFFFFFu);
}

TEST(DisplayOptions, RecolourPreviewNeedsASelection) {
  ViewRig rig;
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect id="r" width="5" height="5" fill="red"/></svg>)");
  // With nothing selected the call is refused, so the same call succeeding two lines later depends
  // on the selection alone.
  EXPECT_FALSE(rig->setRecolorPreviewHue(180, 0, 0));
  detail::ViewAccess::setSelection(*rig, {test::nid_of(rig->boundScene()->root(), "r")});
  EXPECT_TRUE(rig->setRecolorPreviewHue(180, 0, 0));
  rig.queue->runPending();
  // The page at world (2, 2) now shows cyan.
  const svgscene::Point dev = svgscene::map_point(rig->cameraMatrix(), {2, 2});
  const auto c = rig->cpuLayer()->contents->getColor(static_cast<int>(dev.x), static_cast<int>(dev.y));
  EXPECT_EQ(c, 0xFF00FFFFu);
}

constexpr char kGuides[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 600">
  <g id="norv_guides_layer">
    <line id="g1" data-norv-guide="v" x1="100" y1="0" x2="100" y2="600"/>
    <line id="g2" data-norv-guide="v" x1="110" y1="0" x2="110" y2="600"/>
    <line id="g3" data-norv-guide="h" x1="0" y1="300" x2="800" y2="300"/>
  </g></svg>)";

TEST(DisplayOptions, GuideHitsPickTheLaterOfEquallyCloseGuides) {
  ViewRig rig;
  rig.load(kGuides);
  rig->zoomActualSize();  // one world unit per view point, page centred
  const svgscene::Mat3 M = rig->cameraMatrix();
  auto view_of = [&](double x, double y) {
    const svgscene::Point d = svgscene::map_point(M, {x, y});
    // The camera matrix yields device pixels, while guideHitAtView() takes view points. The rig
    // has two pixels to a point, hence the halving.
    return svgscene::Point{d.x / 2, d.y / 2};
  };
  std::string id, kind;
  double coord = 0;
  // x = 105 is 5 units from both g1 at 100 and g2 at 110. The tie goes to g2, which comes later in
  // the document.
  ASSERT_TRUE(rig->guideHitAtView(view_of(105, 100), &id, &kind, &coord));
  EXPECT_EQ(id, "g2");
  EXPECT_EQ(kind, "v");
  EXPECT_DOUBLE_EQ(coord, 110);
  ASSERT_TRUE(rig->guideHitAtView(view_of(400, 305), &id, &kind, &coord)) << "exactly 5 points away";
  EXPECT_EQ(id, "g3");
  EXPECT_DOUBLE_EQ(coord, 300);
  // The reach includes its limit: 305 is 5 points from g3 at 300 and hits, while 305.5 is 5.5
  // points away and misses.
  EXPECT_FALSE(rig->guideHitAtView(view_of(400, 305.5), &id, &kind, &coord));
  rig->setGuidesLocked(true);
  EXPECT_FALSE(rig->guideHitAtView(view_of(100, 100), &id, &kind, &coord));
}

TEST(DisplayOptions, AHiddenGuidesLayerYieldsNoHit) {
  ViewRig rig;
  std::string svg = kGuides;
  // Swaps the five characters "<g id" for a tag start with display="none". The first match is the
  // guides group, since the lines inside it start with "<line".
  svg.replace(svg.find("<g id"), 5, "<g display=\"none\" id");
  rig.load(svg);
  rig->zoomActualSize();
  // World (100, 100) lies right on g1, so the miss comes from the hidden layer and not from
  // distance.
  const svgscene::Point d = svgscene::map_point(rig->cameraMatrix(), {100, 100});
  EXPECT_FALSE(rig->guideHitAtView({d.x / 2, d.y / 2}, nullptr, nullptr, nullptr));
}

TEST(DisplayOptions, TheAntsClockStopsOnTheFirstTickAfterTheMarquee) {
  ViewRig rig;
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"/>)");
  detail::ViewAccess::marquee(*rig) = true;
  rig->updateAntsTimer();
  ASSERT_TRUE(rig->antsTimerRunning());
  const auto frames = rig->framesDrawn();
  rig.queue->advance(std::chrono::milliseconds(34));
  EXPECT_GT(rig->framesDrawn(), frames) << "a tick asks for a frame";
  detail::ViewAccess::marquee(*rig) = false;
  // Clearing the flag doesn't stop the clock by itself. The next tick sees that the marquee is
  // gone and doesn't schedule another, which leaves the queue empty.
  rig.queue->advance(std::chrono::milliseconds(34));
  EXPECT_FALSE(rig->antsTimerRunning());
  EXPECT_EQ(rig.queue->pendingCount(), 0u);
}

TEST(DisplayOptions, AntsTravelOneCycleEveryHalfSecond) {
  ViewRig rig;
  rig.queue->clock().advance(std::chrono::seconds(100));  // a whole number of cycles
  const float p0 = rig->antsPhaseForCycle(5);
  rig.queue->clock().advance(std::chrono::milliseconds(125));
  // 125 ms is a quarter of the half-second cycle. A cycle for dash length 5 is 2 * 5 = 10 units
  // long, so the phase moves by 2.5. Starting on a whole cycle keeps it from wrapping between the
  // two readings.
  EXPECT_NEAR(rig->antsPhaseForCycle(5) - p0, 2 * 5 * 0.25, 1e-3);
}

}  // namespace
}  // namespace canvas
