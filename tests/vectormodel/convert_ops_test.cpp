// Conversion and outline operations of the master model: the keys they hand
// back, what they leave in the document, the capability queries, refusals
// that leave no undo step, one labelled step undone to the exact text, and a
// replay row for every operation.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using svgscene::Node;

// rr: rounded rectangle; plain: a rectangle without id; tx: text; rot: a
// rectangle rotated by 30°; mv: translated only; el: a stroked ellipse scaled
// by 2 and rotated; fs: a filled and stroked rectangle; gs: a circle stroked
// by a gradient; two: a group of two rectangles; sh: a drop shadow; half: a
// translucent fill; br: a brush stroke.
constexpr const char* kConvertOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">\n"
    "<defs><filter id=\"ds\"><feDropShadow dx=\"3\" dy=\"3\" stdDeviation=\"0\"/></filter>"
    "<linearGradient id=\"lg\"><stop offset=\"0\"/></linearGradient></defs>\n"
    "<g id=\"L1\" data-norv-nid=\"1\"><title>Layer</title>\n"
    "<rect id=\"rr\" data-norv-nid=\"2\" x=\"10\" y=\"10\" width=\"40\" height=\"20\" rx=\"5\" fill=\"#f00\"/>\n"
    "<rect data-norv-nid=\"3\" x=\"60\" y=\"10\" width=\"10\" height=\"10\"/>\n"
    "<text id=\"tx\" data-norv-nid=\"4\" x=\"10\" y=\"80\" font-family=\"DejaVu Sans\" font-size=\"20\">AB</text>\n"
    "<rect id=\"rot\" data-norv-nid=\"5\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" transform=\"rotate(30)\"/>\n"
    "<rect id=\"mv\" data-norv-nid=\"6\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" transform=\"translate(5,5)\"/>\n"
    "<ellipse id=\"el\" data-norv-nid=\"7\" cx=\"50\" cy=\"50\" rx=\"10\" ry=\"5\" stroke=\"#000\" stroke-width=\"3\""
    " transform=\"rotate(45) scale(2)\"/>\n"
    "<rect id=\"fs\" data-norv-nid=\"8\" x=\"100\" y=\"100\" width=\"20\" height=\"20\" fill=\"#0f0\" stroke=\"#00f\""
    " stroke-width=\"4\"/>\n"
    "<circle id=\"gs\" data-norv-nid=\"9\" cx=\"5\" cy=\"5\" r=\"5\" stroke=\"url(#lg)\" stroke-width=\"2\"/>\n"
    "<g id=\"two\" data-norv-nid=\"10\"><rect id=\"t1\" data-norv-nid=\"11\" width=\"10\" height=\"10\"/>"
    "<rect id=\"t2\" data-norv-nid=\"12\" x=\"20\" width=\"10\" height=\"10\"/></g>\n"
    "<rect id=\"sh\" data-norv-nid=\"13\" width=\"10\" height=\"10\" fill=\"#00f\" filter=\"url(#ds)\"/>\n"
    "<rect id=\"half\" data-norv-nid=\"14\" width=\"10\" height=\"10\" fill=\"#000000\" fill-opacity=\"0.5\"/>\n"
    "<g id=\"br\" data-norv-nid=\"15\" class=\"norv-brush-stroke\" data-norv-brush-spine=\"M0 0L10 0\">"
    "<g transform=\"translate(0,0)\"><rect width=\"2\" height=\"2\"/></g></g>\n"
    "</g>\n</svg>";

// Dereferences the master scene without a check, so it may be called only after a document has
// been loaded.
const Node& convert_ops_root_of(NorvSkiaModel& m) { return detail::ModelFrame::master(m)->root(); }

// Resolves a key in two steps, from text to node id and from id to node. The operations return
// keys, so this is how the tests reach the elements they made.
const Node* convert_ops_by_key(NorvSkiaModel& m, const std::string& key) {
  const std::uint64_t nid = norv_nid_for_key(convert_ops_root_of(m), key);
  // Id 0 means that the key names nothing, and it is answered with null instead of being searched
  // for.
  return nid == 0 ? nullptr : svgscene::find_node(convert_ops_root_of(m), nid);
}

// A missing node gives an empty name. Comparing the name with "path" or "g" therefore also catches
// null, and the asserted checks below rely on this before they dereference the node.
std::string name_of(const Node* n) { return n == nullptr ? std::string() : std::string(svgscene::local_name(n->name)); }

// Each test gets its own loaded model and the text it had before any operation, which is the state
// every undo check compares with.
struct ConvertOps : ::testing::Test {
  NorvSkiaModel m;
  std::string before;
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can take the loaded
    // document for granted.
    ASSERT_TRUE(m.loadMasterSVG(std::string(kConvertOpsFixture)));
    before = *m.serializeMaster();
  }
};

// Text is refused, while rectangles become paths in one common step. The copies get new keys; an
// existing id stays, so references by id keep working, and an element without one receives a
// generated id.
TEST_F(ConvertOps, ConvertToPathGivesNewKeysAndKeepsIds) {
  EXPECT_TRUE(m.masterConvertToPath({"4"}).empty()) << "text alone";
  // Null as the label means that no step may have been added and the text must be unchanged.
  test::expect_undo_step(m, before, nullptr);

  const Keys paths = m.masterConvertToPath({"2", "3"});
  // Asserted because the keys are indexed below.
  ASSERT_EQ(paths.size(), 2u);
  const Node* rounded = convert_ops_by_key(m, paths[0]);
  ASSERT_EQ(name_of(rounded), "path");
  EXPECT_NE(paths[0], "2") << "the key was stripped from the copy";
  EXPECT_EQ(svgscene::get_attr(*rounded, "id"), "rr");
  // The fixture gives this rectangle rx=5, so its corners must come out as arc commands and not as
  // plain line joins.
  EXPECT_NE(svgscene::get_attr(*rounded, "d").find('A'), std::string::npos) << "corners as arcs";
  // The geometry now lives in d alone; leftover rectangle attributes would describe the shape a
  // second time.
  for (const char* gone : {"x", "y", "width", "height", "rx"}) EXPECT_EQ(svgscene::find_attr(*rounded, gone), nullptr);
  const Node* plain = convert_ops_by_key(m, paths[1]);
  ASSERT_NE(plain, nullptr);
  // A search from the end limited to position 0 is a test for the prefix; the rest of the
  // generated id is left open.
  EXPECT_EQ(svgscene::get_attr(*plain, "id").rfind("svg_", 0), 0u);
  // One undo brings both rectangles back, so the call over two keys made a single step.
  test::expect_undo_step(m, before, "Convert to Path");
}

// A translation alone gives nothing to reset, whereas a rotation or scale is worked into the path
// data and the transform removed. With a mixed selection one rotated object is enough for the
// query to say yes.
TEST_F(ConvertOps, ResetBoundingBoxBakesRotationsAndScalesStrokes) {
  EXPECT_TRUE(m.masterResetBoundingBox({"6"}).empty()) << "a translation only";
  EXPECT_FALSE(m.masterCanResetBoundingBox({"6"}));
  test::expect_undo_step(m, before, nullptr);
  EXPECT_TRUE(m.masterCanResetBoundingBox({"6", "5"}));

  // The keys go in as 6, 5, 7 and the checks find the rotated rectangle first and 6 second, so the
  // result follows document order and not the order of the request.
  const Keys listed = m.masterResetBoundingBox({"6", "5", "7"});
  ASSERT_EQ(listed.size(), 3u);
  const Node* rot = convert_ops_by_key(m, listed[0]);
  ASSERT_EQ(name_of(rot), "path");
  EXPECT_EQ(svgscene::find_attr(*rot, "transform"), nullptr);
  // Skipped objects keep their key and stay in the result, so a caller can use the list as the new
  // selection.
  EXPECT_EQ(listed[1], "6") << "the translated rectangle is listed unchanged";
  EXPECT_EQ(test::master_attr(m, "mv", "transform"), OptText("translate(5,5)"));
  // Once the scale is gone from the transform the width must carry it: 3 times the scale of 2
  // gives 6. The rotation by 45 degrees has no part in this.
  EXPECT_EQ(test::master_attr(m, "el", "stroke-width"), OptText("6"));
  test::expect_undo_step(m, before, "Reset Bounding Box");
}

// A colour preview already shows in the master document although it is not committed. The reset
// has to roll it back first, or the preview's colour would be baked into the new path and into the
// undo step.
TEST_F(ConvertOps, ResetBoundingBoxEndsAnOpenPreviewFirst) {
  ASSERT_TRUE(m.masterSetColorPreview({"5"}, std::string("fill"), std::string("#123456")));
  EXPECT_EQ(test::master_attr(m, "rot", "fill"), OptText("#123456"));
  ASSERT_EQ(m.masterResetBoundingBox({"5"}).size(), 1u);
  EXPECT_FALSE(detail::ModelFrame::previewOpen(m));
  // Looked up by id, because the path has a new key while the id of the rectangle is kept.
  const Node* path = norv_element_by_id(convert_ops_root_of(m), "rot");
  ASSERT_NE(path, nullptr);
  // The fixture's rectangle has no fill at all, so the rolled back state is an absent attribute
  // and not some default colour.
  EXPECT_EQ(svgscene::find_attr(*path, "fill"), nullptr) << "the preview's colour was rolled back";
  test::expect_undo_step(m, before, "Reset Bounding Box");
}

// Both operations act only where there is something to resolve: a filter for the first, a
// translucent paint for the second. The plain rectangle 2 is refused by both and must not stop a
// selection that also holds 13.
TEST_F(ConvertOps, ExpandAppearanceAndFlattenTransparency) {
  EXPECT_FALSE(m.masterCanExpandAppearance({"2"}));
  EXPECT_TRUE(m.masterExpandAppearance({"2"}).empty());
  EXPECT_TRUE(m.masterCanExpandAppearance({"2", "13"}));
  const Keys groups = m.masterExpandAppearance({"13"});
  ASSERT_EQ(groups.size(), 1u);
  const Node* g = convert_ops_by_key(m, groups[0]);
  ASSERT_EQ(name_of(g), "g");
  EXPECT_EQ(test::master_attr(m, "sh", "filter"), std::nullopt);
  // With false as the last argument the document stays undone, so the checks after this start from
  // the fixture's state again.
  test::expect_undo_step(m, before, "Expand Appearance", false);

  EXPECT_FALSE(m.masterCanFlattenTransparency({"2"}));
  EXPECT_FALSE(m.masterFlattenTransparency({"2"}, std::nullopt));
  test::expect_undo_step(m, before, nullptr);
  EXPECT_TRUE(m.masterCanFlattenTransparency({"14"}));
  ASSERT_TRUE(m.masterFlattenTransparency({"14"}, std::nullopt)) << "an absent background is white";
  // Black at half opacity over white is 0.5 times 255, or 127.5 in each channel, which rounds to
  // 128 and is written as 80 in hexadecimal.
  EXPECT_EQ(test::master_attr(m, "half", "fill"), OptText("#808080"));
  // The change has to stay undone here, because the next call needs the translucent fill back in
  // order to have something to flatten.
  test::expect_undo_step(m, before, "Flatten Transparency", false);
  ASSERT_TRUE(m.masterFlattenTransparency({"14"}, std::string("#ff0000")));
  // The same sum over red: only the red channel has a background to let through, giving 80, while
  // green and blue stay 0.
  EXPECT_EQ(test::master_attr(m, "half", "fill"), OptText("#800000"));
}

// Only a stroke of a flat colour can be outlined. The query says yes as soon as one object
// qualifies, so the gradient stroke 9 does not hold back 8.
TEST_F(ConvertOps, OutlineStroke) {
  EXPECT_FALSE(m.masterCanOutlineStroke({"9", "2"})) << "a gradient stroke and no stroke";
  EXPECT_TRUE(m.masterOutlineStroke({"9"}).empty());
  test::expect_undo_step(m, before, nullptr);
  EXPECT_TRUE(m.masterCanOutlineStroke({"9", "8"}));

  const Keys out = m.masterOutlineStroke({"8"});
  ASSERT_EQ(out.size(), 1u);
  const Node* g = convert_ops_by_key(m, out[0]);
  ASSERT_EQ(name_of(g), "g");
  std::vector<const Node*> parts;
  // Takes elements only, so that text nodes inside the group cannot shift the two positions
  // checked below.
  for (const Node& c : g->children)
    if (c.is_element()) parts.push_back(&c);
  ASSERT_EQ(parts.size(), 2u);
  // Order is what is drawn: the fill comes first and the outline lies above it, as a stroke does
  // over its fill. The colours are compared in their rgb() form, although the fixture writes them
  // in short hexadecimal.
  EXPECT_EQ(svgscene::get_attr(*parts[0], "fill"), "rgb(0, 255, 0)") << "fill first";
  EXPECT_EQ(svgscene::get_attr(*parts[1], "fill"), "rgb(0, 0, 255)") << "then the stroke's outline";
  // The outline of a closed shape is a ring. A width of 4 on the square from 100 to 120 reaches
  // from 98 to 122 outside and leaves 102 to 118 open inside, and the even-odd rule keeps that
  // hole unpainted.
  EXPECT_EQ(svgscene::get_attr(*parts[1], "fill-rule"), "evenodd");
  test::expect_undo_step(m, before, "Outline Stroke");
}

TEST_F(ConvertOps, OffsetPath) {
  // Zero and NaN are both refused before anything is written, as the check for no undo step
  // confirms.
  EXPECT_TRUE(m.masterOffsetPath({"8"}, 0, std::string("round")).empty());
  EXPECT_TRUE(m.masterOffsetPath({"8"}, std::nan(""), std::string("round")).empty());
  test::expect_undo_step(m, before, nullptr);

  // An absent join is taken as miter, which shows in the attribute checked below.
  const Keys one = m.masterOffsetPath({"8"}, 2, std::nullopt);
  ASSERT_EQ(one.size(), 1u);
  const Node* p = convert_ops_by_key(m, one[0]);
  ASSERT_EQ(name_of(p), "path");
  EXPECT_EQ(svgscene::get_attr(*p, "stroke-linejoin"), "miter");
  EXPECT_EQ(svgscene::get_attr(*p, "fill-rule"), "evenodd");
  const Node* layer = norv_element_by_id(convert_ops_root_of(m), "L1");
  std::size_t src = 0;
  std::size_t made = 0;
  // Finds the source by id and the new path by node id, comparing positions among all children. If
  // neither were found, both would stay 0 and the check for src + 1 would fail.
  for (std::size_t i = 0; i < layer->children.size(); ++i) {
    if (svgscene::get_attr(layer->children[i], "id") == "fs") src = i;
    if (layer->children[i].nid == p->nid) made = i;
  }
  EXPECT_EQ(made, src + 1) << "just above the source, which stays";
  test::expect_undo_step(m, before, "Offset Path", false);

  // A group is taken apart into its shapes, so one key gives two paths. A negative distance is
  // accepted.
  const Keys two = m.masterOffsetPath({"10"}, -1, std::string("bevel"));
  ASSERT_EQ(two.size(), 2u);
  const Node* group = norv_element_by_id(convert_ops_root_of(m), "two");
  std::vector<std::string> order;
  // Labels each child by something known: the sources by their ids, the new paths by the join they
  // were made with. The group in the fixture has no white space between its children, which would
  // add entries of its own.
  for (const Node& c : group->children)
    order.push_back(svgscene::get_attr(c, "id") == "t1" || svgscene::get_attr(c, "id") == "t2"
                        ? svgscene::get_attr(c, "id")
                        : svgscene::get_attr(c, "stroke-linejoin"));
  // Each new path sits right above its own source. Gathering them at the end of the group would
  // give t1, t2, bevel, bevel.
  EXPECT_EQ(order, (std::vector<std::string>{"t1", "bevel", "t2", "bevel"}));
}

// Brush strokes and other shapes are handled by separate operations, so a mixed selection leaves
// two steps. Text belongs to neither here and gives no keys.
TEST_F(ConvertOps, ExpandSplitsBrushStrokesFromShapes) {
  const Keys none = m.masterExpandSelection({"4"}, false);
  EXPECT_TRUE(none.empty());
  test::expect_undo_step(m, before, nullptr);

  const Keys both = m.masterExpandSelection({"15", "2"}, true);
  // Only a lower bound, since the test fixes just the brush stroke's key and its place at the
  // front.
  ASSERT_GE(both.size(), 2u);
  EXPECT_EQ(both.front(), "15") << "brush strokes first";
  EXPECT_EQ(m.undoLabel(), "Expand");
  // The steps are undone by hand because there are two. After the first undo the label must still
  // read Expand, and only the second brings back the original text.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.undoLabel(), "Expand") << "two steps of the same name";
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), before);
}

TEST_F(ConvertOps, CreateOutlinesReplacesText) {
  EXPECT_TRUE(m.masterCreateOutlines({"2"}).empty());
  test::expect_undo_step(m, before, nullptr);
  const Keys out = m.masterCreateOutlines({"4"});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(name_of(convert_ops_by_key(m, out[0])), "g");
  // Accepts both outcomes for the id: it may have gone, which gives an empty name, or moved to an
  // element that is no longer a text.
  EXPECT_NE(name_of(norv_element_by_id(convert_ops_root_of(m), "tx")), "text");
  test::expect_undo_step(m, before, "Create Outlines");
}

// Without a document the operations returning keys give an empty list and the others give false,
// so callers need no check of their own.
TEST(ConvertOpsNoDocument, EverythingAnswersEmptyOrNo) {
  NorvSkiaModel m;
  const Keys k{"1"};
  EXPECT_TRUE(m.masterConvertToPath(k).empty());
  EXPECT_TRUE(m.masterResetBoundingBox(k).empty());
  EXPECT_FALSE(m.masterCanResetBoundingBox(k));
  EXPECT_TRUE(m.masterExpandAppearance(k).empty());
  EXPECT_FALSE(m.masterCanExpandAppearance(k));
  EXPECT_FALSE(m.masterFlattenTransparency(k, std::nullopt));
  EXPECT_FALSE(m.masterCanFlattenTransparency(k));
  EXPECT_TRUE(m.masterOutlineStroke(k).empty());
  EXPECT_FALSE(m.masterCanOutlineStroke(k));
  EXPECT_TRUE(m.masterOffsetPath(k, 2, std::nullopt).empty());
  EXPECT_TRUE(m.masterExpandSelection(k, true).empty());
  EXPECT_TRUE(m.masterCreateOutlines(k).empty());
}

// The highest key in the fixture is 15, so each row that makes an element expects 16 as the first
// free one. The expanded brush stroke keeps its 15. Queries carry false as the flag because they
// add no step, and a distance given as text is answered with null.
TEST(ConvertOpsReplay, EveryOperationHasARow) {
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterConvertToPath:","args":[["2"]]})", R"(["16"])", true},
      {R"({"op":"masterResetBoundingBox:","args":[["5"]]})", R"(["16"])", true},
      {R"({"op":"masterCanResetBoundingBox:","args":[["5"]]})", "true", false},
      {R"({"op":"masterExpandAppearance:","args":[["13"]]})", R"(["16"])", true},
      {R"({"op":"masterCanExpandAppearance:","args":[["13"]]})", "true", false},
      {R"({"op":"masterFlattenTransparency:background:","args":[["14"],null]})", "true", true},
      {R"({"op":"masterCanFlattenTransparency:","args":[["14"]]})", "true", false},
      {R"({"op":"masterOutlineStroke:","args":[["8"]]})", R"(["16"])", true},
      {R"({"op":"masterCanOutlineStroke:","args":[["8"]]})", "true", false},
      {R"({"op":"masterOffsetPath:dist:join:","args":[["8"],2,"round"]})", R"(["16"])", true},
      {R"({"op":"masterExpandSelection:outlineStroke:","args":[["15"],false]})", R"(["15"])", true},
      {R"({"op":"masterCreateOutlines:","args":[["4"]]})", R"(["16"])", true},
      {R"({"op":"masterOffsetPath:dist:join:","args":[["8"],"far","round"]})", "null", false},
  };
  test::expect_replay_rows(kConvertOpsFixture, rows);
}

}  // namespace
}  // namespace vectormodel
