/*
 * Observers are kept by name, in registration order, in a shared state behind one mutex. post
 * copies the list, then looks up each observer again before calling it with the mutex released, so
 * an observer may add, remove or post. A subscription holds the state weakly, so it may outlive
 * its centre.
 */
#include "util/notification_center.h"

#include <algorithm>

namespace kb {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

Subscription NotificationCenter::addObserver(const std::string& name, Observer fn) {
  // Sharing the function lets post copy the list cheaply and keeps a running observer alive when
  // it drops its own subscription.
  auto shared = std::make_shared<Observer>(std::move(fn));
  std::uint64_t id;
  {
    std::lock_guard lock(state_->mutex);
    id = ++state_->next;
    state_->entries[name].push_back({id, shared});
  }
  return Subscription([weak = std::weak_ptr<State>(state_), name, id] {
    auto s = weak.lock();
    if (!s) return;
    std::lock_guard lock(s->mutex);
    auto it = s->entries.find(name);
    if (it == s->entries.end()) return;
    std::erase_if(it->second, [id](const Entry& e) { return e.id == id; });
    // Removing the emptied list keeps unused names from piling up in the map.
    if (it->second.empty()) s->entries.erase(it);
  });
}

void NotificationCenter::post(const std::string& name) {
  std::vector<Entry> now;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->entries.find(name);
    if (it == state_->entries.end()) return;
    now = it->second;
  }
  for (const Entry& e : now) {
    bool still = false;
    {
      std::lock_guard lock(state_->mutex);
      auto it = state_->entries.find(name);
      if (it != state_->entries.end())
        still = std::any_of(it->second.begin(), it->second.end(), [&](const Entry& x) { return x.id == e.id; });
    }
    if (still && *e.fn) (*e.fn)();
  }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->entries.find(name);
  return it == state_->entries.end() ? 0 : it->second.size();
}

}  // namespace kb
