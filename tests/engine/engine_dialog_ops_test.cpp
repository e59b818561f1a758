// The engine operations behind the document dialogs: numeric geometry,
// moves, shape creation and the colour and marker filters.
#include <cmath>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/labels.h"
#include "engine/norv_skia_engine.h"
#include "tests/engine/engine_fixture.h"
#include "scene/core/scene.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace engine {
namespace {

// Stands in for the document manager and records what the engine tells it. An empty canvas means
// no size has been published since the start or the last reset, and dirtyMarks counts the edited
// notifications.
struct DialogOpsManager : testing::QuietDocManager {
  void set_canvas_size(double w, double h) override { canvas = {w, h}; }
  void mark_document_edited() override { ++dirtyMarks; }
  std::optional<std::pair<double, double>> canvas;
  int dirtyMarks = 0;
};

// Each test boots a small SVG, selects nodes by id, calls one engine operation and then reads back
// the box, an attribute, the undo label or the undo cursor. The cursor from steps() is compared
// before and after a call to tell a real edit from one that changed nothing.
class DialogOpsTest : public ::testing::Test {
 protected:
  // The lambda reads the anchor field on every call, so a test can change the reference point
  // after setup without installing it again.
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    engine->gui_delegatex_store = manager;
    engine->referenceAnchorIndex = [this] { return anchor; };
  }
  void TearDown() override {
    // Scale-strokes goes back on because one test turns it off and a failed assertion there would
    // leave it off.
    engine->native_model->masterSetScaleStrokes(true);
    kb::MainQueue::setCurrent(nullptr);
  }
  // The body goes unescaped into a single titled layer, so it must be valid SVG markup. Booting
  // again within one test starts from fresh content, which the looping tests rely on.
  void boot(const std::string& body) {
    engine->bootMaster(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><g class="layer">)"
                       "<title>L</title>" +
                       body + "</g></svg>");
  }
  svgscene::Scene& scene() { return *engine->native_model->masterSceneOpaquePtr(); }
  // A failed ASSERT here returns only from this helper: the test goes on with whatever part of the
  // selection was already built.
  void select(std::initializer_list<const char*> ids) {
    scene().selection_.clear();
    for (const char* id : ids) {
      const svgscene::Node* n = scene().findById(id);
      ASSERT_NE(n, nullptr) << id;
      scene().selection_.push_back(n->nid);
    }
  }
  // Gives a null JSON value when the selection has no box. Reading a number from that throws, so a
  // missing box fails the test instead of passing as zero.
  nlohmann::json box() {
    auto text = engine->native_model->masterSelectionPageBox(engine->native_model->masterSelectionNids());
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }
  // Looks up by key, not by the id attribute, because shapes made by the engine are handed back as
  // keys. A missing node and a missing path both give an empty string.
  std::string path_d(const std::string& key) {
    const svgscene::Node* n = scene().findByKey(key);
    if (!n) return "";
    for (const auto& a : n->attrs)
      if (a.name == "d") return a.value.str();
    return "";
  }
  std::int64_t steps() const { return engine->native_model->undoCursor(); }
  // A missing node gives "?" and a missing attribute gives an empty string, so a check for ""
  // proves the attribute is absent from a node that does exist.
  std::string attr(const char* id, const char* name) {
    const svgscene::Node* n = scene().findById(id);
    if (!n) return "?";
    for (const auto& a : n->attrs)
      if (a.name == name) return a.value.str();
    return "";
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<DialogOpsManager> manager = std::make_shared<DialogOpsManager>();
  std::int64_t anchor = 0;
};

TEST(ScaleForExtentTest, StrokeInkOutsideTheGeometry) {
  // With fixed strokes the ink is taken off both extents before dividing: (210 - 10) / (110 - 10)
  // = 2.
  EXPECT_DOUBLE_EQ(NorvSkiaEngine::scaleForExtent(false, 200, 100, 0), 2);
  EXPECT_DOUBLE_EQ(NorvSkiaEngine::scaleForExtent(false, 210, 110, 10), 2);
  // With scaled strokes the ink grows by the square root of the factor, so 100s + 10√s must equal
  // 210. At s = 1.96 that is 196 + 14.
  EXPECT_NEAR(NorvSkiaEngine::scaleForExtent(true, 210, 110, 10), 1.96, 1e-12);
  // A zero or negative extent, or one that is not a number, yields NaN, which callers can test for
  // before scaling anything.
  EXPECT_TRUE(std::isnan(NorvSkiaEngine::scaleForExtent(false, 0, 100, 0)));
  EXPECT_TRUE(std::isnan(NorvSkiaEngine::scaleForExtent(false, 100, -1, 0)));
  EXPECT_TRUE(std::isnan(NorvSkiaEngine::scaleForExtent(false, std::nan(""), 100, 0)));
}

TEST_F(DialogOpsTest, WidthScalesAboutTheReferencePoint) {
  struct Case {
    std::int64_t anchor;
    double x;  // where the box's left edge ends up
  };
  // The box runs from 100 to 200. Anchor 4 keeps the centre at 150, so the left edge goes to 50;
  // anchor 0 keeps the left edge at 100; anchor 2 keeps the right edge at 200, so the left goes to
  // 0.
  for (Case c : {Case{4, 50}, Case{0, 100}, Case{2, 0}}) {
    SCOPED_TRACE(c.anchor);
    boot(R"(<rect id="r" x="100" y="50" width="100" height="40" fill="red"/>)");
    select({"r"});
    anchor = c.anchor;
    // Read after boot and select, so that only the resize is counted.
    const std::int64_t before = steps();
    EXPECT_TRUE(engine->setSelectionGeometry("width", 200));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(engine->native_model->undoLabel(), "Resize");
    nlohmann::json b = box();
    EXPECT_NEAR(b["w"].get<double>(), 200, 1e-6);
    EXPECT_NEAR(b["h"].get<double>(), 40, 1e-6);
    EXPECT_NEAR(b["x"].get<double>(), c.x, 1e-6);
  }
}

TEST_F(DialogOpsTest, WidthOfAStrokedPathFollowsTheScaleStrokesSwitch) {
  // A 100-wide path with a 10-unit stroke: 110 of ink.
  for (bool strokes : {false, true}) {
    SCOPED_TRACE(strokes);
    boot(R"(<path id="p" d="M10 10 H110 V60 H10 Z" fill="none" stroke="black" stroke-width="10"/>)");
    select({"p"});
    engine->js_set_scale_strokes_a(strokes);
    ASSERT_NEAR(box()["w"].get<double>(), 110, 1e-6);
    // Fixed strokes give a factor of 2, so 200 of geometry plus 10 of ink. Scaled strokes give
    // 1.96, so 196 plus 14.
    EXPECT_TRUE(engine->setSelectionGeometry("width", 210));
    EXPECT_NEAR(box()["w"].get<double>(), 210, 1e-3) << "the ink reaches the asked width either way";
    // Kept as text so the fixed case can show the attribute was not rewritten at all; the scaled
    // case parses it and expects 10 × 1.4.
    const std::string sw = attr("p", "stroke-width");
    if (strokes)
      EXPECT_NEAR(std::stod(sw), 14, 1e-6) << "stroke grows by the square root of 1.96";
    else
      EXPECT_EQ(sw, "10");
  }
}

TEST_F(DialogOpsTest, PositionMovesAndUselessValuesChangeNothing) {
  boot(R"(<rect id="a" x="10" y="10" width="20" height="20"/><rect id="b" x="50" y="30" width="20" height="20"/>)");
  select({"a", "b"});
  const std::int64_t before = steps();
  // The two rectangles count as one box whose left edge is at 10. A true result means the request
  // was dealt with, not that anything changed, so unusable sizes also return true here, while the
  // proportional call returns false for zero.
  EXPECT_TRUE(engine->setSelectionGeometry("x", 10)) << "already there";
  EXPECT_TRUE(engine->setSelectionGeometry("width", -5));
  EXPECT_TRUE(engine->setSelectionGeometry("height", std::nan("")));
  EXPECT_FALSE(engine->resizeSelectionProportionally("width", 0));
  EXPECT_EQ(steps(), before);
  // The common box has its top at 10, so both rectangles move down by 90.
  EXPECT_TRUE(engine->setSelectionGeometry("y", 100));
  EXPECT_EQ(engine->native_model->undoLabel(), "Move");
  EXPECT_NEAR(box()["y"].get<double>(), 100, 1e-6);
  // Nothing selected: not dealt with.
  scene().selection_.clear();
  EXPECT_FALSE(engine->setSelectionGeometry("x", 0));
}

TEST_F(DialogOpsTest, ProportionalResizeKeepsTheAspect) {
  boot(R"(<rect id="r" x="0" y="0" width="100" height="50"/>)");
  select({"r"});
  // One factor serves both sides: 200 / 100 = 2 takes the height from 50 to 100.
  EXPECT_TRUE(engine->resizeSelectionProportionally("width", 200));
  EXPECT_NEAR(box()["w"].get<double>(), 200, 1e-6);
  EXPECT_NEAR(box()["h"].get<double>(), 100, 1e-6);
  // The size requirement: a proportional resize leaves the height unused.
  engine->js_set_selection_size_a(100, 999);
  // Going from 200 back to 100 wide halves the height from 100 to 50, and the 999 has no effect.
  EXPECT_NEAR(box()["h"].get<double>(), 50, 1e-6);
}

TEST_F(DialogOpsTest, AreaTextWidthResizesItsFrame) {
  boot(R"(<rect id="r" x="0" y="0" width="10" height="10"/>)");
  auto key = engine->native_model->masterCreateAreaTextAtX(20, 20, 100, 60, false, std::nullopt);
  ASSERT_TRUE(key);
  // Creation returns a key while the selection holds node ids, so the key has to be translated
  // first.
  engine->native_model->masterSceneOpaquePtr()->selection_ =
      engine->native_model->masterNodeIdsForNids({*key});
  // The outer optional tells whether the callback ran at all, the inner ones which dimensions it
  // was given. A width request must leave the height empty rather than pass the current one.
  std::optional<std::pair<std::optional<double>, std::optional<double>>> asked;
  engine->areaTextSetBoxSize = [&](std::optional<double> w, std::optional<double> h) {
    asked = std::pair{w, h};
    return true;
  };
  const std::int64_t before = steps();
  EXPECT_TRUE(engine->setSelectionGeometry("width", 150));
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->first, 150);
  EXPECT_FALSE(asked->second);
  EXPECT_EQ(steps(), before) << "the frame is resized by the canvas, not scaled";
  // Proportional resizing turns area text down, since a frame is not scaled like a shape.
  EXPECT_FALSE(engine->resizeSelectionProportionally("width", 150));
}

TEST_F(DialogOpsTest, MoveRemembersItselfOnlyWhenSomethingMoved) {
  boot(R"(<rect id="a" x="10" y="10" width="20" height="20"/><rect id="b" x="50" y="30" width="20" height="20"/>)");
  select({"a", "b"});
  engine->js_move_selected_a(10, -5);
  EXPECT_EQ(engine->native_model->undoLabel(), "Move");
  ASSERT_TRUE(engine->last_transform);
  // Copied because the stored record is altered further down. The fields a move does not use hold
  // neutral values, such as 100 for the scale and -1 for the anchor.
  const NorvLastTransform t = *engine->last_transform;
  EXPECT_EQ(t.kind, "move");
  EXPECT_EQ(t.dx, 10);
  EXPECT_EQ(t.dy, -5);
  EXPECT_EQ(t.sx, 100);
  EXPECT_EQ(t.axis, "vertical");
  EXPECT_EQ(t.anchor, -1);
  EXPECT_EQ(t.pfx, 0.5);
  const std::int64_t before = steps();
  // A marker value: had either of the next two moves been recorded, the kind would have gone back
  // to "move".
  engine->last_transform->kind = "rotate";
  engine->js_move_selected_a(0, 0);
  scene().selection_.clear();
  engine->js_move_selected_a(3, 3);
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(engine->last_transform->kind, "rotate");
}

TEST_F(DialogOpsTest, AttributeChangesStrokeWidthForNewShapesAndOpacityOnce) {
  boot(R"(<rect id="a" x="10" y="10" width="20" height="20"/>)");
  const std::int64_t before = steps();
  // Nothing has been selected yet, so the width adds no undo step but is remembered and shows up
  // on the next shape created.
  engine->js_change_attribute_a("stroke-width", 3, false);
  EXPECT_EQ(steps(), before);
  auto key = engine->native_model->masterCreateShape(std::string("rect"), std::nullopt, 0, 0, 10, 10);
  ASSERT_TRUE(key);
  engine->native_model->masterSceneOpaquePtr()->selection_ = engine->native_model->masterNodeIdsForNids({*key});
  EXPECT_NE(engine->native_model->selectedPanelJSONWithPathEdit(false)->find("\"stroke-width\":\"3\""),
            std::string::npos);
  select({"a"});
  // Opacity comes in as a percentage and is stored as a fraction, so 50 becomes 0.5. Setting the
  // same value again must not add a step.
  engine->js_change_attribute_a("opacity", 50, false);
  EXPECT_EQ(attr("a", "opacity"), "0.5");
  const std::int64_t once = steps();
  engine->js_change_attribute_a("opacity", 50, false);
  EXPECT_EQ(steps(), once);
}

// The distances of a path's vertices from a centre.
std::vector<double> radii(const std::string& d, double cx, double cy) {
  std::vector<double> nums;
  std::regex num(R"(-?[0-9]*\.?[0-9]+(e-?[0-9]+)?)");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), num); it != std::sregex_iterator(); ++it)
    nums.push_back(std::stod(it->str()));
  std::vector<double> out;
  // Testing i + 1 against the size drops an odd trailing number and avoids unsigned wraparound
  // when the list is empty.
  for (std::size_t i = 0; i + 1 < nums.size(); i += 2) out.push_back(std::hypot(nums[i] - cx, nums[i + 1] - cy));
  return out;
}

TEST_F(DialogOpsTest, ParametricShapesTakeTheirDefaults) {
  boot("");
  const std::int64_t before = steps();
  // A polygon without a radius is refused, and so is a kind this call does not build, even with a
  // width and height given.
  EXPECT_FALSE(engine->createParametricShape("polygon", {}, 100, 100, -M_PI / 2));
  EXPECT_FALSE(engine->createParametricShape("ellipse", {{"w", 10}, {"h", 10}}, 100, 100, -M_PI / 2));
  // Starts non-empty so that an empty result proves the callback ran and reported failure for the
  // zero width.
  std::string made = "x";
  engine->js_create_shape_nid_a("rect", 0, 0, 0, 50, [&](std::string k) { made = k; });
  EXPECT_EQ(made, "");
  EXPECT_EQ(steps(), before);

  auto star = engine->createParametricShape("star", {{"r", 40}}, 100, 100, -M_PI / 2);
  ASSERT_TRUE(star);
  const std::vector<double> r = radii(path_d(*star), 100, 100);
  // Five points take ten vertices, outer and inner in turn. Asserting this first also keeps the
  // minimum and maximum below from reading an empty list.
  ASSERT_GE(r.size(), 10u);
  // Only the outer radius was given; the inner one defaults to half of it, 40 / 2 = 20.
  EXPECT_NEAR(*std::min_element(r.begin(), r.end()), 20, 1e-3);
  EXPECT_NEAR(*std::max_element(r.begin(), r.end()), 40, 1e-3);

  struct Case {
    double sides;
    std::size_t vertices;
  };
  // Finite side counts are held between 3 and 10000, while NaN and infinity fall back to the
  // default of 6.
  for (Case c : {Case{2.9, 3}, Case{std::nan(""), 6}, Case{INFINITY, 6}, Case{1e300, 10000}, Case{-1e300, 3}}) {
    SCOPED_TRACE(c.sides);
    auto poly = engine->createParametricShape("polygon", {{"r", 30}, {"sides", c.sides}}, 100, 100, -M_PI / 2);
    ASSERT_TRUE(poly);
    EXPECT_EQ(radii(path_d(*poly), 100, 100).size(), c.vertices);
  }
}

TEST_F(DialogOpsTest, FiltersAndMarkers) {
  boot(R"(<path id="p" d="M0 0 L100 0" stroke="#ff0000" fill="none"/>)"
       R"(<rect id="a" x="0" y="10" width="10" height="10" fill="#3366cc"/>)"
       R"(<rect id="b" x="20" y="10" width="10" height="10" fill="#808080"/>)");
  select({"p"});
  bool ok = false;
  engine->js_set_marker_a("end", "arrow", [&](bool v) { ok = v; });
  EXPECT_TRUE(ok);
  EXPECT_EQ(engine->native_model->undoLabel(), "End Marker");
  // Choosing "none" takes the attribute off the node instead of storing the word.
  engine->js_set_marker_a("end", "none", [&](bool v) { ok = v; });
  EXPECT_TRUE(ok);
  EXPECT_EQ(attr("p", "marker-end"), "");
  select({"a"});
  const std::int64_t before = steps();
  // An adjustment of all zeros is dropped before it reaches the undo history.
  engine->js_adjust_colors_a(0, 0, 0);
  EXPECT_EQ(steps(), before);
  engine->js_filter_colors_a("invert");
  EXPECT_EQ(engine->native_model->undoLabel(), "Invert Colors");
  // Any name other than the known ones falls through to grayscale rather than being refused.
  engine->js_filter_colors_a("anything");
  EXPECT_EQ(engine->native_model->undoLabel(), "Convert to Grayscale");
  select({"a", "b"});
  engine->js_blend_colors_a("horizontal", [&](bool v) { ok = v; });
  EXPECT_FALSE(ok) << "two objects cannot blend";
  // Starts true so that false can only come from the callback, with all three capabilities off for
  // two objects.
  bool caps = true;
  engine->js_blend_colors_caps_a([&](bool f, bool h, bool v) { caps = f || h || v; });
  EXPECT_FALSE(caps);
}

TEST_F(DialogOpsTest, StrokeAttributesKnockoutAndBlendMode) {
  boot(R"(<g id="g"><rect id="a" x="0" y="0" width="10" height="10" stroke="#000"/></g>)");
  select({"g"});
  struct Case {
    const char* value;
    const char* stored;  // data-norv-knockout after the call
  };
  // Only "on", "1" and "true" switch knockout on, and case matters. Anything else clears the
  // attribute; the values alternate so each clearing follows a stored "1".
  for (Case c : {Case{"on", "1"}, Case{"yes", ""}, Case{"1", "1"}, Case{"ON", ""}, Case{"true", "1"}}) {
    SCOPED_TRACE(c.value);
    engine->js_set_stroke_attr_a("knockout", c.value);
    EXPECT_EQ(attr("g", "data-norv-knockout"), c.stored);
  }
  select({"a"});
  engine->js_change_stroke_style_a("4 2");
  EXPECT_EQ(engine->native_model->undoLabel(), "Dash Pattern");
  EXPECT_EQ(attr("a", "stroke-dasharray"), "4 2");
  engine->js_set_blend_mode_a("multiply");
  EXPECT_EQ(engine->native_model->undoLabel(), "Blend Mode");
  engine->js_set_nonscaling_stroke_a(true);
  EXPECT_EQ(attr("a", "vector-effect"), "non-scaling-stroke");
  scene().selection_.clear();
  const std::int64_t before = steps();
  engine->js_set_stroke_align_a("inside");
  engine->js_set_marker_scale_a(50);
  EXPECT_EQ(steps(), before) << "nothing selected";
}

TEST_F(DialogOpsTest, ImageEffectsReadTheirSettingsLeniently) {
  boot(R"(<image id="i" x="0" y="0" width="10" height="10" href="data:image/png;base64,AAAA"/>)");
  select({"i"});
  bool ok = false;
  Dict settings = {{"brightness", 0.5}, {"blur", "3"}, {"grayscale", 1}};
  engine->js_set_image_filter_a(settings, [&](bool v) { ok = v; });
  EXPECT_TRUE(ok);
  EXPECT_EQ(engine->native_model->undoLabel(), "Image Effects");
  Dict back;
  engine->js_get_image_filter_a([&](Dict d) { back = std::move(d); });
  EXPECT_NEAR(back.value("brightness", 0.0), 0.5, 1e-9);
  // The fallback of -1 tells a blur stored as 0 apart from one that is missing.
  EXPECT_EQ(back.value("blur", -1.0), 0) << "a blur given as text counts as 0";
  scene().selection_.clear();
  engine->js_get_image_filter_a([&](Dict d) { back = std::move(d); });
  EXPECT_TRUE(back.is_object()) << "asked with an empty list";
}

TEST_F(DialogOpsTest, PageSizeIsPublishedOnlyWhenTaken) {
  boot(R"(<rect id="a" x="10" y="10" width="20" height="30"/>)");
  engine->js_set_resolution_a(500, 600);
  ASSERT_TRUE(manager->canvas);
  EXPECT_EQ(*manager->canvas, (std::pair<double, double>{500, 600}));
  EXPECT_EQ(engine->native_model->undoLabel(), "Change Image Dimensions");
  // Cleared so that the refused negative width can be seen to publish nothing, rather than leaving
  // the earlier size in place.
  manager->canvas.reset();
  engine->js_set_resolution_a(-1, 600);
  EXPECT_FALSE(manager->canvas);
  // Each change of the colour mode is an undo step that leaves the
  // document edited.
  const std::int64_t before = steps();
  const int marks = manager->dirtyMarks;
  engine->setDocumentColorMode("rgb");
  engine->setDocumentColorMode("cmyk");
  EXPECT_EQ(manager->dirtyMarks, marks + 2);
  EXPECT_EQ(steps(), before + 2);
  select({"a"});
  // The page takes the size of the selected rectangle, 20 by 30, and reports it as text.
  EXPECT_EQ(engine->pageToSelection().value_or(""), "20,30");
  EXPECT_EQ(engine->native_model->undoLabel(), "Set Page to Selection");
}

// Kinds match exactly, including case. Everything else, a move and the empty string among them,
// gets the general label.
TEST(TransformModeLabelTest, ExactKinds) {
  EXPECT_EQ(transformModeLabel("rotate"), "Rotate");
  EXPECT_EQ(transformModeLabel("scale"), "Scale");
  EXPECT_EQ(transformModeLabel("reflect"), "Reflect");
  EXPECT_EQ(transformModeLabel("shear"), "Shear");
  EXPECT_EQ(transformModeLabel("Rotate"), "Transform");
  EXPECT_EQ(transformModeLabel("move"), "Transform");
  EXPECT_EQ(transformModeLabel(""), "Transform");
}

}  // namespace
}  // namespace engine
