#pragma once
// One string from several pieces, allocated once. Also the way around a GCC
// 12 false positive: `"literal" + std::string&&` inlines an insert at the
// front of the right-hand string that -O2 reports as an overlapping copy
// (-Wrestrict, GCC bug 105329); building the string front to back never
// inserts.
#include <cstddef>
#include <string>
#include <string_view>

namespace kb {

template <class... Parts>
std::string concat(const Parts&... parts) {
  const std::string_view views[] = {std::string_view(parts)...};
  std::size_t size = 0;
  for (const std::string_view v : views) size += v.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view v : views) out.append(v);
  return out;
}

}  // namespace kb
