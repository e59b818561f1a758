/*
 * Drives a freehand stroke from its raw points to the path element inserted in a scene. The first
 * tests cover style resolution and element building alone; the others call pencil_stroke on a
 * fresh scene and look at the result, the selection, the undo history and the serialized document.
 * Comparing the whole text before and after shows that undo restores everything and that a failed
 * stroke changes nothing.
 */
#include "scene/path/pencil_stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/path/curve_fitter.h"

namespace svgscene {
namespace {

// The line breaks and indents count as text nodes, so the layer has five children: text, rect,
// text, path, text. The indexes used below depend on this layout.
constexpr const char* kPencilDoc =
    "<svg xmlns=\"http://www.w3.org/2000/svg\">\n"
    "  <g id=\"layer\">\n"
    "    <rect id=\"r\" width=\"5\" height=\"5\"/>\n"
    "    <path id=\"old\" d=\"M0 0 L5 5\" stroke=\"green\" stroke-width=\"3\"/>\n"
    "  </g>\n"
    "</svg>\n";

// Returns the first match in document order, or 0 when no element has the id. The redraw tests use
// 0 to mean no node.
std::uint64_t nid_of(const Scene& s, std::string_view id) {
  std::uint64_t found = 0;
  walk_preorder(s.root(), [&](const Node& n, std::size_t) {
    if (found == 0 && n.is_element() && get_attr(n, "id") == id) found = n.nid;
    return found == 0;
  });
  return found;
}

// The ids lambda captures this, so a fixture must not be copied or moved. id_calls shows whether a
// stroke drew an id at all.
struct Fixture {
  Scene scene{parse_document(kPencilDoc)};
  int id_calls = 0;
  IdSource ids = [this] { return "svg_" + std::to_string(++id_calls); };
  std::string text() const { return serialize_document(scene.document()); }
};

TEST(PencilTest, StyleResolution) {
  struct Case {
    PencilParams params;
    std::string colour;
    double width, stroke_opacity, opacity;
  };
  const double nan = std::nan("");
  // The first colour wins unless it is empty, none or transparent, compared without regard to case
  // or outer blanks; then the second is tried, and black comes last. A width that is zero,
  // negative or NaN becomes 1. A stroke opacity of 0, an opacity above 1 and NaN in either also
  // become 1.
  const Case cases[] = {
      {{"#00ff00", "#ff0000", 2, 0.5, 0.25}, "#00ff00", 2, 0.5, 0.25},
      {{"none", "#ff0000", 1, 1, 1}, "#ff0000", 1, 1, 1},
      {{"none", "none", 1, 1, 1}, "#000000", 1, 1, 1},
      {{" TRANSPARENT ", "", 1, 1, 1}, "#000000", 1, 1, 1},
      {{"", "blue", 0, 0, 1.5}, "blue", 1, 1, 1},
      {{"red", "blue", -3, nan, nan}, "red", 1, 1, 1},
      {{"red", "blue", nan, 1, 1}, "red", 1, 1, 1},
  };
  for (const auto& c : cases) {
    const PencilStyle s = resolve_pencil_style(c.params);
    EXPECT_EQ(s.colour, c.colour);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.stroke_opacity, c.stroke_opacity);
    EXPECT_EQ(s.opacity, c.opacity);
  }
}

TEST(PencilTest, PathElementAttributesInOrder) {
  const Node path = make_pencil_path("p1", "M0,0 C3,0 6,0 9,0", {"#ff0000", 0.5, 0.25, 1});
  // The comparison is on text, so the order in which attributes are added is part of the expected
  // result.
  EXPECT_EQ(serialize_node(path),
            "<path id=\"p1\" d=\"M0,0 C3,0 6,0 9,0\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.5\" "
            "stroke-opacity=\"0.25\" stroke-linecap=\"round\" stroke-linejoin=\"round\" opacity=\"1\" "
            "style=\"pointer-events:inherit\"/>");
  EXPECT_TRUE(path.self_closing);
  EXPECT_EQ(path.tag, ElementKind::path);
}

TEST(PencilTest, TwoPointStrokeIsOneUndoStep) {
  Fixture f;
  const std::string before = f.text();
  const std::uint64_t layer = nid_of(f.scene, "layer");
  // Index 99 lies beyond the layer's children and means append. The zero width and zero stroke
  // opacity both resolve to 1, while the opacity of 0.25 is kept.
  const StrokeResult r = pencil_stroke(f.scene, layer, 99, {{0, 0}, {9, 0}}, {"none", "#ff0000", 0, 0, 0.25},
                                       f.ids, true, std::nullopt, 1);
  ASSERT_TRUE(r.ok);
  // Two points give one straight cubic with its control points at thirds of the length: 3 and 6
  // out of 9.
  EXPECT_EQ(r.d, "M0,0 C3,0 6,0 9,0");
  EXPECT_EQ(r.label, "Pencil Stroke");
  EXPECT_EQ(f.id_calls, 1);
  EXPECT_EQ(f.scene.selection_, std::vector<std::uint64_t>{r.nid});
  EXPECT_EQ(f.scene.history().size(), 1u);
  EXPECT_EQ(f.scene.undoLabel(), "Pencil Stroke");
  const Node* inserted = find_node(f.scene.root(), r.nid);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(serialize_node(*inserted),
            "<path id=\"svg_1\" d=\"M0,0 C3,0 6,0 9,0\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" "
            "stroke-opacity=\"1\" stroke-linecap=\"round\" stroke-linejoin=\"round\" opacity=\"0.25\" "
            "style=\"pointer-events:inherit\"/>");
  const std::string after = f.text();
  EXPECT_NE(after.find("<path id=\"old\" d=\"M0 0 L5 5\" stroke=\"green\" stroke-width=\"3\"/>\n  <path id=\"svg_1\""),
            std::string::npos);  // appended as the last child

  // One undo has to take back the whole insertion, and redo has to bring back the same text, id
  // included.
  f.scene.undo();
  EXPECT_EQ(f.text(), before);
  f.scene.redo();
  EXPECT_EQ(f.text(), after);
}

TEST(PencilTest, TooFewPointsLeaveTheSceneUntouched) {
  // Three equal points count as one, so they are refused like a single point. The refusal comes
  // before an id is drawn or an undo step is recorded.
  for (const std::vector<Point>& pts : {std::vector<Point>{}, std::vector<Point>{{1, 1}},
                                        std::vector<Point>{{2, 2}, {2, 2}, {2, 2}}}) {
    Fixture f;
    const std::string before = f.text();
    const StrokeResult r =
        pencil_stroke(f.scene, nid_of(f.scene, "layer"), 0, pts, {"red", "", 1, 1, 1}, f.ids, true, std::nullopt, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.nid, 0u);
    EXPECT_EQ(r.d, "");
    EXPECT_EQ(f.id_calls, 0);
    EXPECT_EQ(f.scene.history().size(), 0u);
    EXPECT_EQ(f.text(), before);
  }
}

TEST(PencilTest, UnknownParentInsertsNothingAndRemovesNothing) {
  Fixture f;
  const std::string before = f.text();
  // The old path does exist here, so its survival shows that a missing parent stops the stroke
  // without the removal being kept.
  PencilReplace redraw{nid_of(f.scene, "old"), {}, "Redraw"};
  const StrokeResult r =
      pencil_stroke(f.scene, 987654, 0, {{0, 0}, {9, 0}}, {"red", "", 1, 1, 1}, f.ids, true, redraw, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(f.scene.history().size(), 0u);
  EXPECT_EQ(f.text(), before);
}

TEST(PencilTest, ZoomSetsTheFitTolerance) {
  // A wobbly stroke whose fit differs between 0.625 and 2.5 squared units.
  std::vector<Point> pts;
  for (int i = 0; i <= 20; ++i) pts.push_back({i * 2.0, 3 * std::sin(i * 0.3)});
  // If both tolerances gave the same fit, the loop below could not tell which one was used.
  ASSERT_NE(pencil_path_d(pts, 0.625), pencil_path_d(pts, 2.5));
  // The tolerance is 2.5 divided by the zoom, so zoom 4 gives 0.625. A zoom of 0 is treated as 1,
  // which avoids dividing by zero.
  for (const auto& [zoom, tol] : {std::pair{4.0, 0.625}, std::pair{0.0, 2.5}, std::pair{1.0, 2.5}}) {
    Fixture f;
    const StrokeResult r =
        pencil_stroke(f.scene, nid_of(f.scene, "layer"), 0, pts, {"red", "", 1, 1, 1}, f.ids, false, std::nullopt, zoom);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.d, pencil_path_d(pts, tol)) << zoom;
    EXPECT_TRUE(f.scene.selection_.empty());  // select flag off
  }
}

TEST(PencilTest, RedrawTakesThePlaceOfTheOldPath) {
  Fixture f;
  const std::string before = f.text();
  const std::uint64_t layer = nid_of(f.scene, "layer");
  const std::uint64_t old = nid_of(f.scene, "old");
  // These attributes override the resolved style: red and width 1 give way to green and 3. An
  // attribute the new path lacks, here se:locked, is added at the end.
  PencilReplace redraw{old, {{"stroke", "green"}, {"stroke-width", "3"}, {"se:locked", "1"}}, "Redraw"};
  // The old path is child 3 of the layer (text, rect, text, path).
  const StrokeResult r =
      pencil_stroke(f.scene, layer, 3, {{0, 0}, {9, 0}}, {"red", "", 1, 1, 1}, f.ids, true, redraw, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.label, "Redraw");
  EXPECT_EQ(f.scene.undoLabel(), "Redraw");
  EXPECT_EQ(find_node(f.scene.root(), old), nullptr);
  const Node* layer_node = find_node(f.scene.root(), layer);
  ASSERT_NE(layer_node, nullptr);
  // One child leaves and one arrives, so the count stays at five and the new path takes index 3,
  // where the old one was.
  ASSERT_EQ(layer_node->children.size(), 5u);
  EXPECT_EQ(layer_node->children[3].nid, r.nid);
  EXPECT_EQ(serialize_node(layer_node->children[3]),
            "<path id=\"svg_1\" d=\"M0,0 C3,0 6,0 9,0\" fill=\"none\" stroke=\"green\" stroke-width=\"3\" "
            "stroke-opacity=\"1\" stroke-linecap=\"round\" stroke-linejoin=\"round\" opacity=\"1\" "
            "style=\"pointer-events:inherit\" se:locked=\"1\"/>");
  // Removal and insertion form one undo step, so a single undo brings the old path back.
  f.scene.undo();
  EXPECT_EQ(f.text(), before);
}

TEST(PencilTest, RedrawRequestDefaults) {
  Fixture f;
  const std::uint64_t layer = nid_of(f.scene, "layer");
  // An empty label falls back to the ordinary stroke label.
  const StrokeResult r = pencil_stroke(f.scene, layer, 0, {{0, 0}, {9, 0}}, {"red", "", 1, 1, 1}, f.ids, true,
                                       PencilReplace{0, {}, ""}, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.label, "Pencil Stroke");
  EXPECT_NE(nid_of(f.scene, "old"), 0u);  // nid 0 removes nothing
}

}  // namespace
}  // namespace svgscene
