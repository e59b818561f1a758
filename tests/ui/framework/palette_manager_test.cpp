/*
 * Drives NorvPaletteManager through a fake host whose panels record what is done to them, and
 * checks placement, saved frames, reset, document switches and the several ways of hiding. Showing
 * a palette ends in work posted to the ManualQueue, so a test shows, settles, and only then reads
 * the final state. Host and manager share one gate, and a second manager on the same store plays a
 * fresh start. Stored flags tell the two kinds of hiding apart: closing a palette writes false,
 * while Tab and open panels leave the flag true so that the palette can come back.
 */
#include <gtest/gtest.h>

#include "docmanager/norv_doc_manager.h"
#include "docmanager/view_models.h"
#include "tests/ui/framework/palette_fakes.h"
#include "ui/framework/norv_palette_manager.h"
#include "ui/framework/palette_names.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace ui {
namespace {

using test::FakePanel;

class PaletteManagerTest : public ::testing::Test {
 protected:
  // The text editing flag lives in a process-wide object, so it outlasts a test. It is cleared
  // before and after each one; left true by a test that stopped early, it would make handleTabKey
  // refuse Tab in the next.
  void SetUp() override { docmanager::NorvTextEditState::shared().is_text_editing.set(false); }
  void TearDown() override { docmanager::NorvTextEditState::shared().is_text_editing.set(false); }

  void settle() { queue->runPending(); }
  // Settles before handing the panel back, so callers see the finished state. A test that needs
  // the state in between, such as alpha 0 just after the call, has to call showPalette itself.
  FakePanel* shown(const std::string& name) {
    manager.showPalette(name, host.docWindow);
    settle();
    return host.last(name);
  }
  // Collects the stored frame keys only. The dot in the prefix matters: without it
  // NorvPaletteVisible.Align would match as well. rfind with position 0 looks at the start of the
  // key and nowhere else.
  std::vector<std::string> paletteKeys() const {
    std::vector<std::string> keys;
    // Kept in a variable so that the snapshot lives through the whole loop, in case items() merely
    // refers into it.
    const auto snap = defaults->snapshot();
    for (auto& [k, v] : snap.items())
      if (k.rfind("NorvPalette.", 0) == 0) keys.push_back(k);
    return keys;
  }
  // The manager is given a plain pointer and does not keep the document alive. The caller must
  // hold the result, or activeDoc() turns null and Tab is no longer handled.
  std::shared_ptr<docmanager::NorvDocManager> makeActiveDoc() {
    auto doc = std::make_shared<docmanager::NorvDocManager>(queue);
    manager.setActiveDoc(doc.get());
    return doc;
  }

  // The order of these members matters: host is built from gate, and manager from all the others,
  // so manager must come last. It is then also destroyed first, while what it refers to still
  // exists.
  NorvAppFrontmostGate gate;
  test::FakePaletteHost host{gate};
  std::shared_ptr<kb::Defaults> defaults = std::make_shared<kb::Defaults>(std::filesystem::path());
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  NorvPaletteManager manager{host, defaults, queue, gate};
};

TEST_F(PaletteManagerTest, ShowingTwiceMakesOnePanelAndKeepsItsAlpha) {
  FakePanel* p = shown("Align");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(p->alpha(), 1);
  EXPECT_TRUE(defaults->boolOr("NorvPaletteVisible.Align", false));
  manager.showPalette("Align", host.docWindow);
  settle();
  EXPECT_EQ(host.made.size(), 1u);
  // Hidden at 0.5 comes back at 0.5; at 0 it comes back at 1, and is put on
  // screen transparent until the next turn.
  manager.hidePalette("Align");
  // The fallback is the opposite of what is expected, so a missing key would fail the check:
  // hiding has to store false, not drop the flag.
  EXPECT_FALSE(defaults->boolOr("NorvPaletteVisible.Align", true));
  EXPECT_TRUE(defaults->contains("NorvPalette.Align"));
  // Changed after the hide, so the value to come back to cannot have been remembered at hiding
  // time.
  p->setAlpha(0.5);
  manager.showPalette("Align", host.docWindow);
  EXPECT_EQ(p->alpha(), 0);
  settle();
  EXPECT_EQ(p->alpha(), 0.5);
  manager.hidePalette("Align");
  p->setAlpha(0);
  manager.showPalette("Align", host.docWindow);
  settle();
  EXPECT_EQ(p->alpha(), 1);
  EXPECT_EQ(p->parentWindow(), host.docWindow);
}

// Frames are stored as {{x, y}, {w, h}}. Info parses but is only 8 wide, and Stroke does not parse
// at all; both have to be placed as if nothing had been stored.
TEST_F(PaletteManagerTest, SavedFramesComeBackAndUnusableOnesFallBackToTheDock) {
  (void)defaults->setString("NorvPalette.Align", "{{100, 200}, {240, 300}}");
  (void)defaults->setString("NorvPalette.Info", "{{100, 200}, {8, 300}}");
  (void)defaults->setString("NorvPalette.Stroke", "not a rectangle");
  EXPECT_EQ(shown("Align")->frame(), (PRect{100, 200, 240, 300}));
  for (const char* name : {"Info", "Stroke"}) {
    FakePanel* p = shown(name);
    EXPECT_NE(p->frame().x, 100) << name;
    EXPECT_GT(p->frame().w, 10) << name;
  }
  // A saved frame off screen is pulled back and stored again.
  (void)defaults->setString("NorvPalette.Colors", "{{-500, 600}, {240, 300}}");
  // From x -500 a width of 240 ends at -260, wholly left of the screen, so the panel is moved to 8
  // from the left edge.
  EXPECT_EQ(shown("Colors")->frame().x, 8);
  EXPECT_EQ(rectFromString(defaults->stringOr("NorvPalette.Colors", "")).x, 8);
}

TEST_F(PaletteManagerTest, LayersSitsUnderSwatchesAndTheColumnShareOneWidth) {
  host.docWindow->rect = {0, 0, 1440, 1000};
  // These are the content sizes the fake host reports, from which the manager works out the panel
  // frames.
  host.fits = {{"Swatches", {240, 400}}, {"Layers", {210, 500}}, {"Links", {260, 300}}};
  FakePanel* s = shown("Swatches");
  FakePanel* l = shown("Layers");
  // y grows upwards, so sitting under Swatches means that the top of Layers is 12 below the bottom
  // of Swatches.
  EXPECT_DOUBLE_EQ(l->frame().maxY(), s->frame().minY() - 12);
  EXPECT_DOUBLE_EQ(l->frame().maxX(), 1440 - 14);
  // Links would like 260, more than the group allows. It is opened last to show that a late, wider
  // member is narrowed and does not widen the others.
  FakePanel* k = shown("Links");
  // The narrowest content of the group (Layers, 210) plus 16.
  for (FakePanel* p : {s, l, k}) EXPECT_DOUBLE_EQ(p->frame().w, 226) << p->title();
  // Vertical-grip palettes: width fixed, height 280 to 4000.
  EXPECT_EQ(l->minSize().w, 226);
  EXPECT_EQ(l->maxSize().w, 226);
  EXPECT_EQ(l->minSize().h, 280);
  EXPECT_EQ(l->maxSize().h, 4000);
}

// The heights differ, 300 against 200, so only the top edges can line up; that is why maxY is
// compared and not y.
TEST_F(PaletteManagerTest, FeedbackSitsRightOfToolsWithTheirTopsAligned) {
  host.fits = {{"Tools", {64, 300}}, {"Feedback", {260, 200}}};
  FakePanel* t = shown("Tools");
  FakePanel* f = shown("Feedback");
  EXPECT_DOUBLE_EQ(f->frame().minX(), t->frame().maxX() + 14);
  EXPECT_DOUBLE_EQ(f->frame().maxY(), t->frame().maxY());
}

// Such a palette is registered with three callbacks: one returns its window, one shows it and one
// hides it. The manager picks between the last two by asking the window whether it is visible, and
// never has the host make a panel.
TEST_F(PaletteManagerTest, SelfManagedPalettesAnswerThroughTheirOwnWindow) {
  auto brushes = std::make_shared<FakePanel>(gate, "Brushes");
  int hides = 0, shows = 0;
  manager.registerSelfManaged("Brushes", {[brushes] { return brushes; }, [&] { ++shows; }, [&] { ++hides; }});
  EXPECT_TRUE(manager.hasPalette("Brushes"));
  EXPECT_FALSE(manager.isPaletteVisible("Brushes"));
  manager.togglePalette("Brushes");
  EXPECT_EQ(shows, 1);
  // The show callback only counts, so the test has to mark the window visible by hand before the
  // second toggle can choose hiding.
  brushes->visible = true;
  manager.togglePalette("Brushes");
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(host.made.empty());
}

TEST_F(PaletteManagerTest, LayersTakesTheCornerWithoutSwatches) {
  host.fits = {{"Layers", {210, 500}}};
  FakePanel* l = shown("Layers");
  // The corner is 14 in from the top and right, which puts the edges at 986 and 1426. Swatches
  // would otherwise hold this place, with Layers below it.
  EXPECT_DOUBLE_EQ(l->frame().maxY(), 1000 - 14);
  EXPECT_DOUBLE_EQ(l->frame().maxX(), 1440 - 14);
}

TEST_F(PaletteManagerTest, ControlPaletteStaysNineHundredAndClaimsAreCappedByTheScreen) {
  host.fits = {{"Control Palette", {500, 40}}, {"Stroke", {200, 200}}};
  FakePanel* c = shown("Control Palette");
  // The content asks for 500, yet the width is 900, and the claim of 1200 below does not move it
  // either.
  EXPECT_EQ(c->frame().w, 900);
  manager.claimContentWidth("Control Palette", 1200);
  EXPECT_EQ(c->frame().w, 900);
  FakePanel* s = shown("Stroke");
  manager.claimContentWidth("Stroke", 2000);
  // The claim is cut before it is recorded: 2000 becomes 1424, which is 1440 less 8 on each side.
  EXPECT_EQ(manager.claimedContentWidths().at("Stroke"), 1424);
  EXPECT_EQ(s->frame().w, 1424);
  // Widening a panel that stands near the right edge could push it off screen, so its position is
  // checked along with its width.
  EXPECT_LE(s->frame().maxX(), 1440);
}

TEST_F(PaletteManagerTest, ResetLeavesTheStandardWorkspaceOnly) {
  for (const char* n : {"Align", "Info", "Layers", "Debug"}) shown(n);
  bool brushesHidden = false;
  // The window callback returns null, as for a palette whose window was never made. Reset must
  // cope with that and still call the hide callback.
  manager.registerSelfManaged("Brushes", {[] { return nullptr; }, [] {}, [&] { brushesHidden = true; }});
  (void)defaults->setString("NorvPalette.Brushes", "{{1, 2}, {300, 300}}");
  (void)defaults->setBool("NorvPaletteVisible.Symbols", true);
  (void)defaults->setBool("norv_palette_width_user_set", true);
  // Taken before the reset, because afterwards last() returns the newly made panel.
  FakePanel* oldLayers = host.last("Layers");
  manager.confirmResetAllPalettes(host.docWindow);
  settle();
  EXPECT_EQ(host.resetAsks, 1);
  EXPECT_TRUE(brushesHidden);
  EXPECT_TRUE(oldLayers->closed);
  // Reset does not reuse panels: the old one is closed and a new one is made in its place.
  EXPECT_NE(host.last("Layers"), oldLayers);
  // Listed in alphabetical order, since the keys are sorted before comparing and the order of the
  // snapshot is not relied on. Align and Info had frames too, and theirs must be gone.
  const std::vector<std::string> want{"NorvPalette.Control Palette", "NorvPalette.Layers", "NorvPalette.Swatches",
                                      "NorvPalette.Tools"};
  auto keys = paletteKeys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, want);
  for (std::string_view n : paletteNames) {
    // The variable named std does not hide the namespace: a name in front of :: is looked up among
    // namespaces, types and templates only.
    const bool std = std::find(standardWorkspace.begin(), standardWorkspace.end(), n) != standardWorkspace.end();
    EXPECT_EQ(manager.isPaletteVisible(std::string(n)), std) << n;
  }
  // Checked with contains, because the key has to be removed; a stored false would not do.
  EXPECT_FALSE(defaults->contains("NorvPaletteVisible.Symbols"));
  EXPECT_FALSE(defaults->contains("norv_palette_width_user_set"));
  // Cancelled: nothing changes.
  host.resetAnswer = false;
  // The same pointer after the call proves that no panel was closed and made again.
  FakePanel* layers = host.last("Layers");
  manager.confirmResetAllPalettes(host.docWindow);
  EXPECT_EQ(host.last("Layers"), layers);
  EXPECT_TRUE(layers->isVisible());
}

TEST_F(PaletteManagerTest, RestoreLayoutShowsWhatWasOpenAndToolsWhenNothingIs) {
  manager.restoreLayout(host.docWindow);
  settle();
  EXPECT_EQ(host.made.size(), 1u);
  EXPECT_TRUE(manager.isPaletteVisible("Tools"));
  manager.resetAllPalettes(host.docWindow);  // clear what was stored
  // Here every flag is stored as false, Tools included, whereas the first part had no flags at
  // all. Tools must appear in both cases.
  for (std::string_view n : paletteNames) (void)defaults->setBool(paletteVisibleKey(n), false);
  // A new manager knows no panels and has only the store to go by, as after a restart. The list of
  // made panels is emptied so that it counts this manager's alone.
  NorvPaletteManager other(host, defaults, queue, gate);
  host.made.clear();
  other.restoreLayout(host.docWindow);
  // Read without settling: the panel is made within restoreLayout itself, and only later steps
  // wait for the queue.
  ASSERT_EQ(host.made.size(), 1u);
  EXPECT_EQ(host.made[0]->title(), "Tools");
  // Excluded palettes stay closed even when their flags are set.
  (void)defaults->setBool("NorvPaletteVisible.AI Script Console", true);
  (void)defaults->setBool("NorvPaletteVisible.Color Wheels", true);
  (void)defaults->setBool("NorvPaletteVisible.Layers", true);
  (void)defaults->setBool("NorvPaletteVisible.Tools", false);
  NorvPaletteManager third(host, defaults, queue, gate);
  host.made.clear();
  third.restoreLayout(host.docWindow);
  ASSERT_EQ(host.made.size(), 1u);
  EXPECT_EQ(host.made[0]->title(), "Layers");
  // Runs the posted work while the two local managers still exist; they are destroyed before the
  // fixture's queue.
  settle();
}

TEST_F(PaletteManagerTest, TabHidesAndShowsAndMergesPalettesOpenedMeanwhile) {
  auto doc = makeActiveDoc();
  shown("Layers");
  shown("Swatches");
  TabKeyContext ctx;
  ctx.hasActiveDocumentWindow = ctx.eventInActiveKeyWindow = true;
  PaletteKey tab;
  tab.keyCode = 48;
  EXPECT_TRUE(manager.handleTabKey(tab, ctx));
  EXPECT_FALSE(manager.isPaletteVisible("Layers"));
  EXPECT_FALSE(manager.isPaletteVisible("Swatches"));
  // Temporary hiding leaves the stored flags alone.
  EXPECT_TRUE(defaults->boolOr("NorvPaletteVisible.Layers", false));
  // The first Tab hid the palettes and noted their names; with none visible, the second shows the
  // noted ones again.
  EXPECT_TRUE(manager.handleTabKey(tab, ctx));
  settle();
  EXPECT_TRUE(manager.isPaletteVisible("Layers"));
  EXPECT_TRUE(manager.isPaletteVisible("Swatches"));
  EXPECT_TRUE(manager.handleTabKey(tab, ctx));
  EXPECT_FALSE(manager.isPaletteVisible("Layers"));
  EXPECT_EQ(manager.tabSnapshot(), (std::vector<std::string>{"Layers", "Swatches"}));
  // Opened meanwhile: joins the snapshot at the next Tab.
  manager.setActiveDoc(nullptr);
  // Both palettes are hidden at this point. Leaving the document and coming back must keep the
  // note of them, or the next Tab would have nothing to show.
  manager.setActiveDoc(doc.get());
  manager.handleTabKey(tab, ctx);  // shows both
  settle();
  manager.handleTabKey(tab, ctx);  // hides both
  shown("Align");
  // Align is visible, so this Tab hides and does not show. It adds Align to the two names already
  // noted; replacing them would lose Layers and Swatches.
  manager.handleTabKey(tab, ctx);
  // The names do not come in the order of opening: Align was opened last and stands first.
  EXPECT_EQ(manager.tabSnapshot(), (std::vector<std::string>{"Align", "Layers", "Swatches"}));
  EXPECT_FALSE(manager.isPaletteVisible("Align"));
  manager.handleTabKey(tab, ctx);
  settle();
  for (const char* n : {"Align", "Layers", "Swatches"}) EXPECT_TRUE(manager.isPaletteVisible(n)) << n;

  // Passed on while typing, while editing canvas text, with Ctrl, or
  // without an active document.
  ctx.firstResponderIsText = true;
  EXPECT_FALSE(manager.handleTabKey(tab, ctx));
  ctx.firstResponderIsText = false;
  docmanager::NorvTextEditState::shared().is_text_editing.set(true);
  EXPECT_FALSE(manager.handleTabKey(tab, ctx));
  docmanager::NorvTextEditState::shared().is_text_editing.set(false);
  PaletteKey cmdTab = tab;
  cmdTab.command = true;
  EXPECT_FALSE(manager.handleTabKey(cmdTab, ctx));
  manager.setActiveDoc(nullptr);
  EXPECT_FALSE(manager.handleTabKey(tab, ctx));
  // A key that is passed on must change nothing, so the palettes shown before the refusals are
  // still there.
  EXPECT_TRUE(manager.isPaletteVisible("Layers"));
}

TEST_F(PaletteManagerTest, ShiftTabLeavesToolsAlone) {
  auto doc = makeActiveDoc();
  shown("Tools");
  shown("Layers");
  manager.toggleAllPalettesExceptTools();
  EXPECT_TRUE(manager.isPaletteVisible("Tools"));
  EXPECT_FALSE(manager.isPaletteVisible("Layers"));
  manager.toggleAllPalettesExceptTools();
  settle();
  EXPECT_TRUE(manager.isPaletteVisible("Layers"));
  // What Shift-Tab hides is noted apart from the Tab snapshot, so the two keys do not restore each
  // other's palettes.
  EXPECT_TRUE(manager.tabSnapshot().empty());
  // Nothing hidden by Shift-Tab: nothing happens.
  manager.hidePalette("Layers");
  // Layers was closed by an ordinary hide, so it must not come back here although it is the only
  // candidate.
  manager.toggleAllPalettesExceptTools();
  EXPECT_FALSE(manager.isPaletteVisible("Layers"));
}

TEST_F(PaletteManagerTest, NestedOpenPanelsRestoreAfterTheLastEnd) {
  shown("Layers");
  manager.beginOpenPanelHide();
  // Calls are counted: the depth goes to 2, the first end takes it to 1 and changes nothing on
  // screen, and the second reaches 0 and restores.
  manager.beginOpenPanelHide();
  EXPECT_FALSE(manager.isPaletteVisible("Layers"));
  EXPECT_TRUE(defaults->boolOr("NorvPaletteVisible.Layers", false));
  manager.endOpenPanelHide(host.docWindow);
  EXPECT_FALSE(manager.isPaletteVisible("Layers"));
  manager.restoreLayout(host.docWindow);  // waits while a panel runs
  EXPECT_FALSE(manager.isPaletteVisible("Layers"));
  manager.endOpenPanelHide(host.docWindow);
  settle();
  EXPECT_TRUE(manager.isPaletteVisible("Layers"));
  EXPECT_EQ(manager.openHideDepth(), 0);
  // The depth stops at 0. At -1 the next begin would only bring it back to 0, and the count would
  // no longer match the panels running.
  manager.endOpenPanelHide(host.docWindow);  // an end without a begin
  EXPECT_EQ(manager.openHideDepth(), 0);
}

TEST_F(PaletteManagerTest, OrderFrontWhileInactiveWaitsOnceAndOrderOutCancelsIt) {
  FakePanel* p = shown("Align");
  FakePanel* q = shown("Info");
  manager.applicationDidResignActive();
  EXPECT_FALSE(p->isVisible());
  EXPECT_TRUE(p->hiddenForDeactivate());
  EXPECT_EQ(manager.hiddenForDeactivate(), (std::vector<std::string>{"Align", "Info"}));
  // The user closes Info meanwhile: it stays hidden.
  manager.hidePalette("Info");
  // Info was on the list of palettes to bring back on activation. Closing it has to take it off,
  // which the last check of this test confirms.
  q->orderOut();
  FakePanel* c = shown("Colors");
  EXPECT_FALSE(c->isVisible());
  c->orderFront();
  c->orderFront();
  // Showing Colors and the two calls above all ask for the front while the application is
  // inactive, yet they leave a single waiting entry.
  EXPECT_EQ(gate.deferredCount(), 1u);
  FakePanel* s = shown("Stroke");
  s->orderOut();
  // Stroke added a second entry when shown, and ordering it out removed that entry again.
  EXPECT_EQ(gate.deferredCount(), 1u);
  const int fronts = c->fronts;
  manager.applicationDidBecomeActive();
  settle();
  EXPECT_TRUE(c->isVisible());
  // Three requests, but one ordering to the front: a repeated request must not be replayed.
  EXPECT_EQ(c->fronts, fronts + 1);
  EXPECT_FALSE(s->isVisible());
  EXPECT_TRUE(p->isVisible());
  // Coming back includes being attached to the document window again, not just being visible.
  EXPECT_EQ(p->parentWindow(), host.docWindow);
  EXPECT_FALSE(q->isVisible());
}

TEST_F(PaletteManagerTest, AllPaletteRefsListsManagedInTableOrderThenOthersByName) {
  auto brushes = std::make_shared<FakePanel>(gate, "Brushes");
  auto symbols = std::make_shared<FakePanel>(gate, "Symbols");
  // Registration and opening both run against the expected order, so a list that merely followed
  // either would fail.
  manager.registerSelfManaged("Symbols", {[symbols] { return symbols; }, [] {}, [] {}});
  manager.registerSelfManaged("Brushes", {[brushes] { return brushes; }, [] {}, [] {}});
  shown("Layers");
  shown("Tools");
  std::vector<std::string> names;
  for (auto& r : manager.allPaletteRefs()) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Tools", "Layers", "Brushes", "Symbols"}));
  brushes->visible = true;
  EXPECT_TRUE(manager.isPaletteVisible("Brushes"));
}

TEST_F(PaletteManagerTest, ClickingAPaletteReturnsTheKeyboardUnlessAFieldEdits) {
  auto doc = makeActiveDoc();
  FakePanel* p = shown("Align");
  // Stands for a click on the panel. The keyboard goes back to the canvas through the queue, hence
  // the settle before counting.
  p->on_became_key();
  settle();
  EXPECT_EQ(host.canvasFocuses, 1);
  // With a field of the panel being edited, taking the keyboard away would interrupt the typing,
  // so the count has to stay at 1.
  p->textEditing = true;
  p->on_became_key();
  settle();
  EXPECT_EQ(host.canvasFocuses, 1);
  // Ordering out ends the field's editing.
  manager.hidePalette("Align");
  EXPECT_EQ(p->editsEnded, 1);
}

TEST_F(PaletteManagerTest, SwitchingDocumentsResetsTheTextSelection) {
  auto& t = docmanager::NorvTextEditState::shared();
  auto a = makeActiveDoc();
  auto b = std::make_shared<docmanager::NorvDocManager>(queue);
  t.text_has_selection.set(true);
  const auto tick = t.text_sel_tick.get();
  manager.setActiveDoc(a.get());  // the same: nothing
  EXPECT_TRUE(t.text_has_selection.get());
  manager.setActiveDoc(b.get());
  EXPECT_FALSE(t.text_has_selection.get());
  // The tick was read before the repeated setActiveDoc(a), so exactly one more also shows that
  // setting the same document did not move it.
  EXPECT_EQ(t.text_sel_tick.get(), tick + 1);
  // Destroys the active document without telling the manager, which must then report none and not
  // a dangling pointer.
  b.reset();
  EXPECT_EQ(manager.activeDoc(), nullptr);
}

TEST_F(PaletteManagerTest, AttachingCanBeSwitchedOff) {
  (void)defaults->setBool("NorvPalettesAttachToWindow", false);
  // The setting is stored before the first show. Without the key panels are attached, as the first
  // test checks.
  FakePanel* p = shown("Align");
  EXPECT_EQ(p->parentWindow(), nullptr);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Without a store of its own the manager reads and writes the process-wide
// one, whenever that is set.
TEST(PaletteManagerStore, WithoutAStoreTheProcessWideOneCounts) {
  auto standard = std::make_shared<kb::Defaults>(std::filesystem::path());
  kb::Defaults::setStandard(standard);
  (void)standard->setBool("NorvPaletteVisible.Layers", true);
  NorvAppFrontmostGate gate;
  test::FakePaletteHost host{gate};
  auto queue = std::make_shared<kb::ManualQueue>();
  NorvPaletteManager manager(host, nullptr, queue, gate);
  manager.restoreLayout(host.docWindow);
  queue->runPending();
  EXPECT_TRUE(manager.isPaletteVisible("Layers"));
  EXPECT_TRUE(manager.isPaletteVisible("Tools"));  // no flag stored: shown
  EXPECT_TRUE(standard->contains("NorvPalette.Layers"));
  // The store is process-wide and has to be taken out again, or later tests would read these
  // flags. Only EXPECT checks are used above, so a failed one still gets here.
  kb::Defaults::setStandard(nullptr);
}

}  // namespace
}  // namespace ui
