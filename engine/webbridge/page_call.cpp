/*
 * Builds the text of script calls piece by piece, turning C++ values into script literals. A
 * PageCall starts from its prefix; each argument form goes through begin_argument for the
 * separator, then appends its literal to out_, and finish adds the closing text. Text passes
 * through page_escape and doubles through page_number, while the base64 forms need no escaping
 * because that alphabet has neither quote nor backslash. An argument that cannot be written is
 * remembered in error_ and surfaces only in finish, so a chain of calls needs one check at its
 * end.
 */
#include "engine/webbridge/page_call.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "util/base64.h"

namespace engine {

std::string page_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a script line too.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips the two bytes just consumed; the loop's own ++i steps over the first. A sequence
          // cut short by the end of the text fails the i + 2 test above and is copied byte by
          // byte.
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::optional<std::string> page_number(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  if (x == 0) return std::signbit(x) ? std::string("-0.0") : std::string("0.0");
  // The shortest round-trip digits, taken from the scientific form: one
  // digit, optionally a point and more digits, "e", the exponent.
  char buf[64];
  // The longest form, such as 2.2250738585072014e-308, takes 23 characters, so the buffer always
  // suffices and r.ec is not looked at. The sign is dropped here and put back when out is started.
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // atoi needs a terminated string, hence the copy; it accepts the sign in "+16" and "-05".
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const double a = std::fabs(x);
  std::string out = x < 0 ? "-" : "";
  if (a >= 1e-4 && a < 9007199254740992.0) {
    const int n = static_cast<int>(digits.size());
    if (exponent >= 0) {
      // 150 arrives as digits "15" and exponent 2, so intLen is 3 and one zero is appended:
      // "150.0".
      const int intLen = exponent + 1;
      if (n <= intLen) {
        out += digits;
        out.append(static_cast<std::size_t>(intLen - n), '0');
        out += ".0";
      } else {
        // 1234.5 arrives as "12345" with exponent 3, so four digits go before the point.
        out += digits.substr(0, static_cast<std::size_t>(intLen));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(intLen));
      }
    } else {
      out += "0.";
      // 0.00025 is "25" with exponent -4, which puts three zeros after the point.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  const int ae = exponent < 0 ? -exponent : exponent;
  if (ae < 10) out += '0';
  out += std::to_string(ae);
  return out;
}

std::string page_json(const nlohmann::ordered_json& value) {
  // Invalid UTF-8 is replaced rather than thrown on: a page call never fails
  // on the text it carries.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string page_json(const std::vector<std::string>& texts) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const std::string& t : texts) a.push_back(t);
  return page_json(a);
}

PageCall::PageCall(std::string_view prefix) : out_(prefix), next_sep_(", ") {}

PageCall& PageCall::sep(std::string_view separator) {
  next_sep_ = std::string(separator);
  return *this;
}

PageCall& PageCall::lit(std::string_view text) {
  out_ += text;
  return *this;
}

// A separator set with sep lasts for one argument, then the default returns. Set before the first
// argument it is dropped, because that argument writes none.
void PageCall::begin_argument() {
  if (!first_) out_ += next_sep_;
  first_ = false;
  next_sep_ = ", ";
}

PageCall& PageCall::text(std::string_view value) {
  begin_argument();
  out_ += '\'';
  out_ += page_escape(value);
  out_ += '\'';
  return *this;
}

PageCall& PageCall::real(double value) {
  begin_argument();
  if (auto n = page_number(value)) {
    out_ += *n;
  } else if (!error_) {
    // The separator is already in out_ by now, but finish returns the error instead of the text.
    // The first error is the one kept.
    error_ = kb::make_error("a number that is not finite cannot be sent to the page");
  }
  return *this;
}

PageCall& PageCall::integer(std::int64_t value) {
  begin_argument();
  out_ += std::to_string(value);
  return *this;
}

PageCall& PageCall::boolean(bool value) {
  begin_argument();
  out_ += value ? "true" : "false";
  return *this;
}

PageCall& PageCall::flag(bool value) {
  begin_argument();
  out_ += value ? "1" : "0";
  return *this;
}

PageCall& PageCall::maybe(std::optional<bool> value) {
  begin_argument();
  out_ += !value ? "undefined" : (*value ? "true" : "false");
  return *this;
}

PageCall& PageCall::b64(std::string_view bytes) {
  begin_argument();
  out_ += '\'';
  out_ += kb::base64_encode(bytes);
  out_ += '\'';
  return *this;
}

// The JSON text may hold quotes and raw line separators; base64 keeps them out of the script
// literal.
PageCall& PageCall::b64json(const nlohmann::ordered_json& value) { return b64(page_json(value)); }

// The argument is itself a call: the page decodes the base64 while it evaluates the arguments.
PageCall& PageCall::decoded(std::string_view value) {
  begin_argument();
  out_ += "wkutil.b64DecodeUnicode('";
  out_ += kb::base64_encode(value);
  out_ += "')";
  return *this;
}

// The commas inside the list are fixed and ignore sep; an empty list gives "[]".
PageCall& PageCall::idlist(const std::vector<std::string>& ids) {
  begin_argument();
  out_ += '[';
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out_ += ',';
    out_ += '\'';
    out_ += page_escape(ids[i]);
    out_ += '\'';
  }
  out_ += ']';
  return *this;
}

kb::Result<std::string> PageCall::finish(std::string_view close) const {
  if (error_) return *error_;
  return out_ + std::string(close);
}

}  // namespace engine
