/*
 * Checks the commands that paint selected elements with a pattern, given either as a tile
 * description or as ready markup. A command expands the selection to paintable elements, looks for
 * an equal pattern already in the scene, adds one under defs only if there is none, and then
 * points the targets at it and removes the listed swatch attributes. Successful edits run through
 * run_undoable, which checks for a single undo step and exact bytes on undo and redo; failures run
 * through run_unchanged. Both leave the scene in its final state, so later checks can read it.
 */
#include "scene/paint/pattern_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::elements_of;
using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;
using test::text_of;

using test::attr;

// Attributes the command must remove from the targets, by full prefixed name. The attr() helper
// looks up local names, so the checks below ask for "fill-swatch" without the prefix.
const std::vector<std::string> kFillSwatch = {"se:fill-swatch"};

TEST(SetPatternTile, DotsTileWrittenIntoNewDefs) {
  Scene s(parse_document(
      R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="http://svg-edit.googlecode.com">)~"
      R"~(<rect id="a" width="5" height="5" se:fill-swatch="sw1" style="fill:blue"/></svg>)~"));
  const std::vector<std::uint64_t> ids = {nid_of(s, "a")};
  // Declared outside the lambda because run_undoable returns the edited text, not the command's
  // result.
  PaintCommandResult r;
  const std::string after = run_undoable(s, "Fill Color", [&] {
    r = set_pattern_tile(s, ids, PaintTarget::fill, TileSpec{}, "", "svg_7", kFillSwatch, 0, 0);
  });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.reused);
  EXPECT_EQ(r.def_id, "svg_7");
  // A default TileSpec is a 12 by 12 tile with a dot of radius 3 at its centre. The style
  // attribute held only the fill, so it disappears with it, and the swatch link goes too.
  EXPECT_EQ(after,
            R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="http://svg-edit.googlecode.com"><defs>)~"
            R"~(<pattern patternUnits="userSpaceOnUse" width="12" height="12" id="svg_7">)~"
            R"~(<circle cx="6" cy="6" r="3" fill="#000000"/></pattern></defs>)~"
            R"~(<rect id="a" width="5" height="5" fill="url(#svg_7)"/></svg>)~");
  // The scene has been through undo and redo by now, so this also shows that the redone pattern
  // keeps the node id reported by the command.
  EXPECT_EQ(elements_of(s, ElementKind::pattern)[0]->nid, r.def_nid);
  EXPECT_EQ(s.selection_, ids);
}

TEST(SetPatternTile, SameTileTwiceReusesTheDefinition) {
  Scene s(parse_document(R"~(<svg><rect id="a"/><circle id="b" se:stroke-swatch="x" se:fill-swatch="y"/></svg>)~"));
  TileSpec checker;
  checker.kind = TileKind::checker;
  const PaintCommandResult first =
      set_pattern_tile(s, {nid_of(s, "a")}, PaintTarget::fill, checker, "", "svg_1", kFillSwatch, 0, 0);
  ASSERT_TRUE(first.ok);
  PaintCommandResult second;
  run_undoable(s, "Stroke Color", [&] {
    // The same tile is asked for under another id and for the other property; neither may stop the
    // reuse, and "svg_2" must stay unused.
    second = set_pattern_tile(s, {nid_of(s, "b")}, PaintTarget::stroke, checker, "", "svg_2", {"se:stroke-swatch"}, 0, 0);
  });
  EXPECT_TRUE(second.reused);
  EXPECT_EQ(second.def_id, "svg_1");
  EXPECT_EQ(second.def_nid, first.def_nid);
  ASSERT_EQ(elements_of(s, ElementKind::pattern).size(), 1u);
  EXPECT_EQ(elements_of(s, ElementKind::pattern)[0]->children.size(), 2u);  // the two squares
  EXPECT_EQ(attr(node_of(s, "b"), "stroke"), "url(#svg_1)");
  EXPECT_EQ(attr(node_of(s, "b"), "stroke-swatch"), "<absent>");
  // Only the attributes listed in the call are removed, so painting the stroke leaves the fill's
  // swatch link alone.
  EXPECT_EQ(attr(node_of(s, "b"), "fill-swatch"), "y");
}

TEST(SetPattern, PatternsWrittenByOthersAreComparedAsStored) {
  const char* dots = R"~(<circle cx="6" cy="6" r="3" fill="#000000"/>)~";
  struct Case {
    std::string def;
    // Attribute order does not matter, but values are compared as text, so "12.0" is not "12". A
    // pattern without an id cannot be referred to and is passed over. Blanks and comments between
    // children are ignored, yet a single extra blank inside a child's tag makes it different.
    bool reused;
  } cases[] = {
      {std::string(R"~(<pattern height="12" id="old" width="12" patternUnits="userSpaceOnUse">)~") + dots + "</pattern>",
       true},
      {std::string(R"~(<pattern id="old" patternUnits="userSpaceOnUse" width="12.0" height="12">)~") + dots +
           "</pattern>",
       false},
      {std::string(R"~(<pattern patternUnits="userSpaceOnUse" width="12" height="12">)~") + dots + "</pattern>", false},
      // Blanks between children do not count; a different child text does.
      {std::string(R"~(<pattern id="old" patternUnits="userSpaceOnUse" width="12" height="12">)~") + "\n  " + dots +
           "\n<!-- c --></pattern>",
       true},
      {R"~(<pattern id="old" patternUnits="userSpaceOnUse" width="12" height="12"><circle cx="6" cy="6" r="3" )~"
       R"~(fill="#000000" /></pattern>)~",
       false},
  };
  for (const Case& c : cases) {
    Scene s(parse_document("<svg><defs>" + c.def + R"~(</defs><rect id="a"/></svg>)~"));
    const std::size_t before = elements_of(s, ElementKind::pattern).size();
    const PaintCommandResult r = set_pattern_tile(s, {nid_of(s, "a")}, PaintTarget::fill, TileSpec{}, "", "new", {}, 0, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reused, c.reused) << c.def;
    EXPECT_EQ(r.def_id, c.reused ? "old" : "new") << c.def;
    // The old pattern stays in the document even when it is not reused, so the count grows by one
    // in that case.
    EXPECT_EQ(elements_of(s, ElementKind::pattern).size(), before + (c.reused ? 0 : 1)) << c.def;
    EXPECT_EQ(attr(node_of(s, "a"), "fill"), "url(#" + r.def_id + ")");
  }
}

TEST(SetPattern, ContentMarkup) {
  Scene s(parse_document(R"~(<svg><defs><linearGradient id="q"/></defs><rect id="a"/></svg>)~"));
  PatternContent c;
  c.width = 8.5;
  // Sizes are written with at most four decimals, so this becomes "0.3333".
  c.height = 1.0 / 3;
  c.x = -2;
  c.transform = "rotate(45)";
  MarkupElement rect;
  rect.tag = "rect";
  rect.attrs = {{"width", "4"}, {"height", "4"}, {"fill", "a\"b"}};
  MarkupElement text;
  text.tag = "text";
  text.text = "1 < 2 & 3";
  MarkupElement open;
  open.tag = "g";
  // Forces a separate end tag on an element without content, giving <g></g> and not <g/>.
  open.self_closing = false;
  c.elements = {rect, text, open};
  const PaintCommandResult r = set_pattern(s, {nid_of(s, "a")}, PaintTarget::fill, c, "svg_3", {});
  ASSERT_TRUE(r.ok);
  // The y attribute is absent because c.y was never set, while x="-2" is written. The id comes
  // after the pattern's other attributes. Quotes in attribute values and "<" and "&" in text are
  // escaped.
  EXPECT_EQ(serialize_node(*elements_of(s, ElementKind::pattern)[0]),
            R"~(<pattern patternUnits="userSpaceOnUse" x="-2" width="8.5" height="0.3333" patternTransform="rotate(45)" )~"
            R"~(id="svg_3"><rect width="4" height="4" fill="a&quot;b"/><text>1 &lt; 2 &amp; 3</text><g></g></pattern>)~");
  // Written text reads back to the same pattern, which is then reused.
  Scene again(parse_document(text_of(s)));
  // The stored height is 0.3333 while c still holds 1.0 / 3, so the match has to be made on the
  // written form, not on the doubles.
  const PaintCommandResult r2 = set_pattern(again, {nid_of(again, "a")}, PaintTarget::fill, c, "svg_4", {});
  EXPECT_TRUE(r2.reused);
}

TEST(SetPattern, Errors) {
  Scene s(parse_document(R"~(<svg><rect id="a"/></svg>)~"));
  PatternContent ok;
  ok.width = ok.height = 4;
  ok.elements.push_back(MarkupElement{"rect", {{"width", "1"}}, true, ""});
  struct Case {
    std::vector<std::uint64_t> ids;
    PatternContent content;
    const char* error;
  };
  PatternContent no_width = ok;
  no_width.width = 0;
  PatternContent nan_height = ok;
  // NaN compares false with everything, so a test for "<= 0" would let it through; the size has to
  // be required to be greater than 0.
  nan_height.height = std::nan("");
  PatternContent empty = ok;
  empty.elements.clear();
  // An id that names no node counts the same as no selection at all.
  const Case cases[] = {
      {{}, ok, "empty selection"},
      {{987654}, ok, "empty selection"},
      {{nid_of(s, "a")}, no_width, "pattern needs width/height > 0"},
      {{nid_of(s, "a")}, nan_height, "pattern needs width/height > 0"},
      {{nid_of(s, "a")}, empty, "pattern needs content"},
  };
  for (const Case& c : cases) {
    PaintCommandResult r;
    // Besides the message, a refused command must leave the text, the undo cursor and the history
    // size untouched.
    run_unchanged(s, [&] { r = set_pattern(s, c.ids, PaintTarget::fill, c.content, "p", {}); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  TileSpec image;
  image.kind = TileKind::image;
  image.image_width = image.image_height = 10;
  PaintCommandResult r;
  // This image tile has a size and nothing else set, so no content can be made from it, and the
  // command reports that without touching the scene.
  run_unchanged(s, [&] { r = set_pattern_tile(s, {nid_of(s, "a")}, PaintTarget::fill, image, "", "p", {}, 0, 0); });
  EXPECT_EQ(r.error, "malformed tile spec");
}

TEST(SetPattern, GroupsAndLines) {
  Scene s(parse_document(
      R"~(<svg><g id="g"><line id="l1" x2="5"/><g id="inner"><polyline id="pl" points="0,0 1,1"/><rect id="r"/>)~"
      R"~(<text id="t"><tspan id="ts">x</tspan></text></g></g><line id="lone" x2="3" se:fill-swatch="s"/></svg>)~"));
  // A group stands for the paintable elements below it, in document order, through nested groups
  // and from text into tspan. With false, a line selected directly is dropped, but a line inside a
  // group is kept. Unknown ids such as 5555 are skipped.
  EXPECT_EQ(expand_paint_targets(s, {nid_of(s, "g"), nid_of(s, "lone"), 5555}, false),
            (std::vector<std::uint64_t>{nid_of(s, "l1"), nid_of(s, "pl"), nid_of(s, "r"), nid_of(s, "t"),
                                        nid_of(s, "ts")}));
  // With true the directly selected line stays, and an id given twice comes back twice.
  EXPECT_EQ(expand_paint_targets(s, {nid_of(s, "lone"), nid_of(s, "lone")}, true),
            (std::vector<std::uint64_t>{nid_of(s, "lone"), nid_of(s, "lone")}));

  const PaintCommandResult r =
      set_pattern_tile(s, {nid_of(s, "g")}, PaintTarget::fill, TileSpec{}, "", "svg_1", kFillSwatch, 0, 0);
  ASSERT_TRUE(r.ok);
  for (const char* id : {"l1", "pl", "r", "t", "ts"}) EXPECT_EQ(attr(node_of(s, id), "fill"), "url(#svg_1)") << id;
  // The groups themselves get no fill; only the elements inside them do.
  EXPECT_EQ(attr(node_of(s, "g"), "fill"), "<absent>");
  EXPECT_EQ(attr(node_of(s, "inner"), "fill"), "<absent>");

  // A lone line has no fill to set; the swatch link still goes, one step.
  run_undoable(s, "Fill Color", [&] {
    const PaintCommandResult lr =
        set_pattern_tile(s, {nid_of(s, "lone")}, PaintTarget::fill, TileSpec{}, "", "svg_2", kFillSwatch, 0, 0);
    EXPECT_TRUE(lr.ok);
    // The dots pattern added as svg_1 by the previous call is still in the scene and matches, so
    // svg_2 is not created even though nothing ends up painted.
    EXPECT_TRUE(lr.reused);
  });
  EXPECT_EQ(attr(node_of(s, "lone"), "fill"), "<absent>");
  EXPECT_EQ(attr(node_of(s, "lone"), "fill-swatch"), "<absent>");
}

TEST(SetPattern, ContentFromTile) {
  TileSpec t;
  t.kind = TileKind::grid;
  t.size = 20;
  const auto c = pattern_content_from_tile(t, "scale(2)", 1, 2);
  ASSERT_TRUE(c.has_value());
  // A tile has a single size, used for both sides; the offset and the transform are carried over
  // unchanged.
  EXPECT_EQ(c->width, 20);
  EXPECT_EQ(c->height, 20);
  EXPECT_EQ(c->x, 1);
  EXPECT_EQ(c->y, 2);
  EXPECT_EQ(c->transform, "scale(2)");
  ASSERT_EQ(c->elements.size(), 1u);
  EXPECT_EQ(c->elements[0].tag, "path");
  t.kind = TileKind::image;
  // An image tile with only a size gives no content, which set_pattern_tile turns into its
  // "malformed tile spec" error.
  EXPECT_FALSE(pattern_content_from_tile(t, "", 0, 0).has_value());
}

}  // namespace
}  // namespace svgscene
