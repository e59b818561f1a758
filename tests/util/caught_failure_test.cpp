/*
 * Checks the text logged for a failure: level, what was being done, then the reason. The reason
 * comes from the exception being handled, or is passed in directly.
 */
#include "util/caught_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The newest entry of the shared log.
std::string last_logged() {
  // Gives an empty text if the log cannot be read or has no entries, so back() is not called on an
  // empty list.
  const auto entries = ALog().retrieve_log_entries();
  if (!entries.ok() || entries->empty()) return {};
  return entries->back().composedMessage;
}

TEST(CaughtFailure, TellsWhatFailedAndWhy) {
  try {
    throw std::runtime_error("disk full");
  } catch (...) {
    EXPECT_EQ(kb::current_exception_text(), "disk full");
    kb::log_caught_failure("saving the swatch library");
  }
  EXPECT_EQ(last_logged(), "ERR saving the swatch library failed: disk full");
  try {
    // An int carries no message, so the reason falls back to a fixed text.
    throw 7;
  } catch (...) {
    kb::log_caught_failure("tracing", klog_level::warning);
  }
  EXPECT_EQ(last_logged(), "WARN tracing failed: unknown exception");
  kb::log_failure("path boolean", "lib2geom error 3", klog_level::error);
  EXPECT_EQ(last_logged(), "ERR path boolean failed: lib2geom error 3");
  EXPECT_EQ(kb::current_exception_text(), "unknown exception") << "outside a handler";
}

}  // namespace
