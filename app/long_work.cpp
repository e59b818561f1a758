#include "app/long_work.h"

#include <utility>

#include "util/caught_failure.h"
#include "util/serial_queue.h"

namespace {

// One worker for the process: long work of several documents waits its turn
// rather than competing for the cores the windows draw with.
kb::SerialQueue& long_work_queue() {
  static kb::SerialQueue* queue = new kb::SerialQueue("long.work");
  return *queue;
}

}  // namespace

NorvLongWork::NorvLongWork(std::shared_ptr<kb::MainQueue> queue, NorvProgressPort* port, std::string title)
    : queue_(std::move(queue)), port_(port), title_(std::move(title)) {}

std::shared_ptr<NorvLongWork> NorvLongWork::start(std::shared_ptr<kb::MainQueue> queue, NorvProgressPort* port,
                                                  std::string title, std::function<void()> work,
                                                  std::function<void(bool cancelled)> done) {
  if (!queue) queue = kb::MainQueue::current();
  std::shared_ptr<NorvLongWork> self(new NorvLongWork(queue, port, std::move(title)));
  std::weak_ptr<NorvLongWork> weak = self;
  self->show_post_ = queue->postDelayed(kProgressDelay, [weak] {
    auto w = weak.lock();
    if (!w || !w->running_ || !w->port_) return;
    w->shown_ = true;
    w->port_->show_progress(w->title_, [weak] {
      if (auto again = weak.lock()) again->cancel();
    });
  });
  // The worker holds the work alive until `done` has run on the main queue.
  long_work_queue().async([self, work = std::move(work), done = std::move(done)]() mutable {
    {
      kb::CancelScope scope(self->token_);
      // A failure leaves the work's result unset; its caller tells the user.
      try {
        work();
      } catch (...) {
        kb::log_caught_failure(self->title_);
      }
    }
    std::shared_ptr<kb::MainQueue> q = self->queue_;
    q->post([self, done = std::move(done)] { self->finish(done); });
  });
  return self;
}

void NorvLongWork::finish(const std::function<void(bool)>& done) {
  running_ = false;
  show_post_.cancel();
  if (shown_ && port_) port_->hide_progress();
  shown_ = false;
  if (done) done(token_.cancelled());
}

void NorvLongWork::detach_port() {
  show_post_.cancel();
  port_ = nullptr;
  shown_ = false;
}
