/*
 * Checks recolouring one stop of the gradients that the selected objects use.
 * set_gradient_stop_color goes from the node ids through groups to shapes, reads the url() in the
 * fill or stroke, finds the gradient, follows its href while it has no stops of its own, and
 * writes stop-color on the stop at the given index. Tests look at the stop elements rather than at
 * the shapes, since a gradient may be shared. A false result must go with an unchanged document.
 */
#include "scene/paint/stop_color.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;

using test::attr;

// Shared by most tests here, with traps built in: a linear and a radial gradient both called g1, a
// url with quotes and an inner blank on a, one with a leading blank on c, a stop that also has a
// style colour, and a line that carries a fill.
const char* kStopColorDoc =
    R"~(<svg><defs><linearGradient id="g1"><stop id="s0" offset="0" stop-color="#000"/>)~"
    R"~(<stop id="s1" offset="0.5" stop-color='#111' stop-opacity="0.5" style="stop-color:red"/>)~"
    R"~(<stop id="s2" offset="1" stop-color="#222"/></linearGradient>)~"
    R"~(<radialGradient id="g1"><stop id="rs" stop-color="#333"/></radialGradient>)~"
    R"~(<radialGradient id="g2"><stop id="t0" stop-color="#444"/></radialGradient></defs>)~"
    R"~(<rect id="a" fill="url('#g1' )" stroke="url(#g2)"/><rect id="b" fill="url(#g1)"/>)~"
    R"~(<rect id="c" fill=" url(#g1)"/><line id="l" fill="url(#g1)" stroke="url(#g1)"/>)~"
    R"~(<g id="grp"><g><circle id="d" stroke="url(#g2)"/></g></g></svg>)~";

TEST(StopColor, SharedGradientChangesOnce) {
  Scene s(parse_document(kStopColorDoc));
  const std::vector<std::uint64_t> ids = {nid_of(s, "a"), nid_of(s, "b")};
  // Cleared first, so that the later check proves the command itself set the selection to the
  // given ids.
  s.selection_ = {};
  run_undoable(s, "Fill Color", [&] { EXPECT_TRUE(set_gradient_stop_color(s, ids, PaintTarget::fill, 1, "ff0000")); });
  EXPECT_EQ(attr(node_of(s, "s1"), "stop-color"), "#ff0000");
  EXPECT_EQ(attr(node_of(s, "s1"), "style"), "stop-color:red");  // left as it was
  EXPECT_EQ(attr(node_of(s, "s1"), "stop-opacity"), "0.5");
  EXPECT_EQ(attr(node_of(s, "rs"), "stop-color"), "#333");  // the linear gradient wins
  EXPECT_EQ(s.selection_, ids);
  // Both shapes point at g1, yet the step holds a single change: a gradient reached twice is
  // written once.
  EXPECT_EQ(s.history().step(0).size(), 1u);
}

TEST(StopColor, IndexIsClampedAndHashKept) {
  // An index outside the range is moved to the nearest end: with three stops, 5 becomes 2 and -1
  // becomes 0.
  const std::tuple<int, const char*, const char*> cases[] = {
      {5, "s2", "#00ff00"}, {-1, "s0", "#00ff00"}, {0, "s0", "#00ff00"}, {2, "s2", "#00ff00"}};
  for (const auto& [index, stop, value] : cases) {
    Scene s(parse_document(kStopColorDoc));
    EXPECT_TRUE(set_gradient_stop_color(s, {nid_of(s, "b")}, PaintTarget::fill, index, value));
    EXPECT_EQ(attr(node_of(s, stop), "stop-color"), value) << index;
  }
}

// Only a bare run of hexadecimal digits lacks its "#": keywords and other
// colour texts are written as given, never as "#red".
TEST(StopColor, HashPrefixOnlyForBareHex) {
  // A blank inside the text is enough to stop the prefix, so "12 34" stays as it is although its
  // other characters are digits.
  const char* cases[][2] = {{"ff0000", "#ff0000"}, {"ABC", "#ABC"},        {"#00ff00", "#00ff00"},
                            {"red", "red"},         {"url(#g)", "url(#g)"}, {"rgb(1,2,3)", "rgb(1,2,3)"},
                            {"12 34", "12 34"}};
  for (const auto& c : cases) {
    Scene s(parse_document(kStopColorDoc));
    EXPECT_TRUE(set_gradient_stop_color(s, {nid_of(s, "b")}, PaintTarget::fill, 0, c[0])) << c[0];
    EXPECT_EQ(attr(node_of(s, "s0"), "stop-color"), c[1]) << c[0];
  }
}

TEST(StopColor, StrokeAndGroups) {
  Scene s(parse_document(kStopColorDoc));
  run_undoable(s, "Stroke Color",
               [&] { EXPECT_TRUE(set_gradient_stop_color(s, {nid_of(s, "grp")}, PaintTarget::stroke, 0, "#abc")); });
  EXPECT_EQ(attr(node_of(s, "t0"), "stop-color"), "#abc");
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{nid_of(s, "grp")});
}

TEST(StopColor, NothingToChange) {
  Scene s(parse_document(kStopColorDoc));
  struct Case {
    const char* name;
    std::vector<std::uint64_t> ids;
    PaintTarget target;
    const char* value;
  } cases[] = {
      {"no selection", {}, PaintTarget::fill, "#fff"},
      {"missing nodes", {424242}, PaintTarget::fill, "#fff"},
      {"empty value", {nid_of(s, "a")}, PaintTarget::fill, ""},
      {"blank before url", {nid_of(s, "c")}, PaintTarget::fill, "#fff"},
      {"line has no fill", {nid_of(s, "l")}, PaintTarget::fill, "#fff"},
      {"no paint", {nid_of(s, "b")}, PaintTarget::stroke, "#fff"},
  };
  for (const Case& c : cases)
    run_unchanged(s, [&] { EXPECT_FALSE(set_gradient_stop_color(s, c.ids, c.target, 0, c.value)) << c.name; });
  // The line does have a stroke.
  EXPECT_TRUE(set_gradient_stop_color(s, {nid_of(s, "l")}, PaintTarget::stroke, 0, "#fff"));
}

TEST(StopColor, StopsInheritedThroughHrefAreChangedWhereDefined) {
  Scene s(parse_document(
      R"~(<svg><defs><linearGradient id="base"><stop id="b0" stop-color="#000"/><stop id="b1" stop-color="#111"/>)~"
      R"~(</linearGradient><linearGradient id="u1" xlink:href="#base" x2="0"/><radialGradient id="u2" href="#u1"/>)~"
      R"~(<linearGradient id="loop1" href="#loop2"/><linearGradient id="loop2" href="#loop1"/></defs>)~"
      R"~(<rect id="a" fill="url(#u1)"/><rect id="b" fill="url(#u2)"/><rect id="c" fill="url(#loop1)"/></svg>)~"));
  // Shape a reaches base through u1, and b through u2 and then u1, with both href spellings and
  // from a radial to a linear gradient on the way. Both end at b1, so there is one change.
  run_undoable(s, "Fill Color", [&] {
    EXPECT_TRUE(set_gradient_stop_color(s, {nid_of(s, "a"), nid_of(s, "b")}, PaintTarget::fill, 1, "#f0f"));
  });
  EXPECT_EQ(attr(node_of(s, "b1"), "stop-color"), "#f0f");
  EXPECT_EQ(s.history().step(0).size(), 1u);
  // A cycle of references without stops ends without a change.
  run_unchanged(s, [&] { EXPECT_FALSE(set_gradient_stop_color(s, {nid_of(s, "c")}, PaintTarget::fill, 0, "#fff")); });
}

}  // namespace
}  // namespace svgscene
