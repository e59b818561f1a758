#pragma once
// The photo performance log as seen from the document core: timing and
// decode notes go to a sink the canvas installs (it owns the log file and
// its on/off switch); without a sink they go nowhere.
#include <functional>
#include <string_view>

namespace photodoc {

using PerfLogSink = std::function<void(std::string_view line)>;
void set_perf_log_sink(PerfLogSink sink);
// printf-style; formats at most 1023 characters.
void perf_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace photodoc
