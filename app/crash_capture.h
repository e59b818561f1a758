#pragma once
// Crash capture. An uncaught exception (the terminate handler) writes its
// type, message and stack to the pending-crash file and records a summary;
// a fatal signal (SIGABRT, SIGSEGV, SIGILL, SIGBUS, SIGFPE, SIGTRAP) writes
// the signal form with a backtrace from an async-signal-safe handler and then
// ends the process with the signal's default action. The next launch shows
// the file's text in the error window and deletes it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// --- last recorded exception (static buffers; readers are signal-safe) ---

constexpr std::size_t kNorvCrashSummaryBytes = 512;
constexpr std::size_t kNorvCrashDetailsBytes = 16384;

// Records an exception: name ("std::runtime_error"), reason (what()) and
// the backtrace lines. Concurrent or nested recordings are dropped.
void NorvCrashContextRecord(std::string_view name, std::string_view reason, std::string_view thread,
                            std::string_view windows, std::string_view backtrace_lines);
// The summary / details of the last recorded exception, or null.
const char* NorvCrashContextLastSummary();
const char* NorvCrashContextLastDetails();
// -1 when nothing was recorded; else seconds since the recording (>= 0).
long NorvCrashContextSecondsSinceLast();
// Forgets the recording (tests).
void NorvCrashContextReset();

// "Name: reason" with line breaks and tabs made blanks and the reason cut at
// 300 characters followed by "…".
std::string norv_crash_summary(std::string_view name, std::string_view reason);

// --- the pending-crash file ---

struct NorvCrashHooks {
  // Window state for the details ("key=…"); asked on the main thread only.
  std::function<std::string()> window_state;
  std::function<bool()> is_main_thread;
};

class NorvCrashCapture {
 public:
  // <Application Support>/NorvaneMac/pending_crash.txt, its folder created
  // (an error ignored); none without an Application Support folder.
  static std::optional<std::filesystem::path> pending_crash_path();

  // Prepares the path, primes the frame walker, installs the terminate
  // handler and the signal handlers on an alternate stack. Once per process;
  // does nothing without a pending-crash path.
  static bool install_crash_handlers(NorvCrashHooks hooks = {});
  static bool installed();

  // The exception form for an exception of that type and message.
  static std::string exception_form(std::string_view name, std::string_view reason, std::string_view call_stack);

  // Writes an integer in decimal with one write(); signal-safe.
  static void write_decimal(int fd, long value);

  // The signal handler's body: writes the signal form to the prepared path.
  // Exposed for tests; signal-safe.
  static void write_signal_form(int signo);

  // At launch: the text of a non-empty pending-crash file, which is then
  // deleted; none (and the file kept) when it is missing, unreadable or
  // empty. `show` receives "PREVIOUS-LAUNCH CRASH\n" + text.
  static std::optional<std::string> report_previous_crash(const std::function<void(const std::string&)>& show,
                                                          const std::function<void(const std::string&)>& report = {});
};
