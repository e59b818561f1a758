/*
 * Records tagged lines in one process-wide, mutex-guarded store, then passes them to the logger.
 */
#include "engine/debug_log.h"

#include <chrono>
#include <deque>
#include <mutex>

#include "util/klogger.h"

namespace engine {
namespace {

struct DebugStore {
  std::mutex mutex;
  std::deque<DebugLine> lines;
  std::string last;
  std::chrono::steady_clock::time_point last_time{};
};

// Deliberately not destroyed, so logging still works while other statics are torn down.
DebugStore& debug_store() {
  static DebugStore* store = new DebugStore;
  return *store;
}

}  // namespace

void norv_debug_log(std::string_view tag, std::string_view message) {
  std::string text = "[" + std::string(tag) + "] " + std::string(message);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(debug_store().mutex);
    DebugStore& s = debug_store();
    // Only the latest line is compared, and a dropped repeat does not renew the time: repeats at
    // 0, 0.6 and 1.2 seconds keep the first and third.
    if (text == s.last && now - s.last_time < std::chrono::seconds(1)) return;
    s.last = text;
    s.last_time = now;
    if (s.lines.size() >= 500) s.lines.pop_front();
    s.lines.push_back({std::string(tag), std::string(message)});
  }
  // Runs after the lock is released, so a slow logger does not block other threads.
  ALog().xdebug(text);
}

std::vector<DebugLine> recentDebugLines() {
  std::lock_guard lock(debug_store().mutex);
  return {debug_store().lines.begin(), debug_store().lines.end()};
}

void clearDebugLines() {
  std::lock_guard lock(debug_store().mutex);
  debug_store().lines.clear();
  debug_store().last.clear();
}

}  // namespace engine
