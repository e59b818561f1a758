#pragma once
// Observer registration handles shared by Published, Signal and Defaults.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kb {

// Owns one registration; dropping or cancelling it unsubscribes. Safe to
// outlive the object it was registered with.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }
  // Keeps the registration for as long as the observed object lives.
  void detach() { cancel_ = nullptr; }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// A list of observers that may be called from any thread. Observers run on the
// emitting thread, outside the list's lock, in registration order; one removed
// while an emission is under way is not called after its removal returns on
// that same thread.
template <class... Args>
class Signal {
 public:
  using Fn = std::function<void(const Args&...)>;

  Signal() : state_(std::make_shared<State>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  Subscription subscribe(Fn fn) {
    auto entry = std::make_shared<Entry>(Entry{std::move(fn), true});
    std::uint64_t id;
    {
      std::lock_guard lock(state_->mutex);
      id = ++state_->next_id;
      state_->entries.push_back({id, entry});
    }
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto s = weak.lock()) s->remove(id);
    });
  }

  void emit(const Args&... args) const {
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
      std::lock_guard lock(state_->mutex);
      snapshot.reserve(state_->entries.size());
      for (auto& [id, e] : state_->entries) snapshot.push_back(e);
    }
    for (auto& e : snapshot)
      if (e->live) e->fn(args...);
  }

  std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
  }

 private:
  struct Entry {
    Fn fn;
    bool live;
  };
  struct State {
    std::mutex mutex;
    std::uint64_t next_id = 0;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Entry>>> entries;
    void remove(std::uint64_t id) {
      std::lock_guard lock(mutex);
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first == id) {
          it->second->live = false;
          entries.erase(it);
          return;
        }
      }
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace kb
