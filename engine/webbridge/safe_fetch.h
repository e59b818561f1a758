#pragma once
// Fetching an address the page handed over, without letting the page reach
// what it should not: https only (also after redirects), every connection
// refused when it would go to a loopback, private, link-local or otherwise
// non-public address (checked on the resolved address of each hop), and the
// body cut off past a size cap.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/result.h"

namespace engine {

// True for an https address with a host name; the first check before asking.
bool is_fetchable_url(std::string_view url);
// True for a numeric IPv4 or IPv6 address that is not public.
bool is_private_address(std::string_view numericAddress);
kb::Result<std::string> safe_fetch(const std::string& url, std::size_t maxBytes);

}  // namespace engine
