/*
 * Tests the floating dialog's placement, closing, saved frames, keys and undo routing without a
 * real screen. A rig joins the dialog core to a fake window, in-memory settings and a queue that
 * the test runs by hand. Most tests set the fitting size, call present, run the queue to let the
 * deferred placement happen, and then look at the window. The fake calls back into the core as
 * soon as it moves, resizes or closes, so the core is also exercised while its own calls are still
 * in progress.
 */
#include "ui/framework/dialog_host.h"

#include <gtest/gtest.h>

#include <memory>

#include "util/defaults.h"
#include "util/manual_queue.h"

namespace ui {
namespace {

constexpr double kTitleBar = 28;

// A dialog window without a screen: frames in points, a title bar on top,
// moves and resizes reported to the dialog like the platform does.
struct FakeDialogWindow final : DialogWindowPort {
  // The title bar is added to the height, so the content starts out as 100 by 100.
  PRect rect{0, 0, 100, 100 + kTitleBar};
  std::optional<PSize> fit;
  PSize minContent, maxContent{1e6, 1e6};
  bool visible = false, liveResize = false, parentUsable = true, parented = false;
  double alpha_ = 1;
  std::optional<PRect> screen = PRect{0, 0, 1440, 1000};
  int focused = 0, closes = 0, orderedOut = 0, orderedFront = 0;
  // Weak, because the core is given this window as a shared_ptr and a strong pointer back could
  // keep both alive. While it is unset the callbacks below do nothing, so the fake also works
  // alone.
  std::weak_ptr<NorvFloatingDialogCore> core;

  PRect frame() const override { return rect; }
  // Reports every move, including those the core makes, so the core has to tell its own placement
  // from a user's drag.
  void setFrameOrigin(PPoint p) override {
    rect.x = p.x;
    rect.y = p.y;
    if (auto c = core.lock()) c->windowDidMove();
  }
  PSize frameSizeForContent(PSize c) const override { return {c.w, c.h + kTitleBar}; }
  PSize contentSize() const override { return {rect.w, rect.h - kTitleBar}; }
  // Goes through the frame, so content of 300 by 260 gives a frame 288 high and one resize report.
  void setContentSize(PSize s) override { setFrameSize(frameSizeForContent(s)); }
  void setFrameSize(PSize s) override {
    rect.w = s.w;
    rect.h = s.h;
    if (auto c = core.lock()) c->windowDidResize();
  }
  std::optional<PSize> fittingSize() override { return fit; }
  PSize contentMinSize() const override { return minContent; }
  PSize contentMaxSize() const override { return maxContent; }
  void setContentMinSize(PSize s) override { minContent = s; }
  void setContentMaxSize(PSize s) override { maxContent = s; }
  bool isVisible() const override { return visible; }
  double alpha() const override { return alpha_; }
  void setAlpha(double a) override { alpha_ = a; }
  bool inLiveResize() const override { return liveResize; }
  std::optional<PRect> targetScreen() const override { return screen; }
  // Does nothing, so a position seen in a test comes from setFrameOrigin or from the test itself.
  void platformCenter() override {}
  void makeKeyAndOrderFront() override { visible = true; }
  void orderFront() override {
    visible = true;
    ++orderedFront;
  }
  void orderOut() override {
    visible = false;
    ++orderedOut;
  }
  // Assigns and returns the result: with parentUsable off, the window stays unattached and the
  // caller gets false.
  bool attachToParent() override { return parented = parentUsable; }
  void detachFromParent() override { parented = false; }
  bool hasParent() const override { return parented; }
  void focusFirstTextField() override { ++focused; }
  // Calls the core back before returning, so the core meets windowWillClose while it may still be
  // inside its own close.
  void close() override {
    ++closes;
    visible = false;
    if (auto c = core.lock()) c->windowWillClose();
  }
};

struct Rig {
  explicit Rig(bool resizable, std::string title = "Levels") {
    // The members below are already initialised when this body runs. The core is stored in the rig
    // first and then in the window's weak pointer, so callbacks work only from here on.
    window->core = core = std::make_shared<NorvFloatingDialogCore>(window, std::move(title), resizable, defaults, queue);
    core->onClose = [this] { ++closes; };
  }
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<kb::Defaults> defaults = std::make_shared<kb::Defaults>(std::filesystem::path());
  std::shared_ptr<FakeDialogWindow> window = std::make_shared<FakeDialogWindow>();
  std::shared_ptr<NorvFloatingDialogCore> core;
  int closes = 0;
};

TEST(DialogHostTest, FixedContentGetsItsSizeCentredOnTheParentsScreenAndTheFirstFieldSelected) {
  Rig r(false);
  r.window->fit = PSize{300, 200};
  r.core->present();
  EXPECT_EQ(r.window->alpha_, 0) << "invisible until placed";
  // Placement waits in the queue: before this the window is transparent, after it the window is
  // sized, centred and shown.
  r.queue->runPending();
  EXPECT_EQ(r.window->contentSize().w, 300);
  EXPECT_EQ(r.window->contentSize().h, 200);
  // (1440 - 300) / 2.
  EXPECT_EQ(r.window->rect.x, 570);
  EXPECT_EQ(r.window->rect.y, 386);  // (1000 - 228) / 2
  EXPECT_EQ(r.window->alpha_, 1);
  EXPECT_EQ(r.window->focused, 1);
  EXPECT_TRUE(r.window->parented);
  EXPECT_FALSE(r.core->placementLocked()) << "its own placement is no user move";
}

TEST(DialogHostTest, ResizableDialogOnA1000HighScreenHasFittingMinimumAndMaxHeight950) {
  Rig r(true);
  r.window->fit = PSize{320, 400};
  // The queue is not run in this test, so the limits must be in place when present returns.
  r.core->present();
  EXPECT_EQ(r.window->minContent.w, 320);
  EXPECT_EQ(r.window->minContent.h, 400);
  EXPECT_EQ(r.window->maxContent.w, 320) << "the width is fixed";
  EXPECT_EQ(r.window->maxContent.h, 950);
  // Without a screen the limit is 855.
  Rig none(true);
  none.window->screen.reset();
  none.window->fit = PSize{320, 400};
  none.core->present();
  EXPECT_EQ(none.window->maxContent.h, 855);
}

TEST(DialogHostTest, ResizesReCentreUntilTheUserMovesTheDialog) {
  Rig r(false);
  r.window->fit = PSize{300, 200};
  r.core->present();
  r.queue->runPending();
  // The content grows: the window follows and stays centred.
  r.window->setContentSize({300, 260});
  EXPECT_EQ(r.window->rect.y, 356);  // (1000 - 288) / 2
  // The user drags it.
  r.window->setFrameOrigin({40, 50});
  // The move came from outside the core's own placement, so it counts as the user's and ends the
  // centring.
  EXPECT_TRUE(r.core->placementLocked());
  r.window->setContentSize({300, 320});
  // Only the size changes now. Centring again would have given a y of (1000 - 348) / 2 = 326.
  EXPECT_EQ(r.window->rect.x, 40);
  EXPECT_EQ(r.window->rect.y, 50);
  // A live resize locks as well.
  Rig live(false);
  live.window->fit = PSize{300, 200};
  live.core->present();
  live.queue->runPending();
  live.core->windowWillStartLiveResize();
  live.window->setContentSize({300, 300});
  // Still the place for a height of 200; centring the new frame, 328 high, would give 336.
  EXPECT_EQ(live.window->rect.y, 386);
}

TEST(DialogHostTest, WideOrTallWindowsKeepTheirLeftOrTopEdgeOnScreen) {
  const PRect v{0, 0, 1440, 1000};
  // Plain centring would give (1440 - 2000) / 2 = -280 and hide the left edge.
  EXPECT_EQ(centeredOrigin({0, 0, 2000, 100}, v).x, 0);
  // The y axis points up, so -200 puts the top edge of a 1200 high window exactly at 1000.
  // Centring would give -100 and push the top off the screen.
  EXPECT_EQ(centeredOrigin({0, 0, 100, 1200}, v).y, 1000 - 1200);
  EXPECT_EQ(centeredOrigin({0, 0, 101, 101}, v).x, 670);  // 669.5 rounds away from zero
}

TEST(DialogHostTest, ParentClosingClosesOnceAndCloseTwiceIsIgnored) {
  Rig r(false);
  r.window->fit = PSize{300, 200};
  int refocused = 0;
  r.core->refocus = [&] { ++refocused; };
  r.core->present();
  // The queue has not run yet, so the dialog closes while its placement is still pending. The two
  // calls that follow must change nothing.
  r.core->parentWillClose();
  r.core->close();
  r.core->parentWillClose();
  // Runs whatever present left in the queue; it must leave the closed dialog alone, as the focus
  // check at the end shows.
  r.queue->runPending();
  EXPECT_EQ(r.closes, 1);
  EXPECT_EQ(r.window->closes, 1);
  EXPECT_TRUE(r.core->didClose());
  EXPECT_FALSE(r.window->parented);
  EXPECT_EQ(refocused, 1);
  EXPECT_EQ(r.window->focused, 0) << "a closed dialog takes no focus";
}

TEST(DialogHostTest, SavedResizableFrameAboveTheMaximumIsClampedAndItsPositionIgnored) {
  Rig r(true, "Curves");
  (void)r.defaults->setString(dialogFrameAutosaveName("Curves", true), rectToString({5, 7, 900, 2000}));
  // The saved frame was stored before present, which is when it is expected to be read.
  r.window->fit = PSize{320, 400};
  r.core->present();
  // The saved 900 by 2000 is cut to the fixed width of 320 and a content height of 950, plus the
  // title bar.
  EXPECT_EQ(r.window->rect.w, 320);
  EXPECT_EQ(r.window->rect.h, 950 + kTitleBar);
  EXPECT_EQ(r.window->rect.x, 560) << "centred, not at the saved place";
  // The resizable form has a key of its own, so the two kinds do not share a saved frame.
  EXPECT_EQ(dialogFrameAutosaveName("Curves", true), "NorvAuxDialog.frame.Curves.r3");
  EXPECT_EQ(dialogFrameAutosaveName("Curves", false), "NorvAuxDialog.frame.Curves");
  // A user move is saved under the dialog's key.
  r.queue->runPending();
  // The new frame must reach the settings at once, since the queue is not run again before the
  // check. The 10 replaces the 5 saved earlier.
  r.window->setFrameOrigin({10, 20});
  EXPECT_EQ(rectFromString(*r.defaults->stringValue("NorvAuxDialog.frame.Curves.r3")).x, 10);
}

TEST(DialogHostTest, DeactivationHidesAndReactivationShowsAttachedAgain) {
  Rig r(false);
  r.window->fit = PSize{300, 200};
  r.core->present();
  r.queue->runPending();
  r.core->applicationDidResignActive();
  EXPECT_FALSE(r.window->visible);
  EXPECT_FALSE(r.window->parented);
  r.core->applicationDidBecomeActive();
  EXPECT_TRUE(r.window->visible);
  EXPECT_TRUE(r.window->parented);
  // A second activation with nothing hidden must not order the window front again, so the count
  // stays at 1.
  r.core->applicationDidBecomeActive();
  EXPECT_EQ(r.window->orderedFront, 1);
}

TEST(DialogHostTest, AutosavePlacementShiftsEachNewWindowAndASavedOneDoesNotCount) {
  // The count of placed windows is shared by the whole process, so windows placed by earlier tests
  // would shift these positions.
  resetPlacedWindowCountForTests();
  kb::Defaults d{std::filesystem::path()};
  (void)d.setString("NSWindow Frame Help", rectToString({11, 12, 400, 300}));
  const PRect v{0, 0, 1440, 1000};
  std::vector<double> xs, ys;
  for (const char* name : {"Feedback", "Help", "Shortcuts", "Errors"}) {
    // This window has no core, so its callbacks go nowhere and only the placement function is
    // tested.
    FakeDialogWindow w;
    w.rect = {0, 0, 400, 300};
    placeWindowByAutosaveName(w, name, v, d);
    xs.push_back(w.rect.x);
    ys.push_back(w.rect.y);
  }
  // The first window is centred at (1440 - 400) / 2 = 520, and each later one without a saved
  // frame goes 26 to the right and 26 down. "Help" uses its saved place and takes no step, so
  // "Shortcuts" lands at 546 and not at 572.
  EXPECT_EQ(xs, (std::vector<double>{520, 11, 546, 572}));
  EXPECT_EQ(ys, (std::vector<double>{350, 12, 324, 298}));
  // Kept inside the visible frame.
  FakeDialogWindow big;
  big.rect = {0, 0, 1430, 990};
  // There are only 10 points to spare in each direction, less than one step of 26, so the shift
  // has to be limited.
  for (int i = 0; i < 3; ++i) placeWindowByAutosaveName(big, "Big", v, d);
  EXPECT_LE(big.rect.maxX(), 1440);
  EXPECT_GE(big.rect.y, 0);
}

TEST(DialogHostTest, TargetScreenTakesTheFirstCandidate) {
  // Each candidate has its own x, so the x of the result tells which one was chosen. With no
  // candidate there is no screen.
  DialogScreenCandidates c;
  EXPECT_FALSE(dialogTargetScreen(c));
  c.firstScreen = PRect{0, 0, 1, 1};
  c.underMouse = PRect{2, 0, 1, 1};
  EXPECT_EQ(dialogTargetScreen(c)->x, 2);
  c.parent = PRect{3, 0, 1, 1};
  c.mainWindow = PRect{4, 0, 1, 1};
  // The parent's screen wins over the main window's, and over the two set earlier.
  EXPECT_EQ(dialogTargetScreen(c)->x, 3);
}

TEST(DialogHostTest, KeysConfirmAndCancelAsTheDialogDecides) {
  using K = DialogKeyEvent::Key;
  struct Case {
    const char* name;
    DialogKeyEvent e;
    bool sheet;
    DialogKeyAction want;
  };
  // The flags after the key are key down, Shift, Ctrl, Alt, Meta and escape text, in that order.
  // Modifiers other than Shift stop Return from confirming, but Alt does not stop Escape. A sheet
  // blocks Return and leaves Escape working.
  const Case cases[] = {
      {"Return", {K::ret}, false, DialogKeyAction::confirm},
      {"Shift-Return", {K::ret, true, true}, false, DialogKeyAction::confirm},
      {"keypad Enter", {K::keypadEnter}, false, DialogKeyAction::confirm},
      {"Ctrl-Return", {K::ret, true, false, true}, false, DialogKeyAction::pass},
      {"Alt-Return", {K::ret, true, false, false, true}, false, DialogKeyAction::pass},
      {"Meta-Return", {K::ret, true, false, false, false, true}, false, DialogKeyAction::pass},
      {"Return with a sheet", {K::ret}, true, DialogKeyAction::pass},
      {"Escape", {K::escape}, false, DialogKeyAction::cancel},
      {"Alt-Escape", {K::escape, true, false, false, true}, false, DialogKeyAction::cancel},
      {"Escape with a sheet", {K::escape}, true, DialogKeyAction::cancel},
      {"Escape key up", {K::escape, false}, false, DialogKeyAction::pass},
      {"escape text", {K::other, true, false, false, false, false, true}, false, DialogKeyAction::cancel},
      {"other", {K::other}, false, DialogKeyAction::pass},
  };
  for (const Case& c : cases) EXPECT_EQ(dialogKeyAction(c.e, true, true, c.sheet), c.want) << c.name;
  // OK disabled: the confirm action is none and Return is not taken.
  EXPECT_EQ(dialogKeyAction({K::ret}, true, false, false), DialogKeyAction::pass);
  // With cancelling off, Escape is passed on even though confirming is allowed, so the two flags
  // act separately.
  EXPECT_EQ(dialogKeyAction({K::escape}, false, true, false), DialogKeyAction::pass);
}

TEST(DialogHostTest, UndoWhileADialogIsKeyGoesToItsRouterAndIsOffWithoutOne) {
  NorvDialogUndoResponder::KeyDialog key{true, nullptr};
  // The lambda reads `key` by reference, so the changes below take effect without a new responder.
  NorvDialogUndoResponder responder([&] { return key; });
  // Without a router the command is still claimed, but disabled, so an undo meant for the dialog
  // does not reach the document behind it.
  EXPECT_TRUE(responder.responds_to("undo"));
  EXPECT_FALSE(responder.validate("undo").enabled);
  EXPECT_FALSE(responder.validate("redo").enabled);
  EXPECT_FALSE(responder.responds_to("x_group"));
  int undos = 0, redos = 0;
  key.router = std::make_shared<NorvDialogUndoRouter>();
  key.router->canUndo = [] { return true; };
  key.router->canRedo = [] { return false; };
  key.router->performUndo = [&] { ++undos; };
  key.router->performRedo = [&] { ++redos; };
  // The router's callbacks decide each command separately: undo is on while redo stays off.
  EXPECT_TRUE(responder.validate("undo").enabled);
  EXPECT_FALSE(responder.validate("redo").enabled);
  responder.perform("undo");
  EXPECT_EQ(undos, 1);
  // No dialog key: the document answers.
  key.dialogIsKey = false;
  // The router is still set here, so it is the key flag alone that makes the responder step aside.
  EXPECT_FALSE(responder.responds_to("undo"));
}

}  // namespace
}  // namespace ui
