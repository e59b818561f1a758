/*
 * Checks that one instant is formatted correctly by date patterns in UTC and in the local zone,
 * which is switched through the TZ variable.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include "tests/util/util_test_helpers.h"
#include "util/time_format.h"

using tavelle::test::ScopedEnv;

TEST(TimeFormat, PatternsInUtcAndLocalZones) {
  // 2024-03-05 07:08:09.045 UTC
  const kb::WallTime t{std::chrono::milliseconds(1709622489045)};
  EXPECT_EQ(kb::format_utc_time(t, "MMddyyyy-HHmmss"), "03052024-070809");
  EXPECT_EQ(kb::format_utc_time(t, "yyyyMMdd-HHmmss"), "20240305-070809");
  EXPECT_EQ(kb::format_utc_time(t, "HH:mm:ss.SSS"), "07:08:09.045");
  {
    ScopedEnv tz("TZ", "UTC");
    EXPECT_EQ(kb::format_local_time(t, "HH:mm:ss.SSS"), "07:08:09.045");
  }
  {
    // POSIX counts zone offsets westwards, so EST5 is five hours behind UTC and 07:08:09 becomes
    // 02:08:09.
    ScopedEnv tz("TZ", "EST5");  // fixed offset, no daylight saving
    EXPECT_EQ(kb::format_local_time(t, "yyyyMMdd-HHmmss"), "20240305-020809");
  }
  // Times before 1970 keep their milliseconds positive.
  const kb::WallTime before{std::chrono::milliseconds(-1)};
  // One millisecond before the epoch must round down to second 59 with 999 ms, not towards zero.
  EXPECT_EQ(kb::format_utc_time(before, "yyyy-MM-dd HH:mm:ss.SSS"), "1969-12-31 23:59:59.999");
}
