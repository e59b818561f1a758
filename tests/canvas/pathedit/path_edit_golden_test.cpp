// The path-edit chrome as drawn: golden frames at backing scale 1 and 2.
// TAVELLE_UPDATE_GOLDENS=1 rewrites the references.
#include <gtest/gtest.h>

#include <string>

#include "tests/canvas/canvas_test_support.h"
#include "tests/support/image_compare.h"

namespace canvas {
namespace {

using svgscene::Point;

// Compares drawn path-edit frames with stored golden images, once for each backing scale. SetUp
// attaches a fake window of that scale, loads two paths and opens path edit on p with q as
// companion. The tests then change the selection or start a mouse gesture and capture the frame. A
// gesture is captured before its mouse-up, because the marquee or drag must still be running.
class PathEditFrames : public ::testing::TestWithParam<double> {
 protected:
  void SetUp() override {
    window = std::make_unique<test::FakeWindow>(GetParam());
    rig->setPlatform(window.get());
    rig->viewDidChangeBackingProperties();
    rig.load(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110">
      <path id="p" d="M 20 80 C 20 30 70 30 70 80 L 100 40" fill="none" stroke="#333"/>
      <path id="q" d="M 110 90 L 150 90 L 150 60" fill="none" stroke="#e33"/></svg>)svg");
    rig->zoomActualSize();
    rig.queue->runPending();
    rig->setActiveTool("directselect");
    rig->enterPathEditNode(id("p"));
    rig->peAddCompanionNode(id("q"));
  }
  void TearDown() override { rig->setPlatform(nullptr); }
  std::uint64_t id(const std::string& name) { return test::nid_of(rig->boundScene()->root(), name); }
  MouseEvent at(Point world) {
    return test::mouse_at_world(*rig, world, GetParam());
  }
  ::testing::AssertionResult matches(const std::string& name) {
    return test::frame_matches_golden(rig, name, GetParam());
  }
  // Declared before the rig and so destroyed after it, since the rig is given a bare pointer to
  // the window.
  std::unique_ptr<test::FakeWindow> window;
  test::ViewRig rig{200, 150};
};

TEST_P(PathEditFrames, OneAnchorShowsHandlesTheCompanionAndTheMoveGrip) {
  EXPECT_TRUE(matches("path_edit_one_anchor"));
}

TEST_P(PathEditFrames, TwoSelectedAnchorsHideTheHandles) {
  // Adding q's corner at (150, 90) to the anchor selected on entry makes two, which is what hides
  // the handles.
  rig->peSelectAnchorsInWorldRect({140, 80, 160, 100}, true);  // the companion's corner: drawn filled

  ASSERT_FALSE(rig->peHandlesVisible());
  EXPECT_TRUE(matches("path_edit_two_anchors"));
}

TEST_P(PathEditFrames, HiddenEdgesKeepTheMarquee) {
  rig->setSelectionEdgesHidden(true);
  // Starts on empty canvas, so the drag becomes a marquee and not a grip move.
  rig->mouseDown(at({60, 100}));
  rig->mouseDragged(at({110, 50}));
  ASSERT_TRUE(rig->pathEditMarqueeRunning());
  EXPECT_TRUE(matches("path_edit_marquee_edges_hidden"));
  rig->mouseUp(at({110, 50}));
}

TEST_P(PathEditFrames, HiddenEdgesKeepTheDragHairlines) {
  rig->setSelectionEdgesHidden(true);
  // This is p's last anchor, so the drag moves a grip.
  rig->mouseDown(at({100, 40}));
  rig->mouseDragged(at({110, 30}));
  ASSERT_TRUE(rig->pathEditDragging());
  EXPECT_TRUE(matches("path_edit_drag_edges_hidden"));
  rig->mouseUp(at({110, 30}));
}

INSTANTIATE_TEST_SUITE_P(Scales, PathEditFrames, ::testing::Values(1.0, 2.0),
                         [](const auto& info) { return info.param == 1.0 ? "x1" : "x2"; });

}  // namespace
}  // namespace canvas
