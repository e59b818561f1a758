// Align: the code and reference texts map exactly, the page box comes from
// the root's viewBox, area texts move with their frames, and each alignment
// is one step "position" that undo reverses exactly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// a: 10..30 wide 20; b: 50..90 wide 40; the frame fr (key 3) holds the area
// text tx (key 4). The page box is the viewBox (5, 5)-(405, 305).
constexpr const char* kAlignOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" viewBox=\"5,5,400,300\">"
    "<g id=\"L\"><title>L</title>"
    "<rect id=\"a\" data-norv-nid=\"1\" x=\"10\" y=\"10\" width=\"20\" height=\"20\"/>"
    "<rect id=\"b\" data-norv-nid=\"2\" x=\"50\" y=\"30\" width=\"40\" height=\"10\"/>"
    "<rect id=\"fr\" data-norv-nid=\"3\" x=\"100\" y=\"100\" width=\"50\" height=\"50\" data-norv-area-text=\"#tx\"/>"
    "<text id=\"tx\" data-norv-nid=\"4\" x=\"100\" y=\"110\" data-norv-area-shape=\"#fr\">Hi</text>"
    "</g></svg>";

struct AlignOpsExpect {
  const char* id;
  const char* name;
  const char* value;
};

TEST(AlignOps, CodesReferencesAndUndo) {
  struct Case {
    const char* what;
    Keys keys;
    OptText code;
    OptText relative;
    bool result;
    std::vector<AlignOpsExpect> after;
  };
  const OptText none;
  const Case cases[] = {
      {"left edges to the selection", {"1", "2"}, "l", "selected", true, {{"b", "x", "10"}, {"a", "x", "10"}}},
      {"absent reference is the selection", {"1", "2"}, "r", none, true, {{"a", "x", "70"}, {"b", "x", "50"}}},
      {"\"Page\" is no page word", {"1", "2"}, "l", "Page", true, {{"b", "x", "10"}}},
      {"a single object against itself moves nothing", {"1"}, "l", "selected", false, {{"a", "x", "10"}}},
      {"left edge to the page's viewBox", {"1"}, "l", "page", true, {{"a", "x", "5"}}},
      {"bottom to the page", {"1"}, "b", "page", true, {{"a", "y", "285"}}},
      {"centres on the narrowest", {"2", "1"}, "c", "smallest", true, {{"a", "x", "10"}, {"b", "x", "0"}}},
      {"middles on the tallest", {"2", "1"}, "m", "largest", true, {{"a", "y", "10"}, {"b", "y", "15"}}},
      {"upper case code", {"1", "2"}, "L", none, false, {{"b", "x", "50"}}},
      {"word code", {"1", "2"}, "left", none, false, {}},
      {"empty code", {"1", "2"}, "", none, false, {}},
      {"absent code", {"1", "2"}, none, none, false, {}},
      {"keys naming nothing", {"9"}, "l", "page", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kAlignOpsFixture)));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(m.masterAlign(c.keys, c.code, c.relative), c.result);
    for (const AlignOpsExpect& e : c.after) EXPECT_EQ(test::master_attr(m, e.id, e.name), OptText(e.value)) << e.id;
    test::expect_undo_step(m, before, c.result ? "position" : nullptr);
  }
}

// An area text and its frame move by one offset, whichever of the two is
// named.
TEST(AlignOps, AreaTextMovesWithItsFrame) {
  for (const Keys& keys : {Keys{"3", "1"}, Keys{"4", "1"}, Keys{"3", "4", "1"}}) {
    SCOPED_TRACE(keys.front());
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kAlignOpsFixture)));
    const std::string before = *m.serializeMaster();
    ASSERT_TRUE(m.masterAlign(keys, "t", "selected"));
    const double frame_y = std::stod(*test::master_attr(m, "fr", "y"));
    const double text_y = std::stod(*test::master_attr(m, "tx", "y"));
    EXPECT_LT(frame_y, 100);
    EXPECT_DOUBLE_EQ(text_y - frame_y, 10);
    EXPECT_EQ(test::master_attr(m, "a", "y"), OptText("10"));
    test::expect_undo_step(m, before, "position");
  }
}

// Without a usable viewBox the page is (0, 0, width, height).
TEST(AlignOps, PageBoxFallsBackToTheSize) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" viewBox=\"0,0,0,300\">"
      "<g id=\"L\"><title>L</title><rect id=\"a\" data-norv-nid=\"1\" x=\"10\" y=\"10\" width=\"20\" height=\"20\"/>"
      "</g></svg>")));
  EXPECT_TRUE(m.masterAlign({"1"}, "r", "page"));
  EXPECT_EQ(test::master_attr(m, "a", "x"), OptText("780"));
}

// The move is history: an open preview is ended first, so undo returns the
// committed text exactly and the preview's change is gone.
TEST(AlignOps, EndsAnOpenPreview) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kAlignOpsFixture)));
  const std::string before = *m.serializeMaster();
  ASSERT_TRUE(m.masterSetColorPreview({"1"}, "fill", "#00ff00"));
  EXPECT_TRUE(m.masterAlign({"1", "2"}, "l", "selected"));
  EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
  EXPECT_EQ(test::master_attr(m, "a", "fill"), std::nullopt);
  test::expect_undo_step(m, before, "position");
}

TEST(AlignOps, ReplayRows) {
  test::expect_replay_rows(kAlignOpsFixture,
                           {
                               {R"({"op":"masterAlign:code:relativeTo:","args":[["1","2"],"l","selected"]})", "true",
                                true},
                               {R"({"op":"masterAlign:code:relativeTo:","args":[["1"],"l",null]})", "false", false},
                               {R"({"op":"masterAlign:code:relativeTo:","args":[["1"],5,null]})", "null", false},
                           });
}

}  // namespace
}  // namespace vectormodel
