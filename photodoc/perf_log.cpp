/*
 * Formats printf-style notes and hands each one to a single process-wide sink guarded by a mutex.
 */
#include "photodoc/perf_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace photodoc {
namespace {
std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}
PerfLogSink& sink_slot() {
  static PerfLogSink s;
  return s;
}
}  // namespace

void set_perf_log_sink(PerfLogSink sink) {
  std::lock_guard lock(sink_mutex());
  sink_slot() = std::move(sink);
}

void perf_log(const char* format, ...) {
  PerfLogSink sink;
  {
    std::lock_guard lock(sink_mutex());
    // Copied under the lock but called outside it, so a sink may itself log without deadlock.
    sink = sink_slot();
  }
  if (!sink) return;
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  sink(buf);
}

}  // namespace photodoc
