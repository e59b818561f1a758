/*
 * Filters messages by level, formats them from a table and passes them to the unified log. The
 * level's raw value drives it all: it is compared with the minimum and indexes kLevels for the
 * format and the log type. The export reads the same log back through retrieve_log_entries, joins
 * the entries into one text and writes it under the application support folder. It reports its own
 * progress and most failures through generic_log too.
 */
#include "util/klogger.h"

#include <array>
#include <chrono>
#include <system_error>

#include "util/file_io.h"
#include "util/paths.h"
#include "util/time_format.h"

namespace {

struct LevelRow {
  std::string_view format;
  kb::LogType type;
};

// Indexed by raw value. Warnings go out as errors and critical messages as
// faults: the system log has no types of its own for them.
constexpr std::array<LevelRow, 7> kLevels{{
    {"DEBUG %s", kb::LogType::debug},
    {"INFO %s", kb::LogType::info},
    {"%s", kb::LogType::default_},
    {"WARN %s", kb::LogType::error},
    {"ERR %s", kb::LogType::error},
    {"CRIT %s", kb::LogType::fault},
    {"FAULT %s", kb::LogType::fault},
}};

// The record: the level's format with the message as its one argument.
std::string compose(std::string_view format, std::string_view message) {
  std::string out;
  // The text is spliced in by hand, so percent signs in the message are copied as they are. "WARN
  // %s" with "disk" gives "WARN disk". Every format in kLevels must contain %s.
  auto at = format.find("%s");
  out.reserve(format.size() + message.size());
  out.append(format.substr(0, at));
  out.append(message);
  out.append(format.substr(at + 2));
  return out;
}

}  // namespace

std::optional<klog_level> klog_level_from_raw(int raw) {
  // The bounds match the enum and the seven rows of kLevels; a new level needs all three changed
  // together.
  if (raw < 0 || raw > 6) return std::nullopt;
  return static_cast<klog_level>(raw);
}

std::string_view klog_level_format(klog_level l) { return kLevels[raw_value(l)].format; }
kb::LogType klog_level_log_type(klog_level l) { return kLevels[raw_value(l)].type; }

std::string_view raw_value(kapp_env e) { return e == kapp_env::dev ? "dev" : "prd"; }

std::optional<kapp_env> kapp_env_from_raw(std::string_view raw) {
  if (raw == "dev") return kapp_env::dev;
  if (raw == "prd") return kapp_env::prd;
  return std::nullopt;
}

KLogger::KLogger() : KLogger(kb::UnifiedLog::shared()) {}
KLogger::KLogger(kb::UnifiedLog& log) : logger(log) {}

void KLogger::configure(kapp_env env) {
  // Environment and level are two separate relaxed stores, so another thread can briefly see the
  // new env with the old level.
  env_.store(env, std::memory_order_relaxed);
  setLogLevel(env == kapp_env::dev ? klog_level::debug : klog_level::base);
}

void KLogger::generic_log(std::string_view message, klog_level level) {
  // Under prd the minimum is base, 2, so info, 1, returns here while base itself passes.
  if (raw_value(level) < raw_value(logLevel())) return;
  const LevelRow& row = kLevels[raw_value(level)];
  // Asked before compose, so a disabled type costs no string building.
  if (!logger.isEnabled(row.type)) return;
  logger.write(row.type, compose(row.format, message));
}

kb::Result<std::vector<KLogEntry>> KLogger::retrieve_log_entries(
    std::optional<kb::WallTime> start, const std::function<bool(const KLogEntry&)>& predicate) const {
  auto all = logger.entries(start);
  // An error result, or a list with no predicate, is handed back unchanged.
  if (!all || !predicate) return all;
  std::vector<KLogEntry> out;
  for (auto& e : *all)
    if (predicate(e)) out.push_back(std::move(e));
  return out;
}

std::optional<std::filesystem::path> KLogger::return_log_entries_fileUrl() {
  // These come before the query so that they can fall within its window. Under prd only the error
  // one passes the level check.
  generic_log("Testing Error", klog_level::error);
  generic_log("Testing normal", klog_level::info);
  generic_log("Testing debug", klog_level::debug);

  // One reading of the logger's clock serves both the window and the folder name. At 14:30:00 the
  // window opens at 13:30:00.
  const kb::WallTime now = logger.clock()->wallNow();
  const kb::WallTime window_start = now - std::chrono::seconds(3600);
  const std::string folder_name = kb::format_local_time(now, "MMddyyyy-HHmmss");

  auto support = kb::Paths::appSupport();
  if (!support) return std::nullopt;
  const std::filesystem::path folder = *support / "supportLogs" / folder_name;
  const std::filesystem::path file = folder / "log.txt";

  // Queried before the folder is created, so a failed query leaves no empty folder behind.
  auto entries = retrieve_log_entries(window_start);
  if (!entries) {
    generic_log("Error! " + entries.error().message, klog_level::error);
    return std::nullopt;
  }
  std::string text;
  for (const auto& e : *entries) {
    text += e.composedMessage;
    text += " \n\n";
  }
  std::error_code ec;
  // The error_code overload reports failure through ec instead of throwing, which lets the export
  // log it and return none.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    generic_log("Error! cannot create " + folder.string() + ": " + ec.message(), klog_level::error);
    return std::nullopt;
  }
  if (auto st = kb::write_file_to_destination(file, text); !st) {
    generic_log("Error! " + st.error().message, klog_level::error);
    return std::nullopt;
  }
  generic_log("Log created at: " + kb_file_url_string(file), klog_level::info);
  return file;
}

KLogger& ALog() {
  // Never destroyed, so that logging from static destructors is safe.
  static KLogger* shared = new KLogger();
  return *shared;
}

std::string kb_file_url_string(const std::filesystem::path& p) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Works on bytes, so a multi-byte character becomes several escapes. The unsigned type matters:
  // a negative char would make c >> 4 a negative index.
  for (unsigned char c : p.string()) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    // Slashes stay as separators, while %, ? and # are escaped, since each would change how the
    // URL is read.
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High four bits first: a space is 0x20, giving digits 2 and 0, so %20.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
