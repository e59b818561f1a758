/*
 * Checks the arithmetic behind palette placement, clamping, resizing and key routing on plain
 * numbers, with no windows involved. In these coordinates y grows upwards: a rectangle's origin is
 * its bottom left corner and its top is y + h. Functions that may leave a frame alone return an
 * empty optional for "no change", so the tests look for that as well as for the new position. The
 * key tests build their events with a small helper and compare the chosen route.
 */
#include <gtest/gtest.h>

#include "tests/ui/framework/palette_fakes.h"
#include "ui/framework/palette_geometry.h"
#include "ui/framework/palette_keys.h"
#include "ui/framework/palette_names.h"

namespace ui {
namespace {

// Docked palettes keep 12 from the edges and from each other. At the top right each one goes below
// the last: the first top is 1000 - 12 = 988 and the next is 300 + 12 lower, at 676.
TEST(PalettePlacement, DocksCascadeAndTheLastIsKeptInside) {
  const PRect area{0, 0, 1400, 1000};
  const PSize s{200, 300};
  const double tops[] = {988, 676, 364};
  for (int n = 0; n < 3; ++n) {
    const PPoint o = keepInside(area, dockOrigin(area, NorvPaletteDock::topRight, n, s), s);
    EXPECT_DOUBLE_EQ(o.y + s.h, tops[n]) << n;
    EXPECT_DOUBLE_EQ(o.x, 1400 - 200 - 12);
  }
  // The fourth would start below the area: its bottom sits on the area's.
  EXPECT_DOUBLE_EQ(keepInside(area, dockOrigin(area, NorvPaletteDock::topRight, 3, s), s).y, 0);

  const PRect centred{200, 50, 1000, 900};  // centre x 700
  const PSize w{200, 100};
  // Centred on 700 the first starts at 700 - 100 = 600, 12 above the area's bottom at 50. The row
  // then goes on to the right by 200 + 12, to 812.
  EXPECT_EQ(dockOrigin(centred, NorvPaletteDock::bottomCenter, 0, w), (PPoint{600, 62}));
  EXPECT_EQ(dockOrigin(centred, NorvPaletteDock::bottomCenter, 1, w), (PPoint{812, 62}));
  // Codes past the table place like topCenter.
  EXPECT_EQ(dockOrigin(area, static_cast<NorvPaletteDock>(7), 0, s), dockOrigin(area, NorvPaletteDock::topCenter, 0, s));
}

TEST(PalettePlacement, DocumentWindowBoundsThePalettesOnlyWhenLargeEnough) {
  const PRect screen{0, 0, 1440, 1000};
  const PSize panel{200, 100};
  // Exactly at the limit for this panel: 361 by 281 is accepted, and one less in either direction
  // gives the whole screen instead.
  const PRect big{300, 300, 361, 281};
  EXPECT_EQ(paletteArea(screen, big, panel, 0), big);
  EXPECT_EQ(paletteArea(screen, PRect{300, 300, 360, 281}, panel, 0), screen);
  EXPECT_EQ(paletteArea(screen, PRect{300, 300, 361, 280}, panel, 0), screen);
  EXPECT_EQ(paletteArea(screen, std::nullopt, panel, 0), screen);
  // A panel wider than the window but not higher: the window's rows, the
  // screen's columns.
  EXPECT_EQ(paletteArea(screen, big, PSize{400, 100}, 0), (PRect{0, 300, 1440, 281}));
  // Part of the window off screen: only what shows counts.
  EXPECT_EQ(paletteArea(screen, PRect{-100, 300, 461, 400}, panel, 0), (PRect{0, 300, 361, 400}));
}

// The last two arguments are the overhang allowed at the sides and the margin to keep. An empty
// result means that the palette can stay, which spares it moves of less than a point.
TEST(PaletteClamp, SmallMovesAreNotMadeAndDragsMayOverhang) {
  const PRect v{0, 0, 1440, 1000};
  // Inside the margin, and 0.4 outside it: not moved.
  EXPECT_FALSE(clampOrigin({100, 100, 200, 300}, v, 0, 8));
  EXPECT_FALSE(clampOrigin({7.6, 100, 200, 300}, v, 0, 8));
  // Only the axis that is out of place changes: x goes to the margin and y keeps its 100.
  EXPECT_EQ(*clampOrigin({-50, 100, 200, 300}, v, 0, 8), (PPoint{8, 100}));
  // Never above the top, even with overhang.
  EXPECT_EQ(*clampOrigin({100, 900, 200, 300}, v, 16, 0), (PPoint{100, 700}));
  // After a header drag: 20 past the left comes back to 16 past; 10 stays.
  EXPECT_EQ(*clampOrigin({-20, 100, 200, 300}, v, 16, 0), (PPoint{-16, 100}));
  EXPECT_FALSE(clampOrigin({-10, 100, 200, 300}, v, 16, 0));
  // Larger than the area: left and top aligned.
  EXPECT_EQ(*clampOrigin({300, 0, 2000, 1200}, v, 0, 8), (PPoint{8, 992 - 1200}));
}

TEST(PaletteScreens, TheScreenShowingMostWins) {
  test::FakeScreens s;
  s.frames = {{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
  // 100 of its 300 columns are on the first screen and 200 on the second.
  EXPECT_EQ(*screenVisibleFrame(s, {900, 0, 300, 100}, std::nullopt), s.frames[1]);
  EXPECT_EQ(*screenVisibleFrame(s, {950, 0, 100, 100}, std::nullopt), s.frames[0]);  // a tie keeps the first
  const PRect win{5, 5, 5, 5};
  // A rectangle on no screen takes the fallback frame as it is, then the main screen, and only
  // with no screens at all nothing.
  EXPECT_EQ(*screenVisibleFrame(s, {5000, 0, 10, 10}, win), win);
  EXPECT_EQ(*screenVisibleFrame(s, {5000, 0, 10, 10}, std::nullopt), s.frames[0]);
  s.frames.clear();
  EXPECT_FALSE(screenVisibleFrame(s, {0, 0, 10, 10}, std::nullopt));
}

// The top edge is the fixed one, so each new height also changes y: at the minimum of 280 the
// bottom is at 900 - 280 = 620.
TEST(PaletteGrip, VerticalGripKeepsTopAndWidthAndStopsAtLimits) {
  const GripSettings g = *resizeGripForPalette("Swatches");
  const PRect f{100, 400, 220, 500};  // top 900
  const PRect v{0, 0, 1440, 1000};
  // The press is 5 above the bottom edge. The anchors keep that distance, so the edge doesn't jump
  // to the pointer when the drag starts. Each drag below starts from the same f, so the results
  // don't add up.
  const GripAnchors a = gripPress(f, {310, 405});
  // Upwards past the minimum: 280 high, top fixed.
  auto r = gripDrag(g, a, f, {310, 800}, v, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (PRect{100, 620, 220, 280}));
  // Below the screen's bottom: stops 8 above it.
  r = gripDrag(g, a, f, {310, -300}, v, 0);
  // The height is what remains between the fixed top and the margin: 900 - 8 = 892.
  EXPECT_EQ(*r, (PRect{100, 8, 220, 892}));
  // Tiny moves set nothing.
  EXPECT_FALSE(gripDrag(g, a, f, {311, 405.4}, v, 0));
  // No screen: 4000 at most, no bottom limit.
  r = gripDrag(g, a, f, {310, -5000}, std::nullopt, 0);
  EXPECT_EQ(r->h, 4000);
}

// The last argument is the minimum width the content asks for, and the larger of it and the grip's
// own 360 applies: 420 with it, 360 without. Palettes that can't be resized have no grip settings.
TEST(PaletteGrip, TwoWayGripHonoursBothMinimumWidths) {
  const GripSettings g = *resizeGripForPalette("Scopes");
  EXPECT_FALSE(resizeGripForPalette("Align"));
  const PRect f{100, 400, 500, 300};
  const PRect v{0, 0, 1440, 1000};
  const GripAnchors a = gripPress(f, {600, 400});
  EXPECT_EQ(gripDrag(g, a, f, {0, 400}, v, 420)->w, 420);
  EXPECT_EQ(gripDrag(g, a, f, {0, 400}, v, 0)->w, 360);
  // The left edge stays at 100, so the width ends where the right edge is 8 short of the screen's.
  EXPECT_EQ(gripDrag(g, a, f, {5000, 400}, v, 0)->w, 1440 - 8 - 100);
}

// Whole numbers are written without a fraction, and reading gives back the same rectangle. Text
// that doesn't parse completely gives the empty rectangle instead of an error, so callers must
// take that as "no stored frame". A NaN is refused too, as it would spoil every later comparison.
TEST(PaletteFrames, RectangleTextRoundTripsAndBadTextIsEmpty) {
  const PRect r{12.5, -30, 240, 612};
  EXPECT_EQ(rectToString(r), "{{12.5, -30}, {240, 612}}");
  EXPECT_EQ(rectFromString(rectToString(r)), r);
  for (const char* bad : {"", "garbage", "{{1, 2}, {3}}", "{{1, 2}, {3, x}}", "{{nan, 2}, {3, 4}}"})
    EXPECT_EQ(rectFromString(bad), PRect{}) << bad;
}

// Looking up a dock can't fail: a name the table doesn't have is placed at the top left. Frame and
// visibility use different prefixes, so the two settings of one palette don't overwrite each
// other.
TEST(PaletteNames, TableAndSets) {
  EXPECT_EQ(paletteNames.size(), 34u);
  EXPECT_EQ(placementDock("Tools"), NorvPaletteDock::topLeft);
  EXPECT_EQ(placementDock("Control Palette"), NorvPaletteDock::topCenter);
  EXPECT_EQ(placementDock("Color Wheels"), NorvPaletteDock::bottomCenter);
  EXPECT_EQ(placementDock("Layers"), NorvPaletteDock::topRight);
  EXPECT_EQ(placementDock("Feedback"), NorvPaletteDock::topLeft);
  EXPECT_EQ(placementDock("Unheard Of"), NorvPaletteDock::topLeft);
  EXPECT_EQ(paletteFrameKey("Layers"), "NorvPalette.Layers");
  EXPECT_EQ(paletteVisibleKey("Layers"), "NorvPaletteVisible.Layers");
}

// The flags go by position: command, shift, option, control. The code of -1 means that a row is
// decided by its characters alone.
PaletteKey key(const char* chars, bool command, bool shift = false, bool option = false, bool control = false,
               int code = -1) {
  PaletteKey k;
  k.chars = chars;
  k.command = command;
  k.shift = shift;
  k.option = option;
  k.control = control;
  k.keyCode = code;
  return k;
}

// A field being edited has first claim on the keys. Command-Z is the exception: if the field has
// nothing to undo, the document undoes instead.
TEST(PaletteKeys, EditKeysReachTheDocumentUnlessAFieldEdits) {
  using R = PaletteKeyRoute;
  struct Row {
    PaletteKey k;
    bool editing, canUndo;
    R want;
  };
  // Shift turns undo into redo but cancels copy. The delete keys accept Shift and Alt but not
  // Control.
  const Row rows[] = {
      {key("z", true), false, false, R::undo},
      {key("z", true, true), false, false, R::redo},
      {key("z", true), true, true, R::none},       // the field undoes
      {key("z", true), true, false, R::undo},      // nothing to undo there
      {key("z", true, false, true), false, false, R::none},
      {key("z", true, false, false, true), false, false, R::none},
      {key("c", true), false, false, R::copy},
      {key("x", true), false, false, R::cut},
      {key("v", true), false, false, R::paste},
      {key("c", true), true, false, R::none},
      {key("c", true, true), false, false, R::none},
      {key("", false, false, false, false, 51), false, false, R::deleteBackward},
      {key("", false, true, false, false, 117), false, false, R::deleteForward},
      {key("", false, false, true, false, 51), false, false, R::deleteBackward},
      {key("", false, false, false, true, 51), false, false, R::none},
      {key("", false, false, false, false, 51), true, false, R::none},
      // Escape: a field stops editing, else the palette closes; with a
      // modifier it is someone else's.
      {key("", false, false, false, false, 53), false, false, R::closePalette},
      {key("", false, false, false, false, 53), true, false, R::endEditing},
      {key("", true, false, false, false, 53), false, false, R::none},
      {key("", false, true, false, false, 53), false, false, R::none},
  };
  int i = 0;
  // canUndo is passed for redo as well, as no row sends redo to a field being edited.
  for (const Row& r : rows) EXPECT_EQ(routePaletteKey(r.k, r.editing, r.canUndo, r.canUndo), r.want) << "row " << i++;
}

// Tab hides or shows palettes only when nothing else could want it. Shift leaves the tools out,
// and Command passes the key on.
TEST(PaletteKeys, TabIsPassedOnWhileTypingOrWithModifiers) {
  TabKeyContext ok;
  ok.hasActiveDocumentWindow = ok.eventInActiveKeyWindow = true;
  const PaletteKey tab = key("", false, false, false, false, 48);
  PaletteKey shiftTab = tab;
  shiftTab.shift = true;
  PaletteKey cmdTab = tab;
  cmdTab.command = true;
  EXPECT_EQ(routeTabKey(tab, ok), TabKeyAction::toggleAll);
  EXPECT_EQ(routeTabKey(shiftTab, ok), TabKeyAction::toggleAllExceptTools);
  EXPECT_EQ(routeTabKey(cmdTab, ok), TabKeyAction::passOn);
  for (int which = 0; which < 4; ++which) {
    // Starts from the accepted context each time and changes one condition, so each is shown to be
    // enough by itself to pass Tab on.
    TabKeyContext c = ok;
    if (which == 0) c.firstResponderIsText = true;
    if (which == 1) c.canvasTextEditing = true;
    if (which == 2) c.eventInActiveKeyWindow = false;
    if (which == 3) c.firstResponderInWebView = true;
    EXPECT_EQ(routeTabKey(tab, c), TabKeyAction::passOn) << which;
  }
}

}  // namespace
}  // namespace ui
