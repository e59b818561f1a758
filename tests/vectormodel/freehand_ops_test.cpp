// Freehand strokes through the master model: a path from path data, the
// pencil (new path, redraw in place, brush stroke while a brush is active,
// speed profile), the seeded spray and its caps, and the eraser (shapes cut,
// removed or left alone); the replay rows reach every operation.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/brush_ops.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using Points = std::vector<svgscene::Point>;
using svgscene::Node;

// Layer L holds a filled rect with a transform, an unfilled path, a line, a
// locked rect, a circle and a filled, rotated path; layer M (the last, where
// new objects go) holds a path inside a transformed group; H is hidden.
constexpr const char* kFreehandOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\">"
    "<g id=\"H\" display=\"none\"><title>H</title>"
    "<rect id=\"hid\" data-norv-nid=\"10\" x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#111\"/></g>"
    "<g id=\"L\"><title>L</title>"
    "<rect id=\"r1\" data-norv-nid=\"1\" class=\"c\" x=\"0\" y=\"0\" width=\"100\" height=\"40\" fill=\"#f00\""
    " stroke=\"#00f\" transform=\"translate(0,10)\"/>"
    "<path id=\"open\" data-norv-nid=\"2\" d=\"M 0 200 L 100 200\" fill=\"none\" stroke=\"#000\"/>"
    "<line id=\"ln\" data-norv-nid=\"3\" x1=\"0\" y1=\"30\" x2=\"100\" y2=\"30\" stroke=\"#000\"/>"
    "<rect id=\"lk\" data-norv-nid=\"4\" data-norv-locked=\"true\" x=\"0\" y=\"300\" width=\"50\" height=\"50\"/>"
    "<circle id=\"c1\" data-norv-nid=\"5\" cx=\"400\" cy=\"400\" r=\"5\"/>"
    "<path id=\"p1\" data-norv-nid=\"6\" class=\"k\" d=\"M 500 0 L 600 0 L 600 100 L 500 100 Z\" fill=\"#0f0\""
    " stroke-width=\"3\" transform=\"rotate(5)\"/>"
    "</g>"
    "<g id=\"M\"><title>M</title><g id=\"tg\" transform=\"scale(2)\">"
    "<path id=\"inner\" data-norv-nid=\"7\" d=\"M 0 500 L 10 500\"/></g></g>"
    "</svg>";

// Loads the fixture and keeps its text as the reference for undo. Tests make a new one whenever
// they need a clean scene, empty history and empty selection again.
struct FreehandOpsLoaded {
  NorvSkiaModel m;
  std::string before;
  FreehandOpsLoaded() {
    // EXPECT, since ASSERT returns from its function with a value-like expression that a
    // constructor does not allow.
    EXPECT_TRUE(m.loadMasterSVG(std::string(kFreehandOpsFixture)));
    before = *m.serializeMaster();
  }
  svgscene::Scene& scene() { return *detail::ModelFrame::master(m); }
  // Turns an operation's returned key into its node. An absent key and a key that matches nothing
  // (nid 0) both give null, so one ASSERT_NE in a test covers a refused call as well.
  const Node* by_key(const OptText& key) {
    if (!key) return nullptr;
    const std::uint64_t nid = norv_nid_for_key(scene().root(), *key);
    return nid == 0 ? nullptr : svgscene::find_node(scene().root(), nid);
  }
  // Writes the selection straight into the scene instead of going through a model operation. The
  // nids are stored unchecked, so the keys have to name objects of the fixture.
  void select(const std::vector<std::string>& keys) {
    scene().selection_.clear();
    for (const std::string& k : keys) scene().selection_.push_back(norv_nid_for_key(scene().root(), k));
  }
  // Needs a non-null node. The empty string stands both for no parent and for a parent without an
  // id.
  std::string parent_id(const Node* n) {
    const Node* p = svgscene::find_parent(scene().root(), n->nid);
    return p == nullptr ? "" : svgscene::get_attr(*p, "id");
  }
};

// Four points in a zigzag, shared by the pencil, brush and spray tests; the spray limits below are
// worked out from this count.
const Points kStroke{{0, 0}, {10, 5}, {20, 0}, {30, 5}};

TEST(FreehandPath, PathDataIsUsedAsGiven) {
  FreehandOpsLoaded l;
  // Something is selected beforehand so that passing false for the select argument can be seen to
  // leave the selection as it was.
  l.select({"2"});
  const std::vector<std::uint64_t> selection = l.scene().selection_;
  const OptText key = l.m.masterCreatePath(std::string("M0 0 L10 10"), std::nullopt, false);
  const Node* p = l.by_key(key);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(svgscene::get_attr(*p, "d"), "M0 0 L10 10");
  EXPECT_EQ(svgscene::get_attr(*p, "stroke-width"), "1");
  EXPECT_EQ(svgscene::get_attr(*p, "style"), "pointer-events:inherit");
  // No layer was named, so the path goes into the last one.
  EXPECT_EQ(l.parent_id(p), "M");
  EXPECT_EQ(l.scene().selection_, selection);
  test::expect_undo_step(l.m, l.before, "Create path");

  // Empty and absent path data both give no key, even when selection is asked for.
  EXPECT_FALSE(l.m.masterCreatePath(std::string(""), std::nullopt, true));
  EXPECT_FALSE(l.m.masterCreatePath(std::nullopt, std::nullopt, true));
  // A named layer overrides the default, and select set to true makes the new path the whole
  // selection.
  const OptText in_l = l.m.masterCreatePath(std::string("M1 1"), std::string("L"), true);
  EXPECT_EQ(l.parent_id(l.by_key(in_l)), "L");
  EXPECT_EQ(l.scene().selection_, (std::vector<std::uint64_t>{l.by_key(in_l)->nid}));
}

TEST(FreehandPencil, NewPathOrRedrawOfTheOneSelectedPath) {
  FreehandOpsLoaded l;
  // A single point is no stroke: nothing is returned. The undo check further down uses the same
  // model and text, so this call must not have left anything behind either.
  EXPECT_FALSE(l.m.masterPencilStroke({{1, 1}}, std::nullopt, std::nullopt, 1));
  const OptText fresh = l.m.masterPencilStroke(kStroke, std::nullopt, std::nullopt, 1);
  const Node* p = l.by_key(fresh);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(svgscene::get_attr(*p, "fill"), "none");
  EXPECT_EQ(l.parent_id(p), "M");
  test::expect_undo_step(l.m, l.before, "Pencil Stroke", false);

  FreehandOpsLoaded r;
  // p1 is a path directly in a layer without a transform and is the only selected object, which is
  // what a redraw requires.
  r.select({"6"});
  const OptText redrawn = r.m.masterPencilStroke(kStroke, std::nullopt, std::nullopt, 4);
  const Node* q = r.by_key(redrawn);
  ASSERT_NE(q, nullptr);
  // The redrawn path gets a new key but takes over the old id, class and stroke width, so
  // references by id still find it while the old key does not.
  EXPECT_NE(*redrawn, "6");
  EXPECT_EQ(svgscene::get_attr(*q, "id"), "p1");
  EXPECT_EQ(svgscene::get_attr(*q, "class"), "k");
  EXPECT_EQ(svgscene::get_attr(*q, "stroke-width"), "3");
  // The old rotate(5) must be gone. If it stayed, the newly drawn points would appear turned away
  // from where they were drawn.
  EXPECT_EQ(svgscene::get_attr(*q, "transform"), "");
  EXPECT_NE(svgscene::get_attr(*q, "d").substr(0, 1), "");
  // The path stays in its own layer L and does not move to M, where a new path would go.
  EXPECT_EQ(r.parent_id(q), "L");
  EXPECT_EQ(r.scene().selection_, (std::vector<std::uint64_t>{q->nid}));
  test::expect_undo_step(r.m, r.before, "Redraw");

  // Two selected paths, or a path in a transformed group: a new path.
  for (const std::vector<std::string>& sel : {std::vector<std::string>{"2", "6"}, std::vector<std::string>{"7"}}) {
    // With two selected paths there is no single one to replace. Path 7 sits under scale(2), so
    // points written into its place would come out at twice their coordinates.
    FreehandOpsLoaded n;
    n.select(sel);
    EXPECT_TRUE(n.m.masterPencilStroke(kStroke, std::nullopt, std::nullopt, 1));
    EXPECT_EQ(n.m.undoLabel(), "Pencil Stroke");
  }
}

TEST(FreehandPencil, ActiveBrushMakesBrushStrokes) {
  FreehandOpsLoaded l;
  // The markup draws a 4 by 2 box. Its width turns up again as "w":4 in the stored brush
  // definition, so the size is measured from the markup and not passed in.
  l.m.setActiveBrushJSON(std::string(
      R"({"id":"B","markup":"<rect width=\"4\" height=\"2\" fill=\"#f00\"/>","size_velocity":0.5})"));
  // The times run parallel to the points, one for each of the four.
  const OptText key = l.m.masterPencilStroke(kStroke, std::vector<double>{0, 1, 2, 3}, std::nullopt, 1);
  const Node* g = l.by_key(key);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(svgscene::get_attr(*g, "class"), "norv-brush-stroke");
  EXPECT_EQ(svgscene::get_attr(*g, "data-norv-brush-id"), "B");
  EXPECT_NE(svgscene::get_attr(*g, "data-norv-brush-def").find("\"w\":4"), std::string::npos);
  test::expect_undo_step(l.m, l.before, "Brush Stroke", false);

  // A brush without any box draws a plain pencil path.
  FreehandOpsLoaded p;
  // Text alone yields no box to lay along a stroke, so the active brush is passed over and the
  // label is that of the plain pencil.
  p.m.setActiveBrushJSON(std::string(R"({"markup":"<text>T</text>"})"));
  const Node* path = p.by_key(p.m.masterPencilStroke(kStroke, std::nullopt, std::nullopt, 1));
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->name, "path");
  EXPECT_EQ(p.m.undoLabel(), "Pencil Stroke");
}

TEST(FreehandPencil, SpeedProfileFromTimedPoints) {
  // The segments are 10 and 20 long, 30 in total, which puts the points at 0, 1/3 and 1 of the
  // length.
  const Points points{{0, 0}, {10, 0}, {30, 0}};
  const svgscene::VelocityProfile p = norv_speed_profile(points, std::vector<double>{0, 1, 2}, 1);
  ASSERT_EQ(p.positions.size(), 3u);
  EXPECT_EQ(p.positions[0], 0);
  EXPECT_DOUBLE_EQ(p.positions[1], 1.0 / 3);
  EXPECT_EQ(p.positions[2], 1);
  // Each point takes the speed of the segment leading to it, divided by 900. The first point has
  // no such segment and borrows the next one: 10 units in 1 time unit gives 10/900 for both.
  EXPECT_DOUBLE_EQ(p.values[0], 10.0 / 900);
  EXPECT_DOUBLE_EQ(p.values[1], 10.0 / 900);
  EXPECT_DOUBLE_EQ(p.values[2], 20.0 / 900);
  // Speed is multiplied by the zoom and capped at 1: 20 * 90 / 900 would be 2.
  EXPECT_EQ(norv_speed_profile(points, std::vector<double>{0, 1, 2}, 90).values[2], 1);
  // A repeated time stamp keeps the speed before it; zoom 0 counts as 1.
  EXPECT_DOUBLE_EQ(norv_speed_profile(points, std::vector<double>{0, 1, 1}, 0).values[2], 10.0 / 900);
  // Three cases without a profile: no times, fewer times than points, and a stroke of length zero,
  // for which positions as fractions of the length cannot be formed.
  EXPECT_TRUE(norv_speed_profile(points, std::nullopt, 1).positions.empty());
  EXPECT_TRUE(norv_speed_profile(points, std::vector<double>{0}, 1).positions.empty());
  EXPECT_TRUE(norv_speed_profile({{1, 1}, {1, 1}}, std::vector<double>{0, 1}, 1).positions.empty());
}

TEST(FreehandSpray, SeededSprayIsStableAndCapped) {
  const Dict params = {{"seed", 7}, {"density", 30}, {"width", 40}, {"dotVariance", 2}};
  // Sprays into a newly loaded fixture and returns the number of stamps and the resulting text.
  // The types in the failure pair are spelled out because both returns must have the same type for
  // the lambda.
  auto spray = [&](const Dict& p) {
    FreehandOpsLoaded l;
    const OptText key = l.m.masterSprayStroke(kStroke, std::nullopt, p);
    const Node* g = l.by_key(key);
    if (g == nullptr) return std::make_pair(std::size_t{0}, std::string());
    const std::size_t stamps = g->children.size();
    // The text has to be taken before the undo check, which puts the scene back to its starting
    // state.
    const std::string text = *l.m.serializeMaster();
    test::expect_undo_step(l.m, l.before, "Spray", false);
    return std::make_pair(stamps, text);
  };
  const auto a = spray(params);
  const auto b = spray(params);
  EXPECT_GT(a.first, 10u);
  // Equal seeds must give the same text to the last character, ids and keys included, not merely
  // the same number of stamps.
  EXPECT_EQ(a.second, b.second);
  // A density of 0 still leaves one stamp at each of the four points.
  EXPECT_EQ(spray(Dict{{"seed", 7}, {"density", 0}}).first, 4u);  // one stamp per point
  // A density of 2.5 may give at most three stamps per point, so 12 for four points.
  EXPECT_LE(spray(Dict{{"seed", 7}, {"density", 2.5}}).first, 12u);

  // The caps hold for the whole stroke: with 200 points even a density of 5000 would mean
  // 1,000,000 stamps. Such a call is refused outright, not cut down to the limit, and records no
  // step.
  for (const Dict& bad : {Dict{{"density", 1e9}}, Dict{{"density", 20000}}, Dict{{"density", 5000}}}) {
    SCOPED_TRACE(bad.dump());
    FreehandOpsLoaded l;
    EXPECT_FALSE(l.m.masterSprayStroke(Points(200, svgscene::Point{1, 1}), std::nullopt, bad));
    test::expect_undo_step(l.m, l.before, nullptr);
  }
  FreehandOpsLoaded l;
  EXPECT_FALSE(l.m.masterSprayStroke(Points{}, std::nullopt));
  // A plain number as third argument picks the form that takes a width instead of a parameter
  // object.
  const Node* g = l.by_key(l.m.masterSprayStroke(kStroke, std::string("L"), 30.0));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(l.parent_id(g), "L");
}

TEST(FreehandErase, RectBecomesAPathAndUndoRestoresIt) {
  FreehandOpsLoaded l;
  // A band across the middle of r1 (world y 10..50).
  EXPECT_TRUE(l.m.masterEraseStroke({{-20, 30}, {120, 30}}, 6));
  // r1 is replaced rather than edited, so its old id no longer finds anything.
  EXPECT_FALSE(test::master_attr(l.m, "r1", "id"));
  const Node* layer = svgscene::find_node(l.scene().root(), norv_nid_for_id(l.scene().root(), "L"));
  ASSERT_NE(layer, nullptr);
  // Index 0 is the layer's title, so index 1 is where r1 stood: the replacement keeps the place in
  // the drawing order. The fixture has no whitespace between elements, which would shift these
  // indexes.
  const Node& replaced = layer->children[1];
  EXPECT_EQ(replaced.name, "path");
  EXPECT_EQ(svgscene::get_attr(replaced, "fill"), "#f00");
  EXPECT_EQ(svgscene::get_attr(replaced, "stroke"), "#00f");
  // The transform is carried over unchanged, so the cut outline has to be written in r1's own
  // coordinates, not in those of the stroke.
  EXPECT_EQ(svgscene::get_attr(replaced, "transform"), "translate(0,10)");
  // Even-odd filling lets an inner outline count as a hole whichever way round it is drawn.
  EXPECT_EQ(svgscene::get_attr(replaced, "fill-rule"), "evenodd");
  // The class is not carried over when a rect turns into a path, whereas p1, already a path, keeps
  // its class in the next test.
  EXPECT_EQ(svgscene::get_attr(replaced, "class"), "");
  EXPECT_FALSE(svgscene::get_attr(replaced, "id").empty());
  EXPECT_FALSE(svgscene::get_attr(replaced, kNidAttr).empty());
  // The line, the unfilled path, the locked rect and the hidden layer stay.
  for (const char* id : {"ln", "open", "lk", "hid", "c1"}) EXPECT_TRUE(test::master_attr(l.m, id, "id")) << id;
  EXPECT_TRUE(l.scene().selection_.empty());
  test::expect_undo_step(l.m, l.before, "Erase");
}

TEST(FreehandErase, WholeShapesGoHolesKeepAttributesAndMissesChangeNothing) {
  FreehandOpsLoaded c;
  // The circle spans 395 to 405 both ways and the stroke covers it completely. Nothing is left to
  // draw, so the element is removed instead of becoming an empty path.
  EXPECT_TRUE(c.m.masterEraseStroke({{380, 400}, {420, 400}}, 40));
  EXPECT_FALSE(test::master_attr(c.m, "c1", "id"));
  test::expect_undo_step(c.m, c.before, "Erase");

  FreehandOpsLoaded h;
  // The centre of p1's square, (550, 50), turned by its rotate(5): x cos - y sin and x sin + y cos
  // give about (543.5, 97.7). The stroke is given in world coordinates, so the unrotated centre
  // would be the wrong spot to aim at.
  const double cx = 550 * std::cos(5 * svgscene::kPi / 180) - 50 * std::sin(5 * svgscene::kPi / 180);
  const double cy = 550 * std::sin(5 * svgscene::kPi / 180) + 50 * std::cos(5 * svgscene::kPi / 180);
  // Ten units long in the middle of a square of 100, so the stroke stays clear of the edges and
  // makes a hole.
  EXPECT_TRUE(h.m.masterEraseStroke({{cx - 5, cy}, {cx + 5, cy}}));
  EXPECT_EQ(test::master_attr(h.m, "p1", "class"), OptText("k"));
  EXPECT_EQ(test::master_attr(h.m, "p1", "fill-rule"), OptText("evenodd"));
  EXPECT_EQ(test::master_attr(h.m, "p1", "transform"), OptText("rotate(5)"));
  // The attributes above are unchanged, so only the new path data shows that the erase took place.
  EXPECT_NE(test::master_attr(h.m, "p1", "d"), OptText("M 500 0 L 600 0 L 600 100 L 500 100 Z"));
  test::expect_undo_step(h.m, h.before, "Erase");

  // One model takes all six refused calls, and the single check at the end proves that none of
  // them changed the text or left a step.
  FreehandOpsLoaded miss;
  EXPECT_FALSE(miss.m.masterEraseStroke({{0, 200}, {100, 200}}));   // unfilled path
  EXPECT_FALSE(miss.m.masterEraseStroke({{0, 320}, {50, 320}}));    // locked rect
  EXPECT_FALSE(miss.m.masterEraseStroke({{1000, 1000}, {1100, 1000}}));
  // Refused for their input and not for lack of a target: a single point, a coordinate that is not
  // a number, and 100001 points, all at (30, 30), which lies on r1.
  EXPECT_FALSE(miss.m.masterEraseStroke({{0, 0}}));
  EXPECT_FALSE(miss.m.masterEraseStroke({{0, 30}, {NAN, 30}}));
  EXPECT_FALSE(miss.m.masterEraseStroke(Points(100001, svgscene::Point{30, 30})));
  test::expect_undo_step(miss.m, miss.before, nullptr);
}

TEST(FreehandOps, ReplayRows) {
  // The highest nid in the fixture is 10, so a created object gets the key "11". Flat numbers in
  // place of point pairs, or an array in place of the spray's parameter object, give null and no
  // edit. An erase that hits nothing answers false instead of null.
  test::expect_replay_rows(
      kFreehandOpsFixture,
      {
          {R"({"op":"masterCreatePath:currentLayer:select:","args":["M0 0 L1 1",null,true]})", R"("11")", true},
          {R"({"op":"masterPencilStroke:times:currentLayer:zoom:","args":[[[0,0],[10,5],[20,0]],null,null,1]})",
           R"("11")", true},
          {R"({"op":"masterPencilStroke:times:currentLayer:zoom:","args":[[0,0],null,null,1]})", "null", false},
          {R"({"op":"masterSprayStroke:currentLayer:","args":[[[0,0]],"L"]})", R"("11")", true},
          {R"({"op":"masterSprayStroke:currentLayer:width:","args":[[[0,0]],null,30]})", R"("11")", true},
          {R"({"op":"masterSprayStroke:currentLayer:params:","args":[[[0,0]],null,{"seed":3}]})", R"("11")", true},
          {R"({"op":"masterSprayStroke:currentLayer:params:","args":[[[0,0]],null,[1]]})", "null", false},
          {R"({"op":"masterEraseStroke:","args":[[[380,400],[420,400]]]})", "true", true},
          {R"({"op":"masterEraseStroke:width:","args":[[[0,200],[100,200]],4]})", "false", false},
      });
}

}  // namespace
}  // namespace vectormodel
