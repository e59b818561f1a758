// Brushes of the master model: the palette's definition JSON read into the
// active brush, the art box of markup, the stored definition form, brush
// definitions made from objects, and brushes applied, re-stamped, updated
// and removed one undo step per object; the replay rows reach every
// operation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/brush_ops.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using nlohmann::json;
using svgscene::Node;

// r1: a rect with a transform and paint; p1, p2: plain paths; g1: a group;
// t1: a text; bs: a brush stroke made by brush "B1" with a transform and a
// name; fake: a group with the class token but no spine; grad: a gradient
// the rect uses.
constexpr const char* kBrushOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\">"
    "<defs><linearGradient id=\"grad\" data-norv-nid=\"20\"><stop offset=\"0\" stop-color=\"#00f\"/>"
    "</linearGradient></defs>"
    "<g id=\"L\"><title>L</title>"
    "<rect id=\"r1\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"url(#grad)\""
    " stroke=\"#0f0\" transform=\"translate(5,5)\"/>"
    "<path id=\"p1\" data-norv-nid=\"2\" d=\"M0 50 L100 50\" stroke=\"#123456\"/>"
    "<path id=\"p2\" data-norv-nid=\"3\" d=\"M0 80 L60 80\"/>"
    "<g id=\"g1\" data-norv-nid=\"4\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/></g>"
    "<text id=\"t1\" data-norv-nid=\"5\" x=\"0\" y=\"100\">Hi</text>"
    "<g id=\"bs\" data-norv-nid=\"6\" class=\"norv-brush-stroke\" data-norv-brush-spine=\"M0 120 L80 120\""
    " data-norv-brush-id=\"B1\" data-name=\"Stroke A\" transform=\"rotate(10)\" opacity=\"0.5\">"
    "<g transform=\"translate(0,120)\"><rect width=\"10\" height=\"4\"/></g></g>"
    "<g id=\"fake\" data-norv-nid=\"7\" class=\"norv-brush-stroke\"><rect width=\"5\" height=\"5\"/></g>"
    "</g></svg>";

// The text holds no x, y, w or h, so an applied box must come from the markup: 10 by 4 at the
// origin. Tests swap the id by searching for "B2", so that text must appear here once, in the id.
constexpr const char* kBrush =
    R"({"id":"B2","name":"Dash","markup":"<rect x=\"0\" y=\"0\" width=\"10\" height=\"4\" fill=\"#f00\"/>","spacing":5})";

// Builds a variant of kBrush with more keys. The argument is one or more "key":value pairs without
// braces; an empty argument would leave a trailing comma and make the JSON invalid.
std::string brush_with(const std::string& extra) {
  std::string b = kBrush;
  // size() - 1 is the place of the closing brace, so "scale":2 gives a text ending in
  // "spacing":5,"scale":2}.
  b.insert(b.size() - 1, "," + extra);
  return b;
}

// A model with the fixture loaded, plus its serialized text from before any edit. Tests hand that
// text to expect_undo_step or compare it after undo, so it must be taken in the constructor, ahead
// of the operation under test.
struct BrushOpsLoaded {
  NorvSkiaModel m;
  std::string before;
  explicit BrushOpsLoaded(const char* svg = kBrushOpsFixture) {
    // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
    // constructor.
    EXPECT_TRUE(m.loadMasterSVG(std::string(svg)));
    before = *m.serializeMaster();
  }
  // Gives the live master scene, not a copy, so a test can read the selection or set it directly.
  svgscene::Scene& scene() { return *detail::ModelFrame::master(m); }
  // Goes from key to node id to node; id 0 stands for a key that resolves to nothing and gives
  // null. The pointer leads into the live tree, so the tests look the node up again after each
  // operation instead of keeping an old one.
  const Node* by_key(const std::string& key) {
    const std::uint64_t nid = norv_nid_for_key(scene().root(), key);
    return nid == 0 ? nullptr : svgscene::find_node(scene().root(), nid);
  }
};

// ---------------------------------------------------------------------------
// The active brush and the definition record
// ---------------------------------------------------------------------------

TEST(BrushDefinition, ActiveBrushReadsEveryKeyByItsRule) {
  // The values differ from the defaults wherever possible, so a key that is not read shows up as a
  // failure. Several fields exist both on the active brush and in its definition, and both copies
  // are checked where they do.
  NorvSkiaModel m;
  m.setActiveBrushJSON(std::string(
      R"({"markup":"<circle r=\"2\"/>","id":"b/1","spacing":3.5,"scale":2,"follow":0,)"
      R"("markups":["<rect/>","",5,"<path/>"],"space_type":"fit","count":7.8,"adjust_fit":4,)"
      R"("cycle":"cycle","fade_start":0.2,"fade_end":0.8,"rot_style":"vibrate","rot_step":15,)"
      R"("rot_jitter":9,"rot_center_x":10,"rot_center_y":20,"offset_jitter":1,"scale_jitter":2,)"
      R"("opacity_jitter":3,"size_velocity":4,"opacity_velocity":5,"spacing_velocity":6,"seed":4294967297,)"
      R"("x":1,"y":2,"w":-10,"h":5,"preset":true})"));
  const detail::ActiveBrush& brush = detail::StateSeam::of(m).brush;
  const svgscene::BrushDef& d = brush.def;
  EXPECT_EQ(brush.markup, "<circle r=\"2\"/>");
  EXPECT_EQ(d.markup, brush.markup);
  EXPECT_EQ(brush.id, "b/1");
  EXPECT_EQ(brush.spacing, 3.5);
  EXPECT_EQ(d.spacing, 3.5);
  EXPECT_EQ(brush.scale, 2);
  EXPECT_FALSE(brush.follow);
  EXPECT_FALSE(d.follow);
  // The empty string and the number 5 are dropped from the list and the order of the rest is kept.
  EXPECT_EQ(d.markups, (std::vector<std::string>{"<rect/>", "<path/>"}));
  EXPECT_EQ(d.spaceType, 2);
  // 7.8 is cut to 7, not rounded to 8.
  EXPECT_EQ(d.count, 7);
  EXPECT_EQ(d.adjustFit, 4);
  EXPECT_EQ(d.cycleMode, 2);
  EXPECT_EQ(d.fadeStart, 0.2);
  EXPECT_EQ(d.fadeEnd, 0.8);
  EXPECT_EQ(d.rotStyle, 2);
  EXPECT_EQ(d.rotStep, 15);
  EXPECT_EQ(d.rotJitter, 9);
  EXPECT_EQ(d.rotCenterX, 10);
  EXPECT_EQ(d.rotCenterY, 20);
  EXPECT_EQ(d.offsetJitter, 1);
  EXPECT_EQ(d.scaleJitter, 2);
  EXPECT_EQ(d.opacityJitter, 3);
  EXPECT_EQ(d.sizeVelocity, 4);
  EXPECT_EQ(d.opacityVelocity, 5);
  EXPECT_EQ(d.spacingVelocity, 6);
  // 4294967297 is 2^32 + 1, and the seed keeps the low 32 bits, which leaves 1.
  EXPECT_EQ(d.seed, 1u);
  // The hint is the rectangle spanned by (1, 2) and (-9, 7).
  EXPECT_EQ(brush.bboxHint, (svgscene::Rect{-9, 2, 1, 7}));
  // A key the reader has no field for survives in the kept JSON text, which is how it can reach
  // later users of the brush.
  EXPECT_NE(brush.json.find("\"preset\":true"), std::string::npos);
}

// Each row adds its keys to a valid brush and checks the definition. Words match by exact case, so
// "FIT" falls back to 0. A count is cut toward zero (-3.7 gives -3) and held at 2147483647 when
// too large. Values of the wrong type leave the default: 12 for count, 1 for scale, 0 for seed. A
// negative seed becomes 0 instead of wrapping.
TEST(BrushDefinition, SingleKeyRules) {
  struct Case {
    const char* keys;  // added to a brush with markup
    std::function<bool(const svgscene::BrushDef&)> check;
  } cases[] = {
      {R"("seed":-1)", [](const auto& d) { return d.seed == 0; }},
      {R"("seed":3.9)", [](const auto& d) { return d.seed == 3; }},
      {R"("seed":"7")", [](const auto& d) { return d.seed == 0; }},
      {R"("space_type":"FIT")", [](const auto& d) { return d.spaceType == 0; }},
      {R"("space_type":"scale-rand")", [](const auto& d) { return d.spaceType == 5; }},
      {R"("space_type":"")", [](const auto& d) { return d.spaceType == 0; }},
      {R"("rot_style":"step")", [](const auto& d) { return d.rotStyle == 1; }},
      {R"("cycle":"random")", [](const auto& d) { return d.cycleMode == 1; }},
      {R"("count":"5")", [](const auto& d) { return d.count == 12; }},
      {R"("count":-3.7)", [](const auto& d) { return d.count == -3; }},
      {R"("count":1e30)", [](const auto& d) { return d.count == 2147483647; }},
      {R"("follow":true,"scale":"big")", [](const auto& d) { return d.follow && d.scale == 1; }},
      {R"("markups":"<rect/>")", [](const auto& d) { return d.markups.empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    NorvSkiaModel m;
    // The table text follows a comma and gets the closing brace here, so each row is a bare list
    // of keys.
    m.setActiveBrushJSON(std::string(R"({"markup":"<rect/>",)") + c.keys + "}");
    // Many rows expect a default such as 0, which a cleared brush would show too. This makes sure
    // the brush was accepted before the check means anything.
    ASSERT_EQ(detail::StateSeam::of(m).brush.markup, "<rect/>");
    EXPECT_TRUE(c.check(detail::StateSeam::of(m).brush.def));
  }
}

// The hint is left empty unless w and h are both present and at least one is above zero. A
// negative size extends to the other side of the origin: w -10 from x 0 gives -10 to 0. In the
// last row the text "3" counts as x 0, and h 0 gives a flat box from y 4 to y 4.
TEST(BrushDefinition, BoxHintNeedsBothSizesAndOnePositive) {
  struct Case {
    const char* keys;
    // Corners, not sizes: left, top, right, bottom.
    svgscene::Rect hint;
  } cases[] = {
      {R"("w":10)", svgscene::Rect{}},
      {R"("w":0,"h":0)", svgscene::Rect{}},
      {R"("w":-1,"h":-1)", svgscene::Rect{}},
      {R"("w":-10,"h":5)", svgscene::Rect{-10, 0, 0, 5}},
      {R"("x":"3","y":4,"w":10,"h":0)", svgscene::Rect{0, 4, 10, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    NorvSkiaModel m;
    m.setActiveBrushJSON(std::string(R"({"markup":"<rect/>",)") + c.keys + "}");
    EXPECT_EQ(detail::StateSeam::of(m).brush.bboxHint, c.hint);
  }
}

// Absent text, empty text, broken JSON, a non-object, and a markup that is empty or not a string
// all reset the active brush. The last row also carries an id, which must not be taken over on its
// own.
TEST(BrushDefinition, UnusableTextClearsTheActiveBrush) {
  for (const OptText& text : {OptText(), OptText(""), OptText("not json"), OptText("[1]"),
                             OptText(R"({"markup":""})"), OptText(R"({"markup":5,"id":"x"})")}) {
    SCOPED_TRACE(text.value_or("(absent)"));
    NorvSkiaModel m;
    // A full brush goes in first, with seed, box and markups set, so that anything left behind by
    // the reset can be seen.
    m.setActiveBrushJSON(brush_with(R"("seed":9,"w":4,"h":4,"markups":["<a/>"])"));
    ASSERT_FALSE(detail::StateSeam::of(m).brush.markup.empty());
    m.setActiveBrushJSON(text);
    const detail::ActiveBrush& brush = detail::StateSeam::of(m).brush;
    EXPECT_EQ(brush.markup, "");
    EXPECT_EQ(brush.id, "");
    EXPECT_EQ(brush.json, "");
    EXPECT_EQ(brush.spacing, 0);
    // The reset goes to the defaults and not to zero throughout: scale returns to 1 and follow to
    // true.
    EXPECT_EQ(brush.scale, 1);
    EXPECT_TRUE(brush.follow);
    EXPECT_TRUE(brush.bboxHint.empty());
    EXPECT_EQ(brush.def.seed, 0u);
    EXPECT_TRUE(brush.def.markups.empty());
    EXPECT_EQ(brush.def.markup, "");
  }
}

// The token must stand alone between blanks, tabs, newlines or the ends of the attribute. The
// fourth row holds it twice inside longer words, once with a letter before and once with a letter
// after, and neither may match.
TEST(BrushDefinition, ClassTokenIsAWholeWord) {
  struct Case {
    const char* cls;
    bool has;
  } cases[] = {
      {"norv-brush-stroke", true},
      {"a norv-brush-stroke b", true},
      {"a\tnorv-brush-stroke\n", true},
      {"xnorv-brush-stroke norv-brush-strokes", false},
      {"norv-brush-stroke-x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const svgscene::Document doc =
        svgscene::parse_document(std::string("<g class=\"") + c.cls + "\"/>");
    EXPECT_EQ(norv_has_class_token(doc.root.children.front(), "norv-brush-stroke"), c.has);
  }
  const svgscene::Document doc = svgscene::parse_document("<g class=\"a\"/>");
  // An empty token matches nothing, even on an element that has a class.
  EXPECT_FALSE(norv_has_class_token(doc.root.children.front(), ""));
}

TEST(BrushDefinition, StoredFormSortsKeysAndEscapesSlashes) {
  // Given as corners, so the written w is 20 - 0 and h is 10 - 0.
  const svgscene::Rect box{0, 0, 20, 10};
  // The box wins over the caller's own x of 99. Slashes are escaped inside nested arrays too; a
  // JSON reader turns "\/" back into "/", so the values stay the same.
  EXPECT_EQ(norv_def_json_with_box(R"({"x":99,"id":"a/b","markup":"<rect/>","z":[1,"</g>"]})", box),
            R"({"h":10,"id":"a\/b","markup":"<rect\/>","w":20,"x":0,"y":0,"z":[1,"<\/g>"]})");
  // Without a box the given keys stay as they are.
  EXPECT_EQ(norv_def_json_with_box(R"({"b":1,"a":2.5})", svgscene::Rect{}), R"({"a":2.5,"b":1})");
  // Valid JSON that is not an object gives empty text, the same answer as for empty or broken
  // input.
  EXPECT_EQ(norv_def_json_with_box("[1,2]", box), "");
  EXPECT_EQ(norv_def_json_with_box("", box), "");
  EXPECT_EQ(norv_def_json_with_box("{bad", box), "");
  // Text that is not UTF-8 cannot be written.
  EXPECT_EQ(norv_def_json_with_box("{\"id\":\"\xff\"}", box), "");
}

// The box joins the geometry of shapes after their transforms. In the group row the 2 by 2 rect
// doubles to 4 by 4 and moves to x 10 to 14, the circle covers -2 to 0 by -1 to 1, and the union
// is -2, -1, 14, 4. Text and images add nothing, and neither does stroke width.
TEST(BrushDefinition, MarkupBoundsFollowTransformsAndUses) {
  // The targets for the uses below: a symbol with a view box, a plain rect, and two uses that
  // refer to each other.
  BrushOpsLoaded l(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs>"
      "<symbol id=\"sym\" viewBox=\"0 0 1 1\"><rect x=\"2\" y=\"3\" width=\"4\" height=\"5\"/></symbol>"
      "<rect id=\"plain\" x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>"
      "<use id=\"loop\" href=\"#loop2\"/><use id=\"loop2\" href=\"#loop\"/>"
      "</defs><g id=\"L\"><title>L</title></g></svg>");
  std::string deep;
  // With 26 groups around it the rect lies beyond the depth the walk reaches, so its row expects
  // an empty box.
  for (int i = 0; i < 26; ++i) deep += "<g>";
  deep += "<rect width=\"5\" height=\"5\"/>";
  for (int i = 0; i < 26; ++i) deep += "</g>";
  // A use of the symbol without a size shifts the content: x 2 to 6 becomes 12 to 16. With width 3
  // and height 2 at (1, 1) the result is the use's own rectangle, 1, 1, 4, 3. A missing target is
  // skipped without losing the rect beside it.
  struct Case {
    std::string markup;
    svgscene::Rect box;
  } cases[] = {
      {"<text x=\"0\" y=\"0\">T</text>", svgscene::Rect{}},
      {"<image width=\"10\" height=\"10\"/>", svgscene::Rect{}},
      {"", svgscene::Rect{}},
      {"<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" stroke-width=\"9\"/>", svgscene::Rect{1, 2, 4, 6}},
      {"<g transform=\"translate(10,0)\"><rect width=\"2\" height=\"2\" transform=\"scale(2)\"/></g>"
       "<circle cx=\"-1\" cy=\"0\" r=\"1\"/>",
       svgscene::Rect{-2, -1, 14, 4}},
      {"<use href=\"#sym\" x=\"10\"/>", svgscene::Rect{12, 3, 16, 8}},
      {"<use href=\"#plain\" x=\"10\"/>", svgscene::Rect{11, 1, 13, 3}},
      {"<use href=\"#sym\" x=\"1\" y=\"1\" width=\"3\" height=\"2\"/>", svgscene::Rect{1, 1, 4, 3}},
      {"<use href=\"#loop\"/>", svgscene::Rect{}},
      {"<use href=\"#missing\"/><rect width=\"1\" height=\"1\"/>", svgscene::Rect{0, 0, 1, 1}},
      {deep, svgscene::Rect{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    // The loaded scene is passed in because the uses in the markup refer to elements of the
    // master, not of the markup.
    EXPECT_EQ(norv_markup_bounds(l.scene(), c.markup), c.box);
  }
}

TEST(BrushDefinition, SelfMultiplyingUsesStayBounded) {
  // Each level refers twice to itself: without a visit budget the walk
  // would branch 2^24 times before the depth limit ends it.
  BrushOpsLoaded l(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs>"
      "<g id=\"a\"><use href=\"#a\"/><use href=\"#a\"/><rect width=\"1\" height=\"1\"/></g>"
      "</defs><g id=\"L\"><title>L</title></g></svg>");
  // Each level holds the same unit square in the same place, so ending the walk early does not
  // change the union.
  EXPECT_EQ(norv_markup_bounds(l.scene(), "<use href=\"#a\"/>"), (svgscene::Rect{0, 0, 1, 1}));
}

// ---------------------------------------------------------------------------
// Definitions made from objects
// ---------------------------------------------------------------------------

TEST(BrushDefinition, DefineFromObjectsCarriesMarkupDefsAndBox) {
  BrushOpsLoaded l;
  // "99" resolves to nothing and is left out without failing the call.
  const OptText text = l.m.masterDefineBrushJSON({"1", "99", "3"});
  ASSERT_TRUE(text);
  const json d = json::parse(*text);
  // The eight keys are markup, markups, defs, count and the four box numbers; an id, name or
  // spacing is not made up here.
  EXPECT_EQ(d.size(), 8u);
  // The expected markup keeps the element's id and transform but not its data-norv-nid.
  const std::string r1 =
      "<rect id=\"r1\" x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"url(#grad)\" stroke=\"#0f0\""
      " transform=\"translate(5,5)\"/>";
  const std::string p2 = "<path id=\"p2\" d=\"M0 80 L60 80\"/>";
  // The pieces are joined in the order of the keys, and markups holds the same pieces one by one.
  EXPECT_EQ(d["markup"], r1 + p2);
  EXPECT_EQ(d["markups"], json::array({r1, p2}));
  EXPECT_EQ(d["defs"],
            "<linearGradient id=\"grad\"><stop offset=\"0\" stop-color=\"#00f\"/></linearGradient>");
  EXPECT_EQ(d["count"], 2);  // the two ids that resolved
  // The rect's stroke (width 1) reaches half a unit beyond it.
  EXPECT_EQ(d["x"], 0);
  // The rect spans y 0 to 20, moves to 5 to 25, and its stroke starts at 4.5. The second path has
  // no stroke and ends at y 80, so the height is 80 - 4.5 = 75.5. Its x range of 0 to 60 contains
  // the rect's and sets x and w.
  EXPECT_EQ(d["y"], 4.5);
  EXPECT_EQ(d["w"], 60);
  EXPECT_EQ(d["h"], 75.5);
  // A null label means that no undo step may exist: making a definition only reads the master.
  test::expect_undo_step(l.m, l.before, nullptr);
}

// The selection steps in when none of the keys resolve. With nothing selected the call gives no
// value.
TEST(BrushDefinition, DefineFallsBackToSelectionAndGivesZerosForNoGeometry) {
  BrushOpsLoaded l;
  EXPECT_FALSE(l.m.masterDefineBrushJSON({"99"}));
  EXPECT_FALSE(l.m.masterDefineBrushJSON({}));
  // The gradient is selected because it is an element without geometry: it can be defined, but it
  // has no box to report.
  l.scene().selection_ = {norv_nid_for_key(l.scene().root(), "20")};
  const OptText text = l.m.masterDefineBrushJSON({"99"});
  ASSERT_TRUE(text);
  const json d = json::parse(*text);
  EXPECT_EQ(d["count"], 1);
  // The four box keys are still written, as zeros, so a reader finds them even without geometry.
  for (const char* k : {"x", "y", "w", "h"}) EXPECT_EQ(d[k], 0) << k;
  EXPECT_EQ(d["defs"], "");
}

// Finds the definitions a markup refers to. A url() with or without quotes and a bare "#grad"
// count as references; the plain word "grad" does not. No reference, no markup or no loaded master
// gives no value instead of empty text.
TEST(BrushDefinition, DefsForMarkup) {
  BrushOpsLoaded l;
  EXPECT_EQ(l.m.masterDefsMarkupForMarkup(std::string("<rect fill=\"url('#grad')\"/>")),
            OptText("<linearGradient id=\"grad\"><stop offset=\"0\" stop-color=\"#00f\"/></linearGradient>"));
  EXPECT_EQ(l.m.masterDefsMarkupForMarkup(std::string("<rect fill=\"#grad\"/>")),
            l.m.masterDefsMarkupForMarkup(std::string("<rect fill=\"url(#grad)\"/>")));
  EXPECT_FALSE(l.m.masterDefsMarkupForMarkup(std::string("<rect fill=\"grad\"/>")));
  EXPECT_FALSE(l.m.masterDefsMarkupForMarkup(std::string("")));
  EXPECT_FALSE(l.m.masterDefsMarkupForMarkup(std::nullopt));
  NorvSkiaModel empty;
  EXPECT_FALSE(empty.masterDefsMarkupForMarkup(std::string("<rect fill=\"url(#grad)\"/>")));
}

// ---------------------------------------------------------------------------
// Application, update and removal
// ---------------------------------------------------------------------------

TEST(BrushApply, ShapeBecomesBrushStrokeInPlace) {
  BrushOpsLoaded l;
  // Key "1" is the rect with a gradient fill, a stroke and a transform.
  const std::optional<Keys> keys = l.m.masterApplyBrushToSelection({"1"}, std::string(kBrush));
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 1u);
  const Node* g = l.by_key((*keys)[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, "g");
  EXPECT_EQ(svgscene::get_attr(*g, "class"), "norv-brush-stroke");
  // The transform moves to the group unchanged, so the spine inside stays in the shape's own
  // coordinates.
  EXPECT_EQ(svgscene::get_attr(*g, "transform"), "translate(5,5)");
  EXPECT_EQ(svgscene::get_attr(*g, "data-norv-brush-id"), "B2");
  EXPECT_EQ(svgscene::get_attr(*g, "data-norv-brush-spine").substr(0, 1), "M");
  // The stroke gets a fresh id instead of taking over the shape's; a re-stamped stroke, in
  // contrast, keeps its id.
  EXPECT_NE(svgscene::get_attr(*g, "id"), "r1");
  EXPECT_FALSE(svgscene::get_attr(*g, "id").empty());
  // The stored definition is the brush text with sorted keys, escaped slashes and the box measured
  // from the markup, 10 by 4.
  EXPECT_EQ(svgscene::get_attr(*g, "data-norv-brush-def"),
            R"({"h":4,"id":"B2","markup":"<rect x=\"0\" y=\"0\" width=\"10\" height=\"4\" fill=\"#f00\"\/>",)"
            R"("name":"Dash","spacing":5,"w":10,"x":0,"y":0})");
  EXPECT_FALSE(g->children.empty());
  // Same place: the group is the layer's second child element after the title.
  const Node* layer = svgscene::find_parent(l.scene().root(), g->nid);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(&layer->children[1], g);
  EXPECT_EQ(test::master_attr(l.m, "r1", "id"), std::nullopt);
  // The replaced shape is gone, so the selection must point at the new group.
  EXPECT_EQ(l.scene().selection_, (std::vector<std::uint64_t>{g->nid}));
  test::expect_undo_step(l.m, l.before, "Apply Brush");
}

// The group, the text and the classed group without a spine have no outline to follow and are
// passed over. The two paths are treated, and each has its own undo step.
TEST(BrushApply, OneStepPerObjectAndUntreatableObjectsSkipped) {
  BrushOpsLoaded l;
  const std::optional<Keys> keys = l.m.masterApplyBrushToSelection({"2", "4", "5", "7", "3"}, std::string(kBrush));
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->size(), 2u);
  EXPECT_EQ(l.m.undoLabel(), "Apply Brush");
  ASSERT_TRUE(l.m.undo());
  EXPECT_EQ(l.m.undoLabel(), "Apply Brush");
  ASSERT_TRUE(l.m.undo());
  // Two undos must use up the history, which shows that the skipped objects left no empty steps.
  EXPECT_FALSE(l.m.canUndo());
  EXPECT_EQ(*l.m.serializeMaster(), l.before);
}

// Applying a brush to an existing stroke rebuilds its stamps along the stored spine. Id, spine
// text, name, transform and opacity stay, while the brush id goes from "B1" to "B2" and a
// definition is stored.
TEST(BrushApply, RestampKeepsIdSpineAndExtraAttributes) {
  BrushOpsLoaded l;
  const std::optional<Keys> keys = l.m.masterApplyBrushToSelection({"6"}, std::string(kBrush));
  ASSERT_TRUE(keys);
  const Node* g = l.by_key((*keys)[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(svgscene::get_attr(*g, "id"), "bs");
  EXPECT_EQ(svgscene::get_attr(*g, "data-norv-brush-spine"), "M0 120 L80 120");
  EXPECT_EQ(svgscene::get_attr(*g, "data-norv-brush-id"), "B2");
  EXPECT_EQ(svgscene::get_attr(*g, "transform"), "rotate(10)");
  EXPECT_EQ(svgscene::get_attr(*g, "opacity"), "0.5");
  EXPECT_EQ(svgscene::get_attr(*g, "data-name"), "Stroke A");
  EXPECT_FALSE(svgscene::get_attr(*g, "data-norv-brush-def").empty());
  test::expect_undo_step(l.m, l.before, "Apply Brush");
}

TEST(BrushApply, RefusedDefinitionsChangeNothing) {
  // The brush itself is valid; it is the two billion stamps asked for that must be refused.
  const std::string huge_count = brush_with(R"("space_type":"count","count":2000000000)");
  // Besides unreadable texts, the rows hold a text markup, which has no measurable geometry:
  // without a usable w and h there is no box, so the brush cannot be stamped.
  for (const OptText& json :
       {OptText(), OptText(""), OptText("{"), OptText("[]"), OptText(R"({"markup":""})"),
        OptText(R"({"markup":"<text>T</text>"})"), OptText(R"({"markup":"<text>T</text>","w":0,"h":0})"),
        OptText(huge_count)}) {
    SCOPED_TRACE(json.value_or("(absent)"));
    // A fresh model per row keeps one row's edit from hiding or causing a failure in the next.
    BrushOpsLoaded l;
    EXPECT_FALSE(l.m.masterApplyBrushToSelection({"1", "2"}, json));
    test::expect_undo_step(l.m, l.before, nullptr);
  }
  // A markup without geometry takes its box from "w" and "h".
  BrushOpsLoaded l;
  EXPECT_TRUE(l.m.masterApplyBrushToSelection(
      {"2"}, std::string(R"({"markup":"<text>T</text>","w":8,"h":0})")));
  // Keys that resolve to nothing, or only to objects without an outline.
  BrushOpsLoaded k;
  EXPECT_FALSE(k.m.masterApplyBrushToSelection({"99"}, std::string(kBrush)));
  EXPECT_FALSE(k.m.masterApplyBrushToSelection({"4", "5", "7"}, std::string(kBrush)));
  test::expect_undo_step(k.m, k.before, nullptr);
}

// An update touches a stroke when its stored brush id equals the id in the JSON, compared by exact
// case. Plain paths are ignored, and a JSON without an id matches nothing.
TEST(BrushApply, UpdateRestampsOnlyStrokesOfTheSameBrush) {
  BrushOpsLoaded l;
  // The stroke's brush id is "B1": a JSON with "b1" leaves it alone.
  std::string other = kBrush;
  other.replace(other.find("B2"), 2, "b1");
  EXPECT_FALSE(l.m.masterUpdateBrushOnSelection({"6", "2"}, other));
  // No keys and no selection leave nothing to update.
  EXPECT_FALSE(l.m.masterUpdateBrushOnSelection({}, std::string(kBrush)));
  EXPECT_FALSE(l.m.masterUpdateBrushOnSelection({"6"}, std::string(R"({"markup":"<rect/>"})")));
  test::expect_undo_step(l.m, l.before, nullptr);

  std::string same = kBrush;
  same.replace(same.find("B2"), 2, "B1");
  // The empty key and the plain path are skipped without spoiling the update of the stroke.
  const std::optional<Keys> keys = l.m.masterUpdateBrushOnSelection({"", "2", "6"}, same);
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 1u);
  EXPECT_EQ(svgscene::get_attr(*l.by_key((*keys)[0]), "id"), "bs");
  EXPECT_EQ(test::master_attr(l.m, "p1", "d"), OptText("M0 50 L100 50"));  // plain path ignored
  // An update is recorded under the same label as an application.
  test::expect_undo_step(l.m, l.before, "Apply Brush");
}

TEST(BrushApply, RemoveGivesBackAPathAlongTheSpine) {
  BrushOpsLoaded l;
  // The second colour comes back below as the path's stroke. The first must not appear, since the
  // path's fill is "none".
  l.m.setCurrentShapePaintFill(std::string("#abc"), std::string("#def"));
  // Key "2" is a plain path and "7" has the class but no spine, so neither can be turned back.
  const std::optional<Keys> keys = l.m.masterRemoveBrushFromSelection({"2", "6", "7"});
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 1u);
  const Node* p = l.by_key((*keys)[0]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "path");
  // Id, transform and spine carry over to the path; the stamps and the brush attributes are not
  // needed to rebuild it.
  EXPECT_EQ(svgscene::get_attr(*p, "id"), "bs");
  EXPECT_EQ(svgscene::get_attr(*p, "d"), "M0 120 L80 120");
  EXPECT_EQ(svgscene::get_attr(*p, "transform"), "rotate(10)");
  EXPECT_EQ(svgscene::get_attr(*p, "fill"), "none");
  EXPECT_EQ(svgscene::get_attr(*p, "stroke"), "#def");
  EXPECT_EQ(svgscene::get_attr(*p, "stroke-width"), "1");
  EXPECT_EQ(l.scene().selection_, (std::vector<std::uint64_t>{p->nid}));
  test::expect_undo_step(l.m, l.before, "Remove Brush");

  BrushOpsLoaded none;
  EXPECT_FALSE(none.m.masterRemoveBrushFromSelection({"2", "7"}));
  EXPECT_FALSE(none.m.masterRemoveBrushFromSelection({}));
  test::expect_undo_step(none.m, none.before, nullptr);
}

// Runs the whole life of a stroke, feeding the keys each call returns into the next, since an
// operation may hand back a new key for the same object.
TEST(BrushApply, AppliedThenUpdatedThenRemoved) {
  BrushOpsLoaded l;
  l.m.setCurrentShapeStrokeWidth(3);
  const std::optional<Keys> applied = l.m.masterApplyBrushToSelection({"2"}, std::string(kBrush));
  ASSERT_TRUE(applied);
  // Copied into a string so that it can still be compared after the update and the removal.
  const std::string id = svgscene::get_attr(*l.by_key((*applied)[0]), "id");
  const std::optional<Keys> updated =
      l.m.masterUpdateBrushOnSelection(*applied, brush_with(R"("scale":2)"));
  ASSERT_TRUE(updated);
  EXPECT_EQ(svgscene::get_attr(*l.by_key((*updated)[0]), "id"), id);
  EXPECT_NE(svgscene::get_attr(*l.by_key((*updated)[0]), "data-norv-brush-def").find("\"scale\":2"),
            std::string::npos);
  const std::optional<Keys> removed = l.m.masterRemoveBrushFromSelection(*updated);
  ASSERT_TRUE(removed);
  const Node* p = l.by_key((*removed)[0]);
  EXPECT_EQ(svgscene::get_attr(*p, "id"), id);
  // The spine of a plain path is its own outline, so the path data returns as it was.
  EXPECT_EQ(svgscene::get_attr(*p, "d"), "M0 50 L100 50");
  // The width comes from the current stroke width set at the start, not from the original path.
  EXPECT_EQ(svgscene::get_attr(*p, "stroke-width"), "3");
  // Newest step first. The two "Apply Brush" entries are the update and the application.
  for (const char* label : {"Remove Brush", "Apply Brush", "Apply Brush"}) {
    EXPECT_EQ(l.m.undoLabel(), label);
    ASSERT_TRUE(l.m.undo());
  }
  EXPECT_EQ(*l.m.serializeMaster(), l.before);
}

TEST(BrushApply, ReplayRows) {
  // The brush argument is a string holding JSON, so the text is quoted and escaped once more to
  // fit into the call line.
  const std::string brush = json(kBrush).dump();
  const std::string apply = R"({"op":"masterApplyBrushToSelection:brushJSON:","args":[["2"],)" + brush + "]}";
  const std::string update = R"({"op":"masterUpdateBrushOnSelection:brushJSON:","args":[["6"],)" +
                             json(std::string(R"({"id":"B1","markup":"<rect width=\"4\" height=\"4\"/>"})")).dump() +
                             "]}";
  // The rows that edit expect key "21", one above the fixture's highest data-norv-nid, the
  // gradient's 20. They can share it because each row runs on a freshly loaded model.
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"setActiveBrushJSON:","args":["{\"markup\":\"<rect/>\"}"]})", "null", false},
      {R"({"op":"setActiveBrushJSON:","args":[5]})", "null", false},
      {R"({"op":"masterDefineBrushJSON:","args":[["99"]]})", "null", false},
      {R"({"op":"masterDefsMarkupForMarkup:","args":["<rect fill=\"url(#grad)\"/>"]})",
       R"("<linearGradient id=\"grad\"><stop offset=\"0\" stop-color=\"#00f\"/></linearGradient>")", false},
      {apply.c_str(), R"(["21"])", true},
      {R"({"op":"masterApplyBrushToSelection:brushJSON:","args":[["2"],"{}"]})", "null", false},
      {update.c_str(), R"(["21"])", true},
      {R"({"op":"masterRemoveBrushFromSelection:","args":[["6"]]})", R"(["21"])", true},
      {R"({"op":"masterRemoveBrushFromSelection:","args":[["2"]]})", "null", false},
  };
  // Rows whose result is null by design and rows refused for their
  // arguments look alike to the runner; check the two refusals separately.
  for (const test::ReplayRow& r : rows) {
    SCOPED_TRACE(r.line);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kBrushOpsFixture)));
    const std::string before = *m.serializeMaster();
    const replay::Json line = replay::run_call(m, r.line);
    const bool refused = line.contains("error");
    // The one row with the wrong argument type is recognised by its "[5]" text, so no other row
    // may contain that text.
    EXPECT_EQ(refused, std::string_view(r.line).find("[5]") != std::string_view::npos) << line.dump();
    if (!refused) {
      // Both sides are compared as parsed JSON, so spacing in the expected text does not matter.
      EXPECT_EQ(line["result"], replay::Json::parse(r.result));
    }
    // A row that edits must leave something to undo, and after that undo the document must match
    // its earlier text exactly.
    EXPECT_EQ(m.canUndo(), r.edits);
    if (r.edits) {
      ASSERT_TRUE(m.undo());
    }
    EXPECT_EQ(*m.serializeMaster(), before);
  }
}

}  // namespace
}  // namespace vectormodel
