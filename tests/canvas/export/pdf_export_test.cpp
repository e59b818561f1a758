/*
 * Renders small drawings to PDF and judges the files with pdfinfo, qpdf and pdftoppm, so those
 * commands must be on the path of the machine that runs the tests. The CMYK tests compare an
 * export without swatches byte for byte with the plain one, and follow a swatch through to the
 * colour operator and the drawn pixel. The last test stops exports midway through a cancel token
 * that the renderers find by scope, not by argument.
 */
#include "canvas/export/pdf_export.h"

#include <gtest/gtest.h>

#include "canvas/export/pdf_cmyk.h"
#include "canvas/export/raster_export.h"
#include "gfx/codec.h"
#include "tests/canvas/export/export_test_util.h"
#include "tests/support/test_support.h"
#include "util/cancel_token.h"

namespace svgexport {
namespace {

using export_test::run_command;

// The rect names its swatch by id, and its fill equals the swatch's hex colour. The ink values are
// percentages, so 0, 100, 100, 0 should come out as the operands 0 1 1 0. The rect covers the
// middle of the page, where the raster check samples.
const char kRedSwatchSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:se='http://svg-edit.googlecode.com' width='100' height='80' "
    "se:swatches=\"[{&quot;id&quot;:&quot;red&quot;,&quot;name&quot;:&quot;Red&quot;,&quot;hex&quot;:&quot;#FF0000&quot;,"
    "&quot;c&quot;:0,&quot;m&quot;:100,&quot;y&quot;:100,&quot;k&quot;:0}]\">"
    "<rect x='10' y='10' width='80' height='60' fill='#ff0000' se:fill-swatch='red'/></svg>";

TEST(PdfExport, PageSizesAndCreator) {
  struct Case {
    const char* svg;
    const char* page_size;
  };
  const Case cases[] = {
      {"<svg/>", "612 x 792"},
      {"<svg width='595' height='842'/>", "595 x 842"},
      {"<svg viewBox='0 0 400 300'/>", "400 x 300"},
  };
  tavelle::test::TempDir dir;
  for (const Case& c : cases) {
    std::string pdf;
    double w = 0, h = 0;
    ASSERT_TRUE(render_pdf(c.svg, {}, false, true, pdf, &w, &h));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    tavelle::test::write_bytes(dir / "p.pdf", pdf);
    const auto info = run_command("pdfinfo " + (dir / "p.pdf").string());
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Creator:         Norvane (Skia native export)"), std::string::npos) << info.output;
    // The leading space keeps a longer number that merely ends in the wanted width from matching.
    EXPECT_NE(info.output.find(std::string(" ") + c.page_size + " pts"), std::string::npos)
        << info.output;
    EXPECT_EQ(std::to_string(static_cast<int>(w)) + " x " + std::to_string(static_cast<int>(h)), c.page_size);
  }
  std::string pdf, error;
  EXPECT_FALSE(render_pdf("<html/>", {}, false, true, pdf, nullptr, nullptr, nullptr, &error));
  EXPECT_EQ(error, "no <svg> root");
}

TEST(PdfExport, CmykWithoutSwatchesIsTheWritersBytes) {
  const char svg[] = "<svg width='10' height='10'><rect width='5' height='5' fill='red'/></svg>";
  std::string plain, cmyk;
  // Starting at -1 shows that the call itself wrote the 0.
  std::int32_t count = -1;
  ASSERT_TRUE(render_pdf(svg, {}, false, true, plain));
  ASSERT_TRUE(render_pdf(svg, {}, true, true, cmyk, nullptr, nullptr, &count));
  EXPECT_EQ(count, 0);
  // Two separate renders must agree to the byte, so anything that differs from run to run, such as
  // a creation time, would break this.
  EXPECT_EQ(cmyk, plain);
}

// A red rectangle with a red CMYK swatch: the writer's own file passes the
// rewrite's gate, comes out with the process colour, stays a valid PDF and
// still draws red.
TEST(PdfExport, RedSwatchBecomesProcessCmyk) {
  std::string pdf;
  std::int32_t count = 0;
  ASSERT_TRUE(render_pdf(kRedSwatchSvg, {}, true, true, pdf, nullptr, nullptr, &count));
  EXPECT_EQ(count, 1);
  tavelle::test::TempDir dir;
  const std::string path = (dir / "cmyk.pdf").string();
  tavelle::test::write_bytes(path, pdf);
  const auto check = run_command("qpdf --check " + path);
  EXPECT_EQ(check.status, 0) << check.output;
  // The qdf form writes the page content uncompressed, so grep can find the k operator, which sets
  // the CMYK fill colour; -a makes grep treat the PDF as text.
  const auto content = run_command("qpdf --qdf --object-streams=disable " + path + " - | grep -a '1 0 k'");
  EXPECT_NE(content.output.find("0 1 1 0 k"), std::string::npos) << content.output;

  // At 72 dpi one pixel is one point, so pixel (50, 40) is the centre of the 100 x 80 page. The
  // singlefile option drops the page number from the output name.
  const auto raster = run_command("pdftoppm -png -r 72 -singlefile " + path + " " + (dir / "page").string());
  ASSERT_EQ(raster.status, 0) << raster.output;
  auto image = gfx::DecodeImage(tavelle::test::read_bytes(dir / "page.png"));
  ASSERT_TRUE(image);
  const gfx::Color c = image.value()->getColor(50, 40);
  // Process red through poppler's naive CMYK conversion: red stays red.
  EXPECT_GE(gfx::ColorGetR(c), 200u);
  EXPECT_LE(gfx::ColorGetG(c), 60u);
  EXPECT_LE(gfx::ColorGetB(c), 60u);
}

// A cancelled export makes nothing: no part of a page passes for the whole
// one. The token stops the drawing a few elements in.
TEST(ExportCancel, CancelledDrawingFailsWithTheReasonAndNoBytes) {
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>";
  for (int i = 0; i < 50; ++i) svg += "<rect x='" + std::to_string(i) + "' width='5' height='5' fill='red'/>";
  svg += "</svg>";

  std::string pdf, error;
  {
    // The inner block limits the cancellation to one render. The next one gets a fresh token and
    // scope, so its polls are counted from the start.
    kb::CancelToken token;
    token.cancel_after_polls(3);
    kb::CancelScope scope(token);
    EXPECT_FALSE(render_pdf(svg, {}, false, true, pdf, nullptr, nullptr, nullptr, &error));
  }
  EXPECT_EQ(error, kb::kCancelledReason);
  EXPECT_TRUE(pdf.empty());

  // Cleared so that the reason checked below has to come from the second renderer.
  error.clear();
  {
    kb::CancelToken token;
    token.cancel_after_polls(3);
    kb::CancelScope scope(token);
    EXPECT_FALSE(render_to_surface(svg, {}, ExportOptions{}, &error).surface);
  }
  EXPECT_EQ(error, kb::kCancelledReason);

  // Without a cancel the same text exports.
  EXPECT_TRUE(render_pdf(svg, {}, false, true, pdf));
  EXPECT_TRUE(render_to_surface(svg, {}, ExportOptions{}).surface);
}

}  // namespace
}  // namespace svgexport
