#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/qt/error_window.h"
#include "app/qt/qt_menus.h"
#include "app/qt/save_changes_view.h"
#include "app/qt/start_window.h"
#include "app/qt/window_chrome.h"
#include "docmanager/norv_doc_manager.h"
#include "util/manual_queue.h"
#include "tests/app/qt/app_qt_test_support.h"

namespace {

using WidgetTest = tavelle::test::ShellWidgetTest;

struct MenuFixture : WidgetTest {
  QMainWindow window;
  NorvActionTable responder;
  int undos = 0, redos = 0, saves = 0;
  bool can_undo = false;
  std::unique_ptr<NorvQtMenus> menus;

  void SetUp() override {
    responder.add("undo", [this] { ++undos; }, [this] { return NorvMenuValidation{can_undo, std::string("Undo Move")}; });
    responder.add("redo", [this] { ++redos; });
    responder.add("saveDocument", [this] { ++saves; });
    menus = std::make_unique<NorvQtMenus>(window.menuBar(), NorvMenuBuilder().build_main_menu(),
                                          NorvMenuRouter([this] { return std::vector<NorvResponder*>{&responder}; }));
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
  }
};

TEST_F(MenuFixture, ItemsCarryNamesAndShortcutsGoThroughTheRouter) {
  QAction* redo = window.findChild<QAction*>("norv.menu.redo");
  ASSERT_NE(redo, nullptr);
  EXPECT_EQ(redo->text(), "Redo");
  ASSERT_EQ(redo->shortcuts().size(), 2);
  EXPECT_EQ(redo->shortcuts()[0], QKeySequence("Ctrl+Shift+Z"));
  EXPECT_EQ(redo->shortcuts()[1], QKeySequence("Ctrl+Y"));
  QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(redos, 2);
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  // Undo is refused by validation until the document can undo.
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undos, 0);
  can_undo = true;
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undos, 1);
}

TEST_F(MenuFixture, ValidationSetsTitlesAndEnabledState) {
  QAction* undo = menus->action("undo");
  QAction* copy = menus->action("copy");
  QMenu* edit = window.findChild<QMenu*>("norv.menu.Edit");
  ASSERT_NE(edit, nullptr);
  Q_EMIT edit->aboutToShow();
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_FALSE(copy->isEnabled()) << "nobody answers copy";
  Q_EMIT edit->aboutToHide();
  EXPECT_TRUE(undo->isEnabled()) << "closed menus leave shortcuts to the router";
  can_undo = true;
  menus->refresh();
  EXPECT_EQ(undo->text(), "Undo Move");
  Q_EMIT edit->aboutToShow();
  EXPECT_TRUE(undo->isEnabled());
}

TEST_F(WidgetTest, SaveChangesDialogAnswersOnceByButtonOrKey) {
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
    m.documentName = "50% \"plan\" <b>x</b>";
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
  EXPECT_EQ(w.entryCount(), 2);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.text().contains("first"));
  EXPECT_TRUE(w.text().contains("second"));
}

TEST_F(WidgetTest, StartWindowOffersNewAndOpen) {
  NorvSplashWindow w;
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
  void showPalette(const std::string& n) override { open = open || n == "Feedback"; }
  void hidePalette(const std::string& n) override { open = open && n != "Feedback"; }
  bool hasPalette(const std::string& n) const override { return n == "Feedback"; }
};

TEST_F(WidgetTest, FeedbackButtonTogglesItsPaletteAndLightensUnderThePointer) {
  FeedbackOnlyRegistry registry;
  NorvFloatButtons model(registry);
  auto manager = std::make_shared<docmanager::NorvDocManager>(std::make_shared<kb::ManualQueue>());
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

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(button, &enter);
  EXPECT_EQ(model.feedbackLook().fill, 0xFF3D3D3Du);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(model.feedbackLook().fill, 0xFF2F2F2Fu);

  manager.reset();  // the window is closing
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(registry.open);
}

}  // namespace
