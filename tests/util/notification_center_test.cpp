/*
 * Checks that posting to a notification centre runs the observers of that name synchronously, in
 * the order they were added, and that each observer lasts as long as its Subscription is left in
 * force. The tests cancel, add and remove observers, also from inside a callback, and cancel a
 * handle whose centre is already destroyed.
 */
#include "util/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NotificationCenterTest, PostCallsEveryObserverOfTheNameBeforeItReturns) {
  kb::NotificationCenter c;
  std::vector<std::string> calls;
  kb::Subscription a = c.addObserver("NorvStdDialogWillConfirm", [&] { calls.push_back("a"); });
  kb::Subscription b = c.addObserver("NorvStdDialogWillConfirm", [&] { calls.push_back("b"); });
  kb::Subscription other = c.addObserver("Other", [&] { calls.push_back("other"); });
  c.post("NorvStdDialogWillConfirm");
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
  a.cancel();
  c.post("NorvStdDialogWillConfirm");
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b"}));
  c.post("Nobody");
  EXPECT_EQ(c.observerCount("NorvStdDialogWillConfirm"), 1u);
}

TEST(NotificationCenterTest, ObserversRemovedOrAddedDuringAPost) {
  kb::NotificationCenter c;
  int second = 0, late = 0;
  // Both handles are declared before the first observer because its callback captures them by
  // reference and uses them during the post.
  kb::Subscription s2, s3;
  // The first observer removes the second and adds a third.
  kb::Subscription s1 = c.addObserver("n", [&] {
    s2.cancel();
    s3 = c.addObserver("n", [&] { ++late; });
  });
  s2 = c.addObserver("n", [&] { ++second; });
  c.post("n");
  EXPECT_EQ(second, 0);
  EXPECT_EQ(late, 0);
  // Without this cancel the next post would run the first observer again, which would assign a new
  // observer over s3.
  s1.cancel();
  c.post("n");
  EXPECT_EQ(late, 1);
}

TEST(NotificationCenterTest, ASubscriptionMayOutliveItsCentre) {
  kb::Subscription s;
  {
    kb::NotificationCenter c;
    s = c.addObserver("n", [] {});
  }
  s.cancel();  // no crash
  SUCCEED();
}

}  // namespace
