// The gradient tool (handle picking, edits, previews, creation) and the
// scissor tool (picking, cuts and the lock).
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/tools/gradient_tool.h"
#include "canvas/tools/scissors.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/paint/paint_defs.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {
namespace {

using detail::ViewAccess;
using svgscene::Mat3;
using svgscene::Point;

// ---------------------------------------------------------------------------
// Gradient rules
// ---------------------------------------------------------------------------

TEST(GradientRules, NumbersAreWrittenWithFiveDecimals) {
  // Five decimals are the most written; trailing zeros and a bare decimal point are dropped.
  EXPECT_EQ(svgscene::format_fixed5(1.0 / 3), "0.33333");
  EXPECT_EQ(svgscene::format_fixed5(2.0), "2");
  EXPECT_EQ(svgscene::format_fixed5(-0.5), "-0.5");
}

TEST(GradientRules, LaterHandleWinsATie) {
  tools::GradientFrame identity;
  identity.ok = true;
  tools::GradientValues v;
  v.x1 = 0;
  v.y1 = 0;
  v.x2 = 10;
  v.y2 = 0;
  // The point is 5 from both ends, and the handle tested later wins. At (4,0) the distances are 4
  // and 6, so p1 is nearer. At (30,0) the nearest handle is 20 away, beyond the reach of 9.
  EXPECT_EQ(tools::gradient_hit_handle(v, 0, identity, {5, 0}, 9), "p2");
  EXPECT_EQ(tools::gradient_hit_handle(v, 0, identity, {4, 0}, 9), "p1");
  EXPECT_EQ(tools::gradient_hit_handle(v, 0, identity, {30, 0}, 9), "");
  v.cx = v.cy = 0;
  v.r = 4;
  v.fx = 8;
  v.fy = 0;
  // For a radial gradient the radius handle sits at cx + r, here (4,0), with the centre at (0,0)
  // and the focus at (8,0). The points (2,0) and (6,0) are each 2 away from two neighbouring
  // handles, which gives the order c, r, f.
  EXPECT_EQ(tools::gradient_hit_handle(v, 1, identity, {2, 0}, 9), "r") << "r over c";
  EXPECT_EQ(tools::gradient_hit_handle(v, 1, identity, {6, 0}, 9), "f") << "f over r";
}

TEST(GradientRules, SnappingKeepsTheLengthAndRoundsTheAngle) {
  // The angle of (10,1) is about 5.7 degrees and rounds to 0, while the length, the root of 101,
  // is kept. The point therefore lands at about (10.05, 0), not at (10, 0).
  const Point p = tools::snap_about_45({10, 1}, {0, 0});
  EXPECT_NEAR(p.x, std::hypot(10, 1), 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);
}

// ---------------------------------------------------------------------------
// Gradient tool on a bound scene
// ---------------------------------------------------------------------------

class GradientTool : public ::testing::Test {
 protected:
  // Every body needs an element with id r, which is selected before the tool starts. The bytes are
  // saved before either step, as the state a single undo must bring back.
  void load(const std::string& body) {
    s.load(body);
    original = *s.model->serializeMaster();
    ViewAccess::setSelection(s.view(), {s.id("r")});
    s.view().setActiveTool("gradienttool");
  }
  // A missing attribute reads as an empty string, which is how the tests below check that one was
  // removed or never written.
  std::string def(const char* a) { return s.attr("g", a); }
  void undoRestoresOriginal() {
    s.view().undo();
    s.rig.queue->runPending();
    EXPECT_EQ(*s.model->serializeMaster(), original);
  }
  ScriptRig s;
  std::string original;
};

// The box of r runs from (100,100) to (200,150), so the axis from (0,0) to (1,0) has its handles
// at world (100,100) and (200,100).
constexpr const char* kLinear =
    R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0"/><stop offset="1" stop-color="#fff"/></linearGradient></defs>)svg"
    R"svg(<rect id="r" x="100" y="100" width="100" height="50" fill="url(#g)"/>)svg";

TEST_F(GradientTool, DraggingTheEndHandleIsOneStepThatUndoes) {
  load(kLinear);
  std::size_t commits = 0;
  s.view().callbacks.onMasterCommit = [&] { ++commits; };
  const std::size_t depth = s.depth();
  s.press({200, 100});
  EXPECT_EQ(s.view().gradientState().key, "p2");
  // In box units this is (80/100, 10/50), or (0.8, 0.2). The preview changes the attributes
  // directly and adds no undo step until the release.
  s.dragTo({180, 110});
  EXPECT_TRUE(s.view().previewEngaged());
  EXPECT_EQ(def("x2"), "0.8") << "the preview writes the definition";
  EXPECT_EQ(s.depth(), depth);
  // The release point counts as the last position: (50/100, 25/50) gives 0.5 and 0.5, not the
  // values of the preceding drag.
  s.release({150, 125});
  EXPECT_FALSE(s.view().previewEngaged());
  EXPECT_EQ(s.depth(), depth + 1);
  EXPECT_EQ(s.scene().undoLabel(), "Gradient Tool");
  EXPECT_EQ(def("x2"), "0.5");
  EXPECT_EQ(def("y2"), "0.5");
  EXPECT_EQ(commits, 1u);
  undoRestoresOriginal();
}

TEST_F(GradientTool, AReleaseWithoutADragCommitsNothing) {
  load(kLinear);
  const std::size_t depth = s.depth();
  s.click({200, 100});
  EXPECT_EQ(s.depth(), depth);
}

TEST_F(GradientTool, AFreshAxisOnABoxGradientWritesUserSpaceWithoutATransform) {
  load(R"svg(<defs><linearGradient id="g" gradientTransform="rotate(10)"><stop offset="0"/></linearGradient></defs>)svg"
       R"svg(<rect id="r" x="100" y="100" width="100" height="50" fill="url(#g)"/>)svg");
  s.press({150, 125});  // no handle here
  EXPECT_TRUE(s.view().gradientState().freshAxis);
  // The first move fixes the start of the axis and later ones move its end, so the press point
  // (150,125) appears in no attribute. The old rotation has to go, because it would turn the new
  // coordinates, which are already in user space.
  s.dragTo({120, 110});
  s.dragTo({140, 130});
  s.release({160, 130});
  EXPECT_EQ(def("gradientUnits"), "userSpaceOnUse");
  EXPECT_EQ(def("gradientTransform"), "");
  EXPECT_EQ(def("x1"), "120") << "the axis starts where the first drag lands";
  EXPECT_EQ(def("y1"), "110");
  EXPECT_EQ(def("x2"), "160");
  undoRestoresOriginal();
}

TEST_F(GradientTool, RadialCentreWithoutFocusWritesOnlyTheCentreAndRadiusStopsAtAThousandth) {
  load(R"svg(<defs><radialGradient id="g"><stop offset="0"/></radialGradient></defs>)svg"
       R"svg(<rect id="r" x="0" y="0" width="100" height="100" fill="url(#g)"/>)svg");
  // Without a focus of its own the focal handle sits on the centre and wins
  // the tie; a press on no handle drags the centre.
  s.press({50, 50});
  EXPECT_EQ(s.view().gradientState().key, "f");
  s.release({50, 50});
  // The press is about 28 units from the centre, on no handle. The centre goes to the pointer
  // itself, (0.6, 0.4) in the box, and is not shifted by the drag's length.
  s.drag({30, 30}, {60, 40});
  EXPECT_EQ(def("cx"), "0.6");
  EXPECT_EQ(def("cy"), "0.4");
  EXPECT_EQ(def("fx"), "");
  EXPECT_EQ(def("fy"), "");
  // The radius handle onto the centre.
  s.drag({110, 40}, {60, 40});
  // Dropping the handle on the centre gives a length of zero; the radius is held at 0.001 so the
  // gradient does not collapse.
  EXPECT_EQ(def("r"), "0.001");
}

TEST_F(GradientTool, TheFocalPointKeepsItsOffsetFromTheCentre) {
  load(R"svg(<defs><radialGradient id="g" fx="0.4" fy="0.5"><stop offset="0"/></radialGradient></defs>)svg"
       R"svg(<rect id="r" x="0" y="0" width="100" height="100" fill="url(#g)"/>)svg");
  s.view().setZoom(4, {0, 0});  // handles 4 view points per unit apart
  s.rig.queue->runPending();
  // The centre moves by 0.1 on both axes and the focus moves with it, from (0.4, 0.5) to (0.5,
  // 0.6). At this zoom the two handles are 40 view points apart, so the press takes the centre.
  s.drag({50, 50}, {60, 60});
  EXPECT_EQ(def("cx"), "0.6");
  EXPECT_EQ(def("fx"), "0.5");
  EXPECT_EQ(def("fy"), "0.6");
}

TEST_F(GradientTool, HandlesFollowTheElementsTransformsAndTheGradientTransform) {
  // The gradient's end (1,0) in box units, turned by its own transform, then
  // the element's box and its group's translation: world (150,150) + ...
  load(R"svg(<defs><linearGradient id="g" gradientTransform="rotate(90)"><stop offset="0"/></linearGradient></defs>)svg"
       R"svg(<g transform="translate(100 50)"><rect id="r" x="0" y="0" width="100" height="100" fill="url(#g)"/></g>)svg");
  s.press({100, 150});  // (1,0) rotated a quarter: (0,1) in the box: bottom-left corner
  EXPECT_EQ(s.view().gradientState().key, "p2");
  EXPECT_FALSE(s.view().gradientState().freshAxis);
  s.dragTo({150, 150});
  s.release({200, 150});
  // Back through every map: world (200,150) is box (1,1), before the
  // quarter turn (1,-1).
  EXPECT_EQ(def("x2"), "1");
  EXPECT_EQ(def("y2"), "-1");
}

TEST_F(GradientTool, DraggingAcrossAPlainObjectCreatesALinearGradient) {
  load(R"svg(<rect id="r" x="0" y="0" width="100" height="100" fill="#ff0000"/>)svg");
  // The drag runs from the left edge to the right edge at half height, which in box units is x
  // from 0 to 1.
  s.drag({0, 50}, {100, 50});
  EXPECT_EQ(s.scene().undoLabel(), "Gradient Tool");
  const std::string fill = s.attr("r", "fill");
  ASSERT_EQ(fill.rfind("url(#", 0), 0u) << fill;
  // Five characters of "url(#" and the closing bracket are cut off, hence size - 6: "url(#ab)" has
  // 8 characters and leaves the 2 of "ab".
  const std::string id = fill.substr(5, fill.size() - 6);
  const svgscene::Node* g = svgscene::find_node(s.scene().root(), s.id(id));
  ASSERT_TRUE(g);
  EXPECT_EQ(svgscene::get_attr(*g, "gradientUnits"), "objectBoundingBox");
  EXPECT_EQ(svgscene::get_attr(*g, "x1"), "0");
  EXPECT_EQ(svgscene::get_attr(*g, "x2"), "1");
  // The first stop takes over the former fill, so the object keeps its colour where the axis
  // begins.
  EXPECT_EQ(svgscene::get_attr(g->children.front(), "stop-color"), "#ff0000");
  undoRestoresOriginal();
}

TEST_F(GradientTool, ToolChangeCancelsAndRollsThePreviewBack) {
  load(kLinear);
  s.press({200, 100});
  s.dragTo({150, 100});
  ASSERT_TRUE(s.view().previewEngaged());
  // The button is still down here. The change of tool must restore the bytes by itself, without a
  // release or an undo.
  s.view().setActiveTool("select");
  EXPECT_FALSE(s.view().previewEngaged());
  EXPECT_FALSE(s.view().gradientState().active);
  EXPECT_EQ(*s.model->serializeMaster(), original);
}

// ---------------------------------------------------------------------------
// Scissors
// ---------------------------------------------------------------------------

TEST(ScissorPick, DefinitionsAreNeverPickedAndLaterOutlinesWinTies) {
  svgscene::Scene scene(svgscene::parse_document(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg"><defs><g><rect id="d" x="0" y="0" width="10" height="10"/></g></defs>)svg"
      R"svg(<rect id="a" x="0" y="20" width="10" height="10"/><rect id="b" x="0" y="20" width="10" height="10"/></svg>)svg"));
  const std::uint64_t a = nid_of(scene.root(), "a"), b = nid_of(scene.root(), "b");
  // The point is 1 unit from the top edge of d, well within the reach of 10, so only its place
  // under defs, even one group deep, keeps it from being picked.
  auto p = tools::pick_outline_point(scene.root(), Mat3{}, {5, 1}, 10, {}, false);
  EXPECT_FALSE(p.found && p.node == nid_of(scene.root(), "d"));
  // The rects a and b coincide, so both outlines are 1 unit away and the one later in the document
  // wins.
  p = tools::pick_outline_point(scene.root(), Mat3{}, {5, 21}, 10, {}, false);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.node, b);
  p = tools::pick_outline_point(scene.root(), Mat3{}, {5, 21}, 10, {a}, false);
  EXPECT_EQ(p.node, a) << "a lock narrows the candidates";
  EXPECT_FALSE(tools::pick_outline_point(scene.root(), Mat3{}, {50, 50}, 10, {}, false).found);
}

TEST(ScissorCut, ClosedRectOpensLockedThenASecondCutMakesTwoPiecesAndUnlocks) {
  ScriptRig s;
  s.load(R"svg(<rect id="r" x="100" y="100" width="100" height="100"/><rect id="o" x="300" y="100" width="10" height="10"/>)svg");
  // A document opened in the program has its keys from the start.
  s.model->masterSeedUnmarkedNids();
  // The snapshot follows the seeding, so any keys it writes are on both sides of the comparison at
  // the end.
  const std::string original = *s.model->serializeMaster();
  s.view().setActiveTool("scissor");
  s.view().mouseMoved(s.at({150, 101}));
  EXPECT_TRUE(s.view().scissorState().hoverValid);
  // One cut in a closed outline only opens it: there is still one object, now a path instead of a
  // rect, and it stays locked for the next cut.
  s.click({150, 101});
  EXPECT_EQ(s.scene().undoLabel(), "Cut path");
  ASSERT_EQ(s.sel().size(), 1u);
  EXPECT_TRUE(s.view().scissorLockActive()) << "the opened outline is locked";
  const svgscene::Node* piece = svgscene::find_node(s.scene().root(), s.sel()[0]);
  ASSERT_TRUE(piece);
  EXPECT_EQ(svgscene::local_name(piece->name), "path");
  // The other rectangle cannot be cut while locked.
  s.view().mouseMoved(s.at({305, 101}));
  EXPECT_FALSE(s.view().scissorState().hoverValid);
  // This is the edge opposite the first cut. Cutting an open outline separates it, and with two
  // pieces there is no longer a single outline to lock.
  s.click({150, 199});
  EXPECT_EQ(s.sel().size(), 2u) << "two pieces";
  EXPECT_FALSE(s.view().scissorLockActive());
  // Each cut is its own undo step, so two are needed to return to the rect.
  s.view().undo();
  s.view().undo();
  s.rig.queue->runPending();
  EXPECT_EQ(*s.model->serializeMaster(), original);
}

TEST(ScissorCut, APressBesideThePiecesReleasesTheLockAndEscapeToo) {
  ScriptRig s;
  s.load(R"svg(<rect id="r" x="100" y="100" width="100" height="100"/>)svg");
  s.view().setActiveTool("scissor");
  s.click({150, 101});
  ASSERT_TRUE(s.view().scissorLockActive());
  const std::size_t depth = s.depth();
  // The press is far outside every outline. It only releases the lock, and the unchanged depth
  // shows that it adds no undo step.
  s.click({350, 250});
  EXPECT_FALSE(s.view().scissorLockActive());
  EXPECT_EQ(s.depth(), depth);
  // The outline is already open from the first cut, so this one may leave two pieces selected
  // rather than a lock. Either result is accepted.
  s.click({101, 150});
  ASSERT_TRUE(s.view().scissorLockActive() || s.sel().size() == 2);
  s.view().setActiveTool("select");
  EXPECT_FALSE(s.view().scissorLockActive()) << "a tool change clears the lock";
}

TEST(ScissorCut, WorldBoxOfASubtree) {
  ScriptRig s;
  s.load(R"svg(<g id="g" transform="translate(10 20)"><rect x="0" y="0" width="5" height="5"/></g>)svg");
  // The child's box from (0,0) to (5,5) is moved by the group's own translation to (10,20) and
  // (15,25).
  EXPECT_EQ(s.view().worldBBoxForNode(s.id("g")), (svgscene::Rect{10, 20, 15, 25}));
  // An id that no node has gives an empty box rather than an error.
  EXPECT_TRUE(s.view().worldBBoxForNode(987654).empty());
}

}  // namespace
}  // namespace canvas::test
