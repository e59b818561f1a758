// The transform ghost as drawn: golden frames at backing scale 1 and 2
// (the outline one point wide, the marker's arms five points long).
// TAVELLE_UPDATE_GOLDENS=1 rewrites the references.
#include <gtest/gtest.h>

#include <string>

#include "tests/canvas/canvas_test_support.h"
#include "tests/support/image_compare.h"

namespace canvas {
namespace {

using detail::ViewAccess;
using svgscene::Point;

class TransformGhostFrames : public ::testing::TestWithParam<double> {
 protected:
  // The window with the wanted backing scale is attached and announced before the document loads,
  // so the frame is built at that scale. Pending work is run after the zoom, before the selection
  // is made, so each test starts from a settled view.
  void SetUp() override {
    window = std::make_unique<test::FakeWindow>(GetParam());
    rig->setPlatform(window.get());
    rig->viewDidChangeBackingProperties();
    rig.load(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 110">
      <rect id="r" x="30" y="30" width="50" height="30" fill="#36c"/>
      <g transform="translate(100 20)"><circle id="c" cx="20" cy="40" r="15" fill="#e33"/></g></svg>)svg");
    rig->zoomActualSize();
    rig.queue->runPending();
    ViewAccess::setSelection(*rig, {test::nid_of(rig->boundScene()->root(), "r"),
                                    test::nid_of(rig->boundScene()->root(), "c")});
  }
  // The view holds a plain pointer to the window, so it is detached before the fixture's members
  // are destroyed.
  void TearDown() override { rig->setPlatform(nullptr); }
  // A press and a drag in world units, through the camera.
  MouseEvent at(Point world) {
    return test::mouse_at_world(*rig, world, GetParam());
  }
  ::testing::AssertionResult matches(const std::string& name) {
    return test::frame_matches_golden(rig, name, GetParam());
  }
  std::unique_ptr<test::FakeWindow> window;
  test::ViewRig rig{200, 150};
};

TEST_P(TransformGhostFrames, RotateToolShowsTheTurnedOutlinesAndThePivot) {
  rig->setActiveTool("xrotate");
  rig->placeXformPivotAtWorld(80, 60);
  rig->mouseDown(at({120, 60}));
  // The press lies 40 units right of the pivot. This point is 40 units away at cosine 0.866 and
  // sine 0.5, about (114.64, 80), a turn of 30 degrees. The frame is compared before the release,
  // while the ghost is still showing.
  rig->mouseDragged(at({80 + 40 * 0.866, 60 + 40 * 0.5}));
  EXPECT_TRUE(matches("xform_ghost_rotate"));
  rig->mouseUp(at({80 + 40 * 0.866, 60 + 40 * 0.5}));
}

TEST_P(TransformGhostFrames, ReflectToolShowsTheDashedAxis) {
  rig->setActiveTool("xreflect");
  rig->placeXformPivotAtWorld(80, 60);
  rig->mouseDown(at({120, 60}));
  // From the pivot at (80,60) the pointer moves from straight right to 40 right and 40 down, a
  // direction of 45 degrees.
  rig->mouseDragged(at({120, 100}));
  EXPECT_TRUE(matches("xform_ghost_reflect"));
  rig->mouseUp(at({120, 100}));
}

TEST_P(TransformGhostFrames, IdleTransformToolShowsOnlyThePivotMarker) {
  rig->setActiveTool("xscale");
  EXPECT_TRUE(matches("xform_pivot_idle"));
}

// The suffixes are spelled out because a test name may not contain the dot of 1.0.
INSTANTIATE_TEST_SUITE_P(Scales, TransformGhostFrames, ::testing::Values(1.0, 2.0),
                         [](const auto& info) { return info.param == 1.0 ? "x1" : "x2"; });

}  // namespace
}  // namespace canvas
