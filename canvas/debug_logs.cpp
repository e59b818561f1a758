/*
 * Writes diagnostic lines to two files in one debug folder, through a single process-wide
 * DebugLogs object. The printf-style functions format their text first and then hand it over; a
 * mutex guards the folder lookup and the file writes. Each file is opened on first use, and a
 * failed attempt is remembered, so that file then stays silent. A static initialiser connects the
 * photo document core to the performance log at start-up. Two rendering switches and a memory
 * reading round it off.
 */
#include "canvas/debug_logs.h"

#include "photodoc/perf_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "photodoc/perf_log.h"
#include "util/defaults.h"
#include "util/klogger.h"
#include "util/paths.h"

namespace canvas {

namespace {

// Opens a log file for writing without following a symbolic link at its
// name; `append` keeps what is there, otherwise the file starts empty.
std::FILE* open_log_nofollow(const std::filesystem::path& p, bool append) {
  // O_NOFOLLOW guards only the last part of the path. O_CLOEXEC keeps the descriptor out of
  // programs started later, and mode 0600 applies only when the file is created.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(p.c_str(), flags, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  // Only a plain file of our own: a FIFO or a device would block or spill.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, append ? "a" : "w");
  // After a successful fdopen the stream owns the descriptor; only on failure must it be closed by
  // hand.
  if (!f) ::close(fd);
  return f;
}

std::string vformat(const char* format, va_list ap) {
  char small[1024];
  va_list copy;
  // The first vsnprintf uses up its argument list, so it works on a copy and leaves ap for a
  // possible second pass.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the terminator: 1023 characters still fit the buffer, 1024 need the second pass.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

// On unless the value begins with '0'. An unset variable means on, and "01" means off just like
// "0".
bool photoPerfEnabledFrom(const char* env_value) { return !(env_value && env_value[0] == '0'); }

// A given folder counts as already tried, so the temporary folder is looked up only when none is
// given.
DebugLogs::DebugLogs(std::optional<std::filesystem::path> folder, const char* photo_perf_env)
    : folder_(std::move(folder)), folder_tried_(folder_.has_value()), photo_perf_on_(photoPerfEnabledFrom(photo_perf_env)) {}

DebugLogs::~DebugLogs() {
  if (proto_) std::fclose(proto_);
  if (perf_) std::fclose(perf_);
}

DebugLogs& DebugLogs::shared() {
  // Never destroyed: other static objects may log while the process ends.
  static DebugLogs* logs = [] {
    auto* made = new DebugLogs(std::nullopt, std::getenv("NORV_PHOTO_PERF"));
    // The photo document core writes its timing and decode notes here.
    photodoc::set_perf_log_sink([made](std::string_view line) {
      // The captured pointer stays valid because the object is never deleted.
      if (made->photoPerfEnabled()) made->photoPerfLog(line);
    });
    return made;
  }();
  return *logs;
}

// The caller must hold mutex_. The flag is set before the lookup, so a failure is not retried.
std::optional<std::filesystem::path> DebugLogs::folder_locked() {
  if (!folder_tried_) {
    folder_tried_ = true;
    auto dir = kb::Paths::tempSubdir("norvane-debug");
    if (dir) folder_ = *dir;
  }
  return folder_;
}

// For callers without the lock; protoLog and photoPerfLog already hold it and use folder_locked()
// instead.
std::optional<std::filesystem::path> DebugLogs::folder() {
  std::lock_guard lock(mutex_);
  return folder_locked();
}

void DebugLogs::protoLog(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!proto_tried_) {
    proto_tried_ = true;
    // Opened without append, so this log starts empty in each process that writes to it.
    if (auto dir = folder_locked()) proto_ = open_log_nofollow(*dir / "skiaproto.log", false);
  }
  if (!proto_) return;
  std::fwrite(line.data(), 1, line.size(), proto_);
  std::fputc('\n', proto_);
  // Flushing every line keeps it in the file even if the process crashes right after.
  std::fflush(proto_);
}

void DebugLogs::photoPerfLog(std::string_view text) {
  if (!photo_perf_on_) return;
  // Limits the text to 1023 bytes, for the file and for the general log alike.
  if (text.size() > 1023) text = text.substr(0, 1023);
  {
    std::lock_guard lock(mutex_);
    if (!perf_tried_) {
      perf_tried_ = true;
      if (auto dir = folder_locked()) perf_ = open_log_nofollow(*dir / "photoperf.log", true);
      if (perf_) {
        // Buffering has to be set before anything is written to the stream. As this file is
        // appended to, the header with the process id separates the sessions.
        std::setvbuf(perf_, nullptr, _IOLBF, 0);
        std::fprintf(perf_, "\n===== PhotoPerf session, pid %d =====\n", static_cast<int>(::getpid()));
        std::fflush(perf_);
      }
    }
    if (perf_) {
      auto now = std::chrono::system_clock::now();
      std::time_t t = std::chrono::system_clock::to_time_t(now);
      std::tm tm{};
      ::localtime_r(&t, &tm);
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
      std::fprintf(perf_, "%02d:%02d:%02d.%03d  %.*s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms),
                   static_cast<int>(text.size()), text.data());
      std::fflush(perf_);
    }
  }
  // Runs after the lock is released, and also when the file could not be opened, so the general
  // log still gets the line.
  ALog().log_info("[PhotoPerf] " + std::string(text));
}

void NorvSkiaProtoLog(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string line = vformat(format, ap);
  va_end(ap);
  DebugLogs::shared().protoLog(line);
}

// Unlike NorvSkiaProtoLog, also sends the line to the general log.
void NorvSkiaProtoLine(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string line = vformat(format, ap);
  va_end(ap);
  ALog().log_info(line);
  DebugLogs::shared().protoLog(line);
}

// The photo document core (the compositor included) writes its timing and
// decode notes through this log from the start, not only once the log was
// first used.
const bool kPhotoPerfSinkInstalled = [] {
  (void)DebugLogs::shared();
  return true;
}();

void NorvPhotoPerfLog(const char* format, ...) {
  DebugLogs& logs = DebugLogs::shared();
  // Checked before formatting, so a disabled log costs no string work.
  if (!logs.photoPerfEnabled()) return;
  va_list ap;
  va_start(ap, format);
  std::string line = vformat(format, ap);
  va_end(ap);
  logs.photoPerfLog(line);
}

// Read once per process, so a changed setting takes effect at the next start. Without a stored
// value or a defaults store it is on; the mesh switch below is off in those cases.
bool wideGamutEnabled() {
  static const bool on = [] {
    auto d = kb::Defaults::standard();
    return d ? d->boolOr("NorvWideGamutP3", true) : true;
  }();
  return on;
}

bool gpuMeshRenderingEnabled() {
  static const bool on = [] {
    auto d = kb::Defaults::standard();
    return d ? d->boolOr("NorvGPUMeshRendering", false) : false;
  }();
  return on;
}

// Reads the resident set size from the Linux proc file, where it stands in kB: 2048 gives 2.0. The
// answer is 0 when the file or the line is missing.
double physicalFootprintMB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      std::size_t i = 6;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      long long kib = 0;
      std::from_chars(line.data() + i, line.data() + line.size(), kib);
      return static_cast<double>(kib) / 1024.0;
    }
  }
  return 0;
}

}  // namespace canvas
