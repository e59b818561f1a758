#include "canvas/export/markup_scan.h"

#include <gtest/gtest.h>

namespace svgexport {
namespace {

TEST(MarkupScan, AttributesRecordTheirByteRanges) {
  const std::string text = R"(<rect a="1>2" b='x' c=1/2 d e = "sp"/>)";
  const MarkupScan scan = scan_start_tags(text);
  ASSERT_EQ(scan.tags.size(), 1u);
  const ScannedTag& tag = scan.tags[0];
  EXPECT_EQ(tag.name, "rect");
  EXPECT_TRUE(tag.self_closing);
  EXPECT_EQ(tag.end, text.size());
  EXPECT_EQ(text[tag.attrs_end], '/');  // an inserted attribute lands before "/>"
  ASSERT_EQ(tag.attrs.size(), 5u);
  EXPECT_EQ(tag.attrs[0].value, "1>2");  // a quoted ">" does not end the tag
  EXPECT_TRUE(tag.attrs[0].quoted);
  EXPECT_EQ(text.substr(tag.attrs[0].value_start, tag.attrs[0].value_end - tag.attrs[0].value_start), "1>2");
  EXPECT_EQ(tag.attrs[1].value, "x");
  EXPECT_EQ(tag.attrs[2].value, "1/2");  // "/" belongs to an unquoted value
  EXPECT_FALSE(tag.attrs[2].quoted);
  EXPECT_EQ(tag.attrs[3].name, "d");  // no "=": empty value, offsets 0
  EXPECT_EQ(tag.attrs[3].value_start, 0u);
  EXPECT_EQ(tag.attrs[3].value_end, 0u);
  EXPECT_EQ(tag.attrs[3].attr_end, tag.attrs[3].name_start + 1);
  EXPECT_EQ(tag.attrs[4].name, "e");
  EXPECT_EQ(tag.attrs[4].value, "sp");
}

TEST(MarkupScan, SkipsCommentsDeclarationsAndStopsAtUnclosedConstructs) {
  struct Case {
    const char* text;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"<!-- <a> --><b/><![CDATA[<c>]]><?pi <d>?><!DOCTYPE x [<!ENTITY e '<f>'>]><g></g>", {"b", "g"}},
      {"<a/><!-- never closed <b/>", {"a"}},
      {"<a/><b x='>", {"a"}},
      {"<a/><", {"a"}},
      {"</x><a></a>", {"a"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const ScannedTag& t : scan_start_tags(c.text).tags) names.push_back(t.name);
    EXPECT_EQ(names, c.tags) << c.text;
  }
}

TEST(MarkupScan, StyleElements) {
  const std::string text = "<svg><style><![CDATA[rect{fill:red}]]> x</style><style/><rect/></svg>";
  const MarkupScan scan = scan_start_tags(text);
  ASSERT_EQ(scan.styles.size(), 1u);
  EXPECT_EQ(scan.styles[0].css, "rect{fill:red}");
  EXPECT_EQ(text.substr(scan.styles[0].start, scan.styles[0].end - scan.styles[0].start),
            "<style><![CDATA[rect{fill:red}]]> x</style>");
  // The self-closing style is a tag but not a block.
  std::vector<std::string> names;
  for (const ScannedTag& t : scan.tags) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"svg", "style", "style", "rect"}));

  // Nothing inside a closed style element is markup; an unclosed one is no
  // block and the markup after it is still read.
  EXPECT_EQ(scan_start_tags("<style>a<b>c</style><d/>").tags.size(), 2u);
  const MarkupScan unclosed = scan_start_tags("<svg><style>rect{fill:red}<rect class='a'/>");
  EXPECT_TRUE(unclosed.styles.empty());
  ASSERT_EQ(unclosed.unclosed_styles.size(), 1u);
  EXPECT_EQ(unclosed.tags.size(), 3u);
}

TEST(MarkupScan, AttributeRemovalTakesOneBlankBefore) {
  const std::string text = "<a  x='1' y=2>";
  const MarkupScan scan = scan_start_tags(text);
  EXPECT_EQ(apply_text_edits(text, {attribute_removal(text, scan.tags[0].attrs[0])}), "<a  y=2>");
  EXPECT_EQ(apply_text_edits(text, {attribute_removal(text, scan.tags[0].attrs[1])}), "<a  x='1'>");
}

TEST(MarkupScan, EditsApplyAgainstTheUnchangedText) {
  const std::string text = "0123456789";
  EXPECT_EQ(apply_text_edits(text, {}), text);
  EXPECT_EQ(apply_text_edits(text, {{2, 4, "ab"}, {8, 8, "X"}, {0, 1, ""}}), "1ab4567X89");
  // Two insertions at one offset both appear; an edit that does not fit is skipped.
  const std::string two = apply_text_edits(text, {{5, 5, "A"}, {5, 5, "B"}, {9, 20, "Z"}});
  EXPECT_TRUE(two == "01234AB56789" || two == "01234BA56789") << two;
}

TEST(MarkupScan, TrimWs) {
  std::string s = " \t\r\n\fa b\n";
  trim_ws(s);
  EXPECT_EQ(s, "a b");
  std::string v = "\va";  // vertical tab is not whitespace here
  trim_ws(v);
  EXPECT_EQ(v, "\va");
}

}  // namespace
}  // namespace svgexport
