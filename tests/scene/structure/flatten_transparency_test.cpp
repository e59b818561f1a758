/*
 * Checks the command that replaces translucent paint with the opaque colour it would show over a
 * flat background. Each test builds a Scene, asks can_flatten_transparency or runs
 * flatten_transparency on selected ids, and compares the written attributes. The query and the
 * command have to give the same answer, and a refusal must add no undo step.
 */
#include "scene/structure/flatten_transparency.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "tests/scene/paint/paint_command_test_util.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;

using test::nids;

TEST(FlattenTransparency, MatchesGolden) {
  Scene s(parse_document(test::fixture("flatten_transparency_in.svg")));
  const auto sel = nids(s, {"k", "h", "c", "s", "p", "g", "a"});
  EXPECT_TRUE(can_flatten_transparency(s, sel));
  FlattenResult r;
  const std::string out =
      run_undoable(s, "Flatten Transparency", [&] { r = flatten_transparency(s, sel, ""); });
  EXPECT_EQ(out, test::fixture("flatten_transparency_out.svg"));
  EXPECT_TRUE(r.ok);
  // Seven ids are selected but six elements change, so the count follows what was rewritten and
  // not the size of the selection.
  EXPECT_EQ(r.changed, 6);
  EXPECT_EQ(r.paints, 6);
}

TEST(FlattenTransparency, Background) {
  struct Case {
    const char* background;
    const char* fill;
  };
  // Half red over white gives 255 for red and 0.5*0+0.5*255=127.5 for the others, rounded to 128,
  // hence #FF8080. Over black only the red half remains, 128, hence #800000. "none" and an unknown
  // colour name fall back to white.
  for (const Case& c : {Case{"", "#FF8080"}, Case{"none", "#FF8080"}, Case{"#000", "#800000"},
                        Case{"nosuchcolour", "#FF8080"}}) {
    Scene s(parse_document(R"~(<svg><rect id="a" fill="red" fill-opacity="0.5"/></svg>)~"));
    run_undoable(s, "Flatten Transparency", [&] { (void)flatten_transparency(s, nids(s, {"a"}), c.background); });
    EXPECT_EQ(get_attr(node_of(s, "a"), "fill"), c.fill) << c.background;
  }
}

TEST(FlattenTransparency, TextAndTspanInheritTranslucentFill) {
  Scene s(parse_document(R"~(<svg><text id="t" fill-opacity="0.5">a<tspan id="s">b</tspan></text></svg>)~"));
  run_undoable(s, "Flatten Transparency", [&] { (void)flatten_transparency(s, nids(s, {"t"}), ""); });
  // Text without a fill is black, and half black over white is 127.5, rounded to 128 or #808080.
  // The tspan only inherits its opacity, yet gets both attributes itself. An existing attribute is
  // rewritten in its place, and new ones are appended.
  EXPECT_EQ(test::text_of(s),
            R"~(<svg><text id="t" fill-opacity="1" fill="#808080">a<tspan id="s" fill="#808080" fill-opacity="1">b</tspan></text></svg>)~");
}

TEST(FlattenTransparency, RefusesWithoutUndoStep) {
  // Reasons in order: translucency on an unselected parent, a gradient fill with and without
  // opacity, a group holding just an image, opacity values that are not plain numbers, shapes that
  // sit in defs, and an element with zero opacity.
  for (const char* doc : {
           R"~(<svg><g opacity="0.5"><rect id="a" fill="red" fill-opacity="0.5"/></g></svg>)~",
           R"~(<svg><rect id="a" fill="url(#g)" fill-opacity="0.5"/></svg>)~",
           R"~(<svg><rect id="a" fill="url(#g)"/></svg>)~",
           R"~(<svg><g id="a" opacity="0.5"><image/></g></svg>)~",
           R"~(<svg><rect id="a" opacity="50%" fill="red" fill-opacity="abc"/></svg>)~",
           R"~(<svg><g id="a" opacity="0.5"><defs><rect fill="red" fill-opacity="0.5"/></defs></g></svg>)~",
           R"~(<svg><rect id="a" opacity="0" fill="red"/></svg>)~",
       }) {
    Scene s(parse_document(doc));
    EXPECT_FALSE(can_flatten_transparency(s, nids(s, {"a"}))) << doc;
    run_unchanged(s, [&] { EXPECT_FALSE(flatten_transparency(s, nids(s, {"a"}), "").ok) << doc; });
  }
  Scene s(parse_document("<svg/>"));
  run_unchanged(s, [&] { EXPECT_FALSE(flatten_transparency(s, {}, "").ok); });
}

TEST(FlattenTransparency, HiddenElementStaysHidden) {
  // The blue rect gives the command something to flatten. Element z must be passed over, because
  // making it opaque would bring a hidden shape into view.
  Scene s(parse_document(
      R"~(<svg><g id="a" opacity="0.5"><rect id="z" style="opacity:0" fill="red"/><rect fill="blue"/></g></svg>)~"));
  run_undoable(s, "Flatten Transparency", [&] { (void)flatten_transparency(s, nids(s, {"a"}), ""); });
  EXPECT_EQ(get_attr(node_of(s, "z"), "style"), "opacity:0");
  EXPECT_EQ(get_attr(node_of(s, "a"), "opacity"), "1");
}

}  // namespace
}  // namespace svgscene
