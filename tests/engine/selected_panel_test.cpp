// The selection report record: every key read leniently from the report.
#include "engine/selected_panel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// Parses a report that the test expects to be valid. A failure is recorded and a default panel
// returned, so the caller's checks still run; ASSERT_TRUE cannot be used in a function that
// returns a value.
SVGSelectedPanel panel(const char* json) {
  auto p = SVGSelectedPanel::fromJSONText(json);
  EXPECT_TRUE(p.has_value()) << json;
  return p.value_or(SVGSelectedPanel{});
}

SVGAttributes attributes(const char* json) { return SVGAttributes::fromDictionary(Json::parse(json)); }

TEST(SelectedPanelTest, EmptyReportGivesTheDefaults) {
  const SVGSelectedPanel p = panel("{}");
  EXPECT_FALSE(p.has_selection);
  EXPECT_EQ(p.multiselected, 0);
  // Opacity is a percentage that starts at full, unlike the other numbers, which start at 0.
  EXPECT_EQ(p.opacity, 100.0);
  EXPECT_EQ(p.blur, 0.0);
  EXPECT_EQ(p.angle, 0.0);
  // These fields are optional, so a key that is absent from the report can be told from one that
  // is present with a zero or false value.
  EXPECT_FALSE(p.tagName || p.nodeName || p.strokeMiterlimit || p.knockout || p.paintbox || p.fill_paint ||
               p.svgElement || p.svgElementFrame || p.ep_point || p.path_x || p.stroke_width_multi);
  EXPECT_TRUE(p.svgMultiElements.empty());
  EXPECT_FALSE(p.isMultiselected());
  EXPECT_EQ(p.selectionRect(), PanelRect{});
  EXPECT_EQ(p.strokeWidthValue(), 0);
  EXPECT_EQ(p.fillValue(), "");
  EXPECT_EQ(p.strokeValue(), "");
  EXPECT_EQ(p.elementId(), "");
  EXPECT_FALSE(SVGSelectedPanel::fromJSONText("[1]")) << "only an object is a report";
  EXPECT_FALSE(SVGSelectedPanel::fromJSONText("{broken"));
}

TEST(SelectedPanelTest, TopLevelValuesByTheirRule) {
  // Each case pairs a small report with a predicate on the parsed panel. A value of the wrong type
  // never rejects the report here: the field keeps its default or stays empty, and panel() would
  // flag a rejected report by itself.
  struct Case {
    const char* json;
    std::function<bool(const SVGSelectedPanel&)> check;
    const char* what;
  };
  // The strictness differs by field: counts, flags and path origins accept just their own JSON
  // type, whereas point coordinates, the point's type and frame numbers are also read from text.
  const Case cases[] = {
      {R"({"opacity":50})", [](auto& p) { return p.opacity == 50.0; }, "an integer opacity is taken"},
      {R"({"opacity":"50"})", [](auto& p) { return p.opacity == 100.0; }, "a text opacity is not parsed"},
      {R"({"opacity":12.5,"blur":3,"angle":-45.5})",
       [](auto& p) { return p.opacity == 12.5 && p.blur == 3.0 && p.angle == -45.5; }, "numbers"},
      {R"({"multiselected":"2"})", [](auto& p) { return p.multiselected == 0; }, "a text count is no count"},
      {R"({"multiselected":2.5})", [](auto& p) { return p.multiselected == 0; }, "nor a fraction"},
      {R"({"multiselected":3})", [](auto& p) { return p.isMultiselected(); }, "three selected"},
      {R"({"path_x":"7","path_y":8})", [](auto& p) { return !p.path_x && p.path_y == 8; }, "path origin integers only"},
      {R"({"has_selection":1,"fill_mixed":true})", [](auto& p) { return !p.has_selection && p.fill_mixed; },
       "flags are booleans only"},
      {R"({"knockout":false,"knockoutGroup":"yes"})", [](auto& p) { return p.knockout == false && !p.knockout_group; },
       "optional flags"},
      {R"({"strokeWidth":2,"strokeMiterlimit":"4","markerScale":1.5,"markerScale_mixed":true})",
       [](auto& p) { return p.stroke_width_multi == 2.0 && !p.strokeMiterlimit && p.markerScale == 1.5 && p.markerScaleMixed; },
       "optional numbers"},
      {R"({"strokeStyles":{"a":"b","c":"d"}})", [](auto& p) { return p.strokeStyles && p.strokeStyles->size() == 2; },
       "a map of texts"},
      {R"({"strokeStyles":{"a":"b","c":1}})", [](auto& p) { return !p.strokeStyles; }, "a mixed map is none"},
      {R"({"tagName":"edit_path","nodename":"n","textContent":"t"})",
       [](auto& p) { return p.isEditPath() && p.nodeName == "n" && p.text_content == "t"; }, "texts"},
      {R"({"ep_point":{"type":"6"}})",
       [](auto& p) { return p.ep_point && p.ep_point->type == NorvPPointEnum::ep_curve && p.ep_point->x == 0 && p.ep_point->y == 0; },
       "a path-edit point from texts"},
      {R"({"ep_point":{"x":1.5,"y":"-2.5","type":5}})",
       [](auto& p) { return p.ep_point && !p.ep_point->type && p.ep_point->x == 2 && p.ep_point->y == -3; },
       "point coordinates round halves away from zero"},
      {R"({"paintbox":"{\"fill\":{\"type\":\"solid\",\"paint\":{\"solidColor\":\"#ff0000\"}}}",
           "svg_element":{"attributes":{"fill":"#00ff00","stroke":"#0000ff"}}})",
       [](auto& p) { return p.fillValue() == "#ff0000" && p.strokeValue() == "#0000ff"; },
       "the paint box's solid colour comes before the attribute"},
      {R"({"paintbox":"not json","svg_element":{"attributes":{"fill":"#00ff00"}}})",
       [](auto& p) { return !p.paintbox && p.fillValue() == "#00ff00"; }, "an undecodable paint box is dropped"},
      {R"({"paintbox":"{\"stroke\":{}}","svg_element":{"attributes":{"fill":"#00ff00"}}})",
       [](auto& p) { return !p.paintbox && p.fillValue() == "#00ff00"; },
       "a paint box whose target lacks its type is dropped, the panel kept"},
      {R"({"svgElementFrame":{"x":"1","y":2,"width":true}})",
       [](auto& p) { return p.svgElementFrame == PanelRect{1, 2, 0, 0}; }, "frames fill missing numbers with 0"},
      {R"({"svgMultiElements":[{"tag":"rect"},{"tag":"circle","children":[{"tag":"x"}]}]})",
       [](auto& p) { return p.svgMultiElements.size() == 2 && p.svgMultiElements[1].children.size() == 1; },
       "elements with children"},
      {R"({"svgMultiElements":[{"tag":"rect"},5]})", [](auto& p) { return p.svgMultiElements.empty(); },
       "a list with a non-element is no list"},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(panel(c.json))) << c.what << ": " << c.json;
}

// One attribute gives two results: an exact width, empty when the value is unusable, and a rounded
// integer, which is then 0.
TEST(SelectedPanelTest, AttributeNumbersParseRoundAndClamp) {
  struct Case {
    const char* json;
    std::int64_t width;
    std::optional<double> exact;
  };
  // "2.6" keeps 2.6 as exact and rounds to 3. A leading space or a unit spoils the whole text, hex
  // is accepted, and infinity is refused. -1e12 is clamped to -1e9 in both results.
  for (Case c : {Case{R"({"stroke-width":"2.6"})", 3, 2.6}, Case{R"({"stroke-width":" 2"})", 0, std::nullopt},
                 Case{R"({"stroke-width":"2px"})", 0, std::nullopt}, Case{R"({"stroke-width":2})", 2, 2.0},
                 Case{R"({"stroke-width":"0x10"})", 16, 16.0}, Case{R"({"stroke-width":"inf"})", 0, std::nullopt},
                 Case{R"({"stroke-width":"-1e12"})", -1000000000, -1e9}, Case{R"({"stroke-width":[1]})", 0, std::nullopt},
                 Case{R"({})", 0, std::nullopt}}) {
    const SVGAttributes a = attributes(c.json);
    EXPECT_EQ(a.stroke_width, c.width) << c.json;
    EXPECT_EQ(a.stroke_width_exact, c.exact) << c.json;
  }
  EXPECT_EQ(attributes(R"({"font-size":1e12})").font_size, 1000000000);
  // A half rounds away from zero, so -0.5 gives -1 and not 0.
  EXPECT_EQ(attributes(R"({"font-size":-0.5})").font_size, -1);
  EXPECT_EQ(attributes(R"({"rx":"nan"})").rx, 0);
  EXPECT_EQ(attributes(R"({})").cx, 0) << "integers are always present";

  // A bounding box is accepted with numbers missing, which become 0. The separate x, y, width and
  // height keys are stricter, as the next check shows.
  EXPECT_EQ(attributes(R"({"boundingBox":{"x":1,"y":"2"}})").frame_attr, (PanelRect{1, 2, 0, 0}));
  EXPECT_FALSE(attributes(R"({"x":1,"y":2,"width":3})").frame_attr) << "no height, no frame";
  EXPECT_EQ(attributes(R"({"x":1,"y":2,"width":3,"height":"4"})").frame_attr, (PanelRect{1, 2, 3, 4}));
}

TEST(SelectedPanelTest, DerivedRectangleAndStrokeWidth) {
  // For a path the origin comes from path_x and path_y and just the size from the bounding box.
  // With path_y absent the y is 0, not the box's 4.
  const SVGSelectedPanel path = panel(
      R"({"tagName":"path","path_x":10,"svg_element":{"attributes":{"boundingBox":{"x":3,"y":4,"width":5,"height":6}}}})");
  EXPECT_EQ(path.selectionRect(), (PanelRect{10, 0, 5, 6}));
  // For another tag path_x is ignored and the bounding box is used whole.
  const SVGSelectedPanel rect = panel(
      R"({"tagName":"rect","path_x":10,"svg_element":{"attributes":{"boundingBox":{"x":3,"y":4,"width":5,"height":6},"stroke-width":"bad"}},"strokeWidth":7})");
  EXPECT_EQ(rect.selectionRect(), (PanelRect{3, 4, 5, 6}));
  EXPECT_EQ(rect.strokeWidthValue(), 7) << "no exact width: the selection's";
  // The exact width is returned, not the integer one, which would have rounded 1.25 to 1.
  EXPECT_EQ(panel(R"({"svg_element":{"attributes":{"stroke-width":"1.25"}}})").strokeWidthValue(), 1.25);
  // With no element at all, the width also comes from the selection.
  EXPECT_EQ(panel(R"({"strokeWidth":4})").strokeWidthValue(), 4);
}

TEST(SelectedPanelTest, PaintPreviews) {
  auto preview = [](const char* json) { return NorvPaintPreview::fromDictionary(Json::parse(json)); };
  // Neither a bare solid type nor a dictionary without a type makes a preview.
  EXPECT_FALSE(preview(R"({"type":"solid"})"));
  EXPECT_FALSE(preview(R"({"id":"g"})"));
  // The stop is kept although its colour is a number: the colour falls back to black, the missing
  // offset to 0, and the last field stays empty.
  auto radial = preview(R"({"type":"radial","stops":[{"color":5}]})");
  ASSERT_TRUE(radial && radial->gradient);
  ASSERT_EQ(radial->gradient->stops.size(), 1u);
  EXPECT_EQ(radial->gradient->stops[0], (NorvGradientStop{0, "#000000", std::nullopt}));
  EXPECT_EQ(radial->tile, "dots") << "pattern fields keep their starting values";
  // Coordinates are filtered one by one: "0.5" is parsed and 2 taken as it is, while "a" and the
  // infinite "inf" are left out of the map without spoiling the rest.
  auto coords = preview(R"({"type":"linear","coords":{"r":"0.5","cx":"a","fx":2,"fy":"inf"},"angle":"30"})");
  ASSERT_TRUE(coords && coords->gradient && coords->gradient->coords);
  EXPECT_EQ(*coords->gradient->coords, (std::map<std::string, double>{{"fx", 2}, {"r", 0.5}}));
  EXPECT_EQ(coords->gradient->angle, 30.0);
  // "nan" is not a usable size, so tileSize keeps its starting value of 12, and the absent
  // background stays "none".
  auto pattern = preview(R"({"type":"pattern","id":"p","tile":"stripes-v","tileSize":"nan","color":"#112233"})");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->tile, "stripes-v");
  EXPECT_EQ(pattern->tileSize, 12.0);
  EXPECT_EQ(pattern->color, "#112233");
  EXPECT_EQ(pattern->background, "none");
  EXPECT_FALSE(pattern->gradient);
  // An unlisted number gives an empty result, not a default point type.
  EXPECT_FALSE(norv_ppoint_type(5));
  EXPECT_EQ(norv_ppoint_type(4), NorvPPointEnum::ep_straight);
}

// This parser is looser than the attribute reading above: infinity and NaN are valid results here,
// and it is for the caller to refuse them.
TEST(SelectedPanelTest, NumberTextIsTheWholeTextInThePosixForm) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // 0x1p4 is a hexadecimal float, 1 times 2 to the 4th, so 16. Overflow gives infinity and
  // underflow gives 0, and neither is an error. Spaces on either side, a decimal comma and a
  // doubled sign each reject the whole text.
  for (Case c : {Case{"1", 1.0}, Case{"-2.5e1", -25.0}, Case{"+.5", 0.5}, Case{"0x1p4", 16.0}, Case{"1e999", INFINITY},
                 Case{"1e-999", 0.0}, Case{"-Infinity", -INFINITY}, Case{"", std::nullopt}, Case{" 1", std::nullopt},
                 Case{"1 ", std::nullopt}, Case{"1,5", std::nullopt}, Case{"--1", std::nullopt}, Case{"e5", std::nullopt}}) {
    EXPECT_EQ(panel_parse_number(c.text), c.value) << c.text;
  }
  // NaN is not equal to itself, so it cannot go in the table. The value_or(0) makes a rejected
  // text fail the check too.
  EXPECT_TRUE(std::isnan(panel_parse_number("NaN").value_or(0)));
}

}  // namespace
}  // namespace engine
