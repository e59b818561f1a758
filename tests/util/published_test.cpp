/*
 * Checks the observable value holder and the result type. A subscriber is called once with the
 * current value, then on each assignment, while will-change observers run before the new value is
 * stored. The tests also cover cancelling during a publish, a subscription that outlives its
 * source, and results that hold either a value or an error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "util/published.h"
#include "util/result.h"

TEST(Published, SubscribeGetsCurrentValueThenEveryAssignment) {
  kb::Published<int> p(1);
  std::vector<int> seen;
  auto sub = p.subscribe([&](const int& v) { seen.push_back(v); });
  p.set(2);
  p.set(2);              // publishes again on plain assignment
  EXPECT_FALSE(p.setIfChanged(2));
  EXPECT_TRUE(p.setIfChanged(3));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 3}));
  sub.cancel();
  p.set(4);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(p.get(), 4);
}

TEST(Published, WillChangeSeesOldValueAndSubscriptionMayOutliveIt) {
  // Declared outside the block, like the log, so that both outlive the value they are connected
  // to.
  kb::Subscription late;
  std::vector<std::string> log;
  {
    kb::Published<std::string> p("a");
    auto w = p.subscribeWillChange([&] { log.push_back("will:" + p.get()); });
    late = p.subscribe([&](const std::string& v) { log.push_back("now:" + v); });
    p.set("b");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"now:a", "will:a", "now:b"}));
  late.cancel();  // the Published is gone: must be harmless
}

TEST(Published, UnsubscribingDuringPublishStopsLaterCalls) {
  kb::Published<int> p(0);
  kb::Subscription second;
  int second_calls = 0;
  auto first = p.subscribe([&](const int& v) {
    // Subscribing calls this at once with 0, while the second handle is still empty; the check
    // leaves the cancel to the publish of 1. The first subscriber runs before the second, so the
    // second misses that publish.
    if (v == 1) second.cancel();
  });
  second = p.subscribe([&](const int&) { ++second_calls; });
  p.set(1);
  EXPECT_EQ(second_calls, 1);  // only the immediate call at subscription
}

TEST(Result, HoldsValueOrError) {
  kb::Result<std::string> good = std::string("x");
  kb::Result<std::string> bad = kb::make_error("nope", 5);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, "x");
  EXPECT_EQ(good->size(), 1u);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "nope");
  EXPECT_EQ(bad.error().code, 5);
  EXPECT_EQ(bad.value_or("fallback"), "fallback");
  kb::Status s;
  EXPECT_TRUE(s.ok());
  s = kb::make_error("e");
  EXPECT_FALSE(s.ok());
}
