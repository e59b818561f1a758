// Hiding, showing, locking and unlocking through the master model, and the
// key lookups for selection: what each edit writes, its undo step and label,
// the selection afterwards, which objects the lookups answer and the keys
// they seed; the replay rows reach every operation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/transaction.h"
#include "scene/path/stroke_builders.h"
#include "scene/structure/layers.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/visibility_ops.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using replay::Json;

// Layer L1 holds: a plain rect (1), a hidden one (2), a locked group (3) with
// a child (4), style-hidden rects (5, 6, 7), one with harmless display and
// visibility attributes (8), and a rect without a key. Layer L2 is hidden as
// a layer and holds a display-hidden rect (9); L3 is locked as a layer.
constexpr const char* kVisibilityOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\">"
    "<defs><linearGradient id=\"gd\" data-norv-nid=\"20\" visibility=\"hidden\"/></defs>"
    "<g id=\"L1\"><title>L1</title>"
    "<rect id=\"a\" data-norv-nid=\"1\" width=\"10\" height=\"10\"/>"
    "<rect id=\"h\" data-norv-nid=\"2\" width=\"10\" height=\"10\" visibility=\"hidden\"/>"
    "<g id=\"lk\" data-norv-nid=\"3\" se:locked=\"1\" pointer-events=\"none\">"
    "<rect id=\"inlk\" data-norv-nid=\"4\" width=\"1\" height=\"1\"/></g>"
    "<rect id=\"s1\" data-norv-nid=\"5\" style=\"fill:red; display:none\"/>"
    "<rect id=\"s2\" data-norv-nid=\"6\" style=\"fill:red;\"/>"
    "<rect id=\"s3\" data-norv-nid=\"7\" style=\"visibility:visible\"/>"
    "<rect id=\"di\" data-norv-nid=\"8\" display=\"inline\" visibility=\"visible\"/>"
    "<rect id=\"nokey\" width=\"1\" height=\"1\"/>"
    "</g>"
    "<g id=\"L2\" display=\"none\"><title>L2</title>"
    "<rect id=\"inhidden\" data-norv-nid=\"9\" display=\"none\" pointer-events=\"all\" locked=\"1\"/></g>"
    "<g id=\"L3\" data-locked=\"true\"><title>L3</title><rect id=\"inlocked\" data-norv-nid=\"10\"/></g>"
    "</svg>";

OptText visibility_ops_attr_of(NorvSkiaModel& m, std::string_view id, std::string_view name) { return test::master_attr(m, id, name); }

struct VisibilityOpsExpect {
  const char* id;
  const char* name;
  const char* value;  // null: absent
};

struct VisibilityOpsCase {
  const char* what;
  std::function<Json(NorvSkiaModel&)> op;
  Json result;
  const char* label;  // null: no undo step
  std::vector<VisibilityOpsExpect> after;
  bool selection_cleared = false;
};

TEST(VisibilityOps, EditsWriteLabelAndUndo) {
  using Ids = std::vector<std::string>;
  const VisibilityOpsCase cases[] = {
      {"hide writes visibility and clears the selection",
       [](NorvSkiaModel& m) { return Json(m.masterHideSelection({"1", "99", "3"})); }, Json(true), "Hide",
       {{"a", "visibility", "hidden"}, {"lk", "visibility", "hidden"}},
       true},
      {"hide of what is hidden already leaves no step",
       [](NorvSkiaModel& m) { return Json(m.masterHideSelection({"2"})); }, Json(false), nullptr, {}},
      {"hide with keys naming nothing", [](NorvSkiaModel& m) { return Json(m.masterHideSelection({"99"})); },
       Json(false), nullptr, {}},
      {"show all: objects everywhere lose their own hiding, layers keep theirs",
       [](NorvSkiaModel& m) { return Json(m.masterShowAll()); }, Json(true), "Show All",
       {{"h", "visibility", nullptr},
        {"s1", "style", "fill:red"},
        {"s2", "style", "fill:red;"},
        {"s3", "style", nullptr},
        {"di", "display", "inline"},
        {"di", "visibility", "visible"},
        {"L2", "display", "none"},
        {"inhidden", "display", nullptr},
        {"gd", "visibility", nullptr}}},
      {"show by id removes any visibility, display only when none",
       [](NorvSkiaModel& m) { return Json(m.masterSetElementsVisible(Ids{"di", "", "inhidden", "zz", "s1"}, true)); },
       Json(true), "Show",
       {{"di", "visibility", nullptr},
        {"di", "display", "inline"},
        {"inhidden", "display", nullptr},
        {"s1", "style", "fill:red"}}},
      {"hide by id only sets visibility",
       [](NorvSkiaModel& m) { return Json(m.masterSetElementsVisible(Ids{"s2", "gd"}, false)); }, Json(true), "Hide",
       {{"s2", "visibility", "hidden"}, {"s2", "style", "fill:red;"}}},
      {"ids naming nothing", [](NorvSkiaModel& m) { return Json(m.masterSetElementsVisible(Ids{"zz", ""}, true)); },
       Json(false), nullptr, {}},
      {"no ids", [](NorvSkiaModel& m) { return Json(m.masterSetElementsVisible(Ids{}, true)); }, Json(false), nullptr,
       {}},
      {"lock writes both attributes and clears the selection",
       [](NorvSkiaModel& m) { return Json(m.masterLockSelection({"1"})); }, Json(true), "Lock",
       {{"a", "locked", "1"}, {"a", "pointer-events", "none"}},
       true},
      {"lock of a locked object", [](NorvSkiaModel& m) { return Json(m.masterLockSelection({"3"})); }, Json(false),
       nullptr, {}},
      {"unlock all: object locks (any prefix) and layer locks",
       [](NorvSkiaModel& m) { return Json(m.masterUnlockAll()); }, Json(true), "Unlock All",
       {{"lk", "locked", nullptr},
        {"lk", "pointer-events", nullptr},
        {"inhidden", "locked", nullptr},
        {"inhidden", "pointer-events", nullptr},
        {"L3", "data-locked", nullptr}}},
      {"lock by id", [](NorvSkiaModel& m) { return Json(m.masterSetElementsLocked(Ids{"inlocked"}, true)); },
       Json(true), "Lock", {{"inlocked", "locked", "1"}, {"inlocked", "pointer-events", "none"}}},
      {"unlock by id also clears a layer lock",
       [](NorvSkiaModel& m) { return Json(m.masterSetElementsLocked(Ids{"L3", "lk"}, false)); }, Json(true),
       "Unlock", {{"L3", "data-locked", nullptr}, {"lk", "locked", nullptr}, {"lk", "pointer-events", nullptr}}},
      {"unlock by id of an unlocked object", [](NorvSkiaModel& m) { return Json(m.masterSetElementsLocked(Ids{"a"}, false)); },
       Json(false), nullptr, {}},
  };
  for (const VisibilityOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kVisibilityOpsFixture)));
    svgscene::Scene& scene = *detail::ModelFrame::master(m);
    // A selection to see whether the edit keeps or clears it.
    scene.selection_ = norv_nids_from_keys(scene, {"1"});
    const NodeIds selected = scene.selection_;
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    for (const VisibilityOpsExpect& e : c.after) EXPECT_EQ(visibility_ops_attr_of(m, e.id, e.name), e.value ? OptText(e.value) : OptText()) << e.id << " " << e.name;
    if (c.label != nullptr) {
      EXPECT_EQ(scene.selection_.empty(), c.selection_cleared);
      if (!c.selection_cleared) {
        EXPECT_EQ(scene.selection_, selected);
      }
    }
    test::expect_undo_step(m, before, c.label);
  }
}

TEST(VisibilityOps, HideThenShowAllRestoresVisibility) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kVisibilityOpsFixture)));
  ASSERT_TRUE(m.masterHideSelection({"1", "3"}));
  // A layer hidden through the selection is a layer: show all leaves it.
  ASSERT_TRUE(m.masterSetElementsVisible({"L1"}, false));
  ASSERT_TRUE(m.masterShowAll());
  EXPECT_EQ(visibility_ops_attr_of(m, "a", "visibility"), std::nullopt);
  EXPECT_EQ(visibility_ops_attr_of(m, "lk", "visibility"), std::nullopt);
  EXPECT_EQ(visibility_ops_attr_of(m, "L1", "visibility"), OptText("hidden"));
  EXPECT_FALSE(m.masterShowAll());
  ASSERT_TRUE(m.masterLockSelection({"1"}));
  ASSERT_TRUE(m.masterUnlockAll());
  EXPECT_EQ(visibility_ops_attr_of(m, "a", "pointer-events"), std::nullopt);
}

TEST(VisibilityOps, StyleWithoutVisibility) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"fill:red; display:none", "fill:red"},
      {"fill:red;", "fill:red;"},  // nothing removed: byte for byte
      {"visibility:visible", ""},
      {" fill : red ;\tDISPLAY : inline ; ; stroke:blue ", "fill : red; stroke:blue"},
      {"display", "display"},  // no colon: no property, kept
      {"", ""},
      {"Visibility:hidden;opacity:.5;", "opacity:.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(norv_style_without_visibility(c.in), c.out) << c.in;
}

// Puts a rect straight under the root svg, outside every layer (loading
// would wrap it into a layer), outside the history.
void add_top_level_rect(NorvSkiaModel& m, const char* id, const char* key) {
  svgscene::Scene& scene = *detail::ModelFrame::master(m);
  svgscene::Node* svg = svgscene::scene_svg_root(scene);
  ASSERT_NE(svg, nullptr);
  svgscene::AttrPairs attrs{{"id", id}};
  if (key != nullptr) attrs.emplace_back("data-norv-nid", key);
  svgscene::Transaction tx(scene, "setup");
  tx.insertNode(svg->nid, svgscene::append_index, svgscene::new_empty_element("rect", attrs));
  tx.commitWithoutUndo();
}

TEST(VisibilityOps, SelectAllAnswersSelectableLayerChildrenThenTopLevelObjects) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kVisibilityOpsFixture)));
  add_top_level_rect(m, "top", "30");
  add_top_level_rect(m, "top2", nullptr);
  const std::string before = *m.serializeMaster();
  // a, the style-hidden rects (only attributes count), di, nokey (seeded
  // 31), then the top-level rects (top2 seeded 32).
  EXPECT_EQ(m.masterSelectAllNids(std::string("L1")), (Keys{"1", "5", "6", "7", "8", "31", "30", "32"}));
  EXPECT_EQ(visibility_ops_attr_of(m, "nokey", "data-norv-nid"), OptText("31"));
  EXPECT_FALSE(m.canUndo());
  EXPECT_NE(*m.serializeMaster(), before);  // keys seeded outside the history
  // A hidden layer is a valid target; only its children's own state counts.
  EXPECT_EQ(m.masterSelectAllNids(std::string("L2")), (Keys{"30", "32"}));
  EXPECT_EQ(m.masterSelectAllNids(std::string("L3")), (Keys{"10", "30", "32"}));
  // Unknown name: the current layer, else the topmost layer (L3).
  EXPECT_EQ(m.masterSelectAllNids(std::string("nope")), (Keys{"10", "30", "32"}));
  EXPECT_EQ(m.masterSelectAllNids(std::nullopt), (Keys{"10", "30", "32"}));
}

TEST(VisibilityOps, SelectAllWithoutLayersAndRepeatedKeys) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")));
  // Loading gives an empty layer; remove it so the document has none.
  svgscene::Scene& scene = *detail::ModelFrame::master(m);
  {
    svgscene::Transaction tx(scene, "setup");
    for (const svgscene::LayerInfo& l : svgscene::list_layers(scene)) tx.removeNode(l.nid);
    tx.commitWithoutUndo();
  }
  add_top_level_rect(m, "p", "5");
  add_top_level_rect(m, "q", "5");
  add_top_level_rect(m, "r", "bad");
  // The repeated key is renumbered above the largest before answering.
  EXPECT_EQ(m.masterSelectAllNids(std::nullopt), (Keys{"5", "6", "bad"}));
  EXPECT_EQ(visibility_ops_attr_of(m, "q", "data-norv-nid"), OptText("6"));
}

TEST(VisibilityOps, NidsForElementIds) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kVisibilityOpsFixture)));
  // gd is in defs, h hidden, inlk inside a locked group, inlocked in a locked
  // layer, inhidden in a hidden layer: none answers. a named twice: once.
  EXPECT_EQ(m.masterNidsForElementIds({"s2", "gd", "h", "inlk", "inlocked", "inhidden", "a", "", "a", "nokey"}),
            (Keys{"6", "1", "21"}));
  EXPECT_EQ(visibility_ops_attr_of(m, "nokey", "data-norv-nid"), OptText("21"));
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(m.masterNidsForElementIds({}), Keys{});
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterNidsForElementIds({"a"}), Keys{});
  EXPECT_EQ(empty.masterSelectAllNids(std::nullopt), Keys{});
  EXPECT_FALSE(empty.masterShowAll());
  EXPECT_FALSE(empty.masterUnlockAll());
  EXPECT_FALSE(empty.masterHideSelection({"1"}));
}

TEST(VisibilityOps, ReplayRows) {
  test::expect_replay_rows(kVisibilityOpsFixture,
                           {
                               {R"({"op":"masterHideSelection:","args":[["1"]]})", "true", true},
                               {R"({"op":"masterShowAll"})", "true", true},
                               {R"({"op":"masterSetElementsVisible:visible:","args":[["a"],false]})", "true", true},
                               {R"({"op":"masterLockSelection:","args":[["1"]]})", "true", true},
                               {R"({"op":"masterUnlockAll"})", "true", true},
                               {R"({"op":"masterSetElementsLocked:locked:","args":[["a"],true]})", "true", true},
                               {R"({"op":"masterSetElementsLocked:locked:","args":["a",true]})", "null", false},
                               {R"({"op":"masterSelectAllNids:","args":["L3"]})", R"(["10"])", false},
                               {R"({"op":"masterNidsForElementIds:","args":[["a","s2"]]})", R"(["1","6"])", false},
                           });
}

}  // namespace
}  // namespace vectormodel
