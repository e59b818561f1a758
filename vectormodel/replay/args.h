#pragma once
// Reading the JSON arguments of a replayed call. Argument i of the array is
// null when the array is shorter; a null argument is an absent text or an
// empty key list. A value of the wrong type throws ArgError, which the
// runner reports as "bad arguments".
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Argument i, or null.
const Json& arg(const Json& args, std::size_t i);
// Text or null (absent).
std::optional<std::string> arg_text(const Json& args, std::size_t i);
// An array of texts; null is the empty list.
Keys arg_keys(const Json& args, std::size_t i);
// A number (integers and floats alike).
double arg_number(const Json& args, std::size_t i);
// A whole number.
std::int64_t arg_integer(const Json& args, std::size_t i);
// true or false (0 and 1 as well).
bool arg_flag(const Json& args, std::size_t i);
// A point, [x, y] or {"x": x, "y": y}; null is none.
std::optional<svgscene::Point> arg_point(const Json& args, std::size_t i);

// Results: an optional text is the text or null.
Json text_or_null(const std::optional<std::string>& text);
// An optional list of keys is the list or null.
Json keys_or_null(const std::optional<Keys>& keys);

}  // namespace vectormodel::replay
