// Area text and text threads through the master model: the frame rect and
// text attributes of a dragged frame in their order, frame sizes at and
// below one unit, the laid-out lines, a new threaded frame beside its source
// with the attributes it copies, threading two existing frames, refusals
// that change nothing, and the replay rows.
#include <gtest/gtest.h>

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

// Layers A (holding a group G with a point text) and B, bottom to top.
constexpr const char* kAreaTextOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\">"
    "<defs id=\"defs\"/>"
    "<g id=\"A\"><title>A</title><g id=\"G\"><text id=\"pt\" data-norv-nid=\"1\" x=\"0\" y=\"0\">hi</text></g>"
    "<rect id=\"plain\" data-norv-nid=\"2\" width=\"5\" height=\"5\"/></g>\n"
    "<g id=\"B\"><title>B</title></g></svg>";

// Every test, or every row of a table of refusals or sizes, builds its own instance, so a created
// frame never carries over into the next row. Tests work on m, the model, and compare against
// before, the document text that undo must bring back. A test that does setup edits of its own has
// to refresh before afterwards.
struct AreaTextOpsLoaded : test::LoadedModel {
  AreaTextOpsLoaded() : test::LoadedModel(kAreaTextOpsFixture) {}
};

// The editing key, data-norv-nid, is left out because the exact lists below name every other
// attribute. The result keeps document order, so comparing it with a Pairs list checks the order
// as well as the names and values.
Pairs attrs_of(const svgscene::Node& n) { return test::attrs_without_key(n); }

// The frame named by the text's data-norv-area-shape.
const svgscene::Node* frame_of(AreaTextOpsLoaded& l, const svgscene::Node& text) {
  // An absent attribute reads as empty text, which the length test below turns into a null result.
  // A lone "#" is refused as well, since it would leave an empty id to look up. For "#f1" the
  // lookup is given "f1".
  const std::string link = svgscene::get_attr(text, "data-norv-area-shape");
  if (link.size() < 2 || link[0] != '#') return nullptr;
  return l.byId(link.substr(1));
}

// The rectangle asked for is the outer edge of a stroke one unit wide, so the frame is drawn half
// a unit in on each side: x is 10 + 0.5 = 10.5 and the width is 200 - 1 = 199. The text keeps the
// undiminished position and size in x, y and data-norv-area. Each element names the other by id,
// and both links are checked.
TEST(AreaTextOps, A200By100FrameGetsTheListedAttributes) {
  AreaTextOpsLoaded l;
  // The absent last argument names no layer, which sends the pair to the topmost one, B. The
  // absent text argument does not exist as such: the words come from norv_sample_text, as the
  // data-norv-text entry shows.
  const OptText key = l.m.masterCreateAreaTextAtX(10, 20, 200, 100, false, std::nullopt);
  ASSERT_TRUE(key.has_value());
  const svgscene::Node* text = l.byKey(*key);
  ASSERT_NE(text, nullptr);
  const svgscene::Node* frame = frame_of(l, *text);
  ASSERT_NE(frame, nullptr);
  const std::string textId = svgscene::get_attr(*text, "id");
  const std::string frameId = svgscene::get_attr(*frame, "id");
  // Both ids are read back from the document instead of being written out, so the comparison holds
  // whatever ids are generated, while still demanding that the two links match them.
  EXPECT_EQ(attrs_of(*frame), (Pairs{{"id", frameId},
                                     {"x", "10.5"},
                                     {"y", "20.5"},
                                     {"width", "199"},
                                     {"height", "99"},
                                     {"fill", "none"},
                                     {"fill-opacity", "1"},
                                     {"stroke", "#000000"},
                                     {"stroke-width", "1"},
                                     {"stroke-opacity", "1"},
                                     {"stroke-dasharray", "none"},
                                     {"opacity", "1"},
                                     {"data-norv-area-text", "#" + textId},
                                     {"style", "pointer-events:inherit"}}));
  // Numbers use the fewest significant digits that read back. 10 and 200 need one digit and so
  // become 1e+01 and 2e+02, while 24 needs two and stays 24. A change of number format would
  // therefore show up here even if the geometry stayed the same.
  EXPECT_EQ(attrs_of(*text), (Pairs{{"x", "1e+01"},
                                    {"y", "2e+01"},
                                    {"id", textId},
                                    {"fill", "#000000"},
                                    {"stroke", "#000"},
                                    {"stroke-width", "0"},
                                    {"font-size", "24"},
                                    {"font-family", "Helvetica"},
                                    {"text-anchor", "start"},
                                    {"xml:space", "preserve"},
                                    {"opacity", "1"},
                                    {"data-norv-area-shape", "#" + frameId},
                                    {"data-norv-inset", "4"},
                                    {"data-norv-area", "2e+02,1e+02"},
                                    {"data-norv-text", norv_sample_text},
                                    {"data-norv-align", "l"}}));
  // The frame's id is drawn before the text's, and the pair sits at the end
  // of the topmost layer, frame first.
  const svgscene::Node* layer = svgscene::find_parent(l.scene().root(), text->nid);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(svgscene::get_attr(*layer, "id"), "B");
  // The size is unsigned, so with fewer than two children the size() - 2 index below would wrap
  // round to a huge number. The assertion ends the test before that can happen.
  ASSERT_GE(layer->children.size(), 2u);
  EXPECT_EQ(layer->children.back().nid, text->nid);
  EXPECT_EQ(layer->children[layer->children.size() - 2].nid, frame->nid);
  // The sample text is laid out in lines, each a preserved tspan.
  ASSERT_FALSE(text->children.empty());
  // Each line needs an x of its own so that it starts at a set place instead of running on after
  // the line before it.
  for (const svgscene::Node& line : text->children) {
    EXPECT_EQ(line.name, "tspan");
    EXPECT_EQ(svgscene::get_attr(line, "space"), "preserve");
    EXPECT_FALSE(svgscene::get_attr(line, "x").empty());
  }
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // that the first line begins with "The".
  EXPECT_EQ(norv_node_text_content(text->children.front()).rfind("The", 0), 0u);
  EXPECT_EQ(l.m.masterSelectionNids(), Keys{*key});
  test::expect_undo_step(l.m, l.before, "Create Area Text");
}

// Sides are rounded to hundredths and raised to at least one unit before anything is derived from
// them. 12.346 becomes 12.35, which gives a frame width of 11.35, and 30.004 becomes 30. A side of
// 6 leaves 5 inside the stroke and an inset of half that, 2.5, while larger frames get the inset
// of 4. A side of one unit gives the inset 0, and the frame width stays at 1 instead of dropping
// to 0.
TEST(AreaTextOps, FrameSizesInsetsAndTheParagraphEngine) {
  struct Case {
    const char* what;
    double w, h;
    bool engine;
    const char* width;
    const char* inset;
    const char* area;
  };
  // width is the drawn frame's own attribute, while inset and area are read from the text.
  // Comparing all three shows that the frame shrinks by the stroke but the stored area does not.
  const Case cases[] = {
      {"6 x 6", 6, 6, false, "5", "2.5", "6,6"},
      {"below one unit counts as one", 0.4, 50, false, "1", "0", "1,5e+01"},
      {"negative sides count as one", -3, -3, false, "1", "0", "1,1"},
      {"hundredths", 12.346, 30.004, true, "11.35", "4", "12.35,3e+01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaTextOpsLoaded l;
    // Naming layer "A" matters because B is the topmost layer: the check at the end of the loop
    // would fail if the name were ignored and the default layer used.
    const OptText key = l.m.masterCreateAreaTextAtX(0, 0, c.w, c.h, c.engine, std::string("A"));
    ASSERT_TRUE(key.has_value());
    const svgscene::Node* text = l.byKey(*key);
    ASSERT_NE(text, nullptr);
    const svgscene::Node* frame = frame_of(l, *text);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(svgscene::get_attr(*frame, "width"), c.width);
    EXPECT_EQ(svgscene::get_attr(*text, "data-norv-inset"), c.inset);
    EXPECT_EQ(svgscene::get_attr(*text, "data-norv-area"), c.area);
    const Pairs attrs = attrs_of(*text);
    // With the engine on, its marker has to be the last attribute of the text. With it off, the
    // attribute must be missing altogether, not present with some other value.
    if (c.engine)
      EXPECT_EQ(attrs.back(), (std::pair<std::string, std::string>{"data-norv-para-engine", "skia"}));
    else
      EXPECT_EQ(svgscene::find_attr(*text, "data-norv-para-engine"), nullptr);
    const svgscene::Node* layer = svgscene::find_parent(l.scene().root(), text->nid);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(svgscene::get_attr(*layer, "id"), "A");
  }
}

TEST(AreaTextOps, CreateRefusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each row spoils one argument and leaves the other three usable, so x, y, width and height are
  // each shown to be checked. Finite negative sides are a different matter: the size table above
  // has them accepted as one unit.
  const double args[][4] = {{nan, 0, 10, 10}, {0, inf, 10, 10}, {0, 0, nan, 10}, {0, 0, 10, -inf}};
  for (const auto& a : args) {
    AreaTextOpsLoaded l;
    EXPECT_EQ(l.m.masterCreateAreaTextAtX(a[0], a[1], a[2], a[3], false, std::nullopt), std::nullopt);
    // A null label means that no undo step may have been added and that the document must still
    // read as it did before the call.
    test::expect_undo_step(l.m, l.before, nullptr);
  }
  // Without a master scene there is nowhere to put it. (Loading always gives
  // the document a layer, so a loaded document always has a target.)
  NorvSkiaModel bare;
  EXPECT_EQ(bare.masterCreateAreaTextAtX(0, 0, 10, 10, false, std::nullopt), std::nullopt);
}

// An area text inside group G of layer A, made by the model itself, with
// extra attributes of its own to be copied or not; returns its key.
std::string area_text_in_group(AreaTextOpsLoaded& l) {
  // The engine is switched on here so that the threading test can see data-norv-para-engine being
  // copied to the new text.
  const OptText key = l.m.masterCreateAreaTextAtX(0, 0, 200, 100, true, std::string("A"));
  EXPECT_TRUE(key.has_value());
  svgscene::Scene& scene = l.scene();
  const svgscene::Node* text = l.byKey(*key);
  const svgscene::Node* frame = frame_of(l, *text);
  // Nodes are held by value among their parent's children, so moving one can shift others in
  // memory. The numbers are taken while both pointers are still good, and only the numbers are
  // used once the transaction starts.
  const std::uint64_t textNid = text->nid;
  const std::uint64_t frameNid = frame->nid;
  const std::uint64_t group = norv_nid_for_id(scene.root(), "G");
  svgscene::Transaction tx(scene, "setup");
  // Each move appends to the group, so moving the frame first and the text second leaves the frame
  // directly below its text, the same order that creation gives.
  tx.moveNode(frameNid, group, svgscene::append_index);
  tx.moveNode(textNid, group, svgscene::append_index);
  // Of these four attributes only style is expected on a text threaded from this one. The
  // transform, the character styles and the wrap flag must stay behind with the source.
  tx.setAttr(textNid, "style", "font-weight:bold");
  tx.setAttr(textNid, "transform", "rotate(5)");
  tx.setAttr(textNid, "data-norv-charstyles", "W10=");
  tx.setAttr(textNid, "data-norv-wrap-text", "1");
  tx.commit();
  // Creation and the transaction above have left steps of their own. Clearing them, and then
  // taking the text again, makes the caller's edit the only step and this state the one that undo
  // returns to.
  l.m.resetUndo();
  l.before = *l.m.serializeMaster();
  return *key;
}

TEST(AreaTextOps, NewThreadedFrameBesideItsSource) {
  AreaTextOpsLoaded l;
  const std::string source = area_text_in_group(l);
  // The 6 x 6 size differs from the source's 200 x 100 on purpose. The new text must show the
  // inset 2.5 and the area 6,6 worked out for its own frame, not the source's 4 and 2e+02,1e+02.
  // It also starts with empty text, although the source holds "A".
  const OptText key = l.m.masterThreadNewAreaBoxFromNid(source, 300, 10, 6, 6);
  ASSERT_TRUE(key.has_value());
  const svgscene::Node* text = l.byKey(*key);
  ASSERT_NE(text, nullptr);
  const svgscene::Node* frame = frame_of(l, *text);
  ASSERT_NE(frame, nullptr);
  // The same half-unit shift applies as for a frame that is dragged out: 300 + 0.5.
  EXPECT_EQ(svgscene::get_attr(*frame, "x"), "300.5");
  const std::string id = svgscene::get_attr(*text, "id");
  const std::string frameId = svgscene::get_attr(*frame, "id");
  // The source's own attributes in its order (never the text-specific ones),
  // then the new frame's.
  EXPECT_EQ(attrs_of(*text), (Pairs{{"fill", "#000000"},
                                    {"stroke", "#000"},
                                    {"stroke-width", "0"},
                                    {"font-size", "24"},
                                    {"font-family", "Helvetica"},
                                    {"text-anchor", "start"},
                                    {"xml:space", "preserve"},
                                    {"opacity", "1"},
                                    {"data-norv-align", "l"},
                                    {"data-norv-para-engine", "skia"},
                                    {"style", "font-weight:bold"},
                                    {"x", "3e+02"},
                                    {"y", "1e+01"},
                                    {"id", id},
                                    {"data-norv-area-shape", "#" + frameId},
                                    {"data-norv-inset", "2.5"},
                                    {"data-norv-area", "6,6"},
                                    {"data-norv-text", ""}}))
      << *l.m.serializeMaster();
  // Both went to the end of the source's own group, frame first.
  const svgscene::Node* group = svgscene::find_parent(l.scene().root(), text->nid);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(svgscene::get_attr(*group, "id"), "G");
  EXPECT_EQ(group->children.back().nid, text->nid);
  EXPECT_EQ(group->children[group->children.size() - 2].nid, frame->nid);
  // The source now threads on to the new text.
  const svgscene::Node* src = l.byKey(source);
  ASSERT_NE(src, nullptr);
  // Only the presence of the new text's id is required, so the test does not tie down how the link
  // value is written around it.
  EXPECT_NE(svgscene::get_attr(*src, "data-norv-thread-next").find(id), std::string::npos);
  // The selection moves on to the new text alone; the source does not stay selected.
  EXPECT_EQ(l.m.masterSelectionNids(), Keys{*key});
  test::expect_undo_step(l.m, l.before, "Link New Threaded Text");
}

TEST(AreaTextOps, NewThreadedFrameRefusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    OptText key;
    double x;
  };
  // Keys are the data-norv-nid numbers of the fixture: 1 is the point text, which has no frame,
  // and 2 is a rect. Neither can start a thread, and 99 belongs to no element. Empty and absent
  // keys are listed separately because the argument is optional and both can arrive.
  const Case cases[] = {
      {"a point text", std::string("1"), 0},
      {"a rect", std::string("2"), 0},
      {"no such key", std::string("99"), 0},
      {"empty key", std::string(""), 0},
      {"absent key", std::nullopt, 0},
      {"NaN x", std::string("1"), nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaTextOpsLoaded l;
    EXPECT_EQ(l.m.masterThreadNewAreaBoxFromNid(c.key, c.x, 0, 50, 50), std::nullopt);
    test::expect_undo_step(l.m, l.before, nullptr);
  }
}

TEST(AreaTextOps, ThreadTwoFrames) {
  AreaTextOpsLoaded l;
  // Both frames hold their own text before they are linked, so this covers joining two existing
  // frames, where the test above makes the second one itself.
  const OptText a = l.m.masterCreateAreaTextAtX(0, 0, 100, 40, false, std::string("B"));
  const OptText b = l.m.masterCreateAreaTextAtX(0, 100, 100, 40, false, std::string("B"));
  ASSERT_TRUE(a && b);
  l.m.resetUndo();
  l.before = *l.m.serializeMaster();

  // The pairs cover a frame linked to itself, an unknown target, a point text as the source, an
  // absent source and an empty target. They share one model, which works because each refusal is
  // checked to have left the text and the undo history alone.
  for (const auto& [from, to] : std::vector<std::pair<OptText, OptText>>{
           {a, a}, {a, std::string("99")}, {std::string("1"), b}, {std::nullopt, b}, {a, std::string("")}}) {
    EXPECT_FALSE(l.m.masterThreadLinkFromNid(from, to));
    test::expect_undo_step(l.m, l.before, nullptr);
  }

  ASSERT_TRUE(l.m.masterThreadLinkFromNid(a, b));
  // Both nodes are looked up after the link has been made, so the attribute is read from the
  // document as it now stands.
  const svgscene::Node* first = l.byKey(*a);
  const svgscene::Node* second = l.byKey(*b);
  ASSERT_TRUE(first && second);
  EXPECT_NE(svgscene::get_attr(*first, "data-norv-thread-next").find(svgscene::get_attr(*second, "id")),
            std::string::npos);
  test::expect_undo_step(l.m, l.before, "Link Threaded Text");
}

TEST(AreaTextOps, ReplayRowsUndoToTheExactText) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kAreaTextOpsFixture)));
  // The arguments follow the order of the labels in the operation's name. The null at the end is
  // the absent layer, and the result is the new text's key, which the rows below splice into their
  // calls.
  const replay::Json made = replay::run_call(
      m, R"({"op":"masterCreateAreaTextAtX:y:w:h:paragraphEngine:currentLayer:","args":[0,0,120,60,false,null]})");
  ASSERT_TRUE(made["result"].is_string()) << made.dump();
  const std::string source = made["result"].get<std::string>();
  // The engine flag is given as the number 1 here and as false above, so the replay runner has to
  // take a number for a flag as well as a JSON boolean.
  const replay::Json second = replay::run_call(
      m, R"({"op":"masterCreateAreaTextAtX:y:w:h:paragraphEngine:currentLayer:","args":[0,90,120,60,1,"A"]})");
  ASSERT_TRUE(second["result"].is_string());
  const std::string target = second["result"].get<std::string>();
  m.resetUndo();
  const std::string before = *m.serializeMaster();

  // The flag beside each call tells whether it should edit the document. Source and target stay
  // valid for all rows because each edit is undone before the next row runs.
  const std::vector<std::pair<std::string, bool>> rows = {
      {R"({"op":"masterThreadNewAreaBoxFromNid:x:y:w:h:","args":[")" + source + R"(",200,0,50,50]})", true},
      {R"({"op":"masterThreadNewAreaBoxFromNid:x:y:w:h:","args":["2",200,0,50,50]})", false},
      {R"({"op":"masterThreadLinkFromNid:toNid:","args":[")" + source + R"(",")" + target + R"("]})", true},
      {R"({"op":"masterThreadLinkFromNid:toNid:","args":[")" + source + R"(",")" + source + R"("]})", false},
      {R"({"op":"masterCreateAreaTextAtX:y:w:h:paragraphEngine:currentLayer:","args":[0,0,10,10,false,"B"]})",
       true},
  };
  for (const auto& [text, edits] : rows) {
    SCOPED_TRACE(text);
    const replay::Json line = replay::run_call(m, text);
    // A refused operation still answers with a result. An error entry is kept for calls whose
    // arguments have the wrong type, as the last call of this test shows.
    ASSERT_TRUE(line.contains("result")) << line.dump();
    EXPECT_EQ(m.canUndo(), edits);
    if (edits) {
      // One undo has to be enough, since the exact text is compared straight afterwards. Clearing
      // the history then makes canUndo in the next row speak for that row alone.
      ASSERT_TRUE(m.undo());
      m.resetUndo();
    }
    EXPECT_EQ(*m.serializeMaster(), before);
  }
  // The source key is sent as a number where text is required. Reading the error with an empty
  // default makes a missing error fail the comparison instead of throwing.
  const replay::Json bad = replay::run_call(m, R"({"op":"masterThreadLinkFromNid:toNid:","args":[1,"2"]})");
  EXPECT_EQ(bad.value("error", ""), "bad arguments");
}

}  // namespace
}  // namespace vectormodel
