#pragma once
// Time sources. Code that schedules or stamps asks a Clock so that tests can
// drive time by hand.
#include <chrono>
#include <memory>
#include <mutex>

namespace kb {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time for delays and timeouts.
  virtual SteadyTime now() const = 0;
  // Calendar time for dates shown to people or stored.
  virtual WallTime wallNow() const = 0;

  // The real clocks; lives for the whole process.
  static std::shared_ptr<Clock> system();
};

class SystemClock final : public Clock {
 public:
  SteadyTime now() const override { return std::chrono::steady_clock::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

// Moves only when told to; both readings advance together.
class FakeClock final : public Clock {
 public:
  FakeClock();
  explicit FakeClock(WallTime wall_start);

  SteadyTime now() const override;
  WallTime wallNow() const override;

  void advance(std::chrono::nanoseconds d);
  // Moves forward to t; never backwards (earlier times are ignored).
  void advanceTo(SteadyTime t);
  void setWallTime(WallTime t);

 private:
  mutable std::mutex mutex_;
  SteadyTime steady_;
  WallTime wall_;
};

}  // namespace kb
