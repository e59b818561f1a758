/*
 * Checks the gradient code in the order in which a fill uses it. A 4096-entry byte table turns a
 * position along the gradient into a blend value, row functions look positions up in that table,
 * three 256-entry maps turn a blend value into colours, and the fill calls join these steps on
 * bare planes or a document. Expected pixels are mostly read from a table built with the same
 * midpoint and offset, so a change to the curve shows up in the table tests first. Points are
 * given as row, then column. Refused calls return -1, and the fill tests also check that the
 * pixels stay as they were.
 */
#include "raster/paint/gradient.h"

#include <gtest/gtest.h>

#include "raster/colour/hsl.h"
#include "tests/raster/filter_test_support.h"
#include "tests/raster/raster_test_support.h"

using filter_test::OwnedPlane;
using filter_test::pt;

namespace {

// Prefilling with 7 makes an entry that the builder skipped stand out, since neither end of the
// ramp is 7. A failed build is reported but the table is still returned.
std::vector<std::uint8_t> table_of(std::int32_t midpoint, std::int32_t offset) {
  std::vector<std::uint8_t> t(4096, 7);
  EXPECT_EQ(tessel_draw_build_gradient_table_u8(t.data(), midpoint, offset), 0);
  return t;
}

TEST(GradientTable, MidpointOffsetAndEnds) {
  const auto t = table_of(50, 0);
  EXPECT_EQ(t[0], 0);
  // At midpoint 50 the curve is a straight ramp here: 2048 * 255 / 4095 = 127.5, which gives 128.
  EXPECT_EQ(t[2048], 128);
  EXPECT_EQ(t[4095], 255);
  for (int i = 1; i < 4096; ++i) ASSERT_GE(t[i], t[i - 1]) << i;
  // An offset of 50 percent holds the first half at 0 and squeezes the whole ramp into the second
  // half, so the last entry must still reach 255.
  const auto o = table_of(50, 50);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(o[i], 0) << i;
  EXPECT_GT(o[3000], 0);
  EXPECT_EQ(o[4095], 255);
  // A low midpoint reaches the middle value early.
  const auto low = table_of(13, 0);
  EXPECT_GT(low[1024], t[1024]);
  std::uint8_t buf[4096];
  // 12 and 88 are refused while 13 was accepted above. An offset of 100 would leave no room for a
  // ramp.
  EXPECT_EQ(tessel_draw_build_gradient_table_u8(buf, 12, 0), -1);
  EXPECT_EQ(tessel_draw_build_gradient_table_u8(buf, 88, 0), -1);
  EXPECT_EQ(tessel_draw_build_gradient_table_u8(buf, 50, 100), -1);
  EXPECT_EQ(tessel_draw_build_gradient_table_u8(nullptr, 50, 0), -1);
}

// The curve's byte-exact samples, pinned (the Bezier terms are fused
// multiply-adds, so every machine gives these; checked against an exact
// rational evaluation of the same steps).
TEST(GradientTable, PinnedSamples) {
  // The offset of 10 percent ends at 409.5, so 409 and 410 sit on both sides of the ramp's start.
  // A straight ramp would give about 41 at 1000; the low midpoint lifts it to 61.
  const auto t = table_of(37, 10);
  const std::pair<int, int> samples[] = {{409, 0}, {410, 0}, {1000, 61}, {2000, 142}, {3000, 198}, {4000, 250}};
  for (const auto& [i, v] : samples) EXPECT_EQ(t[i], v) << i;
}

TEST(GradientRows, LinearAndRadialRules) {
  const auto t = table_of(50, 0);
  std::vector<std::uint8_t> row(200);
  // From (0,0) to (0,100): P = 100 * column, L = 10000.
  ASSERT_EQ(tessel_draw_linear_gradient_u8(row.data(), 200, 0, 100, 10000, t.data()), 0);
  EXPECT_EQ(row[0], t[0]);
  // Half of L is added before the division, so the index is rounded: (20475000 + 5000) / 10000 =
  // 2048.
  EXPECT_EQ(row[50], t[(5000 * 4095 + 5000) / 10000]);
  EXPECT_EQ(row[50], t[2048]);
  EXPECT_EQ(row[100], t[4095]);
  // Column 199 has P = 19900, past L, and is held at the last entry.
  EXPECT_EQ(row[199], t[4095]);
  EXPECT_EQ(tessel_draw_linear_gradient_u8(row.data(), -1, 0, 1, 1, t.data()), -1);
  EXPECT_EQ(tessel_draw_linear_gradient_u8(row.data(), 1, 0, 1, -1, t.data()), -1);
  // Column 0 starts 10 left of the centre and the squared radius is 100, so column 10 is the
  // centre and column 0 lies on the rim.
  ASSERT_EQ(tessel_draw_radial_gradient_u8(row.data(), 21, 0, -10, 100, t.data()), 0);
  EXPECT_EQ(row[10], t[0]);
  EXPECT_EQ(row[0], t[4095]);
  // 16769025 is 4095 squared. At distance 5 of 10 the root is 2047.5, and the index is cut down to
  // 2047, not rounded as in the linear case.
  EXPECT_EQ(row[15], t[static_cast<int>(std::floor(std::sqrt(25.0 * 16769025 / 100)))]);
  // The row function refuses an offset this large; the fill has to deal with such distances
  // itself, as the far-offset test below shows.
  EXPECT_EQ(tessel_draw_radial_gradient_u8(row.data(), 1, 40000, 0, 100, t.data()), -1);
  // With a radius of zero a pixel next to the centre already takes the end value, and nothing may
  // divide by the radius.
  ASSERT_EQ(tessel_draw_radial_gradient_u8(row.data(), 3, 0, 0, 0, t.data()), 0);
  EXPECT_EQ(row[1], t[4095]);
}

TEST(GradientMaps, RgbAndHsbDirections) {
  std::uint8_t r[256], g[256], b[256];
  const std::uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  ASSERT_EQ(tessel_draw_build_gradient_maps_u8(r, g, b, black, white, 0, 0), 0);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(r[i] == i && g[i] == i && b[i] == i);
  EXPECT_EQ(tessel_draw_build_gradient_maps_u8(r, g, b, black, white, 3, 0), -1);
  // Hue down from 10 to 110 runs through 0 (difference -156).
  std::uint8_t c1[3], c2[3];
  tessel_core_hsl_or_hsb_to_rgb_pixel(10, 255, 255, 1, &c1[0], &c1[1], &c1[2]);
  tessel_core_hsl_or_hsb_to_rgb_pixel(110, 255, 255, 1, &c2[0], &c2[1], &c2[2]);
  std::uint8_t h1, s1, v1, h2, s2, v2;
  // The map builder receives RGB bytes, so the expected hues are read back from those bytes. The
  // HSB round trip is not exact, and using 10 and 110 directly could be off by a step.
  tessel_core_rgb_to_hsl_or_hsb_pixel(c1[0], c1[1], c1[2], 1, &h1, &s1, &v1);
  tessel_core_rgb_to_hsl_or_hsb_pixel(c2[0], c2[1], c2[2], 1, &h2, &s2, &v2);
  ASSERT_EQ(tessel_draw_build_gradient_maps_u8(r, g, b, c1, c2, 1, 0), 0);
  // Direction 1 needs a difference that is zero or negative: 110 - 10 = 100 becomes -156.
  const int d = (h2 - h1) > 0 ? h2 - h1 - 256 : h2 - h1;
  for (int i : {0, 64, 128, 255}) {
    std::uint8_t er, eg, eb;
    // The cast wraps the hue round the circle. With h1 = 10 and d = -156, i = 64 gives 10 - 39 =
    // -29, stored as 227.
    tessel_core_hsl_or_hsb_to_rgb_pixel(static_cast<std::uint8_t>(h1 + (i * d) / 255),
                                        static_cast<std::uint8_t>(s1 + (i * (s2 - s1)) / 255),
                                        static_cast<std::uint8_t>(v1 + (i * (v2 - v1)) / 255), 1, &er, &eg, &eb);
    EXPECT_EQ(r[i], er) << i;
    EXPECT_EQ(g[i], eg) << i;
    EXPECT_EQ(b[i], eb) << i;
  }
}

TEST(GradientFill, LinearColumnsAndChecksBeforeWriting) {
  const auto t = table_of(50, 0);
  OwnedPlane p(200, 1, 9);
  const std::uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  // Black to white makes each colour map the identity, so the plane holds the table values
  // themselves. The two null planes are accepted.
  ASSERT_EQ(tessel_draw_gradient_fill_u8(&p.view, nullptr, nullptr, pt(0, 0), pt(1, 200), pt(0, 0), pt(0, 100), 0, 50,
                                         0, 0, black, white),
            0);
  EXPECT_EQ(p.at(0, 0), t[0]);
  EXPECT_EQ(p.at(0, 50), t[2048]);
  EXPECT_EQ(p.at(0, 150), 255);
  // Rejections write nothing: no rows, a mismatched view, a projection of the
  // last row that leaves 32 bits.
  OwnedPlane q(4, 3, 9);
  const auto before = q.bytes;
  EXPECT_EQ(tessel_draw_gradient_fill_u8(&q.view, nullptr, nullptr, pt(0, 0), pt(0, 4), pt(0, 0), pt(0, 10), 0, 50, 0, 0,
                                         black, white),
            -1);
  EXPECT_EQ(tessel_draw_gradient_fill_u8(&q.view, nullptr, nullptr, pt(0, 0), pt(3, 5), pt(0, 0), pt(0, 10), 0, 50, 0, 0,
                                         black, white),
            -1);
  OwnedPlane tall(1, 3, 9);
  // dv = 30000: row 0 has P = 30000 * 30000 = 9e8, row 2 has 9.6e8 + ... within
  // 32 bits; with the start far above, the last row passes 2^31.
  EXPECT_EQ(tessel_draw_gradient_fill_u8(&tall.view, nullptr, nullptr, pt(71582, 0), pt(71585, 1), pt(0, 0),
                                         pt(30000, 0), 0, 50, 0, 0, black, white),
            -1);
  for (auto v : tall.bytes) EXPECT_EQ(v, 9);
  EXPECT_EQ(q.bytes, before);
}

TEST(GradientFill, RadialFarOffsetsAndDocument) {
  OwnedPlane p(8, 8, 0);
  const std::uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  // A start far left of the rectangle: offsets beyond 16 bits take the end colour.
  ASSERT_EQ(tessel_draw_gradient_fill_u8(&p.view, nullptr, nullptr, pt(0, 40000), pt(8, 40008), pt(0, 0), pt(0, 100), 1,
                                         50, 0, 0, black, white),
            0);
  for (auto v : p.packed()) EXPECT_EQ(v, 255);
  raster_test::DocGuard doc(filter_test::random_rgb_document(5, 9, 1));
  const std::uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
  // The document's last column is 8, so the gradient ends exactly on it and both pure end colours
  // can be checked.
  ASSERT_EQ(tessel_image_document_gradient_fill_u8(doc.d, pt(0, 0), pt(0, 8), 0, red, blue), 0);
  EXPECT_EQ(raster_test::at(doc.d->channel_arrays[0], 2, 0), 255);
  EXPECT_EQ(raster_test::at(doc.d->channel_arrays[2], 2, 0), 0);
  EXPECT_EQ(raster_test::at(doc.d->channel_arrays[0], 2, 8), 0);
  EXPECT_EQ(raster_test::at(doc.d->channel_arrays[2], 2, 8), 255);
  EXPECT_EQ(doc.d->dirty, 1);
  EXPECT_EQ(tessel_image_document_gradient_fill_u8(nullptr, pt(0, 0), pt(0, 8), 0, red, blue), -1);
  // Four equal points: the gradient collapses to table[0] (linear).
  ASSERT_EQ(tessel_image_document_gradient_fill_u8(doc.d, pt(3, 3), pt(3, 3), 0, red, blue), 0);
  // The fill before this one left column 4 about halfway between red and blue, so 255 shows that
  // the collapsed gradient did write.
  EXPECT_EQ(raster_test::at(doc.d->channel_arrays[0], 4, 4), 255);
}

}  // namespace
