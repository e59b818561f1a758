// Advanced selection: same-attribute picks compare normalised texts, the
// inverse, masks and stray points pick only direct children of visible,
// unlocked layers, unknown criteria give nothing, and a match without a key
// gets one that stays (outside the history).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptKeys = std::optional<Keys>;

// Keys follow the numbers in the comments; "nokey" has none (the largest key
// is 21, so it receives 22).
constexpr const char* kSelectOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
    "<defs><clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath><mask id=\"m\"/></defs>"
    "<g id=\"L1\"><title>L1</title>"
    "<rect id=\"r1\" data-norv-nid=\"1\" fill=\"#F00\"/>"                        // reference red
    "<rect id=\"r2\" data-norv-nid=\"2\" fill=\" #f00 \" stroke=\"#000\"/>"      // same fill, other stroke
    "<rect id=\"r3\" data-norv-nid=\"3\" fill=\"#ff0000\"/>"                     // another text of red
    "<rect id=\"r4\" data-norv-nid=\"4\" fill=\"red\"/>"
    "<rect id=\"r5\" data-norv-nid=\"5\"/>"                                      // no fill: #000000
    "<rect id=\"r6\" data-norv-nid=\"6\" fill=\"#000000\"/>"
    "<g id=\"g1\" data-norv-nid=\"7\" fill=\"blue\"><rect id=\"r7\" data-norv-nid=\"8\" fill=\"#F00\"/></g>"
    "<path id=\"p1\" data-norv-nid=\"9\" fill=\"none\" d=\"M 10 10\"/>"
    "<path id=\"p2\" data-norv-nid=\"10\" fill=\"none\" d=\"M10,10z\"/>"
    "<path id=\"p3\" data-norv-nid=\"11\" fill=\"none\" d=\"M 0 0 L 1 1\"/>"
    "<path id=\"p4\" data-norv-nid=\"12\" fill=\"none\" d=\"M 0 0 M 5 5\"/>"
    "<path id=\"p5\" data-norv-nid=\"13\" fill=\"none\" d=\"M 1e2 0\"/>"
    "<g id=\"c1\" data-norv-nid=\"14\" fill=\"blue\" clip-path=\"url(#c)\"/>"
    "<rect id=\"m1\" data-norv-nid=\"15\" fill=\"blue\" style=\"mask:url(#m)\"/>"
    "<rect id=\"n1\" data-norv-nid=\"16\" fill=\"blue\" clip-path=\"none\"/>"
    "<rect id=\"w1\" data-norv-nid=\"17\" fill=\"blue\" stroke-width=\"2\"/>"
    "<rect id=\"w2\" data-norv-nid=\"18\" fill=\"blue\" stroke-width=\"2.0\"/>"
    "<rect id=\"lk\" data-norv-nid=\"19\" fill=\"#F00\" data-norv-locked=\"true\"/>"
    "<rect id=\"nokey\" fill=\"#F00\"/>"
    "</g>"
    "<g id=\"L2\" display=\"none\"><title>L2</title><rect id=\"h1\" data-norv-nid=\"20\" fill=\"#F00\"/></g>"
    "<g id=\"L3\" data-norv-locked=\"true\"><title>L3</title><rect id=\"k1\" data-norv-nid=\"21\" fill=\"#F00\"/></g>"
    "<g id=\"norv_guides_layer\" data-norv-guides-layer=\"1\"><title>Guides</title>"
    "<line id=\"gd\" data-norv-guide=\"h\" fill=\"#F00\" x1=\"0\" x2=\"1\"/></g>"
    "</svg>";

Keys all_candidates_but(const Keys& left_out) {
  const Keys all = {"1", "2", "3", "4", "5", "6", "7", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "22"};
  Keys out;
  for (const std::string& k : all)
    if (std::find(left_out.begin(), left_out.end(), k) == left_out.end()) out.push_back(k);
  return out;
}

TEST(SelectOps, CriteriaAndCandidates) {
  struct Case {
    const char* criterion;  // null: absent
    Keys current;
    OptKeys expected;
  };
  const Case cases[] = {
      // Blanks and case do not count; another spelling of the colour does.
      {"fill", {"1"}, Keys{"1", "2", "22"}},
      {"fill", {"1", "5"}, Keys{"1", "2", "22"}},  // the first current object is the reference
      // No fill is the initial black, not "#000".
      {"fill", {"5"}, Keys{"5", "6"}},
      {"paint", {"1"}, Keys{"1", "22"}},
      {"fillstroke", {"1"}, Keys{"1", "22"}},
      {"weight", {"17"}, Keys{"17"}},  // "2" and "2.0" differ
      {"style", {"17"}, Keys{"17"}},
      {"blend", {"99", "16"}, all_candidates_but({})},
      {"opacity", {"8"}, all_candidates_but({})},  // the reference need not be a candidate
      {"stray", {}, Keys{"9", "10"}},
      {"masks", {}, Keys{"14", "15"}},
      {"inverse", {}, all_candidates_but({})},
      {"inverse", {"1", "2", "8"}, all_candidates_but({"1", "2"})},
      {"Fill", {"1"}, std::nullopt},
      {"weird", {"1"}, std::nullopt},
      {"fill", {}, std::nullopt},  // no reference: neither keys nor a scene selection
      {nullptr, {"1"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criterion ? c.criterion : "(absent)");
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kSelectOpsFixture)));
    const std::optional<std::string> criterion = c.criterion ? std::optional<std::string>(c.criterion) : std::nullopt;
    EXPECT_EQ(m.masterSelectAdvanced(criterion, c.current), c.expected);
    EXPECT_FALSE(m.canUndo());
  }
}

// A matched object without a key receives one, written outside the history,
// and answers to it afterwards; an unmatched one gets none.
TEST(SelectOps, MatchesWithoutKeysKeepTheirNewKey) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSelectOpsFixture)));
  EXPECT_EQ(m.masterSelectAdvanced(std::string("stray"), {}), OptKeys(Keys{"9", "10"}));
  EXPECT_EQ(test::master_attr(m, "nokey", "data-norv-nid"), std::nullopt);
  EXPECT_EQ(m.masterSelectAdvanced(std::string("fill"), {"1"}), OptKeys(Keys{"1", "2", "22"}));
  EXPECT_EQ(test::master_attr(m, "nokey", "data-norv-nid"), std::optional<std::string>("22"));
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(m.masterNodeIdsForNids({"22"}).size(), 1u);
  // Asked again, the same key comes back rather than a new one.
  EXPECT_EQ(m.masterSelectAdvanced(std::string("fill"), {"22"}), OptKeys(Keys{"1", "2", "22"}));
}

TEST(SelectOps, ReplayRows) {
  test::expect_replay_rows(kSelectOpsFixture, {
                                         {R"({"op":"masterSelectAdvanced:currentNids:","args":["stray",[]]})",
                                          R"(["9","10"])", false},
                                         {R"({"op":"masterSelectAdvanced:currentNids:","args":[3,["1"]]})", "null",
                                          false},
                                     });
}

}  // namespace
}  // namespace vectormodel
