#include "scene/paint/json_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/concat.h"

namespace svgscene {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(JsonText, WriterEscapesAndReplacesInvalidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b\\c\n\r\t", R"~("a\"b\\c\n\r\t")~"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"x\xFFy", "\"x" + kFFFD + "y\""},                 // never a UTF-8 byte
      {"\x80", "\"" + kFFFD + "\""},                      // stray continuation
      {"\xC3", "\"" + kFFFD + "\""},                      // truncated at the end
      {"\xE2\x82z", "\"" + kFFFD + kFFFD + "z\""},        // truncated in the middle
      {"\xC0\xAF", "\"" + kFFFD + kFFFD + "\""},          // overlong
      {"\xED\xA0\x80", "\"" + kFFFD + kFFFD + kFFFD + "\""},  // encoded surrogate
      {"\xF4\x90\x80\x80", "\"" + kFFFD + kFFFD + kFFFD + kFFFD + "\""},  // above U+10FFFF
  };
  for (const auto& [in, want] : cases) {
    std::ostringstream out;
    write_json_string_utf8(out, in);
    EXPECT_EQ(out.str(), want);
    EXPECT_EQ(kb::concat("\"", json_escape(in), "\""), want);
    // Whatever the input, a strict reader accepts the result.
    EXPECT_FALSE(nlohmann::json::parse(want, nullptr, false).is_discarded()) << want;
  }
}

TEST(JsonText, ReaderDecodesUnicodeEscapes) {
  struct Case {
    std::string body;  // after the opening quote
    std::string want;
    std::size_t end;  // position after the closing quote
  } cases[] = {
      {R"(caf\u00e9")", "caf\xC3\xA9", 10},
      {R"(\u20AC")", "\xE2\x82\xAC", 7},
      {R"(\ud83d\ude00!")", "\xF0\x9F\x98\x80!", 14},  // surrogate pair
      {R"(\ud83dx")", kFFFD + "x", 8},                 // high surrogate alone
      {R"(\ud83d\u0041")", kFFFD + "A", 13},           // high surrogate, then no low one
      {R"(\ude00")", kFFFD, 7},                        // low surrogate alone
      {R"(a\"b\\c\nd")", "a\"b\\cnd", 11},             // other escapes give the character
      {R"(\u12")", "u12", 5},                          // too few digits: read as written
      {R"(\uzzzz")", "uzzzz", 7},
      {R"(open\u00e9)", "open\xC3\xA9", 10},            // never closed: runs to the end
      {"end\\", "end", 4},
      {"raw \xFF bytes\"", "raw \xFF bytes", 12},       // bytes are copied, not judged
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(read_json_string_body(c.body, 0, out), c.end) << c.body;
    EXPECT_EQ(out, c.want) << c.body;
  }
}

TEST(JsonText, WrittenTextsReadBack) {
  for (const std::string text : {"plain", "q\"uo\\te", "caf\xC3\xA9 \xF0\x9F\x98\x80", "tab\tcontrol\x01"}) {
    const std::string body = json_escape(text) + "\"";
    std::string back;
    EXPECT_EQ(read_json_string_body(body, 0, back), body.size());
    // \t, \n and \r read back as the letter (the lenient swatch rule); the
    // rest round-trips.
    EXPECT_EQ(back, text == "tab\tcontrol\x01" ? std::string("tabtcontrol\x01") : text) << text;
  }
}

}  // namespace
}  // namespace svgscene
