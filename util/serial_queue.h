#pragma once
// A serial queue: one worker thread runs the submitted work in order.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// parallel_for on threads that stay parked between calls: for work that comes
// often in pieces of a millisecond or two, where starting a thread per call
// (some 50 µs each) would eat much of the gain. Calls from several threads
// take turns; a call made from inside fn runs inline.
class WorkerPool {
 public:
  // threads counts the caller's thread too: 0 is one per core, 1 none extra.
  explicit WorkerPool(std::size_t threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Calls fn(i) for every i in [0, n) and returns once all calls are done; the
  // first exception thrown by a call is rethrown here after the others finish.
  void run(std::size_t n, const std::function<void(std::size_t)>& fn);
  // The threads that share a call, the caller's included.
  std::size_t size() const { return threads_.size() + 1; }

 private:
  struct Job;
  struct State;
  static void loop(State& state);
  static void work_on(Job& job, State& state);

  std::unique_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace kb
