/*
 * Keeps the current error and its alert flag in step, and merges the change announcements of both
 * into one signal.
 */
#include "util/kb_error_vm.h"

#include "util/kb_error.h"
#include "util/klogger.h"
#include "util/main_queue.h"

std::shared_ptr<KBErrorVM> KBErrorVM::create() {
  // make_shared needs a public constructor, which this local subclass supplies for the protected
  // one.
  struct Made : KBErrorVM {};
  return std::make_shared<Made>();
}

KBErrorVM::KBErrorVM() {
  forward_error_ = current_error_.subscribeWillChange([this] { will_change_.emit(); });
  forward_alert_ = show_error_alert_.subscribeWillChange([this] { will_change_.emit(); });
}

void KBErrorVM::setCurrentError(std::exception_ptr e) {
  // Read before the move below, which leaves e empty.
  const bool has_error = static_cast<bool>(e);
  current_error_.set(std::move(e));
  show_error_alert_.set(has_error);
}

std::string KBErrorVM::errorMessage() const {
  std::string out = "An unknown error occurred \n ";
  if (auto e = current_error_.get()) out += kb_localized_description(e);
  return out;
}

void KBErrorVM::handleError(std::exception_ptr e) {
  if (!e) return;
  // A queued task must not keep the view model alive; the error is logged even if it has gone.
  std::weak_ptr<KBErrorVM> weak = weak_from_this();
  kb::MainQueue::current()->post([weak, e] {
    ALog().generic_log("handleError " + kb_error_text(e), klog_level::error);
    if (auto self = weak.lock()) self->setCurrentError(e);
  });
}

void KBErrorVM::clearError() {
  setCurrentError(nullptr);
  setShowErrorAlert(false);
}
