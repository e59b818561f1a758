/*
 * Pins text conversions to literal inputs and outputs: entities, XML and JSON escapes, base64,
 * numbers and caret positions. The tests share nothing; only the base64 test reuses one output
 * string, so each decode must replace what the last one left. Input that cannot be converted has a
 * set answer too: the reference stays as text, the read position stays put, or the output is
 * emptied.
 */
#include "scene/core/text_codecs.h"

#include <gtest/gtest.h>

namespace svgscene {
namespace {

TEST(TextCodecs, EntityDecodingKeepsWhatHasNoUtf8Form) {
  EXPECT_EQ(decode_entities("&amp;lt;"), "&lt;");  // one level only
  // Surrogates cannot be written as UTF-8: kept as text, never invalid bytes.
  EXPECT_EQ(decode_entities("&#xD800;&#55296;&#xDFFF;"), "&#xD800;&#55296;&#xDFFF;");
  // The nearest code points outside the surrogate range still decode, to three bytes each.
  EXPECT_EQ(decode_entities("&#xD7FF;&#xE000;"), "\xED\x9F\xBF\xEE\x80\x80");
  // Forty bits: a 32-bit accumulator would wrap, so the reference must stay text.
  EXPECT_EQ(decode_entities("&#xFFFFFFFFFF;"), "&#xFFFFFFFFFF;");
}

TEST(TextCodecs, Escaping) {
  // Existing entities get no special treatment: the & of &amp; is escaped again. Quotes stay as
  // they are.
  EXPECT_EQ(escape_xml_text(R"(a<b>&"c' &amp;)"), R"(a&lt;b&gt;&amp;"c' &amp;amp;)");
  EXPECT_EQ(text_json_escape("q\"b\\t\tn\nr\rf\f/"), "q\\\"b\\\\t\\tn\\nr\\rf\f/");
}

TEST(TextCodecs, ReadJsonString) {
  struct Case {
    const char* text;
    std::size_t start;
    bool ok;
    const char* value;
    std::size_t end;  // position after, or the start on failure
  };
  const Case cases[] = {
      {R"(x"abc"y)", 1, true, "abc", 6},
      {R"("a\tb\rc\nd\"e\/f\\g\qh")", 0, true, "a\tb\rc\nd\"e/f\\gqh", 24},
      {R"("\u0041")", 0, true, "u0041", 8},  // no four-digit escapes
      {R"(abc)", 0, false, "", 0},
      {R"("open)", 0, false, "", 0},
      {R"("ends in a backslash\)", 0, false, "", 0},
      {R"("")", 0, true, "", 2},
      {R"(")", 5, false, "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t pos = c.start;
    // Starts as the opposite of the expected answer, so a call that never sets it fails.
    bool ok = !c.ok;
    EXPECT_EQ(read_json_string(c.text, pos, ok), c.value);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(pos, c.end);
  }
}

TEST(TextCodecs, Base64) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  std::string out = "stale";
  EXPECT_TRUE(base64_decode("Zm9v\r\nYm Fy\t=", out));
  EXPECT_EQ(out, "foobar");
  EXPECT_TRUE(base64_decode("Zm8", out));  // unpadded: leftover bits dropped
  EXPECT_EQ(out, "fo");
  EXPECT_TRUE(base64_decode("Z=m=9=v", out));  // "=" is skipped wherever it is
  EXPECT_EQ(out, "foo");
  // The valid characters before the * leave no partial output.
  EXPECT_FALSE(base64_decode("Zm9*", out));
  EXPECT_EQ(out, "");
}

TEST(TextCodecs, FormatNumber6) {
  struct Case {
    double in;
    const char* out;
  };
  // Values that round to zero lose their sign, and trailing zeros are dropped.
  const Case cases[] = {{0, "0"},       {-0.0, "0"},         {12, "12"},          {14.4, "14.4"},
                        {-0.5, "-0.5"}, {1.0 / 3, "0.333333"}, {2.0 / 3, "0.666667"}, {1e-7, "0"},
                        {-1e-7, "0"},   {1e6, "1000000"},    {0.1 + 0.2, "0.3"}};
  for (const Case& c : cases) EXPECT_EQ(format_number_6(c.in), c.out) << c.in;
  EXPECT_EQ(format_number_6(std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(TextCodecs, MetricsFromAdvances) {
  const TextMetrics none = metrics_from_advances({}, 5, 1, 2);
  EXPECT_EQ(none.caretX, std::vector<double>{5});
  // Three advances give four carets: 10, 10+1, 11+2.5, 13.5+3.
  const TextMetrics m = metrics_from_advances({1, 2.5, 3}, 10, -8, 12);
  EXPECT_EQ(m.caretX, (std::vector<double>{10, 11, 13.5, 16.5}));
  EXPECT_EQ(m.top, -8);
  EXPECT_EQ(m.height, 12);
}

}  // namespace
}  // namespace svgscene
