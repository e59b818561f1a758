/*
 * Checks the report that sums up a text element's character settings, key by key, over its styled
 * runs. Most tests parse a one-text SVG through report_of and read keys from the resulting map;
 * the last one calls collect_text_run_styles to look at the separate run maps. A key on which the
 * runs disagree holds " mixed", with a leading space.
 */
#include "scene/text/char_report.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/scene/text/editing_fixture.h"

namespace svgscene {
namespace {

using testing::EditFixture;

std::map<std::string, std::string> report_of(const std::string& text_markup) {
  EditFixture f(R"(<svg xmlns="http://www.w3.org/2000/svg">)" + text_markup + "</svg>");
  return text_char_report(f.text());
}

TEST(TextCharReport, MergesRunsKeyByKeyWithMixedMarker) {
  const auto r = report_of(R"(<text font-family="Inter" font-size="20">)"
                           R"(<tspan fill="red">ab</tspan> <tspan fill="blue">cd</tspan></text>)");
  // Both runs set their own fill and differ. Family and size come from the element for both, so
  // they agree. All 11 keys are present whether set or not.
  EXPECT_EQ(r.at("fill"), " mixed");
  EXPECT_EQ(r.at("ff"), "Inter");
  EXPECT_EQ(r.at("fs"), "20");
  EXPECT_EQ(r.size(), 11u);
}

TEST(TextCharReport, OneRunTakesElementValuesWhereItHasNone) {
  const auto base = report_of(R"(<text fill="#111" font-family="Inter" font-weight="bold">x</text>)");
  const auto r = report_of(R"(<text fill="#111" font-family="Inter" font-weight="bold">)"
                           R"(<tspan font-family="DejaVu Sans">x</tspan></text>)");
  EXPECT_EQ(r.size(), 11u);
  // Apart from the family, the report must equal that of the plain text: a run that sets one
  // property takes the rest from the element.
  for (const std::string_view key : char_style_report_keys()) {
    const std::string k(key);
    if (k == "ff") continue;
    EXPECT_EQ(r.at(k), base.at(k)) << k;
  }
  EXPECT_EQ(r.at("ff"), "DejaVu Sans");
  EXPECT_EQ(r.at("fill"), "#111");
  EXPECT_EQ(r.at("fw"), "bold");
}

TEST(TextCharReport, NestedSpansInheritAndOtherElementsDoNotCount) {
  // The inner span inherits the outer fill; the run inside the link and the
  // text path would make the fill mixed if they were counted.
  const auto r = report_of(R"(<text><tspan fill="red"><tspan font-weight="bold">a</tspan>b</tspan>)"
                           R"(<a><tspan fill="blue">c</tspan></a><textPath fill="green">d</textPath></text>)");
  EXPECT_EQ(r.at("fill"), "red");
  EXPECT_EQ(r.at("fw"), " mixed");  // bold inner run, normal outer run
}

TEST(TextCharReport, BlankTextNodesMakeNoRuns) {
  // The &#32; decodes to a space, so that node is blank too. If blank nodes counted, #222 against
  // red would give " mixed".
  const auto r = report_of("<text fill=\"#222\">\n  <tspan fill=\"red\">a</tspan>\n  &#32;\t</text>");
  EXPECT_EQ(r.at("fill"), "red");
  // Only blank text: the element's own style, unchanged.
  const auto blank = report_of("<text fill=\"#222\" font-size=\"-3\">  \n</text>");
  EXPECT_EQ(blank, report_of("<text fill=\"#222\" font-size=\"-3\"></text>"));
  EXPECT_EQ(blank.at("fill"), "#222");
}

TEST(TextCharReport, DeeplyNestedSpansAreWalkedWithoutRecursion) {
  std::string markup = "<text>";
  // A walk using one stack frame per level could exhaust the stack at 20000 levels.
  for (int i = 0; i < 20000; ++i) markup += "<tspan>";
  markup += "deep";
  for (int i = 0; i < 20000; ++i) markup += "</tspan>";
  markup += "</text>";
  const auto r = report_of(markup);
  EXPECT_EQ(r.size(), 11u);
}

TEST(TextCharReport, CollectedRunsCarryTheInheritedMap) {
  EditFixture f(R"(<svg xmlns="http://www.w3.org/2000/svg"><text>a<tspan fill="red" font-size="">b</tspan></text></svg>)");
  std::vector<CharStyle> runs;
  // The second argument is the map the runs start from: "a" gets it unchanged, "b" gets it with
  // the fill added.
  collect_text_run_styles(f.text(), {{"ff", "Inter"}}, 16, runs);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (CharStyle{{"ff", "Inter"}}));
  EXPECT_EQ(runs[1].at("fill"), "red");
  EXPECT_EQ(runs[1].at("ff"), "Inter");
  EXPECT_EQ(runs[1].count("fs"), 0u);  // empty values never replace
}

}  // namespace
}  // namespace svgscene
