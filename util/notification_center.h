#pragma once
// A synchronous notification centre: `post` calls every observer of a name
// on the posting thread before it returns, in registration order. Dialogs
// use it so that every number field of the key window has written its typed
// value before an OK action that posted "NorvStdDialogWillConfirm" goes on.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/subscription.h"

namespace kb {

class NotificationCenter {
 public:
  using Observer = std::function<void()>;

  // The process's default centre.
  static NotificationCenter& defaultCenter();

  // Observes `name` until the subscription is dropped.
  Subscription addObserver(const std::string& name, Observer fn);
  // Calls the observers of `name` registered now. An observer removed while
  // the post is under way is not called after its removal; one added is not
  // called by this post.
  void post(const std::string& name);
  std::size_t observerCount(const std::string& name) const;

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Observer> fn;
  };
  struct State {
    mutable std::mutex mutex;
    std::map<std::string, std::vector<Entry>> entries;
    std::uint64_t next = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The name the dialog footer's OK posts before its action.
inline constexpr const char* kNorvStdDialogWillConfirm = "NorvStdDialogWillConfirm";

}  // namespace kb
