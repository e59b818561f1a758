/*
 * Passes a stop request to deeply nested code through a thread-local pointer, which CancelScope
 * sets and cancel_requested() reads.
 */
#include "util/cancel_token.h"

namespace kb {

namespace {
thread_local detail::CancelState* t_current_cancel_state = nullptr;
}  // namespace

CancelToken::CancelToken() : state_(std::make_shared<detail::CancelState>()) {}

// Relaxed order is enough because the flag publishes no other data.
void CancelToken::cancel() const noexcept { state_->cancelled.store(true, std::memory_order_relaxed); }

bool CancelToken::cancelled() const noexcept { return state_->cancelled.load(std::memory_order_relaxed); }

void CancelToken::cancel_after_polls(long long polls) const noexcept {
  if (polls <= 0) {
    cancel();
    return;
  }
  state_->polls_left.store(polls, std::memory_order_relaxed);
}

// Shares ownership of the state, so the token may be destroyed before the scope.
CancelScope::CancelScope(const CancelToken& token) noexcept
    : state_(token.state_), previous_(t_current_cancel_state) {
  t_current_cancel_state = state_.get();
}

CancelScope::~CancelScope() { t_current_cancel_state = previous_; }

bool cancel_requested() noexcept {
  detail::CancelState* s = t_current_cancel_state;
  if (s == nullptr) return false;
  // fetch_sub returns the old count, so a count of 3 cancels on the third poll.
  if (s->polls_left.load(std::memory_order_relaxed) > 0 &&
      s->polls_left.fetch_sub(1, std::memory_order_relaxed) == 1) {
    s->cancelled.store(true, std::memory_order_relaxed);
  }
  return s->cancelled.load(std::memory_order_relaxed);
}

}  // namespace kb
