#include "util/main_queue.h"

#include <utility>

namespace kb {

namespace {
std::mutex g_current_mutex;
std::shared_ptr<MainQueue> g_current;
}  // namespace

std::shared_ptr<MainQueue> MainQueue::current() {
  std::lock_guard lock(g_current_mutex);
  if (!g_current) g_current = std::make_shared<ThreadMainQueue>();
  return g_current;
}

void MainQueue::setCurrent(std::shared_ptr<MainQueue> q) {
  std::shared_ptr<MainQueue> old;
  {
    std::lock_guard lock(g_current_mutex);
    old = std::exchange(g_current, std::move(q));
  }
  // old is released here, outside the lock: its destructor may join a thread
  // whose tasks call current().
}

// Shared with the worker so that the queue may be destroyed by one of its own
// tasks: the worker then finishes with the state alone.
struct ThreadMainQueue::State {
  struct Item {
    Task fn;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };
  std::shared_ptr<Clock> clock;
  std::mutex mutex;
  std::condition_variable cv;
  std::map<std::pair<SteadyTime, std::uint64_t>, Item> items;
  std::uint64_t seq = 0;
  bool stopping = false;
  bool running_task = false;
  std::thread::id thread_id;
};

ThreadMainQueue::ThreadMainQueue(std::shared_ptr<Clock> clock) : state_(std::make_shared<State>()) {
  state_->clock = std::move(clock);
  thread_ = std::thread(&ThreadMainQueue::loop, state_);
  std::unique_lock lock(state_->mutex);
  state_->cv.wait(lock, [this] { return state_->thread_id != std::thread::id(); });
}

ThreadMainQueue::~ThreadMainQueue() {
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

void ThreadMainQueue::post(Task fn) {
  {
    std::lock_guard lock(state_->mutex);
    state_->items.emplace(std::make_pair(state_->clock->now(), ++state_->seq), State::Item{std::move(fn), nullptr});
  }
  state_->cv.notify_all();
}

PostToken ThreadMainQueue::postDelayed(std::chrono::nanoseconds delay, Task fn) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(state_->mutex);
    auto due = state_->clock->now() + std::chrono::duration_cast<SteadyTime::duration>(delay);
    state_->items.emplace(std::make_pair(due, ++state_->seq), State::Item{std::move(fn), flag});
  }
  state_->cv.notify_all();
  return PostToken(flag);
}

bool ThreadMainQueue::isMainThread() const {
  return std::this_thread::get_id() == state_->thread_id;
}

void ThreadMainQueue::drain() {
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  s.cv.wait(lock, [&s] {
    if (s.running_task) return false;
    return s.items.empty() || s.items.begin()->first.first > s.clock->now();
  });
}

void ThreadMainQueue::loop(std::shared_ptr<State> state) {
  auto& s = *state;
  std::unique_lock lock(s.mutex);
  s.thread_id = std::this_thread::get_id();
  s.cv.notify_all();
  for (;;) {
    if (s.items.empty()) {
      if (s.stopping) return;
      s.cv.wait(lock);
      continue;
    }
    auto it = s.items.begin();
    auto now = s.clock->now();
    if (it->first.first > now) {
      if (s.stopping) return;  // delayed posts die with the queue
      // A real clock reaches the due time by itself; a fake one is polled.
      s.cv.wait_for(lock, std::min<std::chrono::nanoseconds>(it->first.first - now, std::chrono::milliseconds(50)));
      continue;
    }
    State::Item item = std::move(it->second);
    s.items.erase(it);
    if (item.cancelled && item.cancelled->load()) continue;
    s.running_task = true;
    lock.unlock();
    item.fn();
    item.fn = nullptr;  // release captures before the queue's lock is taken again
    lock.lock();
    s.running_task = false;
    s.cv.notify_all();
  }
}

}  // namespace kb
