// The pen tool: anchor placement, closing and finishing rules, handle drags
// and the path data handed over.
#include <gtest/gtest.h>

#include "canvas/tools/pen_tool.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {
namespace {

using svgscene::Point;

PenAnchor corner(double x, double y) {
  PenAnchor a;
  a.x = x;
  a.y = y;
  return a;
}

// The handles are placed symmetrically: (hx, hy) is the offset of the out handle, and the in
// handle gets its negative.
PenAnchor smooth(double x, double y, double hx, double hy) {
  PenAnchor a = corner(x, y);
  a.hasIn = a.hasOut = true;
  a.inX = x - hx;
  a.inY = y - hy;
  a.outX = x + hx;
  a.outY = y + hy;
  return a;
}

TEST(PenSerialize, QuantisesAnchorsAndCarriesTheirHandles) {
  // A single anchor makes no path, and the result is empty.
  EXPECT_FALSE(tools::pen_serialize({corner(1, 2)}, false, 1));
  // At zoom 2 the grid step is half a unit, and values are cut toward zero: 10.3 becomes 20.6
  // steps, then 20, then 10. In the same way -10.3 gives -10 and 7.9 gives 7.5.
  EXPECT_EQ(*tools::pen_serialize({corner(10.3, 5), corner(-10.3, 7.9)}, false, 2), "M10,5L-10,7.5");
  // The smooth anchor at 10.3 lands on 10 and both its handles move by -0.3,
  // so it stays smooth; the corner's own point is its control point.
  const auto d = tools::pen_serialize({corner(0, 0), smooth(10.3, 20, 4.25, 0)}, false, 2);
  // The in handle starts at 10.3 - 4.25 = 6.05 and moves with its anchor to 5.75.
  EXPECT_EQ(*d, "M0,0C0,0 5.75,20 10,20");
  const auto closed = tools::pen_serialize({corner(0, 0), corner(10, 0), corner(10, 10)}, true, 1);
  // The closing segment is written out as a line back to the start before the z.
  EXPECT_EQ(*closed, "M0,0L10,0L10,10L0,0z");
  EXPECT_EQ(*tools::pen_serialize({corner(0.4, 0.4), corner(3, 3)}, false, 0), "M0,0L3,3") << "zoom 0 counts as 1";
}

class PenScript : public ::testing::Test {
 protected:
  void SetUp() override {
    s.load(R"(<rect data-norv-nid="1" x="300" y="200" width="5" height="5"/>)");
    // The select flag is appended to the recorded text, so one string comparison checks both the
    // path and whether it is to be selected.
    s.view().callbacks.onNativeCreatePath = [this](const std::string& d, bool select) {
      made.push_back(d + (select ? " [selected]" : ""));
    };
    s.view().setActiveTool("path");
  }
  const tools::PenToolState& pen() { return s.view().penTool(); }
  ScriptRig s;
  std::vector<std::string> made;
};

TEST_F(PenScript, ClickOnLastAnchorEndsOpenOnlyFromThree) {
  s.click({10, 10});
  s.click({50, 10});
  s.click({52, 12});  // within 6 points of the last of two: ignored
  EXPECT_EQ(pen().anchors.size(), 2u);
  EXPECT_TRUE(made.empty());
  s.click({50, 50});
  // This is about 1.4 points from the last of three anchors, so it finishes the path and adds no
  // fourth point.
  s.click({51, 49});
  ASSERT_EQ(made, std::vector<std::string>{"M10,10L50,10L50,50 [selected]"});
  EXPECT_FALSE(pen().active);
}

TEST_F(PenScript, HandleDragsAndTheThreshold) {
  s.click({10, 10});
  s.drag({50, 10}, {52, 11}, 0, 2);  // under 3 points: a corner
  EXPECT_FALSE(pen().anchors.back().hasOut);
  s.press({90, 10});
  // The out handle follows the pointer to (100,20) and the in handle is its mirror image about
  // (90,10), which is (80,0).
  s.dragTo({100, 20});
  EXPECT_TRUE(pen().anchors.back().hasIn);
  EXPECT_EQ(pen().anchors.back().inX, 80) << "the in handle mirrors the pointer";
  s.dragTo({110, 10}, kModOption);
  EXPECT_EQ(pen().anchors.back().outX, 110);
  EXPECT_EQ(pen().anchors.back().inX, 80) << "Option keeps the in handle";
  s.release({110, 10}, kModOption);
  s.view().setActiveTool("select");
  ASSERT_EQ(made.size(), 1u);
  // The last anchor's out handle at (110,10) is absent because no segment leaves it.
  EXPECT_EQ(made[0], "M10,10L50,10C50,10 80,0 90,10") << "a tool change ends the path open, not selected";
}

TEST_F(PenScript, ClosingDragCurvesOnlyTheClosingSegment) {
  s.click({10, 10});
  s.click({50, 10});
  s.click({50, 50});
  s.press({11, 11});
  EXPECT_TRUE(pen().closing);
  // The drag sets the first anchor's in handle to (10,0), the mirror of (10,20). Only the closing
  // segment uses it; the first segment remains a straight line.
  s.dragTo({10, 20});
  s.release({10, 20});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0], "M10,10L50,10L50,50C50,50 10,0 10,10z [selected]");
}

TEST_F(PenScript, OneAnchorHandsNothingOverAndUndoTakesAnchors) {
  s.click({10, 10});
  s.click({40, 10});
  // While a path is being drawn, undo works on its anchors. The one left over is dropped at the
  // tool change, being too few for a path.
  s.view().undo();
  EXPECT_EQ(pen().anchors.size(), 1u) << "undo takes the last anchor first";
  s.view().setActiveTool("select");
  EXPECT_TRUE(made.empty());
  EXPECT_FALSE(pen().active);
}

TEST_F(PenScript, ZoomQuantisesAnchorsToViewPoints) {
  // The anchoring keeps the world origin where it was on screen. The zoom read back must be
  // exactly 2, since the expected half-unit grid depends on it.
  s.view().setZoomAnchored(2 * s.view().zoom(), {0, 0}, s.viewOf({0, 0}));
  double z = 0;
  ASSERT_TRUE(s.view().rulerZoom(&z, nullptr, nullptr));
  ASSERT_DOUBLE_EQ(z, 2);
  s.click({10.3, 10});
  s.click({-10.3, 10});
  // Return ends the path with just two anchors, which a click on the last one would not do, and
  // hands it over unselected.
  s.view().keyDown(KeyEvent{keys::kKeyReturn, "\r", "\r", 0, false});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0], "M10,10L-10,10");
}

TEST_F(PenScript, PathThroughTheModelUndoesToOriginalBytes) {
  const std::string before = *s.model->serializeMaster();
  // This replaces the recorder from the set-up with a real creation in the model followed by a
  // commit, so there is a step to undo.
  s.view().callbacks.onNativeCreatePath = [&](const std::string& d, bool select) {
    ASSERT_TRUE(s.model->masterCreatePath(d, std::nullopt, select));
    s.view().fireMasterCommit();
  };
  s.click({10, 10});
  s.drag({50, 10}, {60, 30});
  s.click({50, 50});
  // The repeated click ends the path at three anchors, so it is already in the model before the
  // tool changes.
  s.click({50, 50});
  EXPECT_NE(*s.model->serializeMaster(), before);
  s.view().setActiveTool("select");
  s.view().undo();
  s.rig.queue->runPending();
  EXPECT_EQ(*s.model->serializeMaster(), before);
}

}  // namespace
}  // namespace canvas::test
