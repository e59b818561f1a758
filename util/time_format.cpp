/*
 * Turns a time point into text by splitting it into whole seconds and milliseconds, breaking the
 * seconds into calendar fields, and expanding the pattern from left to right. The local and UTC
 * versions differ only in the C library call that fills the fields.
 */
#include "util/time_format.h"

#include <ctime>

namespace kb {

namespace {

void append_padded(std::string& out, long long v, int width) {
  char buf[24];
  int n = 0;
  bool neg = v < 0;
  // Negating as unsigned also works for the smallest long long, whose positive value does not fit.
  // Digits come out lowest first, so buf is read backwards at the end.
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  while (n < width) buf[n++] = '0';
  if (neg) out += '-';
  while (n) out += buf[--n];
}

std::string format(const std::tm& tm, int millis, std::string_view pattern) {
  std::string out;
  std::size_t i = 0;
  // substr stops at the end of the pattern, so a cut-off token such as a final "yy" does not match
  // and is copied as it is.
  auto starts = [&](std::string_view tok) { return pattern.substr(i, tok.size()) == tok; };
  while (i < pattern.size()) {
    if (starts("yyyy")) { append_padded(out, tm.tm_year + 1900LL, 4); i += 4; }
    else if (starts("MM")) { append_padded(out, tm.tm_mon + 1, 2); i += 2; }
    else if (starts("dd")) { append_padded(out, tm.tm_mday, 2); i += 2; }
    else if (starts("HH")) { append_padded(out, tm.tm_hour, 2); i += 2; }
    else if (starts("mm")) { append_padded(out, tm.tm_min, 2); i += 2; }
    else if (starts("ss")) { append_padded(out, tm.tm_sec, 2); i += 2; }
    else if (starts("SSS")) { append_padded(out, millis, 3); i += 3; }
    else out += pattern[i++];
  }
  return out;
}

void split(WallTime t, std::time_t& secs, int& millis) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  long long s = ms / 1000;
  long long r = ms % 1000;
  // Times before 1970 leave a negative remainder: -1500 ms gives s = -1 and r = -500, corrected to
  // -2 s and 500 ms.
  if (r < 0) {
    r += 1000;
    --s;
  }
  secs = static_cast<std::time_t>(s);
  millis = static_cast<int>(r);
}

}  // namespace

std::string format_local_time(WallTime t, std::string_view pattern) {
  std::time_t secs;
  int millis;
  split(t, secs, millis);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return format(tm, millis, pattern);
}

std::string format_utc_time(WallTime t, std::string_view pattern) {
  std::time_t secs;
  int millis;
  split(t, secs, millis);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return format(tm, millis, pattern);
}

}  // namespace kb
