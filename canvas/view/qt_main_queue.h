#pragma once
// The main queue on Qt's event loop: posts run as queued calls on the
// application's thread, delayed posts as single-shot timers.
#include "util/main_queue.h"

namespace canvas {

class QtMainQueue final : public kb::MainQueue {
 public:
  void post(Task fn) override;
  kb::PostToken postDelayed(std::chrono::nanoseconds delay, Task fn) override;
  bool isMainThread() const override;
};

}  // namespace canvas
