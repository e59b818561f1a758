// Pathfinder of the master model: results are compared by the area they
// cover in document coordinates (the outline text of a boolean is not
// fixed), their place in the tree, the paint they carry and the attribute
// order of new elements; every edit is one step whose undo gives the exact
// text back, and every refusal leaves the document and history alone.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/path/area_ops.h"
#include "tests/scene/path/area_test_util.h"
#include "tests/vectormodel/model_test_util.h"
#include "util/cancel_token.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using svgscene::PathData;
using svgscene::area_test::sampled_area;
using test::master_attr;

// r1 red square with a dashed stroke, r2 blue square over its lower right
// quarter, p3 a red path over r2's upper right corner (it misses r1).
constexpr const char* kSquares =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>"
    "<rect id=\"r1\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#f00\" stroke=\"#000\""
    " stroke-width=\"2\" stroke-dasharray=\"4 2\" class=\"k\"/>"
    "<rect id=\"r2\" data-norv-nid=\"2\" x=\"50\" y=\"50\" width=\"100\" height=\"100\" style=\"fill:#00f\"/>"
    "<path id=\"p3\" data-norv-nid=\"3\" d=\"M120 0 L180 0 L180 60 L120 60 Z\" fill=\"#f00\" opacity=\"0.5\"/>"
    "</g></svg>";

// Transforms: a rotated rect inside a translated group, a scaled ellipse
// (the key of a unite) and a path whose parent is scaled.
constexpr const char* kTransformed =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">"
    "<g id=\"G\" transform=\"translate(20,10)\">"
    "<rect id=\"r\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"40\" height=\"30\" transform=\"rotate(30)\""
    " fill=\"#0f0\"/></g>"
    "<ellipse id=\"e\" data-norv-nid=\"2\" cx=\"20\" cy=\"15\" rx=\"15\" ry=\"10\" transform=\"rotate(-20) scale(1.5)\""
    " fill=\"#00f\" stroke=\"#123\" class=\"x\"/>"
    "<g id=\"S\" transform=\"scale(2)\"><path id=\"p\" data-norv-nid=\"3\" d=\"M0 0 L30 0 L30 20 Z\" fill=\"#f0f\"/></g>"
    "</g></svg>";

// Groups: g1 (two boolable children, one stroked), a clipped group, and a
// group with a hidden child and a text.
constexpr const char* kGroups =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath>"
    "</defs><g id=\"L\">"
    "<g id=\"g1\" data-norv-nid=\"1\" fill=\"#abc\">"
    "<rect id=\"a\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" stroke=\"#000\" stroke-width=\"4\"/>"
    "<rect id=\"b\" x=\"100\" y=\"0\" width=\"10\" height=\"10\"/></g>"
    "<g id=\"g2\" data-norv-nid=\"2\" clip-path=\"url(#c)\">"
    "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/><rect x=\"20\" y=\"0\" width=\"10\" height=\"10\"/></g>"
    "<g id=\"g3\" data-norv-nid=\"3\"><rect x=\"200\" y=\"0\" width=\"10\" height=\"10\" fill=\"#321\"/>"
    "<rect x=\"300\" y=\"0\" width=\"50\" height=\"50\" style=\"display:none\"/><text>t</text></g>"
    "<rect id=\"s\" data-norv-nid=\"4\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" stroke=\"#000\" stroke-width=\"4\"/>"
    "<text id=\"t\" data-norv-nid=\"5\" x=\"0\" y=\"0\">x</text>"
    "</g></svg>";

svgscene::Scene& pathfinder_ops_scene_of(NorvSkiaModel& m) { return *detail::ModelFrame::master(m); }

const svgscene::Node* element(NorvSkiaModel& m, std::string_view id) {
  return norv_element_by_id(pathfinder_ops_scene_of(m).root(), id);
}

const svgscene::Node* element_by_key(NorvSkiaModel& m, const std::string& key) {
  const std::uint64_t nid = norv_nid_for_key(pathfinder_ops_scene_of(m).root(), key);
  return nid == 0 ? nullptr : svgscene::find_node(pathfinder_ops_scene_of(m).root(), nid);
}

// The outline of the element mapped into document coordinates.
PathData world_shape(NorvSkiaModel& m, const svgscene::Node& n) {
  PathData p = svgscene::shape_path_data(n);
  svgscene::transform_path(p, svgscene::accumulated_transform(pathfinder_ops_scene_of(m).root(), n.nid));
  return p;
}

PathData world_shape(NorvSkiaModel& m, std::string_view id) { return world_shape(m, *element(m, id)); }

// Area covered by one shape but not the other (results are filled even-odd).
double mismatch(const PathData& got, const PathData& want) {
  return sampled_area(svgscene::path_boolean(got, want, svgscene::kBoolExclude, true, false), false);
}

std::vector<std::string> attr_names(const svgscene::Node& n) {
  std::vector<std::string> out;
  for (const svgscene::Attr& a : n.attrs) out.push_back(a.name);
  return out;
}

// Ids of the element children of the layer, in order.
std::vector<std::string> layer_ids(NorvSkiaModel& m, std::string_view layer = "L") {
  std::vector<std::string> out;
  for (const svgscene::Node& c : element(m, layer)->children)
    if (c.is_element() && c.name != "title") out.push_back(svgscene::get_attr(c, "id"));
  return out;
}

// Four squares with, third, a scribble whose 3001 segments nearly all cross
// each other: its booleans are refused by the path operations' crossing
// budget.
std::string scribble_document() {
  std::string d;
  const int n = 3001;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.141592653589793 * (static_cast<double>(i) * (n / 2 - 1)) / n;
    d += (i == 0 ? "M" : " L") + std::to_string(100 + 90 * std::cos(a)) + " " + std::to_string(100 + 90 * std::sin(a));
  }
  d += " Z";
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">"
         "<rect id=\"a\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"50\" height=\"50\"/>"
         "<rect id=\"b\" data-norv-nid=\"2\" x=\"40\" y=\"0\" width=\"50\" height=\"50\"/>"
         "<path id=\"s\" data-norv-nid=\"3\" d=\"" + d + "\"/>"
         "<rect id=\"c\" data-norv-nid=\"4\" x=\"0\" y=\"40\" width=\"50\" height=\"50\"/>"
         "</g></svg>";
}

TEST(Pathfinder, ARefusedBooleanFailsTheWholeOperationInsteadOfDroppingOperands) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(scribble_document()));
  const std::string before = *m.serializeMaster();
  // Unite pairs (a, b) and (s, c): the second pair is refused; without it the
  // result would be a and b alone, with s and c deleted.
  EXPECT_EQ(m.masterPathfinder({"1", "2", "3", "4"}, std::string("unite")), Keys{});
  // Exclude runs a ^ s, then ^ c: the first step is refused.
  EXPECT_EQ(m.masterPathfinder({"1", "3", "4"}, std::string("exclude")), Keys{});
  test::expect_undo_step(m, before, nullptr);
  EXPECT_EQ(m.masterPathfinder({"1", "2", "4"}, std::string("unite")).size(), 1u) << "the budget is per boolean";
}

TEST(Pathfinder, ACancelledOperationChangesNothing) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSquares)));
  const std::string before = *m.serializeMaster();
  {
    kb::CancelToken token;
    token.cancel();
    kb::CancelScope scope(token);
    EXPECT_EQ(m.masterPathfinder({"1", "2"}, std::string("unite")), Keys{});
    EXPECT_EQ(m.masterPathfinderEx({"1", "2"}, std::string("divide")), Keys{});
    EXPECT_EQ(m.masterOffsetPath({"1", "2"}, 5, std::string("round")), Keys{});
  }
  test::expect_undo_step(m, before, nullptr);
  EXPECT_EQ(m.masterPathfinder({"1", "2"}, std::string("unite")).size(), 1u) << "outside the scope";
}

TEST(Pathfinder, UniteOfRectAndPathReplacesTheTopmostAndIsOneStep) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSquares)));
  const std::string before = *m.serializeMaster();
  const PathData want = svgscene::path_boolean(world_shape(m, "r1"), world_shape(m, "r2"), svgscene::kBoolUnion,
                                               false, false);
  // r2 is a rect, so it is replaced by a new path carrying its paint.
  const Keys keys = m.masterPathfinder({"2", "1", "2"}, std::string("unite"));
  ASSERT_EQ(keys.size(), 1u);
  const svgscene::Node* res = element_by_key(m, keys[0]);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(attr_names(*res),
            (std::vector<std::string>{"fill", "id", "d", "fill-rule", "style", "data-norv-nid"}));
  EXPECT_EQ(svgscene::get_attr(*res, "fill"), "#00f");
  EXPECT_EQ(svgscene::get_attr(*res, "id"), "svg_1");
  EXPECT_EQ(svgscene::get_attr(*res, "style"), "pointer-events:inherit");
  EXPECT_NE(keys[0], "2");
  EXPECT_LT(mismatch(world_shape(m, *res), want), 1.0);
  EXPECT_NEAR(sampled_area(world_shape(m, *res), true), 17500, 20);
  EXPECT_EQ(layer_ids(m), (std::vector<std::string>{"svg_1", "p3"}));
  EXPECT_EQ(m.masterSelectionNids(), keys);
  test::expect_undo_step(m, before, "Pathfinder unite");
}

TEST(Pathfinder, SubtractKeepsABottomPathElementAndSubtractBackWorksTopDown) {
  // p3 is below r2 here: subtract keeps p3 (its id, key and other
  // attributes) with the difference as its outline.
  const std::string fixture =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">"
      "<path id=\"p\" data-norv-nid=\"1\" d=\"M0 0 L100 0 L100 100 L0 100 Z\" fill=\"#f00\" class=\"k\"/>"
      "<rect id=\"a\" data-norv-nid=\"2\" x=\"50\" y=\"0\" width=\"100\" height=\"50\"/>"
      "<rect id=\"b\" data-norv-nid=\"3\" x=\"0\" y=\"80\" width=\"10\" height=\"10\"/>"
      "</g></svg>";
  {
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(fixture));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(m.masterPathfinder({"3", "1", "2"}, std::string("subtract")), Keys{"1"});
    EXPECT_EQ(layer_ids(m), std::vector<std::string>{"p"});
    EXPECT_EQ(master_attr(m, "p", "fill-rule"), "evenodd");
    EXPECT_EQ(master_attr(m, "p", "class"), "k");
    EXPECT_NEAR(sampled_area(world_shape(m, "p"), true), 10000 - 2500 - 100, 10);
    test::expect_undo_step(m, before, "Pathfinder subtract");
  }
  {
    // Topmost b minus a minus p: b lies inside p, so nothing is left and the
    // call is refused without a step.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(fixture));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(m.masterPathfinder({"1", "2", "3"}, std::string("subtract_back")), Keys{});
    test::expect_undo_step(m, before, nullptr);
  }
  {
    // Topmost a minus p: what of a lies right of p.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(fixture));
    const std::string before = *m.serializeMaster();
    const Keys keys = m.masterPathfinder({"1", "2"}, std::string("subtract_back"));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NEAR(sampled_area(world_shape(m, *element_by_key(m, keys[0])), true), 2500, 10);
    EXPECT_EQ(layer_ids(m), (std::vector<std::string>{"svg_1", "b"}));
    test::expect_undo_step(m, before, "Pathfinder subtract_back");
  }
}

TEST(Pathfinder, IntersectAndExcludeCoverTheRightArea) {
  struct Case {
    const char* op;
    double area;
  };
  for (const Case& c : {Case{"intersect", 2500}, Case{"exclude", 15000}}) {
    SCOPED_TRACE(c.op);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kSquares)));
    const std::string before = *m.serializeMaster();
    const Keys keys = m.masterPathfinder({"1", "2"}, std::string(c.op));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NEAR(sampled_area(world_shape(m, *element_by_key(m, keys[0])), true), c.area, 20);
    test::expect_undo_step(m, before, (std::string("Pathfinder ") + c.op).c_str());
  }
}

TEST(Pathfinder, TransformedOperandsLandWhereTheyWereDrawn) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTransformed)));
  const std::string before = *m.serializeMaster();
  PathData want = svgscene::path_boolean(world_shape(m, "r"), world_shape(m, "e"), svgscene::kBoolUnion, false, false);
  want = svgscene::path_boolean(want, world_shape(m, "p"), svgscene::kBoolUnion, false, false);
  const double area = sampled_area(want, false);
  ASSERT_GT(area, 1000);
  // Three operands: the ellipse is not the topmost, the path is; it keeps
  // its element and the parent's scale.
  const Keys keys = m.masterPathfinder({"1", "2", "3"}, std::string("unite"));
  ASSERT_EQ(keys, Keys{"3"});
  EXPECT_LT(mismatch(world_shape(m, "p"), want), area * 0.01);
  test::expect_undo_step(m, before, "Pathfinder unite");

  // Two operands with the ellipse on top: the new path takes its transform
  // and paint, not its class, and lies where both were drawn.
  NorvSkiaModel m2;
  ASSERT_TRUE(m2.loadMasterSVG(std::string(kTransformed)));
  const std::string before2 = *m2.serializeMaster();
  const PathData want2 =
      svgscene::path_boolean(world_shape(m2, "r"), world_shape(m2, "e"), svgscene::kBoolUnion, false, false);
  const Keys k2 = m2.masterPathfinder({"1", "2"}, std::string("unite"));
  ASSERT_EQ(k2.size(), 1u);
  const svgscene::Node* res = element_by_key(m2, k2[0]);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(svgscene::get_attr(*res, "transform"), "rotate(-20) scale(1.5)");
  EXPECT_EQ(svgscene::get_attr(*res, "stroke"), "#123");
  EXPECT_EQ(svgscene::get_attr(*res, "class"), "");
  EXPECT_LT(mismatch(world_shape(m2, *res), want2), sampled_area(want2) * 0.01);
  test::expect_undo_step(m2, before2, "Pathfinder unite");
}

TEST(Pathfinder, GroupsExpandAndContributeFilledAndStrokedAreas) {
  {
    // One group with two boolable children stands for them.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kGroups)));
    const std::string before = *m.serializeMaster();
    const Keys keys = m.masterPathfinder({"1"}, std::string("unite"));
    ASSERT_EQ(keys.size(), 1u);
    // a (a rect, alone: its stroke is not part of it) and b: 200.
    EXPECT_NEAR(sampled_area(world_shape(m, *element_by_key(m, keys[0])), true), 200, 2);
    EXPECT_EQ(element(m, "a"), nullptr);
    EXPECT_NE(element(m, "g1"), nullptr);
    test::expect_undo_step(m, before, "Pathfinder unite");
  }
  {
    // The group as an operand: a's stroke area counts (14 x 14), the hidden
    // child of g3 and its text add nothing; the group passes on the paint
    // of its first shape.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kGroups)));
    const std::string before = *m.serializeMaster();
    const Keys keys = m.masterPathfinder({"1", "3"}, std::string("unite"));
    ASSERT_EQ(keys.size(), 1u);
    const svgscene::Node* res = element_by_key(m, keys[0]);
    EXPECT_NEAR(sampled_area(world_shape(m, *res), true), 196 + 100 + 100, 3);
    EXPECT_EQ(svgscene::get_attr(*res, "fill"), "#321");
    test::expect_undo_step(m, before, "Pathfinder unite");
  }
  {
    // Refusals: a clipped group alone, a group with a text only, two keys
    // for one element, an unknown or differently cased operation, a text
    // operand, a missing operation.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kGroups)));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(m.masterPathfinder({"2"}, std::string("unite")), Keys{});
    EXPECT_EQ(m.masterPathfinder({"4", "4"}, std::string("unite")), Keys{});
    EXPECT_EQ(m.masterPathfinder({"1", "4"}, std::string("Unite")), Keys{});
    EXPECT_EQ(m.masterPathfinder({"1", "4"}, std::string(" unite")), Keys{});
    EXPECT_EQ(m.masterPathfinder({"4", "5"}, std::string("unite")), Keys{});
    EXPECT_EQ(m.masterPathfinder({"1", "4"}, std::nullopt), Keys{});
    EXPECT_EQ(m.masterPathfinderEx({"1", "4"}, std::string("unite")), Keys{});
    EXPECT_EQ(m.masterPathfinder({"1", "4"}, std::string("divide")), Keys{});
    test::expect_undo_step(m, before, nullptr);
  }
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterPathfinder({"1", "2"}, std::string("unite")), Keys{});
  EXPECT_EQ(empty.masterPathfinderEx({"1", "2"}, std::string("divide")), Keys{});
}

TEST(Pathfinder, AnOperandInsideAnotherIsPartOfTheOuterOne) {
  // Selecting a group and one of its children: the child counts once, as
  // part of the group, so the result is not placed inside the group that
  // is then removed (which would delete everything and answer nothing).
  const std::string fixture =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">"
      "<rect id=\"o\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>"
      "<g id=\"g\" data-norv-nid=\"2\"><rect id=\"c\" data-norv-nid=\"3\" x=\"20\" y=\"0\" width=\"10\""
      " height=\"10\" fill=\"#0f0\"/></g></g></svg>";
  for (const char* op : {"unite", "trim"}) {
    SCOPED_TRACE(op);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(fixture));
    const std::string before = *m.serializeMaster();
    const Keys keys = std::string_view(op) == "unite" ? m.masterPathfinder({"1", "3", "2"}, std::string(op))
                                                      : m.masterPathfinderEx({"1", "3", "2"}, std::string(op));
    ASSERT_FALSE(keys.empty());
    double area = 0;
    for (const std::string& k : keys) {
      const svgscene::Node* n = element_by_key(m, k);
      ASSERT_NE(n, nullptr);
      area += sampled_area(world_shape(m, *n), true);
    }
    EXPECT_NEAR(area, 200, 2);
    EXPECT_EQ(element(m, "g"), nullptr);
    test::expect_undo_step(m, before, (std::string("Pathfinder ") + op).c_str());
  }
}

TEST(Pathfinder, DeeplyNestedGroupOperand) {
  // A group whose shape lies far down a chain of groups: its outline and
  // paint are found through the whole chain. (Loading such a document takes
  // time that grows with the square of the depth, which keeps the chain
  // short here.)
  constexpr int kDepth = 1000;
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">"
      "<rect id=\"o\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>"
      "<g id=\"top\" data-norv-nid=\"2\">";
  for (int i = 0; i < kDepth; ++i) svg += "<g>";
  svg += "<rect x=\"20\" y=\"0\" width=\"10\" height=\"10\" fill=\"#0f0\"/>";
  for (int i = 0; i < kDepth; ++i) svg += "</g>";
  svg += "</g></g></svg>";
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(svg));
  const Keys keys = m.masterPathfinder({"1", "2"}, std::string("unite"));
  ASSERT_EQ(keys.size(), 1u);
  const svgscene::Node* res = element_by_key(m, keys[0]);
  EXPECT_NEAR(sampled_area(world_shape(m, *res), true), 200, 2);
  EXPECT_EQ(svgscene::get_attr(*res, "fill"), "#0f0");
  ASSERT_TRUE(m.undo());
  pathfinder_ops_scene_of(m).selection_ = {element(m, "top")->nid};
  EXPECT_EQ(m.masterPathfinderOperands().dump(), R"({"total":1,"boolable":1,"expanded":0})");
}

TEST(Pathfinder, DivideGivesThreePiecesBelowTheirOperands) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSquares)));
  const std::string before = *m.serializeMaster();
  EXPECT_EQ(m.masterPathfinderEx({"1", "2", "3"}, std::string("divide")), Keys{});
  const Keys keys = m.masterPathfinderEx({"2", "1"}, std::string("divide"));
  ASSERT_EQ(keys.size(), 3u);
  const double areas[] = {7500, 7500, 2500};
  const char* fills[] = {"#f00", "#00f", "#00f"};
  for (std::size_t i = 0; i < 3; ++i) {
    const svgscene::Node* n = element_by_key(m, keys[i]);
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(sampled_area(world_shape(m, *n), true), areas[i], 10) << i;
    EXPECT_EQ(svgscene::get_attr(*n, "fill"), fills[i]) << i;
  }
  // Strokes stay on divided pieces.
  EXPECT_EQ(svgscene::get_attr(*element_by_key(m, keys[0]), "stroke-width"), "2");
  EXPECT_EQ(attr_names(*element_by_key(m, keys[1])),
            (std::vector<std::string>{"fill", "id", "d", "fill-rule", "style", "data-norv-nid"}));
  EXPECT_EQ(layer_ids(m), (std::vector<std::string>{"svg_1", "svg_2", "svg_3", "p3"}));
  EXPECT_EQ(m.masterSelectionNids(), keys);
  test::expect_undo_step(m, before, "Pathfinder divide");
}

TEST(Pathfinder, CropTrimAndMerge) {
  struct Case {
    const char* op;
    Keys keys;
    std::vector<double> areas;
    std::vector<const char*> fills;
    bool stroke;  // the first piece keeps "stroke" and "stroke-width"
    std::vector<std::string> layer;
  };
  const Case cases[] = {
      // The topmost crops; r1's part inside r2 keeps r1's paint and stroke.
      {"crop", {"1", "2"}, {2500}, {"#f00"}, true, {"svg_1", "p3"}},
      // r1 under r2 and p3, r2 under p3, p3 whole; strokes dropped.
      {"trim", {"1", "2", "3"}, {7500, 9700, 3600}, {"#f00", "#00f", "#f00"}, false, {"svg_1", "svg_2", "svg_3"}},
      // The red pieces of r1 and p3 become one element where r1 was.
      {"merge", {"1", "2", "3"}, {7500 + 3600, 9700}, {"#f00", "#00f"}, false, {"svg_1", "svg_2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kSquares)));
    const std::string before = *m.serializeMaster();
    const Keys keys = m.masterPathfinderEx(c.keys, std::string(c.op));
    ASSERT_EQ(keys.size(), c.areas.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const svgscene::Node* n = element_by_key(m, keys[i]);
      ASSERT_NE(n, nullptr);
      EXPECT_NEAR(sampled_area(world_shape(m, *n), true), c.areas[i], 10) << i;
      EXPECT_EQ(svgscene::get_attr(*n, "fill"), c.fills[i]) << i;
    }
    const svgscene::Node* first = element_by_key(m, keys[0]);
    EXPECT_EQ(svgscene::get_attr(*first, "stroke").empty(), !c.stroke);
    EXPECT_EQ(svgscene::get_attr(*first, "stroke-width").empty(), !c.stroke);
    EXPECT_EQ(svgscene::get_attr(*first, "stroke-dasharray"), "4 2");
    EXPECT_EQ(layer_ids(m), c.layer);
    test::expect_undo_step(m, before, (std::string("Pathfinder ") + c.op).c_str());
  }
}

TEST(Pathfinder, PiecesUnderAScaledParentStayInPlace) {
  // The piece of p (under a scale(2) group) is written in the group's own
  // coordinates, without a transform of its own.
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kTransformed)));
  const std::string before = *m.serializeMaster();
  // The path is topmost, so its piece is all of it; the ellipse's piece is
  // what the path does not cover.
  const PathData want = world_shape(m, "p");
  const PathData want_e =
      svgscene::path_boolean(world_shape(m, "e"), want, svgscene::kBoolMinus, false, false);
  const Keys keys = m.masterPathfinderEx({"2", "3"}, std::string("trim"));
  ASSERT_EQ(keys.size(), 2u);
  const svgscene::Node* piece = element_by_key(m, keys[1]);
  EXPECT_EQ(svgscene::get_attr(*piece, "transform"), "");
  EXPECT_EQ(layer_ids(m, "S"), std::vector<std::string>{svgscene::get_attr(*piece, "id")});
  EXPECT_LT(mismatch(world_shape(m, *piece), want), 2.0);
  EXPECT_LT(mismatch(world_shape(m, *element_by_key(m, keys[0])), want_e), sampled_area(want_e) * 0.01);
  test::expect_undo_step(m, before, "Pathfinder trim");
}

TEST(Pathfinder, OperandCountsOfTheSelection) {
  NorvSkiaModel m;
  const auto counts = [&] { return m.masterPathfinderOperands().dump(); };
  EXPECT_EQ(counts(), R"({"total":0,"boolable":0,"expanded":0})");
  ASSERT_TRUE(m.loadMasterSVG(std::string(kGroups)));
  svgscene::Scene& s = pathfinder_ops_scene_of(m);
  const auto nid = [&](std::string_view id) { return element(m, id)->nid; };
  struct Case {
    std::vector<std::uint64_t> selection;
    const char* want;
  };
  const Case cases[] = {
      {{}, R"({"total":0,"boolable":0,"expanded":0})"},
      {{nid("g1")}, R"({"total":2,"boolable":2,"expanded":1})"},
      {{nid("g2")}, R"({"total":1,"boolable":1,"expanded":0})"},
      {{nid("g3")}, R"({"total":1,"boolable":1,"expanded":0})"},
      // The unkeyed child "a" is no candidate; the text has no geometry.
      {{nid("s"), nid("a"), nid("t"), 987654}, R"({"total":2,"boolable":1,"expanded":0})"},
  };
  for (const Case& c : cases) {
    s.selection_ = c.selection;
    EXPECT_EQ(counts(), c.want);
  }
  EXPECT_FALSE(m.canUndo());
}

TEST(Pathfinder, ReplayRows) {
  test::expect_replay_rows(kSquares, {
                                         {R"({"op":"masterPathfinder:op:","args":[["1","2"],"unite"]})", R"(["4"])", true},
                                         {R"({"op":"masterPathfinder:op:","args":[["1","2"],"nope"]})", "[]", false},
                                         {R"({"op":"masterPathfinder:op:","args":[["1"],5]})", "null", false},
                                         {R"({"op":"masterPathfinderEx:op:","args":[["1","2"],"divide"]})",
                                          R"(["4","5","6"])", true},
                                         {R"({"op":"masterPathfinderOperands"})",
                                          R"({"total":0,"boolable":0,"expanded":0})", false},
                                     });
}

}  // namespace
}  // namespace vectormodel
