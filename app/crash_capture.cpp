/*
 * Preserves the cause of a fatal end so that the next launch can show it. An uncaught exception is
 * first recorded in static buffers and written to the pending file; the abort that follows enters
 * the signal handler, which rewrites the file with the signal, the recorded exception and a
 * backtrace. install_crash_handlers() has to come first, since both writers use the path it
 * prepares. At the next launch report_previous_crash() reads the file, deletes it and passes the
 * text on.
 */
#include "app/crash_capture.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "util/file_io.h"
#include "util/norv_log_file.h"
#include "util/paths.h"

namespace {

// ---------------------------------------------------------------------------
// Recorded exception: static memory only, so the signal handler can read it.

char g_summary[kNorvCrashSummaryBytes];
char g_details[kNorvCrashDetailsBytes];
// Zero means that nothing is recorded. The time is stored last, with release order, so a reader
// that sees the first nonzero value also sees the filled buffers.
std::atomic<long long> g_last_time{0};
std::atomic<bool> g_recording{false};

// Keeps at most cap - 1 bytes and ends with a terminator, so a 512-byte buffer holds 511 bytes of
// text. cap must be at least 1, or the subtraction wraps around.
void copy_cut(char* dst, std::size_t cap, std::string_view src) {
  const std::size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// ---------------------------------------------------------------------------
// Signal handler state, prepared at installation.

char g_pending_path[PATH_MAX];
std::atomic<bool> g_installed{false};
// Filled before the terminate handler is installed, because that handler reads it without a lock.
NorvCrashHooks g_hooks;
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGILL, SIGBUS, SIGFPE, SIGTRAP};
constexpr int kMaxSignalFrames = 64;
constexpr int kMaxThrowFrames = 48;

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    // write() may take fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupted call is repeated; other errors end the output quietly.
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void write_str(int fd, const char* s) { write_all(fd, s, std::strlen(s)); }

void fatal_signal_handler(int signo, siginfo_t*, void*) {
  const int saved_errno = errno;
  NorvCrashCapture::write_signal_form(signo);
  // End as the process would have ended without us.
  struct sigaction dfl {};
  // With the handler still in place the raised signal would come back here. The signal is blocked
  // while its handler runs, so the raise takes effect on return and the default action ends the
  // process.
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  errno = saved_errno;
  raise(signo);
}

std::string backtrace_text(int max_frames, int skip) {
  void* frames[kMaxSignalFrames];
  if (max_frames > kMaxSignalFrames) max_frames = kMaxSignalFrames;
  const int n = ::backtrace(frames, max_frames);
  std::string out;
  char** symbols = ::backtrace_symbols(frames, n);
  // Frame 0 is the innermost one, so a skip of 1 leaves out the entry nearest to the backtrace()
  // call.
  for (int i = skip; i < n; ++i) {
    if (!out.empty()) out += '\n';
    out += symbols ? symbols[i] : "?";
  }
  // backtrace_symbols() returns a single allocation: only the array is freed, not the strings.
  // Freeing null is allowed, which covers the "?" case.
  std::free(symbols);
  return out;
}

std::string demangle(const char* mangled) {
  if (!mangled) return "?";
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // A name that cannot be demangled is used in its mangled form.
  std::string out = (status == 0 && d) ? d : mangled;
  std::free(d);
  return out;
}

std::string thread_name(bool main_thread) {
  if (main_thread) return "main";
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0])
    return std::string("thread \"") + name + "\"";
  // An unnamed thread is identified by its pthread handle as a number.
  return "thread " + std::to_string(static_cast<unsigned long>(pthread_self()));
}

[[noreturn]] void terminate_handler() {
  // This name stays when std::terminate was reached without an active exception.
  std::string name = "(no exception)";
  std::string reason;
  if (std::exception_ptr ex = std::current_exception()) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    const std::string type_name = demangle(type ? type->name() : nullptr);
    try {
      // Rethrowing is the way to reach what() through an exception_ptr. Types outside
      // std::exception land in the second handler and leave the reason empty.
      std::rethrow_exception(ex);
    } catch (const std::exception& e) {
      name = type_name;
      reason = e.what() ? e.what() : "";
    } catch (...) {
      name = "non-std::exception<" + type_name + ">";
    }
  }
  const bool main_thread = g_hooks.is_main_thread ? g_hooks.is_main_thread() : false;
  std::string windows = "(off main thread)";
  // The window hook is asked on the main thread only; elsewhere the placeholder text goes into the
  // record.
  if (main_thread && g_hooks.window_state) windows = g_hooks.window_state();
  const std::string stack = backtrace_text(kMaxThrowFrames, 1);
  // Recorded before the abort, because the signal handler replaces the file written below and
  // takes the exception's details from these buffers.
  NorvCrashContextRecord(name, reason, thread_name(main_thread), windows, stack);

  const std::string text = NorvCrashCapture::exception_form(name, reason, stack);
  int fd = ::open(g_pending_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    write_all(fd, text.data(), text.size());
    ::close(fd);
  }
  NorvLogFile::shared().log("CRASH", text);
  // No run-loop spin while dying: the SIGABRT handler rewrites the file with
  // the signal form and the process ends.
  std::abort();
}

}  // namespace

// ---------------------------------------------------------------------------

std::string norv_crash_summary(std::string_view name, std::string_view reason) {
  std::string flat;
  flat.reserve(reason.size());
  for (char c : reason) flat += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  // Count characters, not bytes, so a cut never splits a UTF-8 sequence.
  std::size_t chars = 0, cut = flat.size();
  for (std::size_t i = 0; i < flat.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte letter
    // counts once.
    if ((static_cast<unsigned char>(flat[i]) & 0xC0) == 0x80) continue;
    // Reached at the start of character 301. A reason of exactly 300 characters stays whole; 301
    // plain letters are cut at byte 300 and get the ellipsis.
    if (chars == 300) {
      cut = i;
      break;
    }
    ++chars;
  }
  if (cut < flat.size()) flat = flat.substr(0, cut) + "…";
  return std::string(name) + ": " + flat;
}

void NorvCrashContextRecord(std::string_view name, std::string_view reason, std::string_view thread,
                            std::string_view windows, std::string_view backtrace_lines) {
  // The exchange lets one recording in at a time; a second one arriving meanwhile is dropped, not
  // queued.
  if (g_recording.exchange(true)) return;
  const std::string summary = norv_crash_summary(name, reason);
  std::string details;
  details.reserve(4096);
  details += "name: ";
  details += name;
  details += "\nreason: ";
  details += reason;
  details += "\nthread: ";
  details += thread;
  details += "\nwindows: ";
  details += windows;
  details += "\nthrow backtrace:\n";
  details += backtrace_lines;
  if (!details.empty() && details.back() != '\n') details += '\n';
  copy_cut(g_summary, sizeof g_summary, summary);
  copy_cut(g_details, sizeof g_details, details);
  g_last_time.store(static_cast<long long>(std::time(nullptr)), std::memory_order_release);
  g_recording.store(false);
}

const char* NorvCrashContextLastSummary() {
  return g_last_time.load(std::memory_order_acquire) != 0 ? g_summary : nullptr;
}

const char* NorvCrashContextLastDetails() {
  return g_last_time.load(std::memory_order_acquire) != 0 ? g_details : nullptr;
}

long NorvCrashContextSecondsSinceLast() {
  const long long t = g_last_time.load(std::memory_order_acquire);
  if (t == 0) return -1;
  const long long d = static_cast<long long>(std::time(nullptr)) - t;
  // If the clock was set back the difference is negative. It becomes 0, since -1 already means
  // that nothing was recorded.
  return d < 0 ? 0 : static_cast<long>(d);
}

void NorvCrashContextReset() {
  // The time goes first, so the getters answer null before the texts are emptied.
  g_last_time.store(0);
  g_summary[0] = '\0';
  g_details[0] = '\0';
}

std::optional<std::filesystem::path> NorvCrashCapture::pending_crash_path() {
  auto support = kb::Paths::appSupport();
  if (!support) return std::nullopt;
  std::filesystem::path folder = *support / "NorvaneMac";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder / "pending_crash.txt";
}

bool NorvCrashCapture::install_crash_handlers(NorvCrashHooks hooks) {
  static std::once_flag once;
  bool done = false;
  // The body runs once even if it returns early for lack of a usable path: later calls don't try
  // again and report the stored state.
  std::call_once(once, [&] {
    auto path = pending_crash_path();
    if (!path) return;
    const std::string p = path->string();
    // The terminator has to fit too, so a path of PATH_MAX bytes is already too long.
    if (p.size() >= sizeof g_pending_path) return;
    std::memcpy(g_pending_path, p.c_str(), p.size() + 1);
    g_hooks = std::move(hooks);

    // The first backtrace() loads the unwinder, which may allocate: do it
    // now, not inside a signal handler.
    void* prime[2];
    (void)::backtrace(prime, 2);

    std::set_terminate(terminate_handler);

    // A stack overflow leaves no stack to run the handler on.
    static char alt_stack[1 << 16];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    // An alternate stack belongs to the calling thread alone; in threads without one, SA_ONSTACK
    // leaves the handler on the thread's normal stack.
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = fatal_signal_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int s : kFatalSignals) sigaction(s, &sa, nullptr);
    g_installed.store(true);
    done = true;
  });
  return done || g_installed.load();
}

bool NorvCrashCapture::installed() { return g_installed.load(); }

std::string NorvCrashCapture::exception_form(std::string_view name, std::string_view reason,
                                             std::string_view call_stack) {
  std::string text = "NATIVE EXCEPTION\nname: ";
  text += name;
  text += "\nreason: ";
  text += reason.empty() ? std::string_view("(nil)") : reason;
  text += "\nuserInfo: {}\ncall stack:\n";
  text += call_stack;
  return text;
}

void NorvCrashCapture::write_decimal(int fd, long value) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  // Negating in unsigned arithmetic also works for the smallest long, whose positive value does
  // not fit in a long.
  unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  // Digits are filled in from the end of the buffer: -42 stores 2, then 4, then the sign, and
  // writes three bytes. The loop body runs at least once, so 0 prints as "0".
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && p > buf + 1);
  if (value < 0) *--p = '-';
  write_all(fd, p, static_cast<std::size_t>(end - p));
}

void NorvCrashCapture::write_signal_form(int signo) {
  const long s = NorvCrashContextSecondsSinceLast();
  const char* summary = NorvCrashContextLastSummary();
  const char* details = NorvCrashContextLastDetails();
  int fd = ::open(g_pending_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_str(fd, "NATIVE SIGNAL ");
  write_decimal(fd, signo);
  // Only an exception from the last five seconds is named in the first line. After an uncaught
  // throw that line typically starts with signal 6 and "0s before"; an exception 30 seconds old
  // appears only in the block below.
  if (summary && s >= 0 && s <= 5) {
    write_str(fd, " \xE2\x80\x94 objc exception ");
    write_decimal(fd, s);
    write_str(fd, "s before: ");
    write_str(fd, summary);
  }
  write_str(fd, "\n");
  if (details && s >= 0) {
    write_str(fd, "\nLAST OBJC EXCEPTION (thrown ");
    write_decimal(fd, s);
    write_str(fd, "s before the signal)\n");
    write_str(fd, details);
  }
  write_str(fd, "\nsignal backtrace:\n");
  void* frames[kMaxSignalFrames];
  const int n = ::backtrace(frames, kMaxSignalFrames);
  ::backtrace_symbols_fd(frames, n, fd);
  ::close(fd);
}

std::optional<std::string> NorvCrashCapture::report_previous_crash(
    const std::function<void(const std::string&)>& show, const std::function<void(const std::string&)>& report) {
  auto path = pending_crash_path();
  if (!path) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
  // A crash record is a few kilobytes; never pull a runaway file into memory.
  constexpr std::uintmax_t kMaxRecord = 1u << 20;
  // On an error file_size() returns the largest value, so this branch is entered as well; ec then
  // tells the two cases apart, and only a record that is really too big is removed.
  if (std::filesystem::file_size(*path, ec) > kMaxRecord || ec) {
    if (!ec) {
      std::filesystem::remove(*path, ec);
      NorvLogFile::shared().log("CRASH", "PREVIOUS-LAUNCH CRASH record too large; removed");
    }
    return std::nullopt;
  }
  auto text = kb::read_file(*path);
  if (!text || text->empty()) return std::nullopt;
  // Deleted before the callbacks run, so a crash inside one of them does not bring the same record
  // back.
  std::filesystem::remove(*path, ec);
  const std::string shown = "PREVIOUS-LAUNCH CRASH\n" + *text;
  NorvLogFile::shared().log("CRASH", shown);
  if (show) show(shown);
  // show gets the text with its heading, report the bare record.
  if (report) report(*text);
  return std::move(text).value();
}
