/*
 * Checks how painting objects and keeping the document's swatch library go together. set_color
 * writes a paint value to the selected objects, then matches colours across the document with
 * swatches, creating missing ones and linking objects to them by id. The swatch commands work on
 * those same links: they apply, recolour, count and remove them. Library and tombs are base64 JSON
 * in attributes of the root element, so tests set them up in the source text. Commands that should
 * change the scene run through run_undoable with their step name, and those that should not run
 * through run_unchanged.
 */
#include "scene/paint/set_color.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"
#include "util/concat.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;
using test::text_of;

using test::attr;

// Gives predictable ids S1, S2 and so on. The count sits behind a shared_ptr, so copies of the
// lambda go on with one sequence instead of each starting again at S1.
SwatchContext counting_ids() {
  auto n = std::make_shared<int>(0);
  return SwatchContext{[n] { return kb::concat("S", std::to_string(++*n)); }};
}

// The result starts with a blank because it is appended straight after other text inside the
// opening svg tag.
std::string lib(const std::string& json) { return " xmlns:se=\"x\" se:swatches=\"" + base64_encode(json) + "\""; }

TEST(SetColor, CanonicalColorTable) {
  // The canonical form is six upper-case digits, and an empty result means "not a plain colour".
  // Short hex is doubled, outer blanks are dropped and large components are capped at 255, even
  // one too long for an integer type. A negative or fractional component, or a count other than
  // three, is refused rather than repaired.
  const char* cases[][2] = {
      {"#a1f", "#AA11FF"},       {" #aabbcc ", "#AABBCC"}, {"rgb(255, 0, 0)", "#FF0000"},
      {"RGB(1,2,3)", "#010203"}, {"rgb(300,0,0)", "#FF0000"}, {"rgb(99999999999999999999,0,0)", "#FF0000"},
      {"rgb(1,2,3,4)", ""},      {"rgb(1,2)", ""},            {"rgb(1.5,2,3)", ""},
      {"rgb(-1,2,3)", ""},       {"red", ""},                 {"#aabbccdd", ""},
      {"none", ""},              {"url(#g)", ""},             {"ff0000", ""},
      {"rgb(1 2,3,4)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_color(c[0]), c[1]) << c[0];
}

TEST(SetColor, PaintValueForWritePrefixesBareHexOnly) {
  // Only the prefix is added: digits keep their case and short hex stays short, unlike in
  // canonical_color. Note that "one" is written as "none".
  const char* cases[][2] = {
      {"none", "none"}, {"one", "none"},       {"#ff0000", "#ff0000"}, {"ff0000", "#ff0000"},
      {"abc", "#abc"},  {"FF00aa", "#FF00aa"},  {"red", "red"},        {"url(#g)", "url(#g)"}, {"rgb(1,2,3)", "rgb(1,2,3)"},
      {"", ""},         {"currentColor", "currentColor"},
  };
  for (const auto& c : cases) EXPECT_EQ(paint_value_for_write(c[0]), c[1]) << c[0];
}

TEST(SetColor, GroupPaintsItsElementsLinksAndUndoes) {
  Scene s(parse_document(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"g\"><rect id=\"a\" se:fill-swatch=\"old\"/>"
      "<line id=\"l\"/><g><circle id=\"c\"/></g></g><rect id=\"o\" fill=\"#00f\"/></svg>"));
  auto ctx = counting_ids();
  SetColorResult r;
  run_undoable(s, "Fill Color", [&] { r = set_color(s, {nid_of(s, "g")}, PaintTarget::fill, "ff0000", ctx); });
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.changed);
  // The group stands for its shapes at any depth, so c inside the nested group is painted too,
  // while the group itself gets no fill.
  for (const char* id : {"a", "l", "c"}) EXPECT_EQ(attr(s, id, "fill"), "#ff0000") << id;
  EXPECT_EQ(attr(s, "g", "fill"), "<absent>");
  // One swatch for the new colour, one for the other object's colour.
  EXPECT_EQ(r.swatches_created, 2);
  // Three links go to S1 for a, l and c, and one to S2 for o, which was never selected: the
  // matching covers the document, not just the selection. The old link on a is replaced.
  EXPECT_EQ(r.links_set, 4);
  EXPECT_EQ(attr(s, "a", "fill-swatch"), "S1");
  EXPECT_EQ(attr(s, "o", "fill-swatch"), "S2");
  const auto library = read_swatch_library(s);
  ASSERT_EQ(library.size(), 2u);
  EXPECT_EQ(library[1].hex, "#0000FF");
  // The selection holds the id that was passed in, not the shapes that were painted.
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{nid_of(s, "g")});
}

TEST(SetColor, LinksToExistingSwatchAndRespectsTombs) {
  Scene s(parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"" +
                         lib(R"([{"id":"R","hex":"#ff0000","cmyk":1}])") + " se:swatch-tombs=\"" +
                         base64_encode(R"(["#00ff00"])") +
                         "\"><rect id=\"a\"/><rect id=\"b\" fill=\"#0f0\"/>"
                         "<text><tspan id=\"t\" fill=\"#123456\"/></text><g data-norv-guide=\"1\">"
                         "<rect id=\"guide\" fill=\"#abcdef\"/></g></svg>"));
  auto ctx = counting_ids();
  // The value is written differently from the "#ff0000" stored for R, yet finds it, because
  // colours are compared in canonical form. In the same way "#0f0" on b meets the tomb "#00ff00"
  // and gets no swatch.
  const auto r = set_color(s, {nid_of(s, "a")}, PaintTarget::fill, "rgb(255, 0, 0)", ctx);
  EXPECT_EQ(attr(s, "a", "fill-swatch"), "R");
  EXPECT_EQ(attr(s, "b", "fill-swatch"), "<absent>");  // tomb colour
  EXPECT_EQ(attr(s, "t", "fill-swatch"), "<absent>");  // text runs get no link
  EXPECT_EQ(attr(s, "guide", "fill-swatch"), "<absent>");
  // The guide's colour is not counted either; otherwise this would be 2.
  EXPECT_EQ(r.swatches_created, 1);  // the tspan colour
  const std::string stored = swatch_get_library(s);
  // The existing entry must keep its text, including its lower-case hex and the extra cmyk key,
  // with the new swatch added behind it. Rebuilding the entry from parsed fields could lose both.
  EXPECT_EQ(stored.rfind(R"([{"id":"R","hex":"#ff0000","cmyk":1},)", 0), 0u) << stored;
}

TEST(SetColor, RefusedSelectionLeavesNoStep) {
  Scene s(parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"a\"/></svg>"));
  SwatchContext ctx;
  run_unchanged(s, [&] {
    // An empty list and a list whose ids match no node are refused with the same error, before any
    // step is recorded.
    EXPECT_EQ(set_color(s, {}, PaintTarget::fill, "#fff", ctx).error, "empty selection");
    EXPECT_EQ(set_color(s, {9999}, PaintTarget::fill, "#fff", ctx).error, "empty selection");
  });
}

TEST(SetColor, NothingToSyncLeavesLibraryUntouched) {
  Scene s(parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"a\"/></svg>"));
  SwatchContext ctx;
  // "none" has no canonical colour, so the paint is written but no swatch arises and no library
  // attribute is added to the root.
  const auto r = set_color(s, {nid_of(s, "a")}, PaintTarget::stroke, "none", ctx);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(attr(s, "a", "stroke"), "none");
  EXPECT_EQ(text_of(s).find("swatches"), std::string::npos);
}

TEST(SwatchCommands, ApplyUpdateDeleteUsage) {
  Scene s(parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"" + lib(R"([{"id":"K","hex":"#FF0000"}])") +
                         "><rect id=\"a\"/><rect id=\"b\" fill=\"url(#g)\" se:fill-swatch=\"K\"/>"
                         "<rect id=\"c\" stroke=\"red\" se:stroke-swatch=\"K\"/></svg>"));
  run_undoable(s, "Fill Color", [&] { EXPECT_TRUE(swatch_apply(s, {nid_of(s, "a")}, PaintTarget::fill, "K", "#f00")); });
  EXPECT_EQ(attr(s, "a", "fill"), "#f00");
  EXPECT_EQ(attr(s, "a", "fill-swatch"), "K");
  const auto usage = swatch_usage(s);
  EXPECT_EQ(usage.at("K"), 2);  // b is painted by a url() and not counted

  int count = 0;
  run_undoable(s, "Update Swatch", [&] { count = swatch_update(s, "K", "#00ff00"); });
  // All three linked attributes count, b included, although swatch_usage leaves b out.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(attr(s, "c", "stroke"), "#00ff00");
  // The result is the number of links found, not of values altered: a repeat still gives 3 but
  // records no step. An empty id matches nothing.
  run_unchanged(s, [&] { EXPECT_EQ(swatch_update(s, "K", "#00ff00"), 3); });
  run_unchanged(s, [&] { EXPECT_EQ(swatch_update(s, "", "#00ff00"), 0); });

  run_undoable(s, "Delete Swatch", [&] { EXPECT_TRUE(swatch_delete_refs(s, "K")); });
  EXPECT_TRUE(swatch_usage(s).empty());
  // Deleting removes the links only; the painted colour stays, so shapes look the same afterwards.
  EXPECT_EQ(attr(s, "c", "stroke"), "#00ff00");
  run_unchanged(s, [&] { EXPECT_FALSE(swatch_delete_refs(s, "K")); });
}

TEST(SwatchCommands, AutocreateIsOneStep) {
  Scene s(parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"a\" fill=\"#123\"/></svg>"));
  auto ctx = counting_ids();
  SetColorResult r;
  run_undoable(s, "Add Unused Colors", [&] { r = swatch_autocreate(s, ctx); });
  EXPECT_EQ(r.swatches_created, 1);
  EXPECT_EQ(r.links_set, 1);
  // After the first run the colour has its swatch and the shape its link, so a second run finds
  // nothing to do.
  run_unchanged(s, [&] { EXPECT_FALSE(swatch_autocreate(s, ctx).changed); });
}

}  // namespace
}  // namespace svgscene
