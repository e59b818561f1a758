#pragma once
// The whole application shell on a hand-driven clock, in a private home
// folder, for tests that open document windows and drive them like a user.
#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <string>
#include <vector>

#include "app/qt/app_shell.h"
#include "app/qt/document_window.h"
#include "canvas/view/qt_main_queue.h"
#include "docmanager/document_core.h"
#include "engine/pasteboard.h"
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

  TempDir home;
  kb::ScopedPathsRoot root{home.path()};
  std::shared_ptr<canvas::QtMainQueue> queue;
  std::shared_ptr<ShellTestQueue> clock = std::make_shared<ShellTestQueue>();
  std::unique_ptr<NorvAppShell> shell;
  TempDir tmp;
};

}  // namespace tavelle::test
