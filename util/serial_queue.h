#pragma once
// A serial queue: one worker thread runs the submitted work in order.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kb {

class SerialQueue {
 public:
  using Task = std::function<void()>;

  explicit SerialQueue(std::string label);
  // Runs all work already submitted, then stops the worker. When the last
  // owner lets go from inside one of the queue's own tasks, the worker finishes
  // the remaining work by itself.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(Task fn);
  // Runs fn on the queue and waits for it. Called from the queue's own
  // thread it runs fn at once rather than deadlocking.
  void sync(const Task& fn);
  // Waits until everything submitted so far has run.
  void flush() { sync([] {}); }
  bool isCurrent() const;
  const std::string& label() const { return label_; }

 private:
  struct State;
  static void loop(std::shared_ptr<State> state);

  std::string label_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Calls fn(i) for every i in [0, n) across the machine's cores and returns once
// all calls are done. The first exception thrown by a call is rethrown here
// after the others finish.
void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn);

}  // namespace kb
