// Camera, zoom and navigation of the canvas view.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/canvas/canvas_test_support.h"

namespace canvas {
namespace {

using detail::ViewAccess;
using test::ViewRig;

// The page has the size of the view, so a fitted page has one point per unit and the expected
// values stay simple. The vertical line gives a selection box of zero width.
constexpr char kPage800x600[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 600">
  <rect id="r" x="100" y="100" width="200" height="100" fill="red"/>
  <line id="v" x1="400" y1="100" x2="400" y2="300" stroke="black"/>
</svg>)";

// An 800 x 600 view without a window has backing scale 2 and so a drawable
// of 1600 x 1200 pixels.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.load(kPage800x600); }
  ViewRig rig{800, 600};
};

TEST_F(CameraTest, FitActualSizeAndPercentOnThePageOfTheDrawable) {
  EXPECT_DOUBLE_EQ(rig->backingScale(), 2);
  EXPECT_DOUBLE_EQ(rig->drawableWidth(), 1600);
  // 1600 pixels / 800 units / backing scale 2 = 1.
  EXPECT_DOUBLE_EQ(rig->fitPointsPerUnit(), 1);
  rig->fitPage();
  // Zoom is relative to the exact fit, so fitting the page leaves a margin at 0.9. Here a zoom of
  // 1 is also 100 percent, because the fit is one point per unit.
  EXPECT_DOUBLE_EQ(rig->zoom(), 0.9);
  rig->zoomActualSize();
  EXPECT_DOUBLE_EQ(rig->zoom(), 1);
  EXPECT_DOUBLE_EQ(rig->zoomPercent(), 100);
  rig->setZoomPercent(250);
  EXPECT_NEAR(rig->zoomPercent(), 250, 1e-9);
}

TEST_F(CameraTest, ZoomIsClampedAndStepsStopAtTheLimit) {
  struct Case {
    double asked, stored;
  };
  // The stored zoom stays between 0.1 and 256; a negative request ends at the lower limit.
  for (Case c : {Case{1000, 256}, Case{0.01, 0.1}, Case{3, 3}, Case{-1, 0.1}}) {
    rig->setZoom(c.asked, {0, 0});
    EXPECT_DOUBLE_EQ(rig->zoom(), c.stored) << c.asked;
  }
  rig->setZoom(256, {5, 5});
  int notified = 0;
  rig->callbacks.onCameraChanged = [&] { ++notified; };
  rig->zoomInStep();
  EXPECT_DOUBLE_EQ(rig->zoom(), 256);
  EXPECT_EQ(notified, 0) << "zoom in at the limit changes nothing";
}

TEST_F(CameraTest, ZoomToolClicksHalveAndDoubleAboutTheCentre) {
  rig->setZoom(2, {0, 0});
  const svgscene::Point centreWorld = rig->worldFromView(rig->viewCentrePoint());
  // True halves the zoom and false doubles it, so the three clicks go from 2 to 1, 2 and 4.
  rig->zoomToolClickOut(true);
  EXPECT_DOUBLE_EQ(rig->zoom(), 1);
  rig->zoomToolClickOut(false);
  rig->zoomToolClickOut(false);
  EXPECT_DOUBLE_EQ(rig->zoom(), 4);
  const svgscene::Point after = rig->worldFromView(rig->viewCentrePoint());
  EXPECT_NEAR(after.x, centreWorld.x, 1e-9);
  EXPECT_NEAR(after.y, centreWorld.y, 1e-9);
}

TEST_F(CameraTest, FittingAZeroWidthSelectionUsesATenthOfThePageWidth) {
  ViewAccess::setSelection(*rig, {test::nid_of(rig->boundScene()->root(), "v")});
  // The height decides: 1200/200 = 6 is less than 1600/80 = 20, so the zoom is 6 * 0.9 / 2 = 2.7.
  rig->fitSelection();
  // Box 0 x 200 at (400, 100): width becomes 80; z = min(1200/200, 1600/80) * 0.9 / 2.
  EXPECT_NEAR(rig->zoom(), 6 * 0.9 / 2, 1e-9);
  const svgscene::Point centre = rig->worldFromView(rig->viewCentrePoint());
  EXPECT_NEAR(centre.x, 400, 1e-9);
  EXPECT_NEAR(centre.y, 200, 1e-9);
}

TEST_F(CameraTest, RulerOriginMapsBackToTheWorldOrigin) {
  rig->setZoom(3.5, {17, -40});
  double z = 0, ox = 0, oy = 0;
  ASSERT_TRUE(rig->rulerZoom(&z, &ox, &oy));
  // The ruler origin is in view points, so mapping it back must give world (0, 0) even with a pan.
  const svgscene::Point w = rig->worldFromView({ox, oy});
  EXPECT_NEAR(w.x, 0, 1e-9);
  EXPECT_NEAR(w.y, 0, 1e-9);
  svgscene::Rect page, visible;
  double ppu = 0;
  ASSERT_TRUE(rig->navigatorPageRect(&page, &visible, &ppu));
  EXPECT_DOUBLE_EQ(ppu, z);
  // The view is 800 points wide, so at 3.5 points per unit it shows about 228.6 units.
  EXPECT_NEAR(visible.xmax - visible.xmin, 800 / z, 1e-9);
}

TEST_F(CameraTest, AnchoredZoomPutsTheWorldPointUnderTheViewPoint) {
  // The last value is above the limit of 256, so the anchor must be worked out from the clamped
  // zoom and not the requested one.
  for (double zoom : {0.3, 1.0, 7.25, 300.0}) {
    rig->setZoomAnchored(zoom, {123.5, 456.25}, {30, 500});
    const svgscene::Mat3 M = rig->cameraMatrix();
    const svgscene::Point dev = svgscene::map_point(M, {123.5, 456.25});
    // The camera matrix gives device pixels; dividing by the backing scale of 2 turns them into
    // view points.
    EXPECT_NEAR(dev.x / 2, 30, 1e-9) << zoom;
    EXPECT_NEAR(dev.y / 2, 500, 1e-9) << zoom;
  }
}

TEST_F(CameraTest, AnEmptyPageActsAsOneUnitSquare) {
  ViewAccess::setPage(*rig, 5, 5, 0, 0);
  EXPECT_DOUBLE_EQ(rig->fitPointsPerUnit(), 600);  // min(1200/1, 1600/1) / 2
  const svgscene::Mat3 M = rig->cameraMatrix();
  EXPECT_TRUE(std::isfinite(M.a) && M.a > 0);
  const svgscene::Point c = svgscene::map_point(M, {5.5, 5.5});
  EXPECT_NEAR(c.x, 800, 1e-9);
  EXPECT_NEAR(c.y, 600, 1e-9);
}

TEST_F(CameraTest, EveryCameraChangeNotifiesTheHost) {
  int notified = 0;
  rig->callbacks.onCameraChanged = [&] { ++notified; };
  rig->setZoom(2, {0, 0});
  rig->panByViewDelta({3, 4});
  rig->fitPage();
  // One notification per call: fitPage() changes both zoom and pan but reports once.
  EXPECT_EQ(notified, 3);
  EXPECT_DOUBLE_EQ(rig->pan().x, 0);
}

}  // namespace
}  // namespace canvas
