#pragma once
// The leveled logger. Everything logs through ALog(): messages below the
// minimum level are dropped, the rest go to the system log with their level's
// tag. The logger can also export the last hour of the log to a text file.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "util/unified_log.h"

enum class klog_level : std::uint8_t { debug = 0, info = 1, base = 2, warning = 3, error = 4, critical = 5, fault = 6 };

// None for raw values outside 0...6.
std::optional<klog_level> klog_level_from_raw(int raw);
inline int raw_value(klog_level l) { return static_cast<int>(l); }
// The record format of a level: "DEBUG %s", "INFO %s", "%s", "WARN %s", ...
std::string_view klog_level_format(klog_level l);
// The system-log type a level is written with.
kb::LogType klog_level_log_type(klog_level l);

enum class kapp_env { dev, prd };

std::string_view raw_value(kapp_env e);
// None for any text but "dev" and "prd".
std::optional<kapp_env> kapp_env_from_raw(std::string_view raw);

using KLogEntry = kb::LogEntry;

class KLogger {
 public:
  // Logs into the process-wide system log.
  KLogger();
  explicit KLogger(kb::UnifiedLog& log);
  KLogger(const KLogger&) = delete;
  KLogger& operator=(const KLogger&) = delete;

  // dev keeps every level; prd drops debug and info.
  void configure(kapp_env env);
  kapp_env env() const { return env_.load(std::memory_order_relaxed); }
  klog_level logLevel() const { return log_level_.load(std::memory_order_relaxed); }
  void setLogLevel(klog_level l) { log_level_.store(l, std::memory_order_relaxed); }

  // Never fails; a message below the minimum level costs one comparison.
  void generic_log(std::string_view message, klog_level level);

  void xdebug(std::string_view m) { generic_log(m, klog_level::debug); }
  void log_verbose(std::string_view m) { generic_log(m, klog_level::debug); }
  void xinfo(std::string_view m) { generic_log(m, klog_level::info); }
  void xbase(std::string_view m) { generic_log(m, klog_level::base); }
  void log_info(std::string_view m) { generic_log(m, klog_level::base); }
  void xwarning(std::string_view m) { generic_log(m, klog_level::warning); }
  void log_warn(std::string_view m) { generic_log(m, klog_level::warning); }
  void xerror(std::string_view m) { generic_log(m, klog_level::error); }
  void log_error(std::string_view m) { generic_log(m, klog_level::error); }
  void xcritical(std::string_view m) { generic_log(m, klog_level::critical); }
  void xfault(std::string_view m) { generic_log(m, klog_level::fault); }

  // Entries of this process's log from start (or the beginning), filtered by
  // predicate when one is given.
  kb::Result<std::vector<KLogEntry>> retrieve_log_entries(
      std::optional<kb::WallTime> start = std::nullopt,
      const std::function<bool(const KLogEntry&)>& predicate = nullptr) const;

  // Writes the last hour of the log to
  // <Application Support>/supportLogs/<MMddyyyy-HHmmss>/log.txt and returns
  // that file, or none when the export failed.
  std::optional<std::filesystem::path> return_log_entries_fileUrl();

  kb::UnifiedLog& logger;

 private:
  std::atomic<kapp_env> env_{kapp_env::dev};
  std::atomic<klog_level> log_level_{klog_level::debug};
};

// The shared logger, made on first use.
KLogger& ALog();

// "file://" URL text of an absolute path, percent-encoding what URLs require.
std::string kb_file_url_string(const std::filesystem::path& p);
