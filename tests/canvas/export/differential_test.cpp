// Plain drawings exported by us and by a second renderer (rsvg-convert), and
// our PDF drawn back by poppler: the images must agree within a tolerance
// that leaves room for anti-aliasing.
#include <gtest/gtest.h>

#include "canvas/export/pdf_export.h"
#include "canvas/export/raster_export.h"
#include "gfx/codec.h"
#include "tests/canvas/export/export_test_util.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_support.h"

namespace svgexport {
namespace {

using export_test::run_command;

// The two limits work together: the first is the channel difference passed to the image
// comparison, the second the share of pixels that may still differ. In a 100 by 100 image that is
// 150 pixels.
constexpr int kChannelTolerance = 48;
constexpr double kMaxDifferingShare = 0.015;

gfx::ImagePtr decode_file(const std::filesystem::path& p) {
  auto image = gfx::DecodeImage(tavelle::test::read_bytes(p));
  // A file that fails to decode gives null, so callers must check the pointer before they use it.
  return image ? image.value() : nullptr;
}

void expect_close(const gfx::Image& expected, const gfx::Image& actual, const std::string& name) {
  // Images of different sizes can't be compared pixel by pixel. ASSERT leaves just this helper,
  // and the test that called it carries on.
  ASSERT_EQ(expected.width(), actual.width()) << name;
  ASSERT_EQ(expected.height(), actual.height()) << name;
  const tavelle::test::ImageDiff diff = tavelle::test::compare_images(expected, actual, kChannelTolerance);
  // The cast comes before the division, which between integers would round any share below one
  // down to 0.
  const double share = static_cast<double>(diff.differing_pixels) / (expected.width() * expected.height());
  if (share > kMaxDifferingShare) {
    // Writes the expected | actual | diff sheet for a look.
    (void)tavelle::test::images_match(expected, actual, kChannelTolerance, name);
  }
  EXPECT_LE(share, kMaxDifferingShare) << name << ": " << diff.differing_pixels << " pixels differ";
}

class ExportDifferential : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportDifferential, PngMatchesRsvg) {
  const std::filesystem::path fixture = tavelle::test::data_path(std::string("canvas/export/") + GetParam());
  // The zoom given to rsvg-convert is dpi / 72, so 72 dpi draws at scale 1 and 144 dpi at scale 2.
  // Both renderers must arrive at the same pixel size, or expect_close() stops at once.
  for (double dpi : {72.0, 144.0}) {
    ExportOptions options;
    options.dpi = dpi;
    std::string png;
    ASSERT_TRUE(render_png(tavelle::test::read_bytes(fixture), fixture.parent_path().string(), options, png));
    tavelle::test::TempDir dir;
    const auto r = run_command("rsvg-convert -z " + std::to_string(dpi / 72) + " -o " + (dir / "rsvg.png").string() +
                               " " + fixture.string());
    // run_command() merges the error output into r.output, so a failure here shows the tool's own
    // message.
    ASSERT_EQ(r.status, 0) << r.output;
    const gfx::ImagePtr theirs = decode_file(dir / "rsvg.png");
    auto ours = gfx::DecodeImage(png);
    ASSERT_TRUE(theirs && ours);
    expect_close(*theirs, *ours.value(), std::string(GetParam()) + " at " + std::to_string(static_cast<int>(dpi)));
  }
}

TEST_P(ExportDifferential, PdfDrawsLikeThePng) {
  const std::filesystem::path fixture = tavelle::test::data_path(std::string("canvas/export/") + GetParam());
  const std::string svg = tavelle::test::read_bytes(fixture);
  std::string png, pdf;
  ExportOptions white;
  white.opaque_background = true;  // pdftoppm draws on white paper
  ASSERT_TRUE(render_png(svg, {}, white, png));
  ASSERT_TRUE(render_pdf(svg, {}, false, true, pdf));
  tavelle::test::TempDir dir;
  tavelle::test::write_bytes(dir / "a.pdf", pdf);
  // At 72 dots per inch a PDF point becomes one pixel, which gives the page the size of the PNG.
  // With -singlefile no page number is added to the name, so the result is page.png.
  const auto r = run_command("pdftoppm -png -r 72 -singlefile " + (dir / "a.pdf").string() + " " +
                             (dir / "page").string());
  ASSERT_EQ(r.status, 0) << r.output;
  const gfx::ImagePtr page = decode_file(dir / "page.png");
  auto ours = gfx::DecodeImage(png);
  ASSERT_TRUE(page && ours);
  expect_close(*page, *ours.value(), std::string(GetParam()) + " as PDF");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExportDifferential,
                         ::testing::Values("shapes.svg", "gradients.svg", "viewbox_mapped.svg", "styled.svg",
                                           "offset_viewbox.svg"),
                         [](const auto& info) {
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // the part from the dot on is cut: "shapes.svg" becomes "shapes". Two
                           // fixtures that differ only in their extension would clash.
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace svgexport
