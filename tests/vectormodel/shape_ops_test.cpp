// Shape and primitive creation of the master model: the exact markup of each
// new element (attribute order, number texts, paint from the current shape
// settings), the polygon and star path data, the target layer, refusals that
// leave nothing behind, one labelled step undone to the exact text, and a
// replay row for every creator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/writer.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/shape_ops.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using svgscene::Node;

// Two layers ("Top" is the topmost that is not the guides layer) and the
// guides layer above them; ids svg_1 and svg_3 are taken.
constexpr const char* kShapeOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
    "<g id=\"L1\" data-norv-nid=\"1\"><title>Bottom</title><rect id=\"svg_1\" data-norv-nid=\"2\" width=\"1\" height=\"1\"/></g>"
    "<g id=\"L2\" data-norv-nid=\"3\"><title>Top</title><rect id=\"svg_3\" data-norv-nid=\"4\" width=\"1\" height=\"1\"/></g>"
    "<g id=\"norv_guides_layer\" data-norv-nid=\"5\"><title>Guides</title></g>"
    "</svg>";

// The tail that follows the geometry and the id in each filled shape made with the default
// settings. The key is 6 because the fixture uses 1 to 5. It ends with the closing "/>", so
// geometry, id and this text together form the whole element.
constexpr const char* kPaint =
    " fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.5\" stroke-linejoin=\"round\" stroke-linecap=\"round\""
    " style=\"pointer-events:inherit\" data-norv-nid=\"6\"/>";

// Reaches the tree through the internal frame instead of the public interface. The master is
// dereferenced unchecked, so a document must have been loaded first.
const Node& shape_ops_root_of(NorvSkiaModel& m) { return detail::ModelFrame::master(m)->root(); }

// Goes from the key text to the node number and from there to the node. Number 0 means that no
// element has the key, and the result is then null; callers that dereference it must have made
// sure of the key.
const Node* shape_ops_by_key(NorvSkiaModel& m, const std::string& key) {
  const std::uint64_t nid = norv_nid_for_key(shape_ops_root_of(m), key);
  return nid == 0 ? nullptr : svgscene::find_node(shape_ops_root_of(m), nid);
}

// The markup of the last element child of the layer with `id`.
std::string last_child_markup(NorvSkiaModel& m, const char* layer_id) {
  // New shapes are drawn on top and therefore come last in the layer. The search runs from the
  // back and steps over text nodes. A missing layer or one without elements gives an empty text,
  // which matches none of the expected markups.
  const Node* layer = norv_element_by_id(shape_ops_root_of(m), layer_id);
  if (layer == nullptr) return {};
  for (auto it = layer->children.rbegin(); it != layer->children.rend(); ++it)
    if (it->is_element()) return svgscene::serialize_node(*it);
  return {};
}

// One creation and what it should leave behind. The markup stops after the geometry attributes;
// the test appends the id and the paint, which are the same for every row.
struct Creation {
  const char* what;
  std::function<OptText(NorvSkiaModel&)> create;
  const char* markup;  // the new element, written on top of layer "Top"
  const char* label;
};

// Checks the full markup, the returned key, the new selection and the undo step. The expected id
// is svg_2, the gap between the taken svg_1 and svg_3, so ids are not simply counted on from the
// highest.
TEST(ShapeOps, ElementsAreWrittenExactly) {
  const std::string paint = kPaint;
  const std::string id = " id=\"svg_2\"";
  // Worked values: the ellipse's centre is 10+100/2=60 and 20+50/2=45. A radius of 50 on a 40 by
  // 20 rectangle is cut to 20/2=10. The triangle's corners lie at 0, 120 and 240 degrees on radius
  // 1, giving (1,0), (-0.5,0.866) and (-0.5,-0.866). The star alternates radius 2 and 1 every 60
  // degrees. In the last row r2=-1 becomes 2/2=1 and the single point is raised to 3, so the path
  // equals the star above it.
  const Creation cases[] = {
      {"rect", [](NorvSkiaModel& m) { return m.masterCreateShape(std::string("rect"), std::nullopt, 10, 20, 100, 50); },
       "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\"", "Create rect"},
      {"ellipse",
       [](NorvSkiaModel& m) { return m.masterCreateShape(std::string("ellipse"), std::nullopt, 10, 20, 100, 50); },
       "<ellipse cx=\"60\" cy=\"45\" rx=\"50\" ry=\"25\"", "Create ellipse"},
      {"capital Ellipse is a rect",
       [](NorvSkiaModel& m) { return m.masterCreateShape(std::string("Ellipse"), std::nullopt, 1.5, 0, 3, 4); },
       "<rect x=\"1.5\" y=\"0\" width=\"3\" height=\"4\"", "Create rect"},
      {"rounded kind: radius 10 whatever the size",
       [](NorvSkiaModel& m) { return m.masterCreateShape(std::string("roundedrect"), std::nullopt, 0, 0, 4, 4); },
       "<rect x=\"0\" y=\"0\" width=\"4\" height=\"4\" rx=\"10\" ry=\"10\"", "Create rounded rect"},
      {"rounded rect clamped to half the shorter side",
       [](NorvSkiaModel& m) { return m.masterCreateRoundedRect(std::nullopt, 0, 0, 40, 20, 50); },
       "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" rx=\"10\" ry=\"10\"", "Create rounded rect"},
      {"negative radius: square corners",
       [](NorvSkiaModel& m) { return m.masterCreateRoundedRect(std::nullopt, 0, 0, 40, 20, -5); },
       "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" rx=\"0\" ry=\"0\"", "Create rounded rect"},
      {"triangle", [](NorvSkiaModel& m) { return m.masterCreatePolygon(std::nullopt, 0, 0, 1, 3, 0); },
       "<path d=\"M1,0L-0.5,0.866L-0.5,-0.866Z\"", "Create polygon"},
      {"hexagon by default", [](NorvSkiaModel& m) { return m.masterCreatePolygon(std::nullopt, 0, 0, 1, 0); },
       "<path d=\"M1,0L0.5,0.866L-0.5,0.866L-1,0L-0.5,-0.866L0.5,-0.866Z\"", "Create polygon"},
      {"star", [](NorvSkiaModel& m) { return m.masterCreateStar(std::nullopt, 0, 0, 2, 1, 3, 0); },
       "<path d=\"M2,0L0.5,0.866L-1,1.732L-1,0L-1,-1.732L0.5,-0.866Z\"", "Create star"},
      {"star: r2 not above 0 is half of r1", [](NorvSkiaModel& m) { return m.masterCreateStar(std::nullopt, 0, 0, 2, -1, 1, 0); },
       "<path d=\"M2,0L0.5,0.866L-1,1.732L-1,0L-1,-1.732L0.5,-0.866Z\"", "Create star"},
  };
  for (const Creation& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each row keeps the expected id and key at svg_2 and 6; in a shared one they
    // could depend on the rows before.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kShapeOpsFixture)));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.create(m), OptText("6"));
    EXPECT_EQ(last_child_markup(m, "L2"), c.markup + id + paint);
    EXPECT_EQ(m.masterSelectionNids(), Keys{"6"});
    // The text taken before the creation is the one the undo has to restore exactly, selection and
    // key bookkeeping included in nothing but the label check.
    test::expect_undo_step(m, before, c.label);
  }
}

// Numbers of new shapes: whole values in plain digits, the floating-point
// noise of a drag rounded away at five decimals, no "-0".
TEST(ShapeOps, NumberTexts) {
  // Only x and the width vary; y is 0 and the height 1 in every row.
  struct Row {
    double x, w;
    const char* markup;
  };
  // 85.99999999999994 is the kind of value a drag sums up to and must read 86. -1e-7 rounds to
  // zero and must lose its sign. 1e-5 is the smallest step that five decimals can hold, and both
  // it and 1e15 must be written without an exponent, which common number formatting would choose.
  const Row rows[] = {
      {40, 150, "<rect x=\"40\" y=\"0\" width=\"150\" height=\"1\""},
      {85.99999999999994, 0.30000000000000004, "<rect x=\"86\" y=\"0\" width=\"0.3\" height=\"1\""},
      {-1e-7, 1.2345678, "<rect x=\"0\" y=\"0\" width=\"1.23457\" height=\"1\""},
      {-12.5, 1e-5, "<rect x=\"-12.5\" y=\"0\" width=\"0.00001\" height=\"1\""},
      {1e15, 2500000, "<rect x=\"1000000000000000\" y=\"0\" width=\"2500000\" height=\"1\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.markup);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kShapeOpsFixture)));
    ASSERT_EQ(m.masterCreateShape(std::string("rect"), std::nullopt, r.x, 0, r.w, 1), OptText("6"));
    // Only the leading part is compared, as long as the expected text, because the id and paint
    // that follow are covered by the test above.
    EXPECT_EQ(last_child_markup(m, "L2").substr(0, std::string(r.markup).size()), r.markup);
  }
  // The corners lie at 0, 90, 180 and 270 degrees: 100+40=140, 50+40=90, 100-40=60 and 50-40=10.
  // The cosine of 90 degrees is not exactly 0 in floating point, so rounding is what keeps the 100
  // whole.
  EXPECT_EQ(norv_polygon_path_d(4, 100, 50, 40, 0), "M140,50L100,90L60,50L100,10Z");
}

// Tests the path builders without a model. A count of -7 is raised to 3. For the off-centre
// square, -0.1234+1=0.8766 becomes 0.877 and -0.1234-1 becomes -1.123, which shows that the sum is
// rounded and not its parts. The star builder takes the number of points first, whereas
// masterCreateStar takes it after the radii.
TEST(ShapeOps, PolygonAndStarPathData) {
  EXPECT_EQ(norv_polygon_path_d(4, 0, 0, 10, 0), "M10,0L0,10L-10,0L0,-10Z");
  EXPECT_EQ(norv_polygon_path_d(-7, 0, 0, 1, 0), "M1,0L-0.5,0.866L-0.5,-0.866Z");
  EXPECT_EQ(norv_star_path_d(3, 0, 0, 2, 1, 0), "M2,0L0.5,0.866L-1,1.732L-1,0L-1,-1.732L0.5,-0.866Z");
  // Rounded to thousandths after the centre is added.
  EXPECT_EQ(norv_polygon_path_d(4, 0.25, -0.1234, 1, 0), "M1.25,-0.123L0.25,0.877L-0.75,-0.123L0.25,-1.123Z");
  // Coordinates too large to round stay out of the path text.
  EXPECT_EQ(norv_polygon_path_d(3, 1e306, 0, 1, 0), "");
  // Counts beyond the cap are held at it.
  const std::string big = norv_polygon_path_d(std::numeric_limits<int>::max(), 0, 0, 1, 0);
  // The first vertex is written with M and each further one with L, so a polygon of n vertices has
  // n-1 of them. The builder lowers an excessive count to the cap, while masterCreatePolygon
  // refuses it.
  EXPECT_EQ(static_cast<std::int64_t>(std::count(big.begin(), big.end(), 'L')), kMaxShapeVertexCount - 1);
}

TEST(ShapeOps, LineAndPaintSettings) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kShapeOpsFixture)));
  const std::string before = *m.serializeMaster();
  // Both ends differ by only 0.00005 in each direction. Such a line is refused and must leave no
  // history step, which the null label below stands for.
  EXPECT_EQ(m.masterCreateLine(std::nullopt, 5, 5, 5.00005, 5.00005), std::nullopt) << "a dot";
  test::expect_undo_step(m, before, nullptr);
  // A vertical line has a width of 0 and is still accepted, so what counts is the distance between
  // the ends and not both extents of the box.
  ASSERT_EQ(m.masterCreateLine(std::nullopt, 0, 0, 0, 3), OptText("6"));
  // A line orders its attributes differently from the filled shapes: the stroke group comes right
  // after the id, and the fill is always none, whatever the current fill is.
  EXPECT_EQ(last_child_markup(m, "L2"),
            "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"3\" id=\"svg_2\" stroke=\"#000\" stroke-width=\"1.5\""
            " stroke-linejoin=\"round\" stroke-linecap=\"round\" fill=\"none\" style=\"pointer-events:inherit\""
            " data-norv-nid=\"6\"/>");
  test::expect_undo_step(m, before, "Create line", false);

  // From here on the current settings are changed. With the stroke set to none, the stroke, join
  // and cap attributes are left out altogether, but the width of 2 is still written. The fill #abc
  // shows up only on the rectangle further down, not on the line.
  m.setCurrentShapeStrokeWidth(2);
  m.setCurrentShapePaintFill(std::string("#abc"), std::string("none"));
  ASSERT_EQ(m.masterCreateLine(std::nullopt, 0, 0, 3, 0), OptText("6"));
  EXPECT_EQ(last_child_markup(m, "L2"),
            "<line x1=\"0\" y1=\"0\" x2=\"3\" y2=\"0\" id=\"svg_2\" stroke-width=\"2\" fill=\"none\""
            " style=\"pointer-events:inherit\" data-norv-nid=\"6\"/>");
  // Taking the line back frees key 6 and id svg_2 for the rectangle. The current paint settings
  // survive the undo, as the rectangle's markup shows.
  ASSERT_TRUE(m.undo());
  ASSERT_EQ(m.masterCreateShape(std::string("rect"), std::nullopt, 0, 0, 3, 3), OptText("6"));
  EXPECT_EQ(last_child_markup(m, "L2"),
            "<rect x=\"0\" y=\"0\" width=\"3\" height=\"3\" id=\"svg_2\" fill=\"#abc\" stroke-width=\"2\""
            " style=\"pointer-events:inherit\" data-norv-nid=\"6\"/>");
}

TEST(ShapeOps, TargetLayer) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kShapeOpsFixture)));
  // Layers are named by their title, so "Bottom" leads to the group with id L1. An unknown name is
  // no error: the second shape goes to the topmost layer that is not the guides layer. It gets key
  // 7 because the first shape is still there.
  ASSERT_EQ(m.masterCreateShape(std::string("rect"), std::string("Bottom"), 0, 0, 1, 1), OptText("6"));
  EXPECT_EQ(svgscene::get_attr(*svgscene::find_parent(shape_ops_root_of(m), shape_ops_by_key(m, "6")->nid), "id"), "L1");
  ASSERT_EQ(m.masterCreateShape(std::string("rect"), std::string("Nowhere"), 0, 0, 1, 1), OptText("7"));
  EXPECT_EQ(svgscene::get_attr(*svgscene::find_parent(shape_ops_root_of(m), shape_ops_by_key(m, "7")->nid), "id"), "L2");

  // The only layer is the guides layer, recognised here by its id alone. It is never a target, and
  // no new layer is made to take the shape, so each creator gives nothing and the text stays the
  // same.
  for (const char* svg : {"<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"norv_guides_layer\"><title>G</title></g></svg>"}) {
    SCOPED_TRACE(svg);
    NorvSkiaModel bare;
    ASSERT_TRUE(bare.loadMasterSVG(std::string(svg)));
    const std::string before = *bare.serializeMaster();
    EXPECT_EQ(bare.masterCreateShape(std::string("rect"), std::nullopt, 0, 0, 1, 1), std::nullopt);
    EXPECT_EQ(bare.masterCreateLine(std::nullopt, 0, 0, 1, 1), std::nullopt);
    EXPECT_EQ(bare.masterCreatePolygon(std::nullopt, 0, 0, 1, 0), std::nullopt);
    EXPECT_EQ(bare.masterCreateStar(std::nullopt, 0, 0, 1, 0), std::nullopt);
    test::expect_undo_step(bare, before, nullptr);
  }
}

TEST(ShapeOps, BadInputCreatesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Some rows fail only after arithmetic on finite input: the ellipse's centre would be
  // 1.5e308+0.75e308, beyond the largest double of about 1.8e308. A NaN inner radius must be
  // caught before the rule that replaces radii not above 0, since NaN is not above 0 either. The
  // low 32 bits of 1<<40 are all zero, so a count narrowed before the check would pass as 0 and be
  // raised to a triangle.
  const std::function<OptText(NorvSkiaModel&)> refused[] = {
      [](NorvSkiaModel& m) { return m.masterCreateShape(std::nullopt, std::nullopt, 0, 0, 1, 1); },
      [](NorvSkiaModel& m) { return m.masterCreateShape(std::string("rect"), std::nullopt, 0, 0, 0, 1); },
      [](NorvSkiaModel& m) { return m.masterCreateShape(std::string("rect"), std::nullopt, 0, 0, 1, -1); },
      [&](NorvSkiaModel& m) { return m.masterCreateShape(std::string("rect"), std::nullopt, nan, 0, 1, 1); },
      [&](NorvSkiaModel& m) { return m.masterCreateShape(std::string("ellipse"), std::nullopt, 1.5e308, 0, 1.5e308, 1); },
      [&](NorvSkiaModel& m) { return m.masterCreateRoundedRect(std::nullopt, 0, 0, 1, 1, inf); },
      [&](NorvSkiaModel& m) { return m.masterCreateLine(std::nullopt, 0, 0, inf, 1); },
      [](NorvSkiaModel& m) { return m.masterCreatePolygon(std::nullopt, 0, 0, 0, 5, 0); },
      [](NorvSkiaModel& m) { return m.masterCreatePolygon(std::nullopt, 0, 0, -2, 0); },
      [&](NorvSkiaModel& m) { return m.masterCreatePolygon(std::nullopt, 0, 0, 1, 5, nan); },
      [](NorvSkiaModel& m) { return m.masterCreatePolygon(std::nullopt, 0, 0, 1, kMaxShapeVertexCount + 1, 0); },
      [](NorvSkiaModel& m) { return m.masterCreatePolygon(std::nullopt, 0, 0, 1, std::int64_t{1} << 40, 0); },
      [](NorvSkiaModel& m) { return m.masterCreatePolygon(std::nullopt, 1e306, 0, 1, 5, 0); },
      [](NorvSkiaModel& m) { return m.masterCreateStar(std::nullopt, 0, 0, 0, 0); },
      [&](NorvSkiaModel& m) { return m.masterCreateStar(std::nullopt, 0, 0, 1, nan, 5, 0); },
      [](NorvSkiaModel& m) { return m.masterCreateStar(std::nullopt, 0, 0, 1, 0.5, kMaxShapeVertexCount + 1, 0); },
  };
  int i = 0;
  for (const auto& create : refused) {
    // The lambdas have no name to print, so the position in the array is what identifies a failing
    // row.
    SCOPED_TRACE(i++);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kShapeOpsFixture)));
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(create(m), std::nullopt);
    test::expect_undo_step(m, before, nullptr);
  }
  // The cap itself and counts below 3 are accepted.
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kShapeOpsFixture)));
  // Only the upper end of the range is refused: the cap itself passes, and even the smallest
  // 64-bit number is raised to the minimum count.
  EXPECT_NE(m.masterCreatePolygon(std::nullopt, 0, 0, 1, kMaxShapeVertexCount, 0), std::nullopt);
  EXPECT_NE(m.masterCreatePolygon(std::nullopt, 0, 0, 1, std::numeric_limits<std::int64_t>::min(), 0), std::nullopt);
  EXPECT_NE(m.masterCreateStar(std::nullopt, 0, 0, 1, 0.5, kMaxShapeVertexCount, 0), std::nullopt);

  // No document was ever loaded. Every creator must answer with nothing instead of touching a
  // missing master.
  NorvSkiaModel none;
  EXPECT_EQ(none.masterCreateShape(std::string("rect"), std::nullopt, 0, 0, 1, 1), std::nullopt);
  EXPECT_EQ(none.masterCreateRoundedRect(std::nullopt, 0, 0, 1, 1, 1), std::nullopt);
  EXPECT_EQ(none.masterCreateLine(std::nullopt, 0, 0, 1, 1), std::nullopt);
  EXPECT_EQ(none.masterCreatePolygon(std::nullopt, 0, 0, 1, 0), std::nullopt);
  EXPECT_EQ(none.masterCreateStar(std::nullopt, 0, 0, 1, 0), std::nullopt);
}

// Overloads have selectors of their own, so the polygon and the star appear once with the count
// and once without. The last column tells whether the call changes the document.
TEST(ShapeOpsReplay, EveryCreatorHasARow) {
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterCreateShape:currentLayer:x:y:w:h:","args":["rect",null,0,0,10,10]})", R"("6")", true},
      {R"({"op":"masterCreateRoundedRect:x:y:w:h:rx:","args":[null,0,0,10,10,2]})", R"("6")", true},
      {R"({"op":"masterCreateLine:x1:y1:x2:y2:","args":["Bottom",0,0,10,10]})", R"("6")", true},
      {R"({"op":"masterCreatePolygon:cx:cy:r:rot:","args":[null,5,5,3,0]})", R"("6")", true},
      {R"({"op":"masterCreatePolygon:cx:cy:r:sides:rot:","args":[null,5,5,3,8,0]})", R"("6")", true},
      {R"({"op":"masterCreateStar:cx:cy:r:rot:","args":[null,5,5,3,0]})", R"("6")", true},
      {R"({"op":"masterCreateStar:cx:cy:r1:r2:points:rot:","args":[null,5,5,3,1,7,0]})", R"("6")", true},
      {R"({"op":"masterCreateStar:cx:cy:r1:r2:points:rot:","args":[null,5,5,3,1,1000000,0]})", "null", false},
      {R"({"op":"masterCreateShape:currentLayer:x:y:w:h:","args":["rect",null,0,0,0,10]})", "null", false},
      {R"({"op":"masterCreateShape:currentLayer:x:y:w:h:","args":["rect",null,0,0,"wide",10]})", "null", false},
  };
  // A null result is written as JSON null, which the runner also uses for
  // refused arguments: tell them apart by the error field.
  for (const test::ReplayRow& r : rows) {
    SCOPED_TRACE(r.line);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kShapeOpsFixture)));
    const std::string before = *m.serializeMaster();
    const replay::Json line = replay::run_call(m, r.line);
    // The row with the text "wide" is the only one whose arguments have the wrong type; refusals
    // by the model itself, such as zero width, still give a null result and no error.
    const bool bad_args = std::string(r.line).find("\"wide\"") != std::string::npos;
    EXPECT_EQ(line.contains("error"), bad_args) << line.dump();
    // The result is read only for rows that should have one: on a constant Json, operator[]
    // requires the key to exist.
    if (!bad_args) {
      EXPECT_EQ(line["result"], replay::Json::parse(r.result));
    }
    // A refused call must not leave an empty step behind either, so the history is checked in both
    // directions. After the undo, or without any edit, the text has to be the one from before.
    EXPECT_EQ(m.canUndo(), r.edits);
    if (r.edits) {
      ASSERT_TRUE(m.undo());
    }
    EXPECT_EQ(*m.serializeMaster(), before);
  }
}

}  // namespace
}  // namespace vectormodel
