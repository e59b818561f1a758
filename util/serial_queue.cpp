#include "util/serial_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <vector>

namespace kb {

struct SerialQueue::State {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Task> tasks;
  bool stopping = false;
  std::thread::id thread_id;
};

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {
  thread_ = std::thread(&SerialQueue::loop, state_);
  std::unique_lock lock(state_->mutex);
  state_->cv.wait(lock, [this] { return state_->thread_id != std::thread::id(); });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->cv.notify_all();
  if (std::this_thread::get_id() == thread_.get_id())
    thread_.detach();
  else
    thread_.join();
}

void SerialQueue::async(Task fn) {
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(fn));
  }
  state_->cv.notify_all();
}

void SerialQueue::sync(const Task& fn) {
  if (isCurrent()) {
    fn();
    return;
  }
  std::promise<void> done;
  auto fut = done.get_future();
  async([&] {
    try {
      fn();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  fut.get();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == state_->thread_id; }

void SerialQueue::loop(std::shared_ptr<State> state) {
  auto& s = *state;
  std::unique_lock lock(s.mutex);
  s.thread_id = std::this_thread::get_id();
  s.cv.notify_all();
  for (;;) {
    if (s.tasks.empty()) {
      if (s.stopping) return;
      s.cv.wait(lock);
      continue;
    }
    Task t = std::move(s.tasks.front());
    s.tasks.pop_front();
    lock.unlock();
    t();
    t = nullptr;  // release captures (possibly the queue's owner) outside the lock
    lock.lock();
  }
}

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn) {
  if (n == 0) return;
  std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
  workers = std::min(workers, n);
  if (workers == 1) {
    for (std::size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr first_error;
  std::mutex error_mutex;
  auto work = [&] {
    for (;;) {
      std::size_t i = next.fetch_add(1);
      if (i >= n) return;
      try {
        fn(i);
      } catch (...) {
        std::lock_guard lock(error_mutex);
        if (!first_error) first_error = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace kb
