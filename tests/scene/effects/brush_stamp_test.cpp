/*
 * Checks where a brush puts its stamps along a spine and which transform, opacity and artwork
 * index they get. A sampler supplies positions and directions by arc length, a box gives the size
 * and anchor of the artwork, and the brush definition selects spacing, rotation, jitter, fades and
 * speed effects. Transforms are compared as exact strings, so the order of their parts, the
 * rounding and the omission of neutral parts are all under test. Random effects are pinned down by
 * the seeded generator: the order of its draws is part of the expected output, and an added or
 * moved draw can shift the numbers.
 */
#include "scene/effects/brush_stamp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svgscene {
namespace {

// On this spine the arc length equals x and the direction is 0 degrees, so expected positions can
// be read straight off the spacing.
PolylineSampler brush_stamp_line_x(double length) { return PolylineSampler({{0, 0}, {length, 0}}); }

// Settings left at their defaults give automatic spacing and stamps that follow the spine; the
// tests change just what they examine.
BrushDef one_artwork() {
  BrushDef def;
  def.markup = "<rect width='10' height='20'/>";
  return def;
}

// Given as x, y, width and height. The centre is (5,10), hence the translate(-5,-10) that ends
// most expected transforms.
const BrushBBox kBrushStampBox{0, 0, 10, 20};

std::vector<std::string> transforms(const ArcSampler& s, const BrushBBox& box, const BrushDef& def) {
  return brush_stamp_transforms(s, box, def);
}

TEST(XorShift32Test, SeedZeroIsTheFixedSeed) {
  // A xorshift state of zero would stay zero for good, so seed 0 has to be replaced by a non-zero
  // constant.
  XorShift32 a(0), b(2654435769u);
  EXPECT_EQ(a.state(), 2654435769u);
  // A draw is the new 32-bit state divided by 2 to the power 32, which keeps it below 1.
  EXPECT_DOUBLE_EQ(a.next(), 1359758873 / 4294967296.0);
  EXPECT_DOUBLE_EQ(a.next(), 3761132862 / 4294967296.0);
  // Two draws bring b level with a, so equal states show that the whole sequence agrees.
  b.next();
  b.next();
  EXPECT_EQ(a.state(), b.state());
}

TEST(BrushStampTest, AutomaticFixedSpacingStampsEveryQuarter) {
  // Box 10 x 20, scale 1: step = 20 * 1.25 = 25; the anchor is the box centre.
  PolylineSampler s = brush_stamp_line_x(100);
  // Rotation by 0 and scale 1 are left out of the string, so just the position and the anchor
  // shift remain.
  EXPECT_EQ(transforms(s, kBrushStampBox, one_artwork()),
            (std::vector<std::string>{"translate(0,0) translate(-5,-10)", "translate(25,0) translate(-5,-10)",
                                      "translate(50,0) translate(-5,-10)", "translate(75,0) translate(-5,-10)",
                                      "translate(100,0) translate(-5,-10)"}));
  for (const BrushStamp& st : place_brush_stamps(s, kBrushStampBox, one_artwork())) {
    EXPECT_EQ(st.opacity, 1);
    // Index -1 means that no single artwork was picked for the stamp.
    EXPECT_EQ(st.artwork, -1);
  }
}

TEST(BrushStampTest, TinySpacingIsRaisedToHalfAUnit) {
  BrushDef def = one_artwork();
  def.spacing = 0.2;
  PolylineSampler s = brush_stamp_line_x(2);
  const auto t = transforms(s, kBrushStampBox, def);
  // Length 2 in steps of 0.5 gives 2 / 0.5 + 1 = 5 stamps; the requested 0.2 would have given 11.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1], "translate(0.5,0) translate(-5,-10)");
  EXPECT_EQ(t[4], "translate(2,0) translate(-5,-10)");
}

TEST(BrushStampTest, PositionsAreRoundedToThreeDecimals) {
  PolylineSampler s({{12.3456, 0.0004}, {112.3456, 0.0004}});
  BrushDef def = one_artwork();
  def.follow = false;
  const auto t = transforms(s, {0.00049, -1.2344, 1, 1}, def);
  ASSERT_FALSE(t.empty());
  // Anchor (0.50049, -0.7344): its shift rounds half up to -0.5 and 0.734.
  EXPECT_EQ(t[0], "translate(12.346,0) translate(-0.5,0.734)");
}

TEST(BrushStampTest, SpacingTypesPlaceTheirStamps) {
  PolylineSampler s = brush_stamp_line_x(100);
  struct Case {
    const char* name;
    std::int32_t type;
    double spacing;
    std::int32_t count;
    std::vector<std::string> expected;
  };
  const std::string a = " translate(-5,-10)";
  // Count 3 puts the stamps at both ends and the middle, 100 / 2 = 50 apart. Fit turns the wished
  // 30 into three equal gaps of 33.333 so that the last stamp lands on the end. Scale uses the
  // same gaps and also enlarges the stamps by 33.333 / 30 = 1.111.
  const std::vector<Case> cases = {
      {"count 1", brush_space_count, 0, 1, {"translate(0,0)" + a}},
      {"count 3", brush_space_count, 0, 3, {"translate(0,0)" + a, "translate(50,0)" + a, "translate(100,0)" + a}},
      {"fit", brush_space_fit, 30, 0,
       {"translate(0,0)" + a, "translate(33.333,0)" + a, "translate(66.667,0)" + a, "translate(100,0)" + a}},
      {"scale", brush_space_scale, 30, 0,
       {"translate(0,0) scale(1.111)" + a, "translate(33.333,0) scale(1.111)" + a,
        "translate(66.667,0) scale(1.111)" + a, "translate(100,0) scale(1.111)" + a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushDef def = one_artwork();
    def.spaceType = c.type;
    def.spacing = c.spacing;
    def.count = c.count;
    EXPECT_EQ(transforms(s, kBrushStampBox, def), c.expected);
  }
}

TEST(BrushStampTest, RandomFitGapsCoverTheSpineAndRepeat) {
  PolylineSampler s = brush_stamp_line_x(100);
  BrushDef def = one_artwork();
  def.spaceType = brush_space_scale_rand;
  def.spacing = 10;
  def.follow = false;
  const auto first = place_brush_stamps(s, kBrushStampBox, def);
  // Spacing 10 on a spine of 100 makes 10 gaps and so 11 stamps. The gaps vary in width, but the
  // first and last stamps stay on the ends.
  ASSERT_EQ(first.size(), 11u);
  // Finding the prefix at position 0 is a starts-with test; the scale behind it is random and left
  // open.
  EXPECT_EQ(first.front().transform.rfind("translate(0,0) scale(", 0), 0u);
  EXPECT_EQ(first.back().transform.rfind("translate(100,0) scale(", 0), 0u);
  const auto again = place_brush_stamps(s, kBrushStampBox, def);
  // Equal strings on a second run show that the generator starts from the seed in every call and
  // carries no state over.
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].transform, again[i].transform);
  def.seed = 7;
  // The second stamp is compared because the first position is 0 for both seeds.
  EXPECT_NE(place_brush_stamps(s, kBrushStampBox, def)[1].transform, first[1].transform);
}

TEST(BrushStampTest, FollowTurnsWithTheSpine) {
  BrushDef def = one_artwork();
  PolylineSampler down({{0, 0}, {0, 100}});
  // With y pointing down the direction is 90 degrees. The rotation stands between the position and
  // the anchor shift, so the artwork turns about its anchor and not about its own origin.
  EXPECT_EQ(transforms(down, kBrushStampBox, def)[1], "translate(0,25) rotate(90) translate(-5,-10)");
  def.follow = false;
  EXPECT_EQ(transforms(down, kBrushStampBox, def)[1], "translate(0,25) translate(-5,-10)");
}

TEST(BrushStampTest, RotationStyles) {
  PolylineSampler s = brush_stamp_line_x(100);
  BrushDef def = one_artwork();
  def.follow = false;
  def.rotStyle = brush_rot_rotate;
  def.rotStep = 15;
  const auto t = transforms(s, kBrushStampBox, def);
  EXPECT_EQ(t[0], "translate(0,0) translate(-5,-10)");  // step times index 0
  // Index 2 times the step of 15 gives 30 degrees.
  EXPECT_EQ(t[2], "translate(50,0) rotate(30) translate(-5,-10)");

  def.rotStyle = brush_rot_vibra;
  def.rotJitter = 10;
  // First draw of the fixed seed: u = 0.3165935..., r = 2u - 1.
  EXPECT_EQ(transforms(s, kBrushStampBox, def)[0], "translate(0,0) rotate(-3.668) translate(-5,-10)");
}

TEST(BrushStampTest, SeedZeroEqualsTheFixedSeed) {
  PolylineSampler s = brush_stamp_line_x(100);
  BrushDef def = one_artwork();
  // Offset, scale, opacity and rotation jitter are all switched on, so a difference in any of
  // these draws would show up in the comparison.
  def.offsetJitter = 3;
  def.scaleJitter = 20;
  def.opacityJitter = 30;
  def.rotStyle = brush_rot_vibra;
  def.rotJitter = 45;
  const auto zero = place_brush_stamps(s, kBrushStampBox, def);
  def.seed = 2654435769u;
  const auto fixed = place_brush_stamps(s, kBrushStampBox, def);
  ASSERT_EQ(zero.size(), fixed.size());
  for (std::size_t i = 0; i < zero.size(); ++i) {
    EXPECT_EQ(zero[i].transform, fixed[i].transform);
    EXPECT_EQ(zero[i].opacity, fixed[i].opacity);
  }
}

TEST(BrushStampTest, OffsetJitterMovesAcrossTheSpine) {
  PolylineSampler s = brush_stamp_line_x(100);
  BrushDef def = one_artwork();
  def.follow = false;
  def.offsetJitter = 4;
  const auto t = transforms(s, kBrushStampBox, def);
  // First draw r = -0.3668...: a +x spine shifts y by cos(0) * r * 4 only.
  EXPECT_EQ(t[0], "translate(0,-1.467) translate(-5,-10)");
  // The y shift comes from a later draw and is left open; x must stay exactly on the step.
  EXPECT_EQ(t[1].rfind("translate(25,", 0), 0u);
}

TEST(BrushStampTest, FadesScaleAndDimTheStamps) {
  PolylineSampler s = brush_stamp_line_x(100);
  BrushDef def = one_artwork();
  def.spacing = 50;
  def.fadeStart = 1;
  def.fadeEnd = 0;
  // The stamps lie at 0, 1/2 and 1 of the spine, so the fade factor is 1, 0.5 and 0.
  const auto st = place_brush_stamps(s, kBrushStampBox, def);
  ASSERT_EQ(st.size(), 3u);
  EXPECT_EQ(st[0].opacity, 1);
  EXPECT_EQ(st[0].transform, "translate(0,0) translate(-5,-10)");
  EXPECT_EQ(st[1].opacity, 0.5);
  EXPECT_EQ(st[1].transform, "translate(50,0) scale(0.5) translate(-5,-10)");
  EXPECT_EQ(st[2].opacity, 0);
  // The scale has a floor of 0.05 while the opacity may reach 0, so a fully faded stamp still has
  // a usable size.
  EXPECT_EQ(st[2].transform, "translate(100,0) scale(0.05) translate(-5,-10)");
}

TEST(BrushStampTest, CycleModesPickArtworks) {
  PolylineSampler s = brush_stamp_line_x(100);
  BrushDef def;
  def.markups = {"<rect/>", "<circle/>"};
  def.cycleMode = brush_cycle_cycle;
  std::vector<int> idx;
  for (const BrushStamp& st : place_brush_stamps(s, kBrushStampBox, def)) idx.push_back(st.artwork);
  // The artwork index is the stamp index modulo 2.
  EXPECT_EQ(idx, (std::vector<int>{0, 1, 0, 1, 0}));

  def.cycleMode = brush_cycle_random;
  for (const BrushStamp& st : place_brush_stamps(s, kBrushStampBox, def)) {
    // Random picks are checked by range, since indexing the artwork list needs no more than that.
    EXPECT_GE(st.artwork, 0);
    EXPECT_LE(st.artwork, 1);
  }
  def.cycleMode = brush_cycle_all;
  for (const BrushStamp& st : place_brush_stamps(s, kBrushStampBox, def)) EXPECT_EQ(st.artwork, -1);

  BrushDef single = one_artwork();
  single.cycleMode = brush_cycle_cycle;
  // With one artwork there is nothing to choose, so the cycle mode is ignored and the index stays
  // -1.
  for (const BrushStamp& st : place_brush_stamps(s, kBrushStampBox, single)) EXPECT_EQ(st.artwork, -1);
}

TEST(BrushStampTest, AnchorFollowsTheRotationCentre) {
  PolylineSampler s = brush_stamp_line_x(100);
  BrushDef def = one_artwork();
  def.rotCenterX = 0;
  def.rotCenterY = 0;  // bottom-left corner of the box
  // The vertical centre is measured upward from the bottom edge: y = 3 + 20 = 23 for a value of 0,
  // and x = 2 is the left edge.
  EXPECT_EQ(transforms(s, {2, 3, 10, 20}, def)[0], "translate(0,0) translate(-2,-23)");
}

TEST(BrushStampTest, NothingForADegenerateSpineOrBox) {
  PolylineSampler empty({});
  EXPECT_TRUE(place_brush_stamps(empty, kBrushStampBox, one_artwork()).empty());
  PolylineSampler s = brush_stamp_line_x(100);
  // Both dimensions are zero here, which leaves no size to derive a spacing from.
  EXPECT_TRUE(place_brush_stamps(s, {5, 5, 0, 0}, one_artwork()).empty());
  // A zero-width box is still a box.
  EXPECT_FALSE(place_brush_stamps(s, {5, 5, 0, 10}, one_artwork()).empty());
}

TEST(BrushStampTest, VelocityProfileValues) {
  // The first list holds positions along the spine, the second the speeds there.
  VelocityProfile p{{0, 0.5, 1}, {0.2, 1.5, 0.4}};
  EXPECT_DOUBLE_EQ(velocity_profile_value(p, -1), 0.2);
  EXPECT_DOUBLE_EQ(velocity_profile_value(p, 0.25), 0.85);
  EXPECT_DOUBLE_EQ(velocity_profile_value(p, 0.5), 1);  // interpolated values are clamped
  // Halfway between 1.5 and 0.4 is 0.95, so the interpolation works on the stored 1.5 and clamps
  // just the result; clamping first would give 0.7.
  EXPECT_DOUBLE_EQ(velocity_profile_value(p, 0.75), 0.95);
  VelocityProfile ends{{0, 1}, {1.5, -2}};
  EXPECT_DOUBLE_EQ(velocity_profile_value(ends, 0), 1.5);  // end values as stored
  EXPECT_DOUBLE_EQ(velocity_profile_value(ends, 1), -2);
  // A profile needs at least two points and lists of equal length; otherwise the value is 0, which
  // means no speed effect.
  EXPECT_EQ(velocity_profile_value(VelocityProfile{{0}, {1}}, 0), 0);
  EXPECT_EQ(velocity_profile_value(VelocityProfile{{0, 1}, {1}}, 0), 0);
}

TEST(BrushStampTest, DrawingSpeedShrinksDimsAndSpreads) {
  PolylineSampler s = brush_stamp_line_x(100);
  VelocityProfile fast{{0, 1}, {1, 1}};
  BrushDef def = one_artwork();
  def.sizeVelocity = 50;
  def.opacityVelocity = 40;
  auto st = place_brush_stamps(s, kBrushStampBox, def, &fast);
  ASSERT_EQ(st.size(), 5u);
  // Full speed takes away 50 percent of the size and 40 percent of the opacity. The stamps remain
  // 25 apart, so the shrinking does not feed back into the spacing.
  EXPECT_EQ(st[0].transform, "translate(0,0) scale(0.5) translate(-5,-10)");
  EXPECT_EQ(st[0].opacity, 0.6);

  // Without a usable profile the speed settings do nothing.
  VelocityProfile broken{{0}, {1}};
  // This profile has a single point and is treated like no profile at all.
  st = place_brush_stamps(s, kBrushStampBox, def, &broken);
  EXPECT_EQ(st[0].transform, "translate(0,0) translate(-5,-10)");
  EXPECT_EQ(st[0].opacity, 1);

  BrushDef spread = one_artwork();
  spread.spacingVelocity = 100;  // gaps doubled at full speed: 0, 50, 100
  EXPECT_EQ(place_brush_stamps(s, kBrushStampBox, spread, &fast).size(), 3u);
}

TEST(BrushStampTest, StampCountIsCapped) {
  BrushDef def = one_artwork();
  def.spacing = 0.5;
  std::string error;
  // 0, 0.5, ... 50000: exactly the cap.
  PolylineSampler at_cap = brush_stamp_line_x(50000);
  // The count includes both ends: 50000 / 0.5 + 1 = 100001.
  EXPECT_EQ(place_brush_stamps(at_cap, kBrushStampBox, def, nullptr, &error).size(), kMaxBrushStamps);
  EXPECT_TRUE(error.empty());
  PolylineSampler over = brush_stamp_line_x(50000.5);
  // Half a unit more would need one further stamp. The result is then empty rather than cut off at
  // the cap, so a caller sees no partial stroke.
  EXPECT_TRUE(place_brush_stamps(over, kBrushStampBox, def, nullptr, &error).empty());
  EXPECT_EQ(error, too_many_stamps_message());

  // A spine far too long for the spacing is refused once the cap is reached.
  PolylineSampler huge = brush_stamp_line_x(1e15);
  // Clearing the message first keeps the text of the previous refusal from satisfying the check
  // below.
  error.clear();
  EXPECT_TRUE(place_brush_stamps(huge, kBrushStampBox, def, nullptr, &error).empty());
  EXPECT_FALSE(error.empty());

  // Speed-driven spacing is held to the same cap.
  BrushDef speedy = def;
  speedy.spacingVelocity = -50;  // gaps shrink, floored at 0.5
  VelocityProfile fast{{0, 1}, {1, 1}};
  error.clear();
  // The gap would be 0.5 * (1 - 0.5) = 0.25; the floor brings it back to 0.5, which again needs
  // one stamp too many.
  EXPECT_TRUE(place_brush_stamps(over, kBrushStampBox, speedy, &fast, &error).empty());
  EXPECT_EQ(error, too_many_stamps_message());

  BrushDef count = one_artwork();
  count.spaceType = brush_space_count;
  count.count = 2000000000;
  error.clear();
  // An explicit count is held to the cap as well, however short the spine.
  EXPECT_TRUE(place_brush_stamps(at_cap, kBrushStampBox, count, nullptr, &error).empty());
  EXPECT_FALSE(error.empty());

  // The fit spacings stay bounded by their own gap limit.
  BrushDef fit = one_artwork();
  fit.spaceType = brush_space_fit;
  fit.spacing = 0.5;
  // 100001 stamps mean 100000 gaps: the spine is covered with wider gaps, 1e15 / 100000 = 1e10
  // units, and is not refused.
  EXPECT_EQ(place_brush_stamps(huge, kBrushStampBox, fit).size(), 100001u);
}

}  // namespace
}  // namespace svgscene
