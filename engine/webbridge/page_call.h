#pragma once
// Page calls: the script texts through which the web editor bridge calls
// functions of its editor page. Every value goes into the text through one
// of the argument forms below, so that no argument can end its string
// literal early or change what the script does.
//
// Texts are escaped for a single-quoted script string (backslash, quote, and
// the line terminators CR, LF, U+2028 and U+2029, each of which would end or
// break the literal). JSON arguments come from the JSON writer. A number
// that is not finite has no script form: building a call with one fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/result.h"

namespace engine {

// `s` escaped for the inside of a single-quoted script string.
std::string page_escape(std::string_view s);

// The page-call form of a number: the shortest digits that read back as
// the same double; written out in full (whole numbers with ".0") for 0 and
// for 1e-4 <= |x| < 2^53, else as mantissa, "e", sign and an exponent of at
// least two digits (1e-05, 1e+16). None for infinities and NaN.
std::optional<std::string> page_number(double x);

// The compact JSON text of a value (the writer escapes every string).
std::string page_json(const nlohmann::ordered_json& value);
std::string page_json(const std::vector<std::string>& texts);

// Builds one call: a literal prefix ("main.js_layer_move("), the arguments
// separated by ", " (or by the separator given to the next argument), and a
// closing text. A failure of any argument (a number that is not finite)
// makes finish() fail.
class PageCall {
 public:
  explicit PageCall(std::string_view prefix);

  // The separator written before the next argument (", " by default; the
  // first argument gets none).
  PageCall& sep(std::string_view separator);
  // Literal script text, written as it stands (no separator).
  PageCall& lit(std::string_view text);

  PageCall& text(std::string_view value);
  PageCall& real(double value);
  PageCall& integer(std::int64_t value);
  PageCall& boolean(bool value);
  PageCall& flag(bool value);
  PageCall& maybe(std::optional<bool> value);
  PageCall& b64(std::string_view bytes);
  PageCall& b64json(const nlohmann::ordered_json& value);
  PageCall& decoded(std::string_view value);
  PageCall& idlist(const std::vector<std::string>& ids);

  // The script, ending in `close`.
  kb::Result<std::string> finish(std::string_view close = ")") const;

 private:
  void begin_argument();

  std::string out_;
  std::string next_sep_;
  bool first_ = true;
  std::optional<kb::Error> error_;
};

}  // namespace engine
