#pragma once
// An observable value: subscribers get the current value at once, then every
// published change. Meant for one thread (the main thread for view models).
#include <utility>

#include "util/subscription.h"

namespace kb {

template <class T>
class Published {
 public:
  Published() = default;
  explicit Published(T initial) : value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  // Calls fn with the current value before returning, then on every publish.
  Subscription subscribe(typename Signal<T>::Fn fn) {
    fn(value_);
    return changed_.subscribe(std::move(fn));
  }

  // Stores and publishes, whether or not the value changed.
  void set(T v) {
    will_change_.emit();
    value_ = std::move(v);
    changed_.emit(value_);
  }

  // Stores and publishes only when the value differs; returns whether it did.
  bool setIfChanged(T v) {
    if (value_ == v) return false;
    set(std::move(v));
    return true;
  }

  // Called before every store, with the old value still in place.
  Subscription subscribeWillChange(std::function<void()> fn) {
    return will_change_.subscribe([f = std::move(fn)] { f(); });
  }

 private:
  T value_{};
  Signal<T> changed_;
  Signal<> will_change_;
};

}  // namespace kb
