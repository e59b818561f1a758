// Event scripts on the canvas core: live moves and snapping, tool holds,
// navigation, keys, menus and cursors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "canvas/cursor_factories.h"
#include "gfx/codec.h"
#include "tests/canvas/script_rig.h"
#include "tests/support/test_support.h"
#include "util/concat.h"
#include "vectormodel/trace_ops.h"

namespace canvas::test {
namespace {

using detail::ViewAccess;
using svgscene::Point;

// Scripted mouse, key, wheel and menu events are played into a canvas view, and the tests check
// what the view, its window and its callbacks then hold. A ScriptRig owns both the view and a fake
// window; canvas points go in through press, dragTo and release, while time, modifiers, clipboard
// and cursor belong to the rig or window. Most scripts follow one order: load a scene, select,
// press, drag, inspect the state in mid-drag, release. ViewAccess reaches into private view state
// to set up or read situations that events alone make awkward. The Keys fixture turns callbacks
// into log lines, and the Cursors fixture points process-wide image lookups at a temporary folder.
constexpr const char* kInputTwoRects = R"svg(<rect id="a" x="10" y="10" width="40" height="40" fill="red"/>)svg"
                                  R"svg(<rect id="b" x="100" y="100" width="40" height="40" fill="blue"/>)svg";

// ---------------------------------------------------------------------------
// Live moves
// ---------------------------------------------------------------------------

TEST(LiveMove, HoldingStillHalfASecondMakesTheMoveLive) {
  ScriptRig s;
  s.load(kInputTwoRects);
  // The click selects a first, so that the press that follows starts a move of an existing
  // selection.
  s.click({20, 20});
  s.press({20, 20});
  // Waiting 0.6 s passes the half-second hold with the button down and the pointer still, which
  // arms the live move before any drag.
  s.wait(0.6);
  EXPECT_TRUE(ViewAccess::holdLiveArmed(s.view()));
  s.dragTo({40, 20});
  // The preview pictures are brought up to date by hand, because the check that follows depends on
  // what this call decides for the current drag.
  s.view().ensureMovePreviewPictures();
  EXPECT_TRUE(s.view().liveMoveInFlight()) << "the shape itself moves";
  s.release({40, 20});
  EXPECT_FALSE(s.view().liveMoveInFlight());
}

TEST(LiveMove, PressAndDragAtOnceOrDriftingStaysAGhost) {
  ScriptRig s;
  s.load(kInputTwoRects);
  s.click({20, 20});
  s.press({20, 20});
  // The drag comes before the hold time is over. The later wait of 0.6 s must therefore not arm
  // anything, even though the button is still down.
  s.dragTo({40, 20});
  s.view().ensureMovePreviewPictures();
  EXPECT_FALSE(s.view().liveMoveInFlight());
  s.wait(0.6);
  EXPECT_FALSE(ViewAccess::holdLiveArmed(s.view())) << "the drag stopped the timer";
  s.release({40, 20});

  // The first drag carried a about 20 units to the right, from 10..50 to roughly 30..70, so a
  // press at x = 40 still lands on it.
  s.press({40, 20});
  const Point down = s.viewOf({40, 20});
  // Only the window's idea of the pointer changes. The hold has to compare that position with the
  // press when its time is up; relying on drag events would miss these five view points and arm
  // the move.
  s.win.mouse = Point{down.x + 5, down.y};  // drifts without a drag event reaching the view
  s.wait(0.6);
  EXPECT_FALSE(ViewAccess::holdLiveArmed(s.view()));
  s.release({40, 20});
}

TEST(LiveMove, NineStackingStretchesReplayAsOnePicture) {
  // Eight and nine lie on either side of the limit for separate pictures.
  for (int stretches : {8, 9}) {
    std::string body;
    // Each selected rect is followed by an unselected one, so no two selected rects are neighbours
    // in the stacking order and each forms a stretch of its own.
    for (int i = 0; i < stretches; ++i)
      body += "<rect id=\"s" + std::to_string(i) + "\" x=\"" + std::to_string(10 * i) +
              "\" y=\"10\" width=\"8\" height=\"8\"/><rect x=\"" + std::to_string(10 * i) +
              "\" y=\"30\" width=\"8\" height=\"8\"/>";
    ScriptRig s;
    s.load(body);
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < stretches; ++i) ids.push_back(s.id(kb::concat("s", std::to_string(i))));
    ViewAccess::setSelection(s.view(), ids);
    // Both flags are set directly in place of a hold and a drag, so the picture count depends on
    // nothing but the selection.
    ViewAccess::holdLiveArmed(s.view()) = true;
    ViewAccess::dragMoved(s.view()) = true;
    s.view().ensureMovePreviewPictures();
    const std::size_t sel = ViewAccess::moveSelPics(s.view()).size();
    const std::size_t rest = ViewAccess::moveRestPics(s.view()).size();
    // With eight stretches the rest is split around them: one slot below the first, seven between
    // and one above the last, which makes nine. The lowest slot is counted although nothing lies
    // under s0.
    if (stretches == 8) {
      EXPECT_EQ(sel, 8u);
      EXPECT_EQ(rest, 9u);
    } else {
      // One stretch more and the split is given up: the whole selection becomes one picture, with
      // one slot of the rest below it and one above.
      EXPECT_EQ(sel, 1u) << "scattered selections replay as one picture";
      EXPECT_EQ(rest, 2u);
    }
  }
}

// ---------------------------------------------------------------------------
// Snapping
// ---------------------------------------------------------------------------

TEST(Snapping, ALeftEdgeWithinEightDevicePixelsSnapsAndShowsAMagentaLine) {
  ScriptRig s;
  s.load(kInputTwoRects);
  s.click({20, 20});
  // One device pixel per unit: a's left edge (10) is moved to 95, five
  // pixels short of b's left edge.
  s.press({20, 20});
  // The pointer moves by 85, which puts a's left edge at 10 + 85 = 95. The guide at 100 is five
  // pixels away and within eight, so the ghost moves by 90 instead of 85.
  s.dragTo({105, 60});
  EXPECT_TRUE(s.view().sgHasGuideX());
  EXPECT_DOUBLE_EQ(s.view().sgGuideX(), 100);
  EXPECT_DOUBLE_EQ(s.view().ghostDelta().x, 90);
  s.view().renderNow();
  const gfx::Surface& frame = *s.view().cpuLayer()->contents;
  // Height 250 is well below both rects, which end at 140 or higher up, so the sampled pixel can
  // show the guide but not a fill.
  const Point guide = s.viewOf({100, 250});
  // The frame is only read here, although pixel() is reached through a non-const reference.
  gfx::Surface& px = const_cast<gfx::Surface&>(frame);
  const int gx = static_cast<int>(guide.x), gy = static_cast<int>(guide.y);
  // The guide sits on a pixel boundary at x = 100, so the column on either side of it may carry
  // the colour.
  EXPECT_TRUE(px.pixel(gx, gy) == 0xFFFF3AC9u || px.pixel(gx - 1, gy) == 0xFFFF3AC9u) << "a magenta line";
  s.release({105, 60});
  // The release commits the snapped move, 10 + 90, and not the raw pointer distance.
  EXPECT_EQ(s.attr("a", "x"), "100");
}

TEST(Snapping, ToleranceIsInDevicePixelsForGuidesAndPointsForPointSnaps) {
  // At backing scale 2 the smart-guide tolerance is 4 view points; the point
  // snap 6 view points.
  struct Case {
    double offset;  // view points short of the target
    bool guide;
  };
  // The offsets lie just inside and just outside 4 view points, which are eight device pixels at
  // scale 2. Each case gets a new rig, so no earlier move shifts the starting point.
  for (const Case& c : {Case{3.9, true}, Case{4.1, false}}) {
    ScriptRig s(2);
    s.load(kInputTwoRects);
    s.click({20, 20});
    // The camera matrix maps units to device pixels, so dividing by the backing scale of 2 gives
    // view points per unit.
    const double a = s.view().cameraMatrix().a / 2;  // view points per unit
    s.press({20, 20});
    // A move of exactly 90 would bring a's left edge from 10 to 100. Dividing the offset by a
    // turns view points into units, so the edge stops that far short at whatever zoom the view
    // has.
    s.dragTo({20 + 90 - c.offset / a, 60});
    EXPECT_EQ(s.view().sgHasGuideX(), c.guide) << c.offset;
    s.release({20, 20});
  }
  for (const Case& c : {Case{5.9, true}, Case{6.1, false}}) {
    ScriptRig s(2);
    s.load(kInputTwoRects);
    // Smart guides are switched off so that they cannot move the ghost before the point snap is
    // measured.
    s.view().setSmartGuides(false);
    s.view().setSnapToPoint(true);
    s.click({20, 20});
    const double a = s.view().cameraMatrix().a / 2;
    // a's bottom-right corner (50, 50) towards b's top-left corner (100, 100).
    s.press({20, 20});
    // The vertical move of 50 is exact and brings the corner to y = 100, so the distance between
    // the two corners is the horizontal offset alone.
    s.dragTo({20 + 50 - c.offset / a, 20 + 50});
    EXPECT_EQ(s.view().spHasHit(), c.guide) << c.offset;
    s.release({20, 20});
  }
}

TEST(Snapping, SelectionPointsAreCappedAndAuxiliaryElementsNeverSnap) {
  std::string body;
  // The hundred rects fill x from 0 to 299 in steps of 3, at y 20 to 22. The other elements start
  // at x = 300 or beyond, outside the marquee below.
  for (int i = 0; i < 100; ++i) body += "<rect x=\"" + std::to_string(3 * i) + "\" y=\"20\" width=\"2\" height=\"2\"/>";
  body +=
      R"svg(<defs><rect id="d" x="300" y="300" width="5" height="5"/></defs>)svg"
      R"svg(<g id="norv_guides_layer" data-norv-guides-layer="1"><line data-norv-guide="v" x1="333" y1="0" x2="333" y2="300"/></g>)svg"
      R"svg(<rect id="norv_helper" x="350" y="350" width="5" height="5"/>)svg"
      R"svg(<rect id="target" x="320" y="200" width="10" height="10"/>)svg";
  ScriptRig s;
  s.load(body, "0 0 400 400");
  s.view().setSnapToPoint(true);
  // Point snapping is on its own here, as the candidate and selection points checked below belong
  // to it.
  s.view().setSmartGuides(false);
  s.drag({1, 1}, {299, 299});  // a marquee over the hundred small rects
  ASSERT_EQ(s.sel().size(), 100u);
  // Rect number 30 covers x 90 to 92, so this press hits a selected object and starts a move of
  // all hundred.
  s.press({91, 21});  // away from the cage grips
  ASSERT_TRUE(ViewAccess::pendingMove(s.view()));
  s.dragTo({100, 40});
  ASSERT_TRUE(ViewAccess::dragMoved(s.view()));
  // Without the cap each small rect would add anchors of its own and the list would grow with the
  // selection. The press point and box points take ten places, and anchors fill the remaining 54.
  EXPECT_EQ(s.view().spSelPts().size(), 64u) << "the press point, nine box points and 54 anchors";
  // The x ranges tell the sources apart: 300 to 305 is the rect in defs, 333 the guide line, and
  // 350 upwards the helper. The real target ends at 330 and meets none of these conditions.
  for (const Point& p : s.view().spCandidates()) {
    EXPECT_FALSE(p.x >= 300 && p.x <= 305 && p.y >= 300) << "inside defs";
    EXPECT_NE(p.x, 333) << "a guide";
    EXPECT_FALSE(p.x >= 350) << "an id starting with norv_";
  }
  // An empty list would get through the loop above without checking anything.
  EXPECT_FALSE(s.view().spCandidates().empty());
  s.release({100, 40});
}

// ---------------------------------------------------------------------------
// Tools and holds
// ---------------------------------------------------------------------------

TEST(Tools, NilSelectsSelectAndCommandLendsTheOtherArrow) {
  ScriptRig s;
  s.load(kInputTwoRects);
  s.view().setActiveTool("rect");
  s.view().setActiveTool(std::nullopt);
  EXPECT_EQ(s.view().activeTool(), "select");
  // Command swaps the two arrow tools for as long as it is held, so from select it lends
  // directselect and from directselect it lends select.
  s.view().flagsChanged(kModCommand);
  EXPECT_EQ(s.view().activeTool(), "directselect");
  s.view().flagsChanged(0);
  EXPECT_EQ(s.view().activeTool(), "select");
  s.view().setActiveTool("directselect");
  s.view().flagsChanged(kModCommand);
  EXPECT_EQ(s.view().activeTool(), "select");
  // Option joins while Command is still down, so one loan follows another with no release between
  // them.
  s.view().flagsChanged(kModCommand | kModOption);
  EXPECT_EQ(s.view().activeTool(), "zoom") << "handed over without going home first";
  EXPECT_EQ(s.view().tempOwner(), 4);
  // The tool to return to is the one chosen before the first loan, directselect, and not the
  // select that was lent in between.
  s.view().flagsChanged(0);
  EXPECT_EQ(s.view().activeTool(), "directselect");
}

TEST(Tools, AHoldLastsUntilMouseUpAndNoneDuringAPenPath) {
  ScriptRig s;
  s.load(kInputTwoRects);
  s.view().setActiveTool("rect");
  s.view().flagsChanged(kModCommand);
  EXPECT_EQ(s.view().activeTool(), "select") << "the last arrow tool";
  s.press({20, 20}, kModCommand);
  // Command goes up in the middle of a press. Switching tools now would let another tool finish a
  // gesture it did not begin, so the return waits for the mouse button.
  s.view().flagsChanged(0);
  EXPECT_EQ(s.view().activeTool(), "select") << "kept while the button is down";
  // The window's modifier state is brought into line before the button goes up, the moment at
  // which the hold may end.
  s.win.modifiers = 0;
  s.release({20, 20});
  EXPECT_EQ(s.view().activeTool(), "rect");

  s.view().setActiveTool("path");
  // The flag stands for a path in progress. Command must then leave the tool alone, because a
  // switch would interrupt the path.
  ViewAccess::penActive(s.view()) = true;
  s.view().flagsChanged(kModCommand);
  EXPECT_EQ(s.view().activeTool(), "path");
  ViewAccess::penActive(s.view()) = false;
  // The same modifier mask is sent again. The refusal during the path must not have used it up, so
  // the loan happens now.
  s.view().flagsChanged(kModCommand);
  EXPECT_EQ(s.view().activeTool(), "directselect") << "the pen lends the direct selection";
}

// ---------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------

TEST(Navigation, WheelPinchAndZoomTool) {
  ScriptRig s;
  s.load(kInputTwoRects);
  const Point pan0 = s.view().pan();
  WheelEvent w;
  w.location = {400, 300};
  // Without precise deltas the value counts lines, and one line gives 10 view points. With precise
  // deltas it is taken as view points directly, so 3 adds 3 and the total is 13.
  w.deltaY = 1;
  s.view().scrollWheel(w);
  EXPECT_DOUBLE_EQ(s.view().pan().y - pan0.y, 10) << "a wheel line pans ten view points";
  w.hasPreciseDeltas = true;
  w.deltaY = 3;
  s.view().scrollWheel(w);
  EXPECT_DOUBLE_EQ(s.view().pan().y - pan0.y, 13);

  const double z0 = s.view().zoom();
  MagnifyEvent m;
  m.location = {400, 300};
  // The plain factor would be 1 - 0.99 = 0.01, but a pinch goes no lower than 0.05. The zoom
  // itself has a floor of 0.1, so from a zoom of 1 the result is 0.1 and not 0.05.
  m.magnification = -0.99;
  s.view().magnifyWithEvent(m);
  EXPECT_NEAR(s.view().zoom(), std::max(z0 * 0.05, 0.1), 1e-12) << "pinch -0.99 zooms by 0.05";

  // The pinch has left the zoom far down, so it is reset to give the doubling below a known start.
  s.view().zoomActualSize();
  const double z1 = s.view().zoom();
  s.view().setActiveTool("zoom");
  const Point a = s.viewOf({100, 100});
  MouseEvent e;
  // These events are built by hand because the 10 by 3 size is meant in view points, whatever the
  // zoom is.
  e.location = a;
  s.view().mouseDown(e);
  e.location = {a.x + 10, a.y + 3};
  s.view().mouseDragged(e);
  s.view().mouseUp(e);
  // A marquee this flat is not used as an area to fit; the tool zooms in by its click factor of 2.
  EXPECT_NEAR(s.view().zoom(), z1 * 2, 1e-12) << "a 10 by 3 marquee is a click";
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

KeyEvent key(int code, std::string chars, ModifierFlags mods = 0) {
  KeyEvent k;
  k.keyCode = code;
  // The same text goes into both character fields, so a caller passes the shifted character
  // itself, such as "O" together with Shift.
  k.characters = chars;
  k.charactersIgnoringModifiers = chars;
  k.modifiers = mods;
  return k;
}

// Fixture for key handling: each callback appends one line of text to the log, so a test compares
// plain strings such as "nudge -1,0". The scene holds two rects and a text, since some arrow keys
// act differently on text.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    s.load(std::string(kInputTwoRects) + R"svg(<text id="t" x="200" y="200" font-size="20">T</text>)svg");
    auto& cb = s.view().callbacks;
    cb.onNudge = [this](double dx, double dy, bool large) { log.push_back(fmt("nudge", dx, dy, large)); };
    cb.onDuplicateMove = [this](double dx, double dy) { log.push_back(fmt("dup", dx, dy, false)); };
    // The metric name comes from the view and leads the line, as in "tracking -20".
    cb.onTextMetricNudge = [this](const std::string& m, double v) { log.push_back(m + " " + num(v)); };
    cb.onRotate = [this](double a) { log.push_back("rotate " + num(a)); };
    cb.onSelectTool = [this](const std::string& t) { log.push_back("tool " + t); };
    cb.onCycleElement = [this](bool f) { log.push_back(f ? "cycle next" : "cycle prev"); };
    cb.onEditorAction = [this](const std::string& a) { log.push_back("action " + a); };
  }
  static std::string num(double v) {
    char b[32];
    // %g drops trailing zeros, so 1.0 is logged as "1" and the expected strings can stay short.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  static std::string fmt(const char* what, double x, double y, bool large) {
    return std::string(what) + " " + num(x) + "," + num(y) + (large ? " large" : "");
  }
  // Replaces the selection and sends no selection report, so a test that counts reports has to
  // trigger the first one itself.
  void select(std::vector<std::string> names) {
    std::vector<std::uint64_t> ids;
    for (auto& n : names) ids.push_back(s.id(n));
    ViewAccess::setSelection(s.view(), ids);
  }
  ScriptRig s;
  std::vector<std::string> log;
};

TEST_F(Keys, ZoomChords) {
  // Each chord from the same starting zoom: the factor it zooms by.
  struct Case {
    int code;
    const char* chars;
    ModifierFlags mods;
    // Only the direction is compared, so the size of a zoom step can change without touching the
    // table.
    int direction;  // +1 in, -1 out, 0 back to actual size
  };
  const Case cases[] = {
      {keys::kKeyEquals, "=", kModCommand, +1},               // Ctrl+= is Zoom In, not Actual Size
      {keys::kKeyEquals, "+", kModCommand | kModShift, +1},   // Ctrl++ on the same key
      {keys::kKeypadPlus, "+", kModCommand, +1},
      {keys::kKeyMinus, "-", kModCommand, -1},
      {keys::kKeypadMinus, "-", kModCommand, -1},
      {keys::kKeyOther, "0", kModCommand, 0},
  };
  s.view().zoomActualSize();
  const double actual = s.view().zoom();
  for (const Case& c : cases) {
    s.view().zoomActualSize();
    // One step in first, so that going back to actual size is a visible change. Starting at actual
    // size, a "0" chord that did nothing would pass too.
    s.view().zoomInStep();
    const double before = s.view().zoom();
    EXPECT_TRUE(s.view().performKeyEquivalent(key(c.code, c.chars, c.mods))) << c.chars;
    const double after = s.view().zoom();
    if (c.direction > 0) {
      EXPECT_GT(after, before) << c.chars;
    } else if (c.direction < 0) {
      EXPECT_LT(after, before) << c.chars;
    } else {
      EXPECT_DOUBLE_EQ(after, actual) << c.chars;
    }
  }
  // A false return leaves the key to ordinary key handling.
  EXPECT_FALSE(s.view().performKeyEquivalent(key(keys::kKeyEquals, "=", 0))) << "no Command: not a chord";
}

TEST_F(Keys, ArrowsNudgeRotateAndDuplicate) {
  struct Case {
    std::vector<std::string> sel;
    int code;
    ModifierFlags mods;
    const char* expect;  // "" for nothing
  };
  // Down is +y and Left is -x. A Shift nudge keeps the distance at 1 and sets the large flag,
  // while a Shift duplicate carries the factor in the distance itself, -10. Option on text changes
  // tracking or leading, but with Shift added it duplicates text like any other object. Rotation
  // takes a single object, so a and b together log nothing.
  const Case cases[] = {
      {{}, keys::kKeyDown, kModShift, ""},
      {{"a"}, keys::kKeyDown, kModShift, "nudge 0,1 large"},
      {{"a"}, keys::kKeyLeft, 0, "nudge -1,0"},
      {{"t"}, keys::kKeyLeft, kModOption, "tracking -20"},
      {{"t"}, keys::kKeyUp, kModOption, "leading -2"},
      {{"a"}, keys::kKeyLeft, kModOption, "dup -1,0"},
      {{"t"}, keys::kKeyLeft, kModOption | kModShift, "dup -10,0"},
      {{"a"}, keys::kKeyLeft, kModControl, "rotate 1"},
      {{"a"}, keys::kKeyRight, kModControl | kModShift, "rotate -5"},
      {{"a", "b"}, keys::kKeyLeft, kModControl, ""},
  };
  for (const Case& c : cases) {
    log.clear();
    select(c.sel);
    s.view().keyDown(key(c.code, "", c.mods));
    // An empty expectation means that no callback at all may have run.
    if (*c.expect)
      EXPECT_EQ(log, std::vector<std::string>{c.expect}) << c.expect;
    else
      EXPECT_TRUE(log.empty()) << c.sel.size();
  }
}

TEST_F(Keys, StackingKeysGoToTheMenus) {
  select({"a"});
  s.view().keyDown(key(keys::kKeyUp, "", kModCommand));
  s.view().keyDown(key(keys::kKeyDown, "", kModCommand | kModShift));
  // These keys leave through the window's action list, the route of a menu command, and not
  // through the callbacks the fixture records.
  EXPECT_EQ(s.win.actions, (std::vector<std::string>{"x_bring_forward", "x_send_to_back"}));
}

TEST_F(Keys, EscapeRules) {
  std::vector<std::vector<std::string>> reports;
  s.view().callbacks.onNativeSelectionChanged = [&](const NidList& n) { reports.push_back(n); };
  select({"a"});
  // Sends the first report by hand, so the list holds a before the keys are pressed.
  s.view().emitSelectionChanged();
  ViewAccess::penActive(s.view()) = true;
  s.view().keyDown(key(keys::kKeyEscape, "\x1b"));
  EXPECT_FALSE(ViewAccess::penActive(s.view())) << "Escape ends a pen path";
  // The first Escape is spent on the path and leaves the selection alone; it takes a second one to
  // deselect.
  EXPECT_EQ(s.sel().size(), 1u);
  s.view().keyDown(key(keys::kKeyEscape, "\x1b"));
  EXPECT_TRUE(s.sel().empty());
  // One report is the manual one and the other comes from the second Escape, so ending the path
  // reported nothing.
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports.back().empty());
  select({"a"});
  s.view().keyDown(key(keys::kKeyReturn, "\r"));
  EXPECT_TRUE(s.sel().empty()) << "Return with nothing going on deselects like Escape";
}

TEST_F(Keys, ToolKeysAndCharacterKeys) {
  struct Case {
    const char* chars;
    ModifierFlags mods;
    const char* expect;
  };
  // Upper and lower case are different keys: "o" picks a tool while "O" cycles through the
  // elements. Command or Option turns a letter away from this table, so the last two rows log
  // nothing.
  const Case cases[] = {
      {"o", 0, "tool ellipse"},
      {"O", kModShift, "cycle next"},
      {"P", kModShift, "cycle prev"},
      {"v", 0, "tool select"},
      {"a", 0, "tool directselect"},
      {"\\", 0, "tool line"},
      {"b", 0, "tool spray"},
      {"h", 0, "tool xhand"},
      {"x", 0, "action paint:switch"},
      {"w", 0, "action toggle:outline"},
      {"R", kModShift, "action toggle:rulers"},
      {"+", kModShift, "tool addanchor"},
      {"-", 0, "tool delanchor"},
      {"C", kModShift, "tool convertanchor"},
      {"k", kModCommand, ""},
      {"o", kModOption, ""},
  };
  for (const Case& c : cases) {
    log.clear();
    // The key code is the same for every row, which leaves the characters and modifiers to decide.
    s.view().keyDown(key(keys::kKeyOther, c.chars, c.mods));
    if (*c.expect)
      EXPECT_EQ(log, std::vector<std::string>{c.expect}) << c.chars;
    else
      EXPECT_TRUE(log.empty()) << c.chars;
  }
}

TEST_F(Keys, SpaceHoldsTheHandUntilReleased) {
  s.view().keyDown(key(keys::kKeySpace, " "));
  EXPECT_TRUE(s.view().spacePanning());
  KeyEvent repeat = key(keys::kKeySpace, " ");
  // A held key keeps sending repeats. These must neither end the hold nor start a second one.
  repeat.isRepeat = true;
  s.view().keyDown(repeat);
  const Point pan0 = s.view().pan();
  // The press lands on a, which would normally select and move it. With Space down the drag goes
  // to the pan instead, and a keeps its x of 10.
  s.press({20, 20});
  s.dragTo({30, 25});
  s.release({30, 25});
  EXPECT_NE(s.view().pan().x, pan0.x) << "a drag pans while Space is held";
  EXPECT_EQ(s.attr("a", "x"), "10");
  s.view().keyUp(key(keys::kKeySpace, " "));
  EXPECT_FALSE(s.view().spacePanning());
}

// ---------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------

TEST(Menus, UndoTitlesFollowTheHistory) {
  ScriptRig s;
  s.load(kInputTwoRects);
  // With guides off the short drag cannot be pulled towards an edge of b, so it remains a plain
  // move.
  s.view().setSmartGuides(false);
  std::string title;
  // The item validates as enabled even with nothing to undo; the bare title is what shows the
  // empty history.
  EXPECT_TRUE(s.view().validateMenuItem("undo:", "", &title));
  EXPECT_EQ(title, "Undo");
  s.drag({20, 20}, {30, 20});
  s.view().validateMenuItem("undo:", "", &title);
  EXPECT_EQ(title, "Undo Move");
  // Undo passes the step's name on to the redo side, so the same "Move" appears there.
  s.view().undo();
  s.view().validateMenuItem("redo:", "", &title);
  EXPECT_EQ(title, "Redo Move");
}

TEST(Menus, PasteProbes) {
  ScriptRig s;
  s.load(kInputTwoRects);
  EXPECT_FALSE(s.view().norvPasteboardHasPasteable());
  // The marker may stand anywhere in plain text, so words in front of it do not matter.
  s.win.clip[std::string(kMimeText)] = "before <svg><rect/></svg>";
  EXPECT_TRUE(s.view().norvPasteboardHasSVG()) << "plain text holding <svg";
  s.win.clip.clear();
  // A PDF can be pasted but is not SVG, so the two probes have to give different answers.
  s.win.clip[std::string(kMimePdf)] = "%PDF";
  EXPECT_FALSE(s.view().norvPasteboardHasSVG());
  EXPECT_TRUE(s.view().norvPasteboardHasPasteable());
  s.win.clip.clear();
  // The type alone is not enough for an SVG image: its content must hold <svg as well.
  s.win.clip[std::string(kMimeSvgImage)] = "<rect/>";
  EXPECT_FALSE(s.view().norvPasteboardHasSVG()) << "an svg image without <svg";
  // The view's own element type is accepted without <svg. The rejected image is still on the
  // clipboard, so one unusable entry does not hide a usable one.
  s.win.clip[std::string(kMimeSvgElements)] = "<g/>";
  EXPECT_TRUE(s.view().norvPasteboardHasSVG());
}

TEST(Menus, ContextMenuEnabling) {
  ScriptRig s;
  s.load(std::string(kInputTwoRects) +
         R"svg(<a id="link"><rect x="200" y="10" width="10" height="10"/></a>)svg"
         R"svg(<rect id="moved" transform="translate(0 0)" x="250" y="10" width="10" height="10"/>)svg"
         R"svg(<rect id="turned" transform="rotate(10)" x="250" y="50" width="10" height="10"/>)svg");
  // Selects the named elements and flattens the context menu into a map from title to enabled
  // state. Submenu entries are checked here to be disabled and stay out of the map, as do
  // separators.
  auto enabled = [&](std::vector<std::string> names) {
    std::vector<std::uint64_t> ids;
    for (auto& n : names) ids.push_back(s.id(n));
    ViewAccess::setSelection(s.view(), ids);
    std::map<std::string, bool> out;
    for (const MenuItemModel& m : s.view().contextMenuModel().items) {
      if (m.separator) continue;
      if (!m.submenu.empty()) {
        for (const MenuItemModel& sub : m.submenu) EXPECT_FALSE(sub.enabled) << sub.title;
        continue;
      }
      out[m.title] = m.enabled;
    }
    return out;
  };
  auto none = enabled({});
  for (const auto& [title, on] : none) EXPECT_FALSE(on) << title;
  // An image on the clipboard enables Paste with nothing selected, since pasting needs no target.
  s.win.clip[std::string(kMimePng)] = "png";
  none = enabled({});
  EXPECT_TRUE(none["Paste"]);
  auto one = enabled({"a"});
  // Looking up a title the menu lacks gives false, so these expectations also prove that the items
  // exist.
  EXPECT_TRUE(one["Cut"] && one["Copy"] && one["Delete"] && one["Group"] && one["Bring Forward"]);
  EXPECT_FALSE(one["Ungroup"] || one["Reset Transformation"] || one["Bring to Front"] || one["Send to Back"] ||
               one["Reset Pivot"] || one["Fit Frame to Text"]);
  EXPECT_TRUE(enabled({"link"})["Ungroup"]) << "an a element ungroups";
  // The attribute is present, so the menu has to look at the resulting matrix and not merely at
  // whether a transform is written.
  EXPECT_FALSE(enabled({"moved"})["Reset Transformation"]) << "a zero translation is the identity";
  EXPECT_TRUE(enabled({"turned"})["Reset Transformation"]);

  s.view().rightMouseDown(s.at({20, 20}));
  // Asserted and not just expected, because the lines below index into the list.
  ASSERT_EQ(s.win.menus.size(), 1u);
  EXPECT_EQ(s.win.menus[0].title, "Canvas");
  EXPECT_EQ(s.win.menus[0].items.back().title, "Fit Frame to Text");
  EXPECT_EQ(s.win.menus[0].items.back().keyEquivalent, "c");
}

TEST(Menus, RepeatedSelectionReportsAreSuppressedUnlessForced) {
  ScriptRig s;
  s.load(R"svg(<rect id="a" data-norv-nid="1" x="10" y="10" width="40" height="40"/>)svg"
         R"svg(<rect id="b" data-norv-nid="2" x="100" y="10" width="40" height="40"/>)svg");
  std::vector<NidList> reports;
  s.view().callbacks.onNativeSelectionChanged = [&](const NidList& n) { reports.push_back(n); };
  s.view().applySelectionNids({"1"});
  s.view().applySelectionNids({"1"});
  EXPECT_EQ(reports.size(), 1u);
  // The selection stays the same, but the scene behind it may not, so the receiver has to be told
  // again: the count goes from 1 to 2.
  s.view().masterSceneMutated();  // a scene change forces the next report
  s.view().applySelectionNids({"1"});
  EXPECT_EQ(reports.size(), 2u);
  // Deselecting from one object sends an empty report, the third. The second call finds nothing
  // selected and stays silent.
  s.view().deselectAllSelection();
  s.view().deselectAllSelection();
  EXPECT_EQ(reports.size(), 3u) << "deselecting nothing sends nothing";
  // An unknown nid resolves to an empty selection, which equals the last report sent, so the count
  // stays at 3.
  s.view().applySelectionNids({"nothing"});
  EXPECT_EQ(reports.size(), 3u) << "an unchanged empty report is skipped";
}

// ---------------------------------------------------------------------------
// Cursors
// ---------------------------------------------------------------------------

class Cursors : public ::testing::Test {
 protected:
  // The cursor caches and the resource folder are shared by the whole process. The caches are
  // emptied first, or a cursor found or missed by an earlier test would be returned without a look
  // in this folder.
  void SetUp() override {
    cursors::resetCachesForTests();
    std::filesystem::create_directories(dir.path() / "pallum/images/ai-cursors");
    vectormodel::norv_set_resource_folder(dir.path().string());
  }
  // Writes a small opaque cursor image under images/ai-cursors/.
  void writeCursor(const std::string& name) {
    // Four by four pixels of four bytes each, all 0xFF, which makes a row of 16 bytes as passed to
    // the encoder.
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 0xFF);
    auto png = gfx::EncodePngRGBA(4, 4, rgba.data(), 16);
    // A failed assertion ends this helper but not the test that called it.
    ASSERT_TRUE(png.ok());
    // The stream is a temporary, so the file is closed and complete when the statement ends.
    std::ofstream(dir.path() / "pallum/images/ai-cursors" / name, std::ios::binary) << png.value();
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the folder setting is gone before the
    // directory is.
    vectormodel::norv_set_resource_folder(std::nullopt);
    cursors::resetCachesForTests();
  }
  tavelle::test::TempDir dir;
};

TEST_F(Cursors, HotSpotsPrintedWithoutDecimalsShareAnEntry) {
  // A one-pixel PNG written by hand is not needed: a missing image is cached too.
  writeCursor("here.png");
  const CursorRef img = cursors::named("here.png", nullptr, 1, 1);
  ASSERT_TRUE(img->isImage());
  EXPECT_EQ(img->image->width(), 4);
  // A hot spot of 1.4 prints as "1" and gives the same key as 1, so the same cursor comes back.
  EXPECT_EQ(cursors::named("here.png", nullptr, 1.4, 1.4), img);
  const CursorRef a = cursors::named("missing.png", nullptr, 1, 1);
  const std::size_t reads = cursors::bundleImageReads();
  // The failed lookup was stored as well. Without that, each request for a missing image would go
  // to the disk again.
  const CursorRef b = cursors::named("missing.png", nullptr, 1.4, 1.4);
  EXPECT_EQ(a, b);
  EXPECT_EQ(cursors::bundleImageReads(), reads) << "looked for once per key";
  const CursorRef c = cursors::named("missing.png", nullptr, 2, 2);
  // Hot spot 2 is a new key, so the same missing file is looked for once more.
  EXPECT_EQ(cursors::bundleImageReads(), reads + 1);
  EXPECT_EQ(a->system, SystemCursor::arrow) << "the arrow stands in";
  EXPECT_FALSE(a->isImage());
  (void)c;
}

TEST_F(Cursors, RingsAndTheDrawnDuplicate) {
  const CursorRef ring = cursors::brushRing(nullptr, 11);
  ASSERT_TRUE(ring->isImage());
  // The image leaves four pixels around the rounded diameter: 11 gives 15. The hot spot is the
  // middle, 15 / 2 = 7.5, rounded up to 8.
  EXPECT_EQ(ring->image->width(), 15);
  EXPECT_EQ(ring->image->height(), 15);
  EXPECT_EQ(ring->hotX, 8);
  EXPECT_EQ(ring->hotY, 8);
  // Both diameters round to 10 and so share one cached ring.
  EXPECT_EQ(cursors::brushRing(nullptr, 9.5), cursors::brushRing(nullptr, 10.4));
  EXPECT_EQ(cursors::brushRing(nullptr, 10)->image->width(), 14);
  // A ring too small to see, or of infinite size, cannot be drawn usefully, so the crosshair takes
  // its place.
  EXPECT_EQ(cursors::brushRing(nullptr, 0.6)->system, SystemCursor::crosshair);
  EXPECT_EQ(cursors::brushRing(nullptr, INFINITY)->system, SystemCursor::crosshair);
  // No image file has been written in this test, so the picture has to come from drawing code.
  const CursorRef dup = cursors::duplicate();
  ASSERT_TRUE(dup->isImage());
  EXPECT_EQ(dup->image->width(), 22);
  EXPECT_EQ(dup->hotX, 1);
  EXPECT_EQ(cursors::handleResize("N")->system, SystemCursor::resizeNorthEastSouthWest);
  EXPECT_EQ(cursors::handleResize("se")->system, SystemCursor::resizeNorthWestSouthEast);
}

TEST_F(Cursors, TheCursorTellsWhatAPressDoes) {
  // The files have to exist before the first cursor is asked for, since a missing one would be
  // remembered as an arrow.
  for (const char* n : {"ai_cursor_select.png", "ai_cursor_select_option.png", "ai_cursor_zoom_in.png"}) writeCursor(n);
  ScriptRig s;
  s.load(kInputTwoRects);
  // Selecting a brings up its resize handles, which the corner check further down needs.
  s.click({20, 20});
  s.view().mouseMoved(s.at({300, 250}));
  EXPECT_EQ(s.win.cursor->name, "images/ai-cursors/ai_cursor_select.png");
  s.view().mouseMoved(s.at({300, 250}, kModOption));
  EXPECT_EQ(s.win.cursor->name, "images/ai-cursors/ai_cursor_select_option.png");
  // This point is inside b, which is not selected: being over any object is enough for the copy
  // cursor.
  s.view().mouseMoved(s.at({120, 120}, kModOption));
  EXPECT_EQ(s.win.cursor, cursors::duplicate()) << "Option over an object copies";
  // The bottom-right corner of the selected a, where the resize handle decides the cursor and not
  // the object below it.
  const Point corner = s.viewOf({50, 50});
  MouseEvent e = s.at({50, 50});
  e.location = {corner.x, corner.y};
  s.view().mouseMoved(e);
  EXPECT_EQ(s.win.cursor->system, SystemCursor::resizeNorthWestSouthEast);
  s.view().setActiveTool("zoom");
  s.view().mouseMoved(s.at({300, 250}));
  EXPECT_EQ(s.win.cursor->name, "images/ai-cursors/ai_cursor_zoom_in.png");
}

}  // namespace
}  // namespace canvas::test
