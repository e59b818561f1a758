#pragma once
// Cancellation of long work. Whoever starts an interactive operation (a
// boolean over many shapes, an offset, a stroke outline, a render) holds a
// CancelToken and installs it for the working thread with a CancelScope; the
// engines poll cancel_requested() at their natural steps (between the
// elements of a render, between the stages and runs of a path operation) and
// give up cleanly: path operations fail and leave their output untouched, a
// render stops drawing and says so in its statistics, a model operation rolls
// back. Copies of a token share one flag, so another thread (the one that
// shows the progress and the Cancel button) cancels through its own copy.
// Polling costs a thread-local read and an atomic load; without a scope it
// answers false, so code that nobody cancels runs as before.
#include <atomic>
#include <memory>

namespace kb {

namespace detail {
// What copies of one token share.
struct CancelState {
  std::atomic<bool> cancelled{false};
  std::atomic<long long> polls_left{-1};  // -1: not counting
};
}  // namespace detail

class CancelToken {
 public:
  CancelToken();

  // Asks every operation running under this token (or a copy) to stop.
  void cancel() const noexcept;
  bool cancelled() const noexcept;

  // Testing seam: the token cancels itself at its `polls`-th poll through
  // cancel_requested(), so a test can stop an operation at a chosen step
  // without racing a second thread.
  void cancel_after_polls(long long polls) const noexcept;

 private:
  friend class CancelScope;
  std::shared_ptr<detail::CancelState> state_;
};

// Installs a token for the current thread until the scope ends (scopes nest:
// the previous token comes back).
class CancelScope {
 public:
  explicit CancelScope(const CancelToken& token) noexcept;
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  std::shared_ptr<detail::CancelState> state_;
  detail::CancelState* previous_;
};

// Whether the current thread's operation has been asked to stop; false when
// no token is installed.
bool cancel_requested() noexcept;

// The reason text operations give when they stop on request.
inline constexpr const char* kCancelledReason = "cancelled";

}  // namespace kb
