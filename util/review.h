#pragma once
// Asks the user to rate the application once enough days have passed since
// its first use. The store itself sits behind KBReviewStore; Linux has no
// store review request, so the installed store does nothing by default.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/clock.h"

class KBReviewConfig {
 public:
  KBReviewConfig() = default;
  KBReviewConfig(int days_to_ask, bool use_storekit_for_launch_date, bool use_write_review_web,
                 std::optional<std::string> app_store_id, std::shared_ptr<void> scene)
      : days_to_ask(days_to_ask),
        use_storekit_for_launch_date(use_storekit_for_launch_date),
        use_write_review_web(use_write_review_web),
        app_store_id(std::move(app_store_id)),
        scene(std::move(scene)) {}

  int days_to_ask = 7;
  bool use_storekit_for_launch_date = true;
  bool use_write_review_web = false;
  std::optional<std::string> app_store_id;
  std::shared_ptr<void> scene;  // never read here
  // When set, called (on the main queue) instead of the store's review request.
  std::function<void()> swuiftui_ask_block;
};

// What the prompt needs of an app store.
class KBReviewStore {
 public:
  virtual ~KBReviewStore() = default;
  // The application's first purchase date when the store has a verified
  // transaction record for it; none otherwise. May throw.
  virtual std::optional<kb::WallTime> verifiedOriginalPurchaseDate() = 0;
  // The store's own review request.
  virtual void requestReview() = 0;
  // Opens url with the desktop's default handler.
  virtual void openURL(const std::string& url) = 0;
};

// Stands in where there is no store: no purchase record, and requests are
// only counted.
class KBStubReviewStore : public KBReviewStore {
 public:
  std::optional<kb::WallTime> verifiedOriginalPurchaseDate() override;
  void requestReview() override { ++review_requests; }
  void openURL(const std::string& url) override { opened_urls.push_back(url); }

  std::optional<kb::WallTime> purchase_date;  // what the record says, if any
  bool purchase_record_fails = false;          // make the record throw
  int review_requests = 0;
  std::vector<std::string> opened_urls;
};

class KBReview {
 public:
  static constexpr const char* kFirstLaunchDateKey = "FirstLaunchDate";
  // The store's app page; the identifier is appended directly.
  static constexpr const char* kAppPageLink = "https://flathub.org/apps/";

  // Decides and asks. Throws KBGenericError "missing app_store_id in config"
  // when the write-review page is wanted without an identifier.
  static void askForReviewIfNeeded(KBReviewConfig& config);
  // Records the first use (once, in the "FirstLaunchDate" setting) and asks
  // once days_to_ask days have passed since it.
  static void askForReviewClassic(kb::WallTime now, KBReviewConfig& config);
  // Asks when date has been reached.
  static void askForReviewBasedOnInstallDate(kb::WallTime date, KBReviewConfig& config);
  static std::optional<kb::WallTime> getAppInstallDate();
  static void openAppStoreForReview(const std::string& app_id);

  // The store in use (a KBStubReviewStore until one is installed).
  static std::shared_ptr<KBReviewStore> store();
  static void setStore(std::shared_ptr<KBReviewStore> s);
  // The clock that says what "now" is (the system clock by default).
  static void setClock(std::shared_ptr<kb::Clock> c);
};

// Adds days calendar days in the local time zone; none when the result does
// not exist.
std::optional<kb::WallTime> kb_add_days(kb::WallTime t, int days);

// Runs the review decision each time a view comes on screen: sets the
// config's ask block to the view's review action, then decides, logging
// failures.
struct KBReviewRequestModifier {
  std::function<void()> _requestReview;
  std::shared_ptr<KBReviewConfig> config;

  // Schedules the decision on the main queue.
  void onAppear() const;
};

KBReviewRequestModifier kb_requestReviewIfNeeded(std::shared_ptr<KBReviewConfig> config,
                                                 std::function<void()> request_review);
