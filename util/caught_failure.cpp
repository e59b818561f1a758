#include "util/caught_failure.h"

#include <exception>

namespace kb {

std::string current_exception_text() noexcept {
  try {
    const std::exception_ptr e = std::current_exception();
    if (!e) return "unknown exception";
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      return ex.what();
    } catch (...) {
      return "unknown exception";
    }
  } catch (...) {
    return {};  // not even the text could be made (memory exhausted)
  }
}

void log_failure(std::string_view what_failed, std::string_view reason, klog_level level) noexcept {
  try {
    std::string message;
    message.reserve(what_failed.size() + reason.size() + 10);
    message.append(what_failed).append(" failed: ").append(reason);
    ALog().generic_log(message, level);
  } catch (...) {
    // Logging is best effort: a failure to tell must not become a new one.
  }
}

void log_caught_failure(std::string_view what_failed, klog_level level) noexcept {
  log_failure(what_failed, current_exception_text(), level);
}

}  // namespace kb
