// The path-edit commands and their undo steps, the anchor conversion and
// anchor tools, companions and the marquee, brush spines and the point
// transforms of the transform tools.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "canvas/view_tool_states.h"
#include "canvas/pathedit/raw_segs.h"
#include "canvas/pathedit/spines.h"
#include "tests/canvas/pathedit/path_edit_rig.h"

namespace canvas::test {
namespace {

using svgscene::Point;

// Drives the path-edit commands on small SVG paths and reads the outcome from the written path
// data, the undo label and the undo depth. A test loads a document, enters path edit on a primary
// path, optionally adds companions, selects anchors and then runs a command, a tool click or a
// drag. That order matters, because selecting works on the paths already open in path edit. The
// selection lives in the state read through pe(), while edits land in the scene and are read back
// by element id. Anchors are named by segment index, with the M as 0.
class PathEditCmd : public PathEditRig {
 protected:
  // Selects exactly these anchors of the primary path (an empty rectangle
  // empties every selection, then Shift-presses add).
  void select(std::vector<std::int32_t> anchors) {
    // Rectangles here are left, top, right, bottom, so this one is inverted and can hold no
    // anchor. With false the empty result replaces the selection instead of adding to it.
    v().peSelectAnchorsInWorldRect(svgscene::Rect{1, 1, 0, 0}, false);
    // Entering path edit leaves anchor 0 selected, so without the clearing above select({1}) would
    // end with both 0 and 1.
    for (std::int32_t a : anchors) v().peAnchorPressSelect(a, true);
  }
  // Reparses the attribute on every call, so it shows what was committed. Entry i belongs to
  // segment i, and the coordinates are the path's own, before its transform.
  std::vector<RawSegGeom> geom(const std::string& id) { return rawSegGeometry(parseRawSegs(s.attr(id, "d"))); }
};

TEST_F(PathEditCmd, EachCommandIsOneStepWithItsLabel) {
  struct Case {
    const char* d;
    std::vector<std::int32_t> anchors;
    std::function<bool(NorvSkiaView&)> run;
    const char* label;
  };
  // Every case has to change its path, since a command with nothing to change adds no step. The
  // average case, for instance, takes x 0 and 100 to 50. Moving by (5, 5) is relative, whereas the
  // last case's 7, 8 is the absolute place for the anchor.
  const Case cases[] = {
      {"M 0 0 L 100 0 L 100 100 L 0 100 Z", {1}, [](NorvSkiaView& w) { return w.filletSelectedCornersRadius(10); },
       "Round corners"},
      {"M 0 0 L 100 0 L 100 100", {1}, [](NorvSkiaView& w) { return w.smoothSelectedAnchors(); }, "Smooth"},
      {"M 0 0 L 100 0 L 100 100", {1}, [](NorvSkiaView& w) { return w.pathEditSetSegType(0); },
       "Toggle Path Segment Type"},
      {"M 0 0 L 100 0 L 100 100", {1}, [](NorvSkiaView& w) { return w.pathEditCloneSelectedNodes(); },
       "Clone path node(s)"},
      {"M 0 0 L 100 0 L 100 100 L 0 100", {1}, [](NorvSkiaView& w) { return w.pathEditDeleteSelectedNodes(); },
       "Delete node"},
      {"M 0 0 L 100 0 L 100 100", {1}, [](NorvSkiaView& w) { return w.pathEditMoveSelectedPointsDx(5, 5); },
       "Move path point(s)"},
      {"M 0 0 L 100 0 L 100 100", {0, 2}, [](NorvSkiaView& w) { return w.pathEditAverageSelectedPoints("x"); },
       "Average path points"},
      {"M 0 0 L 100 0 L 100 100", {2}, [](NorvSkiaView& w) { return w.pathEditOpenCloseSubpath(); },
       "Toggle path open/close"},
      {"M 0 0 L 100 0 L 100 100 L 0 100 Z", {2}, [](NorvSkiaView& w) { return w.pathEditReorientSubpath(); },
       "Reorient path"},
      {"M 0 0 L 100 0 L 100 100", {0, 2}, [](NorvSkiaView& w) { return w.pathEditJoinSelectedAnchors(); },
       "Join Paths"},
      {"M 0 0 L 100 0 L 100 100", {1}, [](NorvSkiaView& w) { return w.pathEditSetSelectedAnchorX(7, 8); },
       "Move path point(s)"},
  };
  for (const Case& c : cases) {
    // Each case starts from a freshly loaded path, so one command's edit cannot feed the next.
    load(std::string(R"(<path id="p" d=")") + c.d + R"("/>)");
    enter("p");
    select(c.anchors);
    // The depth is taken after entering and selecting, so the difference counts the command alone.
    const std::size_t depth = s.depth();
    EXPECT_TRUE(c.run(v())) << c.label;
    EXPECT_EQ(s.depth(), depth + 1) << c.label;
    EXPECT_EQ(label(), c.label);
  }
}

// The return value and the undo step are separate matters: a command may report true because the
// request was met, yet add no step. False means it could not run, as with a join of one anchor or
// path edit being off.
TEST_F(PathEditCmd, NothingToDoMakesNoStep) {
  load(R"(<path id="p" d="M 0 0 L 100 0 L 100 100"/>)");
  enter("p");
  select({1});
  const std::size_t depth = s.depth();
  // Anchor 1 already stands at (100, 0), so setting it there leaves the data as it was.
  EXPECT_TRUE(v().pathEditSetSelectedAnchorX(100, 0)) << "already there";
  EXPECT_TRUE(v().pathEditAverageSelectedPoints("")) << "one point";
  EXPECT_FALSE(v().pathEditJoinSelectedAnchors()) << "join needs two";
  EXPECT_EQ(s.depth(), depth);
  v().exitPathEdit();
  // With path edit off the info comes back zeroed and does not keep the values of the anchor
  // selected before.
  const auto info = v().pathEditSelectedAnchorInfo();
  EXPECT_EQ(info.count, 0);
  EXPECT_EQ(info.x, 0);
  EXPECT_FALSE(v().pathEditCloneSelectedNodes()) << "path edit is off";
}

// The selection after a delete goes by position in what is left. Deleting anchor 1 also drops the
// lone start, leaving x 20, 30 and 40, so position 1 is now x 30.
TEST_F(PathEditCmd, AfterDeleteTheAnchorAtTheOrdinalElseTheLastIsSelected) {
  load(R"(<path id="p" d="M 0 0 L 10 0 L 20 0 L 30 0 L 40 0"/>)");
  enter("p");
  select({1});
  v().pathEditDeleteSelectedNodes();  // breaks: "M 20 0 L 30 0 L 40 0" is left
  ASSERT_EQ(pe().selected.size(), 1u);
  EXPECT_EQ(rawSegGeometry(pe().raw)[static_cast<std::size_t>(pe().selected[0])].endX, 30);
  // Now anchor 2 is x 40. Deleting it leaves x 20 and 30, position 2 no longer exists, and the
  // selection falls back to the last anchor, x 30.
  select({2});
  v().pathEditDeleteSelectedNodes();
  ASSERT_EQ(pe().selected.size(), 1u);
  EXPECT_EQ(rawSegGeometry(pe().raw)[static_cast<std::size_t>(pe().selected[0])].endX, 30) << "the last anchor";
}

TEST_F(PathEditCmd, ASurvivingCompanionIsPromoted) {
  load(R"(<path id="p" d="M 0 0 L 10 0"/><path id="q" d="M 0 50 L 10 50 L 20 50"/><path id="r" d="M 0 90 L 9 90"/>)");
  enter("p");
  ASSERT_TRUE(v().peAddCompanionNode(s.id("q")));
  ASSERT_TRUE(v().peAddCompanionNode(s.id("r")));
  EXPECT_FALSE(v().peAddCompanionNode(s.id("p"))) << "the primary path";
  EXPECT_FALSE(v().peAddCompanionNode(s.id("q"))) << "already one";
  // With false the other paths keep their selections, so p and r end up fully selected side by
  // side.
  v().peSelectAllAnchorsOfNode(s.id("p"), false);
  v().peSelectAllAnchorsOfNode(s.id("r"), false);
  v().peSelectAnchorsInWorldRect({15, 45, 25, 55}, true);  // q's last anchor
  v().deletePathEditNodes();
  // Two elements vanish here, but the label is still that of an anchor delete, because q survives
  // with two anchors.
  EXPECT_EQ(label(), "Delete node");
  // Looking up an id that is no longer in the scene gives 0.
  EXPECT_EQ(s.id("p"), 0u);
  EXPECT_EQ(s.id("r"), 0u);
  ASSERT_TRUE(v().pathEditOn());
  // The primary path p is gone and r with it, so q moves up from companion and path edit goes on.
  EXPECT_EQ(v().pathEditNode(), s.id("q"));
  EXPECT_EQ(s.attr("q", "d"), "M0,50L10,50");
  // Everything of every path: path edit ends.
  v().peSelectAllAnchorsOfNode(s.id("q"), true);
  v().deletePathEditNodes();
  EXPECT_FALSE(v().pathEditOn());
}

TEST_F(PathEditCmd, AverageXOverTwoDifferentlyTransformedPathsGivesOneWorldX) {
  load(R"svg(<path id="p" d="M 0 0 L 10 10" transform="scale(2)"/>)svg"
       R"svg(<path id="q" d="M 0 0 L 50 50" transform="translate(100 0)"/>)svg");
  enter("p");
  v().peAddCompanionNode(s.id("q"));
  select({1});                                    // world (20, 20)
  v().peSelectAnchorsInWorldRect({140, 40, 160, 60}, true);  // q's (150, 50)
  ASSERT_TRUE(v().pathEditAverageSelectedPoints("x"));
  EXPECT_EQ(label(), "Average path points");
  // The mean is taken in world units: (20 + 150) / 2 = 85. Each path then stores it through its
  // own transform, p as 42.5 under its scale of 2 and q as -15 under its shift of 100. Averaging
  // the raw numbers 10 and 50 would give 30 in both, which lies at world 60 and 130.
  EXPECT_EQ(geom("p")[1].endX * 2, 85);
  EXPECT_EQ(geom("q")[1].endX + 100, 85);
  EXPECT_EQ(geom("q")[1].endY, 50) << "each keeps its own y";
}

TEST_F(PathEditCmd, RoundCornersOnPrimaryAndCompanionIsOneStep) {
  load(R"(<path id="p" d="M 0 0 L 100 0 L 100 100"/><path id="q" d="M 0 200 L 100 200 L 100 300"/>)");
  enter("p");
  v().peAddCompanionNode(s.id("q"));
  select({1});
  // The rectangle holds just q's corner at (100, 200), and true keeps p's anchor 1 selected beside
  // it.
  v().peSelectAnchorsInWorldRect({90, 190, 110, 210}, true);
  const std::size_t depth = s.depth();
  const std::string before = s.attr("q", "d");
  ASSERT_TRUE(v().filletSelectedCornersRadius(10));
  EXPECT_EQ(s.depth(), depth + 1);
  EXPECT_NE(s.attr("q", "d"), before);
  // A rounded corner is written as a quadratic curve, so a Q must appear in data that had only
  // lines.
  EXPECT_NE(s.attr("p", "d").find('Q'), std::string::npos);
}

// ---------------------------------------------------------------------------
// Anchor conversion and the anchor tools
// ---------------------------------------------------------------------------

TEST_F(PathEditCmd, OptionDragOnACornerPullsOutMirroredHandles) {
  load(R"(<path id="p" d="M 0 100 L 100 100 L 150 160"/>)");
  enter("p");
  const std::size_t depth = s.depth();
  // The pull of 20 to the right puts the outgoing handle at x 120 and its mirror through the
  // anchor at x 80. Both lines that meet at the anchor must turn into curves to hold them.
  s.drag({100, 100}, {120, 100}, kModOption);
  EXPECT_EQ(s.depth(), depth + 1);
  EXPECT_EQ(label(), "Convert Anchor Point");
  auto g = geom("p");
  ASSERT_TRUE(g[1].cubic && g[2].cubic);
  EXPECT_EQ(g[1].c2x, 80);
  EXPECT_EQ(g[1].c2y, 100);
  EXPECT_EQ(g[2].c1x, 120);
  EXPECT_EQ(g[2].c1y, 100);
  // A 2-point drag stays in the dead zone: the release makes a corner.
  s.drag({100, 100}, {102, 100}, kModOption);
  EXPECT_EQ(label(), "Convert Anchor Point");
  EXPECT_EQ(s.depth(), depth + 2);
  g = geom("p");
  // A corner has its handles lying on the anchor itself, so both read x 100 again. The conversion
  // still counts as a step of its own.
  EXPECT_EQ(g[1].c2x, 100);
  EXPECT_EQ(g[2].c1x, 100);
}

TEST_F(PathEditCmd, DeleteAnchorToolKeepsAClosedSubpathClosedAndOptionSwapsTheTools) {
  load(R"(<path id="p" d="M 0 0 L 100 0 L 100 100 L 0 100 Z" fill="none" stroke="black"/>)");
  v().setActiveTool("delanchor");
  // No enter call is needed: the tool's click, one unit from the anchor at (100, 0), opens path
  // edit and deletes in the same stroke.
  s.click({100, 1});
  ASSERT_TRUE(v().pathEditOn());
  EXPECT_EQ(label(), "Delete node");
  // The neighbours are joined by a straight line and the closing z stays. The plain delete command
  // differs, as it breaks the path at the anchor.
  EXPECT_EQ(s.attr("p", "d"), "M0,0L100,100L0,100z");
  // With Option the delete tool adds.
  s.click({50, 50}, kModOption);
  // After the delete the edge from (0, 0) to (100, 100) runs through (50, 50), so the click lands
  // on the outline and puts an anchor there.
  EXPECT_EQ(label(), "Clone path node(s)");
  v().setActiveTool("addanchor");
  const std::size_t segs = parseRawSegs(s.attr("p", "d")).size();
  s.click({0, 40}, kModOption);  // on the outline but 40 from every anchor: nothing
  EXPECT_EQ(parseRawSegs(s.attr("p", "d")).size(), segs);
  // This click is about 1.4 units from the anchor at (100, 100), near enough to pick it.
  s.click({99, 99}, kModOption);
  EXPECT_EQ(label(), "Delete node");
  EXPECT_EQ(parseRawSegs(s.attr("p", "d")).size(), segs - 1);
}

// ---------------------------------------------------------------------------
// Marquee, companions and leaving
// ---------------------------------------------------------------------------

TEST_F(PathEditCmd, MarqueeWithAndWithoutShift) {
  load(R"(<path id="p" d="M 0 0 L 100 0 L 100 100 L 0 100" fill="none" stroke="black"/>)");
  enter("p");
  ASSERT_EQ(pe().selected, (std::vector<std::int32_t>{0}));
  // (Presses well away from the outline: a click on it adds an anchor.)
  s.drag({85, -20}, {115, 15});
  // The box spans x 85 to 115 and y -20 to 15, which holds (100, 0). Anchor 0, selected on entry,
  // drops out because Shift is not held.
  EXPECT_EQ(pe().selected, (std::vector<std::int32_t>{1})) << "only the anchors inside";
  s.drag({85, 80}, {115, 115}, kModShift);
  EXPECT_EQ(pe().selected, (std::vector<std::int32_t>{1, 2})) << "added to the selection";
}

TEST_F(PathEditCmd, ADirectMarqueeEditsEveryPathUnderIt) {
  load(R"(<path id="p" d="M 10 10 L 50 10" stroke="black"/><rect id="r" x="10" y="30" width="40" height="20"/>)");
  // Path edit is not on yet: the drag starts on empty canvas, and the marquee itself opens it on
  // both shapes it touches.
  s.drag({0, 0}, {30, 60});
  ASSERT_TRUE(v().pathEditOn());
  ASSERT_EQ(pe().co.size(), 1u);
  const std::uint64_t primary = v().pathEditNode(), companion = pe().co[0].nid;
  // Compared as sets, so the test does not depend on which of the two becomes the primary path.
  EXPECT_EQ(std::set<std::uint64_t>({primary, companion}), std::set<std::uint64_t>({s.id("p"), s.id("r")}));
  // The box reaches x 30 and y 60, so it holds (10, 10) of p and (10, 30) and (10, 50) of the
  // rect, but nothing at x 50.
  EXPECT_EQ(v().peSelectedPointTotal(), 3) << "p's start and the rect's two left corners";
  // Leaving reselects the primary path, then the companions.
  v().exitPathEdit();
  // Compared as a list, because the order is part of the rule.
  EXPECT_EQ(v().selection(), (std::vector<std::uint64_t>{primary, companion}));
}

TEST_F(PathEditCmd, AClickOnEmptyCanvasLeavesWithoutReselecting) {
  load(R"(<path id="p" d="M 10 10 L 50 10" stroke="black"/>)");
  enter("p");
  // The point lies far from the path. Unlike exitPathEdit, this way out leaves nothing selected.
  s.click({300, 250});
  EXPECT_FALSE(v().pathEditOn());
  EXPECT_TRUE(v().selection().empty());
}

// ---------------------------------------------------------------------------
// Brush spines
// ---------------------------------------------------------------------------

const char* kStroke =
    R"svg(<g id="bs" class="art norv-brush-stroke" data-norv-brush-spine="M 10 100 L 210 100" data-norv-brush-id="b1" )svg"
    R"svg(data-norv-brush-def='{"markup":"&lt;rect width=\"10\" height=\"4\" fill=\"red\"/&gt;","w":10,"h":4,"spacing":20}'>)svg"
    R"svg(<g transform="translate(10 98)"><rect width="10" height="4" fill="#00ff00"/></g></g>)svg";

TEST_F(PathEditCmd, APressOnAStampEditsTheSpineAndACommitRestampsInOneStep) {
  // The two circles stand on either side of the stroke group, so a restamped group that came back
  // at another place among its siblings would show in the order below.
  load(std::string(R"(<circle id="c0" cx="1" cy="1" r="1"/>)") + kStroke + R"(<circle id="c1" cx="1" cy="1" r="1"/>)");
  // The stamp covers x 10 to 20 and y 98 to 102, so this presses its artwork, not an outline.
  s.press({15, 100});
  ASSERT_TRUE(v().pathEditOn());
  EXPECT_EQ(pe().spineGroup, s.id("bs"));
  // The spine is an attribute of the group and not a path element, so there is no path node to
  // report and the group is named in spineGroup.
  EXPECT_EQ(v().pathEditNode(), 0u);
  s.release({15, 100});
  const std::size_t depth = s.depth();
  s.drag({210, 100}, {210, 150});
  EXPECT_EQ(s.depth(), depth + 1);
  EXPECT_EQ(label(), "Move path point");
  // Looked up afresh by its id after the commit, so the checks hold whether or not restamping
  // gives the group a new node. Path edit must point at the node found now.
  const std::uint64_t group = s.id("bs");
  ASSERT_NE(group, 0u);
  EXPECT_EQ(pe().spineGroup, group);
  const svgscene::Node& root = s.scene().root();
  const svgscene::Node* svg = s.scene().findParent(group);
  ASSERT_NE(svg, nullptr);
  std::string order;
  for (const auto& c : svg->children)
    if (const auto& id = svgscene::get_attr(c, "id"); !id.empty()) order += id.str() + " ";
  EXPECT_EQ(order, "c0 bs c1 ") << "same stacking position";
  EXPECT_EQ(s.attr("bs", "data-norv-brush-spine"), "M10,100L210,150");
  std::string fills;
  // Held in a std::function so that the lambda can call itself.
  std::function<void(const svgscene::Node&)> walk = [&](const svgscene::Node& n) {
    if (const auto& f = svgscene::get_attr(n, "fill"); !f.empty()) fills += f.str() + ";";
    for (const auto& c : n.children) walk(c);
  };
  walk(*svgscene::find_node(root, group));
  // The brush definition paints in red while the stamp on the canvas was green. Finding the green
  // after the restamp shows the colour came from the old stamps and not from the definition.
  EXPECT_NE(fills.find("#00ff00"), std::string::npos) << "the recoloured stamps keep their colour: " << fills;
  s.model->undo();
  // A single undo brings back the spine in its original spelling, with spaces, so the edit and the
  // restamp were one step.
  EXPECT_EQ(s.attr("bs", "data-norv-brush-spine"), "M 10 100 L 210 100");
}

// Space and tab both separate class words. A longer word that merely begins or ends with the name
// does not count.
TEST(SpineGroup, TheClassWordMustStandAlone) {
  EXPECT_TRUE(pathedit::class_has_word("norv-brush-stroke", "norv-brush-stroke"));
  EXPECT_TRUE(pathedit::class_has_word("a norv-brush-stroke\tb", "norv-brush-stroke"));
  EXPECT_FALSE(pathedit::class_has_word("xnorv-brush-stroke", "norv-brush-stroke"));
  EXPECT_FALSE(pathedit::class_has_word("norv-brush-strokes", "norv-brush-stroke"));
  svgscene::BrushDef def;
  svgscene::BrushBBox art;
  // A brush needs markup and a size above zero in at least one direction. Both sides zero is
  // refused here, while width 0 with height 3 is accepted below.
  EXPECT_FALSE(pathedit::parse_spine_brush(R"({"markup":"<rect/>","w":0,"h":0})", def, art));
  EXPECT_FALSE(pathedit::parse_spine_brush(R"({"w":1,"h":1})", def, art));
  EXPECT_FALSE(pathedit::parse_spine_brush("not json", def, art));
  ASSERT_TRUE(pathedit::parse_spine_brush(R"({"markup":"<rect/>","w":0,"h":3,"scale":2})", def, art));
  EXPECT_EQ(def.scale, 2);
  // The JSON gives no count, so this is the value used when it is left out.
  EXPECT_EQ(def.count, 12);
  EXPECT_EQ(art.h, 3);
}

// ---------------------------------------------------------------------------
// Point transforms
// ---------------------------------------------------------------------------

TEST_F(PathEditCmd, ReflectingAnchorsIsOneReflectPointsStepWrittenAbsolute) {
  load(R"(<path id="p" d="m 0 0 l 100 0 l 0 100" stroke="black"/><path id="q" d="M 0 200 L 50 200"/>)");
  enter("p");
  v().peAddCompanionNode(s.id("q"));
  // The box holds (100, 0) and (100, 100) but not the start at (0, 0), which must therefore stay
  // where it is.
  v().peSelectAnchorsInWorldRect({90, -10, 110, 110}, false);  // anchors 1 and 2 of p
  v().peSelectAnchorsInWorldRect({40, 190, 60, 210}, true);    // q's second anchor
  std::vector<std::string> log;
  v().setActiveTool("xreflect");
  ASSERT_TRUE(v().pathEditOn()) << "path edit stays for a transform tool with anchors";
  v().placeXformPivotAtWorld(100, 0);
  s.drag({100, 50}, {150, 0});  // the axis turns to -45 degrees... any reflection
  EXPECT_EQ(label(), "Reflect points");
  const std::string d = s.attr("p", "d");
  // Relative segments take their place from the anchor before them, so p's l commands are
  // rewritten in absolute form when the points are reflected.
  EXPECT_EQ(d.find('l'), std::string::npos) << d;
  EXPECT_EQ(d.substr(0, 4), "M0,0");
  EXPECT_NE(s.attr("q", "d"), "M0,200L50,200") << "the companion's anchor moved in the same step";
}

}  // namespace
}  // namespace canvas::test
