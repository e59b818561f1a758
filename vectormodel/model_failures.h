#pragma once
// Failures of master-model operations are told, not swallowed: the model's
// own answers (a flag, a key list) have no room for a reason, so the reason
// goes to the log with the operation it belongs to.
#include <source_location>
#include <string_view>

namespace vectormodel {

// The qualified name of a function as GCC's source_location spells it,
// without return type and parameter list ("bool vectormodel::NorvSkiaModel::
// masterApplyMesh(const Keys&, ...)" gives "NorvSkiaModel::masterApplyMesh";
// a lambda inside it gives the same). The log says which operation failed,
// not its signature.
std::string_view norv_operation_name(std::string_view function_name) noexcept;

// True when the current thread's operation was cancelled (kb::CancelScope),
// logged as "<operation> failed: cancelled". Operations that compute before
// they edit ask this just before they open their transaction, so a cancelled
// computation (which may have stopped half way) is never committed.
bool norv_operation_cancelled(const std::source_location where = std::source_location::current()) noexcept;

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
