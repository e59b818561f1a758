/*
 * Tasks wait in a map keyed by due time and a running sequence number, so the first entry is the
 * next to run and equal times keep their posting order. Posting only adds entries; runPending and
 * advance take them out on the calling thread through runOneDue. The mutex is released before a
 * task runs, so a task may itself post.
 */
#include "util/manual_queue.h"

namespace kb {

ManualQueue::ManualQueue(std::shared_ptr<FakeClock> clock)
    : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

void ManualQueue::post(Task fn) {
  std::lock_guard lock(mutex_);
  // A null flag marks a post that cannot be cancelled.
  items_.emplace(std::make_pair(clock_->now(), ++seq_), Item{std::move(fn), nullptr});
}

PostToken ManualQueue::postDelayed(std::chrono::nanoseconds delay, Task fn) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // A negative delay would sort the post ahead of those already due now.
  if (delay.count() < 0) delay = std::chrono::nanoseconds(0);
  std::lock_guard lock(mutex_);
  auto due = clock_->now() + std::chrono::duration_cast<SteadyTime::duration>(delay);
  items_.emplace(std::make_pair(due, ++seq_), Item{std::move(fn), flag});
  return PostToken(flag);
}

bool ManualQueue::isMainThread() const { return std::this_thread::get_id() == owner_; }

bool ManualQueue::runOneDue() {
  Item item;
  {
    std::lock_guard lock(mutex_);
    for (;;) {
      if (items_.empty()) return false;
      auto it = items_.begin();
      if (it->first.first > clock_->now()) return false;
      item = std::move(it->second);
      items_.erase(it);
      // A cancelled entry is dropped and the search goes on, so it never counts as run.
      if (!(item.cancelled && item.cancelled->load())) break;
    }
  }
  item.fn();
  return true;
}

std::size_t ManualQueue::runPending() {
  std::size_t n = 0;
  while (runOneDue()) ++n;
  return n;
}

std::size_t ManualQueue::advance(std::chrono::nanoseconds d) {
  const SteadyTime target = clock_->now() + std::chrono::duration_cast<SteadyTime::duration>(d);
  std::size_t n = runPending();
  for (;;) {
    SteadyTime next;
    {
      std::lock_guard lock(mutex_);
      // Skip cancelled posts so that they do not make the clock stop.
      while (!items_.empty() && items_.begin()->second.cancelled && items_.begin()->second.cancelled->load())
        items_.erase(items_.begin());
      // With posts due at 5 and 12 and a target of 10, the clock stops at 5, then leaves the loop
      // and goes to 10.
      if (items_.empty() || items_.begin()->first.first > target) break;
      next = items_.begin()->first.first;
    }
    clock_->advanceTo(next);
    n += runPending();
  }
  clock_->advanceTo(target);
  return n + runPending();
}

std::size_t ManualQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (auto& [k, item] : items_)
    if (!(item.cancelled && item.cancelled->load())) ++n;
  return n;
}

}  // namespace kb
