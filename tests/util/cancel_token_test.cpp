/*
 * Checks that cancel_requested asks the token of the innermost CancelScope on the calling thread,
 * and reports false when there is none. Leaving a scope brings the one around it back.
 */
#include "util/cancel_token.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CancelToken, OnlyTheInstalledTokenIsPolledAndScopesNest) {
  EXPECT_FALSE(kb::cancel_requested()) << "no scope: nothing is ever cancelled";
  kb::CancelToken outer;
  kb::CancelToken inner;
  outer.cancel();
  {
    kb::CancelScope a(outer);
    EXPECT_TRUE(kb::cancel_requested());
    {
      kb::CancelScope b(inner);
      // The outer token is already cancelled, but the inner scope hides it completely; the two are
      // not combined.
      EXPECT_FALSE(kb::cancel_requested());
      inner.cancel();
      EXPECT_TRUE(kb::cancel_requested());
    }
    EXPECT_TRUE(kb::cancel_requested());
  }
  EXPECT_FALSE(kb::cancel_requested());
}

TEST(CancelToken, ACopyOnAnotherThreadCancelsTheWork) {
  kb::CancelToken token;
  kb::CancelScope scope(token);
  EXPECT_FALSE(kb::cancel_requested());
  // The lambda holds a copy, so copies must share one state for the waiting thread to notice.
  std::thread canceller([copy = token] { copy.cancel(); });
  canceller.join();
  EXPECT_TRUE(kb::cancel_requested());
  // The scope is per thread: the other thread's work was never under it.
  bool seen_elsewhere = true;
  std::thread other([&] { seen_elsewhere = kb::cancel_requested(); });
  other.join();
  EXPECT_FALSE(seen_elsewhere);
}

TEST(CancelToken, CancelAfterPollsStopsAtTheChosenPoll) {
  kb::CancelToken token;
  // Polls are counted: the first two say no, the third says yes, and it stays that way.
  token.cancel_after_polls(3);
  kb::CancelScope scope(token);
  EXPECT_FALSE(kb::cancel_requested());
  EXPECT_FALSE(kb::cancel_requested());
  EXPECT_TRUE(kb::cancel_requested());
  EXPECT_TRUE(kb::cancel_requested());
  EXPECT_TRUE(token.cancelled());
  kb::CancelToken now;
  now.cancel_after_polls(0);
  EXPECT_TRUE(now.cancelled());
}

}  // namespace
