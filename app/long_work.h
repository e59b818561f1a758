#pragma once
// Long work off the main thread, with a progress window and a Cancel button.
//
// The work runs on the long-work worker under a kb::CancelScope, so the
// engines it calls (renders, path operations) stop at their next step once
// Cancel is pressed, while the main thread keeps drawing and answering. The
// progress window appears only when the work outlasts kProgressDelay, so quick
// work never flashes one. `done` runs on the main queue; it is told whether
// the work was cancelled, and a cancelled result is never used (the work may
// have stopped half way).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/cancel_token.h"
#include "util/main_queue.h"

// What shows the progress: the document window (a window-modal sheet with a
// busy bar and a "Cancel" button), a fake in tests.
class NorvProgressPort {
 public:
  virtual ~NorvProgressPort() = default;
  // Shows `title`; the Cancel button (and Escape) calls `cancel`.
  virtual void show_progress(const std::string& title, std::function<void()> cancel) = 0;
  virtual void hide_progress() = 0;
};

class NorvLongWork : public std::enable_shared_from_this<NorvLongWork> {
 public:
  static constexpr std::chrono::milliseconds kProgressDelay{400};
  static constexpr std::string_view kCancelTitle = "Cancel";

  // Starts `work` on the worker. The port may be null (no window: nothing is
  // shown); when given it must outlive the work or call detach_port() first.
  static std::shared_ptr<NorvLongWork> start(std::shared_ptr<kb::MainQueue> queue, NorvProgressPort* port,
                                             std::string title, std::function<void()> work,
                                             std::function<void(bool cancelled)> done);

  // The Cancel button: asks the work to stop. `done` still runs (cancelled).
  void cancel() { token_.cancel(); }
  bool cancelled() const { return token_.cancelled(); }
  // True until `done` has run.
  bool running() const { return running_; }
  bool progress_shown() const { return shown_; }
  // The window is going away: nothing more is shown or hidden on it.
  void detach_port();

 private:
  NorvLongWork(std::shared_ptr<kb::MainQueue> queue, NorvProgressPort* port, std::string title);
  void finish(const std::function<void(bool)>& done);

  std::shared_ptr<kb::MainQueue> queue_;
  NorvProgressPort* port_;
  std::string title_;
  kb::CancelToken token_;
  kb::PostToken show_post_;
  bool running_ = true;
  bool shown_ = false;
};
