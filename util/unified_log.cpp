/*
 * Keeps a bounded list of timestamped records in memory and copies each one to standard error
 * while echoing is on. One mutex guards the clock, the list and the switches, but the output
 * itself happens outside it.
 */
#include "util/unified_log.h"

#include <unistd.h>

#include <algorithm>

namespace kb {

// A capacity of 0 becomes 1, so the record just written survives the trimming in write().
UnifiedLog::UnifiedLog(std::shared_ptr<Clock> clock, std::size_t capacity)
    : clock_(std::move(clock)), capacity_(std::max<std::size_t>(1, capacity)) {}

UnifiedLog& UnifiedLog::shared() {
  // Never destroyed: logging from other static destructors stays safe.
  static UnifiedLog* log = new UnifiedLog();
  return *log;
}

bool UnifiedLog::isEnabled(LogType type) const {
  std::lock_guard lock(mutex_);
  return enabled_[static_cast<int>(type)];
}

void UnifiedLog::setEnabled(LogType type, bool on) {
  std::lock_guard lock(mutex_);
  enabled_[static_cast<int>(type)] = on;
}

// Does not consult isEnabled(); a caller that wants to honour the switches has to ask first.
void UnifiedLog::write(LogType type, std::string_view text) {
  bool echo;
  {
    std::lock_guard lock(mutex_);
    echo = echo_;
    // The clock is read under the mutex, so a clock that logged to this same object would
    // deadlock.
    entries_.push_back(LogEntry{clock_->wallNow(), type, std::string(text)});
    while (entries_.size() > capacity_) entries_.pop_front();
  }
  if (echo) {
    // One write call per line keeps lines from different threads whole.
    std::string line(text);
    line += '\n';
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      // write() may accept only part of the line, so the loop sends the rest; on failure the
      // remainder is dropped, but the stored entry stays.
      ssize_t n = ::write(STDERR_FILENO, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

Result<std::vector<LogEntry>> UnifiedLog::entries(std::optional<WallTime> from) const {
  std::lock_guard lock(mutex_);
  std::vector<LogEntry> out;
  // Checks every entry, because a replaced clock can leave dates out of order.
  for (const auto& e : entries_)
    if (!from || e.date >= *from) out.push_back(e);
  return out;
}

void UnifiedLog::setEchoToStderr(bool on) {
  std::lock_guard lock(mutex_);
  echo_ = on;
}

void UnifiedLog::setClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

std::shared_ptr<Clock> UnifiedLog::clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

void UnifiedLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace kb
