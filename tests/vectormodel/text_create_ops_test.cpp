// Point text, text on a path and pencil text through the master model: the
// attributes and their order, number texts, the layer the text lands in,
// the path's new id and lost paint, the pencil runs and their fallback, one
// labelled step that undo returns to the exact text, and the replay rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Layers A and B (bottom to top) and the guides layer on top. A holds a rect
// with an id, a path without one, a group and a text.
constexpr const char* kTextCreateOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
    "<defs id=\"defs\"/>"
    "<g id=\"A\"><title>A</title>"
    "<rect id=\"r\" data-norv-nid=\"1\" width=\"50\" height=\"20\" fill=\"#ff0000\" stroke=\"#00ff00\"/>"
    "<path data-norv-nid=\"2\" d=\"M0 0 L100 0\" fill=\"#0000ff\"/>"
    "<g id=\"g\" data-norv-nid=\"3\"><rect width=\"1\" height=\"1\"/></g>"
    "<text id=\"t\" data-norv-nid=\"4\" x=\"0\" y=\"0\">hi</text>"
    "<path id=\"empty\" data-norv-nid=\"5\" d=\"\"/>"
    "</g>\n"
    "<g id=\"B\"><title>B</title></g>\n"
    "<g id=\"norv_guides_layer\"><title>Guides</title></g></svg>";

// Gives the shared loader this file's fixture as its default, so a test gets a loaded model, its
// text before any change and the scene lookup by declaring one variable.
struct TextCreateOpsLoaded : test::LoadedModel {
  explicit TextCreateOpsLoaded(const char* svg = kTextCreateOpsFixture) : test::LoadedModel(svg) {}
};

// The element's attributes in order, the key left out.
Pairs text_create_ops_attrs_of(const svgscene::Node& n) { return test::attrs_without_key(n); }

// Finds the parent by walking from the root with the node's key. A node without a parent gives an
// empty string, which makes a comparison with a layer id fail instead of crashing.
std::string parent_id(TextCreateOpsLoaded& l, const svgscene::Node& n) {
  const svgscene::Node* p = svgscene::find_parent(l.scene().root(), n.nid);
  return p == nullptr ? std::string() : svgscene::get_attr(*p, "id").str();
}

// Compares keys and not addresses. The test for an empty list comes before back(), which must not
// be called on one. In SVG the last child is drawn on top, so this also tells that the new text
// lies above its siblings.
bool is_last_child(TextCreateOpsLoaded& l, const svgscene::Node& n) {
  const svgscene::Node* p = svgscene::find_parent(l.scene().root(), n.nid);
  return p != nullptr && !p->children.empty() && p->children.back().nid == n.nid;
}

// Pins the whole attribute list of a new point text, its place in the tree, the selection and the
// undo step, with no current style set beforehand.
TEST(TextCreateOps, PointTextWithTheInitialStyle) {
  TextCreateOpsLoaded l;
  // The fraction and the negative number show that the point is written as given, without rounding
  // or clamping. The absent layer leaves the choice of layer to the model.
  const OptText key = l.m.masterCreateTextAtX(10.5, -3, std::nullopt);
  // Must stop the test on failure, since the key is dereferenced in the next line.
  ASSERT_TRUE(key.has_value());
  const svgscene::Node* t = l.byKey(*key);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(text_create_ops_attrs_of(*t).size(), 11u);
  // The id is generated, so it cannot be spelled out in the expected list. It is read back,
  // checked for not being empty, and then put into the list.
  const std::string id = svgscene::get_attr(*t, "id");
  EXPECT_FALSE(id.empty());
  // Comparing vectors of pairs checks the order as well as the values, so writing the same
  // attributes in another order fails here. The stroke is present but has a width of 0.
  EXPECT_EQ(text_create_ops_attrs_of(*t), (Pairs{{"x", "10.5"},
                                 {"y", "-3"},
                                 {"id", id},
                                 {"fill", "#000000"},
                                 {"stroke", "#000"},
                                 {"stroke-width", "0"},
                                 {"font-size", "24"},
                                 {"font-family", "Helvetica"},
                                 {"text-anchor", "start"},
                                 {"xml:space", "preserve"},
                                 {"opacity", "1"}}));
  EXPECT_EQ(norv_node_text_content(*t), norv_sample_text);
  EXPECT_EQ(parent_id(l, *t), "B");  // the topmost layer that is not the guides layer
  EXPECT_TRUE(is_last_child(l, *t));
  // The new text replaces the selection: the selected keys are exactly the one just returned.
  EXPECT_EQ(l.m.masterSelectionNids(), Keys{*key});
  test::expect_undo_step(l.m, l.before, "Create text");
}

// Shows which inputs change a new point text: the position, the current font and paint, and the
// layer, named or current.
TEST(TextCreateOps, PointTextNumbersStyleAndLayer) {
  // The setup runs on the loaded model before the text is made. Only the attributes listed in
  // expected are compared, so a row can name just the one it is about.
  struct Case {
    const char* what;
    double x, y;
    std::function<void(NorvSkiaModel&)> setup;
    OptText layer;
    Pairs expected;  // checked attributes
    const char* layerId;
  };
  const auto none = [](NorvSkiaModel&) {};
  // The number texts are those of %g with the fewest digits that read back to the same value. One
  // digit is enough for 10 and 200, giving 1e+01 and 2e+02, while 24 needs two and stays 24. In
  // the last row the current layer is set to A first; without that, the fallback could not be told
  // from the default layer B.
  const Case cases[] = {
      {"round numbers take the shortest text", 10, 200, none, std::nullopt, {{"x", "1e+01"}, {"y", "2e+02"}}, "B"},
      {"font size 10", 0, 0, [](NorvSkiaModel& m) { m.setCurrentTextFontSize(10); }, std::nullopt,
       {{"font-size", "1e+01"}}, "B"},
      {"font family", 0, 0, [](NorvSkiaModel& m) { m.setCurrentTextFontFamily(std::string("Serif A")); },
       std::nullopt, {{"font-family", "Serif A"}}, "B"},
      {"current fill", 0, 0,
       [](NorvSkiaModel& m) { m.setCurrentTextPaintFill(std::string("#123456"), std::nullopt); }, std::nullopt,
       {{"fill", "#123456"}}, "B"},
      {"the named layer", 0, 0, none, std::string("A"), {{"x", "0"}}, "A"},
      {"an unknown name falls back to the current layer", 0, 0,
       [](NorvSkiaModel& m) { m.masterSetCurrentLayer(std::string("A")); }, std::string("nope"), {{"x", "0"}}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextCreateOpsLoaded l;
    // Has to come before the create call, because the current style and layer are taken up when
    // the text is made.
    c.setup(l.m);
    const OptText key = l.m.masterCreateTextAtX(c.x, c.y, c.layer);
    ASSERT_TRUE(key.has_value());
    const svgscene::Node* t = l.byKey(*key);
    ASSERT_NE(t, nullptr);
    for (const auto& [name, value] : c.expected) EXPECT_EQ(svgscene::get_attr(*t, name), value) << name;
    // Together with the next check this says that the text was appended to the expected layer
    // itself, not to a group inside it.
    EXPECT_EQ(parent_id(l, *t), c.layerId);
    EXPECT_TRUE(is_last_child(l, *t));
  }
}

// Both words for an unpainted stroke lead to the same result: the stroke attribute is left out and
// not written as none.
TEST(TextCreateOps, PointTextWithoutAVisibleStrokeHasNoStrokeAttribute) {
  for (const char* stroke : {"none", "transparent"}) {
    SCOPED_TRACE(stroke);
    TextCreateOpsLoaded l;
    // The fill is passed as absent so that the stroke alone is set.
    l.m.setCurrentTextPaintFill(std::nullopt, std::string(stroke));
    const OptText key = l.m.masterCreateTextAtX(1, 2, std::nullopt);
    ASSERT_TRUE(key.has_value());
    const svgscene::Node* t = l.byKey(*key);
    ASSERT_NE(t, nullptr);
    // A pointer lookup is used because it tells an absent attribute from an empty one.
    EXPECT_EQ(svgscene::find_attr(*t, "stroke"), nullptr);
    // The width stays even though the stroke itself is gone.
    EXPECT_EQ(svgscene::get_attr(*t, "stroke-width"), "0");
  }
}

// A coordinate that is not finite makes the call return nothing, and the document must not be
// touched.
TEST(TextCreateOps, PointTextRefusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN and both infinities are covered, with the bad number on x in two pairs and on y in one, so
  // a check of a single coordinate would not pass.
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{nan, 0}, {0, inf}, {-inf, 0}}) {
    TextCreateOpsLoaded l;
    EXPECT_EQ(l.m.masterCreateTextAtX(x, y, std::nullopt), std::nullopt);
    // A null label means that no undo step may exist after the refusal.
    test::expect_undo_step(l.m, l.before, nullptr);
  }
  // A model that never loaded a document has no layer to put the text in, so even a valid point
  // gives nothing.
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterCreateTextAtX(1, 1, std::nullopt), std::nullopt);
}

// The rectangle already has an id, so the text can refer to it as it is. The rectangle stays in
// layer A, while the text goes to the topmost ordinary layer.
TEST(TextCreateOps, TextOnAShapeWithAnId) {
  TextCreateOpsLoaded l;
  const OptText key = l.m.masterCreateTextOnPathForNid(std::string("1"), std::nullopt);
  ASSERT_TRUE(key.has_value());
  const svgscene::Node* t = l.byKey(*key);
  ASSERT_NE(t, nullptr);
  const std::string id = svgscene::get_attr(*t, "id");
  // Compared with point text, x, y, stroke and text-anchor are missing, as the position comes from
  // the path. The sample text is also stored in the placeholder attribute.
  EXPECT_EQ(text_create_ops_attrs_of(*t), (Pairs{{"id", id},
                                 {"fill", "#000000"},
                                 {"stroke-width", "0"},
                                 {"font-size", "24"},
                                 {"font-family", "Helvetica"},
                                 {"xml:space", "preserve"},
                                 {"opacity", "1"},
                                 {"data-norv-placeholder", norv_sample_text}}));
  // Stops the test unless there is exactly one child, because the next line takes a reference to
  // it.
  ASSERT_EQ(t->children.size(), 1u);
  const svgscene::Node& tp = t->children[0];
  EXPECT_EQ(tp.name, "textPath");
  // The reference is the only attribute of the textPath, in its xlink form.
  EXPECT_EQ(text_create_ops_attrs_of(tp), (Pairs{{"xlink:href", "#r"}}));
  EXPECT_EQ(norv_node_text_content(tp), norv_sample_text);
  // The shape was red with a green stroke. It now serves as a guide for the text, so both paints
  // become none.
  EXPECT_EQ(test::master_attr(l.m, "r", "fill"), OptText("none"));
  EXPECT_EQ(test::master_attr(l.m, "r", "stroke"), OptText("none"));
  EXPECT_EQ(parent_id(l, *t), "B");  // the layer, not beside the shape
  EXPECT_TRUE(is_last_child(l, *t));
  // The text, its child and the shape's lost paint must form one step, so a single undo brings
  // back all of it.
  test::expect_undo_step(l.m, l.before, "Type on path");
}

// The path in the fixture has no id, so nothing could refer to it. The call has to give it one
// before it can write the reference.
TEST(TextCreateOps, TextOnAPathWithoutAnIdGivesItTheFirstNewId) {
  TextCreateOpsLoaded l;
  const OptText key = l.m.masterCreateTextOnPathForNid(std::string("2"), std::string("A"));
  ASSERT_TRUE(key.has_value());
  // Both nodes are looked up after the call, when the tree has its final shape.
  const svgscene::Node* path = l.byKey("2");
  const svgscene::Node* t = l.byKey(*key);
  ASSERT_NE(path, nullptr);
  ASSERT_NE(t, nullptr);
  const std::string pathId = svgscene::get_attr(*path, "id");
  const std::string textId = svgscene::get_attr(*t, "id");
  ASSERT_FALSE(pathId.empty());
  EXPECT_NE(pathId, textId);
  // Ids come from one allocator: the path's is drawn first.
  EXPECT_LT(std::make_pair(pathId.size(), pathId), std::make_pair(textId.size(), textId));
  // The reference must name the id just given to the path. at() throws if the text has no child,
  // where an index would read past the end.
  EXPECT_EQ(svgscene::get_attr(t->children.at(0), "href"), "#" + pathId);
  EXPECT_EQ(parent_id(l, *t), "A");
  // Undo removes the id again and gives back the paint.
  test::expect_undo_step(l.m, l.before, "Type on path");
}

TEST(TextCreateOps, TextOnPathRefusals) {
  // In order: a group, a text, a path with empty data, an unknown key, an empty key and an absent
  // one. The first three exist but offer no outline for a text to follow.
  for (const OptText& key : {OptText("3"), OptText("4"), OptText("5"), OptText("99"), OptText(""), OptText()}) {
    SCOPED_TRACE(key.value_or("(absent)"));
    TextCreateOpsLoaded l;
    EXPECT_EQ(l.m.masterCreateTextOnPathForNid(key, std::nullopt), std::nullopt);
    // Also guards against half a change: a refused call may not leave a new id or a cleared paint
    // on the target.
    test::expect_undo_step(l.m, l.before, nullptr);
  }
}

// The arguments of a pencil stroke, with defaults that are accepted as they stand. A test changes
// just the fields it is about. The three run lists belong together by index.
struct Pencil {
  OptText d = std::string("M0 0 L400 0");
  OptText text = std::string("abcd");
  Keys runTexts;
  std::vector<double> runScales;
  Keys runFills;
  OptText family;
  double size = 20;
  double spacing = 0;
  OptText fill;
};

// Passes no layer, so the result lands in the topmost layer that is not the guides layer.
OptText run_pencil(NorvSkiaModel& m, const Pencil& p) {
  return m.masterTextPencilStroke(p.d, p.text, p.runTexts, p.runScales, p.runFills, p.family, p.size, p.spacing,
                                  p.fill, std::nullopt);
}

// The fills of the text's spans, in document order.
std::vector<std::string> span_fills(const svgscene::Node& text) {
  std::vector<std::string> out;
  // The depth check leaves out the text element itself and counts what is below it. Returning true
  // keeps the walk going, so nested spans are found as well.
  svgscene::walk_preorder(text, [&](const svgscene::Node& n, std::size_t depth) {
    if (depth > 0 && n.is_element() && n.name == "tspan") out.push_back(svgscene::get_attr(n, "fill"));
    return true;
  });
  return out;
}

// Runs are kept when their texts, joined, give the whole text. Here ab, an empty run and cd join
// to abcd.
TEST(TextCreateOps, PencilTextKeepsRunsThatSpellTheText) {
  TextCreateOpsLoaded l;
  Pencil p;
  p.runTexts = {"ab", "", "cd"};
  // The scale of 0 belongs to the run cd. It does not make the call fail, and the content check
  // below still finds all four characters.
  p.runScales = {1.5, 1, 0};
  // The blanks around the colour are stripped: the spans are searched for the bare colour. The
  // other two runs have an empty fill and one made of blanks.
  p.runFills = {" #ff0000 ", "", "   "};
  const OptText key = run_pencil(l.m, p);
  ASSERT_TRUE(key.has_value());
  const svgscene::Node* t = l.byKey(*key);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "text");
  EXPECT_EQ(norv_node_text_content(*t), "abcd");
  const std::vector<std::string> fills = span_fills(*t);
  // Searches for the colour instead of comparing the list, so the number of spans the text is
  // split into is left open.
  EXPECT_NE(std::find(fills.begin(), fills.end(), "#ff0000"), fills.end());
  // The unpainted path comes right before the text in the topmost layer.
  const svgscene::Node* parent = svgscene::find_parent(l.scene().root(), t->nid);
  ASSERT_NE(parent, nullptr);
  // Two children must be there before the index size - 2 is used. The size is unsigned, so with
  // fewer the subtraction would wrap around.
  ASSERT_GE(parent->children.size(), 2u);
  EXPECT_EQ(parent->children.back().nid, t->nid);
  EXPECT_EQ(parent->children[parent->children.size() - 2].name, "path");
  EXPECT_EQ(l.m.masterSelectionNids(), Keys{*key});
  test::expect_undo_step(l.m, l.before, "Dizu Vezovu");
}

// When the runs do not fit the text, the stroke is not refused. The whole text is still placed,
// but the run styling is dropped.
TEST(TextCreateOps, PencilTextFallsBackToOnePlainRun) {
  struct Case {
    const char* what;
    Keys texts;
    std::vector<double> scales;
  };
  // In the first row ab and c join to abc, one short of abcd. In the second the texts do join to
  // abcd, but two texts meet one scale. The last has no runs at all.
  const Case cases[] = {
      {"one character short", {"ab", "c"}, {1, 1}},
      {"more texts than scales", {"ab", "cd"}, {1}},
      {"no runs", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextCreateOpsLoaded l;
    Pencil p;
    p.runTexts = c.texts;
    p.runScales = c.scales;
    // Both fills are red so that any run that survived would show. The red is then looked for in
    // the spans and must not be found.
    p.runFills = {"#ff0000", "#ff0000"};
    const OptText key = run_pencil(l.m, p);
    ASSERT_TRUE(key.has_value());
    const svgscene::Node* t = l.byKey(*key);
    ASSERT_NE(t, nullptr);
    // The text comes from the text argument, so it is complete even where the runs spelled only
    // part of it.
    EXPECT_EQ(norv_node_text_content(*t), "abcd");
    const std::vector<std::string> fills = span_fills(*t);
    EXPECT_EQ(std::find(fills.begin(), fills.end(), "#ff0000"), fills.end());
  }
}

// Covers how fill, family and size are cleaned up before they are written.
TEST(TextCreateOps, PencilTextStyle) {
  {
    TextCreateOpsLoaded l;  // "none" is no fill for pencil text; a size of 0 is 24
    Pencil p;
    // The blanks around the word show that the fill is trimmed before it is compared with none.
    // The result is the default black.
    p.fill = std::string(" none ");
    p.size = 0;
    // A refused stroke is turned into an empty key here, so the optional is not dereferenced and
    // the null check decides.
    const svgscene::Node* t = l.byKey(run_pencil(l.m, p).value_or(""));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(svgscene::get_attr(*t, "fill"), "#000000");
    EXPECT_EQ(svgscene::get_attr(*t, "font-size"), "24");
    EXPECT_EQ(svgscene::get_attr(*t, "font-family"), "Helvetica");
  }
  {
    TextCreateOpsLoaded l;
    Pencil p;
    p.fill = std::string("\t#00ff00\n");
    p.family = std::string(" Sans ");
    // A negative size is treated like 0 and gives the default of 24.
    p.size = -5;
    const svgscene::Node* t = l.byKey(run_pencil(l.m, p).value_or(""));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(svgscene::get_attr(*t, "fill"), "#00ff00");
    EXPECT_EQ(svgscene::get_attr(*t, "font-size"), "24");
    // The family keeps its outer blanks, unlike the fill, which loses its tab and line break. It
    // is written exactly as passed.
    EXPECT_EQ(svgscene::get_attr(*t, "font-family"), " Sans ");
  }
}

// Each row spoils one field of an otherwise valid stroke, so the refusal can be put down to that
// field.
TEST(TextCreateOps, PencilTextRefusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Empty and absent are refused alike for both strings. A size that is NaN is refused too,
  // whereas 0 and -5 in the style test are replaced by the default size.
  std::vector<std::pair<const char*, std::function<void(Pencil&)>>> cases = {
      {"empty path data", [](Pencil& p) { p.d = std::string(); }},
      {"absent path data", [](Pencil& p) { p.d = std::nullopt; }},
      {"empty text", [](Pencil& p) { p.text = std::string(); }},
      {"absent text", [](Pencil& p) { p.text = std::nullopt; }},
      {"NaN size", [nan](Pencil& p) { p.size = nan; }},
      {"NaN spacing", [nan](Pencil& p) { p.spacing = nan; }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    TextCreateOpsLoaded l;
    Pencil p;
    change(p);
    EXPECT_EQ(run_pencil(l.m, p), std::nullopt);
    // The path is created along with the text, so this also shows that no path is left behind by a
    // refused stroke.
    test::expect_undo_step(l.m, l.before, nullptr);
  }
}

// Unlike the tests above, all rows share one model. That works because each row has to leave the
// document text and the history as it found them.
TEST(TextCreateOps, ReplayRowsUndoToTheExactText) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTextCreateOpsFixture)));
  const std::string before = *m.serializeMaster();
  struct Row {
    const char* line;
    bool made;
  };
  // The pencil row that succeeds has two runs, a and bc, but a single fill, so the fill list may
  // be shorter than the text list. The row with empty path data is refused even though its run
  // lists are null.
  const Row rows[] = {
      {R"({"op":"masterCreateTextAtX:y:currentLayer:","args":[1,2,null]})", true},
      {R"({"op":"masterCreateTextOnPathForNid:currentLayer:","args":["1","A"]})", true},
      {R"({"op":"masterCreateTextOnPathForNid:currentLayer:","args":["3",null]})", false},
      {R"({"op":"masterTextPencilStroke:text:runTexts:runScales:runFills:fontFamily:fontSize:letterSpacing:)"
       R"(fill:currentLayer:","args":["M0 0 L300 0","abc",["a","bc"],[1,2],["#f00"],null,20,0,null,null]})",
       true},
      {R"({"op":"masterTextPencilStroke:text:runTexts:runScales:runFills:fontFamily:fontSize:letterSpacing:)"
       R"(fill:currentLayer:","args":["","abc",null,null,null,null,20,0,null,null]})",
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const replay::Json line = replay::run_call(m, r.line);
    // Checked before the result is read, so that an error reply is printed in full instead of
    // failing in the lookup.
    ASSERT_TRUE(line.contains("result")) << line.dump();
    // A call that made a text returns its key as a string. A refused one returns something else.
    EXPECT_EQ(line["result"].is_string(), r.made);
    EXPECT_EQ(m.canUndo(), r.made);
    if (r.made) {
      ASSERT_TRUE(m.undo());
      // Clears the history after the undo, so that canUndo in the next row speaks for that row
      // alone.
      m.resetUndo();
    }
    EXPECT_EQ(*m.serializeMaster(), before);
  }
  // A number array that holds a text is refused as bad arguments.
  const replay::Json bad = replay::run_call(
      m, R"({"op":"masterTextPencilStroke:text:runTexts:runScales:runFills:fontFamily:fontSize:letterSpacing:)"
         R"(fill:currentLayer:","args":["M0 0 L1 0","a",["a"],["1"],null,null,20,0,null,null]})");
  // This is an error reply, not a null result as for a refused stroke. If the field were missing,
  // the default of an empty string would fail the comparison.
  EXPECT_EQ(bad.value("error", ""), "bad arguments");
}

}  // namespace
}  // namespace vectormodel
