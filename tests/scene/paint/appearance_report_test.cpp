/*
 * Pins the JSON that describes the appearance of a selection in its three forms: nothing selected,
 * one object, and several objects. Selected ids are turned into node ids and handed with the scene
 * root and a path-edit flag to selected_panel_json. Tests that compare whole strings fix the key
 * order and the number text, while the others parse the result and look up single keys. A value
 * shared by several objects appears under its own key, and a disagreement shows up as a _mixed
 * flag or as a key left out.
 */
#include "scene/paint/appearance_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;

// Node ids keep the order of the given ids, which matters to the tests that compare the element
// list as text.
std::string report(const Scene& s, const std::vector<std::string>& ids, bool path_edit = false) {
  std::vector<std::uint64_t> nids;
  for (const auto& id : ids) nids.push_back(nid_of(s, id));
  return selected_panel_json(s.root(), nids, path_edit);
}

// The parser throws on malformed JSON, so a broken report fails the calling test.
nlohmann::json parsed(const std::string& text) { return nlohmann::json::parse(text); }

TEST(AppearanceReport, EmptySelection) {
  Scene s(parse_document("<svg><rect id=\"r\"/></svg>"));
  EXPECT_EQ(selected_panel_json(s.root(), {}, false), R"~({"has_selection":false,"multiselected":0})~");
  // An id that matches no node counts as no selection, and the path-edit flag does not alter that.
  EXPECT_EQ(selected_panel_json(s.root(), {987654}, true), R"~({"has_selection":false,"multiselected":0})~");
}

TEST(AppearanceReport, SingleClosedPathByteExact) {
  Scene s(parse_document(R"~(<svg><path id="p" d="M0 0L10 0L0 10Z"/></svg>)~"));
  // A single object reports multiselected as 0, not 1. Without a stroke the frame equals the
  // bounding box, and the closing Z makes strokeAlignClosed true.
  EXPECT_EQ(report(s, {"p"}),
            R"~({"has_selection":true,"multiselected":0,"tagName":"path","opacity":100,"opacity_mixed":false,)~"
            R"~("angle":0,"blur":0,"blend":"normal","knockout":false,"knockoutGroup":false,"strokeStyle":"none",)~"
            R"~("strokeLinecap":"butt","strokeLinejoin":"miter","strokeMiterlimit":4,"strokeMiterlimit_mixed":false,)~"
            R"~("strokeAlign":"center","strokeAlignClosed":true,"nonScalingStroke":false,"pathEdit":false,)~"
            R"~("fill_mixed":false,"stroke_mixed":false,"svg_element":{"tag":"path","attributes":{"id":"p",)~"
            R"~("boundingBox":{"x":0,"y":0,"width":10,"height":10}}},"svgElementFrame":{"x":0,"y":0,"width":10,)~"
            R"~("height":10},"path_x":0,"path_y":0})~");
  // Path editing changes the top-level tagName only; the nested element still reports its real
  // tag.
  const auto j = parsed(report(s, {"p"}, true));
  EXPECT_EQ(j["tagName"], "edit_path");
  EXPECT_EQ(j["pathEdit"], true);
  EXPECT_EQ(j["svg_element"]["tag"], "path");
}

TEST(AppearanceReport, MultipleByteExact) {
  Scene s(parse_document(R"~(<svg><rect id="a" width="10" height="10" fill="red" opacity="0.5"/>)~"
                         R"~(<rect id="b" x="20" width="5" height="5" fill="blue"/></svg>)~"));
  // The rects span 0 to 10 and 20 to 25, so their common frame is 25 wide. Opacity 0.5 against the
  // default 1 sets opacity_mixed, and no opacity value is written beside it.
  EXPECT_EQ(report(s, {"a", "b"}),
            R"~({"has_selection":true,"multiselected":2,"blur":0,"svgMultiElements":[{"tag":"rect","attributes":)~"
            R"~({"id":"a","fill":"red","boundingBox":{"x":0,"y":0,"width":10,"height":10}}},{"tag":"rect",)~"
            R"~("attributes":{"id":"b","fill":"blue","boundingBox":{"x":20,"y":0,"width":5,"height":5}}}],)~"
            R"~("svgMultiElementsFrame":{"x":0,"y":0,"width":25,"height":10},"fill_mixed":true,)~"
            R"~("stroke_mixed":false,"opacity_mixed":true,"blend":"normal","knockoutGroup":false,"knockout":false,)~"
            R"~("strokeWidth":0,"strokeWidth_mixed":false,"strokeStyle":"none","strokeLinecap":"butt",)~"
            R"~("strokeLinejoin":"miter","strokeMiterlimit":4,"strokeMiterlimit_mixed":false,"strokeAlign":"center",)~"
            R"~("strokeAlignClosed":true,"nonScalingStroke":false})~");
}

TEST(AppearanceReport, SingleObjectValues) {
  Scene s(parse_document(
      R"~(<svg><defs><filter id="f"><feOffset/><feGaussianBlur stdDeviation="3 5"/></filter></defs>)~"
      R"~(<rect id="rot" width="1" height="1" transform="rotate(90)"/>)~"
      R"~(<rect id="op" width="1" height="1" opacity="0.5"/><rect id="st" style="opacity:0.25" opacity="0.5"/>)~"
      R"~(<rect id="bl" data-norv-blend=" Multiply "/><rect id="sc" style="mix-blend-mode: screen"/>)~"
      R"~(<g id="ko" data-knockout="on"/><g id="kn" data-knockout="yes"/>)~"
      R"~(<path id="open" d="M0 0L1 0Z M5 5L6 6"/><path id="two" d="M0 0L1 0Z M5 5L6 6Z"/>)~"
      R"~(<rect id="blur" filter="url( '#f' )"/><rect id="nof" filter="url(#missing)"/>)~"
      R"~(<rect id="sw" width="10" height="10" stroke="black" stroke-width="4"/>)~"
      R"~(<text id="t">AB<tspan>C</tspan></text><text id="empty"><tspan/></text>)~"
      R"~(<text id="mixed" fill="red">A<tspan fill="blue">B</tspan></text></svg>)~"));
  // The expected value is a JSON value, so one table can hold numbers, strings and booleans.
  struct Case {
    const char* id;
    const char* key;
    nlohmann::json want;
  };
  // Style opacity 0.25 wins over the attribute's 0.5 and gives 25. The blur of "3 5" reports the
  // first number, found past the feOffset and through a quoted, spaced reference; a missing filter
  // gives 0. For data-knockout, "on" counts as true and "yes" does not. A path is closed only if
  // each subpath is, so one open tail after a Z makes it false.
  const Case cases[] = {
      {"rot", "angle", 90},           {"op", "opacity", 50},          {"st", "opacity", 25},
      {"bl", "blend", "multiply"},    {"sc", "blend", "screen"},      {"ko", "knockout", true},
      {"kn", "knockout", false},      {"ko", "knockoutGroup", true},  {"ko", "strokeAlignClosed", false},
      {"open", "strokeAlignClosed", false}, {"two", "strokeAlignClosed", true},
      {"blur", "blur", 3},            {"nof", "blur", 0},             {"t", "textContent", "ABC"},
      {"mixed", "fill_mixed", true},  {"t", "fill_mixed", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(report(s, {c.id}))[c.key], c.want) << c.id << " " << c.key;
  // A text without characters leaves the key out instead of reporting an empty value.
  EXPECT_FALSE(parsed(report(s, {"empty"})).contains("textContent"));
  // A group with no children has no geometry, so neither a frame nor a path position can be given.
  EXPECT_FALSE(parsed(report(s, {"ko"})).contains("svgElementFrame"));
  EXPECT_FALSE(parsed(report(s, {"ko"})).contains("path_x"));
  const auto sw = parsed(report(s, {"sw"}));
  // Half of the 4-wide stroke lies outside each edge: 0 - 2 = -2 and 10 + 4 = 14. The boundingBox
  // entry ignores the stroke.
  EXPECT_EQ(sw["svgElementFrame"], parsed(R"~({"x":-2,"y":-2,"width":14,"height":14})~"));
  EXPECT_EQ(sw["svg_element"]["attributes"]["boundingBox"], parsed(R"~({"x":0,"y":0,"width":10,"height":10})~"));
  // A text whose runs disagree on fill is mixed in the multiple form too.
  EXPECT_EQ(parsed(report(s, {"mixed", "t"}))["fill_mixed"], true);
}

TEST(AppearanceReport, MultipleFormMixedKeys) {
  Scene s(parse_document(R"~(<svg><g id="g"/><rect id="r" width="1" height="1" stroke-dasharray="2"/>)~"
                         R"~(<rect id="r2" width="1" height="1" stroke-dasharray="2" opacity="1"/></svg>)~"));
  // Only one of the two is a group, so knockoutGroup is false. The group does not share the rect's
  // dash pattern, so strokeStyle is left out, and the empty group makes strokeAlignClosed false.
  const auto j = parsed(report(s, {"g", "r"}));
  EXPECT_EQ(j["knockoutGroup"], false);
  EXPECT_EQ(j["blur"], 0);
  EXPECT_FALSE(j.contains("strokeStyle"));
  EXPECT_EQ(j["strokeAlignClosed"], false);
  const auto k = parsed(report(s, {"r", "r2"}));
  EXPECT_EQ(k["strokeStyle"], "2");
  // A missing opacity and an explicit 1 both read as 100, so they are not mixed.
  EXPECT_EQ(k["opacity"], 100);
  EXPECT_EQ(k["opacity_mixed"], false);
}

TEST(AppearanceReport, InvalidUtf8InAttributesKeepsTheReportValid) {
  // An id holding invalid UTF-8 no longer breaks the whole report.
  Scene s(parse_document("<svg><rect id=\"bad\xFF\" width=\"1\" height=\"1\" fill=\"r\xC3\"/></svg>"));
  const std::string text = selected_panel_json(s.root(), {nid_of(s, "bad\xFF")}, false);
  const auto j = parsed(text);
  // Each bad byte becomes U+FFFD, written EF BF BD in UTF-8. FF can never occur in UTF-8, and C3
  // opens a two-byte sequence that is cut off here.
  EXPECT_EQ(j["svg_element"]["attributes"]["id"], "bad\xEF\xBF\xBD");
  EXPECT_EQ(j["svg_element"]["attributes"]["fill"], "r\xEF\xBF\xBD");
}

}  // namespace
}  // namespace svgscene
