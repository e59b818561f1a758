// The live text attribute preview of the master model: what it shows on
// which objects, that area text re-wraps inside it while other attributes
// leave the layout alone, that it never reaches the history, and that
// clearing or replacing it restores the exact text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/vectormodel/model_test_util.h"
#include "tests/vectormodel/text_ops_fixture.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// r1 a rectangle; t1 point text with a font size in its inline style; t2
// area text narrow enough to wrap.
constexpr const char* kTextPreviewOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>\n"
    "<rect id=\"r1\" data-norv-nid=\"1\" width=\"10\" height=\"10\"/>\n"
    "<text id=\"t1\" data-norv-nid=\"2\" x=\"0\" y=\"20\" style=\"font-size: 9px; fill: red\">Hello</text>\n"
    "<text id=\"t2\" data-norv-nid=\"3\" x=\"0\" y=\"40\" font-size=\"10\" data-norv-area=\"60,200\" data-norv-text=\"one two three\">one two three"
    "</text>\n"
    "</g></svg>";

class TextPreviewOps : public test::TextOpsTest {
 protected:
  void SetUp() override {
    test::TextOpsTest::SetUp();
    ASSERT_TRUE(m.loadMasterSVG(std::string(kTextPreviewOpsFixture)));
    before = *m.serializeMaster();
  }
  // Clearing brings the document back byte for byte and leaves no step.
  void expect_cleared() {
    m.masterClearTextPreview();
    EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
    EXPECT_EQ(*m.serializeMaster(), before);
    EXPECT_FALSE(m.canUndo());
  }
  NorvSkiaModel m;
  std::string before;
};

TEST_F(TextPreviewOps, TargetsFollowTextOnly) {
  ASSERT_TRUE(m.masterSetTextAttrPreview({"1", "2"}, std::string("font-family"), std::string("Inter"), false));
  EXPECT_TRUE(detail::ModelFrame::previewOpen(m));
  EXPECT_EQ(test::master_attr(m, "r1", "font-family"), OptText("Inter"));
  EXPECT_EQ(test::master_attr(m, "t1", "font-family"), OptText("Inter"));
  EXPECT_FALSE(m.canUndo());
  expect_cleared();

  ASSERT_TRUE(m.masterSetTextAttrPreview({"1", "2"}, std::string("font-family"), std::string("Inter"), true));
  EXPECT_EQ(test::master_attr(m, "r1", "font-family"), std::nullopt);
  EXPECT_EQ(test::master_attr(m, "t1", "font-family"), OptText("Inter"));
  expect_cleared();
}

TEST_F(TextPreviewOps, InlineDeclarationGivesWay) {
  ASSERT_TRUE(m.masterSetTextAttrPreview({"2"}, std::string("font-size"), std::string("30"), true));
  EXPECT_EQ(test::master_attr(m, "t1", "font-size"), OptText("30"));
  EXPECT_EQ(test::master_attr(m, "t1", "style"), OptText("fill: red;"));
  expect_cleared();
}

TEST_F(TextPreviewOps, AreaTextRewrapsOnlyForMetrics) {
  ASSERT_TRUE(m.masterSetTextAttrPreview({"3"}, std::string("font-size"), std::string("12"), true));
  std::string shown = *m.serializeMaster();
  EXPECT_NE(shown.find("<tspan"), std::string::npos) << shown;
  expect_cleared();

  ASSERT_TRUE(m.masterSetTextAttrPreview({"3"}, std::string("fill"), std::string("#00f"), true));
  shown = *m.serializeMaster();
  EXPECT_EQ(shown.find("<tspan"), std::string::npos) << shown;
  EXPECT_EQ(test::master_attr(m, "t2", "fill"), OptText("#00f"));
  expect_cleared();
}

TEST_F(TextPreviewOps, ANewPreviewReplacesTheOpenOne) {
  ASSERT_TRUE(m.masterSetTextAttrPreview({"2"}, std::string("font-family"), std::string("Inter"), true));
  ASSERT_TRUE(m.masterSetTextAttrPreview({"1", "2"}, std::string("font-weight"), std::string("700"), false));
  EXPECT_EQ(test::master_attr(m, "t1", "font-family"), std::nullopt);
  EXPECT_EQ(test::master_attr(m, "r1", "font-weight"), OptText("700"));
  // An edit made afterwards starts from the committed document.
  ASSERT_TRUE(m.masterSetTextAttr({"2"}, std::string("font-family"), std::string("Inter"), true));
  EXPECT_EQ(test::master_attr(m, "r1", "font-weight"), std::nullopt);
  test::expect_undo_step(m, before, "Font");
}

TEST_F(TextPreviewOps, Refusals) {
  ASSERT_TRUE(m.masterSetTextAttrPreview({"2"}, std::string("font-family"), std::string("Inter"), true));
  // Missing value or name: false, and the open preview stays.
  EXPECT_FALSE(m.masterSetTextAttrPreview({"2"}, std::string("font-size"), std::nullopt, true));
  EXPECT_FALSE(m.masterSetTextAttrPreview({"2"}, std::string(""), std::string("1"), true));
  EXPECT_FALSE(m.masterSetTextAttrPreview({"2"}, std::string("a b"), std::string("1"), true));
  EXPECT_TRUE(detail::ModelFrame::previewOpen(m));
  EXPECT_EQ(test::master_attr(m, "t1", "font-family"), OptText("Inter"));
  // No text object: false after the open preview was ended.
  EXPECT_FALSE(m.masterSetTextAttrPreview({"1"}, std::string("font-size"), std::string("12"), false));
  EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(NorvSkiaModel().masterSetTextAttrPreview({"2"}, std::string("fill"), std::string("red"), true));
}

TEST_F(TextPreviewOps, ReplayRow) {
  const replay::Json out = replay::run_call(
      m, R"({"op":"masterSetTextAttrPreview:attr:value:textOnly:","args":[["2"],"font-size","12",true]})");
  EXPECT_EQ(out["result"], true);
  EXPECT_EQ(test::master_attr(m, "t1", "font-size"), OptText("12"));
  expect_cleared();
  test::expect_replay_rows(
      kTextPreviewOpsFixture, {
                    {R"({"op":"masterSetTextAttrPreview:attr:value:textOnly:","args":[["1"],"fill","red",true]})",
                     "false", false},
                    {R"({"op":"masterSetTextAttrPreview:attr:value:textOnly:","args":[["2"],"fill",1,true]})", "null",
                     false},
                });
}

}  // namespace
}  // namespace vectormodel
