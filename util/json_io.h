#pragma once
// JSON text reading with a nesting limit, so that hostile input cannot exhaust
// the stack in the code that later walks or writes the value.
#include <nlohmann/json.hpp>

#include <string_view>

#include "util/result.h"

namespace kb {

using Json = nlohmann::ordered_json;

constexpr int kMaxJsonDepth = 512;

// Parses one JSON value (surrounding white space allowed). Fails on syntax
// errors, on invalid UTF-8 in strings and on nesting deeper than max_depth.
Result<Json> parse_json(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace kb
