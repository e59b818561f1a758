#pragma once
// Failures that are caught rather than passed on are still told: these log
// the exception being handled through the shared logger (ALog), saying what
// failed and why, so a command that quietly returns "nothing done" leaves a
// trace of the reason.
#include <string>
#include <string_view>

#include "util/klogger.h"

namespace kb {

// The message of the exception being handled: what() of a std::exception,
// "unknown exception" for anything else or outside a handler. Never throws.
std::string current_exception_text() noexcept;

// Logs "<what_failed> failed: <message>" at `level`; call it inside a catch
// block. Never throws.
void log_caught_failure(std::string_view what_failed, klog_level level = klog_level::error) noexcept;

// Logs "<what_failed> failed: <reason>" at `level` where the failure is not a
// C++ exception (a library error code). Never throws.
void log_failure(std::string_view what_failed, std::string_view reason, klog_level level = klog_level::error) noexcept;

}  // namespace kb
