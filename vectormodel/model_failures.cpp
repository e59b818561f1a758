// The log lines of master-model operations that threw (see no_throw) or
// whose scene command failed with an error text (see norv_command_ok).
#include "vectormodel/model_failures.h"

#include <string>

#include "util/caught_failure.h"
#include "vectormodel/model_internal.h"

namespace vectormodel {

void norv_log_command_error(const std::source_location& where, std::string_view error) noexcept {
  try {
    std::string what = "master model operation ";
    what += where.function_name();
    kb::log_failure(what, error, klog_level::warning);
  } catch (...) {
    kb::log_failure("master model operation", error, klog_level::warning);
  }
}

void norv_log_operation_failure(const std::source_location& where) noexcept {
  try {
    std::string what = "master model operation ";
    what += where.function_name();
    kb::log_caught_failure(what);
  } catch (...) {
    kb::log_caught_failure("master model operation");
  }
}

}  // namespace vectormodel
