#pragma once
// A main queue for tests: nothing runs until the test says so, and time is a
// FakeClock that the test moves.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "util/clock.h"
#include "util/main_queue.h"

namespace kb {

class ManualQueue final : public MainQueue {
 public:
  // The thread that makes the queue counts as the main thread.
  explicit ManualQueue(std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>());

  void post(Task fn) override;
  PostToken postDelayed(std::chrono::nanoseconds delay, Task fn) override;
  bool isMainThread() const override;

  // Runs every post due at the clock's current time, in due-time order and
  // first-in first-out among equal times, including posts that the running
  // ones make and that are already due. Returns how many ran.
  std::size_t runPending();
  // Moves the clock forward by d, stopping at each due time on the way to run
  // what is due then, so that the clock reads each post's due time while it
  // runs. Returns how many ran.
  std::size_t advance(std::chrono::nanoseconds d);

  // Posts not yet run and not cancelled.
  std::size_t pendingCount() const;
  FakeClock& clock() { return *clock_; }

 private:
  struct Item {
    Task fn;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };
  bool runOneDue();

  std::shared_ptr<FakeClock> clock_;
  std::thread::id owner_;
  mutable std::mutex mutex_;
  std::map<std::pair<SteadyTime, std::uint64_t>, Item> items_;
  std::uint64_t seq_ = 0;
};

}  // namespace kb
