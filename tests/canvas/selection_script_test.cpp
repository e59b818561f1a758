// Event scripts on the canvas core: picking, the move drag and its commit,
// duplicates and clones, and undo and redo of a move.
#include <gtest/gtest.h>

#include <array>

#include "canvas/linked_elements.h"
#include "scene/path/edit_path.h"
#include "scene/path/element_builders.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {
namespace {

using detail::ViewAccess;
using svgscene::Point;

// Scripts mouse events, or a prepared drag state, against a loaded SVG and reads back the
// selection, the attributes, the undo depth and label, and the recorded moves. A move gets in by
// two routes: press, drag and release through the rig, or commitMoveOf, which fills in the state a
// drag would leave and calls commitMove itself. Script points are world units, and viewOf turns
// them into view points where a test needs an on-screen distance. The document has to be loaded
// before ids are looked up or anything is selected.
constexpr const char* kPickTwoRects = R"svg(<rect id="a" x="10" y="10" width="40" height="40" fill="red"/>)svg"
                                  R"svg(<rect id="b" x="100" y="10" width="40" height="40" fill="blue"/>)svg";

class Picking : public ::testing::Test {
 protected:
  // Smart guides are switched off so that nothing but the mouse distance decides a drag's result;
  // expected values such as 30 and 120 rest on that.
  void SetUp() override {
    s.load(kPickTwoRects);
    s.view().setSmartGuides(false);
  }
  ScriptRig s;
};

// A press on an object that is already selected leaves the whole selection alone, since it may be
// the start of a drag of all of it. Only the release at the same point, which proves that no drag
// came, narrows {a, b} to {a}.
TEST_F(Picking, ClickInAMultiSelectionNarrowsOnlyAtAStillRelease) {
  s.click({20, 20});
  s.click({110, 20}, kModShift);
  ASSERT_EQ(s.sel(), (std::vector<std::uint64_t>{s.id("a"), s.id("b")}));
  s.press({20, 20});
  EXPECT_EQ(s.sel().size(), 2u) << "the press keeps the selection";
  s.release({20, 20});
  EXPECT_EQ(s.sel(), std::vector<std::uint64_t>{s.id("a")});
}

// The toggle waits for the release for the same reason as the narrowing above. The still Shift
// click on a leaves {b}; the next one adds a again, and the Shift drag of 20 units then takes both
// along, from 10 to 30 and from 100 to 120.
TEST_F(Picking, ShiftClickRemovesOnlyAtReleaseAndShiftDragMovesAll) {
  s.click({20, 20});
  s.click({110, 20}, kModShift);
  s.press({20, 20}, kModShift);
  EXPECT_EQ(s.sel().size(), 2u);
  s.release({20, 20}, kModShift);
  EXPECT_EQ(s.sel(), std::vector<std::uint64_t>{s.id("b")});

  s.click({20, 20}, kModShift);
  ASSERT_EQ(s.sel().size(), 2u);
  s.drag({20, 20}, {40, 20}, kModShift);
  EXPECT_EQ(s.sel().size(), 2u) << "a moved Shift press removes nothing";
  EXPECT_EQ(s.attr("a", "x"), "30");
  EXPECT_EQ(s.attr("b", "x"), "120");
}

TEST_F(Picking, ADragShorterThanThreeViewPointsIsNoMove) {
  s.click({20, 20});
  // Taken after the selecting click, so that only a step made by the short drag could change it.
  const std::size_t depth = s.depth();
  const Point down = s.viewOf({20, 20});
  s.press({20, 20});
  MouseEvent e = s.at({20, 20});
  // The location is set directly in view points, because the threshold is an on-screen distance
  // and s.at takes world units. 2.9 is just under the limit of 3, so the release must leave no
  // undo step behind.
  e.location = {down.x + 2.9, down.y};
  s.view().mouseDragged(e);
  s.view().mouseUp(e);
  EXPECT_EQ(s.depth(), depth);
  EXPECT_EQ(s.attr("a", "x"), "10");
}

TEST_F(Picking, RotateZonesExistForOneSelectedObjectOnly) {
  s.click({20, 20});
  // Just outside the cage's top-left corner: more than the grip tolerance
  // away from the corner, at most 14 device pixels.
  const Point corner = s.viewOf({10, 10});
  std::string dir;
  // The result tells the zones apart: 2 is a rotate zone, 1 a resize grip and 0 nothing. Eight
  // points out on both axes is about 11.3 from the corner, inside the limit of 14.
  EXPECT_EQ(s.view().gripHitAtView({corner.x - 8, corner.y - 8}, &dir), 2);
  EXPECT_EQ(dir, "nw");
  EXPECT_EQ(s.view().gripHitAtView({corner.x, corner.y}, &dir), 1) << "on the corner: the resize grip";
  // A second selected object takes the rotate zone away: the same point that gave 2 now gives 0.
  s.click({110, 20}, kModShift);
  EXPECT_EQ(s.view().gripHitAtView({corner.x - 8, corner.y - 8}, &dir), 0);
}

// A plain click out here would clear the selection. With these modifiers a stays selected, and no
// marquee may be left open after the release.
TEST_F(Picking, OptionShiftClickOnEmptyCanvasChangesNothing) {
  s.click({20, 20});
  s.click({300, 250}, kModOption | kModShift);
  EXPECT_EQ(s.sel(), std::vector<std::uint64_t>{s.id("a")});
  EXPECT_FALSE(ViewAccess::marquee(s.view()));
}

TEST_F(Picking, AClickOnEmptyCanvasDeselectsAndAMarqueeSelects) {
  s.click({20, 20});
  s.click({300, 250});
  EXPECT_TRUE(s.sel().empty());
  // The marquee from (5,5) to (160,60) encloses both rectangles, which span 10 to 50 and 100 to
  // 140 in x and 10 to 50 in y.
  s.drag({5, 5}, {160, 60});
  EXPECT_EQ(s.sel().size(), 2u);
}

TEST(TextPicking, TextAboveAFilledRectIsPickedBelowItIsNot) {
  const std::string rect = R"svg(<rect id="r" x="0" y="80" width="300" height="40" fill="#ccc"/>)svg";
  const std::string text = R"svg(<text id="t" x="20" y="108" font-size="20">Picked</text>)svg";
  for (bool above : {true, false}) {
    ScriptRig s;
    // Later siblings paint on top, so swapping the two strings swaps which one is above. The click
    // at (40,102) lies inside the rectangle and on the letters, whose baseline is at 108.
    s.load(above ? rect + text : text + rect);
    s.click({40, 102});
    ASSERT_EQ(s.sel().size(), 1u);
    EXPECT_EQ(s.sel().front(), s.id(above ? "t" : "r")) << (above ? "text above" : "text below");
  }
}

TEST(TextPicking, AClickThreeUnitsOutsideATextHitsItThreeAndAHalfDoNot) {
  ScriptRig s;
  s.load(R"svg(<g transform="translate(30 40)"><text id="t" x="20" y="60" font-size="20">Edge</text></g>)svg");
  const svgscene::Node* t = svgscene::find_node(s.scene().root(), s.id("t"));
  svgscene::Rect box;
  ASSERT_TRUE(s.view().textLocalBoxFor(*t, box));
  // The box comes back in the text's own coordinates, so the group's translate(30 40) is added by
  // hand: 40 to y here and 30 to each x below.
  const double midY = (box.ymin + box.ymax) / 2 + 40;
  // The hit test answers with the node's id, or 0 for a miss. The margin includes 3 units and ends
  // before 3.5, on the left side as on the right.
  EXPECT_EQ(s.view().textHitAtWorld({box.xmax + 30 + 3, midY}), s.id("t"));
  EXPECT_EQ(s.view().textHitAtWorld({box.xmax + 30 + 3.5, midY}), 0u);
  EXPECT_EQ(s.view().textHitAtWorld({box.xmin + 30 - 3.5, midY}), 0u);
}

// ---------------------------------------------------------------------------
// Move commits
// ---------------------------------------------------------------------------

class Move : public ::testing::Test {
 protected:
  void load(const std::string& body) {
    s.load(body);
    s.view().setSmartGuides(false);
    // Each recorded move is kept as dx, dy and a copy flag stored as 1 or 0, so that one array of
    // doubles holds all three.
    s.view().callbacks.onRecordGestureMove = [this](double dx, double dy, bool copy) {
      records.push_back({dx, dy, copy ? 1.0 : 0.0});
    };
  }
  // Selects the named elements and moves them by (dx, dy) world units as a
  // finished drag would.
  void commitMoveOf(std::vector<std::string> names, double dx, double dy) {
    std::vector<std::uint64_t> ids;
    for (const auto& n : names) ids.push_back(s.id(n));
    ViewAccess::setSelection(s.view(), ids);
    auto& ot = ViewAccess::origTransforms(s.view());
    // Entries from an earlier commit would otherwise stay in the list beside the new ones.
    ot.clear();
    // Each element is paired with its transform from before the move; an element without one gives
    // an empty string.
    for (const auto& n : names) ot.push_back({s.id(n), s.attr(n, "transform")});
    ViewAccess::ghostDelta(s.view()) = {dx, dy};
    s.view().commitMove();
  }
  ScriptRig s;
  std::vector<std::array<double, 3>> records;
};

// The parent doubles all lengths, so the world offset of 10 is divided by 2 before it is written
// into the element. The rectangle covers 10 to 30 on the canvas, which puts the press at (20,20)
// inside it. The record keeps the world value, 10.
TEST_F(Move, InAParentScaledTwoADragOfTenWritesTranslateFive) {
  load(
      R"svg(<defs><clipPath id="c"><rect width="400" height="300"/></clipPath></defs>)svg"
      R"svg(<g id="g" transform="scale(2)"><rect id="m" clip-path="url(#c)" x="5" y="5" width="10" height="10"/></g>)svg");
  s.view().setActiveTool("directselect");
  // Shift picks the leaf as an object (a plain press would edit its points).
  s.drag({20, 20}, {30, 20}, kModShift);
  EXPECT_EQ(s.attr("m", "transform"), "translate(5,0)");
  EXPECT_EQ(s.attr("m", "x"), "5") << "a clipped element is moved by its transform";
  EXPECT_EQ(s.scene().undoLabel(), "Move");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NEAR(records[0][0], 10, 1e-9);
}

// An all-zero matrix has no inverse, so the offset cannot be turned into the parent's units and is
// written as it stands. The element has no extent on the canvas to press on, which is why the drag
// state is set directly.
TEST_F(Move, ASingularParentTakesTheWorldOffset) {
  load(
      R"svg(<defs><clipPath id="c"><rect width="400" height="300"/></clipPath></defs>)svg"
      R"svg(<g transform="matrix(0 0 0 0 0 0)"><rect id="m" clip-path="url(#c)" x="5" y="5" width="10" height="10"/></g>)svg");
  commitMoveOf({"m"}, 10, 3);
  EXPECT_EQ(s.attr("m", "transform"), "translate(10,3)");
}

TEST(MoveLinked, AnAreaTextAndItsFrameMoveOnce) {
  const std::string doc =
      R"svg(<rect id="f" x="10" y="150" width="100" height="50" data-norv-area-text="#t"/>)svg"
      R"svg(<text id="t" x="10" y="150" data-norv-area="100,50" data-norv-area-shape="#f">Hi</text>)svg";
  // The frame follows the text by the area-text upkeep too, so the three
  // selections must give one result: each element moved once.
  std::vector<std::string> frames;
  for (auto names :
       {std::vector<std::string>{"t"}, std::vector<std::string>{"f"}, std::vector<std::string>{"t", "f"}}) {
    ScriptRig s;
    s.load(doc);
    // The start positions are read from the loaded document, so the checks measure the distance
    // moved and do not depend on what loading did to the values.
    const std::string fx = s.attr("f", "x"), tx = s.attr("t", "x");
    std::vector<std::uint64_t> ids;
    for (const auto& n : names) ids.push_back(s.id(n));
    ViewAccess::setSelection(s.view(), ids);
    for (const auto& n : names) ViewAccess::origTransforms(s.view()).push_back({s.id(n), s.attr(n, "transform")});
    ViewAccess::ghostDelta(s.view()) = {10, 0};
    s.view().commitMove();
    // A second move through the link between the two would show here as 20 instead of 10.
    EXPECT_DOUBLE_EQ(std::stod(s.attr("t", "x")), std::stod(tx) + 10) << names.size();
    EXPECT_NEAR(std::stod(s.attr("f", "x")), std::stod(fx) + 10, 0.5) << names.size();
    frames.push_back(s.attr("f", "x"));
  }
  // The frame check above allows half a unit, but the three ways of selecting must still give
  // exactly the same text in x.
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[0], frames[2]);
}

TEST_F(Move, ATextOnAPathMovesItsPath) {
  load(R"svg(<path id="p" d="M10 250L200 250"/><text id="tp"><textPath href="#p">Along</textPath></text>)svg");
  commitMoveOf({"tp"}, 10, 5);
  // The offset (10,5) goes into the path data: 10,250 becomes 20,255 and 200,250 becomes 210,255.
  // Normalizing first makes the comparison independent of how the path was spelled.
  EXPECT_EQ(svgscene::normalize_path_d(s.attr("p", "d")), "M20,255L210,255");
}

TEST_F(Move, AZeroOffsetRecordsNothing) {
  load(kPickTwoRects);
  const std::size_t depth = s.depth();
  commitMoveOf({"a"}, 0, 0);
  EXPECT_EQ(s.depth(), depth);
  EXPECT_TRUE(records.empty());
  // Works on the selection that commitMoveOf left in place. A copy adds an element even when
  // nothing is offset, so it has to be recorded where a plain move is not.
  s.view().commitDuplicateMove();
  ASSERT_EQ(records.size(), 1u) << "a duplicate is recorded even in place";
  EXPECT_EQ(records[0][2], 1.0);
}

TEST_F(Move, UndoGivesTheOldBytesAndRedoTheMoved) {
  load(kPickTwoRects);
  // Whole serialized documents are compared, so a stray attribute left behind by undo or redo
  // fails the test even if x is right.
  const std::string before = *s.model->serializeMaster();
  s.drag({20, 20}, {50, 40});
  const std::string after = *s.model->serializeMaster();
  EXPECT_NE(before, after);
  EXPECT_EQ(s.attr("a", "x"), "40");
  s.view().undo();
  EXPECT_EQ(*s.model->serializeMaster(), before);
  s.view().redo();
  EXPECT_EQ(*s.model->serializeMaster(), after);
}

// The offset lands on the copy as a transform, while the original keeps both its x and its missing
// transform. The copy needs an id of its own, neither empty nor "a", and becomes the only selected
// object.
TEST_F(Move, AnOptionDragLeavesTheOriginalAndSelectsAMovedCopy) {
  load(kPickTwoRects);
  s.click({20, 20});
  s.drag({20, 20}, {20, 60}, kModOption);
  EXPECT_EQ(s.attr("a", "x"), "10");
  EXPECT_EQ(s.attr("a", "transform"), "");
  ASSERT_EQ(s.sel().size(), 1u);
  const svgscene::Node* copy = svgscene::find_node(s.scene().root(), s.sel().front());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(svgscene::get_attr(*copy, "transform"), "translate(0,40)");
  EXPECT_NE(svgscene::get_attr(*copy, "id"), "a");
  EXPECT_FALSE(svgscene::get_attr(*copy, "id").empty());
  EXPECT_EQ(s.scene().undoLabel(), "Duplicate");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][2], 1.0);
}

TEST_F(Move, ANilCloneLabelIsDuplicate) {
  load(kPickTwoRects);
  ViewAccess::setSelection(s.view(), {s.id("a")});
  // Without a label the undo step still needs a name and falls back to "Duplicate"; the selection
  // passes from a to its clone.
  ASSERT_TRUE(s.view().commitCloneSelectionWithLabel(std::nullopt, nullptr));
  EXPECT_EQ(s.scene().undoLabel(), "Duplicate");
  EXPECT_NE(s.sel().front(), s.id("a"));
}

// Cloning the text brings its frame along, although the frame is not selected. Both references
// must then point inside the new pair: the text's clone to the new frame, and that frame back to
// the text's new id.
TEST_F(Move, ClonedAreaTextsReferToEachOther) {
  load(
      R"svg(<rect id="f" x="10" y="150" width="100" height="50" data-norv-area-text="#t"/>)svg"
      R"svg(<text id="t" x="10" y="150" data-norv-area="100,50" data-norv-area-shape="#f" data-norv-thread-next="#gone">Hi</text>)svg");
  ViewAccess::setSelection(s.view(), {s.id("t")});
  ASSERT_TRUE(s.view().commitCloneSelectionWithLabel(std::string("Copy"), nullptr));
  ASSERT_EQ(s.sel().size(), 1u) << "only the text's clone is selected";
  const svgscene::Node* text = svgscene::find_node(s.scene().root(), s.sel().front());
  const std::string frameRef = svgscene::get_attr(*text, "data-norv-area-shape");
  // There must be a name after the leading #, since the next line strips that character and looks
  // the rest up.
  ASSERT_EQ(frameRef.size() > 1, true);
  const svgscene::Node* frame = s.scene().findById(frameRef.substr(1));
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame->nid, s.id("f"));
  EXPECT_EQ(svgscene::get_attr(*frame, "data-norv-area-text"), "#" + svgscene::get_attr(*text, "id"));
  EXPECT_EQ(svgscene::find_attr(*text, "data-norv-thread-next"), nullptr) << "a link to an uncloned element goes";
}

// Mend: members of a group that the move command could not rewrite move by
// their transform even when their siblings were rewritten.
TEST_F(Move, GroupMembersThatCannotBeRewrittenAreNotLeftBehind) {
  load(R"svg(<defs><clipPath id="c"><rect width="400" height="300"/></clipPath></defs>)svg"
       R"svg(<g id="g"><rect id="plain" x="10" y="10" width="10" height="10"/>)svg"
       R"svg(<a id="link"><rect x="40" y="10" width="10" height="10"/></a></g>)svg");
  commitMoveOf({"g"}, 7, 0);
  // The plain rectangle gets its x rewritten, 10 + 7 = 17, and the link takes a transform instead.
  // The group itself must stay without one, or its members would move a second time.
  EXPECT_EQ(s.attr("plain", "x"), "17");
  EXPECT_EQ(s.attr("link", "transform"), "translate(7,0)");
  EXPECT_EQ(s.attr("g", "transform"), "");
}

TEST(TransformTexts, NumbersAndSignatures) {
  struct Case {
    double v;
    const char* text;
  };
  // The sum 0.1 + 0.2 is not exactly 0.3 in binary, so the first case shows the rounding. Values
  // too small to keep become 0, but a negative one keeps its sign and gives "-0".
  for (const Case& c : {Case{0.1 + 0.2, "0.3"}, Case{100, "100"}, Case{1e-5, "0"}, Case{-0.00001, "-0"},
                        Case{0.25, "0.25"}, Case{-12.5, "-12.5"}})
    EXPECT_EQ(formatTransformNumber(c.v), c.text) << c.v;
  svgscene::Node n;
  n.name = "rect";
  svgscene::set_attr_value(n, "transform", "translate(10,20.5)");
  // In the signature letters stand apart and numbers are written with three decimals, so 20.5
  // reads 20.500.
  EXPECT_EQ(nodeGeometrySignature(n), "transform=t r a n s l a t e 10.000 20.500 |");
}

}  // namespace
}  // namespace canvas::test
