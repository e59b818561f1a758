// Pattern and hatch definitions of the master model: a pattern definition
// expands symbol instances and outlines text in a scratch copy and leaves the
// document untouched; hatches are laid over shapes, renewed in place and
// removed in one undo step each; the replay rows reach every operation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using nlohmann::json;
using svgscene::Node;

// grp holds a use of "outer", whose content uses "inner"; eo is an even-odd
// rect; ln a horizontal line; rot a rotated rect; tx a text; hg a hatch
// group (first child of the group "hold") made by hatch "H1", hg2 one over
// the rect "under".
constexpr const char* kPatternDefOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><defs>"
    "<symbol id=\"inner\"><rect x=\"1\" y=\"1\" width=\"2\" height=\"2\"/></symbol>"
    "<symbol id=\"outer\"><use xlink:href=\"#inner\"/><circle cx=\"5\" cy=\"5\" r=\"1\"/></symbol>"
    "</defs>"
    "<g id=\"L\"><title>L</title>"
    "<g id=\"grp\" data-norv-nid=\"1\"><use id=\"u1\" xlink:href=\"#outer\"/></g>"
    "<rect id=\"eo\" data-norv-nid=\"2\" x=\"0\" y=\"0\" width=\"30\" height=\"20\" style=\"fill-rule: evenodd\"/>"
    "<line id=\"ln\" data-norv-nid=\"3\" x1=\"0\" y1=\"40\" x2=\"50\" y2=\"40\" stroke=\"#000\"/>"
    "<rect id=\"rot\" data-norv-nid=\"4\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" transform=\"rotate(45)\"/>"
    "<text id=\"tx\" data-norv-nid=\"5\" x=\"10\" y=\"80\" font-family=\"DejaVu Sans\" font-size=\"20\">AB</text>"
    "</g>"
    "<g id=\"M\"><title>M</title><g id=\"hold\">"
    "<g id=\"hg\" data-norv-nid=\"6\" class=\"norv-hatch-fill\" data-norv-hatch-src=\"M 0 0 L 8 0 L 8 8 Z\""
    " data-norv-hatch-id=\"H1\" data-norv-hatch-def=\"{&quot;id&quot;:&quot;H1&quot;}\"/>"
    "<rect id=\"under\" data-norv-nid=\"7\" x=\"0\" y=\"0\" width=\"8\" height=\"8\"/>"
    "<g id=\"hg2\" data-norv-nid=\"8\" class=\"norv-hatch-fill\" data-norv-hatch-src=\"M 0 0 L 8 0 L 8 8 Z\""
    " data-norv-hatch-def=\"{&quot;id&quot;:&quot;H2&quot;}\"/>"
    "</g></g></svg>";

// The motif text gives no box. The circle at (2, 2) with radius 2 spans 0 to 4 on both axes, so
// applying it must derive x 0, y 0, w 4 and h 4, which the stored definition is checked for below.
constexpr const char* kHatch =
    R"({"id":"H9","count":1,"markup":"<circle cx=\"2\" cy=\"2\" r=\"2\" fill=\"#000\"/>","spacing":6})";

// A model with the fixture loaded, plus its serialized text taken before any edit, so that a test
// can show that an undo, or a refused call, leaves exactly that text. The load check is an EXPECT
// because the ASSERT macros cannot be used in a constructor.
struct PatternDefOpsLoaded {
  NorvSkiaModel m;
  std::string before;
  PatternDefOpsLoaded() {
    EXPECT_TRUE(m.loadMasterSVG(std::string(kPatternDefOpsFixture)));
    before = *m.serializeMaster();
  }
  // Mutable access to the live scene, which lets a test set or read selection_ directly instead of
  // going through a model operation.
  svgscene::Scene& scene() { return *detail::ModelFrame::master(m); }
  // Turns a key into its node id, where 0 means the key names nothing. The pointer leads into the
  // tree itself, whose nodes sit by value in their parent's children, so look it up after the edit
  // and not before.
  const Node* by_key(const std::string& key) {
    const std::uint64_t nid = norv_nid_for_key(scene().root(), key);
    return nid == 0 ? nullptr : svgscene::find_node(scene().root(), nid);
  }
};

TEST(PatternDefinition, NestedInstancesAreExpandedAndTheDocumentStays) {
  PatternDefOpsLoaded l;
  // Two levels have to be expanded here: grp uses "outer", and "outer" uses "inner". The rect
  // comes only from "inner" and the circle only from "outer", so finding both with no use left
  // shows that the expansion recursed.
  const OptText text = l.m.masterDefinePatternJSON({"1"});
  ASSERT_TRUE(text);
  const json d = json::parse(*text);
  // The count is of selected elements, not of the shapes they expand to: one group gives 1
  // although its markup holds a rect and a circle.
  EXPECT_EQ(d["count"], 1);
  const std::string markup = d["markup"];
  EXPECT_EQ(markup.find("<use"), std::string::npos) << markup;
  EXPECT_NE(markup.find("<rect"), std::string::npos) << markup;
  EXPECT_NE(markup.find("<circle"), std::string::npos) << markup;
  EXPECT_EQ(markup.find("data-norv-nid"), std::string::npos);
  test::expect_undo_step(l.m, l.before, nullptr);
}

TEST(PatternDefinition, MarkupsFollowStackingOrderAndTextIsOutlined) {
  PatternDefOpsLoaded l;
  // The keys are passed with the text first, yet the rect must come out first because it lies
  // lower in the document.
  const OptText text = l.m.masterDefinePatternJSON({"5", "2"});
  ASSERT_TRUE(text);
  const json d = json::parse(*text);
  ASSERT_EQ(d["markups"].size(), 2u);
  // rfind with position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(d["markups"][0].get<std::string>().rfind("<rect id=\"eo\"", 0), 0u);
  const std::string outlined = d["markups"][1];
  EXPECT_EQ(outlined.find("<text"), std::string::npos) << outlined;
  EXPECT_NE(outlined.find("<path"), std::string::npos) << outlined;
  EXPECT_EQ(d["count"], 2);
  // The master document still holds the text, with no undo step.
  EXPECT_EQ(test::master_attr(l.m, "tx", "font-size"), OptText("20"));
  test::expect_undo_step(l.m, l.before, nullptr);
}

TEST(PatternDefinition, SelectionFallbackAndHatchEqualsBrush) {
  PatternDefOpsLoaded l;
  EXPECT_FALSE(l.m.masterDefinePatternJSON({"99"}));
  // The same unknown key "99" gave nothing while no node was selected. With rot selected, the call
  // falls back to the selection. selection_ holds node ids, so the key has to be converted first.
  l.scene().selection_ = {norv_nid_for_key(l.scene().root(), "4")};
  const OptText pattern = l.m.masterDefinePatternJSON({"99"});
  ASSERT_TRUE(pattern);
  EXPECT_EQ(json::parse(*pattern)["count"], 1);
  // Two absent results would also compare equal, so the next lines demand an actual value for a
  // single key.
  EXPECT_EQ(l.m.masterDefineHatchJSON({"1", "2"}), l.m.masterDefineBrushJSON({"1", "2"}));
  ASSERT_TRUE(l.m.masterDefineHatchJSON({"1"}));
  // Unlike a pattern definition, a hatch definition keeps symbol instances as they are.
  EXPECT_NE(l.m.masterDefineHatchJSON({"1"})->find("<use"), std::string::npos);
  NorvSkiaModel empty;
  EXPECT_FALSE(empty.masterDefinePatternJSON({"1"}));
}

TEST(HatchApply, ShapesGetAGroupAboveThemInOneStep) {
  PatternDefOpsLoaded l;
  // Five keys give two groups. The line has no height to fill, and the group and the text are
  // passed over without making the call fail.
  const std::optional<Keys> keys = l.m.masterApplyHatchToSelection({"2", "3", "4", "1", "5"}, std::string(kHatch));
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 2u);
  // From here on eo and rot are the new hatch groups, named after the shapes they cover, not the
  // shapes themselves.
  const Node* eo = l.by_key((*keys)[0]);
  const Node* rot = l.by_key((*keys)[1]);
  ASSERT_NE(eo, nullptr);
  ASSERT_NE(rot, nullptr);
  EXPECT_EQ(svgscene::get_attr(*eo, "class"), "norv-hatch-fill");
  // The flag follows the shape's fill-rule, here set through its style. The rotated rect has no
  // such rule, and its missing attribute reads as an empty string.
  EXPECT_EQ(svgscene::get_attr(*eo, "data-norv-hatch-eo"), "1");
  EXPECT_EQ(svgscene::get_attr(*eo, "data-norv-hatch-id"), "H9");
  // The comparison is on exact text, so the sorted member order and the escaped slash matter as
  // much as the derived box.
  EXPECT_EQ(svgscene::get_attr(*eo, "data-norv-hatch-def"),
            R"({"count":1,"h":4,"id":"H9","markup":"<circle cx=\"2\" cy=\"2\" r=\"2\" fill=\"#000\"\/>",)"
            R"("spacing":6,"w":4,"x":0,"y":0})");
  EXPECT_EQ(svgscene::get_attr(*rot, "data-norv-hatch-eo"), "");
  // The rotation is in the outline: the rect's corner (10, 0) lands at
  // (7.07107, 7.07107).
  EXPECT_NE(svgscene::get_attr(*rot, "data-norv-hatch-src").find("7.07107 7.07107"), std::string::npos)
      << svgscene::get_attr(*rot, "data-norv-hatch-src");
  // Each group lies right after its shape.
  const Node* layer = svgscene::find_parent(l.scene().root(), rot->nid);
  ASSERT_NE(layer, nullptr);
  for (std::size_t i = 0; i < layer->children.size(); ++i) {
    // Nodes are matched by address, which works because find_parent returns a node of the same
    // tree that by_key searched.
    if (&layer->children[i] != rot) continue;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(svgscene::get_attr(layer->children[i - 1], "id"), "rot");
  }
  std::vector<std::uint64_t> selection{eo->nid, rot->nid};
  EXPECT_EQ(l.scene().selection_, selection);
  test::expect_undo_step(l.m, l.before, "Apply Hatch");
}

TEST(HatchApply, RenewingAGroupKeepsItsPlaceAndId) {
  PatternDefOpsLoaded l;
  // This mixes both cases in one call: "6" is an existing hatch group to renew, "7" a plain rect
  // that gets a new group.
  const std::optional<Keys> keys = l.m.masterApplyHatchToSelection({"6", "7"}, std::string(kHatch));
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 2u);
  const Node* renewed = l.by_key((*keys)[0]);
  ASSERT_NE(renewed, nullptr);
  EXPECT_EQ(svgscene::get_attr(*renewed, "id"), "hg");
  EXPECT_EQ(svgscene::get_attr(*renewed, "data-norv-hatch-id"), "H9");
  // The outline stays that of the old group; only the definition changes, from H1 to H9.
  EXPECT_EQ(svgscene::get_attr(*renewed, "data-norv-hatch-src"), "M 0 0 L 8 0 L 8 8 Z");
  const Node* layer = svgscene::find_parent(l.scene().root(), renewed->nid);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(&layer->children[0], renewed);  // where hg was
  EXPECT_EQ(l.m.undoLabel(), "Apply Hatch");
  // A single undo must revert both the renewal and the new group, which the empty undo stack and
  // the equal text confirm together.
  ASSERT_TRUE(l.m.undo());
  EXPECT_FALSE(l.m.canUndo());
  EXPECT_EQ(*l.m.serializeMaster(), l.before);
}

TEST(HatchApply, RefusalsChangeNothing) {
  // In order: no text, empty text, JSON of the wrong type, broken JSON, empty markup, a text motif
  // without a size, and the same motif with a zero size. Each case gets a fresh model.
  for (const OptText& text : {OptText(), OptText(""), OptText("[]"), OptText("{"), OptText(R"({"markup":""})"),
                              OptText(R"({"markup":"<text>x</text>"})"),
                              OptText(R"({"markup":"<text>x</text>","w":0,"h":0})")}) {
    SCOPED_TRACE(text.value_or("(absent)"));
    PatternDefOpsLoaded l;
    EXPECT_FALSE(l.m.masterApplyHatchToSelection({"2"}, text));
    test::expect_undo_step(l.m, l.before, nullptr);
  }
  PatternDefOpsLoaded l;
  EXPECT_FALSE(l.m.masterApplyHatchToSelection({"3"}, std::string(kHatch)));  // a line has no height
  EXPECT_FALSE(l.m.masterApplyHatchToSelection({"1", "5", "99"}, std::string(kHatch)));
  EXPECT_FALSE(l.m.masterApplyHatchToSelection({}, std::string(kHatch)));
  // A tiny motif over a huge shape is refused as a whole.
  EXPECT_FALSE(l.m.masterApplyHatchToSelection(
      {"2"}, std::string(R"({"markup":"<rect width=\"0.001\" height=\"0.001\"/>","spacing":0.001})")));
  test::expect_undo_step(l.m, l.before, nullptr);
}

TEST(HatchRemove, SelectsTheShapeBelowOrNothing) {
  PatternDefOpsLoaded l;
  // hg is its parent's first child; hg2 lies over "under".
  const std::optional<Keys> keys = l.m.masterRemoveHatchFromSelection({"6", "8", "2"});
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (Keys{"7"}));
  EXPECT_FALSE(test::master_attr(l.m, "hg", "id"));
  EXPECT_FALSE(test::master_attr(l.m, "hg2", "id"));
  test::expect_undo_step(l.m, l.before, "Remove Hatch");

  PatternDefOpsLoaded none;
  // With no hatch group among the keys the result is absent, not an empty list.
  EXPECT_FALSE(none.m.masterRemoveHatchFromSelection({"2", "99"}));
  test::expect_undo_step(none.m, none.before, nullptr);
}

TEST(HatchRead, CommonStoredDefinitionOrNothing) {
  PatternDefOpsLoaded l;
  const std::optional<Keys> keys = l.m.masterApplyHatchToSelection({"2", "4"}, std::string(kHatch));
  ASSERT_TRUE(keys);
  const OptText def = l.m.masterHatchDefForSelection(*keys);
  ASSERT_TRUE(def);
  EXPECT_EQ(json::parse(*def)["id"], "H9");
  Keys with_path = *keys;
  // One plain shape among the keys is enough to give no common definition.
  with_path.push_back("2");
  EXPECT_FALSE(l.m.masterHatchDefForSelection(with_path));
  EXPECT_FALSE(l.m.masterHatchDefForSelection({"6", "8"}));  // different definitions
  // The stored text comes back as it is, even though this definition has no markup and could not
  // be applied.
  EXPECT_EQ(l.m.masterHatchDefForSelection({"6"}), OptText(R"({"id":"H1"})"));
  EXPECT_FALSE(l.m.masterHatchDefForSelection({"99"}));
}

TEST(PatternDefOps, ReplayRows) {
  // kHatch is itself JSON text, so dump() quotes and escapes it to travel as a string argument.
  const std::string apply =
      R"({"op":"masterApplyHatchToSelection:hatchJSON:","args":[["2"],)" + json(kHatch).dump() + "]}";
  // The last field is true just for the rows that edit the document. The new group gets "9"
  // because the fixture uses 1 to 8. Arguments of the wrong type must give null.
  test::expect_replay_rows(kPatternDefOpsFixture, {
                                         {apply.c_str(), R"(["9"])", true},
                                         {R"({"op":"masterRemoveHatchFromSelection:","args":[["8"]]})",
                                          R"(["7"])", true},
                                         {R"({"op":"masterHatchDefForSelection:","args":[["6"]]})",
                                          R"("{\"id\":\"H1\"}")", false},
                                         {R"({"op":"masterHatchDefForSelection:","args":[7]})", "null", false},
                                         {R"({"op":"masterDefineHatchJSON:","args":[5]})", "null", false},
                                         {R"({"op":"masterDefinePatternJSON:","args":[[1]]})", "null", false},
                                     });
  // These results are checked by type and count instead of full text. The line "3" is refused as a
  // shape to hatch but is accepted as a motif.
  for (const char* line : {R"({"op":"masterDefinePatternJSON:","args":[["3"]]})",
                           R"({"op":"masterDefineHatchJSON:","args":[["3"]]})"}) {
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kPatternDefOpsFixture)));
    const replay::Json out = replay::run_call(m, line);
    ASSERT_TRUE(out["result"].is_string()) << out.dump();
    // The result is a string holding JSON, so it needs a second parse.
    EXPECT_EQ(json::parse(out["result"].get<std::string>())["count"], 1);
    EXPECT_FALSE(m.canUndo());
  }
}

}  // namespace
}  // namespace vectormodel
