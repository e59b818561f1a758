#pragma once
// A QApplication for the whole run. QTest's input devices must not outlive
// it, so it is not a static that exit destroys.
#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "canvas/view/qt_main_queue.h"
#include "util/main_queue.h"

namespace tavelle::test {

// Made on first use; deleted when the test program's tests are over, before
// the exit handlers run.
inline QApplication& shell_qt_app() {
  static int argc = 1;
  static char name[] = "app_qt_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = [] {
    struct Teardown : ::testing::Environment {
      void TearDown() override {
        // Queued tasks are dropped first: deleted inside the application's
        // destructor they would release windows under the event-list lock.
        QCoreApplication::removePostedEvents(nullptr);
        delete QApplication::instance();
      }
    };
    ::testing::AddGlobalTestEnvironment(new Teardown);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The application's main queue with a hand-driven clock: posts run on Qt's
// event loop as in the program, delayed posts wait until the test moves the
// clock past them (the boot window, the Edit menu's quiet period).
class ShellTestQueue final : public kb::MainQueue {
 public:
  void post(Task fn) override { qt_.post(std::move(fn)); }
  kb::PostToken postDelayed(std::chrono::nanoseconds delay, Task fn) override {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    timers_.push_back({now_ + delay, seq_++, flag, std::move(fn)});
    return kb::PostToken(flag);
  }
  bool isMainThread() const override { return qt_.isMainThread(); }

  // Moves the clock on, running every delayed post that falls due, in time
  // order, with the event loop turning in between.
  void advance(std::chrono::nanoseconds by) {
    const auto end = now_ + by;
    for (;;) {
      QCoreApplication::processEvents();
      auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
        return a.at != b.at ? a.at < b.at : a.seq < b.seq;
      });
      if (due == timers_.end() || due->at > end) break;
      Timer t = std::move(*due);
      timers_.erase(due);
      now_ = std::max(now_, t.at);
      if (!t.cancelled->load()) t.fn();
    }
    now_ = end;
    QCoreApplication::processEvents();
  }

 private:
  struct Timer {
    std::chrono::nanoseconds at;
    std::uint64_t seq;
    std::shared_ptr<std::atomic<bool>> cancelled;
    Task fn;
  };
  canvas::QtMainQueue qt_;
  std::chrono::nanoseconds now_{0};
  std::uint64_t seq_ = 0;
  std::vector<Timer> timers_;
};

class ShellWidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shell_qt_app(); }
};

}  // namespace tavelle::test
