// The transform gestures: the handle resize step, corner rotation, the four
// pivot tools and their commits, previews in the scratch transaction, and
// the matrices written for children of transformed groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "canvas/chrome_paint.h"
#include "canvas/linked_elements.h"
#include "canvas/tools/ghost.h"
#include "canvas/tools/pivot_tools.h"
#include "canvas/tools/scale_handles.h"
#include "gfx/surface.h"
#include "scene/core/transaction.h"
#include "scene/path/resize_geometry.h"
#include "scene/text/area/area_lines.h"
#include "scene/text/text_editor.h"
#include "tests/canvas/script_rig.h"
#include "vectormodel/area_measure.h"

namespace canvas::test {
namespace {

using detail::ViewAccess;
using svgscene::Mat3;
using svgscene::Point;
using svgscene::Rect;

// ---------------------------------------------------------------------------
// The resize step
// ---------------------------------------------------------------------------

struct StepCase {
  const char* name;
  Rect base, ink;
  const char* dir;
  Point delta;
  bool shift, alt, snap, rotated, strokes;
  double sx, sy, ax, ay;
};

TEST(ResizeStep, FactorsAndAnchors) {
  const Rect box{0, 0, 100, 50}, none{};
  // Worked rows: east by 10 on 100 is 110/100 = 1.1, and with Option the half width goes from 50
  // to 60, so 1.2 about (50,25). North-west by (10,10) leaves 90/100 and 40/50 with the anchor at
  // the opposite corner (100,50). East by -150 gives -50/100 = -0.5. In the stroke row, scaling by
  // 0.5 about -2 takes the edge 0 to -1, and the halved stroke reaches 1 further, so the outer
  // edge stays at -2.
  const StepCase cases[] = {
      {"east 10 on 100", box, none, "e", {10, 0}, false, false, false, false, false, 1.1, 1, 0, 0},
      {"east 10 with Option: about the centre", box, none, "e", {10, 0}, false, true, false, false, false, 1.2, 1, 50,
       25},
      {"north-west (10,10) on 100x50", box, none, "nw", {10, 10}, false, false, false, false, false, 0.9, 0.8, 100,
       50},
      {"north-west with Shift takes the horizontal factor", box, none, "nw", {10, 10}, true, false, false, false,
       false, 0.9, 0.9, 100, 50},
      {"a horizontal factor of exactly 1 gives the vertical one with Shift", box, none, "se", {0, 10}, true, false,
       false, false, false, 1.2, 1.2, 0, 0},
      {"past the anchor mirrors", box, none, "e", {-150, 0}, false, false, false, false, false, -0.5, 1, 0, 0},
      {"snapping: an edge at 95 dragged 3 lands on 100", {0, 0, 95, 50}, none, "e", {3, 0}, false, false, true,
       false, false, 100.0 / 95, 1, 0, 0},
      {"a rotated selection is not snapped", {0, 0, 95, 50}, none, "e", {3, 0}, false, false, true, true, false,
       98.0 / 95, 1, 0, 0},
      {"scaled strokes keep the outer edge: the anchor moves 2 out", {0, 0, 100, 100}, {-2, -2, 102, 102}, "se",
       {-50, -50}, false, false, false, false, true, 0.5, 0.5, -2, -2},
      {"no stroke correction while snapping", {0, 0, 100, 100}, {-2, -2, 102, 102}, "se", {-50, -50}, false, false,
       true, false, true, 0.5, 0.5, 0, 0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    tools::ResizeStepInput in;
    in.base = c.base;
    in.ink = c.ink;
    // The press point is arbitrary, as only the move from it counts. When snapping, the box edge
    // is what lands on a multiple of 10: 95 + 3 = 98 goes to 100, whatever the pointer's own
    // coordinate.
    in.down = {200, 200};
    in.pointer = {200 + c.delta.x, 200 + c.delta.y};
    in.dir = c.dir;
    in.shift = c.shift;
    in.alt = c.alt;
    in.snapEnabled = c.snap;
    // Set for all rows, though it takes effect only where snapping is on and the selection is not
    // rotated.
    in.snapStep = 10;
    in.rotated = c.rotated;
    in.scaleStrokes = c.strokes;
    const auto r = tools::resize_step(in);
    // The step returns an optional that is empty when no factor can be formed, so it has to be
    // tested before the values are read.
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->sx, c.sx, 1e-12);
    EXPECT_NEAR(r->sy, c.sy, 1e-12);
    EXPECT_NEAR(r->ax, c.ax, 1e-12);
    EXPECT_NEAR(r->ay, c.ay, 1e-12);
  }
  tools::ResizeStepInput flat;
  // The east grip needs only the width, yet a height of 0 is enough to refuse the step.
  flat.base = {0, 0, 100, 0};
  flat.dir = "e";
  EXPECT_FALSE(tools::resize_step(flat)) << "a box without height freezes the gesture";
}

TEST(ResizeStep, AreaFrameIsTheBoxOfTheMappedCorners) {
  // The matrix maps x to 100 - x and y to 2y. The frame at 10,10 sized 20 by 5 spans 10 to 30 and
  // 10 to 15, which become 90 to 70 and 20 to 30. Mirroring swaps left and right, so the result
  // has to be put in order again.
  const Rect f = tools::area_frame_after(svgscene::resize_matrix(-1, 2, 50, 0), 10, 10, 20, 5);
  EXPECT_EQ(f, (Rect{70, 20, 90, 30}));
}

// ---------------------------------------------------------------------------
// Angles, factors and written matrices
// ---------------------------------------------------------------------------

TEST(PivotRules, CornerRotationAngles) {
  const Rect sq{0, 0, 100, 100};
  // Angles are measured about the box centre (50,50) from the corner's own direction. North-east
  // points to -45 degrees and (100,100) to 45, so the turn is 90, clockwise on screen.
  EXPECT_NEAR(tools::corner_rotation_angle(sq, "ne", {100, 100}, false), 90, 1e-9);
  EXPECT_NEAR(tools::corner_rotation_angle(sq, "ne", {0, 0}, false), -90, 1e-9);
  // The opposite corner is half a turn away, where 180 and -180 mean the same, so the sign is left
  // open.
  EXPECT_NEAR(std::fabs(tools::corner_rotation_angle(sq, "ne", {0, 100}, false)), 180, 1e-9);
  EXPECT_EQ(tools::round_to_45(22.4), 0);
  // Halves round away from zero, which keeps turns in both directions symmetric: 22.5 gives 45 and
  // -22.5 gives -45.
  EXPECT_EQ(tools::round_to_45(22.5), 45);
  EXPECT_EQ(tools::round_to_45(-22.5), -45);
}

TEST(PivotRules, ScaleFactorsAreHeldAwayFromZero) {
  // The smallest factor leaves one unit of the extent: 1/200 = 0.005. The next line shows that the
  // sign survives, so a mirrored selection stays mirrored.
  EXPECT_DOUBLE_EQ(tools::sanitize_scale_factor(0.001, 200), 0.005);
  EXPECT_DOUBLE_EQ(tools::sanitize_scale_factor(-0.0001, 200), -0.005);
  EXPECT_DOUBLE_EQ(tools::sanitize_scale_factor(0.5, 200), 0.5);
  // One unit of an extent of 0.5 would mean a factor of 2, enlarging what should shrink, so a
  // fixed lower limit applies instead.
  EXPECT_DOUBLE_EQ(tools::sanitize_scale_factor(0.0, 0.5), 0.001) << "extents under one unit keep a thousandth";
  // Not a number falls back to 1, which leaves the size alone.
  EXPECT_DOUBLE_EQ(tools::sanitize_scale_factor(NAN, 200), 1);
}

TEST(PivotRules, ReflectionAndShearMatrices) {
  // A level axis through (0,50) maps y to 100 - y, so 40 becomes 60 while x is untouched.
  const Mat3 flip = tools::reflect_matrix_about(0, {0, 50});
  const Point p = svgscene::map_point(flip, {10, 40});
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 60, 1e-12) << "an axis straight right flips about the pivot's row";
  // The tangent of 45 degrees is 1, so a point 10 below the pivot's row slides 10 to the right and
  // keeps its y.
  const Point s = svgscene::map_point(tools::shear_matrix_about(45, {0, 50}), {0, 60});
  EXPECT_NEAR(s.x, 10, 1e-12);
  EXPECT_NEAR(s.y, 60, 1e-12);
}

TEST(PivotRules, WrittenTextsUnderAnIdentityParentAndConjugatedOtherwise) {
  // With an identity parent the rotation keeps its readable form and goes in front of the existing
  // transform, so it acts after it, in the parent's space.
  EXPECT_EQ(tools::rotation_prepended({}, 30, 50, 50, "translate(5,5)"), "rotate(30 50 50) translate(5,5)");
  // Scaling x by 2 about 10 gives an offset of 10 - 2 * 10 = -10.
  EXPECT_EQ(tools::matrix_prepended({}, svgscene::resize_matrix(2, 1, 10, 0), ""), "matrix(2,0,0,1,-10,0)");
  // Under a parent scaled by 2 a world translation of 10 is 5 local units.
  EXPECT_EQ(tools::matrix_prepended(Mat3{2, 0, 0, 2, 0, 0}, Mat3{1, 0, 0, 1, 10, 0}, "scale(3)"),
            "matrix(1,0,0,1,5,0) scale(3)");
  // Any other parent yields a matrix, even here, where a turn about the origin is the same before
  // and after an even scaling.
  EXPECT_EQ(tools::rotation_prepended(Mat3{2, 0, 0, 2, 0, 0}, 90, 0, 0, ""), "matrix(0,1,-1,0,0,0)");
}

// ---------------------------------------------------------------------------
// Gestures on a bound master scene
// ---------------------------------------------------------------------------

class Gestures : public ::testing::Test {
 protected:
  // Smart guides are switched off so that nearby edges do not pull the pointer and the expected
  // numbers follow from the scripted points alone. The bytes are taken after loading, as the model
  // writes them, not from the text passed in.
  void load(const std::string& body) {
    s.load(body);
    s.view().setSmartGuides(false);
    original = *s.model->serializeMaster();
  }
  // Sets the selection directly, without a click. The ids are looked up at the time of the call,
  // so the document has to be loaded first.
  void select(std::initializer_list<const char*> ids) {
    std::vector<std::uint64_t> v;
    for (const char* i : ids) v.push_back(s.id(i));
    ViewAccess::setSelection(s.view(), v);
  }
  // Undoes exactly once, so it also fails when a gesture left more than one step in the history.
  // Queued work is run before the bytes are compared.
  void undoRestoresOriginal() {
    s.view().undo();
    s.rig.queue->runPending();
    EXPECT_EQ(*s.model->serializeMaster(), original);
  }
  // The element's full matrix, its own transform and those of its ancestors together, so results
  // can be compared however they were written.
  Mat3 world(const char* id) { return svgscene::accumulated_transform(s.scene().root(), s.id(id)); }
  ScriptRig s;
  std::string original;
};

::testing::AssertionResult same_matrix(const Mat3& a, const Mat3& b) {
  // The largest difference among the six coefficients decides. The limit of 0.001 leaves room for
  // numbers that went through attribute text.
  const double d = std::max({std::fabs(a.a - b.a), std::fabs(a.b - b.b), std::fabs(a.c - b.c), std::fabs(a.d - b.d),
                             std::fabs(a.e - b.e), std::fabs(a.f - b.f)});
  if (d < 1e-3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.a << "," << a.b << "," << a.c << "," << a.d << "," << a.e << ","
                                       << a.f << ") vs (" << b.a << "," << b.b << "," << b.c << "," << b.d << ","
                                       << b.e << "," << b.f << ")";
}

TEST_F(Gestures, CornerGripDragScalesInOneStepAndUndoRestoresTheBytes) {
  load(R"svg(<rect id="r" x="100" y="100" width="100" height="50" fill="red"/>)svg");
  s.click({150, 125});
  ASSERT_EQ(s.sel().size(), 1u);
  // Read after the click, so that only the drag is counted.
  const std::size_t depth = s.depth();
  // The south-east corner moves from (200,150) to (250,175): 150/100 and 75/50 are both 1.5. The
  // size is written into width and height.
  s.drag({200, 150}, {250, 175});
  EXPECT_EQ(s.depth(), depth + 1);
  EXPECT_EQ(s.scene().undoLabel(), "Scale");
  EXPECT_EQ(s.attr("r", "width"), "150");
  EXPECT_EQ(s.attr("r", "height"), "75");
  EXPECT_EQ(s.attr("r", "x"), "100") << "the opposite corner stays";
  EXPECT_FALSE(s.view().previewEngaged());
  undoRestoresOriginal();
}

TEST_F(Gestures, CornerRotationWritesARotationAboutTheBoxCentre) {
  load(R"svg(<rect id="r" x="0" y="0" width="100" height="100" transform="translate(5,5)"/>)svg");
  select({"r"});
  s.view().setActiveTool("select");
  // Just outside the north-east corner is the rotate zone.
  const Point ne = s.viewOf({105, 5});
  MouseEvent e = s.at({105, 5});
  // The offset is in view points, right of the corner and above it, so the press misses the resize
  // grip itself.
  e.location = {ne.x + 8, ne.y - 8};
  std::string dir;
  // A hit of 2 stands for the rotate zone. Without it the press below would start another gesture
  // and the later checks would mislead.
  ASSERT_EQ(s.view().gripHitAtView(e.location, &dir), 2);
  s.view().mouseDown(e);
  MouseEvent to = e;
  // The box spans 5 to 105, so its centre is (55,55). The pointer goes from the north-east
  // diagonal to the south-east one, a quarter turn.
  to.location = s.viewOf({105 + 8, 105 + 8});
  s.view().mouseDragged(to);
  EXPECT_NEAR(s.view().rotateState().angle, 90, 1e-6);
  s.view().mouseUp(to);
  s.rig.queue->runPending();
  EXPECT_EQ(s.scene().undoLabel(), "transform");
  // The new rotation stands before the old translate and names the centre in the parent's
  // coordinates, (55,55), not the rect's own (50,50).
  EXPECT_EQ(s.attr("r", "transform"), "rotate(90 55 55) translate(5,5)");
  undoRestoresOriginal();
}

TEST_F(Gestures, RotateToolCommitsWithTheLowerCaseLabelAndCopiesWithOption) {
  load(R"svg(<rect id="r" x="0" y="0" width="100" height="100" transform="translate(5,5)"/>)svg");
  select({"r"});
  s.view().setActiveTool("xrotate");
  // Differs on purpose from the box centre (55,55), so the written text shows which of the two was
  // used.
  s.view().placeXformPivotAtWorld(50, 50);
  s.drag({150, 50}, {50, 150});  // a quarter turn clockwise about the pivot
  EXPECT_EQ(s.scene().undoLabel(), "transform");
  EXPECT_EQ(s.attr("r", "transform"), "rotate(90 50 50) translate(5,5)");
  undoRestoresOriginal();

  select({"r"});
  // Option at the press would place the pivot: the copy is asked at the release.
  s.press({150, 50});
  s.dragTo({50, 150});
  s.release({50, 150}, kModOption);
  // Copying has a label of its own, unlike the plain rotation above.
  EXPECT_EQ(s.scene().undoLabel(), "Rotate");
  ASSERT_EQ(s.sel().size(), 1u);
  const svgscene::Node* copy = svgscene::find_node(s.scene().root(), s.sel()[0]);
  ASSERT_TRUE(copy && copy->nid != s.id("r")) << "the copy is selected";
  EXPECT_EQ(svgscene::get_attr(*copy, "transform"), "rotate(90 50 50) translate(5,5)");
  // The copy carries the rotation and the source keeps its old transform.
  EXPECT_EQ(s.attr("r", "transform"), "translate(5,5)");
}

TEST_F(Gestures, OptionPressPlacesThePivotAndItsDragMovesItWithoutACommit) {
  load(R"svg(<rect id="r" x="0" y="0" width="100" height="100"/>)svg");
  select({"r"});
  s.view().setActiveTool("xrotate");
  const std::size_t depth = s.depth();
  // The pivot is placed at the press and follows the pointer to (40,70). The undo depth must not
  // change, since the pivot is not part of the document.
  s.drag({20, 30}, {40, 70}, kModOption);
  EXPECT_TRUE(s.view().xformState().pivotPlaced);
  EXPECT_EQ(s.view().xformState().pivot, (Point{40, 70}));
  EXPECT_EQ(s.depth(), depth);
  // Grabbing the placed pivot keeps the grab offset.
  s.drag({41, 71}, {61, 71});
  EXPECT_EQ(s.view().xformState().pivot, (Point{60, 70}));
  EXPECT_EQ(s.depth(), depth);
  // Choosing a transform tool forgets the placed pivot.
  s.view().setActiveTool("select");
  s.view().setActiveTool("xscale");
  EXPECT_FALSE(s.view().xformState().pivotPlaced);
}

TEST_F(Gestures, TheFirstTwoDevicePixelsChangeNothing) {
  load(R"svg(<rect id="r" x="0" y="0" width="100" height="100"/>)svg");
  select({"r"});
  s.view().setActiveTool("xshear");
  const std::size_t depth = s.depth();
  s.press({150, 50});
  // A move of 1.5 is below the threshold, so a slightly shaky click must not count as a drag, and
  // the release adds no undo step.
  s.dragTo({151.5, 50});
  EXPECT_FALSE(s.view().xformState().moved);
  s.release({151.5, 50});
  EXPECT_EQ(s.depth(), depth);
}

TEST_F(Gestures, ShearAndReflectLabels) {
  load(R"svg(<rect id="r" x="0" y="0" width="100" height="100"/>)svg");
  select({"r"});
  s.view().setActiveTool("xshear");
  // No pivot is placed in this test, so the gestures use the middle of the box, (50,50).
  s.drag({150, 150}, {170, 150});
  EXPECT_EQ(s.scene().undoLabel(), "Transform");
  undoRestoresOriginal();
  select({"r"});
  s.press({150, 150});
  s.dragTo({170, 150});
  s.release({170, 150}, kModOption);
  EXPECT_EQ(s.scene().undoLabel(), "Shear");
  s.view().setActiveTool("xreflect");
  // The shear with Option made a copy, so the original is selected again before it is reflected.
  select({"r"});
  s.drag({150, 50}, {160, 50});
  EXPECT_EQ(s.scene().undoLabel(), "Reflect");
  // Axis straight right of the pivot (50,50): upside down about y = 50.
  EXPECT_TRUE(same_matrix(world("r"), Mat3{1, 0, 0, -1, 0, 100}));
}

TEST_F(Gestures, ScaleToolFactorIsHeldAtTheSmallestExtent) {
  load(R"svg(<rect id="r" x="0" y="0" width="200" height="100"/><rect id="o" x="0" y="200" width="10" height="10"/>)svg");
  select({"r"});
  s.view().setActiveTool("xscale");
  // With the pivot at x = 0 and the press at x = 100, the factor is simply the pointer's x divided
  // by 100.
  s.view().placeXformPivotAtWorld(0, 50);
  s.press({100, 50});
  s.dragTo({100.05, 50});
  s.dragTo({0.05, 50});
  // The pointer asks for 0.05/100 = 0.0005, which would leave the 200 wide rect only 0.1 wide. The
  // factor is held at 1/200.
  EXPECT_DOUBLE_EQ(s.view().resizeState().sx, 0.005);
  // Crossing the pivot is allowed: -50/100 = -0.5 is far enough from zero to pass unchanged and
  // mirrors the rect.
  s.dragTo({-50, 50});
  EXPECT_DOUBLE_EQ(s.view().resizeState().sx, -0.5);
  s.release({-50, 50});
  EXPECT_EQ(s.scene().undoLabel(), "Scale");
}

// What the user sees while dragging has to be what gets written. The rotated and doubled group
// makes the local transform differ from the world one, so a matrix written without converting it
// to the group's space would miss the ghost.
TEST_F(Gestures, ChildOfARotatedGroupEndsOnItsGhost) {
  load(R"svg(<g id="g" transform="rotate(30 100 100) scale(2)"><rect id="r" x="10" y="10" width="20" height="10"/></g>)svg");
  const struct {
    const char* tool;
    Point from, to;
  } cases[] = {{"xrotate", {200, 80}, {120, 200}},
               {"xscale", {200, 80}, {240, 120}},
               {"xshear", {200, 80}, {240, 80}},
               {"xreflect", {200, 80}, {240, 120}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    select({"r"});
    s.view().setActiveTool(c.tool);
    // Placed after the tool is chosen, because choosing a transform tool forgets the pivot.
    s.view().placeXformPivotAtWorld(60, 70);
    const Mat3 before = world("r");
    s.press(c.from);
    s.dragTo(c.to);
    // Read before the release, while the gesture is still under way.
    const Mat3 ghost = s.view().gestureGhostMatrixWorld();
    s.release(c.to);
    // The ghost matrix works in world space, so it multiplies the old world matrix from the left.
    EXPECT_TRUE(same_matrix(world("r"), svgscene::mat_mul(ghost, before)));
    undoRestoresOriginal();
  }
}

// The two children take different routes: the plain rect gets new numbers in its attributes, while
// the rotated one keeps its geometry and gets a transform. Neither may be skipped or scaled twice.
TEST_F(Gestures, ScaleReachesEveryMemberOfAPartlyRewrittenGroup) {
  load(R"svg(<g id="g"><rect id="a" x="0" y="0" width="10" height="10"/>)svg"
       R"svg(<rect id="b" x="20" y="0" width="10" height="10" transform="rotate(10 25 5)"/></g>)svg");
  select({"g"});
  s.view().setActiveTool("xscale");
  s.view().placeXformPivotAtWorld(0, 0);
  const Mat3 beforeB = world("b");
  // Measured from the pivot at the origin, 60/30 and 20/10 both give a factor of 2.
  s.drag({30, 10}, {60, 20});
  EXPECT_EQ(s.attr("a", "width"), "20") << "rewritten";
  EXPECT_TRUE(same_matrix(world("b"), svgscene::mat_mul(svgscene::resize_matrix(2, 2, 0, 0), beforeB)))
      << "left to a transform, and still scaled";
  undoRestoresOriginal();
}

TEST_F(Gestures, TextResizePreviewsAtMostEverySixtiethAndNeverReachesHistory) {
  load(R"svg(<text id="t" x="10" y="50" font-size="20">Hello</text>)svg");
  select({"t"});
  s.view().setActiveTool("select");
  const Rect b = s.view().selectionWorldBBox();
  ASSERT_FALSE(b.empty());
  const std::size_t depth = s.depth();
  // The east grip.
  const Point grip{b.xmax, (b.ymin + b.ymax) / 2};
  s.press(grip);
  s.dragTo({grip.x + 10, grip.y});
  ASSERT_TRUE(s.view().previewEngaged());
  // The preview is written to the element itself, so its transform can be read in the middle of
  // the drag.
  const std::string first = s.attr("t", "transform");
  EXPECT_NE(first.find("matrix("), std::string::npos);
  // The fake clock has not moved since the first preview, so this step is dropped.
  s.dragTo({grip.x + 20, grip.y});
  EXPECT_EQ(s.attr("t", "transform"), first) << "within 1/60 s the preview stays";
  // 0.02 s is a little more than 1/60 s, about 0.0167 s, so the next drag may write again.
  s.wait(0.02);
  s.dragTo({grip.x + 30, grip.y});
  EXPECT_NE(s.attr("t", "transform"), first);
  EXPECT_EQ(s.depth(), depth) << "previews are not undo steps";
  s.release({grip.x + 30, grip.y});
  // However many previews were written, the release leaves a single undo step.
  EXPECT_EQ(s.depth(), depth + 1);
  EXPECT_EQ(s.scene().undoLabel(), "Scale");
  undoRestoresOriginal();
}

TEST_F(Gestures, AToolChangeRollsThePreviewBack) {
  load(R"svg(<text id="t" x="10" y="50" font-size="20">Hello</text>)svg");
  select({"t"});
  const Rect b = s.view().selectionWorldBBox();
  const Point grip{b.xmax, (b.ymin + b.ymax) / 2};
  s.press(grip);
  s.dragTo({grip.x + 10, grip.y});
  ASSERT_TRUE(s.view().previewEngaged());
  // No release comes before the tool changes, so the view has to abandon the gesture itself. The
  // bytes are compared without an undo, as nothing was committed.
  s.view().setActiveTool("xrotate");
  EXPECT_FALSE(s.view().previewEngaged());
  EXPECT_EQ(*s.model->serializeMaster(), original);
}

TEST_F(Gestures, LoneAreaTextReflowsIntoTheScaledFrame) {
  // A made-up measure of 10 units a character keeps line breaks independent of the installed
  // fonts. It is shared by the whole process, so the end of the test takes it out again.
  vectormodel::norv_set_area_measure_override(
      [](const std::string& text, const svgscene::AreaFont&) { return 10.0 * static_cast<double>(text.size()); });
  svgscene::install_area_text_layout();
  load(R"svg(<text id="t" x="0" y="0" font-size="20" data-norv-area="100,100" data-norv-text="aaa bbb ccc"/>)svg");
  select({"t"});
  s.view().setActiveTool("xscale");
  s.view().placeXformPivotAtWorld(0, 0);
  // The factors about the origin are 2 and 0.5, so the 100 by 100 frame becomes 200 by 50.
  s.drag({100, 100}, {200, 50});
  EXPECT_EQ(s.scene().undoLabel(), "Text");
  EXPECT_EQ(s.attr("t", "data-norv-area"), "200,50");
  EXPECT_EQ(s.attr("t", "transform"), "") << "the glyphs keep their size";
  EXPECT_EQ(s.attr("t", "font-size"), "20");
  undoRestoresOriginal();
  // Both hooks outlive the fixture, and tests that run later in the same process would otherwise
  // lay out text with them.
  vectormodel::norv_set_area_measure_override(nullptr);
  svgscene::set_area_thread_layouter(nullptr);
}

TEST_F(Gestures, FinishedTransformsAreRecorded) {
  load(R"svg(<rect id="r" x="0" y="0" width="100" height="100"/>)svg");
  std::vector<std::string> got;
  // Packs the arguments into one string so that a single comparison covers them all. The %g format
  // drops trailing zeros, so a factor reads as 50 and not 50.000000.
  s.view().callbacks.onRecordGestureTransform = [&](const std::string& kind, double sx, double sy, double angle,
                                                    const std::string& option, bool copy, double px, double py,
                                                    double fx, double fy) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %g %g %g '%s' %d %g %g %g %g", kind.c_str(), sx, sy, angle, option.c_str(),
                  copy, px, py, fx, fy);
    got.emplace_back(buf);
  };
  select({"r"});
  s.view().setActiveTool("xscale");
  s.view().placeXformPivotAtWorld(0, 0);
  s.drag({100, 100}, {50, 100});
  // One finished gesture gives exactly one record, and this check also guards the index below.
  ASSERT_EQ(got.size(), 1u);
  // Factors are recorded in percent: halving x and keeping y gives 50 and 100. The angle is 0 for
  // a scale, and the 0 after the quotes means no copy.
  EXPECT_EQ(got[0], "scale 50 100 0 '' 0 0 0 0 0");
}

// ---------------------------------------------------------------------------
// Ghost geometry
// ---------------------------------------------------------------------------

TEST(TransformGhost, ToleranceIsHalfADevicePixel) {
  // Half a pixel divided by the scale: 0.5 / 4 = 0.125 world units. A matrix without any scale
  // falls back to 0.5 instead of dividing by zero.
  EXPECT_DOUBLE_EQ(tools::ghost_tolerance(Mat3{4, 0, 0, 4, 0, 0}), 0.125);
  EXPECT_DOUBLE_EQ(tools::ghost_tolerance(Mat3{0, 0, 0, 0, 0, 0}), 0.5);
}

// The kept outlines lie within the tolerance of the true curve (every
// vertex on it, every chord's midpoint within the tolerance inside it),
// also for an element drawn through a scale.
TEST_F(Gestures, GhostOutlinesStayWithinTheirToleranceOfTheCurve) {
  load(R"svg(<circle id="c" cx="50" cy="50" r="40"/><g id="g" transform="scale(3)"><circle cx="50" cy="50" r="10"/></g>)svg");
  // The second circle is drawn through scale(3), so its expected centre is 150 and its radius 30
  // in world units.
  for (const auto& [id, cx, cy, r] : {std::tuple{"c", 50.0, 50.0, 40.0}, std::tuple{"g", 150.0, 150.0, 30.0}}) {
    SCOPED_TRACE(id);
    select({id});
    for (double tol : {0.5, 0.05}) {
      tools::GhostOutlines o;
      tools::build_ghost_outlines(o, s.scene().root(), s.sel(), tol, nullptr);
      // Guards the loop below, which would find no error at all in an empty outline.
      ASSERT_GT(o.points.size(), 8u);
      double worstVertex = 0, worstChord = 0;
      // Neighbouring points form one chord. Both selections hold a single circle, so no pair spans
      // two outlines.
      for (std::size_t i = 0; i + 1 < o.points.size(); ++i) {
        const svgscene::Point a = o.points[i], b = o.points[i + 1];
        // The distance of a vertex from the true circle, on either side. The limit below grows
        // with the radius, since curves that stand in for a circle are off by a share of it.
        worstVertex = std::max(worstVertex, std::fabs(std::hypot(a.x - cx, a.y - cy) - r));
        // How far the middle of the chord falls inside the circle, which is where a chord strays
        // the most.
        worstChord = std::max(worstChord, r - std::hypot((a.x + b.x) / 2 - cx, (a.y + b.y) / 2 - cy));
      }
      EXPECT_LT(worstVertex, 1e-3 * r) << tol;
      EXPECT_LE(worstChord, tol) << tol;
      // Halving a chord cuts its error to about a quarter, so splitting one that was just over the
      // tolerance still leaves more than an eighth of it.
      EXPECT_GT(worstChord, tol / 8) << "no finer than it needs to be, at " << tol;
    }
  }
}

// The move ghost of a large selection: the kept outlines (a sized `use` boxed
// too, which the transform ghost leaves out), shifted by the drag, drawn
// where the general stroker draws them.
TEST_F(Gestures, MoveGhostOfALargeSelectionIsTheKeptOutlinesShifted) {
  std::string body;
  // Twelve waves of 60 curves are 720 curves, each wave running from x = 20 to 380. Passing the
  // 4096 points asserted below takes about six points a curve.
  for (int p = 0; p < 12; ++p) {
    body += "<path id=\"p" + std::to_string(p) + "\" fill=\"none\" stroke=\"#000\" d=\"M 20 " +
            std::to_string(30 + p * 20);
    for (int k = 0; k < 60; ++k)
      body += " c 2 -9 4 9 6 0";  // a wave: several points a curve
    body += "\"/>";
  }
  body += R"svg(<rect id="s" x="300" y="20" width="60" height="40"/><use id="u" x="300" y="100" width="50" height="30" href="#s"/>)svg";
  load(body);
  std::vector<std::uint64_t> all;
  for (int p = 0; p < 12; ++p) all.push_back(s.id("p" + std::to_string(p)));
  all.push_back(s.id("u"));
  ViewAccess::setSelection(s.view(), all);

  // The count is taken at once and the later results are copied, because the kept outlines change
  // with the argument of the last call.
  const std::size_t moving = s.view().ghostOutlines(true).starts.size();
  const tools::GhostOutlines transform = s.view().ghostOutlines(false);
  EXPECT_EQ(moving, transform.starts.size() + 1) << "the use's box";
  const tools::GhostOutlines outlines = s.view().ghostOutlines(true);
  ASSERT_EQ(outlines.starts.size(), moving) << "the kept outlines follow the ghost that asks";
  ASSERT_GT(outlines.points.size(), 4096u) << "large enough for the thin-line rasterizer";

  // Draws the ghost for a given drag on a fresh white surface, so the images differ only by the
  // drag.
  const auto ghost_at = [&](Point delta) {
    auto surface = gfx::Surface::MakeRaster(800, 600);
    surface->getCanvas()->clear(0xFFFFFFFF);
    ViewAccess::ghostDelta(s.view()) = delta;
    s.view().drawGhost(surface->getCanvas());
    return surface;
  };
  // Takes the red channel from bits 16 to 23 of a 32-bit pixel. A row is addressed by its stride
  // in bytes divided by 4, which may be more than the visible width.
  const auto red = [](gfx::Surface& sf, int x, int y) {
    return static_cast<int>((sf.pixels()[static_cast<std::size_t>(y) * (sf.rowBytes() / 4) + x] >> 16) & 255);
  };
  auto still = ghost_at({0, 0}), moved = ghost_at({7, 3});
  int worst = 0;
  // The limits keep x + 7 and y + 3 inside the 800 by 600 surface. A pixel of the still ghost is
  // compared with the one 7 right and 3 down in the moved ghost.
  for (int y = 0; y + 3 < 600; ++y)
    for (int x = 0; x + 7 < 800; ++x) worst = std::max(worst, std::abs(red(*still, x, y) - red(*moved, x + 7, y + 3)));
  EXPECT_LE(worst, 2) << "the same ghost, shifted by the drag";

  // The general stroker on the same outlines, shifted (round caps and joins).
  auto general = gfx::Surface::MakeRaster(800, 600);
  general->getCanvas()->clear(0xFFFFFFFF);
  gfx::Path path;
  // The drag is applied first, in world units, and the camera after it, as the ghost's delta is
  // also given in world units.
  const Mat3 shifted = svgscene::mat_mul(s.view().cameraMatrix(), Mat3{1, 0, 0, 1, 7, 3});
  for (std::size_t k = 0; k < outlines.starts.size(); ++k) {
    const std::size_t from = outlines.starts[k];
    // An outline ends where the next one starts, and the last one ends with the points.
    const std::size_t to = k + 1 < outlines.starts.size() ? outlines.starts[k + 1] : outlines.points.size();
    for (std::size_t i = from; i < to; ++i) {
      const Point d = svgscene::map_point(shifted, outlines.points[i]);
      // Starting a new contour here keeps the stroker from joining one outline to the next with a
      // stray line.
      if (i == from)
        path.moveTo(d.x, d.y);
      else
        path.lineTo(d.x, d.y);
    }
  }
  gfx::Paint paint(kAccentBlue);
  paint.setStyle(gfx::Paint::Style::kStroke);
  paint.setStrokeWidth(s.view().backingScale());
  paint.setStrokeCap(gfx::Paint::Cap::kRound);
  paint.setStrokeJoin(gfx::Paint::Join::kRound);
  paint.setAntiAlias(true);
  general->getCanvas()->drawPath(path, paint);
  // Ink of the outlines only: the pivot cross and circle sit inside the
  // selection's box, left of the waves' ends.
  long inkGhost = 0, inkGeneral = 0;
  // Ink is how much darker than white the red channel is, summed over the surface. Totals are
  // compared because two rasterizers may shade single edge pixels differently while laying down
  // the same amount.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      inkGhost += 255 - red(*moved, x, y);
      inkGeneral += 255 - red(*general, x, y);
    }
  EXPECT_NEAR(static_cast<double>(inkGhost) / static_cast<double>(inkGeneral), 1.0, 0.06);
}

TEST_F(Gestures, GhostMatrixFollowsTheGestureAndImagesDrawNoOutline) {
  load(R"svg(<g id="g"><rect id="r" x="0" y="0" width="10" height="10"/><image id="i" x="0" y="0" width="5" height="5"/></g>)svg");
  select({"g"});
  s.view().setActiveTool("xrotate");
  s.view().placeXformPivotAtWorld(0, 0);
  s.press({10, 0});
  // From straight right to straight down about the origin is a quarter turn clockwise, 90 degrees.
  s.dragTo({0, 10});
  EXPECT_TRUE(same_matrix(s.view().gestureGhostMatrixWorld(), svgscene::rotation_about(90, 0, 0)));
  gfx::Path path;
  // An identity stands in for the camera, so the bounds come out in world units. The turn maps
  // (x,y) to (-y,x), which takes the 10 by 10 rect to x from -10 to 0 and y from 0 to 10.
  tools::append_ghost_outlines(path, s.scene().root(), s.sel(), Mat3{}, s.view().gestureGhostMatrixWorld(), nullptr);
  const gfx::Rect b = path.getBounds();
  EXPECT_NEAR(b.left, -10, 1e-6) << "only the rect, turned a quarter";
  EXPECT_NEAR(b.right, 0, 1e-6);
  EXPECT_NEAR(b.bottom, 10, 1e-6);
  s.release({0, 10});
}

}  // namespace
}  // namespace canvas::test
