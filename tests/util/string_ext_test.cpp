#include "util/string_ext.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoveNonAlpha, KeepsLettersMarksAndDigitsOfEveryScript) {
  const std::pair<std::string, std::string> cases[] = {
      {"a-b c_1", "abc1"},
      {"", ""},
      {"--- !!", ""},
      {"Grüße, Straße 12", "GrüßeStraße12"},
      {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"},          // a combining accent is a mark: kept
      {"\xD9\xA3 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", "\xD9\xA3\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"},  // Arabic digit and word
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x82", "\xE6\x97\xA5\xE6\x9C\xAC"},  // ideographs kept, the full stop goes
      {"x\xF0\x9F\x98\x80y", "xy"},                           // an emoji is not alphanumeric
      {"ok\xFF\xFEgo", "okgo"},                               // bytes that are not UTF-8 go
      {"\xC2\xA0nb\xE2\x80\x83sp", "nbsp"},                   // no-break and em spaces go
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(removeNonAlpha(in), out) << in;
}

}  // namespace
