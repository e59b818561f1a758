// Mesh gradients of the master model: grid clamping, corner lists of the
// right and wrong shape, the report, the seed colour and corner edits, each
// edit one undo step; the replay rows reach every operation.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/vectormodel/model_test_util.h"
#include "util/klogger.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

using replay::Json;

// The operations address these elements by data-norv-nid ("1"), while test::master_attr uses the
// id ("a"). Each element is a separate case: a fill attribute, a fill inside style with extra
// spaces, a style property that merely ends in "fill", an empty group, a line without height and a
// fill of none.
constexpr const char* kMeshOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs id=\"defs\"/>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"a\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#202020\"/>\n"
    "<rect id=\"s\" data-norv-nid=\"2\" width=\"10\" height=\"10\" style=\"stroke:#111; fill:  #abcdef  ;x:1\"/>\n"
    "<rect id=\"h\" data-norv-nid=\"3\" width=\"10\" height=\"10\" style=\"mesh-fill:#123456\"/>\n"
    "<g id=\"g\" data-norv-nid=\"4\"/>\n"
    "<line id=\"l\" data-norv-nid=\"5\" x1=\"0\" y1=\"0\" x2=\"5\" y2=\"0\" stroke=\"#00FF00\"/>\n"
    "<rect id=\"n\" data-norv-nid=\"6\" width=\"10\" height=\"10\" fill=\"none\"/>\n"
    "</g></svg>";

// Takes counts of corners, not patches: a mesh of R by C patches needs R+1 rows of C+1 entries.
// The opacity of 0.5 differs from the default of 1.0, so a test can tell whether the given value
// was used.
Json corner_rows(int rows, int cols, const char* color) {
  Json grid = Json::array();
  for (int r = 0; r < rows; ++r) {
    Json row = Json::array();
    for (int c = 0; c < cols; ++c) row.push_back(Json{{"color", color}, {"opacity", 0.5}});
    grid.push_back(row);
  }
  return grid;
}

TEST(MeshOps, ApplyClampsGridReadsCornersAndReportsBack) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kMeshOpsFixture));
  const std::string before = *m.serializeMaster();
  // Rows 0 and cols 25 make a 1 x 20 mesh: 2 rows of 21 corners; one entry
  // without "color" gets the default grey at full opacity.
  Json colors = corner_rows(2, 21, "#ff0000");
  // The entry is emptied, not removed, so the row keeps its 21 corners and the list still has the
  // right shape.
  colors[1][3] = Json::object();
  ASSERT_TRUE(m.masterApplyMesh({"1"}, std::string("fill"), 0, 25, colors));
  const std::optional<std::string> fill = test::master_attr(m, "a", "fill");
  ASSERT_TRUE(fill.has_value());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // flat #202020 has become a reference to a paint server.
  EXPECT_EQ(fill->rfind("url(#", 0), 0u);
  const Dict report = m.masterGetMesh({"1"}, std::string("fill"));
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["target"], "fill");
  EXPECT_EQ(report["type"], "bilinear");
  EXPECT_EQ(report["units"], "userSpaceOnUse");
  EXPECT_EQ(report["rows"], 1);
  EXPECT_EQ(report["cols"], 20);
  // The sizes are asserted before indexing, since a short list would make the lookups below
  // invalid. The outer index is the row, the inner one the column.
  ASSERT_EQ(report["colors"].size(), 2u);
  ASSERT_EQ(report["colors"][1].size(), 21u);
  EXPECT_EQ(report["colors"][1][3]["color"], "#808080");
  EXPECT_EQ(report["colors"][1][3]["opacity"], 1.0);
  EXPECT_EQ(report["colors"][0][0]["opacity"], 0.5);
  test::expect_undo_step(m, before, "Fill Color");
}

TEST(MeshOps, WrongShapedCornerListStillAppliesDerivedColours) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kMeshOpsFixture));
  // A 2 x 2 mesh needs three rows of three corners, and this list has only two rows. The call
  // still succeeds but ignores the list, so the first corner must not come out red.
  ASSERT_TRUE(m.masterApplyMesh({"1"}, std::string("stroke"), 2, 2, corner_rows(2, 3, "#ff0000")));
  const Dict report = m.masterGetMesh({"1"}, std::string("stroke"));
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["rows"], 2);
  EXPECT_NE(report["colors"][0][0]["color"], "#ff0000");
  EXPECT_TRUE(m.masterGetMesh({"1"}, std::string("fill")).is_null());  // flat fill
}

TEST(MeshOps, RefusalsChangeNothing) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kMeshOpsFixture));
  const std::string before = *m.serializeMaster();
  EXPECT_FALSE(m.masterApplyMesh({"1"}, std::nullopt, 2, 2, Dict()));
  EXPECT_FALSE(m.masterApplyMesh({"99"}, std::string("fill"), 2, 2, Dict()));
  EXPECT_FALSE(m.masterSetMeshCorner({"1"}, std::string("fill"), 0, 0, std::nullopt));
  EXPECT_FALSE(m.masterSetMeshCorner({"1"}, std::string("fill"), 0, 0, std::string("#fff")));  // no mesh
  EXPECT_TRUE(m.masterGetMesh({"1"}, std::nullopt).is_null());
  // One check covers all the refusals above: with a null label, none of them may have added a step
  // or altered the text.
  test::expect_undo_step(m, before, nullptr);
}

TEST(MeshOps, ARefusalsReasonIsLoggedWithTheOperation) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kMeshOpsFixture));
  // An empty group has no box to spread a mesh over.
  EXPECT_FALSE(m.masterApplyMesh({"4"}, std::string("fill"), 2, 2, Dict()));
  const auto log = ALog().retrieve_log_entries();
  ASSERT_TRUE(log.ok());
  bool told = false;
  // Both texts must occur in the same entry, which ties the reason to the operation; unrelated
  // entries in the log are ignored.
  for (const KLogEntry& e : *log)
    told = told || (e.composedMessage.find("masterApplyMesh") != std::string::npos &&
                    e.composedMessage.find("failed: no bbox") != std::string::npos);
  EXPECT_TRUE(told);
}

TEST(MeshOps, SetCornerRecoloursOneCornerKeepingItsOpacity) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kMeshOpsFixture));
  ASSERT_TRUE(m.masterApplyMesh({"1"}, std::string("fill"), 1, 1, corner_rows(2, 2, "#ff0000")));
  // Taken after the mesh is applied, so the single undo below must take back the corner edit alone
  // and leave the mesh in place.
  const std::string before = *m.serializeMaster();
  // Row 1, column 1 is the last of the four corners of a 1 x 1 mesh, so indices count corners from
  // zero.
  ASSERT_TRUE(m.masterSetMeshCorner({"1"}, std::string("fill"), 1, 1, std::string("#00ff00")));
  const Dict report = m.masterGetMesh({"1"}, std::string("fill"));
  EXPECT_EQ(report["colors"][1][1]["color"], "#00ff00");
  EXPECT_EQ(report["colors"][1][1]["opacity"], 0.5);
  EXPECT_EQ(report["colors"][0][0]["color"], "#ff0000");
  EXPECT_EQ(m.undoLabel(), "Mesh corner colour");
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), before);
}

// The seed is the element's flat fill. Element 2 shows that the spaces around a style value are
// trimmed, and element 3 that mesh-fill isn't mistaken for fill, which leaves the black default. A
// fill of none, an unknown key and an element without area give an empty string.
TEST(MeshOps, SeedFill) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kMeshOpsFixture));
  struct Case {
    Keys keys;
    const char* seed;
  } cases[] = {
      {{"1"}, "#202020"}, {{"2"}, "#abcdef"}, {{"3"}, "#000000"}, {{"4"}, ""},
      {{"5", "1"}, ""},  // only the first element counts; a line has no height
      {{"6"}, ""},        {{"99"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(m.masterMeshSeedFill(c.keys), c.seed) << c.keys.front();
  ASSERT_TRUE(m.masterApplyMesh({"1"}, std::string("fill"), 1, 1, Dict()));
  EXPECT_EQ(m.masterMeshSeedFill({"1"}), "");  // url( fill
}

// The last row expects false because element 1 has no mesh, so the one applied by the first row
// must be gone by then. Expected results are JSON text, which is why the seed colour keeps its
// quotes.
TEST(MeshOps, ReplayRowsUndoToTheExactText) {
  test::expect_replay_rows(
      kMeshOpsFixture,
      {
          {R"({"op":"masterApplyMesh:target:rows:cols:colors:","args":[["1"],"fill",2,3,null]})", "true", true},
          {R"({"op":"masterApplyMesh:target:rows:cols:colors:","args":[["1"],null,2,3,null]})", "false", false},
          {R"({"op":"masterGetMesh:target:","args":[["1"],5]})", "null", false},  // target not text
          {R"({"op":"masterMeshSeedFill:","args":[["2"]]})", "\"#abcdef\"", false},
          {R"({"op":"masterSetMeshCorner:target:row:col:css:","args":[["1"],"fill",0,0,"#fff"]})", "false", false},
      });
}

}  // namespace
}  // namespace vectormodel
