/*
 * Runs the ruler container without a window: a hand-pumped queue drives a canvas view holding a
 * small SVG, mouse events go in as container points, and whatever the container reports lands as
 * text in one call log. The page has to be loaded and the queue run before the camera is set,
 * since the pan is computed from the origin the view reports at that moment. On that fixed camera
 * the tests check the layout, how the rulers track pans and the zero point, and what a press,
 * drag, release or Escape produces.
 */
#include "app/window/ruler_container.h"

#include <gtest/gtest.h>

#include <cmath>

#include "util/manual_queue.h"

namespace {

constexpr char kPage[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 600">
  <rect x="100" y="100" width="200" height="100" fill="red"/>
</svg>)";

// A 416 x 316 container: the canvas is 400 x 300 beside its rulers, at one
// view point per unit and panned so document (0, 0) sits at view (10, 20).
struct RulerRig : ::testing::Test {
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  // The clock pointer shares ownership with the queue while pointing at the clock inside it, so
  // the queue stays alive as long as the view uses its time.
  std::shared_ptr<canvas::NorvSkiaView> view = std::make_shared<canvas::NorvSkiaView>(
      400, 300, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  std::unique_ptr<NorvGPURulerContainerView> box;
  std::vector<std::string> calls;

  void SetUp() override {
    box = std::make_unique<NorvGPURulerContainerView>(view, queue);
    box->setFrameSize(416, 316);
    view->setSceneMode(true);
    view->loadSVGString(kPage);
    queue->runPending();
    view->setZoom(1, {0, 0});
    const double z = view->zoom();
    double rz = 0, ox = 0, oy = 0;
    ASSERT_TRUE(view->rulerZoom(&rz, &ox, &oy));
    // Panning by the difference puts the document origin at (10, 20) wherever the zoom left it.
    view->panByViewDelta({10 - ox, 20 - oy});
    queue->runPending();
    ASSERT_GT(z, 0);
    // The callbacks are attached after the camera work, so setup leaves nothing in the log.
    box->onGuideCreateContent = [this](const std::string& k, double v) { calls.push_back("guide " + k + " " + num(v)); };
    box->onGuideDialog = [this](const std::string& r, double v) { calls.push_back(r + " " + num(v)); };
    box->onRulerOriginSet = [this](double x, double y) { calls.push_back("origin " + num(x) + " " + num(y)); };
  }
  // Two decimals let positions be compared as text without floating-point noise.
  static std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
  }
  // Mouse points count from the container's corner and the canvas starts 16 further in: container
  // (120, 150.4) is view (104, 134.4), which the rig's camera maps to document (94, 114.4).
  svgscene::Point doc(svgscene::Point containerPoint) {
    return view->contentPointFromViewPoint({containerPoint.x - 16, containerPoint.y - 16});
  }
};

TEST_F(RulerRig, LayoutWithAndWithoutRulers) {
  using F = NorvContainerRect;
  EXPECT_EQ(box->frames().corner, (F{0, 0, 16, 16}));
  EXPECT_EQ(box->frames().hRuler, (F{16, 0, 400, 16}));
  EXPECT_EQ(box->frames().vRuler, (F{0, 16, 16, 300}));
  EXPECT_EQ(box->frames().canvas, (F{16, 16, 400, 300}));
  EXPECT_EQ(box->frames().ghost, (F{0, 0, 416, 316}));
  EXPECT_TRUE(box->cornerCursor());

  box->setRulersVisible(false);
  EXPECT_EQ(box->frames().canvas, (F{0, 0, 416, 316}));
  EXPECT_EQ(box->frames().hRuler, F{});
  EXPECT_EQ(box->guideArea(), (F{0, 0, 416, 316}));
  EXPECT_FALSE(box->mouseDown({5, 5}, 1)) << "with rulers hidden the press goes to the canvas";
  EXPECT_FALSE(box->cornerCursor());

  box->setRulersVisible(true);
  // A container narrower than the 16-point ruler would leave a width of -6, so the widths stop at
  // 0.
  box->setFrameSize(10, 100);
  EXPECT_EQ(box->frames().hRuler.w, 0);
  EXPECT_EQ(box->frames().canvas.w, 0);
}

TEST_F(RulerRig, RulersFollowTheCameraAndTheZeroPoint) {
  double z = 0, ox = 0, oy = 0;
  ASSERT_TRUE(view->rulerZoom(&z, &ox, &oy));
  EXPECT_NEAR(box->hRuler().base(), ox, 1e-9);
  EXPECT_NEAR(box->vRuler().base(), oy, 1e-9);
  EXPECT_NEAR(box->hRuler().zoom(), z, 1e-9);

  int cameraNotes = 0;
  box->onCameraChanged = [&] { ++cameraNotes; };
  view->panByViewDelta({-30, 5});
  queue->runPending();
  EXPECT_GE(cameraNotes, 1);
  EXPECT_NEAR(box->hRuler().base(), ox - 30, 1e-9) << "updated before the owner hears of it";

  box->setRulerOrigin({100, 50});
  // A ruler's base is where its zero falls in view points, so moving the zero to x = 100 shifts it
  // right by 100 times the zoom, on top of the pan.
  EXPECT_NEAR(box->hRuler().base(), ox - 30 + z * 100, 1e-9);
  EXPECT_NEAR(box->vRuler().base(), oy + 5 + z * 50, 1e-9);
}

TEST_F(RulerRig, DragsOutOfTheRulersAndClicksOnThem) {
  struct Case {
    const char* name;
    svgscene::Point press, drag, release;
    bool escape;
    std::string expected;  // empty: nothing reported
  };
  // A mere click proposes the middle of the canvas, not the clicked spot: view (200, 150) is
  // document (190, 130), so the top ruler offers 130 and the left one 190, rounded and not below
  // 0.
  const svgscene::Point centre = view->contentPointFromViewPoint({200, 150});
  const std::string dialogH = "guide:new-h " + RulerRig::num(std::max(0.0, std::round(centre.y)));
  const std::string dialogV = "guide:new-v " + RulerRig::num(std::max(0.0, std::round(centre.x)));
  // The top ruler yields horizontal guides reported by y, the left one vertical guides reported by
  // x. The release point counts rather than the last drag point, and it is not rounded: letting go
  // at y 150.4 reports 114.40.
  const Case cases[] = {
      {"click on the top ruler, 2 points of wobble", {100, 8}, {102, 9}, {102, 10}, false, dialogH},
      {"click on the left ruler", {8, 100}, {8, 100}, {8, 100}, false, dialogV},
      {"top ruler dragged into the canvas", {100, 8}, {120, 150}, {120, 150.4}, false,
       "guide h " + RulerRig::num(doc({120, 150.4}).y)},
      {"left ruler dragged into the canvas", {8, 100}, {200, 90}, {201.3, 90}, false,
       "guide v " + RulerRig::num(doc({201.3, 90}).x)},
      {"dragged out and back over the ruler", {8, 100}, {200, 90}, {8, 90}, false, ""},
      {"escape during the drag", {100, 8}, {120, 150}, {120, 150}, true, ""},
      {"corner dragged onto the canvas", {4, 4}, {60, 70}, {60, 70},  false,
       "origin " + RulerRig::num(doc({60, 70}).x) + " " + RulerRig::num(doc({60, 70}).y)},
      {"corner click without movement", {4, 4}, {5, 5}, {5, 5}, false, ""},
  };
  for (const Case& c : cases) {
    // One container serves all the cases, so the log is emptied and each case must end with no
    // drag left over.
    calls.clear();
    ASSERT_TRUE(box->mouseDown(c.press, 1)) << c.name;
    box->mouseDragged(c.drag);
    if (c.escape) {
      EXPECT_TRUE(box->escapePressed());
      EXPECT_FALSE(box->ghost().active()) << c.name;
    }
    // The button still comes up after Escape, and that release must not create the guide after
    // all.
    box->mouseUp(c.release);
    EXPECT_FALSE(box->ghost().active()) << c.name;
    EXPECT_FALSE(box->dragKind()) << c.name;
    EXPECT_EQ(calls, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << c.name;
  }
  EXPECT_FALSE(box->mouseDown({200, 200}, 1)) << "presses on the canvas are the canvas's";
  EXPECT_FALSE(box->escapePressed()) << "Escape without a drag goes on";
}

TEST_F(RulerRig, GhostFollowsTheDragInsideTheGuideArea) {
  box->mouseDown({100, 8}, 1);
  // At y 12 the pointer is inside the 16-point ruler; the ghost waits until it has left.
  box->mouseDragged({100, 12});
  EXPECT_FALSE(box->ghost().active()) << "still over the ruler";
  box->mouseDragged({100, 40});
  EXPECT_TRUE(box->ghost().active());
  EXPECT_TRUE(box->ghost().isHorizontal());
  EXPECT_TRUE(box->draggedOut());
  box->mouseUp({100, 40});

  box->mouseDown({4, 4}, 1);
  box->mouseDragged({30, 30});
  EXPECT_TRUE(box->ghost().isCross());
  calls.clear();
  // The second press arrives while the corner drag is still open, so it has to end that drag and
  // hide the ghost as well as report the reset.
  box->mouseDown({4, 4}, 2);
  EXPECT_EQ(calls, std::vector<std::string>{"origin 0.00 0.00"}) << "a double click resets the zero point";
  EXPECT_FALSE(box->dragKind());
  EXPECT_FALSE(box->ghost().active());
}

}  // namespace
