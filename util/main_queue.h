#pragma once
// The main queue: work that must run on the thread that owns the user
// interface. The application installs one built on its event loop; programs
// without one get ThreadMainQueue, tests a ManualQueue.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "util/clock.h"

namespace kb {

// Cancels one delayed post. Cancelling after the post ran, or twice, does
// nothing. Copies refer to the same post.
class PostToken {
 public:
  PostToken() = default;
  explicit PostToken(std::shared_ptr<std::atomic<bool>> flag) : cancelled_(std::move(flag)) {}
  void cancel() const {
    if (cancelled_) cancelled_->store(true);
  }
  bool cancelled() const { return cancelled_ && cancelled_->load(); }
  bool valid() const { return static_cast<bool>(cancelled_); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

class MainQueue {
 public:
  using Task = std::function<void()>;
  virtual ~MainQueue() = default;

  // Runs fn later on the main thread, after the work already posted.
  virtual void post(Task fn) = 0;
  // Runs fn on the main thread once delay has passed, unless cancelled first.
  virtual PostToken postDelayed(std::chrono::nanoseconds delay, Task fn) = 0;
  virtual bool isMainThread() const = 0;

  // The process-wide main queue. When none was installed, a ThreadMainQueue is
  // made on first use.
  static std::shared_ptr<MainQueue> current();
  // Installs q (nullptr: forget the installed queue; the next current() makes
  // a default one).
  static void setCurrent(std::shared_ptr<MainQueue> q);
};

// A main queue served by a thread of its own, for programs without an event
// loop. Its worker thread counts as the main thread. Posts still pending when
// it is destroyed are dropped (delayed ones) or run (due ones).
class ThreadMainQueue final : public MainQueue {
 public:
  explicit ThreadMainQueue(std::shared_ptr<Clock> clock = Clock::system());
  ~ThreadMainQueue() override;

  void post(Task fn) override;
  PostToken postDelayed(std::chrono::nanoseconds delay, Task fn) override;
  bool isMainThread() const override;

  // Blocks until every post due now has run (not callable from the queue).
  void drain();

 private:
  struct State;
  static void loop(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kb
