// How the colour operations walk the tree: which elements of a target count
// as its leaves (through "g" and "a" by exact tag name for the switch and the
// eyedropper, through "g" by local name for the live stop colour and the
// colour preview), that groups are never painted themselves, that a stop
// preview follows only linear and radial gradients, that the live swatch
// update reaches every element including the root, that a fill on text
// clears the runs' own fills from the markup too, and that the mesh
// previews carry images that decode.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "scene/paint/paint_defs.h"
#include "scene/text/char_styles.h"
#include "tests/vectormodel/model_test_util.h"
#include "util/base64.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// Key 1: a "g" holding a rect, a line and a nested group with a circle.
// Key 10: an "a" holding two paths. Key 20: an "svg:g" with paint of its own
// holding a rect. Key 30: a "g" holding an "a" (gradient fill) and an
// "svg:g" whose rect has a gradient fill. Key 40: a rect filled with a
// pattern that shares no id with any gradient.
constexpr const char* kPaintWalksFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:svg=\"http://www.w3.org/2000/svg\""
    " xmlns:se=\"http://svg-edit.googlecode.com\" se:fill-swatch=\"S1\" fill=\"#FF0000\">"
    "<defs id=\"defs\">"
    "<linearGradient id=\"ga\"><stop id=\"ga0\" offset=\"0\" stop-color=\"#000000\"/></linearGradient>"
    "<radialGradient id=\"gb\"><stop id=\"gb0\" offset=\"0\" stop-color=\"#000000\"/></radialGradient>"
    "<pattern id=\"pt\" width=\"4\" height=\"4\"><stop id=\"pt0\" offset=\"0\" stop-color=\"#000000\"/></pattern>"
    "<linearGradient id=\"other\"><stop id=\"ot0\" offset=\"0\" stop-color=\"#000000\"/></linearGradient>"
    "</defs>\n"
    "<g id=\"L\"><title>L</title>\n"
    "<g id=\"G\" data-norv-nid=\"1\"><rect id=\"gr\" width=\"5\" height=\"5\" fill=\"#111111\"/>"
    "<line id=\"gl\" x2=\"5\" y2=\"5\" stroke=\"#111111\"/>"
    "<g id=\"gi\"><circle id=\"gc\" r=\"2\" fill=\"#111111\"/></g></g>\n"
    "<a id=\"A\" data-norv-nid=\"10\"><path id=\"ap1\" d=\"M0 0H5\" fill=\"#ff0000\"/>"
    "<path id=\"ap2\" d=\"M0 0V5\" fill=\"#00ff00\" stroke=\"#0000ff\"/></a>\n"
    "<svg:g id=\"SG\" data-norv-nid=\"20\" fill=\"#abcdef\"><svg:rect id=\"sgr\" width=\"5\" height=\"5\""
    " fill=\"#222222\"/></svg:g>\n"
    "<g id=\"H\" data-norv-nid=\"30\"><a id=\"ha\" fill=\"url(#ga)\"><rect id=\"har\" width=\"1\" height=\"1\""
    " fill=\"url(#other)\"/></a>"
    "<svg:g id=\"hs\"><rect id=\"hsr\" width=\"1\" height=\"1\" fill=\"url(#gb)\"/></svg:g></g>\n"
    "<rect id=\"P\" data-norv-nid=\"40\" width=\"5\" height=\"5\" fill=\"url(#pt)\"/>\n"
    "<text id=\"T\" data-norv-nid=\"50\" se:fill-swatch=\"S1\" fill=\"#FF0000\">"
    "<tspan id=\"ts\" se:fill-swatch=\"S1\" fill=\"#FF0000\">x</tspan></text>\n"
    "</g></svg>";

struct PaintWalksLoaded {
  NorvSkiaModel m;
  std::string before;
  PaintWalksLoaded() {
    EXPECT_TRUE(m.loadMasterSVG(std::string(kPaintWalksFixture)));
    before = *m.serializeMaster();
  }
  OptText attr(const char* id, const char* name) { return test::master_attr(m, id, name); }
};

struct PaintWalksExpect {
  const char* id;
  const char* name;
  const char* value;  // null: the attribute is absent
};

void check(PaintWalksLoaded& l, const std::vector<PaintWalksExpect>& after) {
  for (const PaintWalksExpect& e : after) {
    if (e.value == nullptr)
      EXPECT_EQ(l.attr(e.id, e.name), std::nullopt) << e.id << " " << e.name;
    else
      EXPECT_EQ(l.attr(e.id, e.name), OptText(e.value)) << e.id << " " << e.name;
  }
}

TEST(PaintWalks, LeavesOfEachOperation) {
  struct Case {
    const char* what;
    std::function<bool(NorvSkiaModel&)> op;
    std::vector<PaintWalksExpect> after;
  };
  const Case cases[] = {
      {"colour preview fill: members at any depth, no line, no group",
       [](NorvSkiaModel& m) { return m.masterSetColorPreview({"1"}, std::string("fill"), std::string("#00ff00")); },
       {{"gr", "fill", "#00ff00"}, {"gc", "fill", "#00ff00"}, {"gl", "fill", nullptr}, {"G", "fill", nullptr},
        {"gi", "fill", nullptr}}},
      {"colour preview stroke: the line too, still no group",
       [](NorvSkiaModel& m) { return m.masterSetColorPreview({"1"}, std::string("stroke"), std::string("#00ff00")); },
       {{"gr", "stroke", "#00ff00"}, {"gc", "stroke", "#00ff00"}, {"gl", "stroke", "#00ff00"},
        {"G", "stroke", nullptr}, {"gi", "stroke", nullptr}}},
      {"colour preview enters a prefixed group",
       [](NorvSkiaModel& m) { return m.masterSetColorPreview({"20"}, std::string("fill"), std::string("#00ff00")); },
       {{"sgr", "fill", "#00ff00"}, {"SG", "fill", "#abcdef"}}},
      {"switch through an a: both paths swap",
       [](NorvSkiaModel& m) { return m.masterSwitchPaint({"10"}); },
       {{"ap1", "fill", "none"}, {"ap1", "stroke", "#ff0000"}, {"ap2", "fill", "#0000ff"},
        {"ap2", "stroke", "#00ff00"}, {"A", "fill", nullptr}}},
      {"switch treats svg:g as a leaf",
       [](NorvSkiaModel& m) { return m.masterSwitchPaint({"20"}); },
       {{"SG", "fill", "none"}, {"SG", "stroke", "#abcdef"}, {"sgr", "fill", "#222222"}}},
      {"switch through a g: nested group's member, the line swaps too",
       [](NorvSkiaModel& m) { return m.masterSwitchPaint({"1"}); },
       {{"gc", "stroke", "#111111"}, {"gl", "fill", "#111111"}, {"gi", "fill", nullptr}, {"G", "fill", nullptr}}},
      {"background eyedropper through an a",
       [](NorvSkiaModel& m) { return m.masterEyedropperApplyBackgroundFill(std::string("#123456"), {"10"}); },
       {{"ap1", "fill", "#123456"}, {"ap2", "fill", "#123456"}, {"A", "fill", nullptr}}},
      {"background eyedropper paints an svg:g itself",
       [](NorvSkiaModel& m) { return m.masterEyedropperApplyBackgroundFill(std::string("#123456"), {"20"}); },
       {{"SG", "fill", "#123456"}, {"sgr", "fill", "#222222"}}},
      {"eyedropper: leaves of an a get paint, the a gets the opacity",
       [](NorvSkiaModel& m) {
         m.masterSetEyedropperOptionsFill(true, false, false, true);
         return m.masterEyedropperApply(std::string("20"), {"10"});
       },
       {{"ap1", "fill", "#abcdef"}, {"ap2", "fill", "#abcdef"}, {"A", "fill", nullptr}}},
      {"stop preview: an a inside a group is a leaf, an svg:g is entered",
       [](NorvSkiaModel& m) {
         return m.masterSetGradientStopColorPreview({"30"}, std::string("fill"), 0, std::string("#00ff00"));
       },
       {{"ga0", "stop-color", "#00ff00"}, {"gb0", "stop-color", "#00ff00"}, {"ot0", "stop-color", "#000000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintWalksLoaded l;
    ASSERT_TRUE(c.op(l.m));
    check(l, c.after);
  }
}

TEST(PaintWalks, StopPreviewFollowsOnlyLinearAndRadialGradients) {
  PaintWalksLoaded l;
  EXPECT_FALSE(l.m.masterSetGradientStopColorPreview({"40"}, std::string("fill"), 0, std::string("#00ff00")));
  EXPECT_FALSE(detail::ModelFrame::previewOpen(l.m));
  EXPECT_EQ(*l.m.serializeMaster(), l.before);
}

TEST(PaintWalks, LiveSwatchUpdateReachesEveryElementFromTheRoot) {
  PaintWalksLoaded l;
  // The root svg, the text and its tspan all link their fill to S1.
  EXPECT_EQ(l.m.masterSwatchUpdate(std::string("S1"), std::string("#00FF00"), false), 3);
  check(l, {{"T", "fill", "#00FF00"}, {"ts", "fill", "#00FF00"}});
  const svgscene::Node* root = svgscene::document_element(detail::ModelFrame::master(l.m)->root());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(svgscene::get_attr(*root, "fill"), "#00FF00");
  l.m.masterClearColorPreview();
  EXPECT_EQ(*l.m.serializeMaster(), l.before);
}

// A point text whose first character carries its own fill (and swatch link)
// in both the run list and the markup, and whose second is underlined.
std::string styled_text_fixture() {
  const std::string runs = kb::base64_encode(
      R"([{"s":0,"e":1,"st":{"fill":"#ff0000","fsw":"sw1"}},{"s":1,"e":2,"st":{"td":"underline"}}])");
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\">"
         "<g id=\"L\"><title>L</title>"
         "<text id=\"t\" data-norv-nid=\"1\" x=\"0\" y=\"20\" font-size=\"20\" xml:space=\"preserve\""
         " data-norv-charstyles=\"" +
         runs +
         "\"><tspan fill=\"#ff0000\" se:fill-swatch=\"sw1\">a</tspan>"
         "<tspan text-decoration=\"underline\">b</tspan></text></g></svg>";
}

// The run list loses its fills. (The loaded runs carry ids from load, which
// keeps the text editor from rewriting their markup, so their own fill
// attributes are not checked here.)
TEST(PaintWalks, FillOnTextClearsTheRunListFills) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(styled_text_fixture()));
  const std::string before = *m.serializeMaster();
  ASSERT_TRUE(m.masterSetColor({"1"}, std::string("fill"), std::string("#00ff00")));
  const std::string after = *m.serializeMaster();
  EXPECT_NE(after.find("underline"), std::string::npos) << after;
  const OptText runs = test::master_attr(m, "t", "data-norv-charstyles");
  ASSERT_TRUE(runs.has_value());
  for (const svgscene::CharStyleRun& run : svgscene::parse_char_style_runs(*runs)) {
    EXPECT_EQ(run.style.count("fill"), 0u);
    EXPECT_EQ(run.style.count("fsw"), 0u);
  }
  test::expect_undo_step(m, before, norvUndoLabelForAttr("fill").c_str());

  // A stroke leaves the runs' fills alone.
  ASSERT_TRUE(m.masterSetColor({"1"}, std::string("stroke"), std::string("#00ff00")));
  EXPECT_NE(m.serializeMaster()->find("#ff0000"), std::string::npos);
}

TEST(PaintWalks, MeshPreviewsCarryDecodablePngs) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>"
      "<rect id=\"r\" data-norv-nid=\"1\" x=\"2\" y=\"3\" width=\"30\" height=\"20\" fill=\"#808080\"/>"
      "</g></svg>")));
  ASSERT_TRUE(m.masterApplyMesh({"1"}, std::string("fill"), 2, 2, Dict()));
  const OptText json = m.masterMeshPreviewsJSON();
  ASSERT_TRUE(json.has_value());
  const nlohmann::json previews = nlohmann::json::parse(*json);
  ASSERT_TRUE(previews.contains("r")) << *json;
  const std::string markup = previews["r"].get<std::string>();
  const std::string prefix = "xlink:href=\"data:image/png;base64,";
  const std::size_t at = markup.find(prefix);
  ASSERT_NE(at, std::string::npos) << markup;
  const std::size_t start = at + prefix.size();
  const std::string base64 = markup.substr(start, markup.find('"', start) - start);
  const std::optional<std::string> png = kb::base64_decode(base64);
  ASSERT_TRUE(png.has_value());
  ASSERT_GE(png->size(), 8u);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto image = gfx::DecodeImage(std::string_view(*png));
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.value()->width(), 30);
  EXPECT_EQ(image.value()->height(), 20);
}

}  // namespace
}  // namespace vectormodel
