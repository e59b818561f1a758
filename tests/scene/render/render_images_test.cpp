// Reference images of the scene renderer, one behaviour per fixture.
#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_support.h"
#include "tests/scene/render/render_test_util.h"

namespace svgscene {
namespace {

using tavelle::test::data_path;
using tavelle::test::matches_golden;
using tavelle::test::read_bytes;

struct ImageCase {
  const char* fixture;  // under tests/data/scene/render/
  int width;
};

class RenderImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(RenderImages, MatchesGolden) {
  const ImageCase& c = GetParam();
  const std::string svg = read_bytes(data_path(std::string("scene/render/") + c.fixture + ".svg"));
  const test::Rendered r = test::render_text(svg, c.width, true);
  ASSERT_TRUE(r.image);
  EXPECT_TRUE(matches_golden(*r.image, std::string("scene/render/") + c.fixture + ".png", 2));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RenderImages,
                         ::testing::Values(ImageCase{"shapes", 320}, ImageCase{"strokes", 400},
                                           ImageCase{"fill_rules", 400}, ImageCase{"opacity_groups", 400},
                                           ImageCase{"blend_knockout", 480}, ImageCase{"stroke_align", 480}),
                         [](const auto& info) { return std::string(info.param.fixture); });

// The paint-order example: the middle window of the order (the group and
// its two rectangles, not the last rectangle) drawn on its own.
TEST(RenderImages, PaintOrderWindow) {
  const Document doc = parse_document(read_bytes(data_path("scene/render/paint_order.svg")));
  auto surface = gfx::Surface::MakeRaster(240, 120);
  ASSERT_TRUE(surface);
  gfx::Canvas* c = surface->getCanvas();
  c->clear(gfx::kColorWhite);
  c->scale(2, 2);
  SceneRenderer r(&doc.root);
  // Node ids are given in document order by the reader: find them by id.
  IdIndex ids;
  build_id_index(doc.root, ids);
  const PaintRangeMap order = r.paint_order();
  const PaintRange a = order.at(ids.at("A")->nid), b = order.at(ids.at("B")->nid), cc = order.at(ids.at("C")->nid),
                   d = order.at(ids.at("D")->nid);
  EXPECT_EQ(a, (PaintRange{0, 3}));
  EXPECT_EQ(b, (PaintRange{1, 2}));
  EXPECT_EQ(cc, (PaintRange{2, 3}));
  EXPECT_EQ(d, (PaintRange{3, 4}));
  const RenderStats stats = r.render_subset(c, nullptr, 0, Rect{}, &order, 1, 3);
  EXPECT_EQ(stats.drawn, 2);
  EXPECT_EQ(stats.groups, 1);
  auto image = surface->makeImageSnapshot();
  EXPECT_EQ(image->getColor(40, 60), 0xFF008000u);   // B, green from the group
  EXPECT_EQ(image->getColor(120, 60), 0xFFFFA500u);  // C
  EXPECT_EQ(image->getColor(200, 60), 0xFFFFFFFFu);  // D left out
  EXPECT_TRUE(matches_golden(*image, "scene/render/paint_order_window.png", 2));
}

}  // namespace
}  // namespace svgscene
