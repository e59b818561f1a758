/*
 * Drives the GPU window controller with a real Skia view and ruler container but a fake window,
 * which only records what it is told. View, rulers and controller share one manual queue, so
 * delays pass only when a test advances it. The tests follow a pushed SVG through its
 * quarter-second delay into the view's scene, then check the label, the window's position and the
 * title after a zoom change.
 */
#include "app/window/gpu_window_controller.h"

#include <gtest/gtest.h>

#include "app/window/ruler_container.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "util/concat.h"
#include "util/manual_queue.h"

namespace {

using namespace std::chrono_literals;

struct FakeGPUWindow : NorvGPUWindowPort {
  bool visible = false;
  // The value -1 means not placed yet. A test can put it back to find out whether setFrameTopLeft
  // is called again.
  double x = -1, y = -1;
  std::string title, label;
  bool labelHidden = true;
  int shown = 0;
  bool isVisible() const override { return visible; }
  void setFrameTopLeft(double nx, double ny) override {
    x = nx;
    y = ny;
  }
  double frameHeight() const override { return 640; }
  void showAndFocus() override {
    visible = true;
    ++shown;
  }
  void setTitle(const std::string& t) override { title = t; }
  void setLabel(const std::string& t, bool hidden) override {
    label = t;
    labelHidden = hidden;
  }
};

std::string page(const std::string& id, const std::string& extra = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 100\"><rect id=\"" + id +
         "\" width=\"10\" height=\"10\"/>" + extra + "</svg>";
}

struct GPUWindowRig : ::testing::Test {
  // Members are built in the order they are declared, and each of the next three uses earlier
  // ones, so this order has to stay.
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  // The clock pointer shares ownership with the queue while pointing at the clock inside it, so
  // the queue lives as long as the clock is held.
  std::shared_ptr<canvas::NorvSkiaView> view = std::make_shared<canvas::NorvSkiaView>(
      900, 640, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  NorvGPURulerContainerView rulers{view, queue};
  NorvGPUWindowController c{rulers, queue};
  FakeGPUWindow window;
  void SetUp() override { c.setWindow(&window); }
  bool loaded(const std::string& id) {
    const svgscene::Scene* s = view->boundScene();
    if (!s) return false;
    bool found = false;
    // Once the id is found the visitor returns false. No later visit can undo a match, because
    // found is only ever set to true.
    svgscene::walk_preorder(s->root(), [&](const svgscene::Node& n, std::size_t) {
      if (n.is_element() && svgscene::get_attr(n, "id") == id) found = true;
      return !found;
    });
    return found;
  }
};

TEST_F(GPUWindowRig, ABurstOfPushesLoadsOnlyTheLastAQuarterSecondLater) {
  c.scheduleSVG(page("dropped"));
  EXPECT_FALSE(c.pendingSVG()) << "a hidden window takes no pushes";
  c.showBeside(std::nullopt);
  for (int i = 1; i <= 5; ++i) {
    c.scheduleSVG(page(kb::concat("p", std::to_string(i))));
    queue->advance(20ms);
  }
  EXPECT_FALSE(loaded("p5"));
  // The last push came at 80 ms and the loop ended at 100 ms, so 20 ms of the wait are already
  // spent. This step reaches 249 ms after that push, and the next one 251 ms.
  queue->advance(249ms - 20ms);
  EXPECT_FALSE(loaded("p5")) << "not before 0.25 s after the last push";
  queue->advance(2ms);
  EXPECT_TRUE(loaded("p5"));
  EXPECT_FALSE(c.pendingSVG());

  c.scheduleSVG(page("late"));
  c.windowWillClose();
  queue->advance(1s);
  EXPECT_FALSE(loaded("late")) << "closing drops the pending text";
}

TEST_F(GPUWindowRig, UnrenderedLabelCountsWithoutAPluralForOne) {
  EXPECT_EQ(NorvGPUWindowController::unrenderedLabel(1), "  1 element not rendered (beta)  ");
  EXPECT_EQ(NorvGPUWindowController::unrenderedLabel(3), "  3 elements not rendered (beta)  ");
  c.showBeside(std::nullopt);
  c.loadSVGNow(page("a"));
  queue->advance(300ms);
  EXPECT_TRUE(window.labelHidden) << "nothing unrendered hides the label";
}

TEST_F(GPUWindowRig, OpensBesideTheMainWindowAndTitlesFollowTheZoom) {
  c.showBeside(NorvWindowFrame{600, 80, 400, 700});
  // The main window starts at 600 and is 400 wide, so its right edge is 1000, and a gap of 12
  // gives 1012. The top is taken over as it is, although the heights differ.
  EXPECT_EQ(window.x, 1012);
  EXPECT_EQ(window.y, 80);
  window.x = -1;
  c.showBeside(NorvWindowFrame{0, 0, 100, 100});
  EXPECT_EQ(window.x, -1) << "a window already showing stays where it is";
  // The second call did not move the window but still brought it forward.
  EXPECT_EQ(window.shown, 2);

  std::vector<std::optional<std::int64_t>> asked;
  c.titleComposer = [&](const std::string& name, std::optional<std::int64_t> zoom) {
    asked.push_back(zoom);
    return name + " @ " + (zoom ? std::to_string(*zoom) : std::string("stored"));
  };
  c.displayName = "doc.svg";
  c.synchronizeWindowTitle();
  EXPECT_EQ(window.title, "doc.svg @ stored") << "no zoom before a drawing is shown";
  c.loadSVGNow(page("a"));
  view->setZoomPercent(250);
  // The title is read only after the queued work has run, and synchronizeWindowTitle is not called
  // again by hand.
  queue->runPending();
  EXPECT_EQ(window.title, "doc.svg @ 250") << "the camera change retitled the window";
}

}  // namespace
