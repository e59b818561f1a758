/*
 * Decides whether a review request is due and makes it through a web link, a block in the config
 * or the review store. The date compared with the clock is either the verified purchase date or
 * the recorded first launch plus days_to_ask; both routes end in askForReviewBasedOnInstallDate.
 * The store and clock are process-wide and are copied out under g_mutex, so calls on them run
 * without the lock. The view modifier enters the same path with its own request action as the
 * block.
 */
#include "util/review.h"

#include <cerrno>
#include <ctime>
#include <mutex>

#include "util/defaults.h"
#include "util/kb_error.h"
#include "util/klogger.h"
#include "util/main_queue.h"
#include "util/queue_util.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<KBReviewStore> g_store;
// Null means the system clock.
std::shared_ptr<kb::Clock> g_clock;

kb::WallTime now() {
  std::shared_ptr<kb::Clock> c;
  {
    std::lock_guard lock(g_mutex);
    c = g_clock;
  }
  return (c ? c : kb::Clock::system())->wallNow();
}

// A link is only opened when it is one: no white space or control bytes.
bool looks_like_url(const std::string& s) {
  // As signed values, bytes above 0x7f could be negative and would be refused by the first test.
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7f) return false;
  return s.find("://") != std::string::npos;
}

}  // namespace

std::optional<kb::WallTime> KBStubReviewStore::verifiedOriginalPurchaseDate() {
  // askForReviewIfNeeded catches this and counts days from the first launch instead.
  if (purchase_record_fails) throw kb::PlatformError("KBReviewStore", 1, "no transaction record");
  return purchase_date;
}

std::shared_ptr<KBReviewStore> KBReview::store() {
  std::lock_guard lock(g_mutex);
  // A stub is also made after setStore has been given null.
  if (!g_store) g_store = std::make_shared<KBStubReviewStore>();
  return g_store;
}

void KBReview::setStore(std::shared_ptr<KBReviewStore> s) {
  std::lock_guard lock(g_mutex);
  g_store = std::move(s);
}

void KBReview::setClock(std::shared_ptr<kb::Clock> c) {
  std::lock_guard lock(g_mutex);
  g_clock = std::move(c);
}

std::optional<kb::WallTime> kb_add_days(kb::WallTime t, int days) {
  const auto since = t.time_since_epoch();
  // Rounding down keeps the remainder non-negative before the epoch: -1.5 s splits into -2 s and
  // 0.5 s, and the 0.5 s is added back at the end.
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return std::nullopt;
  // mktime carries an overlong day into the next month: 30 January plus 3 days is day 33, which
  // becomes 2 February. The sum is made in a wider type and bounded so that it fits tm_mday.
  long long mday = static_cast<long long>(tm.tm_mday) + days;
  if (mday > 2000000000LL || mday < -2000000000LL) return std::nullopt;
  tm.tm_mday = static_cast<int>(mday);
  tm.tm_isdst = -1;  // let the zone decide across daylight-saving changes
  // The result -1 is also a valid time, one second before the epoch, so errno has to tell a
  // failure apart.
  errno = 0;
  std::time_t out = std::mktime(&tm);
  if (out == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return kb::WallTime(std::chrono::duration_cast<kb::WallTime::duration>(std::chrono::seconds(out) + (since - secs)));
}

void KBReview::askForReviewIfNeeded(KBReviewConfig& config) {
  const kb::WallTime t = now();
  // The web route is tested first, so use_storekit_for_launch_date has no effect with it.
  if (config.use_write_review_web) {
    askForReviewClassic(t, config);
    return;
  }
  if (config.use_storekit_for_launch_date) {
    std::optional<kb::WallTime> installed;
    try {
      installed = getAppInstallDate();
    } catch (...) {
      installed.reset();  // no record: count days instead
    }
    if (installed) {
      // A verified installation is due at once: days_to_ask is not added here.
      askForReviewBasedOnInstallDate(*installed, config);
    } else {
      askForReviewClassic(t, config);
    }
    return;
  }
  askForReviewClassic(t, config);
}

void KBReview::askForReviewClassic(kb::WallTime date, KBReviewConfig& config) {
  auto defaults = kb::Defaults::standard();
  // The date is written only when the key is absent, so later calls keep counting from the first
  // one, and a value of another type is not overwritten.
  if (!defaults->contains(kFirstLaunchDateKey)) {
    if (auto st = defaults->setDate(kFirstLaunchDateKey, date); !st)
      ALog().generic_log("cannot record the first launch date: " + st.error().message, klog_level::warning);
  }
  auto first = defaults->dateValue(kFirstLaunchDateKey);
  if (!first) return;  // not a date: stop, and leave it in place
  // With days_to_ask at 3 and a first launch on Monday at 10:00, asking starts on Thursday at
  // 10:00 local time.
  auto due = kb_add_days(*first, config.days_to_ask);
  if (!due) return;
  askForReviewBasedOnInstallDate(*due, config);
}

void KBReview::askForReviewBasedOnInstallDate(kb::WallTime date, KBReviewConfig& config) {
  if (now() < date) return;
  if (config.use_write_review_web) {
    if (!config.app_store_id) throw KBGenericError::errorWithMessage("missing app_store_id in config");
    openAppStoreForReview(*config.app_store_id);
    return;
  }
  // The block takes the place of the store's request and is posted even from the main thread,
  // whereas kb_mt would run it in place.
  if (config.swuiftui_ask_block) {
    kb::MainQueue::current()->post(config.swuiftui_ask_block);
    return;
  }
  auto s = store();
  // The captured pointer keeps this store alive if setStore replaces it before the block runs.
  KBQueueUtil::kb_mt([s] { s->requestReview(); });
}

std::optional<kb::WallTime> KBReview::getAppInstallDate() { return store()->verifiedOriginalPurchaseDate(); }

void KBReview::openAppStoreForReview(const std::string& app_id) {
  std::string link = std::string(kAppPageLink) + app_id + "?action=write-review";
  // An id containing a space or control byte makes the link fail this test, and nothing is opened.
  if (!looks_like_url(link)) return;
  auto s = store();
  KBQueueUtil::kb_mt([s, link] { s->openURL(link); });
}

void KBReviewRequestModifier::onAppear() const {
  // The posted block uses copies because the modifier may be gone when it runs.
  auto cfg = config;
  auto action = _requestReview;
  kb::MainQueue::current()->post([cfg, action] {
    if (!cfg) return;
    // Must be set before asking, since that is when the config is read. The wrapper is non-empty
    // even if the action is empty, so the store's own request is not used.
    cfg->swuiftui_ask_block = [action] {
      if (action) action();
    };
    // Errors such as a missing app_store_id are logged here so that they do not escape into the
    // main queue.
    try {
      KBReview::askForReviewIfNeeded(*cfg);
    } catch (const std::exception& e) {
      ALog().generic_log("Error in asking for review: " + kb_error_text(e), klog_level::error);
    }
  });
}

KBReviewRequestModifier kb_requestReviewIfNeeded(std::shared_ptr<KBReviewConfig> config,
                                                 std::function<void()> request_review) {
  return KBReviewRequestModifier{std::move(request_review), std::move(config)};
}
