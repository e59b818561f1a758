/*
 * Tests work that runs away from the main queue, shows a progress window only if it lasts past a
 * delay, and reports at the end whether it was cancelled. Two kinds of time are in play: the delay
 * follows the manual queue and moves only when a test advances it, while the work runs in real
 * time. A test therefore advances the queue to bring up the window, then uses run_until to wait
 * for the completion callback.
 */
#include "app/long_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "util/manual_queue.h"

namespace {

using namespace std::chrono_literals;

struct FakeProgress : NorvProgressPort {
  std::vector<std::string> shown;
  int hidden = 0;
  // Holds the callback given with the progress window, so a test can press the button by calling
  // it.
  std::function<void()> cancel_button;
  void show_progress(const std::string& title, std::function<void()> cancel) override {
    shown.push_back(title);
    cancel_button = std::move(cancel);
  }
  void hide_progress() override { ++hidden; }
};

class LongWorkRig : public ::testing::Test {
 protected:
  // Runs the main queue until `fn` holds (the worker answers there).
  void run_until(const std::function<bool()>& fn) {
    // Sleeps only when the queue had nothing to run, which gives the worker real time to finish.
    // With 5000 rounds of 1 ms, it gives up after roughly five seconds of waiting.
    for (int i = 0; i < 5000 && !fn(); ++i)
      if (queue->runPending() == 0) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(fn());
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  FakeProgress port;
};

// Work that polls the cancel flag the way the engines do, until it is
// released or cancelled; says which.
struct PollingWork {
  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> outcome = std::make_shared<std::atomic<int>>(0);  // 1 finished, 2 stopped
  std::function<void()> fn() const {
    // The flags are captured as shared pointers, so they stay valid for the worker even if the
    // PollingWork object is gone.
    return [release = release, outcome = outcome] {
      // The limit of 20000 rounds, about 20 seconds, keeps work that is never released from
      // running forever. The outcome then stays 0.
      for (int i = 0; i < 20000; ++i) {
        // Cancel is tested before release, so if both are set in the same round the outcome is 2.
        if (kb::cancel_requested()) {
          *outcome = 2;
          return;
        }
        if (*release) {
          *outcome = 1;
          return;
        }
        std::this_thread::sleep_for(1ms);
      }
    };
  }
};

TEST_F(LongWorkRig, QuickWorkShowsNoProgressAndReportsDone) {
  // Empty means the completion has not arrived yet. Once set, the value tells whether the work was
  // cancelled.
  std::optional<bool> cancelled;
  auto work = NorvLongWork::start(queue, &port, "Preparing to print…", [] {}, [&](bool c) { cancelled = c; });
  run_until([&] { return cancelled.has_value(); });
  EXPECT_FALSE(*cancelled);
  EXPECT_FALSE(work->running());
  queue->advance(NorvLongWork::kProgressDelay * 2);
  EXPECT_TRUE(port.shown.empty()) << "the delayed window was withdrawn";
  EXPECT_EQ(port.hidden, 0);
}

TEST_F(LongWorkRig, SlowWorkShowsProgressAfterTheDelayAndHidesItWhenDone) {
  PollingWork w;
  std::optional<bool> cancelled;
  auto work = NorvLongWork::start(queue, &port, "Preparing to print…", w.fn(), [&](bool c) { cancelled = c; });
  // Stops 1 ms short of the delay, so the next step shows that the window appears exactly when it
  // is reached.
  queue->advance(NorvLongWork::kProgressDelay - 1ms);
  EXPECT_TRUE(port.shown.empty());
  queue->advance(1ms);
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0], "Preparing to print…");
  EXPECT_TRUE(work->progress_shown());
  *w.release = true;
  run_until([&] { return cancelled.has_value(); });
  EXPECT_FALSE(*cancelled);
  EXPECT_EQ(w.outcome->load(), 1);
  EXPECT_EQ(port.hidden, 1);
}

TEST_F(LongWorkRig, CancelButtonStopsTheWorkAtItsNextPoll) {
  PollingWork w;
  std::optional<bool> cancelled;
  auto work = NorvLongWork::start(queue, &port, "Preparing to print…", w.fn(), [&](bool c) { cancelled = c; });
  queue->advance(NorvLongWork::kProgressDelay);
  ASSERT_TRUE(port.cancel_button);
  // Pressing the button only makes the request. The work goes on until it next looks at the flag,
  // so the result has to be waited for.
  port.cancel_button();
  run_until([&] { return cancelled.has_value(); });
  EXPECT_TRUE(*cancelled);
  EXPECT_EQ(w.outcome->load(), 2) << "the work saw the request, it was not left to run out";
  EXPECT_EQ(port.hidden, 1);
}

TEST_F(LongWorkRig, WorkThatThrowsStillEndsAndHidesItsWindow) {
  std::optional<bool> cancelled;
  // The returned object is not kept, and the completion must still arrive.
  NorvLongWork::start(queue, &port, "Preparing to print…", [] { throw std::runtime_error("out of paper"); },
                      [&](bool c) { cancelled = c; });
  run_until([&] { return cancelled.has_value(); });
  EXPECT_FALSE(*cancelled) << "a failure is not a cancel: the caller reports it";
}

TEST_F(LongWorkRig, DetachedWindowIsNeverShownOrHidden) {
  PollingWork w;
  std::optional<bool> cancelled;
  auto work = NorvLongWork::start(queue, &port, "Preparing to print…", w.fn(), [&](bool c) { cancelled = c; });
  // Detaching comes before the delay has run out, so no window can be up yet. The work itself
  // carries on and still reports its end.
  work->detach_port();
  queue->advance(NorvLongWork::kProgressDelay * 2);
  *w.release = true;
  run_until([&] { return cancelled.has_value(); });
  EXPECT_TRUE(port.shown.empty());
  EXPECT_EQ(port.hidden, 0);
}

}  // namespace
