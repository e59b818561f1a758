#pragma once
// Script parameters: the `@param` comment lines a script declares, the
// typed values its answers become, and the argument line that carries those
// values to the script as the global NORV_PARAMS.
//
//   // @param count | Number of copies | integer | 3 | 1..50
//
// declares key, label, kind word, default and an extra field (bounds for
// numbers, options for a choice). Numbers are read the C way whatever the
// user's locale: the whole text must be one number ("1e3" and "+5" read,
// " 5" and "5 px" do not).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace scripting {

enum class NorvScriptParamKind : std::uint8_t { string, number, integer, boolean, choice };

// "string", "number", "integer", "boolean", "choice".
std::string_view rawValue(NorvScriptParamKind kind);
// Exactly one of the five raw values (case-sensitive); none otherwise.
std::optional<NorvScriptParamKind> scriptParamKindFromRaw(std::string_view raw);
// The looser kind words of a header line ("int", "bool", "enum", ...);
// anything unknown is a string.
NorvScriptParamKind scriptParamKind(std::string_view word);

struct NorvScriptParam {
  std::int64_t index = 0;            // position among the accepted parameters
  std::string label;                 // shown in the dialog
  std::string defaultValue;          // the field's first text, normalised per kind
  std::optional<std::string> key;    // the name the script reads; none for a positional parameter
  NorvScriptParamKind kind = NorvScriptParamKind::string;
  std::optional<double> minValue;    // number and integer only
  std::optional<double> maxValue;
  std::vector<std::string> options;  // a choice's options, in header order

  bool operator==(const NorvScriptParam&) const = default;
};

// The scripts accept at most this many parameters; later lines are skipped.
inline constexpr std::size_t kMaxScriptParams = 20;
inline constexpr std::string_view kScriptArgsMarker = "//__NORV_JSX_ARGS__:";
inline constexpr std::string_view kScriptParamsMarker = "//__NORV_JSX_PARAMS__:";

// Every accepted `@param` line of the source, in order. Never fails: a line
// with an empty, invalid or repeated key, or beyond the twentieth
// parameter, is skipped.
std::vector<NorvScriptParam> parseScriptParams(std::string_view source);

// "1", "true", "yes", "on", "y" are true; "0", "false", "no", "off", "n" and
// the empty text false (trimmed, any letter case); anything else none.
std::optional<bool> parseBoolWord(std::string_view text);

// The whole text as one number in the C locale; none when any character is
// left over (leading white space included) or nothing reads.
std::optional<double> parseScriptNumber(std::string_view text);

// A typed value as it reaches the script: JSON true/false, an integer, a
// number or a string.
using NorvScriptValue = std::variant<bool, std::int64_t, double, std::string>;
// Keyed values in parameter order.
using NorvScriptArgs = std::vector<std::pair<std::string, NorvScriptValue>>;

// The answer text of one parameter as its typed value. Numbers fall back to
// the text with decimal commas, then the default, then 0, and are clamped
// to the bounds; an integer is rounded half away from zero and limited to
// the 64-bit range. An integer answer that is not a number at all ("nan"
// without an upper bound) stays a double NaN, so no argument line is sent.
NorvScriptValue typed_param_value(const NorvScriptParam& param, std::string_view text);

// The source, a line feed, the marker and the values as one line of compact
// JSON, and a line feed. The source unchanged when there are no values or
// one of them is not finite (JSON has no NaN or infinity). Text that is not
// UTF-8 is written with replacement characters rather than refused.
std::string appendScriptArgsLine(std::string_view source, const NorvScriptArgs& args);

// The source with the answers attached: positional parameters (no key) as
// a JSON array line, keyed ones as the argument line after it. A missing
// answer takes the parameter's default.
std::string apply_param_values(std::string_view source, const std::vector<NorvScriptParam>& params,
                               const std::vector<std::string>& answers);

// The stepper beside a number field: its value and range, step 1.
struct NorvScriptStepper {
  double value = 0;
  double lower = -1000000;
  double upper = 1000000;
  double step = 1;
};
NorvScriptStepper scriptParamStepper(const NorvScriptParam& param, std::string_view text);
// The text a step writes into the field: the value limited to the bounds,
// whole ("3") for an integer or a whole value, else the shortest text that
// reads back as the same double ("2.5").
std::string scriptStepperText(const NorvScriptParam& param, double value);

// "0 – 100", "min 5", "max 10", or none without bounds.
std::optional<std::string> scriptParamBoundsHint(const NorvScriptParam& param);

// A double as the dialog shows it: without a fraction when whole and within
// the 64-bit range, else the shortest text that reads back the same.
std::string scriptNumberText(double value);

}  // namespace scripting
