/*
 * Runs the commands that edit blend mode, opacity, knockout, stroke alignment, stroke and text
 * attributes, along with the helpers that name an undo step and read or print a style attribute.
 * Scene tests parse a small SVG string, find nodes by their id attribute, issue commands and read
 * the attributes back with attr, which gives "<absent>" for a missing one. Edits go through
 * run_undoable together with the label of the step, while refusals and no-ops go through
 * run_unchanged. Steps within one test build on each other, so their order matters.
 */
#include "scene/paint/appearance_commands.h"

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

TEST(AppearanceCommands, UndoLabels) {
  // Input is trimmed and lower-cased, a data-norv- or xlink: prefix is dropped, and -, _ and .
  // split words that are then capitalised. Names such as stroke-width have a label of their own,
  // since the general rule would give "Stroke Width". With nothing left after the prefix the label
  // falls back to "Change".
  const std::pair<const char*, const char*> cases[] = {
      {" Fill ", "Fill Color"},        {"stroke-width", "Stroke Weight"}, {"marker-mid", "Mid Marker"},
      {"data-norv-foo_bar.baz", "Foo Bar Baz"}, {"xlink:href", "Href"}, {"data-norv-", "Change"},
      {"letter-spacing", "Letter Spacing"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(undo_label_for_attr(in), want) << in;
}

TEST(AppearanceCommands, StyleDeclarationsParseAndFormat) {
  // The empty piece between the semicolons and the piece without a colon are both dropped, which
  // leaves one pair.
  const auto d = parse_style_declarations("a:1;;b");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (std::pair<std::string, std::string>{"a", "1"}));
  // Property names are trimmed and lower-cased, values trimmed, and ": x" is dropped for want of a
  // name. Printing ends each declaration with a semicolon.
  const auto e = parse_style_declarations(" FILL : red ;MIX-BLEND-MODE:screen;: x;");
  EXPECT_EQ(format_style_declarations(e), "fill: red; mix-blend-mode: screen;");
  EXPECT_EQ(format_style_declarations({}), "");
}

// One rect carries its mode in both style and attribute, one has a style with nothing else in it,
// and one uses the private attribute with odd case and spacing.
const char* kBlendDoc =
    R"(<svg><rect id="r" style="fill: red;MIX-BLEND-MODE:screen" mix-blend-mode="overlay"/>)"
    R"(<rect id="only" style="mix-blend-mode:multiply"/><rect id="k" data-norv-blend=" Xor "/></svg>)";

TEST(AppearanceCommands, BlendModeLivesInStyleOrPrivateAttribute) {
  Scene s(parse_document(kBlendDoc));
  const std::vector<std::uint64_t> r = {nid_of(s, "r")};
  // The new mode replaces the style declaration, and the competing plain attribute goes, so that a
  // single place holds the value.
  run_undoable(s, "Blend Mode", [&] { EXPECT_TRUE(set_blend_mode(s, r, "Multiply ").changed); });
  EXPECT_EQ(attr(s, "r", "style"), "fill: red; mix-blend-mode: multiply;");
  EXPECT_EQ(attr(s, "r", "mix-blend-mode"), "<absent>");
  EXPECT_EQ(attr(s, "r", "data-norv-blend"), "<absent>");
  // The mode xor is kept in the private attribute instead of style. The old style declaration has
  // to leave, or two modes would be stored at once.
  run_undoable(s, "Blend Mode", [&] { (void)set_blend_mode(s, r, "xor"); });
  EXPECT_EQ(attr(s, "r", "style"), "fill: red;");
  EXPECT_EQ(attr(s, "r", "data-norv-blend"), "xor");
  EXPECT_EQ(effective_blend_mode(node_of(s, "r")), "xor");
  // The mode normal is stored as the absence of any declaration or attribute.
  run_undoable(s, "Blend Mode", [&] { (void)set_blend_mode(s, r, "normal"); });
  EXPECT_EQ(attr(s, "r", "style"), "fill: red;");
  EXPECT_EQ(attr(s, "r", "data-norv-blend"), "<absent>");
  // A style holding only the blend declaration goes away.
  run_undoable(s, "Blend Mode", [&] { (void)set_blend_mode(s, {nid_of(s, "only")}, "src-in"); });
  EXPECT_EQ(attr(s, "only", "style"), "<absent>");
  // Already that mode: ok but no step; unknown modes refuse.
  run_unchanged(s, [&] {
    // " Xor " and "XOR" are equal once trimmed and lower-cased, so nothing is rewritten.
    const auto res = set_blend_mode(s, {nid_of(s, "k")}, "XOR");
    EXPECT_TRUE(res.ok);
    EXPECT_FALSE(res.changed);
    EXPECT_FALSE(set_blend_mode(s, r, "lighter").ok);
    EXPECT_FALSE(set_blend_mode(s, {}, "multiply").ok);
    EXPECT_FALSE(set_blend_mode(s, {99999}, "multiply").ok);
  });
}

TEST(AppearanceCommands, OpacityWritesAttributeAndDropsStyleDeclaration) {
  Scene s(parse_document(R"(<svg><rect id="a" opacity="0.5"/><rect id="b" style="opacity: 0.2; fill: red"/></svg>)"));
  run_unchanged(s, [&] {
    // The argument is a percentage: 50 becomes 0.5, which the element already has.
    const auto res = set_opacity(s, {nid_of(s, "a")}, 50);
    EXPECT_TRUE(res.ok);
    EXPECT_FALSE(res.changed);
    EXPECT_TRUE(change_attribute(s, {nid_of(s, "a")}, "opacity", "0.5").ok);
  });
  run_undoable(s, "Opacity", [&] {
    const auto res = set_opacity(s, {nid_of(s, "a"), nid_of(s, "b")}, 50);
    // The count is 2 although the first rect already held 0.5, so it covers the whole selection
    // once one member differs.
    EXPECT_EQ(res.changed, 2);
  });
  EXPECT_EQ(attr(s, "b", "opacity"), "0.5");
  // A style declaration overrides the attribute in CSS, so leaving opacity: 0.2 there would hide
  // the new value.
  EXPECT_EQ(attr(s, "b", "style"), "fill: red;");
  EXPECT_DOUBLE_EQ(node_opacity(node_of(s, "b")), 0.5);
}

TEST(AppearanceCommands, KnockoutOnlyOnGroups) {
  Scene s(parse_document(R"(<svg><rect id="r"/><g id="g" data-knockout="true"/></svg>)"));
  const std::vector<std::uint64_t> ids = {nid_of(s, "r"), nid_of(s, "g")};
  // One group in the selection is enough to succeed; the rect is passed over. The group's
  // data-knockout is replaced by the private attribute.
  run_undoable(s, "Knockout Group", [&] { EXPECT_TRUE(set_knockout(s, ids, true).ok); });
  EXPECT_EQ(attr(s, "g", "data-norv-knockout"), "1");
  EXPECT_EQ(attr(s, "g", "data-knockout"), "<absent>");
  EXPECT_EQ(attr(s, "r", "data-norv-knockout"), "<absent>");
  run_unchanged(s, [&] { EXPECT_FALSE(set_knockout(s, {nid_of(s, "r")}, true).ok); });
}

TEST(AppearanceCommands, StrokeAlignAndStrokeAttributesReachNonGroupDescendants) {
  Scene s(parse_document(R"(<svg><g id="g"><rect id="r"/><g id="g2"><path id="p" d="M0 0L1 1"/></g></g></svg>)"));
  const std::vector<std::uint64_t> ids = {nid_of(s, "g")};
  // A selected group stands for the shapes below it, through nested groups too, and the groups
  // themselves receive nothing.
  run_undoable(s, "Stroke Align", [&] { EXPECT_TRUE(set_stroke_align(s, ids, " Outside").ok); });
  EXPECT_EQ(attr(s, "r", "data-norv-stroke-align"), "outside");
  EXPECT_EQ(attr(s, "p", "data-norv-stroke-align"), "outside");
  EXPECT_EQ(attr(s, "g", "data-norv-stroke-align"), "<absent>");
  EXPECT_EQ(attr(s, "g2", "data-norv-stroke-align"), "<absent>");
  // The value center is the default and is stored by removing the attribute.
  run_undoable(s, "Stroke Align", [&] { (void)set_stroke_align(s, ids, "center"); });
  EXPECT_EQ(attr(s, "p", "data-norv-stroke-align"), "<absent>");
  run_unchanged(s, [&] { EXPECT_FALSE(set_stroke_align(s, ids, "middle").ok); });
  run_undoable(s, "Stroke Weight", [&] { EXPECT_TRUE(set_stroke_attribute(s, ids, "stroke-width", "3").changed); });
  EXPECT_EQ(attr(s, "p", "stroke-width"), "3");
}

TEST(AppearanceCommands, TextAttributeClearsStyleDeclaration) {
  Scene s(parse_document(R"(<svg><text id="t" style="letter-spacing: 2px">x</text></svg>)"));
  run_undoable(s, "Letter Spacing", [&] { (void)set_text_attribute(s, {nid_of(s, "t")}, "letter-spacing", "4"); });
  EXPECT_EQ(attr(s, "t", "letter-spacing"), "4");
  EXPECT_EQ(attr(s, "t", "style"), "<absent>");
  // Passing nullopt removes the attribute; a second removal finds nothing and makes no step.
  run_undoable(s, "Letter Spacing", [&] { (void)set_text_attribute(s, {nid_of(s, "t")}, "letter-spacing", std::nullopt); });
  run_unchanged(s, [&] {
    EXPECT_FALSE(set_text_attribute(s, {nid_of(s, "t")}, "letter-spacing", std::nullopt).changed);
  });
}

}  // namespace
}  // namespace svgscene
