#pragma once
// Failures of master-model operations are told, not swallowed: the model's
// own answers (a flag, a key list) have no room for a reason, so the reason
// goes to the log with the operation it belongs to.
#include <source_location>
#include <string_view>

namespace vectormodel {

void norv_log_command_error(const std::source_location& where, std::string_view error) noexcept;

// The success flag of a scene command's result. A failure's error text (for
// results that carry one) is logged with the operation that ran the command
// (the caller's function, taken from the call site).
template <class R>
bool norv_command_ok(const R& result, const std::source_location where = std::source_location::current()) {
  if constexpr (requires { result.error; }) {
    if (!result.ok && !result.error.empty()) norv_log_command_error(where, result.error);
  }
  return result.ok;
}

}  // namespace vectormodel
