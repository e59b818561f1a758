/*
 * Checks the queues and the parallel helpers that run work for the rest of the program. The manual
 * queue moves only when a test advances its fake clock, so its order and times can be compared
 * exactly; the threaded queues are checked through promises, sync calls and destruction. The
 * parallel loops must call each index exactly once, pass an exception on to the caller and still
 * finish the other indices.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "util/main_queue.h"
#include "util/manual_queue.h"
#include "util/serial_queue.h"

using namespace std::chrono_literals;

TEST(ManualQueue, RunsDelayedPostsInTimeOrderAndFifoForEqualTimes) {
  auto clock = std::make_shared<kb::FakeClock>();
  kb::ManualQueue q(clock);
  const auto start = clock->now();
  std::vector<std::string> ran;
  auto record = [&](std::string name) {
    // Records the name with the fake time in whole milliseconds since the start, so one string
    // shows both order and due time.
    return [&, name] { ran.push_back(name + "@" + std::to_string((clock->now() - start) / 1ms)); };
  };
  q.postDelayed(300ms, record("c"));
  q.postDelayed(100ms, record("a1"));
  q.post(record("now"));
  q.postDelayed(100ms, record("a2"));
  q.postDelayed(200ms, [&] {
    ran.push_back("b@200");
    q.post(record("from-b"));         // due at once: runs in this same advance
    q.postDelayed(50ms, record("b+50"));
  });
  EXPECT_EQ(q.runPending(), 1u);
  EXPECT_EQ(ran, std::vector<std::string>{"now@0"});
  EXPECT_EQ(q.advance(99ms), 0u);
  // The clock goes from 99 to 1099 ms and passes a1, a2, b, c and the two posts made by b. Each
  // task sees the clock at its own due time, which is why b+50 is recorded at 250 and runs before
  // c.
  EXPECT_EQ(q.advance(1s), 6u);
  EXPECT_EQ(ran, (std::vector<std::string>{"now@0", "a1@100", "a2@100", "b@200", "from-b@200", "b+50@250", "c@300"}));
  EXPECT_EQ(clock->now() - start, 1099ms);
}

TEST(ManualQueue, CancelledPostNeverRuns) {
  kb::ManualQueue q;
  int ran = 0;
  // The tasks add 1, 10 and 100, so the sum tells which of them ran: 10 means only the second.
  auto t1 = q.postDelayed(10ms, [&] { ran += 1; });
  auto t2 = q.postDelayed(20ms, [&] { ran += 10; });
  auto t3 = q.postDelayed(0ms, [&] { ran += 100; });
  t1.cancel();
  t3.cancel();
  EXPECT_EQ(q.pendingCount(), 1u);
  EXPECT_EQ(q.advance(1h), 1u);
  EXPECT_EQ(ran, 10);
  t2.cancel();  // after it ran: harmless
  EXPECT_TRUE(q.isMainThread());
  std::async(std::launch::async, [&] { EXPECT_FALSE(q.isMainThread()); }).get();
}

TEST(ThreadMainQueue, RunsPostsOnItsThreadAndHonoursCancel) {
  kb::ThreadMainQueue q;
  EXPECT_FALSE(q.isMainThread());
  std::promise<bool> on_main;
  q.post([&] { on_main.set_value(q.isMainThread()); });
  EXPECT_TRUE(on_main.get_future().get());

  std::atomic<int> ran{0};
  // This one would be due 10 ms before the task the test waits for, so it would have had its
  // chance to run by then.
  auto cancelled = q.postDelayed(20ms, [&] { ran += 100; });
  cancelled.cancel();
  std::promise<void> delayed;
  q.postDelayed(30ms, [&] { ran += 1; delayed.set_value(); });
  delayed.get_future().wait();
  q.drain();
  EXPECT_EQ(ran.load(), 1);
}

TEST(MainQueue, CurrentCanBeReplaced) {
  auto manual = std::make_shared<kb::ManualQueue>();
  kb::MainQueue::setCurrent(manual);
  EXPECT_EQ(kb::MainQueue::current(), manual);
  kb::MainQueue::setCurrent(nullptr);
  auto fallback = kb::MainQueue::current();
  EXPECT_NE(fallback, nullptr);
  EXPECT_NE(fallback, manual);
  // The current queue is shared by the whole process, so the test leaves no replacement behind for
  // later tests.
  kb::MainQueue::setCurrent(nullptr);
}

TEST(SerialQueue, RunsInOrderSyncsAndDrainsOnDestruction) {
  std::vector<int> order;
  {
    kb::SerialQueue q("test.serial");
    // The vector needs no lock: the queue runs one task at a time, and the sync call below waits
    // for all the earlier ones before the test reads it.
    for (int i = 0; i < 100; ++i) q.async([&, i] { order.push_back(i); });
    // sync from the queue's own thread runs at once instead of deadlocking.
    q.sync([&] { q.sync([&] { order.push_back(-1); }); });
    EXPECT_EQ(order.size(), 101u);
    EXPECT_EQ(order.back(), -1);
    // The sleeps make it likely that tasks are still waiting when the block ends, so the
    // destructor has to finish them.
    for (int i = 0; i < 50; ++i) q.async([&, i] { std::this_thread::sleep_for(10us); order.push_back(1000 + i); });
  }
  // 100 numbered tasks, the one nested sync and 50 slow tasks make 151; the last slow one pushes
  // 1000 + 49.
  ASSERT_EQ(order.size(), 151u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(order.back(), 1049);
}

TEST(SerialQueue, SyncPassesExceptionsAndQueueMayDieInsideItsOwnTask) {
  kb::SerialQueue q("test.throw");
  EXPECT_THROW(q.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);

  // The task holds its own share of the pointer's holder, so the holder stays valid while the task
  // resets it and destroys the queue from the queue's own thread.
  auto owned = std::make_shared<std::unique_ptr<kb::SerialQueue>>(std::make_unique<kb::SerialQueue>("test.self"));
  std::promise<void> done;
  (*owned)->async([owned, &done] {
    owned->reset();  // the queue is destroyed by its own task
    done.set_value();
  });
  done.get_future().wait();
}

TEST(ParallelFor, VisitsEveryIndexOnceAndRethrows) {
  for (std::size_t n : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> hits(n);
    kb::parallel_for(n, [&](std::size_t i) { hits[i]++; });
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(hits[i].load(), 1) << n << " " << i;
  }
  std::atomic<int> calls{0};
  EXPECT_THROW(kb::parallel_for(64, [&](std::size_t i) {
    calls++;
    if (i == 13) throw std::logic_error("13");
  }), std::logic_error);
  // The exception at index 13 does not cut the loop short; it reaches the caller after all 64
  // calls were made.
  EXPECT_EQ(calls.load(), 64);
}

TEST(WorkerPool, RunsEveryIndexOnceRethrowsAndNestsInline) {
  kb::WorkerPool pool(4);
  EXPECT_EQ(pool.size(), 4u);
  // Many calls in a row on the same parked threads.
  for (std::size_t round = 0; round < 300; ++round) {
    // The sizes cycle through 0, 17, 34 up to 136, so empty runs alternate with runs larger than
    // the pool.
    const std::size_t n = round % 9 * 17;
    std::vector<std::atomic<int>> hits(n);
    pool.run(n, [&](std::size_t i) { hits[i]++; });
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << round << " " << i;
  }
  std::atomic<int> calls{0};
  EXPECT_THROW(pool.run(64, [&](std::size_t i) {
    calls++;
    if (i == 13) throw std::logic_error("13");
  }), std::logic_error);
  EXPECT_EQ(calls.load(), 64);
  // A call from inside a call runs on the thread that makes it.
  std::atomic<int> inner{0};
  pool.run(8, [&](std::size_t) {
    const auto self = std::this_thread::get_id();
    pool.run(4, [&](std::size_t) {
      EXPECT_EQ(std::this_thread::get_id(), self);
      inner++;
    });
  });
  // 8 outer calls times 4 inner calls.
  EXPECT_EQ(inner.load(), 32);
  // Callers on two threads take turns.
  std::atomic<int> total{0};
  auto caller = [&] {
    for (int k = 0; k < 50; ++k) pool.run(10, [&](std::size_t) { total++; });
  };
  std::thread a(caller), b(caller);
  a.join();
  b.join();
  // 2 threads times 50 runs times 10 indices; a lost or repeated call would change the sum.
  EXPECT_EQ(total.load(), 1000);

  kb::WorkerPool alone(1);
  EXPECT_EQ(alone.size(), 1u);
  const auto self = std::this_thread::get_id();
  alone.run(5, [&](std::size_t) { EXPECT_EQ(std::this_thread::get_id(), self); });
}
