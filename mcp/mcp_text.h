#pragma once
// Small text helpers shared by the server and the bridge: compact JSON that
// never fails, trimming, and repair of bytes that are not UTF-8.
#include <string>
#include <string_view>

#include "util/json_io.h"

namespace mcp {

// One-line JSON; bytes that are not UTF-8 inside strings become U+FFFD, and a
// value that still cannot be written gives "{}".
std::string mcpCompact(const kb::Json& value);

// White space and newlines removed at both ends.
std::string_view mcpTrim(std::string_view text);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD
// (one replacement per maximal bad sequence start, as decoders do).
std::string mcpRepairUTF8(std::string_view bytes);

}  // namespace mcp
