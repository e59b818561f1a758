// PDF pages: raster scale and size, rotation, the colour vote, the raster
// document's layout, and page conversion to SVG.
#include <gtest/gtest.h>

#include "gfx/codec.h"
#include "pdfpages/pdf_pages.h"
#include "tests/docmanager/pdf_fixture.h"
#include "util/base64.h"

namespace pdfpages {
namespace {

using pdftest::FixturePage;
using pdftest::make_pdf;

// The limits apply in the order of the row comments. Letter gets 300/72 = 4.1667. A0 would get
// that too, but 2384 x 3370 points within 40 million pixels leaves sqrt(40e6 / 8034080), about
// 2.231. For 9000 x 100 the side cap alone would give 0.91, so the floor lifts it to 1.
TEST(PdfRasterScale, LimitsInTheirOrderAndTheBudgetOverTheFloor) {
  struct Row {
    double w, h, scale, tol;
  };
  const Row rows[] = {
      {612, 792, 300.0 / 72, 1e-12},   // Letter: the 300 dpi cap
      {2384, 3370, 2.2312, 1e-3},      // A0: the pixel budget
      {2000, 3000, 2.5820, 1e-3},      // the budget, below the 8192 side
      {100, 5000, 8192.0 / 5000, 1e-12},  // a long strip: the side cap
      {9000, 100, 1.0, 1e-12},         // the 1 px/pt floor over the side cap
      {20000, 20000, 0.3162, 1e-3},    // the budget wins over the floor
  };
  for (const Row& r : rows) {
    const double s = page_raster_scale(r.w, r.h);
    EXPECT_NEAR(s, r.scale, r.tol) << r.w << " x " << r.h;
    // The scale is exact, but each side is then rounded to whole pixels, which can push the
    // product a little over the budget. The factor 1.001 allows for that.
    EXPECT_LE(std::round(r.w * s) * std::round(r.h * s), 40'000'000 * 1.001) << r.w << " x " << r.h;
  }
}

TEST(PdfPages, LetterPageRastersAt2550By3300AsPng) {
  const std::unique_ptr<PdfDocument> pdf = open_pdf(make_pdf({{612, 792}}));
  ASSERT_TRUE(pdf);
  // page_raster counts pages from 1, while page_size and render_page count from 0. The pixel sides
  // follow from the cap: 612 * 300 / 72 = 2550 and 792 * 300 / 72 = 3300.
  const std::optional<PageRaster> r = page_raster(*pdf, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pixelWidth, 2550);
  EXPECT_EQ(r->pixelHeight, 3300);
  EXPECT_EQ(r->width, 612);
  ASSERT_EQ(r->dataUri.rfind("data:image/png;base64,", 0), 0u);
  // The data URI prefix is 22 characters long, so the base64 text starts at offset 22.
  auto png = kb::base64_decode(r->dataUri.substr(22));
  ASSERT_TRUE(png);
  auto image = gfx::DecodeImage(std::string_view(*png));
  ASSERT_TRUE(image);
  EXPECT_EQ((*image)->width(), 2550);
  // Un-premultiplied: the painted red is full red, the rest transparent.
  const gfx::Color c = (*image)->getColor(200, 200);
  EXPECT_EQ(gfx::ColorGetA(c), 255u);
  EXPECT_NEAR(static_cast<int>(gfx::ColorGetR(c)), 230, 2);
  // At 300/72 pixels per point this pixel lies near (600, 768) points. The fixture's rectangle
  // ends at (316, 274), so nothing was painted here.
  EXPECT_EQ(gfx::ColorGetA((*image)->getColor(2500, 3200)), 0u);
}

TEST(PdfPages, QuarterTurnsSwapTheSidesNegativeAnglesIncluded) {
  const std::string base = make_pdf({{300, 100}, {300, 100}});
  // rotate_page takes a zero-based index. The first page gets -90, which must be read back as 270
  // with its sides swapped; the second gets a half turn, which keeps 300 x 100.
  const std::string turned = pdftest::rotate_page(pdftest::rotate_page(base, 0, -90), 1, 180);
  const std::unique_ptr<PdfDocument> pdf = open_pdf(turned);
  ASSERT_TRUE(pdf);
  const std::optional<PdfPageSize> a = pdf->page_size(0), b = pdf->page_size(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->rotation, 270);
  EXPECT_EQ(a->width, 100);
  EXPECT_EQ(a->height, 300);
  EXPECT_EQ(b->width, 300);
  const std::optional<PageRaster> r = page_raster(*pdf, 1);
  ASSERT_TRUE(r);
  EXPECT_LT(r->pixelWidth, r->pixelHeight);
  EXPECT_EQ(r->width, 100);
}

TEST(PdfPages, ColourVoteAndTheRasterDocument) {
  // The second page has no colour operator at all. It votes 2, the same answer as bytes that
  // cannot be read.
  const std::string bytes = make_pdf({{200, 100, true}, {200, 100, false}});
  EXPECT_EQ(pdfColorVote(bytes, 1), 1);
  EXPECT_EQ(pdfColorVote(bytes, 2), 2);
  EXPECT_EQ(pdfColorVote("not a pdf", 1), 2);
  const std::unique_ptr<PdfDocument> pdf = open_pdf(bytes);
  ASSERT_TRUE(pdf);
  const std::optional<std::string> rgb = raster_document(*pdf, 1), none = raster_document(*pdf, 2);
  ASSERT_TRUE(rgb && none);
  EXPECT_EQ(rgb->rfind("<svg width=\"200\" height=\"100\" viewBox=\"0 0 200 100\" data-norv-color-mode=\"rgb\" "
                       "xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=",
                       0),
            0u)
      << rgb->substr(0, 200);
  EXPECT_NE(none->find("data-norv-color-mode=\"cmyk\""), std::string::npos);
  EXPECT_NE(rgb->find(">\n <g class=\"layer\">\n  <se:title>Layer 1</se:title>\n  <image x=\"0\" y=\"0\" width=\"200\" "
                      "height=\"100\" xlink:href=\"data:image/png;base64,"),
            std::string::npos);
  // The tail is exactly 17 characters, newlines included; changing the closing markup means
  // changing this count too.
  EXPECT_EQ(rgb->substr(rgb->size() - 17), "\"/>\n </g>\n</svg>\n");
  EXPECT_EQ(rasterNumberText(612), "612");
  EXPECT_EQ(rasterNumberText(595.276), "595.28");
  // A whole number such as 612 prints without decimals, but 2e9 is whole as well and still gets
  // two, so the short form has an upper limit.
  EXPECT_EQ(rasterNumberText(2e9), "2000000000.00");
}

TEST(PdfPages, ConvertsTheAskedPageAndRefusesUnreadableBytes) {
  // The five pages differ in size, so a page number that is off by one shows up in the width: page
  // 3 must give 333 x 111.
  const std::string bytes = make_pdf({{100, 100}, {200, 100}, {333, 111}, {400, 100}, {500, 100}});
  const std::optional<std::string> svg = convert_pdf_page_to_svg(bytes, 3);
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("width=\"333pt\""), std::string::npos) << svg->substr(0, 300);
  EXPECT_NE(svg->find("height=\"111pt\""), std::string::npos);
  EXPECT_FALSE(convert_pdf_page_to_svg("%PDF-1.4 garbage", 1));
  EXPECT_FALSE(open_pdf(""));
  const std::unique_ptr<PdfDocument> pdf = open_pdf(bytes);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->page_count(), 5);
  // Valid indexes here are 0 to 4, so 5 is the first one past the end.
  EXPECT_FALSE(pdf->page_size(5));
  EXPECT_FALSE(pdf->render_page(-1, 1));
}

}  // namespace
}  // namespace pdfpages
