#pragma once
// The whole application shell on a hand-driven clock, in a private home
// folder, for tests that open document windows and drive them like a user.
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPoint>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <filesystem>

#include <memory>
#include <string>
#include <vector>

#include "app/qt/app_shell.h"
#include "app/qt/document_window.h"
#include "app/qt/qt_menus.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view/canvas_widget.h"
#include "canvas/view/qt_main_queue.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/pasteboard.h"
#include "scene/core/geometry.h"
#include "tests/app/qt/app_qt_test_support.h"
#include "tests/support/test_support.h"
#include "util/defaults.h"
#include "util/main_queue.h"
#include "util/paths.h"

namespace tavelle::test {

class ShellRig : public ShellWidgetTest {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    engine::Pasteboard::setGeneral(std::make_shared<engine::MemoryPasteboard>());
    queue = std::make_shared<canvas::QtMainQueue>();
    kb::MainQueue::setCurrent(queue);
    NorvLaunchHooks hooks;
    hooks.capture_crashes = false;
    // The application and its documents run on the hand-driven clock; the
    // canvas keeps Qt's own timers.
    shell = std::make_unique<NorvAppShell>(clock, std::vector<std::string>{"tavelle"}, hooks);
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

  // File ▸ Open… of `file` through the start window's menu: the new document
  // window once it is revealed and exposed (none when nothing opened).
  NorvDocumentWindow* openThroughMenu(const std::filesystem::path& file) {
    shell->host().open_panel_override = [file] { return std::vector<std::string>{file.string()}; };
    // The menu rows are shared by every window's menus: found through them.
    QAction* open = nullptr;
    for (QMenu* m : shell->host().start_window()->findChildren<QMenu*>())
      for (QAction* a : m->actions())
        if (!open && a->objectName() == "norv.menu.openDocument") open = a;
    EXPECT_NE(open, nullptr);
    if (!open) return nullptr;
    open->trigger();
    auto windows = shell->documents().windows();
    if (windows.empty()) return nullptr;
    NorvDocumentWindow* w = windows.back();
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->windowOpacity() == 1.0; }, 5000)) << "revealed when ready";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    return w;
  }
  // A document point in the canvas widget's coordinates.
  static QPoint canvasPoint(NorvDocumentWindow* w, double x, double y) {
    svgscene::Point p = svgscene::map_point(w->canvasWidget()->view().cameraMatrix(), {x, y});
    return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
  }

  // Lets the posted tasks, the capability refresh and the Edit menu's quiet
  // period run.
  void settle() {
    QCoreApplication::processEvents();
    clock->advance(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
  }
  static engine::NorvSkiaEngine& engineOf(NorvDocumentWindow* w) {
    return *w->document().manager().current_skia_engine();
  }
  static std::string svg(NorvDocumentWindow* w) { return engineOf(w).native_model->serializeMaster().value_or(""); }
  static QString undoTitle(NorvDocumentWindow* w) {
    w->menus()->refresh();
    return w->menus()->action("undo")->text().section(QLatin1Char('\t'), 0, 0);  // the title, not the chord
  }
  // Keeps a picture of the window when TAVELLE_SHOT_DIR names a folder.
  static void shot(NorvDocumentWindow* w, const char* name) {
    const QByteArray dir = qgetenv("TAVELLE_SHOT_DIR");
    if (!dir.isEmpty()) w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }
  // How often `needle` stands in `text`.
  static std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
  }

  TempDir home;
  kb::ScopedPathsRoot root{home.path()};
  std::shared_ptr<canvas::QtMainQueue> queue;
  std::shared_ptr<ShellTestQueue> clock = std::make_shared<ShellTestQueue>();
  std::unique_ptr<NorvAppShell> shell;
  TempDir tmp;
};

}  // namespace tavelle::test
