/*
 * Runs work on other threads in two shapes: a queue whose single worker takes tasks in submission
 * order, and index loops that spread calls over several threads. The queue shares its state with
 * the worker through a shared pointer, so the state lasts as long as either needs it. Both index
 * loops hand out indices from an atomic counter, and the calling thread works alongside the
 * helpers. The pool's threads sleep between calls and are woken by a new generation number.
 */
#include "util/serial_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

// Waits until the worker has stored its thread id. After that the id never changes, which is why
// isCurrent() can read it without the lock.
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
  // A thread cannot join itself. The detached worker goes on safely because loop() holds its own
  // reference to the state and touches no member of the queue object.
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
  // Capturing locals by reference works because fut.get() blocks until the task has set the
  // promise; an exception from fn travels through it to the caller.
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
    // Stopping is looked at only once the deque is empty, so tasks queued before the destructor
    // ran, and tasks those add, still run.
    if (s.tasks.empty()) {
      if (s.stopping) return;
      s.cv.wait(lock);
      continue;
    }
    Task t = std::move(s.tasks.front());
    s.tasks.pop_front();
    // The mutex is not recursive: a task that calls async() on its own queue would deadlock if the
    // lock were held here. Tasks given to async() must not throw, since an exception leaving this
    // thread ends the process.
    lock.unlock();
    t();
    t = nullptr;  // release captures (possibly the queue's owner) outside the lock
    lock.lock();
  }
}

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn) {
  if (n == 0) return;
  // hardware_concurrency() may return 0 when the count is unknown.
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
      // Each index goes to exactly one thread, and a slow call does not hold up the rest. With n =
      // 10 and 4 workers, three threads are started and the caller is the fourth.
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

// ---------------------------------------------------------------------------
// WorkerPool
// ---------------------------------------------------------------------------

// One call's work. Workers hold it by shared pointer: one that wakes after the
// call ended finds every index taken and never touches fn.
struct WorkerPool::Job {
  // Points at the caller's callable, so it may be used only for an index below n: run() cannot
  // return while such a call is unfinished.
  const std::function<void(std::size_t)>* fn = nullptr;
  std::size_t n = 0;
  std::atomic<std::size_t> next{0};
  // Counts finished calls, whereas next counts indices handed out and runs past n as threads find
  // nothing left.
  std::atomic<std::size_t> done{0};
  std::mutex error_mutex;
  std::exception_ptr first_error;
};

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  std::shared_ptr<Job> job;
  std::uint64_t generation = 0;
  bool stopping = false;
  std::mutex turn;  // one call at a time
};

namespace {
// The pool whose work this thread is doing, if any.
thread_local const void* t_running_pool = nullptr;
}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : state_(std::make_unique<State>()) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads_.reserve(threads - 1);
  for (std::size_t i = 1; i < threads; ++i) threads_.emplace_back([s = state_.get()] { loop(*s); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::loop(State& s) {
  t_running_pool = &s;
  std::uint64_t seen = 0;
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(s.mutex);
      // Comparing generations keeps a worker from taking the same job twice and from missing one
      // announced while it was busy.
      s.wake.wait(lock, [&] { return s.stopping || s.generation != seen; });
      if (s.stopping) return;
      seen = s.generation;
      job = s.job;
    }
    // A worker that wakes late may find the job already cleared by run().
    if (job) work_on(*job, s);
  }
}

void WorkerPool::work_on(Job& j, State& s) {
  for (;;) {
    const std::size_t i = j.next.fetch_add(1);
    if (i >= j.n) return;
    try {
      (*j.fn)(i);
    } catch (...) {
      std::lock_guard lock(j.error_mutex);
      if (!j.first_error) j.first_error = std::current_exception();
    }
    // Whoever finishes the last index signals. Taking the mutex first keeps the signal from
    // falling between run()'s check of done and its going to sleep.
    if (j.done.fetch_add(1) + 1 == j.n) {
      std::lock_guard lock(s.mutex);
      s.finished.notify_all();
    }
  }
}

void WorkerPool::run(std::size_t n, const std::function<void(std::size_t)>& fn) {
  if (n == 0) return;
  State& s = *state_;
  // A nested call on the same pool must run inline: the outer call holds turn until its work is
  // done, so waiting for it would deadlock.
  if (threads_.empty() || n == 1 || t_running_pool == &s) {
    for (std::size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::lock_guard turn(s.turn);
  auto job = std::make_shared<Job>();
  job->fn = &fn;
  job->n = n;
  {
    std::lock_guard lock(s.mutex);
    s.job = job;
    ++s.generation;
  }
  s.wake.notify_all();
  // Saved and restored because the caller may itself be working for another pool.
  const void* outer = t_running_pool;
  t_running_pool = &s;
  work_on(*job, s);
  t_running_pool = outer;
  {
    std::unique_lock lock(s.mutex);
    s.finished.wait(lock, [&] { return job->done.load() == job->n; });
    s.job.reset();
  }
  if (job->first_error) std::rethrow_exception(job->first_error);
}

}  // namespace kb
