/*
 * Drives the shell's menus, dialogs and small windows with synthetic keys, clicks and signals, and
 * checks what they show and report. In the menu tests a builder fills a model, the model becomes
 * Qt actions, and a router carries a chosen row or chord to a responder whose counters tell what
 * ran. The menus must exist before the router, which needs their targets, and the router before
 * they are installed on a window. Font lists reach the builder through callbacks, so a test can
 * change the data between two openings of the same menu. The dialog and button tests need no menus
 * and use plain windows as parents.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "app/qt/error_window.h"
#include "app/qt/qt_menus.h"
#include "app/qt/save_changes_view.h"
#include "app/qt/start_window.h"
#include "app/qt/window_chrome.h"
#include "docmanager/norv_doc_manager.h"
#include "util/manual_queue.h"
#include "app/menu_builder.h"
#include "docmanager/font_preview.h"
#include "tests/app/qt/app_qt_test_support.h"

namespace {

using WidgetTest = tavelle::test::ShellWidgetTest;

// The menus of a quiet builder (nothing read from the machine) on a window.
std::vector<std::string>& recent_fonts_for_tests() {
  // One list serves every test in the process, so a test that fills it has to empty it again, or
  // later menus start with its families.
  static std::vector<std::string> families;
  return families;
}

NorvMenuEnvironment quiet_menu_environment() {
  NorvMenuEnvironment e;
  e.font_families = [] { return std::vector<std::string>{"DejaVu Sans"}; };
  // The list is read at each call and not captured, so a change made by a test shows at the next
  // opening of the menu.
  e.recent_fonts = [] { return recent_fonts_for_tests(); };
  // Posted work runs within the call itself, so results can be checked without a turn of the event
  // loop.
  e.post = [](std::function<void()> fn) { fn(); };
  return e;
}

// Members are destroyed in reverse order of declaration: the router and the menus go first, then
// the builder and the responder they point at. Keep that order when adding members.
struct MenuFixture : WidgetTest {
  QMainWindow window;
  NorvActionTable responder;
  int undos = 0, redos = 0, saves = 0, pastes_in_front = 0, last_filters = 0;
  bool can_undo = false, can_paste_in_front = false;
  NorvMenuBuilder builder{quiet_menu_environment()};
  NorvMainMenu model = NorvMenuBuilder::base_menu();
  std::unique_ptr<NorvQtMenus> menus;
  std::unique_ptr<NorvMenuRouter> router;

  void SetUp() override {
    // The validator supplies both the enabled state and the title, which is how the row comes to
    // read "Undo Move". It reads can_undo at each call, so a test only flips the flag.
    responder.add("undo", [this] { ++undos; }, [this] { return NorvMenuValidation{can_undo, std::string("Undo Move")}; });
    responder.add("redo", [this] { ++redos; });
    responder.add("saveDocument", [this] { ++saves; });
    // This action and x_last_filter answer the same chord, Ctrl+F. The validator decides which of
    // the two gets it.
    responder.add("x_paste_in_front", [this] { ++pastes_in_front; },
                  [this] { return NorvMenuValidation::when(can_paste_in_front); });
    responder.add("x_last_filter", [this] { ++last_filters; });
    // The model has to be filled before the menus are made from it, since their rows come from its
    // items.
    builder.build_main_menu(model);
    menus = std::make_unique<NorvQtMenus>(model, &builder);
    // The chain of responders is asked for through a function, so a router can answer for whatever
    // is current. Here it is one table for the whole test.
    router = std::make_unique<NorvMenuRouter>([this] { return std::vector<NorvResponder*>{&responder}; },
                                              menus->targets());
    menus->install(window.menuBar(), &window, router.get());
    window.resize(400, 300);
    window.show();
    // Key events are sent to this window, so the tests wait until it is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
  }
};

TEST_F(MenuFixture, RowsCarryNamesAndChordsGoThroughTheRouter) {
  QAction* redo = menus->action("redo");
  ASSERT_NE(redo, nullptr);
  EXPECT_EQ(redo->objectName(), "norv.menu.redo");
  // Qt draws the part of the text after the tab in the shortcut column. Since the action holds no
  // shortcut of its own, the key presses below can only work by way of the router.
  EXPECT_EQ(redo->text(), "Redo\tCtrl+Shift+Z") << "the chord is shown, not registered on the row";
  EXPECT_TRUE(redo->shortcut().isEmpty());
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(redos, 1);
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  // Undo is refused by validation until the document can undo.
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undos, 0);
  can_undo = true;
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undos, 1);
  // Ctrl+F: Paste In Front when it can, else Last Filter.
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  // The first press found Paste In Front refused and ran Last Filter. With the flag set the same
  // chord changes sides, so both counters end at 1.
  can_paste_in_front = true;
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(last_filters, 1);
  EXPECT_EQ(pastes_in_front, 1);
  // The Tools letters are shown, never keys of the menus.
  QAction* selection = menus->action("x_select_tool_menu", std::string("select"));
  ASSERT_NE(selection, nullptr);
  EXPECT_TRUE(selection->text().endsWith("\tV"));
  // A bare letter must not be found as a chord, or typing it would set off a menu row. Function
  // keys and chords with modifiers are found.
  EXPECT_EQ(menus->chord_action("V"), nullptr);
  EXPECT_NE(menus->chord_action("Ctrl+Alt+4"), nullptr);
  EXPECT_NE(menus->chord_action("F5"), nullptr);
}

TEST_F(MenuFixture, ValidationSetsTitlesAndEnabledState) {
  QAction* undo = menus->action("undo");
  QAction* copy = menus->action("copy");
  QMenu* edit = window.findChild<QMenu*>("norv.menu.Edit");
  ASSERT_NE(edit, nullptr);
  // Emitting the signal runs the validation of an opening menu without putting up a real popup.
  Q_EMIT edit->aboutToShow();
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_FALSE(copy->isEnabled()) << "nobody answers copy";
  can_undo = true;
  // refresh() brings the title up to date with no menu opened. The enabled state is checked only
  // after the next opening.
  menus->refresh();
  EXPECT_EQ(undo->text(), "Undo Move\tCtrl+Z");
  Q_EMIT edit->aboutToShow();
  EXPECT_TRUE(undo->isEnabled());
}

// Two windows show the same actions; a row chosen in a window's menu goes
// through that window's router.
TEST_F(MenuFixture, EveryWindowSharesTheActions) {
  QMainWindow second;
  NorvActionTable other;
  int second_undos = 0;
  other.add("undo", [&] { ++second_undos; });
  // Both routers work on the same targets and differ only in their responders, so the counters
  // show which window's router carried the row.
  NorvMenuRouter secondRouter([&] { return std::vector<NorvResponder*>{&other}; }, menus->targets());
  menus->install(second.menuBar(), &second, &secondRouter);
  QMenu* e1 = window.findChild<QMenu*>("norv.menu.Edit");
  QMenu* e2 = second.findChild<QMenu*>("norv.menu.Edit");
  ASSERT_TRUE(e1 && e2);
  EXPECT_NE(e1, e2);
  // The same rows; each window has its own submenu objects.
  auto rows = [](QMenu* m) {
    // Rows that open a submenu are left out, because their actions belong to one window and would
    // make the lists differ.
    QList<QAction*> out;
    for (QAction* a : m->actions())
      if (!a->menu()) out << a;
    return out;
  };
  EXPECT_EQ(rows(e1), rows(e2));
  EXPECT_GT(rows(e1).size(), 10);
  // A shared action does not know its window, so the menu opened last decides. After this signal
  // undo is validated and run by the second window's responder, which sets no condition on it.
  Q_EMIT e2->aboutToShow();
  EXPECT_TRUE(menus->action("undo")->isEnabled());
  menus->action("undo")->trigger();
  EXPECT_EQ(second_undos, 1);
  EXPECT_EQ(undos, 0);
  // Opening the first window's menu validates the shared action again, now against can_undo, which
  // is still false. The state left by the second window must not remain.
  Q_EMIT e1->aboutToShow();
  EXPECT_FALSE(menus->action("undo")->isEnabled()) << "the first window cannot undo";
}

// The font menu starts with the recent families and one separator, rebuilt
// at each opening.
TEST_F(MenuFixture, RecentFontRowsAtEachOpening) {
  QMenu* font = window.findChild<QMenu*>("norv.menu.Font");
  ASSERT_NE(font, nullptr);
  auto top = [&] {
    QStringList out;
    for (QAction* a : font->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Six rows are enough to see the recent families, the separator and the start of the fixed
    // list. A shorter menu gives fewer entries and no error.
    return out.mid(0, 6);
  };
  // This is set after SetUp has built the fixture's model, so that menu gets its recent rows only
  // on opening. The second model, built below, has them from the start.
  recent_fonts_for_tests() = {"Georgia", "Optima", "Arial"};
  // A model built while the store had families carries their rows already;
  // the menu shows them once.
  QMainWindow other;
  NorvMainMenu withRecent = NorvMenuBuilder::base_menu();
  NorvMenuBuilder b2{quiet_menu_environment()};
  b2.build_main_menu(withRecent);
  NorvQtMenus otherMenus(withRecent, &b2);
  NorvMenuRouter otherRouter([this] { return std::vector<NorvResponder*>{&responder}; }, otherMenus.targets());
  otherMenus.install(other.menuBar(), &other, &otherRouter);
  QMenu* otherFont = other.findChild<QMenu*>("norv.menu.Font");
  Q_EMIT otherFont->aboutToShow();
  QStringList shown;
  for (QAction* a : otherFont->actions().mid(0, 5)) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
  // Were the rows built into the model not replaced at opening, the three families would stand
  // twice and Helvetica would not be fifth.
  EXPECT_EQ(shown, (QStringList{"Georgia", "Optima", "Arial", "-", "Helvetica"}));
  Q_EMIT font->aboutToShow();
  Q_EMIT font->aboutToHide();
  EXPECT_EQ(top(), (QStringList{"Georgia", "Optima", "Arial", "-", "Helvetica", "Helvetica Neue"}));
  recent_fonts_for_tests() = {"Courier", "Georgia", "Optima", "Arial"};
  Q_EMIT font->aboutToShow();
  Q_EMIT font->aboutToHide();
  // Four families and the separator take five of the six places, so one fixed row is left. The
  // older recent rows are replaced, not added to.
  EXPECT_EQ(top(), (QStringList{"Courier", "Georgia", "Optima", "Arial", "-", "Helvetica"}));
  // With no recent family the separator has to go too, so that Helvetica comes first. Clearing
  // also leaves the shared list empty for other tests.
  recent_fonts_for_tests().clear();
  Q_EMIT font->aboutToShow();
  Q_EMIT font->aboutToHide();
  EXPECT_EQ(top().front(), "Helvetica");
}

// The font menus badge the rows of variable families at each opening, and
// take the badge back from a family that no longer is one.
TEST_F(MenuFixture, VariableFontBadgeAtEachOpening) {
  // Being static, the set can be read by the lambda below without a capture. It keeps its value
  // between runs of the test, hence the separate assignment.
  static std::set<std::string> variable;
  variable = {"Georgia", "DejaVu Sans"};
  NorvMenuEnvironment e = quiet_menu_environment();
  e.is_variable_family = [](std::string_view f) { return variable.count(std::string(f)) > 0; };
  NorvMenuBuilder b{std::move(e)};
  NorvMainMenu bar = NorvMenuBuilder::base_menu();
  b.build_main_menu(bar);
  NorvQtMenus qt(bar, &b);
  QMainWindow w;
  NorvMenuRouter r([this] { return std::vector<NorvResponder*>{&responder}; }, qt.targets());
  qt.install(w.menuBar(), &w, &r);
  QMenu* font = w.findChild<QMenu*>("norv.menu.Font");
  QMenu* all = w.findChild<QMenu*>("norv.menu.All Fonts");
  ASSERT_NE(font, nullptr);
  ASSERT_NE(all, nullptr);
  // Rows are looked up by title at each check, since an opening may rebuild them and a kept
  // pointer could be stale.
  auto row = [](QMenu* m, const QString& title) -> QAction* {
    for (QAction* a : m->actions())
      if (a->text() == title) return a;
    return nullptr;
  };
  // The length is passed along, so the conversion does not depend on a null byte at the end of the
  // constant.
  const QString badge = QString::fromUtf8(docmanager::kNorvVariableFontBadge.data(),
                                          qsizetype(docmanager::kNorvVariableFontBadge.size()));
  Q_EMIT font->aboutToShow();
  Q_EMIT all->aboutToShow();
  ASSERT_NE(row(font, "Georgia"), nullptr);
  EXPECT_EQ(row(font, "Georgia")->property("norv.image").toString(), badge);
  EXPECT_FALSE(row(font, "Georgia")->icon().isNull()) << "the bundled symbol is found";
  EXPECT_FALSE(row(font, "Helvetica")->property("norv.image").isValid());
  EXPECT_EQ(row(all, "DejaVu Sans")->property("norv.image").toString(), badge);
  Q_EMIT all->aboutToHide();
  Q_EMIT font->aboutToHide();

  // The swap tests both directions at once: Georgia and DejaVu Sans must lose the badge and
  // Helvetica must gain it. For Georgia the icon has to go as well as the property.
  variable = {"Helvetica"};
  Q_EMIT font->aboutToShow();
  Q_EMIT all->aboutToShow();
  EXPECT_FALSE(row(font, "Georgia")->property("norv.image").isValid());
  EXPECT_TRUE(row(font, "Georgia")->icon().isNull());
  EXPECT_EQ(row(font, "Helvetica")->property("norv.image").toString(), badge);
  EXPECT_FALSE(row(all, "DejaVu Sans")->property("norv.image").isValid());
  Q_EMIT all->aboutToHide();
  Q_EMIT font->aboutToHide();
}

// A letter typed into a text field is typed: no menu row takes it.
TEST_F(MenuFixture, LettersReachTextFields) {
  auto* field = new QLineEdit(&window);
  window.setCentralWidget(field);
  field->setFocus();
  QTest::keyClicks(field, "va");
  EXPECT_EQ(field->text(), "va");
}

TEST_F(WidgetTest, SaveChangesDialogAnswersOnceByButtonOrKey) {
  // Each case names one way to answer, for the failure trace, and the single answer it must give.
  struct Case {
    const char* what;
    std::function<void(NorvSaveChangesDialogView&)> act;
    NorvSaveChangesAnswer expected;
  } cases[] = {
      {"Save button", [](auto& v) { QTest::mouseClick(v.saveButton(), Qt::LeftButton); }, NorvSaveChangesAnswer::save},
      {"Return", [](auto& v) { QTest::keyClick(&v, Qt::Key_Return); }, NorvSaveChangesAnswer::save},
      {"Ctrl+D", [](auto& v) { QTest::keyClick(&v, Qt::Key_D, Qt::ControlModifier); }, NorvSaveChangesAnswer::dont_save},
      {"Escape", [](auto& v) { QTest::keyClick(&v, Qt::Key_Escape); }, NorvSaveChangesAnswer::cancel},
      {"close box", [](auto& v) { v.close(); }, NorvSaveChangesAnswer::cancel},
      {"Don't Save twice then close",
       [](auto& v) {
         QTest::mouseClick(v.dontSaveButton(), Qt::LeftButton);
         // The second click and the close reach a dialog that has already answered. Neither may
         // add another answer, not even the cancel that closing gives otherwise.
         QTest::mouseClick(v.dontSaveButton(), Qt::LeftButton);
         v.close();
       },
       NorvSaveChangesAnswer::dont_save},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMainWindow parent;
    parent.show();
    std::vector<NorvSaveChangesAnswer> answers;
    NorvSaveChangesDialogModel m;
    // The percent sign, the quotes and the tags must reach the label unchanged, so the name may
    // not be taken as a format or cleaned of its markup.
    m.documentName = "50% \"plan\" <b>x</b>";
    // All three callbacks write to one list, so a second answer of whatever kind shows up as a
    // size other than 1.
    m.onSave = [&] { answers.push_back(NorvSaveChangesAnswer::save); };
    m.onDontSave = [&] { answers.push_back(NorvSaveChangesAnswer::dont_save); };
    m.onCancel = [&] { answers.push_back(NorvSaveChangesAnswer::cancel); };
    QPointer<NorvSaveChangesDialogView> view = new NorvSaveChangesDialogView(m, &parent);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_EQ(view->windowTitle(), "Save Changes");
    EXPECT_EQ(view->questionLabel()->text(),
              "Do you want to save the changes you made to \"50% \"plan\" <b>x</b>\"?");
    EXPECT_EQ(view->width(), 420);
    c.act(*view);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], c.expected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << "the dialog goes away after its answer";
  }
}

TEST_F(WidgetTest, ErrorWindowDropsAQuickRepeat) {
  NorvErrorWindow w;
  w.log("first");
  w.log("first");
  w.log("second");
  // Three calls leave two entries: the second "first" follows at once and is dropped, while a
  // different text is kept. The window was never shown by the test, so logging must bring it up.
  EXPECT_EQ(w.entryCount(), 2);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.text().contains("first"));
  EXPECT_TRUE(w.text().contains("second"));
}

TEST_F(WidgetTest, StartWindowOffersNewAndOpen) {
  NorvSplashWindow w;
  // A spy counts only what is emitted after it is made, so both stand before the clicks.
  QSignalSpy news(&w, &NorvSplashWindow::newRequested);
  QSignalSpy opens(&w, &NorvSplashWindow::openRequested);
  w.show();
  QTest::mouseClick(w.findChild<QPushButton*>("norv.start.new"), Qt::LeftButton);
  QTest::mouseClick(w.findChild<QPushButton*>("norv.start.open"), Qt::LeftButton);
  EXPECT_EQ(news.count(), 1);
  EXPECT_EQ(opens.count(), 1);
}

// A registry that knows the Feedback palette and lets it open and close.
struct FeedbackOnlyRegistry : docmanager::PaletteRegistry {
  bool open = false;
  docmanager::NorvDocManager* active = nullptr;
  void setActiveDoc(docmanager::NorvDocManager* d) override { active = d; }
  docmanager::NorvDocManager* activeDoc() const override { return active; }
  void beginOpenPanelHide() override {}
  void endOpenPanelHide() override {}
  void restoreLayout() override {}
  bool isPaletteVisible(const std::string& n) const override { return n == "Feedback" && open; }
  // A name other than "Feedback" leaves the state as it was: showing another palette while this
  // one is closed gives false || false. hidePalette keeps to the same rule.
  void showPalette(const std::string& n) override { open = open || n == "Feedback"; }
  void hidePalette(const std::string& n) override { open = open && n != "Feedback"; }
  bool hasPalette(const std::string& n) const override { return n == "Feedback"; }
};

TEST_F(WidgetTest, FeedbackButtonTogglesItsPaletteAndLightensUnderThePointer) {
  FeedbackOnlyRegistry registry;
  NorvFloatButtons model(registry);
  auto manager = std::make_shared<docmanager::NorvDocManager>(std::make_shared<kb::ManualQueue>());
  // The model asks for the manager at each use. Once the pointer is reset below it gets null, not
  // the address of a destroyed manager.
  model.manager = [&] { return manager.get(); };
  QWidget host;
  auto* button = new NorvFloatButtonWidget(true, model, &host);
  host.resize(100, 100);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(button->accessibleName(), "Send Feedback");
  EXPECT_EQ(button->size(), QSize(44, 44));
  EXPECT_TRUE(button->acceptDrops());

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(registry.open);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(registry.open);

  // The event is sent straight to the button, so the result does not hang on where the real
  // pointer is. Its positions are given for the widget, the window and the screen.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(button, &enter);
  EXPECT_EQ(model.feedbackLook().fill, 0xFF3D3D3Du);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(model.feedbackLook().fill, 0xFF2F2F2Fu);

  manager.reset();  // the window is closing
  // The palette was closed before this click, so a click that still toggled would open it. With no
  // manager the button must do nothing.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(registry.open);
}

}  // namespace
