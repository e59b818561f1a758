#pragma once
// The error shown to the user: a view observes currentError and
// showErrorAlert and presents errorMessage in an alert.
#include <exception>
#include <memory>
#include <string>

#include "util/published.h"
#include "util/subscription.h"

class KBErrorVM : public std::enable_shared_from_this<KBErrorVM> {
 public:
  // Both fields start empty: no error, no alert.
  static std::shared_ptr<KBErrorVM> create();
  virtual ~KBErrorVM() = default;

  std::exception_ptr currentError() const { return current_error_.get(); }
  // Stores the error (null for none) and sets showErrorAlert to whether one
  // is stored. Main thread.
  virtual void setCurrentError(std::exception_ptr e);
  kb::Published<std::exception_ptr>& currentErrorPublisher() { return current_error_; }

  // "An unknown error occurred \n " followed by the current error's
  // description, or by nothing.
  virtual std::string errorMessage() const;

  bool showErrorAlert() const { return show_error_alert_.get(); }
  virtual void setShowErrorAlert(bool v) { show_error_alert_.set(v); }
  kb::Published<bool>& showErrorAlertPublisher() { return show_error_alert_; }

  // Announced before any published field changes.
  kb::Signal<>& objectWillChange() { return will_change_; }

  // From any thread: logs the error and makes it current on the main queue,
  // later, even when called on the main thread. Null does nothing.
  virtual void handleError(std::exception_ptr e);
  // Main thread: no error, no alert.
  virtual void clearError();

 protected:
  KBErrorVM();

 private:
  kb::Signal<> will_change_;
  kb::Published<std::exception_ptr> current_error_;
  kb::Published<bool> show_error_alert_{false};
  kb::Subscription forward_error_, forward_alert_;
};
