/*
 * Reads the parameters a script declares in its comments, turns the answers given for them into
 * typed values and writes those back as marker lines at the end of the source. parseScriptParams
 * normalises each declaration, typed_param_value applies its kind, bounds and options to an
 * answer, and apply_param_values joins the two and appends the JSON. The stepper and hint
 * functions serve the number fields from the same declarations. Numbers are read in the C locale
 * throughout, and bad input falls back to a default or is skipped instead of raising an error.
 */
#include "scripting/library/script_params.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "scripting/library/script_names.h"
#include "util/string_ext.h"

namespace scripting {

namespace {

std::string_view trimSpacesTabs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Pieces between the separators, empty ones kept.
std::vector<std::string_view> splitParamText(std::string_view s, std::string_view sep) {
  // The pieces are views into `s`, which must outlive them. There is at least one piece even for
  // empty text, so callers may read the first unchecked. The separator must not be empty, or the
  // search would never advance.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + sep.size();
  }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Full Unicode case folding, so an option "Größe" also matches "GRÖSSE", which an ASCII
  // comparison would miss.
  icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

bool isParamKey(std::string_view key) {
  auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; };
  if (key.empty() || !start(key.front())) return false;
  for (char c : key)
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// A word character for the boundary after "@param": letters, digits, the
// underscore and anything beyond ASCII (letters of other scripts).
bool isWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// The parameter text of one line, or none when the line declares nothing:
// optional blanks, then "//"+, "*"+ or "/*"+, optional blanks, "@param" as
// a whole word, optional blanks, then the rest of the line.
std::optional<std::string_view> paramLineText(std::string_view line) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < n && line[i] == '/') {
    if (i + 1 < n && line[i + 1] == '/') {
      while (i < n && line[i] == '/') ++i;
    } else if (i + 1 < n && line[i + 1] == '*') {
      ++i;
      while (i < n && line[i] == '*') ++i;
    } else {
      return std::nullopt;
    }
  } else if (i < n && line[i] == '*') {
    while (i < n && line[i] == '*') ++i;
  } else {
    return std::nullopt;
  }
  while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
  constexpr std::string_view tag = "@param";
  if (line.substr(i, tag.size()) != tag) return std::nullopt;
  i += tag.size();
  // "@params" and "@param2" are other words and declare nothing.
  if (i < n && isWordByte(static_cast<unsigned char>(line[i]))) return std::nullopt;
  while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

// One C locale for every number read: strtod alone follows the user's
// LC_NUMERIC, where "2.5" may not read.
locale_t cNumericLocale() {
  // Made once on first use and kept for the life of the process.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool isFiniteValue(const NorvScriptValue& v) {
  if (const double* d = std::get_if<double>(&v)) return std::isfinite(*d);
  return true;
}

nlohmann::json toJson(const NorvScriptValue& v) {
  // Each alternative keeps its own JSON type: the integer 3 is written as 3, the double 3 as 3.0.
  return std::visit([](const auto& x) { return nlohmann::json(x); }, v);
}

std::string compactJson(const nlohmann::json& j) {
  // With the default error handler, dump would throw on text that is not valid UTF-8.
  std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string withHeaderLine(std::string_view source, std::string_view marker, const std::string& json) {
  std::string out;
  out.reserve(source.size() + marker.size() + json.size() + 2);
  out.append(source);
  // The source may end without a line feed; this one keeps the marker from joining its last line.
  out.push_back('\n');
  out.append(marker);
  out.append(json);
  out.push_back('\n');
  return out;
}

// The number a field's text reads as: itself, then with decimal commas,
// then the default, then 0.
double numberFromAnswer(const NorvScriptParam& param, std::string_view trimmed) {
  // The text as written goes first, so a comma is touched only when that fails: "2,5" reads as
  // 2.5. Commas are not taken as thousands separators: "1,234" reads as 1.234, while "1,234,5"
  // becomes "1.234.5", fails and leads to the default.
  if (auto v = parseScriptNumber(trimmed)) return *v;
  std::string commas(trimmed);
  for (char& c : commas)
    if (c == ',') c = '.';
  if (auto v = parseScriptNumber(commas)) return *v;
  if (auto v = parseScriptNumber(param.defaultValue)) return *v;
  return 0;
}

// Whole and within the signed 64-bit range, so it prints as an integer.
bool fitsInt64(double v) {
  // The upper limit is 2^63, which a double holds exactly but the integer type does not, hence "<"
  // there and ">=" at the lower end. Only the range is tested here; callers round the value or
  // compare it with its rounded form themselves.
  return std::isfinite(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}

std::string shortestDouble(double v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double,
  // whatever the locale: 0.1 gives "0.1", 1e20 gives "1e+20".
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string int64Text(std::int64_t v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace

std::string_view rawValue(NorvScriptParamKind kind) {
  switch (kind) {
    case NorvScriptParamKind::string: return "string";
    case NorvScriptParamKind::number: return "number";
    case NorvScriptParamKind::integer: return "integer";
    case NorvScriptParamKind::boolean: return "boolean";
    case NorvScriptParamKind::choice: return "choice";
  }
  return "string";
}

std::optional<NorvScriptParamKind> scriptParamKindFromRaw(std::string_view raw) {
  // A new kind has to be added to this list as well as to rawValue, or its raw name is not
  // recognised.
  for (auto k : {NorvScriptParamKind::string, NorvScriptParamKind::number, NorvScriptParamKind::integer,
                 NorvScriptParamKind::boolean, NorvScriptParamKind::choice})
    if (rawValue(k) == raw) return k;
  return std::nullopt;
}

NorvScriptParamKind scriptParamKind(std::string_view word) {
  const std::string w = asciiLowercased(trimSpacesTabs(word));
  if (w == "number" || w == "float" || w == "double" || w == "real") return NorvScriptParamKind::number;
  if (w == "integer" || w == "int") return NorvScriptParamKind::integer;
  if (w == "boolean" || w == "bool" || w == "flag" || w == "checkbox") return NorvScriptParamKind::boolean;
  if (w == "choice" || w == "enum" || w == "list" || w == "menu" || w == "popup") return NorvScriptParamKind::choice;
  return NorvScriptParamKind::string;
}

std::optional<bool> parseBoolWord(std::string_view text) {
  const std::string w = asciiLowercased(kb_trim(text));
  if (w == "1" || w == "true" || w == "yes" || w == "on" || w == "y") return true;
  // Empty text counts as false and not as unknown, so a cleared boolean answer gives false, while
  // "maybe" gives none and lets the caller use its default.
  if (w.empty() || w == "0" || w == "false" || w == "no" || w == "off" || w == "n") return false;
  return std::nullopt;
}

std::optional<double> parseScriptNumber(std::string_view text) {
  // strtod skips leading white space on its own; the whole text must be the number.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  const std::string copy(text);  // strtod needs the terminating zero
  char* end = nullptr;
  // strtod also accepts "nan", "inf" and hexadecimal such as "0x10", and gives infinity for
  // "1e999". Callers must therefore expect values that are not finite.
  const double v = strtod_l(copy.c_str(), &end, cNumericLocale());
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return v;
}

std::vector<NorvScriptParam> parseScriptParams(std::string_view source) {
  std::vector<NorvScriptParam> params;
  std::size_t pos = 0;
  // "<=" lets an empty last line through as well; it declares nothing, and `pos` then passes the
  // end and stops the loop.
  while (pos <= source.size()) {
    std::size_t eol = source.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) eol = source.size();
    const std::string_view line = source.substr(pos, eol - pos);
    pos = eol + 1;
    // A carriage return with a line feed is one line break.
    if (eol < source.size() && source[eol] == '\r' && pos < source.size() && source[pos] == '\n') ++pos;

    auto text = paramLineText(line);
    if (!text) continue;
    std::string_view body = *text;
    if (auto close = body.find("*/"); close != std::string_view::npos) body = body.substr(0, close);
    auto raw = splitParamText(body, "|");
    std::vector<std::string> fields;
    // Text after a fifth "|" is dropped.
    for (std::size_t f = 0; f < raw.size() && f < 5; ++f) fields.push_back(kb_trim(raw[f]));
    auto field = [&](std::size_t i) -> const std::string& {
      // Static, so the reference returned for a missing field stays valid after the call.
      static const std::string none;
      return i < fields.size() ? fields[i] : none;
    };

    const std::string& key = field(0);
    if (!isParamKey(key)) continue;
    bool repeated = false;
    for (const auto& p : params) repeated = repeated || p.key == key;
    // The first declaration of a key wins, and a skipped line uses up no index.
    if (repeated || params.size() >= kMaxScriptParams) continue;

    NorvScriptParam p;
    p.index = static_cast<std::int64_t>(params.size());
    p.key = key;
    p.label = field(1).empty() ? key : field(1);
    p.kind = fields.size() > 2 ? scriptParamKind(field(2)) : NorvScriptParamKind::string;
    p.defaultValue = field(3);
    const std::string& extra = field(4);
    switch (p.kind) {
      case NorvScriptParamKind::boolean:
        // The default is stored as one of two words: "Yes" becomes "true", while "maybe" or
        // nothing becomes "false".
        p.defaultValue = parseBoolWord(p.defaultValue).value_or(false) ? "true" : "false";
        break;
      case NorvScriptParamKind::choice: {
        for (std::string_view piece : splitParamText(extra, ",")) {
          std::string option = kb_trim(piece);
          if (!option.empty()) p.options.push_back(std::move(option));
        }
        bool matches = false;
        for (const auto& o : p.options) matches = matches || equalsIgnoringCase(o, p.defaultValue);
        // A default that names no option gives way to the first one. One that differs only in case
        // stays as written; typed_param_value returns the option's own spelling. Without options
        // the default is left alone.
        if (!p.options.empty() && !matches) p.defaultValue = p.options.front();
        break;
      }
      case NorvScriptParamKind::number:
      case NorvScriptParamKind::integer:
        if (!extra.empty()) {
          // "1..50" gives both bounds, "5" only a lower one and "..10" only an upper one, because
          // a piece that does not read as a number leaves its bound unset. Decimals work too:
          // "0.5..2" splits at the double dot.
          auto bounds = splitParamText(extra, "..");
          p.minValue = parseScriptNumber(trimSpacesTabs(bounds[0]));
          if (bounds.size() > 1) p.maxValue = parseScriptNumber(trimSpacesTabs(bounds[1]));
        }
        if (p.defaultValue.empty()) p.defaultValue = "0";
        break;
      case NorvScriptParamKind::string:
        break;
    }
    params.push_back(std::move(p));
  }
  return params;
}

NorvScriptValue typed_param_value(const NorvScriptParam& param, std::string_view text) {
  const std::string trimmed = kb_trim(text);
  switch (param.kind) {
    case NorvScriptParamKind::string:
      return trimmed;
    case NorvScriptParamKind::boolean:
      if (auto b = parseBoolWord(trimmed)) return *b;
      return parseBoolWord(param.defaultValue).value_or(false);
    case NorvScriptParamKind::choice:
      // With no options declared there is nothing to match, so the answer passes as free text.
      if (param.options.empty()) return trimmed;
      for (const auto& o : param.options)
        if (equalsIgnoringCase(o, trimmed)) return o;
      // An answer that matches no option falls back to the default, and to the first option if
      // that does not match either.
      for (const auto& o : param.options)
        if (equalsIgnoringCase(o, param.defaultValue)) return o;
      return param.options.front();
    case NorvScriptParamKind::number:
    case NorvScriptParamKind::integer: {
      double v = numberFromAnswer(param, trimmed);
      // The upper bound is applied last and so wins when the two are reversed: with "10..1" an
      // answer of 5 is raised to 10, then lowered to 1.
      if (param.minValue && *param.minValue > v) v = *param.minValue;
      // NaN is "not below" the upper bound too, so it ends up there.
      if (param.maxValue && !(v < *param.maxValue)) v = *param.maxValue;
      if (param.kind == NorvScriptParamKind::number) return v;
      // Converting NaN or a value outside the 64-bit range to an integer is undefined in C++, so
      // these cases must all return before the cast below.
      if (std::isnan(v)) return v;
      const double r = std::round(v);
      if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
      if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(r);
    }
  }
  return trimmed;
}

std::string appendScriptArgsLine(std::string_view source, const NorvScriptArgs& args) {
  if (args.empty()) return std::string(source);
  // The ordered type keeps the parameters in their given order; plain nlohmann::json would sort
  // the keys.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, value] : args) {
    // One such value drops the whole line, the good values included, so the script gets no
    // arguments instead of a partial set.
    if (!isFiniteValue(value)) return std::string(source);
    object[key] = toJson(value);
  }
  return withHeaderLine(source, kScriptArgsMarker, compactJson(object));
}

std::string apply_param_values(std::string_view source, const std::vector<NorvScriptParam>& params,
                               const std::vector<std::string>& answers) {
  NorvScriptArgs keyed;
  nlohmann::json positional = nlohmann::json::array();
  for (std::size_t i = 0; i < params.size(); ++i) {
    const NorvScriptParam& p = params[i];
    const std::string& answer = i < answers.size() ? answers[i] : p.defaultValue;
    if (!p.key) {
      // Positional answers are sent as raw text; kinds, bounds and options apply only to keyed
      // parameters.
      positional.push_back(answer);
      continue;
    }
    NorvScriptValue value = typed_param_value(p, answer);
    bool replaced = false;
    // A key that occurs again keeps its first position but takes the later value.
    for (auto& entry : keyed)
      if (entry.first == *p.key) {
        entry.second = value;
        replaced = true;
      }
    if (!replaced) keyed.emplace_back(*p.key, std::move(value));
  }
  std::string out(source);
  if (!positional.empty()) out = withHeaderLine(out, kScriptParamsMarker, compactJson(positional));
  // For the source "f()" and an integer `count` answered "7", the result is "f()", then the line
  // //__NORV_JSX_ARGS__:{"count":7}.
  return appendScriptArgsLine(out, keyed);
}

NorvScriptStepper scriptParamStepper(const NorvScriptParam& param, std::string_view text) {
  NorvScriptStepper s;
  // Decimal commas are not tried here, so "2,5" shows the default's value, or 0 if that does not
  // read either.
  if (auto v = parseScriptNumber(trimSpacesTabs(text)))
    s.value = *v;
  else if (auto d = parseScriptNumber(param.defaultValue))
    s.value = *d;
  s.lower = param.minValue.value_or(-1000000);
  s.upper = param.maxValue.value_or(1000000);
  // The range must not be empty: "5..5" becomes 5 to 6, and a lone minimum of 2000000, above the
  // stock upper limit, gives 2000000 to 2000001. The negated test also catches a NaN bound.
  if (!(s.lower < s.upper)) s.upper = s.lower + 1;
  return s;
}

std::string scriptStepperText(const NorvScriptParam& param, double value) {
  if (param.minValue && value < *param.minValue) value = *param.minValue;
  if (param.maxValue && value > *param.maxValue) value = *param.maxValue;
  // A whole value is written without a fraction even for the number kind, so 2.0 gives "2" and 2.5
  // stays "2.5" there, while an integer parameter gets "3". Whole values beyond 64 bits, and
  // infinity, take the double form.
  if (param.kind == NorvScriptParamKind::integer || value == std::round(value)) {
    const double r = std::round(value);
    return fitsInt64(r) ? int64Text(static_cast<std::int64_t>(r)) : shortestDouble(r);
  }
  return shortestDouble(value);
}

std::string scriptNumberText(double value) {
  // The range is tested first so that the cast is defined: 100.0 gives "100", 0.5 gives "0.5" and
  // 1e20 gives "1e+20".
  if (fitsInt64(value) && value == std::round(value)) return int64Text(static_cast<std::int64_t>(value));
  return shortestDouble(value);
}

std::optional<std::string> scriptParamBoundsHint(const NorvScriptParam& param) {
  if (param.minValue && param.maxValue)
    return scriptNumberText(*param.minValue) + " \u2013 " + scriptNumberText(*param.maxValue);
  if (param.minValue) return "min " + scriptNumberText(*param.minValue);
  if (param.maxValue) return "max " + scriptNumberText(*param.maxValue);
  return std::nullopt;
}

}  // namespace scripting
