// The document window in the running shell (offscreen): open, select, move,
// undo, save, and the question on close.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/qt/app_shell.h"
#include "app/qt/document_window.h"
#include "app/qt/qt_menus.h"
#include "app/qt/save_changes_view.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view/canvas_widget.h"
#include "canvas/view/qt_main_queue.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/pasteboard.h"
#include "scene/core/geometry.h"
#include "tests/app/qt/app_qt_test_support.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"
#include "util/defaults.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using tavelle::test::read_bytes;

[[maybe_unused]] ::testing::Environment* const kFonts = tavelle::test::add_test_fonts_environment();

class ShellDocument : public tavelle::test::ShellWidgetTest {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(fs::path()));
    engine::Pasteboard::setGeneral(std::make_shared<engine::MemoryPasteboard>());
    queue = std::make_shared<canvas::QtMainQueue>();
    kb::MainQueue::setCurrent(queue);
    NorvLaunchHooks hooks;
    hooks.capture_crashes = false;
    shell = std::make_unique<NorvAppShell>(queue, std::vector<std::string>{"tavelle"}, hooks);
    shell->delegate().awake();
    shell->delegate().did_finish_launching();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    for (NorvDocumentWindow* w : shell->documents().windows()) {
      w->document().core().updateChangeCount(docmanager::ChangeKind::cleared);
      w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shell.reset();
    kb::MainQueue::setCurrent(nullptr);
  }

  // File ▸ Open… through the start window's menu.
  NorvDocumentWindow* openThroughMenu(const fs::path& file) {
    shell->host().open_panel_override = [file] { return std::vector<std::string>{file.string()}; };
    QAction* open = shell->host().start_window()->findChild<QAction*>("norv.menu.openDocument");
    EXPECT_NE(open, nullptr);
    if (!open) return nullptr;
    open->trigger();
    auto windows = shell->documents().windows();
    EXPECT_EQ(windows.size(), 1u);
    if (windows.empty()) return nullptr;
    NorvDocumentWindow* w = windows.back();
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->windowOpacity() == 1.0; }, 5000)) << "revealed";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    w->alert_override = [this](const std::string& m, const std::string& i) { alerts.emplace_back(m, i); };
    return w;
  }
  QPoint viewPointOf(NorvDocumentWindow* w, double x, double y) {
    svgscene::Point p = svgscene::map_point(w->canvasWidget()->view().cameraMatrix(), {x, y});
    return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
  }
  void drag(QWidget* c, QPoint from, QPoint to) {
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) {
      QPoint p = from + (to - from) * i / 8;
      QMouseEvent move(QEvent::MouseMove, p, c->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(c, &move);
    }
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, to);
  }
  // A copy of the fixture at `file`, opened, past its boot window and
  // edited through the menus.
  NorvDocumentWindow* openEdited(const fs::path& file) {
    fs::copy_file(fixture, file);
    NorvDocumentWindow* w = openThroughMenu(file);
    if (!w) return nullptr;
    QTest::qWait(2300);
    editThroughMenus(w);
    return ::testing::Test::HasFatalFailure() ? nullptr : w;
  }
  // Closes the window and waits for its question.
  NorvSaveChangesDialogView* askOnClose(NorvDocumentWindow* w) {
    w->close();
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->findChild<NorvSaveChangesDialogView*>() != nullptr; }, 2000));
    return w->findChild<NorvSaveChangesDialogView*>();
  }
  // Edit ▸ Select All, then Edit ▸ Delete.
  void editThroughMenus(NorvDocumentWindow* w) {
    w->menus()->action("selectAll")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->menus()->router().validate("delete").enabled; }, 3000));
    w->menus()->action("delete")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isWindowModified(); }, 3000));
    // The Edit menu follows 200 ms after the last change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editTitle(w, "undo") == "Undo Delete Elements"; }, 2000))
        << editTitle(w, "undo").toStdString();
  }
  QString editTitle(NorvDocumentWindow* w, const char* action) {
    w->menus()->refresh();
    return w->menus()->action(action)->text();
  }

  tavelle::test::TempDir home;
  kb::ScopedPathsRoot root{home.path()};
  std::shared_ptr<canvas::QtMainQueue> queue;
  std::unique_ptr<NorvAppShell> shell;
  std::vector<std::pair<std::string, std::string>> alerts;
  tavelle::test::TempDir tmp;
  const fs::path fixture = tavelle::test::data_path("docmanager/two-layers.svg");
};

TEST_F(ShellDocument, OpensTitledCleanAndSavesWithCtrlS) {
  const fs::path file = tmp / "two-layers.svg";
  fs::copy_file(fixture, file);
  ::chmod(file.c_str(), 0640);
  NorvDocumentWindow* w = openThroughMenu(file);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(shell->host().start_window() && shell->host().start_window()->isVisible());
  EXPECT_GE(w->minimumWidth(), 320);
  EXPECT_GE(w->minimumHeight(), 240);
  const QString title = w->documentTitle();
  EXPECT_TRUE(QRegularExpression("^two-layers\\.svg @ \\d+% \\(RGB/Preview\\) \u2014 CPU$").match(title).hasMatch())
      << title.toStdString();
  EXPECT_EQ(w->canvasWidget()->view().masterModel(), w->document().manager().current_skia_engine()->native_model)
      << "the canvas shows the master scene";
  QTest::qWait(2300);  // the boot window ends
  EXPECT_FALSE(w->isWindowModified());

  editThroughMenus(w);
  if (HasFatalFailure()) return;
  const std::string before = read_bytes(file);
  QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->isWindowModified(); }, 5000));
  const std::string after = read_bytes(file);
  EXPECT_NE(after, before) << "the file holds the edit";
  EXPECT_EQ(after.find("data-norv-nid"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ShellDocument, ClosingAnEditedWindowAsks) {
  const fs::path file = tmp / "50% \"plan\".svg";
  NorvDocumentWindow* w = openEdited(file);
  ASSERT_NE(w, nullptr);
  QPointer<NorvDocumentWindow> alive(w);
  const std::string original = read_bytes(file);

  // Cancel keeps the window.
  NorvSaveChangesDialogView* question = askOnClose(w);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->questionLabel()->text(), "Do you want to save the changes you made to \"50% \"plan\"\"?");
  w->close();  // a second close while asking changes nothing
  QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::qWait(50);
  ASSERT_TRUE(alive);
  EXPECT_TRUE(w->isVisible());

  // Save writes, then closes.
  question = askOnClose(w);
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(question->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
  EXPECT_NE(read_bytes(file), original);
}

TEST_F(ShellDocument, DontSaveClosesUnwrittenAndAFailedSaveKeepsTheWindow) {
  const fs::path file = tmp / "d.svg";
  NorvDocumentWindow* w = openEdited(file);
  ASSERT_NE(w, nullptr);
  QPointer<NorvDocumentWindow> alive(w);

  // The file turned into a folder: saving fails, the window stays.
  fs::remove(file);
  fs::create_directory(file);
  NorvSaveChangesDialogView* question = askOnClose(w);
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(question->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 5000));
  QTest::qWait(50);
  EXPECT_TRUE(alive);
  EXPECT_EQ(alerts[0].first, "The document \u201Cd.svg\u201D could not be saved.");

  fs::remove(file);
  question = askOnClose(w);
  ASSERT_NE(question, nullptr);
  QTest::keyClick(question, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 3000));
  EXPECT_FALSE(fs::exists(file)) << "Don't Save writes nothing";
}

TEST_F(ShellDocument, NewFromTheStartWindowThenSaveAsNamesTheWindow) {
  ASSERT_NE(shell->host().start_window(), nullptr);
  QTest::mouseClick(shell->host().start_window()->findChild<QPushButton*>("norv.start.new"), Qt::LeftButton);
  auto windows = shell->documents().windows();
  ASSERT_EQ(windows.size(), 1u);
  NorvDocumentWindow* w = windows[0];
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->windowOpacity() == 1.0; }, 5000));
  EXPECT_TRUE(w->documentTitle().startsWith("Untitled @ ")) << w->documentTitle().toStdString();
  QTest::qWait(2300);
  EXPECT_FALSE(w->isWindowModified());

  std::vector<fs::path> suggested;
  w->save_panel_override = [&](const fs::path& s) {
    suggested.push_back(s);
    return tmp / "fresh.svg";
  };
  w->alert_override = [this](const std::string& m, const std::string& i) { alerts.emplace_back(m, i); };
  QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);  // no file yet: Save runs Save As
  ASSERT_EQ(suggested.size(), 1u);
  EXPECT_EQ(suggested[0].filename(), "Untitled.svg");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(tmp / "fresh.svg"); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([w] { return w->documentTitle().startsWith("fresh.svg @ "); }, 3000))
      << w->documentTitle().toStdString();
  EXPECT_NE(read_bytes(tmp / "fresh.svg").find("<svg"), std::string::npos);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ShellDocument, AFileThatCannotBeOpenedLeavesTheStartWindow) {
  tavelle::test::write_bytes(tmp / "tiny.svg", "<sv");
  std::vector<std::pair<std::string, std::string>> host_alerts;
  shell->host().alert_override = [&](const std::string& m, const std::string& i) { host_alerts.emplace_back(m, i); };
  shell->delegate().open_urls({(tmp / "tiny.svg").string()});
  ASSERT_EQ(host_alerts.size(), 1u);
  EXPECT_EQ(host_alerts[0].first, "The document \u201Ctiny.svg\u201D could not be opened.");
  EXPECT_EQ(host_alerts[0].second, "This file is neither an image nor an SVG/PDF page.");
  EXPECT_TRUE(shell->documents().windows().empty());
  ASSERT_NE(shell->host().start_window(), nullptr);
  EXPECT_TRUE(shell->host().start_window()->isVisible());
}

}  // namespace
