/*
 * Checks the settings of a brush and how they are read from a document. Enumerations are plain
 * integers with text names, and unknown input falls back to a default instead of failing. The
 * remaining tests cover the defaults of a new definition, the choice between the single markup and
 * the list, and the reading of brush attributes from a group.
 */
#include "scene/effects/brush_def.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"

namespace svgscene {
namespace {

TEST(BrushDefTest, EnumerationTextsBothWays) {
  // Codes 0 to 5 survive the trip to text and back; numbers outside that range are named "fixed".
  for (int v = 0; v <= 5; ++v) EXPECT_EQ(parse_space_type(space_type_name(v)), v);
  EXPECT_EQ(parse_space_type("Fit"), 0);
  EXPECT_EQ(parse_space_type("scale-rand"), 5);
  EXPECT_EQ(space_type_name(7), "fixed");
  EXPECT_EQ(space_type_name(-1), "fixed");

  EXPECT_EQ(cycle_mode_name(1), "random");
  EXPECT_EQ(cycle_mode_name(2), "cycle");
  EXPECT_EQ(cycle_mode_name(3), "all");
  EXPECT_EQ(parse_cycle_mode("random"), 1);
  EXPECT_EQ(parse_cycle_mode("cycle"), 2);
  // Case matters: "cycle" gives 2, but "Cycle" is unknown and gives 0.
  EXPECT_EQ(parse_cycle_mode("Cycle"), 0);

  // "step" is read as "rotate" and so written back as "rotate".
  EXPECT_EQ(parse_rot_style("step"), 1);
  EXPECT_EQ(rot_style_name(parse_rot_style("step")), "rotate");
  EXPECT_EQ(parse_rot_style("vibrate"), 2);
  // The shortened "vibra" is accepted as well and gives the same code as "vibrate".
  EXPECT_EQ(parse_rot_style("vibra"), 2);
  EXPECT_EQ(parse_rot_style("off"), 0);
  EXPECT_EQ(rot_style_name(9), "off");
}

TEST(BrushDefTest, DefaultsOfAFreshDefinition) {
  BrushDef def;
  EXPECT_EQ(def.count, 12);
  EXPECT_EQ(def.scale, 1);
  EXPECT_TRUE(def.follow);
  EXPECT_EQ(def.rotCenterX, 50);
  EXPECT_EQ(def.rotCenterY, 50);
  EXPECT_EQ(def.fadeStart, 1);
  EXPECT_EQ(def.fadeEnd, 1);
  EXPECT_EQ(def.seed, 0u);
}

TEST(BrushDefTest, MarkupListPrefersNonEmptyMarkups) {
  BrushDef def;
  EXPECT_TRUE(brush_markup_list(def).empty());
  def.markup = "<rect/>";
  // A list holding nothing but empty strings counts as no list, so the single markup is used. Once
  // one entry has text, the single markup is ignored and the empty entries are dropped.
  def.markups = {"", ""};
  EXPECT_EQ(brush_markup_list(def), (std::vector<std::string>{"<rect/>"}));
  def.markups = {"", "<circle/>", ""};
  EXPECT_EQ(brush_markup_list(def), (std::vector<std::string>{"<circle/>"}));
}

TEST(BrushDefTest, SpineInfoReadsTheBrushAttributes) {
  Document doc = parse_document(
      "<svg><g data-norv-brush-spine='M0 0L10 0'/>"
      "<g id='b1' data-norv-brush-spine='M1 1' data-norv-brush-id='leaf' data-norv-brush-def='{}'/>"
      "<path d='M0 0'/><g data-norv-brush-spine=''/></svg>");
  const Node& svg = doc.root.children[0];
  BrushSpineInfo info;
  ASSERT_TRUE(spine_brush_info(svg.children[0], info));
  EXPECT_EQ(info.spine, "M0 0L10 0");
  // Attributes missing from the group give empty strings, not a failure; the spine alone decides
  // whether the call succeeds.
  EXPECT_EQ(info.brushId, "");
  EXPECT_EQ(info.def, "");
  EXPECT_EQ(info.id, "");

  // The same struct is filled again, so the values of the previous group must be replaced.
  ASSERT_TRUE(spine_brush_info(svg.children[1], info));
  EXPECT_EQ(info.spine, "M1 1");
  EXPECT_EQ(info.brushId, "leaf");
  EXPECT_EQ(info.def, "{}");
  EXPECT_EQ(info.id, "b1");

  BrushSpineInfo untouched{"s", "b", "d", "i"};
  // The path has no spine and the last group has an empty one. Both return false and leave the
  // struct as the caller set it.
  EXPECT_FALSE(spine_brush_info(svg.children[2], untouched));
  EXPECT_FALSE(spine_brush_info(svg.children[3], untouched));
  EXPECT_EQ(untouched.spine, "s");
}

}  // namespace
}  // namespace svgscene
