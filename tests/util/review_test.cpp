/*
 * Checks when and how the program asks the user for a review. A decision reads the store's
 * purchase record or, failing that, counts days from a stored first launch date, and then requests
 * a review, opens a web page or calls a block supplied by the caller. The fixture replaces the
 * defaults, store, clock and main queue, so time passes only when a test says so. What a decision
 * hands to the main queue takes effect only once that queue is run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/test_support.h"
#include "util/defaults.h"
#include "util/kb_error.h"
#include "util/manual_queue.h"
#include "util/paths.h"
#include "util/review.h"
#include "util/unified_log.h"

using namespace std::chrono_literals;
using tavelle::test::TempDir;

namespace {

// Gives each test its own defaults file, stub store, fake clock and manual queue, and installs
// them in the process-wide slots that the review code reads.
class KBReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(defaults);
    KBReview::setStore(store);
    KBReview::setClock(clock);
    kb::MainQueue::setCurrent(queue);
  }
  // Clears the slots again; otherwise later tests in the same process would keep using this test's
  // objects.
  void TearDown() override {
    kb::Defaults::setStandard(nullptr);
    KBReview::setStore(nullptr);
    KBReview::setClock(nullptr);
    kb::MainQueue::setCurrent(nullptr);
  }

  // Decides, then lets the main queue run what the decision scheduled.
  void decide(KBReviewConfig& config) {
    KBReview::askForReviewIfNeeded(config);
    queue->runPending();
  }
  // The extra second carries the clock past the exact day boundary, and it adds up: 6 days and
  // then 1 day give 7 days and 2 seconds.
  void passDays(int days) { clock->advance(std::chrono::hours(24) * days + 1s); }

  // The order of these members matters, since they are initialised from top to bottom: the root
  // and the defaults file need the directory, and the queue needs the clock.
  TempDir dir;
  kb::ScopedPathsRoot root{dir.path()};
  std::shared_ptr<kb::Defaults> defaults = std::make_shared<kb::Defaults>(dir / "defaults.json");
  std::shared_ptr<KBStubReviewStore> store = std::make_shared<KBStubReviewStore>();
  std::shared_ptr<kb::FakeClock> clock = std::make_shared<kb::FakeClock>();
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>(clock);
};

}  // namespace

TEST_F(KBReviewTest, CountsSevenDaysFromFirstUseWithoutStoreRecord) {
  KBReviewConfig config;
  decide(config);
  ASSERT_TRUE(defaults->dateValue("FirstLaunchDate"));
  EXPECT_EQ(*defaults->dateValue("FirstLaunchDate"), clock->wallNow());
  EXPECT_EQ(store->review_requests, 0);
  passDays(6);
  decide(config);
  EXPECT_EQ(store->review_requests, 0);
  passDays(1);
  decide(config);
  EXPECT_EQ(store->review_requests, 1);
  decide(config);  // nothing records that it asked
  EXPECT_EQ(store->review_requests, 2);
}

TEST_F(KBReviewTest, VerifiedStoreRecordAsksAtOnceFailingRecordCountsDays) {
  KBReviewConfig config;
  // The purchase is only an hour old, yet the request comes at once: with a valid record the seven
  // days are not counted and no first launch date is written.
  store->purchase_date = clock->wallNow() - 1h;
  decide(config);
  EXPECT_EQ(store->review_requests, 1);
  EXPECT_FALSE(defaults->contains("FirstLaunchDate"));

  store->purchase_date.reset();
  store->purchase_record_fails = true;
  // The failing record falls back to counting days, which starts now, so the number of requests
  // stays at 1.
  decide(config);
  EXPECT_EQ(store->review_requests, 1);
  EXPECT_TRUE(defaults->contains("FirstLaunchDate"));
}

TEST_F(KBReviewTest, ZeroDaysAsksAtFirstDecision) {
  KBReviewConfig config(0, false, false, std::nullopt, nullptr);
  decide(config);
  EXPECT_EQ(store->review_requests, 1);
}

TEST_F(KBReviewTest, WriteReviewPageNeedsAnIdOnlyOnceDue) {
  KBReviewConfig config(7, true, true, std::nullopt, nullptr);
  // The missing id goes unnoticed while the review is not yet due, because it is needed only to
  // build the page address.
  EXPECT_NO_THROW(decide(config));
  passDays(7);
  try {
    decide(config);
    FAIL() << "no error";
  } catch (const KBGenericError& e) {
    EXPECT_EQ(e.errorDescription(), "missing app_store_id in config");
  }
  config.app_store_id = "org.tavelle.Tavelle";
  decide(config);
  ASSERT_EQ(store->opened_urls.size(), 1u);
  EXPECT_EQ(store->opened_urls[0], "https://flathub.org/apps/org.tavelle.Tavelle?action=write-review");
  EXPECT_EQ(store->review_requests, 0);
}

TEST_F(KBReviewTest, AskBlockReplacesStoreRequest) {
  KBReviewConfig config(0, false, false, std::nullopt, nullptr);
  int asked = 0;
  config.swuiftui_ask_block = [&] { ++asked; };
  // Called directly and not through decide(), which would run the queue before the test could see
  // that the block is still waiting.
  KBReview::askForReviewIfNeeded(config);
  EXPECT_EQ(asked, 0);  // handed to the main queue
  queue->runPending();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(store->review_requests, 0);
}

TEST_F(KBReviewTest, FirstLaunchDateThatIsNotADateStopsSilently) {
  ASSERT_TRUE(defaults->setString("FirstLaunchDate", "yesterday").ok());
  KBReviewConfig config(0, false, false, std::nullopt, nullptr);
  decide(config);
  EXPECT_EQ(store->review_requests, 0);
  // The unreadable value is left as it was and not replaced by a new date, so even a wait of zero
  // days leads to no request.
  EXPECT_EQ(defaults->stringValue("FirstLaunchDate"), "yesterday");
}

TEST_F(KBReviewTest, ModifierSetsBlockAndLogsFailures) {
  auto config = std::make_shared<KBReviewConfig>(0, false, false, std::nullopt, nullptr);
  int actions = 0;
  auto modifier = kb_requestReviewIfNeeded(config, [&] { ++actions; });
  modifier.onAppear();
  EXPECT_EQ(actions, 0);
  queue->runPending();
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(store->review_requests, 0);

  // The web page is now chosen but no id is set, so the decision fails. onAppear() does not let
  // the error out; it writes it to the log.
  config->use_write_review_web = true;
  kb_requestReviewIfNeeded(config, [&] { ++actions; }).onAppear();
  queue->runPending();
  bool logged = false;
  for (auto& e : kb::UnifiedLog::shared().entries().value())
    if (e.composedMessage == "ERR Error in asking for review: errorWithMessage(\"missing app_store_id in config\")")
      logged = true;
  EXPECT_TRUE(logged);
}

TEST(KBAddDays, CalendarDays) {
  const kb::WallTime t{std::chrono::seconds(1704067200)};
  EXPECT_EQ(kb_add_days(t, 0), t);
  auto week = kb_add_days(t, 7);
  ASSERT_TRUE(week);
  // Within an hour of 7 x 24 hours (daylight-saving changes move it by one).
  EXPECT_LE(std::chrono::abs(*week - t - std::chrono::hours(24 * 7)), std::chrono::hours(1));
  // This many days is over five million years; a date that far away gives no value instead of a
  // wrapped one.
  EXPECT_FALSE(kb_add_days(t, 2000000000));
}
