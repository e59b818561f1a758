// Path edit on a canvas bound to a master model, driven by event scripts:
// entering on a shape, grip drags with their snapping and handle rules, the
// commands and their undo steps, the anchor tools, brush spines, companions,
// the marquee and leaving.
#include <gtest/gtest.h>

#include "canvas/view_tool_states.h"
#include "canvas/pathedit/raw_segs.h"
#include "scene/core/number_text.h"
#include "tests/canvas/pathedit/path_edit_rig.h"

namespace canvas::test {
namespace {

using svgscene::Point;

// Plays clicks, drags and keys on a canvas and checks the path data, selection and undo steps that
// result. In the first part the scene belongs to a master model, so edits become undo steps read
// through label() and depth(). The second part binds the view to a host instead: an anchor move is
// reported through a callback under the path's key, and a reload must find the edited path again
// by that key. Mouse positions are given in world units and turned into view points before they
// are sent.
class PathEdit : public PathEditRig {
 protected:
  std::vector<std::string> attrNames(const std::string& id) {
    std::vector<std::string> out;
    // An id that is not in the scene gives an empty list, which then fails the comparison. The
    // names keep the order they have on the node.
    if (const svgscene::Node* n = svgscene::find_node(s.scene().root(), s.id(id)))
      for (const svgscene::Attr& a : n->attrs) out.push_back(std::string(std::string_view(a.name)));
    return out;
  }
  // Enters path edit on the element with that id, as a double click would.
  void key(int code, ModifierFlags mods = 0) {
    KeyEvent e;
    e.keyCode = code;
    e.modifiers = mods;
    v().keyDown(e);
  }
};

// ---------------------------------------------------------------------------
// Entering on a shape (Convert to Path keeps the look)
// ---------------------------------------------------------------------------

TEST_F(PathEdit, DirectSelectingARectConvertsItInOneStepKeepingItsLook) {
  load(R"(<g id="layer"><circle id="before" cx="5" cy="5" r="2"/>)"
       R"(<rect id="r" data-norv-nid="7" x="50" y="50" width="100" height="60" fill="red" class="k" )"
       R"svg(transform="translate(1 2)" fill-rule="evenodd" stroke-miterlimit="3" data-tag="x" mask="url(#m)"/>)svg"
       R"(<circle id="after" cx="5" cy="5" r="2"/></g>)");
  const std::size_t depth = s.depth();
  // The transform puts the rect at x 51 to 151 and y 52 to 112, so the click falls on its top
  // edge.
  s.click({100, 52});
  ASSERT_TRUE(v().pathEditOn());
  // Converting is the one step; entering path edit adds none.
  EXPECT_EQ(s.depth(), depth + 1);
  EXPECT_EQ(label(), "Convert to Path");
  const svgscene::Node* path = svgscene::find_node(s.scene().root(), v().pathEditNode());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(svgscene::get_attr(*path, "id").str(), "r");
  // The order counts as well as the names. The rect's x, y, width and height are gone, replaced by
  // d, and the other attributes are carried over, even the unknown data-tag.
  const std::vector<std::string> want = {"d",         "id",   "transform", "fill",           "class",
                                         "fill-rule", "stroke-miterlimit", "data-tag", "mask", "data-norv-nid"};
  EXPECT_EQ(attrNames("r"), want);
  EXPECT_NE(svgscene::get_attr(*path, "data-norv-nid").str(), "7") << "a fresh key, not the shape's";
  // Same stacking position.
  const svgscene::Node* layer = svgscene::find_node(s.scene().root(), s.id("layer"));
  ASSERT_EQ(layer->children.size(), 3u);
  EXPECT_EQ(svgscene::get_attr(layer->children[1], "id").str(), "r");
}

TEST_F(PathEdit, ARectWithoutIdGetsAFreshOne) {
  load(R"(<rect x="50" y="50" width="100" height="60" fill="red"/>)");
  s.click({100, 52});
  ASSERT_TRUE(v().pathEditOn());
  // The node is found through path edit because there is no known id to look it up by.
  const svgscene::Node* path = svgscene::find_node(s.scene().root(), v().pathEditNode());
  EXPECT_FALSE(svgscene::get_attr(*path, "id").empty());
}

TEST_F(PathEdit, EnteringSelectsTheFirstAnchor) {
  load(R"(<path id="p" d="M 10 10 L 100 10 L 100 100"/><path id="e" d=""/>)");
  enter("p");
  // Anchors and objects are selected separately: the first anchor is picked while the object
  // selection is emptied.
  EXPECT_EQ(pe().selected, (std::vector<std::int32_t>{0}));
  EXPECT_TRUE(v().selection().empty());
  // Empty path data can still be entered. There are then no grips, so nothing is selected.
  enter("e");
  EXPECT_TRUE(v().pathEditOn());
  EXPECT_TRUE(pe().grips.empty());
  EXPECT_TRUE(pe().selected.empty());
}

// ---------------------------------------------------------------------------
// Grip drags
// ---------------------------------------------------------------------------

TEST_F(PathEdit, DraggingACornerIsOneMovePathPointStep) {
  load(R"(<rect id="r" x="50" y="50" width="100" height="60" fill="red"/>)");
  const std::size_t depth = s.depth();
  // The press on the corner converts the rect, enters path edit and grabs
  // that anchor alone.
  // (Just inside the corner: the fill is what the press picks.)
  s.drag({149, 51}, {169, 41});
  // Two steps come from one gesture: the conversion on the press and the move on the release.
  EXPECT_EQ(s.depth(), depth + 2);
  EXPECT_EQ(label(), "Move path point");
  EXPECT_FALSE(v().previewEngaged());
  // The anchor moves by the drag's distance and does not jump to the pointer. The press at (149,
  // 51) takes the corner (150, 50), and the drag of +20, -10 puts it at (170, 40), not at (169,
  // 41).
  EXPECT_EQ(s.attr("r", "d"), "M50,50L170,40L150,110L50,110z");
  // A press and release on an anchor without moving adds no step.
  s.click({170, 40});
  EXPECT_EQ(s.depth(), depth + 2);
  // Undo gives the converted rectangle back; path edit follows it.
  s.model->undo();
  // The view's posted work is run first, so that its own copy of the segments is read after it has
  // followed the undo.
  s.rig.queue->runPending();
  // The undo takes back the move alone, so the element is still a path and not a rect again.
  EXPECT_EQ(s.attr("r", "d"), "M50,50L150,50L150,110L50,110Z");
  EXPECT_EQ(rawSegGeometry(v().pathEditState().raw)[1].endX, 150);
}

TEST_F(PathEdit, GripReachIsTwelvePoints) {
  load(R"(<path id="p" d="M 0 0 L 100 0 L 100 100"/>)");
  enter("p");
  std::int32_t seg = -1;
  // The limit itself counts as a hit: 12 below the anchor at (100, 0) is still a grip, 12.5 is
  // not.
  EXPECT_TRUE(v().peGripHitAtView(s.viewOf({100, 12}), &seg));
  EXPECT_EQ(seg, 1);
  EXPECT_FALSE(v().peGripHitAtView(s.viewOf({100, 12.5}), &seg));
}

TEST_F(PathEdit, HandlesCannotBeHitWithTwoAnchorsSelected) {
  load(R"(<path id="p" d="M 0 0 C 0 50 50 50 100 0 L 200 0"/>)");
  enter("p");
  bool ctrl = false;
  // The point (50, 50) is the second handle of the curve and far from both anchors, so the hit can
  // only be a handle. The segment is not asked for, hence the null.
  EXPECT_TRUE(v().peGripHitAtView(s.viewOf({50, 50}), nullptr, &ctrl));
  EXPECT_TRUE(ctrl);
  // Entering had already selected anchor 0, so this Shift click makes two and the same point no
  // longer hits.
  s.click({200, 0}, kModShift);  // a second anchor
  ASSERT_EQ(v().peSelectedPointTotal(), 2);
  EXPECT_FALSE(v().peHandlesVisible());
  EXPECT_FALSE(v().peGripHitAtView(s.viewOf({50, 50})));
}

TEST_F(PathEdit, CommandSnapsTheMoveToTen) {
  load(R"(<path id="p" d="M 0 0 L 50 50"/>)");
  enter("p");
  // Without the snap the anchor would land on (63, 57); the nearest tens are 60 and 60.
  s.drag({50, 50}, {63, 57}, kModCommand);
  EXPECT_EQ(s.attr("p", "d"), "M0,0L60,60");
}

TEST_F(PathEdit, ShiftKeepsTheAnchorOnAFortyFiveDegreeLine) {
  load(R"(<path id="p" d="M 0 0 L 50 50"/>)");
  enter("p");
  s.drag({50, 50}, {90, 52}, kModShift);
  const auto g = rawSegGeometry(parseRawSegs(s.attr("p", "d")));
  EXPECT_EQ(g[1].endY, 50);
  // The move of (40, 2) is turned onto the horizontal and keeps its length: the square root of
  // 1604 is about 40.05, added to 50. Merely dropping the y part would give 90.
  EXPECT_NEAR(g[1].endX, 90.05, 1e-3);
}

TEST_F(PathEdit, AMirroredHandleFollowsUnlessOptionIsHeld) {
  const char* body = R"(<path id="p" d="M 0 50 C 0 0 40 50 50 50 C 60 50 100 0 100 50"/>)";
  load(body);
  enter("p");
  // Handle 2 of segment 1 at (40, 50); its mirror is (60, 50).
  s.drag({40, 50}, {40, 60});
  EXPECT_EQ(label(), "Reshape path handle");
  auto g = rawSegGeometry(parseRawSegs(s.attr("p", "d")));
  // The anchor is (50, 50) and the dragged handle ends at (40, 60), 10 left and 10 down. Its
  // mirror is 10 right and 10 up, at (60, 40).
  EXPECT_EQ(g[2].c1x, 60);
  EXPECT_EQ(g[2].c1y, 40) << "mirrored through the anchor";
  // Loaded afresh so that the two handles are mirrored again before the Option drag.
  load(body);
  enter("p");
  s.drag({40, 50}, {40, 60}, kModOption);
  g = rawSegGeometry(parseRawSegs(s.attr("p", "d")));
  EXPECT_EQ(g[2].c1y, 50) << "Option frees the opposite handle";
}

TEST_F(PathEdit, OptionWithThePenDragsOneHandle) {
  load(R"(<path id="p" d="M 0 50 C 0 0 40 50 50 50 C 60 50 100 0 100 50"/>)");
  enter("p");
  // Changing to the pen must not end path edit, or the drag below would have no handle to take.
  v().setActiveTool("path");
  ASSERT_TRUE(v().pathEditOn());
  s.drag({40, 50}, {40, 60}, kModOption);
  EXPECT_EQ(label(), "Reshape path handle");
  const auto g = rawSegGeometry(parseRawSegs(s.attr("p", "d")));
  EXPECT_EQ(g[1].c2y, 60);
  EXPECT_EQ(g[2].c1y, 50) << "the other handle stays";
  EXPECT_FALSE(v().penTool().active) << "no pen path was started";
}

TEST_F(PathEdit, AHandleDroppedOnItsAnchorRetracts) {
  // The two paths differ in the first handle. In p it stands off its anchor, so the segment is
  // still curved once the second is retracted. In q it already lies on the start point, so with
  // the second gone nothing bends the segment.
  load(R"(<path id="p" d="M 0 0 C 0 30 100 30 100 0"/><path id="q" d="M 0 100 C 0 100 100 130 100 100"/>)");
  enter("p");
  s.drag({100, 30}, {101, 2});
  EXPECT_EQ(label(), "Retract handle");
  enter("q");
  s.drag({100, 130}, {100, 103});
  EXPECT_EQ(label(), "Retract handle (collapse to line)");
  // With both handles on their anchors the curve is a straight line, and it is rewritten as one.
  EXPECT_EQ(parseRawSegs(s.attr("q", "d"))[1].cmd, 'L');
}

TEST_F(PathEdit, PressingOneOfThreeSelectedAnchorsKeepsThree) {
  load(R"(<path id="p" d="M 0 0 L 100 0 L 100 100 L 0 100"/>)");
  enter("p");
  s.click({100, 0}, kModShift);
  s.click({100, 100}, kModShift);
  ASSERT_EQ(pe().selected.size(), 3u);
  s.press({100, 0});
  // The press must not narrow the selection yet, because it may be the start of a drag that moves
  // all three anchors.
  EXPECT_EQ(pe().selected.size(), 3u);
  s.release({100, 0});
  EXPECT_EQ(pe().selected, (std::vector<std::int32_t>{1})) << "a click without a drag narrows";
  // Anchor 1 is now the sole selected one, so the Shift click leaves none.
  s.click({100, 0}, kModShift);
  EXPECT_TRUE(pe().selected.empty()) << "Shift deselects";
}

// ---------------------------------------------------------------------------
// Keys: Delete, arrows, Escape
// ---------------------------------------------------------------------------

TEST_F(PathEdit, DeleteRemovesTheAnchorAndSelectsTheOneAtItsPlace) {
  load(R"(<path id="p" d="M 0 0 L 100 0 L 100 100 L 0 100"/>)");
  enter("p");
  // A plain click narrows the selection to anchor 1, so the key deletes just that one.
  s.click({100, 0});
  key(keys::kKeyDelete);
  EXPECT_EQ(label(), "Delete node");
  // The Delete key breaks the path at the deleted anchor; the lone start
  // point left before it goes.
  EXPECT_EQ(s.attr("p", "d"), "M100,100L0,100");
  ASSERT_EQ(pe().selected.size(), 1u);
  const auto g = rawSegGeometry(pe().raw);
  EXPECT_EQ(g[static_cast<std::size_t>(pe().selected[0])].endY, 100) << "the anchor that followed";
}

TEST_F(PathEdit, EditDeleteTakesTheAnchorsToo) {
  load(R"(<path id="p" d="M 0 0 L 100 0 L 100 100 Z"/>)");
  enter("p");
  s.click({100, 100});
  EXPECT_TRUE(v().validateMenuItem("delete:", "", nullptr));
  // The menu's delete acts on the selected anchor while path edit is on. The element stays, and so
  // does path edit.
  v().deleteSelection();
  EXPECT_EQ(label(), "Delete node");
  EXPECT_TRUE(v().pathEditOn());
}

TEST_F(PathEdit, DeletingTheLastAnchorsRemovesTheElement) {
  load(R"(<path id="p" d="M 0 0 L 100 0"/>)");
  enter("p");
  // With both anchors selected nothing of the path would be left, so the whole element is removed
  // and path edit has nothing to stay on.
  v().peSelectAllAnchorsOfNode(v().pathEditNode(), true);
  key(keys::kKeyDelete);
  EXPECT_EQ(label(), "Delete Elements");
  EXPECT_EQ(s.id("p"), 0u);
  EXPECT_FALSE(v().pathEditOn());
}

TEST_F(PathEdit, ShiftArrowMovesTenWorldUnitsOnAScaledPathAndItsCompanion) {
  load(R"svg(<path id="p" d="M 0 0 L 10 10" transform="scale(2)"/><path id="q" d="M 100 100 L 150 150"/>)svg");
  enter("p");
  ASSERT_TRUE(v().peAddCompanionNode(s.id("q")));
  // False keeps p's anchor 0 selected, so the arrow key moves it together with both anchors of q.
  v().peSelectAllAnchorsOfNode(s.id("q"), false);
  key(keys::kKeyRight, kModShift);
  EXPECT_EQ(label(), "Move path point");
  EXPECT_EQ(s.attr("p", "d"), "M5,0L10,10");  // 10 world units are 5 path units
  // The companion has no transform, so the same 10 world units are 10 path units here.
  EXPECT_EQ(s.attr("q", "d"), "M110,100L160,150");
}

TEST_F(PathEdit, EscapeLeavesWithThePathSelected) {
  load(R"(<path id="p" d="M 0 0 L 100 0" data-norv-nid="3"/>)");
  NidList reported;
  // Set before path edit is left, since the callback is what records the selection reported by
  // Escape. It carries data-norv-nid keys, whereas selection() holds the scene's own node ids.
  v().callbacks.onNativeSelectionChanged = [&](const NidList& ids) { reported = ids; };
  enter("p");
  key(keys::kKeyEscape);
  EXPECT_FALSE(v().pathEditOn());
  EXPECT_EQ(v().selection(), (std::vector<std::uint64_t>{s.id("p")}));
  EXPECT_EQ(reported, (NidList{"3"}));
}

}  // namespace
}  // namespace canvas::test

namespace canvas::test {
namespace {

// Proto mode: the host holds the document; edits are written back by key.
class PathEditProto : public ::testing::Test {
 protected:
  void SetUp() override {
    rig->setPlatform(&win);
    rig->viewDidChangeBackingProperties();
    rig.load(svg("M 0 0 L 100 0 L 100 100"));
    rig->zoomActualSize();
    rig.queue->runPending();
    rig->setActiveTool("directselect");
    rig->callbacks.onNativePathEdit = [this](const std::string& nid, const std::string& segs, const std::string& part,
                                             std::int64_t ctrl, double dx, double dy, bool, const std::string& label) {
      // Folds a whole report into one string, so a test can compare the number of reports, their
      // order and their contents at once.
      sent.push_back(nid + " [" + segs + "] " + part + "#" + std::to_string(ctrl) + " " +
                     svgscene::format_number(dx) + "," + svgscene::format_number(dy) + " " + label);
    };
  }
  void TearDown() override { rig->setPlatform(nullptr); }
  static std::string svg(const std::string& d, const std::string& key = "k1") {
    // An empty key leaves the attribute out altogether, which is how a path without a key is made.
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300"><path id="p" )" +
           (key.empty() ? std::string() : "data-norv-nid=\"" + key + "\" ") + "d=\"" + d + "\"/></svg>";
  }
  MouseEvent at(svgscene::Point w) {
    // World points go through the camera matrix, so the tests hold whatever the zoom and offset
    // are.
    const svgscene::Point d = svgscene::map_point(rig->cameraMatrix(), w);
    MouseEvent e;
    e.location = {d.x, d.y};
    e.clickCount = 1;
    return e;
  }
  void drag(svgscene::Point a, svgscene::Point b) {
    rig->mouseDown(at(a));
    rig->mouseDragged(at(b));
    rig->mouseUp(at(b));
  }
  // Declared before the rig, which holds a pointer to it, and so destroyed after it.
  FakeWindow win{1};
  ViewRig rig;
  std::vector<std::string> sent;
};

TEST_F(PathEditProto, AnAnchorMoveIsWrittenBackByKey) {
  rig->enterPathEditNode(nid_of(rig->boundScene()->root(), "p"));
  drag({100, 0}, {110, 5});
  // The whole drag gives one report: key k1, segment 1, an anchor with handle number 0, and the
  // distance (10, 5) rather than the new position.
  EXPECT_EQ(sent, (std::vector<std::string>{"k1 [1] anchor#0 10,5 Move path point"}));
}

TEST_F(PathEditProto, APathWithoutKeyIsEditedLocallyOnly) {
  rig.load(svg("M 0 0 L 100 0 L 100 100", ""));
  rig->enterPathEditNode(nid_of(rig->boundScene()->root(), "p"));
  drag({100, 0}, {110, 5});
  // Without a key the host could not tell which path is meant, so nothing is sent, yet the bound
  // scene does take the move.
  EXPECT_TRUE(sent.empty());
  const svgscene::Node* n = svgscene::find_node(rig->boundScene()->root(), nid_of(rig->boundScene()->root(), "p"));
  EXPECT_EQ(svgscene::get_attr(*n, "d").str(), "M 0 0 L 110 5 L 100 100") << "written as read, not normalised";
}

TEST_F(PathEditProto, AReloadKeepsPathEditOnTheSamePathWithItsNewData) {
  rig->enterPathEditNode(nid_of(rig->boundScene()->root(), "p"));
  rig.load(svg("M 0 0 L 50 0 L 50 50 L 0 50"));
  ASSERT_TRUE(rig->pathEditOn());
  // Segments and grips are both rebuilt from the new data: the path had three anchors before the
  // reload and has four now.
  EXPECT_EQ(rig->pathEditState().raw.size(), 4u);
  EXPECT_EQ(rig->pathEditState().grips.size(), 4u);
  // The element still has the id p but another key, so the match goes by key and path edit ends.
  rig.load(svg("M 0 0 L 50 0", "other"));
  EXPECT_FALSE(rig->pathEditOn()) << "the path is gone";
}

}  // namespace
}  // namespace canvas::test
