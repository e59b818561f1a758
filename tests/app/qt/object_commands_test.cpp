// The Object and Select commands in the running shell (offscreen): two
// overlapping shapes united through Object > Pathfinder > Unite, Group and
// Ctrl+Z, Select > Same Fill Color and Select Again.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "app/qt/app_shell.h"
#include "app/qt/document_window.h"
#include "app/qt/qt_menus.h"
#include "app/qt/shortcuts_window.h"
#include "app/shortcut_groups.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view/canvas_widget.h"
#include "canvas/view/qt_main_queue.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/pasteboard.h"
#include "scene/core/geometry.h"
#include "tests/app/qt/app_qt_test_support.h"
#include "tests/app/qt/shell_rig.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"
#include "util/defaults.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const kObjectFonts = tavelle::test::add_test_fonts_environment();

constexpr const char* kShapes =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)"
    R"(<g class="layer"><title>Layer 1</title>)"
    R"(<rect id="r1" x="40" y="60" width="140" height="120" fill="#ff3333"/>)"
    R"(<ellipse id="e1" cx="190" cy="150" rx="90" ry="70" fill="#ff3333"/>)"
    R"(<rect id="r2" x="300" y="200" width="60" height="60" fill="#3366ff"/>)"
    R"(<rect id="r3" x="300" y="40" width="60" height="60" fill="#3366ff"/>)"
    R"(</g></svg>)";

class ShellObjects : public tavelle::test::ShellRig {
 protected:
  NorvDocumentWindow* open(const std::string& svg) {
    const fs::path file = tmp / "shapes.svg";
    std::ofstream(file) << svg;
    NorvDocumentWindow* w = openThroughMenu(file);
    if (!w) return nullptr;
    clock->advance(2100ms);  // past the boot window
    return w;
  }
  QPoint at(NorvDocumentWindow* w, double x, double y) { return canvasPoint(w, x, y); }
  void click(NorvDocumentWindow* w, double x, double y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(w->canvasWidget(), Qt::LeftButton, mods, at(w, x, y));
    settle();
  }
  std::size_t selected(NorvDocumentWindow* w) { return engineOf(w).native_model->masterSelectionNids().size(); }
};

TEST_F(ShellObjects, PathfinderUniteGroupUndoAndSelectSameThenAgain) {
  NorvDocumentWindow* w = open(kShapes);
  ASSERT_NE(w, nullptr);
  shot(w, "1-open");

  // Two overlapping shapes, then Object > Pathfinder > Unite.
  click(w, 60, 80);
  click(w, 250, 150, Qt::ShiftModifier);
  ASSERT_EQ(selected(w), 2u);
  QAction* unite = w->menus()->action("x_pathfinder", std::string("unite"));
  ASSERT_NE(unite, nullptr);
  EXPECT_EQ(unite->text(), "Unite");
  ASSERT_TRUE(w->router().validate(docmanager::NorvCommand("x_pathfinder", std::string("unite"))).enabled);
  unite->trigger();
  settle();
  EXPECT_EQ(undoTitle(w), "Undo Pathfinder unite");
  const std::string united = svg(w);
  EXPECT_EQ(united.find("id=\"r1\""), std::string::npos);
  EXPECT_EQ(united.find("<ellipse"), std::string::npos);
  EXPECT_EQ(occurrences(united, "<path"), 1u) << "one shape";
  shot(w, "2-united");

  // Group through its chord, then Ctrl+Z.
  w->menus()->action("x_select_all")->trigger();
  settle();
  QTest::keyClick(w->canvasWidget(), Qt::Key_G, Qt::ControlModifier);
  settle();
  EXPECT_EQ(undoTitle(w), "Undo Group Elements");
  EXPECT_NE(svg(w).find("<g id="), std::string::npos);
  QTest::keyClick(w->canvasWidget(), Qt::Key_Z, Qt::ControlModifier);
  settle();
  EXPECT_EQ(undoTitle(w), "Undo Pathfinder unite");
  EXPECT_EQ(svg(w).find("<g id="), std::string::npos);

  // Select > Same Fill Color from one blue square, then Select Again from
  // the red shape.
  click(w, 330, 230);
  ASSERT_EQ(selected(w), 1u);
  QAction* sameFill = w->menus()->action("x_select_advanced", std::string("fill"));
  ASSERT_NE(sameFill, nullptr);
  EXPECT_EQ(sameFill->text().left(15), "Same Fill Color");
  // "&" is shown as itself, not as a mnemonic mark.
  EXPECT_EQ(w->menus()->action("x_select_advanced", std::string("fillstroke"))->text().left(19), "Same Fill && Stroke");
  sameFill->trigger();
  settle();
  EXPECT_EQ(selected(w), 2u) << "both blue squares";
  shot(w, "3-same-fill");
  click(w, 60, 80);
  ASSERT_EQ(selected(w), 1u);
  QAction* again = w->menus()->action("x_select_advanced", std::string("again"));
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(w->router().validate(docmanager::NorvCommand("x_select_advanced", std::string("again"))).enabled);
  QTest::keyClick(w->canvasWidget(), Qt::Key_6, Qt::ControlModifier);
  settle();
  EXPECT_EQ(selected(w), 1u) << "the red shape is the only red object";
  EXPECT_EQ(w->document().manager().last_select_kind, "fill");

  // The Same criteria answer their Ctrl+Meta+Shift chords through the same
  // router: Same Opacity from a blue square.
  click(w, 330, 60);
  QTest::keyClick(w->canvasWidget(), Qt::Key_O, Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier);
  settle();
  EXPECT_EQ(w->document().manager().last_select_kind, "opacity");
  EXPECT_EQ(selected(w), 3u) << "the united shape and both squares are opaque";
}

}  // namespace

namespace {

// A photo document as the menus see one: a model holding an image.
struct PhotoStateModel final : docmanager::PhotoModel {
  bool hasDocument() const override { return true; }
  std::int64_t rows() const override { return 120; }
  std::int64_t cols() const override { return 200; }
  std::int64_t layerCount() const override { return 1; }
  std::int64_t visibleLayerCount() const override { return 1; }
  std::int64_t channelCount() const override { return 3; }
  docmanager::NorvPhotoLayerKind activeLayerKind() const override { return docmanager::NorvPhotoLayerKind::pixel; }
};

// One key, one action: in each document state every chord of the menu bar
// shows on exactly one row, the one its key runs, and the Keyboard Shortcuts
// list names that row only.
TEST_F(ShellObjects, EveryChordShowsOnTheOneRowItRuns) {
  NorvDocumentWindow* w = open(kShapes);
  ASSERT_NE(w, nullptr);
  NorvMainMenu& menu = shell->delegate().main_menu();
  const NorvChordOwners owners(menu);

  // The chords the issue found on two enabled rows, by state.
  struct Clash {
    const char* chord;
    const char* with_selection;
    const char* without_selection;
    const char* photo;
  };
  const Clash clashes[] = {
      {"Ctrl+2", "x_lock_selection", "x_toggle_control_palette", "x_toggle_control_palette"},
      {"Ctrl+7", "x_mask_make", "x_toggle_stroke_palette", "x_toggle_stroke_palette"},
      {"Ctrl+8", "x_compound_make", "x_toggle_transparency_palette", "x_toggle_transparency_palette"},
      {"Ctrl+Alt+P", "x_document_setup", "x_document_setup", "x_document_setup"},
  };
  enum State { with_selection, without_selection, photo };
  // Every routed row of the bar with its chord.
  std::vector<const NorvMenuItem*> rows;
  std::function<void(const std::vector<NorvMenuItem>&)> walk = [&](const std::vector<NorvMenuItem>& items) {
    for (const NorvMenuItem& it : items) {
      if (!it.key.empty() && !it.action.empty() && !it.hidden && !it.separator) rows.push_back(&it);
      walk(it.items);
    }
  };
  for (const NorvMenu& m : menu.menus) walk(m.items);
  auto command_text = [](const NorvCommand& c) { return c.action + ":" + c.represented.value_or(""); };

  auto check_state = [&](State state, const char* name) {
    w->menus()->refresh();
    NorvMenuRouter& router = w->menus()->router();
    for (const NorvChordRow& row : menu.chord_table()) {
      NorvMenuItem probe;
      probe.key = row.key;
      probe.modifiers = row.bits;
      const std::string chord = probe.shortcut();
      const NorvCommand owner = owners.owner(row.key, row.bits, router).value_or(row.claimants.front());
      // The commands whose rows show the chord (two rows of one command,
      // Format > Font > Show Fonts and Window > Character, are one action).
      std::set<std::string> showing;
      for (const NorvMenuItem* it : rows)
        if (it->shortcut() == chord && w->menus()->shows_chord(*it)) showing.insert(command_text(it->invocation()));
      EXPECT_EQ(showing, std::set<std::string>{command_text(owner)}) << name << ": " << chord;
      for (const Clash& c : clashes) {
        if (chord != c.chord) continue;
        const char* want = state == with_selection      ? c.with_selection
                           : state == without_selection ? c.without_selection
                                                        : c.photo;
        EXPECT_EQ(owner.action, want) << name << ": " << chord;
        // The menu rows themselves: the chord after the owner's title only.
        for (const NorvCommand& claimant : row.claimants) {
          QAction* a = w->menus()->action(claimant.action, claimant.represented);
          ASSERT_NE(a, nullptr) << claimant.action;
          EXPECT_EQ(a->text().contains(QLatin1Char('\t')), claimant.action == want)
              << name << ": " << chord << " on " << a->text().toStdString();
        }
      }
    }
    // The shortcuts list names the owner only.
    const auto groups =
        shortcut_groups_from_main_menu(menu, [&](const NorvMenuItem& it) { return w->menus()->shows_chord(it); });
    int ctrl2 = 0;
    for (const NorvShortcutGroup& g : groups)
      for (const NorvShortcutEntry& e : g.entries) ctrl2 += e.shortcut == "Ctrl+2" ? 1 : 0;
    EXPECT_EQ(ctrl2, 1) << name;
  };

  w->menus()->action("x_select_all")->trigger();
  settle();
  ASSERT_EQ(selected(w), 4u);
  check_state(with_selection, "drawing with a selection");
  w->menus()->action("x_deselect_all")->trigger();
  settle();
  ASSERT_EQ(selected(w), 0u);
  check_state(without_selection, "drawing without a selection");
  auto& manager = w->document().manager();
  const std::shared_ptr<docmanager::PhotoModel> vector_model = manager.photo_model;
  manager.photo_model = std::make_shared<PhotoStateModel>();
  check_state(photo, "photo document");
  manager.photo_model = vector_model;
}

}  // namespace

namespace {

// Help > Keyboard Shortcuts closes with Escape, from its search field too.
TEST_F(ShellObjects, KeyboardShortcutsClosesWithEscape) {
  NorvDocumentWindow* w = open(kShapes);
  ASSERT_NE(w, nullptr);
  w->menus()->action("x_keyboard_shortcuts")->trigger();
  NorvShortcutsWindow& shortcuts = NorvShortcutsWindow::shared();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts.isVisible(); }, 2000));
  shortcuts.searchField()->setFocus();
  QTest::keyClick(shortcuts.searchField(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shortcuts.isVisible(); }, 2000));
}

}  // namespace
