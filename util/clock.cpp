/*
 * Supplies time from the system clocks or from two readings moved by hand, which one mutex guards.
 */
#include "util/clock.h"

namespace kb {

std::shared_ptr<Clock> Clock::system() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

// A fixed, recognisable start (2024-01-01 00:00:00 UTC) so that tests do not
// depend on when they run.
FakeClock::FakeClock() : FakeClock(WallTime(std::chrono::seconds(1704067200))) {}

FakeClock::FakeClock(WallTime wall_start) : steady_(std::chrono::hours(1)), wall_(wall_start) {}

SteadyTime FakeClock::now() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

WallTime FakeClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

void FakeClock::advance(std::chrono::nanoseconds d) {
  // Zero and negative steps do nothing, which is also how advanceTo ignores an earlier time.
  if (d.count() <= 0) return;
  std::lock_guard lock(mutex_);
  steady_ += d;
  wall_ += std::chrono::duration_cast<WallTime::duration>(d);
}

void FakeClock::advanceTo(SteadyTime t) {
  std::chrono::nanoseconds d;
  {
    // The lock ends before advance is called: advance takes the same non-recursive mutex and would
    // deadlock.
    std::lock_guard lock(mutex_);
    d = t - steady_;
  }
  advance(d);
}

// Moves the calendar reading alone, backwards too; steady_ stays where it is.
void FakeClock::setWallTime(WallTime t) {
  std::lock_guard lock(mutex_);
  wall_ = t;
}

}  // namespace kb
