// The run tspan of area text and the small style value functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "scene/text/area/char_style_keys.h"
#include "scene/text/area/style_values.h"
#include "tests/scene/text/editing_fixture.h"
#include "tests/support/process_env.h"

namespace svgscene {
namespace {

// Pins the exact strings that character styles turn into and are read from. The table builds a
// tspan from a style and compares its whole serialized markup, so the order of attributes and
// declarations is fixed too. The other tests call the value functions one by one: number
// formatting, lookups on a parsed element, and conversion of sizes, shifts and tracking. The JSON
// readers work differently, moving a cursor through its text and reporting failure through a flag
// that the caller owns and resets.
TEST(StyledRunTspan, Table) {
  struct Case {
    const char* name;
    CharStyle style;
    // Selects the order of the style declarations: decoration before weight when true, weight
    // first when false.
    bool point;
    const char* markup;
  };
  const Case cases[] = {
      {"fill only", {{"fill", "red"}}, true, R"(<tspan fill="red" xml:space="preserve">x</tspan>)"},
      {"swatch link", {{"fill", "red"}, {"fsw", "s1"}}, false,
       R"(<tspan fill="red" se:fill-swatch="s1" xml:space="preserve">x</tspan>)"},
      {"super with a size", {{"bs", "super"}, {"fs", "20"}}, true,
       R"(<tspan style="baseline-shift:super;font-size:11.66px;" xml:space="preserve">x</tspan>)"},
      {"super without a size", {{"bs", "super"}}, true,
       R"(<tspan style="baseline-shift:super;font-size:9.33px;" xml:space="preserve">x</tspan>)"},
      {"shift in points", {{"bs", "3"}}, true, R"(<tspan style="baseline-shift:3pt;" xml:space="preserve">x</tspan>)"},
      {"zero and empty shift", {{"bs", "0"}, {"td", ""}}, true, R"(<tspan xml:space="preserve">x</tspan>)"},
      {"capitalised Super is no shift", {{"bs", "Super"}}, true, R"(<tspan xml:space="preserve">x</tspan>)"},
      {"tracking", {{"ts", "100"}}, true, R"(<tspan style="letter-spacing:0.1em;" xml:space="preserve">x</tspan>)"},
      {"empty tracking", {{"ts", ""}}, true, R"(<tspan xml:space="preserve">x</tspan>)"},
      {"point order", {{"td", "underline"}, {"fw", "bold"}}, true,
       R"(<tspan style="text-decoration:underline;font-weight:bold;" xml:space="preserve">x</tspan>)"},
      {"area order", {{"td", "underline"}, {"fw", "bold"}}, false,
       R"(<tspan style="font-weight:bold;text-decoration:underline;" xml:space="preserve">x</tspan>)"},
  };
  for (const Case& c : cases) {
    // The 16 is the size used when the style has none. Superscript text is set at 0.583 of the
    // size: 20 gives 11.66, and 16 gives 9.33.
    EXPECT_EQ(serialize_node(make_styled_tspan(c.style, "x", c.point, 16)), c.markup) << c.name;
  }
  // An empty text adds no child at all, not an empty text node.
  EXPECT_TRUE(make_styled_tspan({{"fw", "bold"}}, "", false, 16).children.empty());
  // Tracking counts thousandths of an em: -25 / 1000 = -0.025.
  EXPECT_EQ(tracking_letter_spacing("-25"), "-0.025em");
  EXPECT_EQ(tracking_letter_spacing("0"), "0em");
  EXPECT_EQ(tracking_letter_spacing(""), "");
}

TEST(StyleValues, FormatDecimal6) {
  EXPECT_EQ(format_decimal6(2.5), "2.5");
  EXPECT_EQ(format_decimal6(3.0), "3");
  EXPECT_EQ(format_decimal6(0.1234567), "0.123457");
  // A tiny negative number keeps its sign when rounded to zero, while negative zero itself prints
  // without one.
  EXPECT_EQ(format_decimal6(-0.0000001), "-0");
  EXPECT_EQ(format_decimal6(-0.0), "0");
  EXPECT_EQ(format_decimal6(std::nan("")), "0");
}

TEST(StyleValues, AttributeAndStyleLookups) {
  const Document doc = parse_document(
      R"(<svg><text fill="blue" style="fill: red ;font-family:;stroke:green" font-family="Serif" font-weight=""/></svg>)");
  const Node* t = testing::find_element(doc.root, "text");
  ASSERT_NE(t, nullptr);
  // The style declaration wins over the attribute, and the spaces around its value are trimmed.
  EXPECT_EQ(style_or_attr(t, "fill"), "red");
  EXPECT_EQ(style_or_attr(t, "font-family"), "Serif");  // empty declaration falls back
  EXPECT_EQ(style_or_attr(t, "stroke"), "green");
  EXPECT_EQ(style_or_attr(t, "Fill"), "");
  EXPECT_EQ(style_or_attr(nullptr, "fill"), "");
  // An empty attribute counts as missing, so the default is returned.
  EXPECT_EQ(attr_or(t, "font-weight", "normal"), "normal");
  // This lookup reads the attribute alone and ignores the red in the style.
  EXPECT_EQ(attr_or(t, "fill", ""), "blue");
  EXPECT_EQ(attr_or(nullptr, "fill", "x"), "x");
  CharStyle st{{"ff", "old"}};
  copy_attr_to_style(*t, st, "font-family", "ff");
  copy_attr_to_style(*t, st, "font-weight", "fw");
  // The old family is overwritten, while the empty weight adds no key.
  EXPECT_EQ(st, (CharStyle{{"ff", "Serif"}}));
}

TEST(StyleValues, FontSizeText) {
  std::string a = "12.345px";
  EXPECT_EQ(normalize_font_size(a), "12.35");
  // The argument itself loses its unit but keeps full precision; just the returned text is rounded
  // to two decimals.
  EXPECT_EQ(a, "12.345");
  std::string b = "12pt";
  // The unit is dropped without conversion.
  EXPECT_EQ(normalize_font_size(b), "12");
  std::string c = "big";
  EXPECT_EQ(normalize_font_size(c), "0");
}

TEST(StyleValues, FontSizeTextIgnoresADecimalCommaLocale) {
  // Has to stand before the call, since the locale must be in force while the number is read and
  // written.
  tavelle::test::DecimalCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale installed";
  std::string a = "12.345px";
  EXPECT_EQ(normalize_font_size(a), "12.35");
}

// The baseline-shift and tracking readers the character styles already use.
TEST(StyleValues, BaselineShiftAndTracking) {
  EXPECT_EQ(normalize_baseline_shift(" super "), "super");
  EXPECT_EQ(normalize_baseline_shift("normal"), "0");
  EXPECT_EQ(normalize_baseline_shift("-2.5px"), "-2.5");
  // An unknown word gives an empty text, distinct from the "0" of "normal".
  EXPECT_EQ(normalize_baseline_shift("upward"), "");
  EXPECT_EQ(tracking_from_letter_spacing("0.1em", 0), "100");
  EXPECT_EQ(tracking_from_letter_spacing("2px", 16), "125");
  // 3pt are 4px, and 4 / 16 = 0.25 em, or 250 thousandths.
  EXPECT_EQ(tracking_from_letter_spacing("3pt", 16), "250");
  // Pixels cannot be related to a size of zero, so the result is empty; the em value above needs
  // no size.
  EXPECT_EQ(tracking_from_letter_spacing("2px", 0), "");
}

TEST(StyleValues, JsonTokens) {
  JsonCursor c{" \"a\\tb\\u\\/\" ,", 0};
  bool ok = true;
  // An escaped u without hex digits loses its backslash and stays a plain letter.
  EXPECT_EQ(json_read_string(c, ok), "a\tbu/");
  EXPECT_TRUE(ok);
  // The cursor stops just behind the closing quote.
  EXPECT_EQ(c.text[c.pos], ' ');
  JsonCursor open{"\"abc", 0};
  json_read_string(open, ok);
  EXPECT_FALSE(ok);
  JsonCursor n{"  -42,", 0};
  ok = true;
  EXPECT_EQ(json_read_int(n, ok), -42);
  EXPECT_TRUE(ok);
  EXPECT_EQ(n.text[n.pos], ',');
  JsonCursor m{"12-3", 0};
  // A minus sign counts only at the start, so reading ends before the second one.
  EXPECT_EQ(json_read_int(m, ok), 12);
  JsonCursor huge{"99999999999999999999", 0};
  // Numbers too large for 64 bits stop at the limit instead of wrapping round.
  EXPECT_EQ(json_read_int(huge, ok), std::numeric_limits<std::int64_t>::max());
  JsonCursor tiny{"-99999999999999999999", 0};
  EXPECT_EQ(json_read_int(tiny, ok), std::numeric_limits<std::int64_t>::min());
  JsonCursor dash{"-", 0};
  EXPECT_EQ(json_read_int(dash, ok), 0);
  JsonCursor none{"x", 0};
  EXPECT_EQ(json_read_int(none, ok), 0);
  EXPECT_FALSE(ok);
  ok = true;
  JsonCursor no_string{"1", 0};
  EXPECT_EQ(json_read_string(no_string, ok), "");
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace svgscene
