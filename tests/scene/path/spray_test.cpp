/*
 * Checks how spray parameters become dots and how dots become one group in a scene. A test takes a
 * diameter and lets spray_dots append to a dot list, with numbers coming from a scripted or a
 * seeded source. The caller owns the set of used positions, so sharing it between calls makes them
 * one drag. Finished dots then go to spray_stroke, and the serialized document is compared before
 * and after, through undo and redo.
 */
#include "scene/path/spray_stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"

namespace svgscene {
namespace {

// Hands out the given numbers in order and counts the draws.
struct Scripted {
  std::deque<double> values;
  int draws = 0;
  // The closure points at this object, which must outlive it and stay in place. When the numbers
  // run out it returns 0.5 but still counts the draw, so unscripted draws show up in the count.
  RandomSource source() {
    return [this] {
      ++draws;
      if (values.empty()) return 0.5;
      const double v = values.front();
      values.pop_front();
      return v;
    };
  }
};

TEST(SprayTest, Diameter) {
  SprayParams p;
  EXPECT_EQ(spray_diameter(p, 1), 10);
  EXPECT_EQ(spray_diameter(p, 3), 30);
  EXPECT_EQ(spray_diameter(p, 0.5), 10);
  EXPECT_EQ(spray_diameter(p, 0), 15);
  EXPECT_EQ(spray_diameter(p, -2), 15);
  p.width = 7;
  EXPECT_EQ(spray_diameter(p, 3), 7);
}

TEST(SprayTest, OneAttemptDrawsInTheStatedOrder) {
  SprayParams p;
  p.width = 20;
  p.density = 1;
  p.dotWidth = 2;
  p.dotVariance = 1;
  p.shape = 1;
  p.rotate = 1;
  p.edgeFade = 0.5;
  p.opacityVar = 0.2;
  // In order: angle, distance, size, rotation, opacity. With radius 10, 0.25 turns to 90 degrees
  // and the root of 0.64 is 0.8, so the dot lands 8 below the centre. Then 0.5 leaves the size at
  // 2, and 0.123456 of 360 rounds to 44.4. The fade leaves 1 - 0.5 * 0.8 = 0.6, scaled by 1 + 0.2
  // * 0.5 to 0.66.
  Scripted s{{0.25, 0.64, 0.5, 0.123456, 0.75}};
  SprayUsedPositions used;
  std::vector<SprayDot> dots;
  spray_dots(p, s.source(), used, dots, 100, 50, 20);
  EXPECT_EQ(s.draws, 5);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0], (SprayDot{100, 58, 2, 44.4, 0.66}));
  EXPECT_EQ(used.texts(), std::vector<std::string>{"100|58"});
}

TEST(SprayTest, OnlyVaryingQuantitiesDrawNumbers) {
  SprayParams p;
  p.width = 40;
  p.density = 3;
  p.dotVariance = 0;
  p.rotate = 1;  // no effect on circles
  p.shape = 0;
  // Two draws per dot, angle and distance. A draw spent on a quantity that does not vary would
  // shift the numbers of the dots after it. The root of 0.25 is 0.5, so each dot sits 10 from the
  // centre.
  Scripted s{{0.0, 0.25, 0.5, 0.25, 0.75, 0.25}};
  SprayUsedPositions used;
  std::vector<SprayDot> dots;
  spray_dots(p, s.source(), used, dots, 0, 0, 40);
  EXPECT_EQ(s.draws, 6);
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[0], (SprayDot{10, 0, 1, 0, 1}));
  EXPECT_EQ(dots[1], (SprayDot{-10, 0, 1, 0, 1}));
  EXPECT_EQ(dots[2], (SprayDot{0, -10, 1, 0, 1}));
}

TEST(SprayTest, SeededSameSeedSameDots) {
  // The C++ standard fixes the 10000th output of a default-seeded mt19937_64.
  RandomSource r = make_spray_random(5489);
  double v = 0;
  for (int i = 0; i < 10000; ++i) v = r();
  EXPECT_EQ(v, std::ldexp(9981545732273789042.0, -64));

  SprayParams p;
  p.width = 20;
  p.density = 6;
  p.dotWidth = 2;
  p.dotVariance = 1;
  p.shape = 4;
  p.rotate = 1;
  p.edgeFade = 0.5;
  p.opacityVar = 0.3;
  // Each run starts with a new source and an empty set, so equal lists show that no state outlives
  // it. The two calls make 12 attempts at density 6 but leave 11 dots, as a taken position gives
  // no second dot.
  auto run = [&] {
    RandomSource rnd = make_spray_random(42.9);  // truncated to 42
    SprayUsedPositions used;
    std::vector<SprayDot> dots;
    spray_dots(p, rnd, used, dots, 100, 50, spray_diameter(p, 1));
    spray_dots(p, rnd, used, dots, 104, 52, spray_diameter(p, 1));
    return dots;
  };
  const std::vector<SprayDot> golden = {
      {100, 42, 2.5, 49, 0.746},   {106, 54, 1.75, 98.5, 0.58}, {107, 51, 2.25, 229.4, 0.763},
      {108, 47, 2, 16.8, 0.418},   {100, 46, 1.75, 36, 0.634},  {96, 55, 1.25, 268.2, 0.501},
      {104, 43, 1, 333.3, 0.632},  {99, 55, 1, 251.9, 0.71},    {97, 50, 1.5, 218.5, 0.648},
      {98, 57, 1.75, 156.4, 0.447}, {112, 56, 2, 159.6, 0.71},
  };
  EXPECT_EQ(run(), golden);
  EXPECT_EQ(run(), golden);
}

// With a radius of 0.25 each attempt rounds to (10, 10), so 100 attempts over two calls leave one
// dot, provided both share the same set.
TEST(SprayTest, TinyAreaGivesOneDotPerPositionPerDrag) {
  SprayParams p;
  p.width = 0.5;
  p.density = 50;
  RandomSource rnd = make_spray_random(7);
  SprayUsedPositions used;
  std::vector<SprayDot> dots;
  spray_dots(p, rnd, used, dots, 10, 10, 0.5);
  spray_dots(p, rnd, used, dots, 10, 10, 0.5);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].x, 10);
  EXPECT_EQ(dots[0].y, 10);
}

TEST(SprayTest, DirectionAndSpread) {
  SprayParams p;
  p.width = 200;
  p.density = 400;
  p.origin = 2;
  p.direction = 0;
  p.spread = 1;
  RandomSource rnd = make_spray_random(3);
  SprayUsedPositions used;
  std::vector<SprayDot> dots;
  spray_dots(p, rnd, used, dots, 0, 0, 200);
  ASSERT_FALSE(dots.empty());
  // A spread of 1 degree leaves half a degree on either side of the axis. The extra 0.5 allows for
  // positions rounded to whole units.
  for (const SprayDot& d : dots) {
    EXPECT_GE(d.x, 0);
    EXPECT_LE(std::fabs(d.y), d.x * std::tan(0.5 * kPi / 180) + 0.5 + 1e-9) << d.x << "," << d.y;
  }

  p.direction = -1;
  dots.clear();
  // A fresh set keeps the positions of the first half from blocking dots here. Direction -1
  // ignores the spread of 1 that is still set.
  SprayUsedPositions used2;
  spray_dots(p, rnd, used2, dots, 0, 0, 200);
  int quadrants[4] = {0, 0, 0, 0};
  for (const SprayDot& d : dots) ++quadrants[(d.x >= 0 ? 0 : 1) + (d.y >= 0 ? 0 : 2)];
  for (int q : quadrants) EXPECT_GT(q, 0);
}

TEST(SprayTest, OpacityFloorAndClamp) {
  SprayParams p;
  p.width = 100;
  p.density = 1;
  p.dotVariance = 0;
  p.edgeFade = 1;
  Scripted s{{0.0, 0.9604}};  // H = 0.98: B = 0.02
  SprayUsedPositions used;
  std::vector<SprayDot> dots;
  spray_dots(p, s.source(), used, dots, 0, 0, 100);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].opacity, 0.05);
}

// Vertices are rounded to three decimals. The square starts at 45 degrees, so a rotation of 45
// puts its first vertex at 90 degrees, (10, 11) for centre (10, 10).
TEST(SprayTest, ShapeTexts) {
  EXPECT_EQ(spray_shape_d(1, {0, 0, 1, 0, 1}), "M0.707,0.707L-0.707,0.707L-0.707,-0.707L0.707,-0.707Z");
  EXPECT_EQ(spray_shape_d(1, {10, 10, 1, 45, 1}), "M10,11L9,10L10,9L11,10Z");
  EXPECT_EQ(spray_shape_d(2, {0, 0, 1, 0, 1}), "M0,-1L0.866,0.5L-0.866,0.5Z");
  EXPECT_EQ(spray_shape_d(3, {0, 0, 2, 0, 1}), "M2,0L0,2L-2,0L0,-2Z");
  EXPECT_EQ(spray_shape_d(5, {0, 0, 1, 0, 1}),
            "M-0.34,-1L0.34,-1L0.34,-0.34L1,-0.34L1,0.34L0.34,0.34L0.34,1L-0.34,1L-0.34,0.34L-1,0.34L-1,-0.34L-0.34,-0.34Z");
  EXPECT_EQ(spray_shape_d(6, {0, 0, 1, 0, 1}), "M1,0L0.5,0.866L-0.5,0.866L-1,0L-0.5,-0.866L0.5,-0.866Z");
  EXPECT_EQ(spray_shape_d(4, {0, 0, 1, 0, 1}),
            "M0,-1L0.265,-0.364L0.951,-0.309L0.428,0.139L0.588,0.809L0,0.45L-0.588,0.809L-0.428,0.139L-0.951,-0.309L-0.265,-0.364Z");
  EXPECT_EQ(spray_shape_d(99, {0, 0, 1, 0, 1}), spray_shape_d(1, {0, 0, 1, 0, 1}));  // unknown: square
}

constexpr const char* kSprayDoc = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"layer\"><rect/></g></svg>";

std::uint64_t layer_nid(const Scene& s) { return s.root().children.front().children.front().nid; }

// One id is drawn, for the group; the dots carry none. A dot's opacity of 1 is left out, and the
// selection stays as it was.
TEST(SprayTest, StrokeInsertsOneGroupInOneStep) {
  Scene scene(parse_document(kSprayDoc));
  scene.selection_ = {5};
  const std::string before = serialize_document(scene.document());
  int id_calls = 0;
  const IdSource ids = [&] { return "svg_" + std::to_string(++id_calls); };
  const std::vector<SprayDot> dots = {{12, -3, 1.25, 0, 1}, {1, 2, 0.5, 0, 0.25}};
  const SprayResult r = spray_stroke(scene, layer_nid(scene), 1, dots, "#ff0000", 0, ids, 0.4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.label, "Spray");
  EXPECT_EQ(id_calls, 1);
  EXPECT_EQ(scene.history().size(), 1u);
  EXPECT_EQ(scene.undoLabel(), "Spray");
  EXPECT_EQ(scene.selection_, std::vector<std::uint64_t>{5});
  const std::string after = serialize_document(scene.document());
  EXPECT_EQ(after,
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"layer\"><rect/>"
            "<g id=\"svg_1\" fill=\"#ff0000\" stroke=\"none\" style=\"pointer-events:inherit\" fill-opacity=\"0.4\">"
            "<circle cx=\"12\" cy=\"-3\" r=\"1.25\"/><circle cx=\"1\" cy=\"2\" r=\"0.5\" fill-opacity=\"0.25\"/>"
            "</g></g></svg>");
  ASSERT_NE(find_node(scene.root(), r.nid), nullptr);
  scene.undo();
  EXPECT_EQ(serialize_document(scene.document()), before);
  scene.redo();
  EXPECT_EQ(serialize_document(scene.document()), after);
}

TEST(SprayTest, StrokeShapesAndFullOpacity) {
  Scene scene(parse_document(kSprayDoc));
  const IdSource ids = [] { return std::string("g1"); };
  const SprayResult r = spray_stroke(scene, layer_nid(scene), 0, {{0, 0, 1, 0, 1}}, "blue", 1, ids, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(serialize_node(*find_node(scene.root(), r.nid)),
            "<g id=\"g1\" fill=\"blue\" stroke=\"none\" style=\"pointer-events:inherit\">"
            "<path d=\"M0.707,0.707L-0.707,0.707L-0.707,-0.707L0.707,-0.707Z\"/></g>");
}

// An empty dot list fails before an id is drawn, and an unknown parent fails without adding a
// history step.
TEST(SprayTest, NothingToInsertLeavesTheSceneUntouched) {
  Scene scene(parse_document(kSprayDoc));
  const std::string before = serialize_document(scene.document());
  int id_calls = 0;
  const IdSource ids = [&] { return "svg_" + std::to_string(++id_calls); };
  EXPECT_FALSE(spray_stroke(scene, layer_nid(scene), 0, {}, "red", 0, ids, 1).ok);
  EXPECT_EQ(id_calls, 0);
  EXPECT_FALSE(spray_stroke(scene, 424242, 0, {{0, 0, 1, 0, 1}}, "red", 0, ids, 1).ok);
  EXPECT_EQ(scene.history().size(), 0u);
  EXPECT_EQ(serialize_document(scene.document()), before);
}

}  // namespace
}  // namespace svgscene
