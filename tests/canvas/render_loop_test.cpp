// The render loop: coalesced requests, the retry schedule of dropped frames
// and the keys of the document picture, on the manual queue and fake clock.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/canvas/canvas_test_support.h"

namespace canvas {
namespace {

using namespace std::chrono_literals;
using test::FakeWindow;
using test::ViewRig;

constexpr char kPlain[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
  <rect x="10" y="10" width="50" height="50" fill="#36c" stroke="#000"/></svg>)";
constexpr char kNonScaling[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
  <rect x="10" y="10" width="50" height="50" fill="none" stroke="#000" vector-effect="non-scaling-stroke"/></svg>)";

TEST(RenderLoop, RequestsInOneTurnDrawOneFrame) {
  ViewRig rig;
  rig.load(kPlain);
  const auto frames = rig->framesDrawn();
  rig->setNeedsRender();
  rig->setNeedsRender();
  rig->setNeedsRender();
  EXPECT_EQ(rig.queue->pendingCount(), 1u);
  rig.queue->runPending();
  EXPECT_EQ(rig->framesDrawn(), frames + 1);
  EXPECT_FALSE(rig->renderScheduled());
}

TEST(RenderLoop, DroppedFramesRetryOnAGrowingScheduleAtMostFortyTimes) {
  ViewRig rig;
  FakeWindow window;
  rig->setPlatform(&window);
  // Without a layer no frame can be presented, so every retry finds nothing
  // to draw into, as with a window that has no drawable.
  rig->teardownRenderBackend();
  const double expected[] = {0.033, 0.066, 0.132, 0.264, 0.5, 0.5};
  for (int i = 0; i < 41; ++i) {
    rig->renderFrameDropped();
    if (i < 40) {
      ASSERT_TRUE(rig->renderRetryArmed()) << i;
      if (i < 6) {
        EXPECT_DOUBLE_EQ(rig->renderRetryDelay(), expected[i]) << i;
      }
      // A drop while armed changes nothing, not even the count.
      const auto count = rig->renderRetryCount();
      rig->renderFrameDropped();
      EXPECT_EQ(rig->renderRetryCount(), count);
      rig.queue->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::duration<double>(rig->renderRetryDelay())));
      EXPECT_FALSE(rig->renderRetryArmed());
    } else {
      EXPECT_FALSE(rig->renderRetryArmed()) << "the forty-first drop arms nothing";
    }
  }
  EXPECT_EQ(rig->renderRetryCount(), 41);
  rig->renderFramePresented();
  EXPECT_EQ(rig->renderRetryCount(), 0);
  EXPECT_DOUBLE_EQ(rig->renderRetryDelay(), 0);
  rig->setPlatform(nullptr);
}

TEST(RenderLoop, AnOccludedWindowGetsNoRetry) {
  ViewRig rig;
  FakeWindow window(2, false);
  rig->setPlatform(&window);
  rig->renderFrameDropped();
  EXPECT_FALSE(rig->renderRetryArmed());
  EXPECT_EQ(rig->renderRetryCount(), 0);
  rig->setPlatform(nullptr);
}

TEST(RenderLoop, APlainDocumentKeepsItsPictureAcrossZooms) {
  ViewRig rig;
  rig.load(kPlain);
  const std::uint64_t epoch = rig->docPictureEpoch();
  for (double z : {0.5, 2.0, 17.0, 0.1}) {
    rig->setZoom(z, {3, 4});
    rig.queue->runPending();
  }
  EXPECT_EQ(rig->docPictureEpoch(), epoch);
}

TEST(RenderLoop, ANonScalingStrokeRecordsAgainOncePerZoomChange) {
  ViewRig rig;
  rig.load(kNonScaling);
  const std::uint64_t epoch = rig->docPictureEpoch();
  rig->setZoom(2, {0, 0});
  rig.queue->runPending();
  EXPECT_EQ(rig->docPictureEpoch(), epoch + 1);
  rig->panByViewDelta({10, 10});  // the unit does not change with a pan
  rig.queue->runPending();
  EXPECT_EQ(rig->docPictureEpoch(), epoch + 1);
}

TEST(RenderLoop, StrokeUnitIsOneScreenPointInWorldUnits) {
  ViewRig rig(100, 100);  // drawable 200 x 200 at scale 2
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"/>)");
  // Fit scale 2 device pixels per unit; zoom 2 gives a camera scale of 4.
  rig->setZoom(2, {0, 0});
  EXPECT_DOUBLE_EQ(rig->cameraMatrix().a, 4);
  EXPECT_DOUBLE_EQ(rig->nonScalingStrokeUnit(), 0.5);
  rig->setPixelPreview(true);
  EXPECT_DOUBLE_EQ(rig->nonScalingStrokeUnit(), 1);
}

TEST(RenderLoop, ChromeOnlyFramesReuseTheContentRaster) {
  ViewRig rig;
  rig.load(kPlain);
  const auto raster = rig->contentRasterizations();
  rig->presentFromCache();
  rig->presentFromCache();
  EXPECT_EQ(rig->contentRasterizations(), raster) << "nothing the content depends on changed";
  rig->setGridVisible(true);
  rig.queue->runPending();
  EXPECT_EQ(rig->contentRasterizations(), raster + 1);
  rig->setZoom(1.5, {0, 0});
  rig.queue->runPending();
  EXPECT_EQ(rig->contentRasterizations(), raster + 2);
}

TEST(RenderLoop, TheLayerShowsThePresentedSurface) {
  ViewRig rig(50, 40);
  FakeWindow window(1);
  rig->setPlatform(&window);
  rig->viewDidChangeBackingProperties();
  rig.load(kPlain);
  ASSERT_NE(rig->cpuLayer(), nullptr);
  ASSERT_NE(rig->cpuLayer()->contents, nullptr);
  EXPECT_EQ(rig->cpuLayer()->contents->width(), 50);
  EXPECT_DOUBLE_EQ(rig->cpuLayer()->contentsScale, 1);
  EXPECT_GT(window.presented, 0);
  rig->setPlatform(nullptr);
}

}  // namespace
}  // namespace canvas
