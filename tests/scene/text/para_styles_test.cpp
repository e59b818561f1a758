/*
 * Checks how a list of paragraph styles is stored in one attribute value: a JSON array, base64
 * encoded, with one element per paragraph and null for a paragraph that sets nothing.
 * write_para_styles builds the value, parse_para_styles reads it back, and clear_para_align
 * rewrites an existing value without its alignments. Position in the array ties a style to its
 * paragraph, so inner empty records must survive while trailing ones are dropped. Unreadable input
 * gives an empty list, the same result as a list that sets nothing.
 */
#include "scene/text/para_styles.h"

#include <gtest/gtest.h>

#include "scene/core/text_codecs.h"
#include "tests/support/process_env.h"

namespace svgscene {
namespace {

std::string b64(std::string_view json) { return base64_encode(json); }

// A failed decode is recorded as a test failure but does not stop the caller, whose own comparison
// then still runs.
std::string json_of(std::string_view value) {
  std::string out;
  EXPECT_TRUE(base64_decode(value, out));
  return out;
}

TEST(ParaStyles, WritesMembersInOrder) {
  ParaStyle second;
  second.alignment = "center";
  second.indent_left = 12;
  second.hyphenate = true;
  second.auto_leading = true;
  second.leading = 14.4;  // automatic leading wins
  EXPECT_EQ(json_of(write_para_styles({ParaStyle{}, second})),
            R"([null,{"align":"center","il":12,"hy":1,"lead":"auto"}])");

  ParaStyle hy;
  hy.hyphenate = true;
  EXPECT_EQ(json_of(write_para_styles({ParaStyle{}, hy})), R"([null,{"hy":1}])");
  EXPECT_EQ(write_para_styles({ParaStyle{}, hy}), "W251bGwseyJoeSI6MX1d");

  // Numbers keep at most six decimals and no exponent, so 1/3 becomes 0.333333 and 1e-9 becomes 0.
  // A member that is set is written even when its value is 0 or false, because unset is a separate
  // state.
  ParaStyle all;
  all.indent_right = -0.5;
  all.first_indent = 1.0 / 3;
  all.space_before = 2;
  all.space_after = 1e-9;
  all.hyphenate = false;
  all.leading = 14.4;
  EXPECT_EQ(json_of(write_para_styles({all})), R"([{"ir":-0.5,"ifi":0.333333,"sb":2,"sa":0,"hy":0,"lead":14.4}])");
}

TEST(ParaStyles, EmptyListsWriteNothing) {
  EXPECT_EQ(write_para_styles({}), "");
  EXPECT_EQ(write_para_styles({ParaStyle{}, ParaStyle{}}), "");
  // Trailing empty records go, inner ones stay as null.
  ParaStyle a;
  a.alignment = "r";
  EXPECT_EQ(json_of(write_para_styles({ParaStyle{}, a, ParaStyle{}})), R"([null,{"align":"r"}])");
}

TEST(ParaStyles, RoundTrip) {
  ParaStyle a;
  // The quote inside the alignment must be escaped on writing and unescaped on reading, or the
  // JSON would break.
  a.alignment = "j\"q";
  a.indent_left = 3.25;
  a.leading = 14.4;
  ParaStyle b;
  b.auto_leading = true;
  b.space_after = 6;
  const std::vector<ParaStyle> styles{a, ParaStyle{}, b};
  EXPECT_EQ(parse_para_styles(write_para_styles(styles)), styles);
}

// Reading is all or nothing: in the bad separator case the first object is well formed, yet the
// count is 0. Only text after the closing bracket is tolerated.
TEST(ParaStyles, Reading) {
  struct Case {
    const char* name;
    std::string value;  // attribute value
    std::size_t count;  // expected list length
  };
  const Case cases[] = {
      {"two nulls", b64("[null, null]"), 0},
      {"empty array", b64(" [ ] "), 0},
      {"only blanks", b64(" \n\t"), 0},
      {"empty value", "", 0},
      {"not base64", "W251b*Gxd", 0},
      {"json without base64", R"([{"hy":1}])", 0},
      {"not an array", b64(R"({"hy":1})"), 0},
      {"empty object", b64("[{ }]"), 0},
      {"text after the list is ignored", b64(R"([{"hy":1}] trailing ]])"), 1},
      {"missing value", b64(R"([{"il":}])"), 0},
      {"missing colon", b64(R"([{"il" 1}])"), 0},
      {"unterminated", b64(R"([{"il":1})"), 0},
      {"bad separator", b64(R"([{"il":1};{"il":2}])"), 0},
      {"element neither null nor object", b64("[1]"), 0},
      {"unknown keys ignored", b64(R"([{"zz":"q","il":1}])"), 1},
      {"null member sets nothing", b64(R"([{"il":null}])"), 0},
      {"line breaks in base64", [] {
         std::string v = base64_encode(R"([{"il":1},{"ir":2},{"sb":3},{"sa":4},{"ifi":5},{"hy":true},{"lead":7}])");
         // Breaks the base64 after 10 characters and then every 9, since each step of 11 also
         // passes the two inserted characters. The decoder has to skip them anywhere, even inside
         // a group of four.
         for (std::size_t i = 10; i < v.size(); i += 11) v.insert(i, "\r\n");
         return v;
       }(),
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_para_styles(c.value).size(), c.count);
  }
}

// Flags accept true and false as well as numbers, quoted or not, and a non-zero number such as "2"
// means true.
TEST(ParaStyles, ValuesAndKinds) {
  const auto styles = parse_para_styles(
      b64(R"([{"il":"7.5","ir":-2e1,"hy":false,"lead":14.4,"align":"c","align":"r"},{"lead":"auto","hy":"2"}])"));
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].indent_left, 7.5);  // a quoted number is accepted
  EXPECT_EQ(styles[0].indent_right, -20);
  EXPECT_EQ(styles[0].hyphenate, false);
  EXPECT_EQ(styles[0].leading, 14.4);
  EXPECT_FALSE(styles[0].auto_leading);
  EXPECT_EQ(styles[0].alignment, "r");  // later members overwrite
  EXPECT_EQ(styles[1].auto_leading, true);
  EXPECT_FALSE(styles[1].leading);
  EXPECT_EQ(styles[1].hyphenate, true);
}

// Number parsing that followed the locale would stop at the point and read 7.5 as 7. The locale
// object stays in scope while the value is parsed.
TEST(ParaStyles, NumbersReadTheSameUnderADecimalCommaLocale) {
  tavelle::test::DecimalCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale installed";
  const auto styles = parse_para_styles(b64(R"([{"il":"7.5","lead":14.4}])"));
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(styles[0].indent_left, 7.5);
  EXPECT_EQ(styles[0].leading, 14.4);
}

// The result says whether an alignment was removed, and `out` is written only then. Records left
// empty follow the writing rules: the first becomes null and the last is dropped.
TEST(ParaStyles, ClearAlign) {
  ParaStyle a;
  a.alignment = "c";
  ParaStyle b;
  b.alignment = "r";
  b.indent_left = 4;
  std::string out = "untouched";
  EXPECT_TRUE(clear_para_align(write_para_styles({a, b, a}), out));
  EXPECT_EQ(json_of(out), R"([null,{"il":4}])");

  ParaStyle c;
  c.indent_left = 1;
  out = "untouched";
  EXPECT_FALSE(clear_para_align(write_para_styles({c}), out));
  EXPECT_EQ(out, "untouched");
  // Everything removed: the value becomes empty.
  EXPECT_TRUE(clear_para_align(write_para_styles({a}), out));
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace svgscene
