#pragma once
// Date and time texts that never depend on the process locale.
#include <string>
#include <string_view>

#include "util/clock.h"

namespace kb {

// Formats t in the local time zone. Pattern letters: yyyy (year), MM, dd, HH
// (24-hour), mm, ss (two digits each) and SSS (milliseconds); every other
// character is copied as it is.
std::string format_local_time(WallTime t, std::string_view pattern);

// Same, in UTC.
std::string format_utc_time(WallTime t, std::string_view pattern);

}  // namespace kb
