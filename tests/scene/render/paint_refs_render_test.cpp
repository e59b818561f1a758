// Reference images of gradients, patterns, markers, use / symbol / nested svg
// viewports, images and mesh gradients, one behaviour per fixture, and
// differential checks against rsvg-convert on the plain features.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "scene/core/reader.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_support.h"
#include "tests/scene/render/render_test_util.h"

namespace svgscene {
namespace {

using tavelle::test::data_path;
using tavelle::test::matches_golden;
using tavelle::test::read_bytes;

struct PaintRefsRenderRefCase {
  const char* fixture;  // under tests/data/scene/render/
  int width;
  bool rsvg;  // plain enough for a differential check against rsvg-convert
};

const PaintRefsRenderRefCase kCases[] = {
    {"gradient_linear_pad", 100, true},
    {"gradient_linear_repeat", 100, true},
    {"gradient_linear_reflect", 100, true},
    {"gradient_radial_focal", 100, true},
    {"gradient_radial_repeat", 100, true},
    {"gradient_href_inherit", 100, true},
    {"gradient_href_cycle", 60, false},
    {"gradient_transform_userspace", 100, true},
    {"gradient_stroke", 100, true},
    {"pattern_basic", 100, true},
    {"pattern_bbox_viewbox", 100, true},
    {"pattern_href_transform", 100, true},
    {"pattern_recursive", 60, false},
    {"marker_orient_auto", 120, true},
    {"marker_auto_start_reverse", 120, true},
    {"marker_angle_units", 120, true},
    {"marker_recursive", 80, false},
    {"use_basic", 100, true},
    {"use_symbol_fit", 200, true},
    {"use_nested_svg_fit", 200, true},
    {"use_recursive", 60, false},
    {"image_data_uri", 100, false},
    {"image_file_slice", 100, false},
    {"mesh_basic", 100, false},
};

test::Rendered render_fixture(const PaintRefsRenderRefCase& c, bool white) {
  const std::string svg = read_bytes(data_path(std::string("scene/render/") + c.fixture + ".svg"));
  const std::string folder = data_path("scene/render").string();
  return test::render_text(svg, c.width, white, [&](SceneRenderer& r) { r.base_url_ = folder; });
}

class PaintRefImages : public ::testing::TestWithParam<PaintRefsRenderRefCase> {};

TEST_P(PaintRefImages, MatchesGolden) {
  const PaintRefsRenderRefCase& c = GetParam();
  const test::Rendered r = render_fixture(c, true);
  ASSERT_TRUE(r.image);
  EXPECT_TRUE(matches_golden(*r.image, std::string("scene/render/") + c.fixture + ".png", 2));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PaintRefImages, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.fixture); });

// The fixtures of plain features, which a second renderer draws alike.
std::vector<PaintRefsRenderRefCase> plain_feature_cases() {
  std::vector<PaintRefsRenderRefCase> out;
  for (const PaintRefsRenderRefCase& c : kCases)
    if (c.rsvg) out.push_back(c);
  return out;
}

class PaintRefImagesVsRsvg : public ::testing::TestWithParam<PaintRefsRenderRefCase> {};

// Our drawing and rsvg-convert's agree within a tolerance: most pixels within
// a small channel difference (edges may be anti-aliased differently).
TEST_P(PaintRefImagesVsRsvg, AgreesWithRsvg) {
  const PaintRefsRenderRefCase& c = GetParam();
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert missing";
  tavelle::test::TempDir dir;
  const std::string out = (dir / "rsvg.png").string();
  const std::string in = data_path(std::string("scene/render/") + c.fixture + ".svg").string();
  const std::string cmd = "rsvg-convert -w " + std::to_string(c.width) + " -o '" + out + "' '" + in + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto theirs = gfx::DecodeImage(std::string_view(read_bytes(out)));
  ASSERT_TRUE(theirs.ok());
  const test::Rendered ours = render_fixture(c, false);
  ASSERT_TRUE(ours.image);
  ASSERT_EQ(ours.image->width(), theirs.value()->width());
  ASSERT_EQ(ours.image->height(), theirs.value()->height());
  const tavelle::test::ImageDiff d = tavelle::test::compare_images(*theirs.value(), *ours.image, 24);
  const int total = ours.image->width() * ours.image->height();
  EXPECT_LT(d.differing_pixels, total / 50 + 1) << "max delta " << d.max_delta;
  if (d.differing_pixels >= total / 50 + 1)
    (void)tavelle::test::images_match(*theirs.value(), *ours.image, 24, std::string("rsvg_") + c.fixture);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PaintRefImagesVsRsvg, ::testing::ValuesIn(plain_feature_cases()),
                         [](const auto& info) { return std::string(info.param.fixture); });

// ---------------------------------------------------------------------------
// Statistics and pixels of single behaviours

gfx::Color paint_refs_render_pixel(const test::Rendered& r, int x, int y) { return r.image->getColor(x, y); }

TEST(PaintRefs, MeshCornerPixelEqualsCornerColour) {
  const test::Rendered r = render_fixture({"mesh_basic", 100, false}, false);
  ASSERT_TRUE(r.image);
  EXPECT_EQ(paint_refs_render_pixel(r, 0, 0), 0xFFFF0000u);     // top-left stop
  EXPECT_EQ(paint_refs_render_pixel(r, 0, 99) & 0xFFF0F0F0u, 0xFFF0F0F0u);  // bottom-left: white
}

TEST(PaintRefs, RecursiveReferencesEndQuietly) {
  for (const char* f : {"use_recursive", "pattern_recursive", "marker_recursive", "gradient_href_cycle"}) {
    const test::Rendered r = render_fixture({f, 60, false}, false);
    ASSERT_TRUE(r.image) << f;
  }
  // A use that refers to itself or to a group holding it is circular and
  // draws nothing; the group itself draws once.
  const test::Rendered u = render_fixture({"use_recursive", 60, false}, false);
  EXPECT_EQ(u.stats.unresolved.count("use-unresolved"), 1u);
  EXPECT_EQ(u.stats.unresolved.at("use-unresolved"), 1);
  EXPECT_EQ(u.stats.unresolved.count("use-limit"), 0u);
  EXPECT_EQ(paint_refs_render_pixel(u, 5, 5), 0xFFCC0000u);
  EXPECT_EQ(paint_refs_render_pixel(u, 10, 10), 0u);  // where the first nested copy would reach

  // Without a cycle, a fan-out of uses (10^5 instances) is cut off by the
  // per-pass limit.
  std::string fan = "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60'><defs><rect id='l0' width='1' height='1'/>";
  for (int k = 1; k <= 5; ++k) {
    fan += "<g id='l" + std::to_string(k) + "'>";
    for (int i = 0; i < 10; ++i) fan += "<use href='#l" + std::to_string(k - 1) + "'/>";
    fan += "</g>";
  }
  fan += "</defs><use href='#l5'/></svg>";
  const test::Rendered f = test::render_text(fan, 60);
  EXPECT_EQ(f.stats.unresolved.count("use-limit"), 1u);
  // The cycle without stops paints the fallback colour; the self reference
  // with its own stop paints it.
  const test::Rendered g = render_fixture({"gradient_href_cycle", 60, false}, false);
  EXPECT_EQ(paint_refs_render_pixel(g, 10, 30), 0xFF00CC00u);
  EXPECT_EQ(paint_refs_render_pixel(g, 45, 30), 0xFFFF00FFu);
}

TEST(PaintRefs, ImagesFromFilesAndDataUris) {
  const test::Rendered d = render_fixture({"image_data_uri", 100, false}, false);
  // 4 x 2 picture met into 80 x 80: 80 x 40 at y 30, scaled smoothly.
  EXPECT_EQ(paint_refs_render_pixel(d, 15, 35), 0xFFFF0000u);
  EXPECT_EQ(paint_refs_render_pixel(d, 85, 65), 0xFFFF00FFu);
  EXPECT_EQ(paint_refs_render_pixel(d, 50, 20), 0u);
  EXPECT_EQ(d.stats.images, 1);

  const test::Rendered f = render_fixture({"image_file_slice", 100, false}, false);
  EXPECT_EQ(f.stats.images, 2);
  EXPECT_EQ(f.stats.unresolved.at("image-unresolved"), 1);  // the 10^9 pixel header
  // Slice fills the 50 x 50 box (picture 100 x 50 at x 0) and is clipped to it.
  EXPECT_EQ(gfx::ColorGetA(paint_refs_render_pixel(f, 2, 60)), 0u);
  EXPECT_EQ(gfx::ColorGetA(paint_refs_render_pixel(f, 50, 75)), 128u);

  // Without the document folder the relative files are not found.
  const std::string svg = read_bytes(data_path("scene/render/image_file_slice.svg"));
  const test::Rendered none = test::render_text(svg, 100, false);
  EXPECT_EQ(none.stats.images, 0);
  EXPECT_EQ(none.stats.unresolved.at("image-unresolved"), 3);
}

}  // namespace
}  // namespace svgscene
