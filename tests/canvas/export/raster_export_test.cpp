/*
 * Follows an SVG from its page geometry to PNG and TIFF bytes. prepare() settles the page size and
 * the box to show, the render functions scale that page to pixels by resolution or target width,
 * and decoding the result lets the tests probe single pixels. Other tests cover the size limits,
 * the TIFF encoder by itself, image lookup by folder, and the facade that returns an empty
 * optional on failure.
 */
#include "canvas/export/raster_export.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

#include "canvas/export/export_limits.h"
#include "canvas/export/norv_skia_export.h"
#include "canvas/export/tiff_encode.h"
#include "gfx/codec.h"
#include "tests/support/test_support.h"

namespace svgexport {
namespace {

// A failed decode is recorded as a test failure with the decoder's message and gives null. Callers
// that go on to use the image assert on it first or dereference it at once.
gfx::ImagePtr decode(const std::string& bytes) {
  auto image = gfx::DecodeImage(bytes);
  EXPECT_TRUE(image) << (image ? "" : image.error().message);
  return image ? image.value() : nullptr;
}

TEST(ExportGeometry, ParseLength) {
  // Only the leading digits and decimal point count, and whatever follows is ignored: 1e3 gives 1,
  // and 1.2.3 stops at the second point. A sign or a space in front means there is no number,
  // reported as -1.
  const std::pair<const char*, double> cases[] = {
      {"210mm", 210}, {"100%", 100}, {"1e3", 1}, {"-5", -1}, {" 5", -1}, {"", -1}, {"99.5", 99.5}, {".5", 0.5},
      {"px", -1},     {"1.2.3", 1.2},
  };
  for (const auto& [text, want] : cases) EXPECT_DOUBLE_EQ(parse_length(text), want) << text;
}

TEST(ExportGeometry, PageSizes) {
  struct Case {
    const char* svg;
    double w, h;
    bool view_box;
  };
  // Width and height must both be present to set the page; otherwise the viewBox does, and failing
  // that 612 x 792. The number is used without its unit, so 210mm is a page 210 wide, while the
  // implied box converts it: 210 * 96 / 25.4 = 793.7. Sizes are rounded to whole units, so 99.5
  // gives 100.
  const Case cases[] = {
      {"<svg width='210mm' height='297mm'/>", 210, 297, true},  // implied 0 0 793.7 1122.5
      {"<svg width='128' height='64px'/>", 128, 64, false},     // user units are page units
      {"<svg viewBox='0 0 400 300'/>", 400, 300, true},
      {"<svg/>", 612, 792, false},
      {"<svg width='100' viewBox='0 0 50 40'/>", 50, 40, true},  // width alone is no size
      {"<svg width='100'/>", 612, 792, false},
      {"<svg width='99.5' height='10'/>", 100, 10, false},
      {"<svg viewBox='0 0 400'/>", 612, 792, false},        // three numbers
      {"<svg viewBox='0 0 -4 3'/>", 612, 792, false},       // negative width
      {"<svg viewBox='0 0 40 30 5'/>", 612, 792, false},    // five numbers
      {"<svg viewbox='0,0,40,30'/>", 40, 30, true},          // the lower-case spelling
      {"<svg width='0.2' height='0.4'/>", 1, 1, false},      // at least 1
      {"<html><body><svg width='20' height='10'/></body></html>", 20, 10, false},
      {"<svg width='20pt' height='10%'/>", 20, 10, false},  // a percentage implies no box
  };
  for (const Case& c : cases) {
    // A new object for each case keeps one case's box from showing up in the next.
    Prepared p;
    ASSERT_TRUE(prepare(c.svg, p)) << c.svg;
    EXPECT_EQ(p.page_width, c.w) << c.svg;
    EXPECT_EQ(p.page_height, c.h) << c.svg;
    EXPECT_EQ(p.has_view_box, c.view_box) << c.svg;
  }
  Prepared p;
  std::string error;
  EXPECT_FALSE(prepare("<html/>", p, &error));
  EXPECT_EQ(error, "no <svg> root");
}

TEST(RasterExport, PixelSizes) {
  struct Case {
    const char* svg;
    double dpi;
    int w, h;
  };
  // Pixels are page units times dpi / 72, so 210 at 300 dpi is 875. A resolution of zero or below
  // gives a 1 x 1 image and not an error.
  const Case cases[] = {
      {"<svg width='210mm' height='297mm'/>", 72, 210, 297},
      {"<svg width='210mm' height='297mm'/>", 300, 875, 1238},  // 1237.5 rounds up
      {"<svg viewBox='0 0 400 300'/>", 144, 800, 600},
      {"<svg/>", 72, 612, 792},
      {"<svg width='50' height='50'/>", 0, 1, 1},
      {"<svg width='50' height='50'/>", -10, 1, 1},
  };
  for (const Case& c : cases) {
    ExportOptions o;
    o.dpi = c.dpi;
    std::string png;
    int w = 0, h = 0;
    ASSERT_TRUE(render_png(c.svg, {}, o, png, &w, &h)) << c.svg;
    EXPECT_EQ(w, c.w) << c.svg << " at " << c.dpi;
    EXPECT_EQ(h, c.h) << c.svg << " at " << c.dpi;
    // The reported size is checked against the file itself, not just against the expected numbers.
    const gfx::ImagePtr image = decode(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), c.w);
    EXPECT_EQ(image->height(), c.h);
  }
  ExportOptions scaled;
  // The target width sets the scale: 100 / 400 = 0.25, and the height follows as 300 * 0.25 = 75.
  scaled.target_width = 100;
  int w = 0, h = 0;
  std::string png;
  ASSERT_TRUE(render_png("<svg viewBox='0 0 400 300'/>", {}, scaled, png, &w, &h));
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 75);
}

TEST(RasterExport, ViewBoxOriginAndTransparency) {
  // A 10-unit blue square at (-50, -50): the top-left corner of the page.
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='-50 -50 100 100'>"
      "<rect x='-50' y='-50' width='10' height='10' fill='#0000ff'/></svg>";
  std::string png;
  ASSERT_TRUE(render_png(svg, {}, ExportOptions{}, png));
  const gfx::ImagePtr image = decode(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 100);
  // Colours read as alpha, red, green, blue from the top byte down, so this is opaque blue.
  EXPECT_EQ(image->getColor(2, 2), 0xFF0000FFu);
  EXPECT_EQ(gfx::ColorGetA(image->getColor(50, 50)), 0u);  // nothing there: transparent

  std::string tiff;
  int w = 0, h = 0;
  ASSERT_TRUE(render_tiff(svg, {}, ExportOptions{}, tiff, &w, &h));
  const gfx::ImagePtr from_tiff = decode(tiff);
  ASSERT_TRUE(from_tiff);
  EXPECT_EQ(from_tiff->getColor(2, 2), 0xFF0000FFu);
  EXPECT_EQ(gfx::ColorGetA(from_tiff->getColor(50, 50)), 0u);

  ExportOptions white;
  // With this option, pixels that the drawing leaves empty come out white where they were
  // transparent above.
  white.opaque_background = true;
  ASSERT_TRUE(render_png(svg, {}, white, png));
  EXPECT_EQ(decode(png)->getColor(50, 50), 0xFFFFFFFFu);
}

// Absolute width and height without a viewBox: the page keeps its size in
// page units and shows the drawing's 96-per-inch box, as other viewers draw
// it. 96pt is 128 user units across, so the 64-unit square fills the left
// half of the 96-pixel page.
TEST(RasterExport, AbsoluteSizeWithoutViewBoxShowsTheImpliedBox) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='96pt' height='48pt'>"
      "<rect width='64' height='64' fill='#ff0000'/></svg>";
  Prepared p;
  ASSERT_TRUE(prepare(svg, p));
  // 96pt is 128 user units, and 96 / 128 = 0.75.
  EXPECT_DOUBLE_EQ(p.fit_scale, 0.75);
  EXPECT_DOUBLE_EQ(p.view_box[2], 128);
  std::string png;
  ASSERT_TRUE(render_png(svg, {}, ExportOptions{}, png));
  const gfx::ImagePtr image = decode(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 96);
  EXPECT_EQ(image->height(), 48);
  // The square's edge falls at 64 * 0.75 = 48 pixels. Pixel 46 lies just inside it and pixel 49
  // just outside, so a wrong scale fails one of the two checks.
  EXPECT_EQ(image->getColor(46, 46), 0xFFFF0000u);
  EXPECT_EQ(gfx::ColorGetA(image->getColor(49, 10)), 0u);
}

// The root's viewBox is mapped onto the page once: 200 x 100 with a viewBox
// of 50 x 50 scales by 2 and centres, as other viewers show it.
TEST(RasterExport, RootViewBoxMappedOnce) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 50 50'>"
      "<rect width='50' height='50' fill='#ff0000'/><rect x='40' y='40' width='10' height='10' fill='#00ff00'/></svg>";
  std::string png;
  ASSERT_TRUE(render_png(svg, {}, ExportOptions{}, png));
  const gfx::ImagePtr image = decode(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 200);
  EXPECT_EQ(image->height(), 100);
  // The box becomes 100 pixels wide on a 200 pixel page, which leaves 50 on each side. The green
  // square starts at 50 + 40 * 2 = 130 across and 80 down, so (145, 95) is inside it.
  EXPECT_EQ(gfx::ColorGetA(image->getColor(45, 50)), 0u);  // left margin
  EXPECT_EQ(image->getColor(55, 10), 0xFFFF0000u);
  EXPECT_EQ(image->getColor(145, 95), 0xFF00FF00u);         // the green square ends at the page's bottom
  EXPECT_EQ(gfx::ColorGetA(image->getColor(155, 50)), 0u);  // right margin

  // xMin moves the drawing to the left edge, so a pixel that was in the empty margin above is now
  // red.
  const std::string left = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 50 50' "
                           "preserveAspectRatio='xMinYMid meet'><rect width='50' height='50' fill='#ff0000'/></svg>";
  ASSERT_TRUE(render_png(left, {}, ExportOptions{}, png));
  EXPECT_EQ(decode(png)->getColor(5, 50), 0xFFFF0000u);
}

TEST(RasterExport, RefusesOversizedExportsBeforeAllocating) {
  // The second case has sides within the limit and fails on its pixel count alone. The third is a
  // small page that grows to 1000 * 40 pixels a side through its resolution.
  const struct {
    const char* svg;
    double dpi;
  } cases[] = {
      {"<svg width='40000' height='10'/>", 72},          // a side above 32767
      {"<svg width='20000' height='20000'/>", 72},       // 4e8 pixels
      {"<svg width='1000' height='1000'/>", 72 * 40},    // 40000 x 40000 at that resolution
  };
  for (const auto& c : cases) {
    std::string png, error;
    ExportOptions o;
    o.dpi = c.dpi;
    EXPECT_FALSE(render_png(c.svg, {}, o, png, nullptr, nullptr, &error)) << c.svg;
    EXPECT_NE(error.find("exceeds the limit"), std::string::npos) << error;
    EXPECT_TRUE(png.empty());
  }
  // An empty string means the size is accepted; otherwise the text is the reason. 32767 x 8192 is
  // 268,427,264 pixels and passes, while 32768 x 1 fails on its side alone.
  EXPECT_TRUE(check_export_size(32767, 8192).empty());
  EXPECT_FALSE(check_export_size(32768, 1).empty());
  EXPECT_NE(check_export_size(40000, 30000).find("40000 x 30000"), std::string::npos);
}

TEST(RasterExport, TiffCarriesAlphaCompressionAndResolution) {
  std::string tiff;
  ExportOptions o;
  // Twice 72 dpi, so the 10 x 5 page becomes 20 x 10 pixels, and the same 144 must appear in both
  // resolution tags.
  o.dpi = 144;
  ASSERT_TRUE(render_tiff("<svg width='10' height='5'><rect width='5' height='5' fill='red'/></svg>", {}, o, tiff));
  tavelle::test::TempDir dir;
  tavelle::test::write_bytes(dir / "a.tif", tiff);
  TIFF* tif = TIFFOpen((dir / "a.tif").c_str(), "r");
  ASSERT_TRUE(tif);
  std::uint32_t w = 0, h = 0;
  std::uint16_t compression = 0, spp = 0, unit = 0, extra_count = 0;
  std::uint16_t* extra = nullptr;
  float xres = 0, yres = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  // This tag yields a count and a pointer to memory that libtiff owns, so extra may be read only
  // until TIFFClose.
  TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  EXPECT_EQ(w, 20u);
  EXPECT_EQ(h, 10u);
  EXPECT_EQ(compression, COMPRESSION_LZW);
  EXPECT_EQ(spp, 4);
  ASSERT_EQ(extra_count, 1);
  // Unassociated alpha tells readers that the colour samples are not multiplied by alpha.
  EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
  EXPECT_FLOAT_EQ(xres, 144);
  EXPECT_FLOAT_EQ(yres, 144);
  EXPECT_EQ(unit, RESUNIT_INCH);
  TIFFClose(tif);
}

TEST(RasterExport, TiffEncoderErrors) {
  std::string out, error;
  // Eight bytes hold two RGBA pixels, so a row of two needs a stride of 8; the call that passes 4
  // is refused.
  const std::uint8_t px[8] = {};
  EXPECT_FALSE(encode_tiff(nullptr, 1, 1, 4, out, &error));
  EXPECT_EQ(error, "bad raster");
  EXPECT_FALSE(encode_tiff(px, 0, 1, 4, out, &error));
  EXPECT_FALSE(encode_tiff(px, 2, 1, 4, out, &error));  // rows too short
  EXPECT_TRUE(encode_tiff(px, 2, 1, 8, out, &error));

  tavelle::test::TempDir dir;
  EXPECT_TRUE(write_tiff_file(dir / "x.tif", px, 2, 1, 8, &error));
  // The parent folder doesn't exist, and the writer reports that instead of creating it.
  EXPECT_FALSE(write_tiff_file(dir / "missing" / "x.tif", px, 2, 1, 8, &error));
}

TEST(RasterExport, RelativeImagesResolveAgainstTheGivenFolderOnly) {
  tavelle::test::TempDir dir;
  std::string png;
  const std::uint8_t green[4] = {0, 255, 0, 255};
  auto encoded = gfx::EncodePngRGBA(1, 1, green, 4);
  ASSERT_TRUE(encoded);
  tavelle::test::write_bytes(dir / "dot.png", encoded.value());
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='4' height='4'><image width='4' height='4' xlink:href='dot.png'/></svg>";
  ASSERT_TRUE(render_png(svg, dir.path().string(), ExportOptions{}, png));
  EXPECT_EQ(decode(png)->getColor(2, 2), 0xFF00FF00u);
  // An image that can't be found doesn't fail the export; its area just stays transparent.
  ASSERT_TRUE(render_png(svg, {}, ExportOptions{}, png));  // no folder: not resolved
  EXPECT_EQ(gfx::ColorGetA(decode(png)->getColor(2, 2)), 0u);
}

// Missing text, empty text and text without an svg root all give an empty optional, with no error
// string for the caller to read.
TEST(NorvSkiaExportFacade, NoneOnFailure) {
  EXPECT_FALSE(NorvSkiaExport::pngDataForSVG(std::nullopt, 72));
  EXPECT_FALSE(NorvSkiaExport::pngDataForSVG("", 72));
  EXPECT_FALSE(NorvSkiaExport::tiffDataForSVG("<html/>", 72));
  EXPECT_FALSE(NorvSkiaExport::pdfDataForSVG("not svg", false));
  const auto png = NorvSkiaExport::pngDataForSVG("<svg width='3' height='2'/>", 72);
  ASSERT_TRUE(png);
  EXPECT_EQ(decode(*png)->width(), 3);
  const auto tiff = NorvSkiaExport::tiffDataForSVG("<svg width='3' height='2'/>", 72);
  ASSERT_TRUE(tiff);
  // II is the TIFF mark for little-endian byte order.
  EXPECT_EQ(tiff->substr(0, 2), "II");
}

}  // namespace
}  // namespace svgexport
