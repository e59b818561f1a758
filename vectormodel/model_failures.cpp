// The log lines of master-model operations that threw (see no_throw) or
// whose scene command failed with an error text (see norv_command_ok).
#include "vectormodel/model_failures.h"

#include <cstddef>

#include "util/cancel_token.h"
#include "util/caught_failure.h"
#include "vectormodel/model_internal.h"

namespace vectormodel {

std::string_view norv_operation_name(std::string_view function_name) noexcept {
  // The parameter list starts at the first '(' outside template arguments.
  std::size_t end = function_name.size();
  int depth = 0;
  for (std::size_t i = 0; i < function_name.size(); ++i) {
    const char c = function_name[i];
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (c == '(' && depth == 0) {
      end = i;
      break;
    }
  }
  // The return type ends at the last space outside template arguments.
  std::size_t begin = 0;
  depth = 0;
  for (std::size_t i = end; i-- > 0;) {
    const char c = function_name[i];
    if (c == '>') ++depth;
    else if (c == '<' && depth > 0) --depth;
    else if (c == ' ' && depth == 0) {
      begin = i + 1;
      break;
    }
  }
  std::string_view name = function_name.substr(begin, end - begin);
  constexpr std::string_view kOwnNamespace = "vectormodel::";
  if (name.starts_with(kOwnNamespace)) name.remove_prefix(kOwnNamespace.size());
  return name.empty() ? std::string_view("master model operation") : name;
}

void norv_log_command_error(const std::source_location& where, std::string_view error) noexcept {
  kb::log_failure(norv_operation_name(where.function_name()), error, klog_level::warning);
}

bool norv_operation_cancelled(const std::source_location where) noexcept {
  if (!kb::cancel_requested()) return false;
  kb::log_failure(norv_operation_name(where.function_name()), kb::kCancelledReason, klog_level::info);
  return true;
}

void norv_log_operation_failure(const std::source_location& where) noexcept {
  kb::log_caught_failure(norv_operation_name(where.function_name()));
}

}  // namespace vectormodel
