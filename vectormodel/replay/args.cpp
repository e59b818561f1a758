/*
 * Turns positional JSON arguments into typed C++ values, and optional results back into JSON. Each
 * typed reader fetches its value through arg() and tests the type before converting; a mismatch
 * goes to bad(), which throws ArgError. The text, key-list and point readers accept null, while
 * the number, integer and flag readers reject it, so a missing argument is an error for them.
 */
#include "vectormodel/replay/args.h"

#include <cmath>
#include <limits>

namespace vectormodel::replay {

namespace {

// arg() returns a reference, so the null it hands out has to outlive the call; a function-local
// static does.
const Json& null_json() {
  static const Json null_value;
  return null_value;
}

// Positions are zero-based in code but one-based in the message: i = 0 reads "argument 1". Being
// noreturn lets the readers end in this call without a return value.
[[noreturn]] void bad(std::size_t i, const char* want) {
  throw ArgError("argument " + std::to_string(i + 1) + " is not " + want);
}

}  // namespace

const Json& arg(const Json& args, std::size_t i) {
  if (!args.is_array() || i >= args.size()) return null_json();
  return args[i];
}

std::optional<std::string> arg_text(const Json& args, std::size_t i) {
  const Json& v = arg(args, i);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) bad(i, "a text");
  return v.get<std::string>();
}

Keys arg_keys(const Json& args, std::size_t i) {
  const Json& v = arg(args, i);
  if (v.is_null()) return {};
  if (!v.is_array()) bad(i, "an array of keys");
  Keys keys;
  keys.reserve(v.size());
  for (const Json& k : v) {
    if (!k.is_string()) bad(i, "an array of keys");
    keys.push_back(k.get<std::string>());
  }
  return keys;
}

double arg_number(const Json& args, std::size_t i) {
  const Json& v = arg(args, i);
  if (!v.is_number()) bad(i, "a number");
  return v.get<double>();
}

std::int64_t arg_integer(const Json& args, std::size_t i) {
  const Json& v = arg(args, i);
  if (v.is_number_integer()) {
    // is_number_integer() also covers unsigned values, so 9223372036854775808 would get here and
    // turn negative in the conversion below without this check.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      bad(i, "a whole number that fits 64 bits");
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Whole values written as floats (2.0) are accepted; 2^63 is not.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
      return static_cast<std::int64_t>(d);
  }
  bad(i, "a whole number");
}

bool arg_flag(const Json& args, std::size_t i) {
  const Json& v = arg(args, i);
  if (v.is_boolean()) return v.get<bool>();
  // Only the integers 0 and 1 pass: 2 falls through to bad(), and so does 1.0, although
  // arg_integer accepts whole floats.
  if (v.is_number_integer()) {
    const std::int64_t n = v.get<std::int64_t>();
    if (n == 0 || n == 1) return n == 1;
  }
  bad(i, "a flag");
}

std::optional<svgscene::Point> arg_point(const Json& args, std::size_t i) {
  const Json& v = arg(args, i);
  if (v.is_null()) return std::nullopt;
  if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
    return svgscene::Point{v[0].get<double>(), v[1].get<double>()};
  if (v.is_object() && v.contains("x") && v.contains("y") && v["x"].is_number() && v["y"].is_number())
    return svgscene::Point{v["x"].get<double>(), v["y"].get<double>()};
  bad(i, "a point");
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

Json keys_or_null(const std::optional<Keys>& keys) { return keys ? Json(*keys) : Json(); }

}  // namespace vectormodel::replay
