#include "scene/structure/image/raster_sampling.h"

#include <gtest/gtest.h>

#include "scene/core/transaction.h"
#include "tests/scene/structure/image/image_test_util.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::images_folder;
using test::nid_of;
using test::node_of;
using test::png_data_uri;

class RasterSampling : public ::testing::Test {
 protected:
  void SetUp() override { clear_image_bitmaps(); }
  void TearDown() override { clear_image_bitmaps(); }
};

std::string image_doc(const std::string& attrs, const std::string& outer_transform = "") {
  return "<svg><g id=\"L\"" + (outer_transform.empty() ? std::string() : " transform=\"" + outer_transform + "\"") +
         "><image id=\"img\" " + attrs + "/></g></svg>";
}

TEST_F(RasterSampling, PixelMapFollowsPreserveAspectRatio) {
  // A 2 x 1 picture in a 100 x 100 box.
  const std::string uri = png_data_uri("tiles_4x2.png");  // 4 x 2: same 2:1 proportions
  struct Case {
    const char* par;
    double sx, sy, tx, ty;
  } cases[] = {
      {"", 25, 25, 0, 25},
      {"none", 25, 50, 0, 0},
      {"xMinYMin slice", 50, 50, 0, 0},
      {"defer xMaxYMax meet", 25, 25, 0, 50},
      {"NONE", 25, 50, 0, 0},
      {"xMidYMid SLICE", 50, 50, -50, 0},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(image_doc(std::string("width=\"100\" height=\"100\" preserveAspectRatio=\"") + c.par +
                                     "\" href=\"" + uri + "\"")));
    const ImagePixelMap m = image_pixel_map(s, node_of(s, "img"), "");
    ASSERT_TRUE(m.ok) << c.par;
    EXPECT_EQ(m.pixel_to_world, (Mat3{c.sx, 0, 0, c.sy, c.tx, c.ty})) << c.par;
    const Point back = map_point(m.world_to_pixel, map_point(m.pixel_to_world, Point{1.5, 0.25}));
    EXPECT_NEAR(back.x, 1.5, 1e-12);
    EXPECT_NEAR(back.y, 0.25, 1e-12);
  }
}

TEST_F(RasterSampling, PixelsAndSize) {
  Scene s(parse_document(image_doc("width=\"2\" height=\"2\" href=\"rgba8_2x2.png\"")));
  const Node& img = node_of(s, "img");
  const PixelSize size = image_pixel_size(img, images_folder());
  EXPECT_TRUE(size.ok);
  EXPECT_EQ(size.width, 2);
  EXPECT_EQ(size.height, 2);
  const PixelSample half = image_pixel_at(img, 1, 0, images_folder());
  EXPECT_TRUE(half.ok);
  EXPECT_EQ(half.r, 128);
  EXPECT_EQ(half.g, 64);
  EXPECT_NEAR(half.alpha, 128 / 255.0, 1e-12);
  EXPECT_EQ(half.count, 1);
  for (auto [x, y] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, 2}, std::pair{0, -1}}) {
    const PixelSample out = image_pixel_at(img, x, y, images_folder());
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.count, 0);
  }
  // A relative reference needs the document's folder.
  EXPECT_FALSE(image_pixel_size(node_of(s, "img"), "").ok);
  Scene rect_scene(parse_document("<svg><rect id=\"r\" href=\"rgba8_2x2.png\"/></svg>"));
  EXPECT_FALSE(image_pixel_size(node_of(rect_scene, "r"), images_folder()).ok);
}

TEST_F(RasterSampling, RegionAveragesOnTwoByTwo) {
  // avg_2x2: top row half-transparent red | blue, bottom row opaque red | blue,
  // shown at 10 x 10 per pixel.
  Scene s(parse_document(image_doc("width=\"20\" height=\"20\" href=\"" + png_data_uri("avg_2x2.png") + "\"")));
  const Node& img = node_of(s, "img");
  struct Case {
    PathData region;
    bool ok;
    int r, g, b;
    double alpha;
    std::int64_t count;
  } cases[] = {
      // Whole picture: red and blue weigh the same; mean alpha (0.502 * 2 + 2) / 4.
      {rect_path(0, 0, 20, 20, 0, 0), true, 128, 0, 128, (2 * 128 / 255.0 + 2) / 4, 4},
      // Left column: all red.
      {rect_path(0, 0, 10, 20, 0, 0), true, 255, 0, 0, (128 / 255.0 + 1) / 2, 2},
      // Top row: half-transparent red and blue, equal weights.
      {rect_path(0, 0, 20, 10, 0, 0), true, 128, 0, 128, 128 / 255.0, 2},
      // A thin sliver holds no pixel centre: the pixel under its centre answers.
      {rect_path(12, 1, 0.5, 0.5, 0, 0), true, 0, 0, 255, 128 / 255.0, 1},
      // Outside the picture.
      {rect_path(30, 30, 5, 5, 0, 0), false, 0, 0, 0, 0, 0},
      // A triangle over the bottom-left pixel centre only (non-zero rule).
      {parse_path_data("M 0 20 L 0 10 L 12 20 Z"), true, 255, 0, 0, 1.0, 1},
      {PathData{}, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const PixelSample p = image_region_average(s, img, c.region, false, 32, "");
    EXPECT_EQ(p.ok, c.ok) << path_data_to_string(c.region);
    // Equal weights of 255 and 0 average to 127.5, which rounding may take either way.
    EXPECT_NEAR(p.r, c.r, 1) << path_data_to_string(c.region);
    EXPECT_EQ(p.g, c.g);
    EXPECT_NEAR(p.b, c.b, 1) << path_data_to_string(c.region);
    EXPECT_NEAR(p.alpha, c.alpha, 1e-9) << path_data_to_string(c.region);
    EXPECT_EQ(p.count, c.count) << path_data_to_string(c.region);
  }
}

TEST_F(RasterSampling, TransparentRegionReportsCountButNoColour) {
  Scene s(parse_document(image_doc("width=\"2\" height=\"2\" href=\"rgba8_2x2.png\"")));
  const PixelSample p = image_region_average(s, node_of(s, "img"), rect_path(0, 1, 1, 1, 0, 0), true, 0, images_folder());
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.alpha, 0);
}

TEST_F(RasterSampling, WorldTransformsAndSingularMaps) {
  Scene s(parse_document(image_doc("width=\"2\" height=\"2\" href=\"rgba8_2x2.png\"", "translate(100,0) scale(2)")));
  const Node& img = node_of(s, "img");
  // Bottom-right pixel (blue) sits at world (102..104, 2..4).
  const PixelSample p = image_region_average(s, img, rect_path(102, 2, 2, 2, 0, 0), false, 4, images_folder());
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.b, 255);
  EXPECT_EQ(p.count, 1);

  Scene flat(parse_document(image_doc("width=\"2\" height=\"2\" href=\"rgba8_2x2.png\"", "scale(0)")));
  const ImagePixelMap m = image_pixel_map(flat, node_of(flat, "img"), images_folder());
  EXPECT_FALSE(m.ok);
  EXPECT_EQ(m.pixel_to_world, (Mat3{0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(image_region_average(flat, node_of(flat, "img"), rect_path(0, 0, 1, 1, 0, 0), false, 4, images_folder()).ok);
}

TEST_F(RasterSampling, SamplesAtMostNPerAxis) {
  Scene s(parse_document(image_doc("width=\"200\" height=\"100\" href=\"grey_200x100.png\"")));
  const PixelSample p =
      image_region_average(s, node_of(s, "img"), rect_path(0, 0, 200, 100, 0, 0), false, 8, images_folder());
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.r, 128);
  EXPECT_EQ(p.count, 8 * 8);  // steps of 25 columns and 13 rows
}

TEST_F(RasterSampling, CacheDecodesOnceAndEvictsLeastRecentlyUsed) {
  std::string doc = "<svg>";
  for (int i = 0; i < 7; ++i) doc += "<image id=\"i" + std::to_string(i) + "\" width=\"2\" height=\"2\" href=\"rgba8_2x2.png\"/>";
  doc += "<image id=\"bad\" href=\"data:image/svg+xml,%3Csvg%3E\"/></svg>";
  Scene s(parse_document(doc));
  const std::string base = images_folder();
  auto decodes = [] { return image_bitmap_decode_count(); };

  std::uint64_t before = decodes();
  const BitmapPtr first = image_bitmap(node_of(s, "i0"), base);
  ASSERT_TRUE(first);
  EXPECT_EQ(image_bitmap(node_of(s, "i0"), base), first);
  EXPECT_EQ(decodes() - before, 1u);

  // A failed decode is remembered too.
  before = decodes();
  EXPECT_FALSE(image_bitmap(node_of(s, "bad"), base));
  EXPECT_FALSE(image_pixel_size(node_of(s, "bad"), base).ok);
  EXPECT_EQ(decodes() - before, 1u);

  // Cache now: i0, bad. Fill to six, touch i0, then a seventh evicts "bad"
  // (the least recently used), not i0.
  for (int i = 1; i <= 4; ++i) (void)image_bitmap(node_of(s, "i" + std::to_string(i)), base);
  (void)image_bitmap(node_of(s, "i0"), base);
  before = decodes();
  (void)image_bitmap(node_of(s, "i5"), base);
  (void)image_bitmap(node_of(s, "i0"), base);
  EXPECT_EQ(decodes() - before, 1u);
  (void)image_bitmap(node_of(s, "bad"), base);
  EXPECT_EQ(decodes() - before, 2u);

  // A changed href, even by a trailing blank, decodes again.
  {
    Transaction tx(s, "edit");
    tx.setAttr(nid_of(s, "i0"), "href", std::string("rgba8_2x2.png "));
    tx.commit();
  }
  before = decodes();
  EXPECT_TRUE(image_bitmap(node_of(s, "i0"), base));
  EXPECT_EQ(decodes() - before, 1u);
  // The bitmap a caller holds outlives its entry.
  clear_image_bitmaps();
  EXPECT_EQ(first->width, 2);
  EXPECT_EQ(bitmap_pixel(*first, 0, 0).r, 255);
}

}  // namespace
}  // namespace svgscene
