#pragma once
// The photo performance log as the compositor sees it: the canvas core owns
// the log file and installs its writer here; without a writer lines go
// nowhere.
#include <functional>
#include <string>

namespace photodoc {

using PerfLogSink = std::function<void(const std::string& line)>;
void set_perf_log_sink(PerfLogSink sink);
void photo_perf_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace photodoc
