// Rasterize: the plan's box covers the objects' ink and filter effects plus
// one unit, its SVG keeps only the objects, the groups holding them and the
// definitions; replacing puts one image where the topmost object was, as one
// step "Rasterize" that undo reverses exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/structure/layers.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using RasterPlanOpsJson = nlohmann::ordered_json;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The rect "target" (key 1) sits in group g1 inside layer L1; the circle in
// g1, the rect in L1 and the whole of L2 are other objects.
constexpr const char* kDocument =
    "<?xml version=\"1.0\"?>\n<!-- head -->\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" x=\"3\" y=\"4\" style=\"a:b\">"
    "<defs id=\"d\"><filter id=\"blur\"><feGaussianBlur stdDeviation=\"2\"/></filter>"
    "<filter id=\"blur24\"><feGaussianBlur stdDeviation=\"2 4\"/></filter>"
    "<filter id=\"shadow\"><feDropShadow/></filter></defs>"
    "<g id=\"L1\"><title>L1</title><desc>keep me</desc>"
    "<g id=\"g1\" data-norv-nid=\"10\"><style>.k{}</style>"
    "<rect id=\"target\" data-norv-nid=\"1\" x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>"
    "<!-- note --><circle id=\"other1\" data-norv-nid=\"2\" cx=\"100\" cy=\"100\" r=\"5\"/></g>"
    "<rect id=\"other2\" data-norv-nid=\"3\" x=\"150\" y=\"150\" width=\"5\" height=\"5\"/>"
    "<rect id=\"blurred\" data-norv-nid=\"4\" x=\"10\" y=\"20\" width=\"30\" height=\"40\" filter=\"url(#blur)\"/>"
    "<rect id=\"blurred24\" data-norv-nid=\"5\" x=\"10\" y=\"20\" width=\"30\" height=\"40\""
    " style=\"fill:red; filter: url(#blur24)\"/>"
    "<rect id=\"shadowed\" data-norv-nid=\"6\" x=\"10\" y=\"20\" width=\"30\" height=\"40\" filter=\"url(#shadow)\"/>"
    "<rect id=\"badref\" data-norv-nid=\"7\" x=\"10\" y=\"20\" width=\"30\" height=\"40\" filter=\"url(#d)\"/>"
    "<g id=\"empty\" data-norv-nid=\"8\"/>"
    "</g>"
    "<g id=\"L2\"><title>L2</title><rect id=\"other3\" data-norv-nid=\"9\" width=\"1\" height=\"1\"/></g>"
    "</svg>";

RasterPlanOpsJson plan_of(NorvSkiaModel& m, const Keys& keys) {
  const std::optional<Dict> plan = m.masterRasterizePlan(keys);
  return plan ? RasterPlanOpsJson(*plan) : RasterPlanOpsJson();
}

TEST(RasterPlanOps, PlanOfOneRect) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kDocument)));
  const std::string before = *m.serializeMaster();
  const RasterPlanOpsJson plan = plan_of(m, {"1"});
  ASSERT_TRUE(plan.is_object());
  EXPECT_EQ(plan["x"], 9);
  EXPECT_EQ(plan["y"], 19);
  EXPECT_EQ(plan["width"], 32);
  EXPECT_EQ(plan["height"], 42);
  const std::string svg = plan["svg"].get<std::string>();
  EXPECT_TRUE(contains(svg, "<?xml version=\"1.0\"?>\n<!-- head -->")) << svg;
  EXPECT_TRUE(contains(svg, "width=\"32\" height=\"42\"")) << svg;
  EXPECT_TRUE(contains(svg, "viewBox=\"9 19 32 42\"")) << svg;
  EXPECT_TRUE(contains(svg, "xmlns:xlink=\"http://www.w3.org/1999/xlink\"")) << svg;
  EXPECT_TRUE(contains(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg;  // kept as it was
  for (const char* kept : {"id=\"target\"", "id=\"g1\"", "id=\"L1\"", "<title>L1</title>", "<desc>keep me</desc>",
                           "<style>.k{}</style>", "<!-- note -->", "id=\"blur\""})
    EXPECT_TRUE(contains(svg, kept)) << kept;
  for (const char* dropped : {"other1", "other2", "other3", "L2", "blurred", " x=\"3\"", " y=\"4\"", "a:b"})
    EXPECT_FALSE(contains(svg, dropped)) << dropped;
  // The pruned copy reads back as a document.
  EXPECT_TRUE(svgscene::parse_document(svg).root.children.size() >= 1);
  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
}

TEST(RasterPlanOps, FilterReachAndFallbacks) {
  struct Case {
    const char* key;
    double x, y, width, height;
  };
  // Box 10,20 - 40,60; the filter region (-10 %, 120 %) is 7,16 - 43,64.
  const Case cases[] = {
      {"4", 3, 13, 44, 54},  // blur 2: 6 on each side beats the region
      {"5", 3, 7, 44, 66},   // blur 2 4: 6 across, 12 down
      {"6", 1, 11, 48, 58},  // a drop shadow without attributes: 3*2 + 2 = 8
      {"7", 9, 19, 32, 42},  // names no filter: only the rect
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kDocument)));
    const RasterPlanOpsJson plan = plan_of(m, {c.key});
    ASSERT_TRUE(plan.is_object());
    EXPECT_EQ(plan["x"], c.x);
    EXPECT_EQ(plan["y"], c.y);
    EXPECT_EQ(plan["width"], c.width);
    EXPECT_EQ(plan["height"], c.height);
  }
}

TEST(RasterPlanOps, NothingMeasurableCoversThePage) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kDocument)));
  RasterPlanOpsJson plan = plan_of(m, {"8"});
  EXPECT_EQ(plan["x"], -1);
  EXPECT_EQ(plan["width"], 202);
  EXPECT_EQ(plan["height"], 202);
  EXPECT_TRUE(plan_of(m, {"99"}).is_null());
  EXPECT_TRUE(plan_of(m, {}).is_null());

  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"x\"><g><title>L</title>"
      "<g id=\"e\" data-norv-nid=\"1\"/></g></svg>")));
  plan = plan_of(m, {"1"});
  EXPECT_EQ(plan["width"], 614);
  EXPECT_EQ(plan["height"], 794);
  const std::string svg = plan["svg"].get<std::string>();
  EXPECT_TRUE(contains(svg, "xmlns:xlink=\"x\"")) << svg;  // an existing declaration stays
  EXPECT_FALSE(contains(svg, "http://www.w3.org/1999/xlink")) << svg;

  // A page in points shows its 96-per-inch box: 96pt x 48pt is 128 x 64.
  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96pt\" height=\"48pt\"><g><title>L</title>"
      "<g id=\"e\" data-norv-nid=\"1\"/></g></svg>")));
  plan = plan_of(m, {"1"});
  EXPECT_EQ(plan["width"], 130);
  EXPECT_EQ(plan["height"], 66);

  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\"><g><title>L</title>"
      "<g id=\"e\" data-norv-nid=\"1\"/></g></svg>")));
  EXPECT_TRUE(plan_of(m, {"1"}).is_null());
}

// Three objects, the second in another group: the image lands in the parent
// of the last one at its place, and all three go.
constexpr const char* kReplace =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
    "<g id=\"L\"><title>L</title>"
    "<rect id=\"a\" data-norv-nid=\"1\" width=\"1\" height=\"1\"/>"
    "<g id=\"ga\" data-norv-nid=\"5\"><rect id=\"b\" data-norv-nid=\"2\" width=\"1\" height=\"1\"/>"
    "<rect id=\"bb\" data-norv-nid=\"6\" width=\"1\" height=\"1\"/></g>"
    "<rect id=\"keep\" data-norv-nid=\"3\" width=\"1\" height=\"1\"/>"
    "<rect id=\"c\" data-norv-nid=\"4\" width=\"1\" height=\"1\"/>"
    "<rect id=\"top\" data-norv-nid=\"7\" width=\"1\" height=\"1\"/>"
    "</g></svg>";

std::vector<std::string> child_ids(NorvSkiaModel& m, std::string_view parent) {
  std::vector<std::string> out;
  const svgscene::Node* p = norv_element_by_id(detail::ModelFrame::master(m)->root(), parent);
  if (p == nullptr) return out;
  for (const svgscene::Node& c : p->children)
    if (c.is_element()) out.push_back(svgscene::get_attr(c, "id"));
  return out;
}

TEST(RasterPlanOps, ReplaceByImage) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kReplace)));
  const std::string before = *m.serializeMaster();
  const Keys result = m.masterReplaceSelectionWithImage({"2", "4", "1"}, "data:image/png;base64,AA==", 9, 19, 32, 42);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0], "8");  // one above the largest key
  const std::vector<std::string> ids = child_ids(m, "L");
  ASSERT_EQ(ids.size(), 5u);  // title, ga, keep, image, top
  EXPECT_EQ(child_ids(m, "ga"), (std::vector<std::string>{"bb"}));
  const svgscene::Node* image = norv_element_by_id(detail::ModelFrame::master(m)->root(), ids[3]);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name, "image");
  std::string attrs;
  for (const svgscene::Attr& a : image->attrs) attrs += a.name + "=" + a.value + ";";
  EXPECT_EQ(attrs, "x=9;y=19;width=32;height=42;id=" + ids[3] +
                       ";style=pointer-events:inherit;preserveAspectRatio=none;xlink:href=data:image/png;base64,AA==;"
                       "data-norv-nid=8;");
  EXPECT_EQ(m.masterSelectionNids(), (Keys{"8"}));
  test::expect_undo_step(m, before, "Rasterize", /*check_redo=*/false);
}

TEST(RasterPlanOps, ReplaceRefusalsAndNesting) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kReplace)));
  const std::string before = *m.serializeMaster();
  EXPECT_TRUE(m.masterReplaceSelectionWithImage({"1"}, "x.png", 0, 0, 0, 5).empty());
  EXPECT_TRUE(m.masterReplaceSelectionWithImage({"1"}, "", 0, 0, 5, 5).empty());
  EXPECT_TRUE(m.masterReplaceSelectionWithImage({"1"}, std::nullopt, 0, 0, 5, 5).empty());
  EXPECT_TRUE(m.masterReplaceSelectionWithImage({"1"}, "x.png", 0, 0, std::nan(""), 5).empty());
  EXPECT_TRUE(m.masterReplaceSelectionWithImage({"99"}, "x.png", 0, 0, 5, 5).empty());
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(*m.serializeMaster(), before);

  // A group and an object inside it: the image takes the group's place
  // instead of going away with it.
  const Keys result = m.masterReplaceSelectionWithImage({"5", "6"}, "x.png", 0, 0, 5, 5);
  ASSERT_EQ(result.size(), 1u);
  const std::vector<std::string> ids = child_ids(m, "L");
  ASSERT_EQ(ids.size(), 6u);  // title, a, image, keep, c, top
  EXPECT_EQ(ids[1], "a");
  EXPECT_EQ(ids[3], "keep");
  test::expect_undo_step(m, before, "Rasterize", /*check_redo=*/false);
}

TEST(RasterPlanOps, ReplayRows) {
  test::expect_replay_rows(
      kReplace,
      {
          {R"({"op":"masterReplaceSelectionWithImage:href:x:y:width:height:","args":[["1"],"x.png",0,0,0,5]})", "[]",
           false},
          {R"({"op":"masterReplaceSelectionWithImage:href:x:y:width:height:","args":[["1"],"x.png",0,0,"5",5]})",
           "null", false},
          {R"({"op":"masterRasterizePlan:","args":[[1]]})", "null", false},
      });
}

}  // namespace
}  // namespace vectormodel
