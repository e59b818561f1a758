#pragma once
// The process's system log: every record goes to standard error and into an
// in-process store of timestamped entries that the log export reads back.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/clock.h"
#include "util/result.h"

namespace kb {

// The record types of the log, from least to most severe.
enum class LogType { debug, info, default_, error, fault };

struct LogEntry {
  WallTime date;
  LogType type;
  std::string composedMessage;
};

class UnifiedLog {
 public:
  // Oldest entries are dropped beyond this many, so a long session cannot
  // grow the store without bound.
  static constexpr std::size_t kDefaultCapacity = 100000;

  explicit UnifiedLog(std::shared_ptr<Clock> clock = Clock::system(), std::size_t capacity = kDefaultCapacity);

  // The process-wide log.
  static UnifiedLog& shared();

  bool isEnabled(LogType type) const;
  void setEnabled(LogType type, bool on);
  // Writes one record: "<text>\n" to standard error (when echoing) and an
  // entry stamped with the clock's calendar time into the store.
  void write(LogType type, std::string_view text);

  // Entries dated at or after from (all when none), oldest first.
  Result<std::vector<LogEntry>> entries(std::optional<WallTime> from = std::nullopt) const;

  void setEchoToStderr(bool on);
  void setClock(std::shared_ptr<Clock> clock);
  std::shared_ptr<Clock> clock() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Clock> clock_;
  std::size_t capacity_;
  std::deque<LogEntry> entries_;
  bool echo_ = true;
  bool enabled_[5] = {true, true, true, true, true};
};

}  // namespace kb
