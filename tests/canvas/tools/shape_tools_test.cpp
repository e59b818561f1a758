// Shape, line and measure tools: the box arithmetic, the callbacks a drag or
// a click fires, and creation through a real model undoing to the original
// bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/tools/shape_tools.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {
namespace {

using svgscene::Point;
using svgscene::Rect;
using tools::GridSnap;
using tools::ShapeKind;

// One row of the table: the press point, the pointer, the modifier keys and the grid, with the
// expected box as xmin, ymin, xmax, ymax.
struct BoxCase {
  const char* name;
  ShapeKind kind;
  Point from, to;
  bool shift, alt;
  GridSnap grid;
  Rect expected;
};

TEST(ShapeBox, Table) {
  // Worked rows: with Shift, (10,10) to (4,30) moves -6 and 20, so the longer 20 becomes both
  // sides and the signs are kept, giving x from -10 to 10. With Option the moves 4 and 3 are half
  // extents, giving 6 to 14 and 7 to 13. On the grid of step 10 from 3, the rect's corners 1, 24
  // and 19 go to 3, 23 and 23, while the ellipse's half extents 27 and 13 go to 30 and 10.
  const BoxCase cases[] = {
      {"shift rect extends left and down", ShapeKind::rect, {10, 10}, {4, 30}, true, false, {}, {-10, 10, 10, 30}},
      {"plain rect", ShapeKind::rect, {10, 10}, {4, 30}, false, false, {}, {4, 10, 10, 30}},
      {"option rect from the centre", ShapeKind::rect, {10, 10}, {14, 13}, false, true, {}, {6, 7, 14, 13}},
      {"option ellipse", ShapeKind::ellipse, {0, 0}, {30, -10}, false, true, {}, {-30, -10, 30, 10}},
      {"shift ellipse up-left", ShapeKind::ellipse, {0, 0}, {-4, -10}, true, false, {}, {-10, -10, 0, 0}},
      {"plain ellipse", ShapeKind::ellipse, {0, 0}, {20, 10}, false, false, {}, {0, 0, 20, 10}},
      // The centre snaps from 0 although the grid origin is 3.
      {"ellipse on a grid ignores the origin", ShapeKind::ellipse, {0, 0}, {27, 13}, false, true, {true, 10, 3},
       {-30, -10, 30, 10}},
      {"rect on a grid keeps the origin", ShapeKind::rect, {1, 1}, {24, 19}, false, false, {true, 10, 3},
       {3, 3, 23, 23}},
  };
  for (const BoxCase& c : cases) {
    const tools::ShapeBox b = tools::compute_shape_box(c.kind, c.from, c.to, c.shift, c.alt, c.grid);
    // The four edges are compared one by one and carry the row's name, so a failure tells both the
    // case and the side that is off.
    EXPECT_NEAR(b.box.xmin, c.expected.xmin, 1e-9) << c.name;
    EXPECT_NEAR(b.box.ymin, c.expected.ymin, 1e-9) << c.name;
    EXPECT_NEAR(b.box.xmax, c.expected.xmax, 1e-9) << c.name;
    EXPECT_NEAR(b.box.ymax, c.expected.ymax, 1e-9) << c.name;
  }
}

TEST(ShapeBox, PolygonsAndStars) {
  // Shift points the first vertex straight up whatever the drag direction.
  tools::ShapeBox star = tools::compute_shape_box(ShapeKind::star, {0, 0}, {30, 40}, true, false, {});
  // The radius is the length of the drag: 30 and 40 give 50.
  EXPECT_DOUBLE_EQ(star.polyR, 50);
  // Scene y grows downward, so straight up is minus a quarter turn.
  EXPECT_DOUBLE_EQ(star.polyRot, -svgscene::kPi / 2);
  EXPECT_NEAR(star.box.ymin, -50, 1e-9) << "the first vertex is the top";
  // The drag of 10 is 2.5 steps of 4 and rounds up to 3 steps, hence 12. Without Shift the first
  // vertex follows the drag, here straight down.
  tools::ShapeBox poly = tools::compute_shape_box(ShapeKind::polygon, {0, 0}, {0, 10}, false, false, {true, 4, 0});
  EXPECT_DOUBLE_EQ(poly.polyR, 12) << "the radius snaps to the step";
  EXPECT_NEAR(poly.polyRot, svgscene::kPi / 2, 1e-12);
  // Pressing and releasing on one point gives radius 0, which must come out as an empty box and
  // not as a box of no size at (5,5).
  EXPECT_TRUE(tools::compute_shape_box(ShapeKind::star, {5, 5}, {5, 5}, false, false, {}).box.empty());
}

TEST(LineEnds, ArmedWithinTolerance) {
  tools::LineEnds ends;
  // The offsets are 0.00005 and 0.00009, a distance of about 0.000103, and still count as the same
  // point, so no line results.
  EXPECT_FALSE(tools::line_ends_for_click({10, 10}, {10.00005, 10.00009}, false, false, {}, &ends));
  // The move (10,2) is about 11 degrees off the horizontal, so the nearest 45-degree direction is
  // 0 and y returns to 10.
  ASSERT_TRUE(tools::line_ends_for_click({10, 10}, {20, 12}, true, false, {}, &ends));
  EXPECT_NEAR(ends.to.y, 10, 1e-9) << "Shift keeps the end on a 45-degree direction";
  // The second click is 10 right of the midpoint, so the start is mirrored to 10 - 10 = 0.
  ASSERT_TRUE(tools::line_ends_for_click({10, 10}, {20, 10}, false, true, {}, &ends));
  EXPECT_EQ(ends.from.x, 0) << "Option makes the first click the midpoint";
}

// Replaces the host with recorders: the callbacks turn their arguments into short strings or
// radii, which the tests compare after driving the view by script.
class ShapeToolScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // The gestures in these tests stay below 100 on both axes, clear of this rect at 200.
    s.load(R"(<rect id="a" data-norv-nid="1" x="200" y="200" width="20" height="20"/>)");
    auto& cb = s.view().callbacks;
    cb.onNativeCreateShape = [this](const std::string& k, double x, double y, double w, double h) {
      shapes.push_back(k + " " + num(x) + "," + num(y) + "," + num(w) + "," + num(h));
    };
    cb.onNativeShapeDialog = [this](const std::string& k, double x, double y) {
      dialogs.push_back(k + " " + num(x) + "," + num(y));
    };
    // Stars and polygons share one list and keep only the radius, the third argument.
    cb.onNativeCreateStar = [this](double, double, double r, double) { stars.push_back(r); };
    cb.onNativeCreatePolygon = [this](double, double, double r, double) { stars.push_back(r); };
    cb.onNativeCreateLine = [this](double x1, double y1, double x2, double y2) {
      lines.push_back(num(x1) + "," + num(y1) + "-" + num(x2) + "," + num(y2));
    };
  }
  // Rounds to the nearest whole number so that tiny coordinate errors do not change the recorded
  // text. Differences under half a unit therefore go unnoticed here.
  static std::string num(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

  ScriptRig s;
  std::vector<std::string> shapes, dialogs, lines;
  std::vector<double> stars;
};

TEST_F(ShapeToolScript, DragReportsBoxClickAsksForDialog) {
  s.view().setActiveTool("rect");
  s.drag({10, 10}, {4, 30}, kModShift);
  // The callback gets a corner and a size, not two corners: the box from (-10,10) to (10,30)
  // arrives as 20 by 20.
  ASSERT_EQ(shapes, std::vector<std::string>{"rect -10,10,20,20"});
  EXPECT_TRUE(s.view().shapeTool().createBox.empty()) << "the box is emptied at the release";

  s.view().setActiveTool("ellipse");
  s.drag({0, 0}, {30, -10}, kModOption);
  EXPECT_EQ(shapes.back(), "ellipse -30,-10,60,20");

  s.view().setActiveTool("rect");
  s.click({50, 60});
  // The move (2,1) is about 2.2 long, so it counts as a click, and the dialog gets the press point
  // (70,80) rather than the release point.
  s.drag({70, 80}, {72, 81}, 0, 2);  // under the 3-point threshold
  EXPECT_EQ(dialogs, (std::vector<std::string>{"rect 50,60", "rect 70,80"}));
  // Still the two shapes from the real drags: a click must not also create one.
  EXPECT_EQ(shapes.size(), 2u);
}

TEST_F(ShapeToolScript, ZeroRadiusStarCreatesNothing) {
  s.view().setActiveTool("star");
  // Driven event by event because the pointer has to leave the press point and come back, which
  // makes the drag count as moved while its final radius is 0.
  s.press({40, 40});
  s.dragTo({60, 40});
  s.dragTo({40, 40});
  s.release({40, 40});
  EXPECT_TRUE(stars.empty());
  EXPECT_TRUE(dialogs.empty()) << "a moved drag never asks for the dialog";
  // A drag of 30 afterwards shows that the refused star left the tool usable.
  s.drag({40, 40}, {40, 70});
  ASSERT_EQ(stars.size(), 1u);
  EXPECT_DOUBLE_EQ(stars[0], 30);
}

TEST_F(ShapeToolScript, LineByClicksAndByDrag) {
  s.view().setActiveTool("line");
  s.click({10, 10});
  // Lies within the click tolerance of the first point, so it neither finishes the line nor drops
  // it.
  s.click({10.00005, 10});
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(s.view().shapeTool().lineArmed) << "a click on the first point keeps the line armed";
  // A plain move without a button: from (10,10) the direction to (40,12) is nearly level, so Shift
  // holds y at 10.
  s.view().mouseMoved(s.at({40, 12}, kModShift));
  EXPECT_NEAR(s.view().shapeTool().lineCur.y, 10, 1e-9) << "the rubber band follows Shift";
  s.click({50, 10});
  EXPECT_EQ(lines, std::vector<std::string>{"10,10-50,10"});
  // Press, drag and release make a whole line in one go, with no click needed to arm it first.
  s.drag({0, 0}, {30, 40});
  EXPECT_EQ(lines.back(), "0,0-30,40");
  // A tool change abandons an armed line.
  s.click({5, 5});
  s.view().setActiveTool("rect");
  EXPECT_FALSE(s.view().shapeTool().lineArmed);
}

TEST_F(ShapeToolScript, MeasureReportsAtRelease) {
  std::vector<double> m;
  // Takes the place of a recorder for this test and keeps the last four values: the two offsets,
  // the distance and the angle.
  s.view().callbacks.onNativeMeasure = [&](double, double, double, double, double dx, double dy, double d, double a) {
    m = {dx, dy, d, a};
  };
  s.view().setActiveTool("measure");
  s.drag({0, 0}, {30, -40});
  ASSERT_EQ(m.size(), 4u);
  EXPECT_DOUBLE_EQ(m[2], 50);
  // Scene y falls by 40, which is upward on screen, so the angle is positive, about 53.13 degrees.
  EXPECT_NEAR(m[3], std::atan2(40, 30) * 180 / svgscene::kPi, 1e-9) << "counter-clockwise with y up";
  EXPECT_TRUE(s.view().shapeTool().measureHasLine);
  s.view().setActiveTool("select");
  EXPECT_FALSE(s.view().shapeTool().measureHasLine);
}

// The host creates through the model and selects the new element; undo
// gives back the original bytes.
TEST_F(ShapeToolScript, CreatedElementSelectedAndUndoneToOriginalBytes) {
  const std::string before = *s.model->serializeMaster();
  std::string created;
  // Overrides the fixture's recorder. A failed assertion here leaves only the lambda, not the
  // test, so the check on the created key below is what stops the test.
  s.view().callbacks.onNativeCreateShape = [&](const std::string& k, double x, double y, double w, double h) {
    auto key = s.model->masterCreateShape(k, std::nullopt, x, y, w, h);
    ASSERT_TRUE(key);
    created = *key;
    s.view().fireMasterCommit();
  };
  s.view().setActiveTool("ellipse");
  s.drag({20, 20}, {60, 40});
  ASSERT_FALSE(created.empty());
  s.rig.queue->runPending();
  const svgscene::Node* n = s.scene().findByKey(created);
  ASSERT_NE(n, nullptr);
  // The model hands back a key but the view selects by the element's nid attribute, so the node is
  // looked up first to get from one to the other.
  s.view().selectCreatedNid(svgscene::get_attr(*n, "data-norv-nid").str());
  EXPECT_EQ(s.sel(), std::vector<std::uint64_t>{n->nid});
  EXPECT_TRUE(s.view().shapeTool().pendingCreatedNid.empty());
  // The node found above must not be used after this undo, since its element is taken out of the
  // document again.
  s.view().undo();
  s.rig.queue->runPending();
  EXPECT_EQ(*s.model->serializeMaster(), before);

  s.view().selectCreatedNid("no-such-element");
  EXPECT_EQ(s.view().shapeTool().pendingCreatedNid, "no-such-element") << "kept until the scene has it";
  s.view().selectCreatedNid("");
  EXPECT_EQ(s.view().shapeTool().pendingCreatedNid, "");
}

}  // namespace
}  // namespace canvas::test
