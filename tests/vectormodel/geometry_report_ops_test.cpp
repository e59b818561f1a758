// Geometry reports: the selection's ink box, how far strokes reach beyond
// the geometry, the rounded layer boxes without the guides, and the
// variation axes of the test fonts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using GeometryReportOpsJson = nlohmann::json;

// Parsed report, null when absent.
GeometryReportOpsJson parsed(const std::optional<std::string>& text) { return text ? GeometryReportOpsJson::parse(*text) : GeometryReportOpsJson(); }

// The elements c and i share one geometry and differ only in stroke alignment, so a difference
// between their reports comes from the stroke. The start of r at 0.125 lies halfway between two
// hundredths and tests the rounding. The guide line is over 200000 units long and would swamp a
// box that counted it.
constexpr const char* kGeometryReportOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"300\">"
    "<g id=\"L\"><title>L</title>"
    "<rect id=\"c\" data-norv-nid=\"1\" x=\"10\" y=\"20\" width=\"100\" height=\"50\" stroke=\"#000\""
    " stroke-width=\"4\"/>"
    "<rect id=\"i\" data-norv-nid=\"2\" x=\"10\" y=\"20\" width=\"100\" height=\"50\" stroke=\"#000\""
    " stroke-width=\"4\" data-norv-stroke-align=\"inside\"/>"
    "<g id=\"grp\" data-norv-nid=\"3\"><rect id=\"r\" x=\"0.125\" y=\"10.125\" width=\"1\" height=\"2\"/></g>"
    "<g id=\"empty\" data-norv-nid=\"4\"/>"
    "<rect id=\"flat\" x=\"0\" y=\"0\" width=\"5\" height=\"0\"/>"
    "</g>"
    "<g id=\"norv_guides_layer\" data-norv-guides-layer=\"1\"><title>Guides</title>"
    "<line id=\"gd\" data-norv-guide=\"h\" x1=\"-100000\" y1=\"5\" x2=\"100300\" y2=\"5\"/></g>"
    "</svg>";

TEST(GeometryReportOps, PageBoxAndInkHalo) {
  NorvSkiaModel m;
  EXPECT_EQ(m.masterSelectionPageBox({"1"}), std::nullopt);  // no document
  ASSERT_TRUE(m.loadMasterSVG(std::string(kGeometryReportOpsFixture)));
  // A centred stroke of width 4 reaches 2 beyond the geometry on each side: x 10-2=8, y 20-2=18, w
  // 100+4=104, h 50+4=54.
  EXPECT_EQ(parsed(m.masterSelectionPageBox({"1"})), GeometryReportOpsJson::parse(R"({"x":8,"y":18,"w":104,"h":54})"));
  EXPECT_EQ(parsed(m.masterSelectionInkHalo({"1"})), GeometryReportOpsJson::parse(R"({"l":2,"t":2,"r":2,"b":2})"));
  EXPECT_EQ(parsed(m.masterSelectionPageBox({"2"})), GeometryReportOpsJson::parse(R"({"x":10,"y":20,"w":100,"h":50})"));
  // An inside stroke adds nothing outside the outline, yet the halo is reported as four zeros.
  // Having no value is kept for ids that match nothing, as below.
  EXPECT_EQ(parsed(m.masterSelectionInkHalo({"2"})), GeometryReportOpsJson::parse(R"({"l":0,"t":0,"r":0,"b":0})"));
  // Both together: the union of the boxes.
  EXPECT_EQ(parsed(m.masterSelectionPageBox({"2", "1"})), GeometryReportOpsJson::parse(R"({"x":8,"y":18,"w":104,"h":54})"));
  EXPECT_EQ(m.masterSelectionPageBox({"9"}), std::nullopt);
  EXPECT_EQ(m.masterSelectionInkHalo({"9"}), std::nullopt);
  // A group's own box is empty (its children are not its geometry).
  EXPECT_EQ(m.masterSelectionPageBox({"4"}), std::nullopt);
  // The reports only read the document, so the history is still empty after all of these calls.
  EXPECT_FALSE(m.canUndo());
}

TEST(GeometryReportOps, LayerBoxes) {
  NorvSkiaModel m;
  EXPECT_EQ(m.masterLayerBBoxesJSON(), std::nullopt);
  ASSERT_TRUE(m.loadMasterSVG(std::string(kGeometryReportOpsFixture)));
  // The report is one object keyed by element id, each value an array in the order x, y, width,
  // height.
  const GeometryReportOpsJson boxes = parsed(m.masterLayerBBoxesJSON());
  ASSERT_TRUE(boxes.is_object());
  EXPECT_EQ(boxes["c"], GeometryReportOpsJson::parse("[8,18,104,54]"));
  // Both 0.125 and 10.125 are exact in binary, so they are real ties: 0.13 and 10.13 here, where
  // rounding halves to even would give 0.12 and 10.12.
  EXPECT_EQ(boxes["r"], GeometryReportOpsJson::parse("[0.13,10.13,1,2]"));  // halves away from zero
  // Unlike the page box, this report gives a group the box of its children, so grp repeats the
  // numbers of r.
  EXPECT_EQ(boxes["grp"], GeometryReportOpsJson::parse("[0.13,10.13,1,2]"));
  EXPECT_TRUE(boxes.contains("L"));
  EXPECT_FALSE(boxes.contains("empty"));
  EXPECT_FALSE(boxes.contains("flat"));  // no height
  // The layer and the line inside it are checked apart, because leaving out the layer's key alone
  // would still let the line through.
  EXPECT_FALSE(boxes.contains("norv_guides_layer"));
  EXPECT_FALSE(boxes.contains("gd"));
}

TEST(GeometryReportOps, FontAxes) {
  EXPECT_TRUE(NorvSkiaModel::fontVariationAxes(std::string()).empty());
  EXPECT_TRUE(NorvSkiaModel::fontVariationAxes(std::nullopt).empty());
  EXPECT_TRUE(NorvSkiaModel::fontVariationAxes(std::string("DejaVu Sans")).empty());
  const std::vector<Dict> axes = NorvSkiaModel::fontVariationAxes(std::string("Inter"));
  ASSERT_FALSE(axes.empty());
  bool weight = false;
  for (const Dict& axis : axes) {
    // An OpenType axis tag is exactly four bytes long.
    ASSERT_EQ(axis["tag"].get<std::string>().size(), 4u);
    EXPECT_LE(axis["min"].get<double>(), axis["def"].get<double>());
    EXPECT_LE(axis["def"].get<double>(), axis["max"].get<double>());
    EXPECT_TRUE(axis["hidden"].is_boolean());
    // The font may list other axes as well, so the flag records that weight was met. Without it a
    // list lacking wght would pass the loop unnoticed.
    if (axis["tag"] == "wght") {
      weight = true;
      EXPECT_EQ(axis["min"], 100.0);
      EXPECT_EQ(axis["max"], 900.0);
    }
  }
  EXPECT_TRUE(weight);
}

TEST(GeometryReportOps, ReplayRows) {
  // The page box is itself JSON text, so its expected result is a quoted string with escaped
  // quotes and numbers printed as 10.0. The halo row passes the id as the number 1 instead of
  // text; it selects nothing and gives null, although object 1 has a halo.
  test::expect_replay_rows(kGeometryReportOpsFixture, {
                                         {R"({"op":"masterSelectionPageBox:","args":[["2"]]})",
                                          R"("{\"x\":10.0,\"y\":20.0,\"w\":100.0,\"h\":50.0}")", false},
                                         {R"({"op":"masterSelectionInkHalo:","args":[[1]]})", "null", false},
                                         {R"({"op":"fontVariationAxes:","args":[""]})", "[]", false},
                                     });
}

}  // namespace
}  // namespace vectormodel
