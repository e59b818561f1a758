// Live colour previews and the eyedropper options of the master model: what
// a preview writes, that it never reaches the history, and that a new
// preview or a clear restores the objects.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

// p, l and c carry no fill, so one found there must come from a preview. The circle sits two
// groups deep, which shows that nested groups are entered too.
constexpr const char* kPreviewOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>\n"
    "<rect id=\"r\" data-norv-nid=\"1\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>\n"
    "<g id=\"g\" data-norv-nid=\"2\"><path id=\"p\" data-norv-nid=\"3\" d=\"M0 0L1 1\"/>"
    "<line id=\"l\" data-norv-nid=\"4\" x2=\"1\" y2=\"1\"/><g id=\"inner\"><circle id=\"c\" r=\"1\"/></g></g>\n"
    "</g></svg>";

// Pins the exact text written for each value: bare "00ff00" gains its #, and an empty value still
// writes "#". As with patterns, only the exact word "stroke" selects the stroke.
TEST(PreviewOps, ColorPreviewNormalisesTheValueAndPicksTheTarget) {
  struct Case {
    const char* target;
    const char* value;
    // Kept apart from the target because "Stroke" is expected to land on the fill.
    const char* attr;
    const char* written;
  };
  for (const Case& c : {Case{"fill", "00ff00", "fill", "#00ff00"}, Case{"fill", "none", "fill", "none"},
                        Case{"fill", "one", "fill", "none"}, Case{"fill", "", "fill", "#"},
                        Case{"Stroke", "#abc", "fill", "#abc"}, Case{"stroke", "#abc", "stroke", "#abc"}}) {
    SCOPED_TRACE(std::string(c.target) + "/" + c.value);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kPreviewOpsFixture)));
    const std::string before = *m.serializeMaster();
    ASSERT_TRUE(m.masterSetColorPreview({"1"}, std::string(c.target), std::string(c.value)));
    EXPECT_EQ(test::master_attr(m, "r", c.attr), c.written);
    // The value is readable in the master at this point, yet there is nothing to undo: a preview
    // writes the document without recording a step.
    EXPECT_FALSE(m.canUndo());
    m.masterClearColorPreview();
    EXPECT_EQ(*m.serializeMaster(), before);
  }
}

TEST(PreviewOps, GroupsAreEnteredLinesTakeNoFillAndANewPreviewReplacesTheOld) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kPreviewOpsFixture)));
  const std::string before = *m.serializeMaster();
  // Only shapes take the paint: p and c get it, the groups g and inner do not, and the line is
  // skipped because it encloses no area to fill.
  ASSERT_TRUE(m.masterSetColorPreview({"2"}, std::string("fill"), std::string("#00ff00")));
  EXPECT_EQ(test::master_attr(m, "p", "fill"), "#00ff00");
  EXPECT_EQ(test::master_attr(m, "c", "fill"), "#00ff00");
  EXPECT_EQ(test::master_attr(m, "l", "fill"), std::nullopt);
  EXPECT_EQ(test::master_attr(m, "g", "fill"), std::nullopt);
  EXPECT_EQ(test::master_attr(m, "inner", "fill"), std::nullopt);

  ASSERT_TRUE(m.masterSetColorPreview({"1"}, std::string("fill"), std::string("#0000ff")));
  // p had no fill before, so restoring it means removing the attribute, not writing an old value
  // back.
  EXPECT_EQ(test::master_attr(m, "p", "fill"), std::nullopt);
  EXPECT_EQ(test::master_attr(m, "r", "fill"), "#0000ff");

  // Unresolved keys end the open preview and fail; missing texts touch nothing.
  EXPECT_FALSE(m.masterSetColorPreview({"1"}, std::nullopt, std::string("#000")));
  EXPECT_TRUE(detail::ModelFrame::previewOpen(m));
  EXPECT_FALSE(m.masterSetColorPreview({"99"}, std::string("fill"), std::string("#000")));
  EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
  // Ending the preview through a failed call also restores: r is back from #0000ff to its own red.
  EXPECT_EQ(*m.serializeMaster(), before);

  // A preview on lines only still holds an (empty) preview.
  EXPECT_TRUE(m.masterSetColorPreview({"4"}, std::string("fill"), std::string("#000")));
  // The text clear is used on purpose: it ends a colour preview as well.
  m.masterClearTextPreview();
  EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
  EXPECT_FALSE(m.canUndo());
}

TEST(PreviewOps, ReplayRows) {
  test::expect_replay_rows(kPreviewOpsFixture, {
      {R"({"op":"masterSetColorPreview:target:value:","args":[["99"],"fill","#000"]})", "false", false},
      {R"({"op":"masterSetColorPreview:target:value:","args":[["1"],2,"#000"]})", "null", false},
  });
  // Operations without a result answer null; the options row reaches the
  // eyedropper, the clear rows end the preview.
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kPreviewOpsFixture)));
  const std::string before = *m.serializeMaster();
  // The flags follow the order of the names, so the first false switches the fill off.
  const char* opts =
      R"({"op":"masterSetEyedropperOptionsFill:stroke:strokeWeight:opacity:","args":[false,true,true,false]})";
  EXPECT_TRUE(replay::run_call(m, opts)["result"].is_null());
  // Null is also the answer to bad arguments, as in the second row above, so the missing error key
  // is checked too.
  EXPECT_FALSE(replay::run_call(m, opts).contains("error"));
  ASSERT_TRUE(m.masterEyedropperApplyBackgroundFill(std::string("#111111"), {"1"}));
  // The background colour is not taken over because the fill option is off; the call still
  // succeeds and records a step.
  EXPECT_EQ(test::master_attr(m, "r", "fill"), "#ff0000");
  // Takes that step back, so that the text comparisons in the loop can use the state saved after
  // loading.
  ASSERT_TRUE(m.undo());
  // The second call has no args entry at all, which must work like an empty list.
  for (const char* line : {R"({"op":"masterClearColorPreview","args":[]})", R"({"op":"masterClearTextPreview"})"}) {
    // Opened again in each round, because the clear call before has ended the last preview.
    ASSERT_TRUE(m.masterSetColorPreview({"1"}, std::string("fill"), std::string("#000")));
    const replay::Json out = replay::run_call(m, line);
    EXPECT_FALSE(out.contains("error")) << line;
    EXPECT_EQ(*m.serializeMaster(), before);
  }
}

}  // namespace
}  // namespace vectormodel
