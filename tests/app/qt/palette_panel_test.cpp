/*
 * Checks a palette panel's frame and its keyboard routing. The first test builds panels directly
 * and looks up their controls by object name, comparing palettes that have different chrome. The
 * second sets up a host and a manager, shows a palette through them and sends key presses to its
 * body. Those keys come out as action names at the host's dispatch hook, but only while the
 * manager has an active document.
 */
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include "docmanager/norv_doc_manager.h"
#include "tests/app/qt/app_qt_test_support.h"
#include "ui/framework/norv_palette_manager.h"
#include "ui/framework/view/norv_palette_panel.h"
#include "ui/framework/view/qt_palette_host.h"
#include "ui/palettes/view/palette_roots.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace {

using WidgetTest = tavelle::test::ShellWidgetTest;

TEST_F(WidgetTest, PaletteChromeNamesItsControls) {
  ui::NorvPalettePanel layers("Layers", ui::makePaletteRoot("Layers"));
  auto* close = layers.findChild<QToolButton*>("norv.palette.close");
  ASSERT_TRUE(close);
  EXPECT_EQ(close->accessibleName(), QStringLiteral("Close Layers"));
  auto* title = layers.findChild<QLabel*>("norv.palette.title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("Layers"));
  ASSERT_TRUE(layers.optionsMenu());
  const auto actions = layers.optionsMenu()->actions();
  ASSERT_FALSE(actions.isEmpty());
  EXPECT_EQ(actions.front()->text(), QStringLiteral("Close Layers"));
  // The label ends in the single ellipsis character, not three dots.
  EXPECT_EQ(actions.back()->text(), QStringLiteral("Reset All Palettes\u2026"));
  EXPECT_TRUE(layers.findChild<QWidget*>("norv.palette.grip"));
  EXPECT_TRUE(layers.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(layers.testAttribute(Qt::WA_ShowWithoutActivating));

  // Tools and the Control palette: the header strip only; Align: no grip.
  ui::NorvPalettePanel tools("Tools", ui::makePaletteRoot("Tools"));
  EXPECT_TRUE(tools.findChild<QToolButton*>("norv.palette.close"));
  EXPECT_FALSE(tools.findChild<QLabel*>("norv.palette.title"));
  EXPECT_FALSE(tools.optionsMenu());
  ui::NorvPalettePanel align("Align", ui::makePaletteRoot("Align"));
  EXPECT_FALSE(align.findChild<QWidget*>("norv.palette.grip"));

  int closes = 0;
  layers.on_close = [&] { ++closes; };
  close->click();
  actions.front()->trigger();
  // The header button and the first menu entry share one callback, and each must call it exactly
  // once: 1 + 1 = 2.
  EXPECT_EQ(closes, 2);
}

TEST_F(WidgetTest, EditKeysInAPaletteReachTheActiveDocument) {
  std::vector<std::string> sent;
  ui::QtPaletteHostHooks hooks;
  // Stands in for the command router: it notes the action and runs nothing, so no document content
  // is needed.
  hooks.dispatch = [&](docmanager::NorvDocManager*, const std::string& action) {
    sent.push_back(action);
    return true;
  };
  hooks.makeBody = [](const std::string& name) { return ui::makePaletteRoot(name); };
  ui::QtPaletteHost host(hooks);
  auto queue = std::make_shared<kb::ManualQueue>();
  ui::NorvPaletteManager manager(host, std::make_shared<kb::Defaults>(std::filesystem::path()), queue);
  // The manager takes the host in its constructor, so the link back can only be made afterwards.
  host.setManager(&manager);
  manager.showPalette("Layers", nullptr);
  ui::NorvPalettePanel* panel = ui::QtPaletteHost::panelWidget(manager.panel("Layers").get());
  ASSERT_TRUE(panel);
  // Sends to the panel's body, as if the focus were inside the palette and not in a document
  // window.
  auto press = [&](int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(panel->body(), &e);
  };
  // No active document: nothing to send to.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(sent.empty());
  auto doc = std::make_shared<docmanager::NorvDocManager>(queue);
  // Passes a plain pointer; ownership stays with the local `doc`.
  manager.setActiveDoc(doc.get());
  press(Qt::Key_Z, Qt::ControlModifier);
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  press(Qt::Key_C, Qt::ControlModifier);
  press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);  // not routed
  press(Qt::Key_Backspace, Qt::NoModifier);
  press(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);  // not routed
  // Six presses with a document give four actions: Ctrl+Shift+C and Ctrl+Alt+Z must leave no
  // trace.
  EXPECT_EQ(sent, (std::vector<std::string>{"undo", "redo", "copy", "delete"}));
  // Locals are destroyed in reverse order, `doc` before the manager and the manager before the
  // host, so both links are cut first and neither is left pointing at a destroyed object.
  manager.setActiveDoc(nullptr);
  host.setManager(nullptr);
}

}  // namespace
