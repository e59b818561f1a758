// Images decoded into photo documents: depth, colour model, alpha, palette,
// profile, size limits and orientation.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdlib>

#include "photodoc/decode.h"
#include "photodoc/perf_log.h"
#include "tests/support/image_fixtures.h"

namespace {

using namespace photodoc;

// Builds small PNG, JPEG and TIFF files in memory from a spec, decodes them and compares the
// resulting document with values worked out by hand or by a second formula. A failed open gives a
// null document and a text in err, so the pointer is asserted before anything is read through it.
// Source samples are interleaved, while a document keeps one plane per channel, read as
// planes[channel].row(y)[x], with deep planes beside the 8-bit ones at depth 16. Some tests change
// a spec and encode it again, so their later checks depend on the earlier edits.
std::unique_ptr<PhotoDocument> open(const std::vector<std::uint8_t>& bytes, std::string* err,
                                    bool paste = false) {
  return paste ? decode_pasted_image(bytes.data(), bytes.size(), "", err)
               : decode_image_data(bytes.data(), bytes.size(), "public.png", err);
}

// Returns the serialised profile as bytes. Tests embed one result and compare the document with
// that same vector, so nothing depends on two calls giving equal bytes.
std::vector<std::uint8_t> srgb_profile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsUInt32Number n = 0;
  // With a null buffer lcms only stores the needed size in n; the vector must be sized from it
  // before the second call fills it.
  cmsSaveProfileToMem(p, nullptr, &n);
  std::vector<std::uint8_t> out(n);
  cmsSaveProfileToMem(p, out.data(), &n);
  cmsCloseProfile(p);
  return out;
}

// The rule is colour × max / alpha, held to the range. For 8 bits, 100 × 255 / 128 is 199.2 and
// gives 199, while 200 × 255 / 100 is 510 and is clamped to 255. Alpha 0 would divide by zero, so
// the colour comes back unchanged.
TEST(Decode, UnpremultiplyRounding) {
  EXPECT_EQ(unpremultiply16(32768, 32768), 65535);
  EXPECT_EQ(unpremultiply16(32768, 65535), 32768);
  EXPECT_EQ(unpremultiply16(1234, 0), 1234);
  EXPECT_EQ(unpremultiply8(100, 128), 199);
  EXPECT_EQ(unpremultiply8(200, 100), 255);
}

TEST(Decode, SixteenBitRgbaPngKeepsDepthProfileAndTransparencyRule) {
  const std::vector<std::uint8_t> icc = srgb_profile();
  fixtures::PngSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.bit_depth = 16;
  spec.color_type = 6;
  spec.icc = icc;
  // Six RGBA pixels in row order, each with alpha 65535. 513 and 1000 have non-zero low bytes, so
  // a detour through 8 bits would change them.
  spec.samples = {1000, 2000, 3000, 65535, 65535, 0, 513, 65535, 7, 8, 9, 65535,
                  40000, 30000, 20000, 65535, 0, 0, 0, 65535, 65535, 65535, 65535, 65535};
  std::string err;
  auto doc = open(fixtures::make_png(spec), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->depth, 16);
  EXPECT_EQ(doc->mode, Mode::RGB);
  EXPECT_EQ(doc->icc_profile, icc);
  const PixelLayer* l = doc->active_pixel_layer();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->name, "Background");
  EXPECT_TRUE(l->is_background);
  ASSERT_TRUE(l->has_deep_planes());
  EXPECT_EQ(l->deep_planes[0].row(0)[0], 1000);
  EXPECT_EQ(l->deep_planes[2].row(0)[1], 513);
  // The 8-bit plane beside a deep one holds the high byte: 40000 >> 8 is 156.
  EXPECT_EQ(l->planes[0].row(1)[0], 40000 >> 8);
  // An alpha channel in the file is not enough for a transparency plane; with each pixel opaque
  // the layer stays a background.
  EXPECT_FALSE(l->has_transparency_data());

  // One transparent pixel makes "Layer 0" with a transparency plane; a
  // colour under half alpha is un-premultiplied as drawn.
  spec.samples[3] = 0;
  // Pixel 4 is row 1, column 1. Red 65535 at alpha 32768 is 32768 when premultiplied, and dividing
  // by alpha brings back 65535.
  spec.samples[4 * 4 + 0] = 65535;
  spec.samples[4 * 4 + 3] = 32768;
  doc = open(fixtures::make_png(spec), &err);
  ASSERT_TRUE(doc) << err;
  l = doc->active_pixel_layer();
  EXPECT_EQ(l->name, "Layer 0");
  EXPECT_FALSE(l->is_background);
  ASSERT_TRUE(l->has_transparency_data());
  ASSERT_TRUE(l->deep_transparency && l->deep_transparency->has_data());
  EXPECT_EQ(l->deep_transparency->row(0)[0], 0);
  EXPECT_EQ(l->transparency->row(0)[0], 0);
  EXPECT_EQ(l->deep_planes[0].row(1)[1], 65535);
  EXPECT_EQ(l->deep_transparency->row(1)[1], 32768);
}

TEST(Decode, DeepUnpremultiplyIsExactForEveryAlpha) {
  // Each colour drawn premultiplied and taken back with the integer rule.
  fixtures::PngSpec spec;
  // Every alpha value once, over more rows than one band (so that the
  // bands run on several threads), with a random, the largest and the
  // smallest colour.
  spec.width = 256;
  // 256 × 256 gives 65536 pixels, just enough for pixel i to carry alpha i. Fixed seeding makes
  // the random red values the same on each run.
  spec.height = 256;
  spec.bit_depth = 16;
  spec.color_type = 6;
  std::uint32_t seed = 7;
  for (int i = 0; i < 256 * 256; ++i) {
    seed = seed * 1664525u + 1013904223u;
    spec.samples.insert(spec.samples.end(), {std::uint16_t(seed >> 16), 65535, 1, std::uint16_t(i)});
  }
  std::string err;
  auto doc = open(fixtures::make_png(spec), &err);
  ASSERT_TRUE(doc) << err;
  const PixelLayer* l = doc->active_pixel_layer();
  for (int i = 0; i < 256 * 256; ++i) {
    const std::uint32_t a = spec.samples[4 * static_cast<std::size_t>(i) + 3];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t c = spec.samples[4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)];
      // Adding 32767 rounds the division to the nearest value. The largest sum, 65535 × 65535 +
      // 32767, is 4294868992 and still fits 32 bits unsigned.
      const std::uint32_t pm = (c * a + 32767u) / 65535u;
      // The expected value is not the source colour, because premultiplying loses detail: colour 1
      // at alpha 100 becomes (100 + 32767) / 65535 = 0 and stays 0.
      const std::uint16_t want = unpremultiply16(pm, a);
      // ASSERT leaves the test at the first mismatch, instead of printing up to 65536 × 3 of them.
      ASSERT_EQ(l->deep_planes[static_cast<std::size_t>(k)].row(i / 256)[i % 256], want) << i << " " << k;
      ASSERT_EQ(l->planes[static_cast<std::size_t>(k)].row(i / 256)[i % 256], want >> 8) << i << " " << k;
    }
  }
}

TEST(Decode, EightBitPathsByModel) {
  std::string err;
  // 16-bit grey with alpha is not decoded deep.
  fixtures::PngSpec grey;
  grey.width = 2;
  grey.bit_depth = 16;
  grey.color_type = 4;
  grey.samples = {65535, 65535, 0, 65535};
  auto doc = open(fixtures::make_png(grey), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->mode, Mode::Grayscale);
  EXPECT_EQ(doc->depth, 8);
  EXPECT_EQ(doc->active_pixel_layer()->planes[0].row(0)[0], 255);

  // 8-bit red 100 at alpha 128 comes back as drawn premultiplied: 199.
  fixtures::PngSpec rgba;
  rgba.color_type = 6;
  // 199 × 128 / 255 is 99.9, drawn as 100, and 100 × 255 / 128 then gives 199 again, so this
  // sample survives the round trip.
  rgba.samples = {199, 0, 0, 128};
  doc = open(fixtures::make_png(rgba), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->active_pixel_layer()->planes[0].row(0)[0], 199);
  EXPECT_EQ(doc->active_pixel_layer()->transparency->row(0)[0], 128);

  // A 1-bit palette: Indexed, the palette's two entries, the grey ramp above.
  fixtures::PngSpec pal;
  // Nine one-bit pixels take two bytes, so the last index is read from the top bit of the second
  // byte.
  pal.width = 9;
  pal.bit_depth = 1;
  pal.color_type = 3;
  pal.palette = {10, 20, 30, 200, 100, 50};
  pal.samples = {1, 0, 0, 0, 0, 0, 0, 1, 1};
  doc = open(fixtures::make_png(pal), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->mode, Mode::Indexed);
  // The table is planar: 256 reds, then 256 greens from 256, then 256 blues from 512. Entry 1's
  // blue is therefore at 513. From entry 2 on, each channel holds the entry's own number.
  EXPECT_EQ(doc->colour_table[0], 10);
  EXPECT_EQ(doc->colour_table[256], 20);
  EXPECT_EQ(doc->colour_table[512 + 1], 50);
  EXPECT_EQ(doc->colour_table[2], 2);
  EXPECT_EQ(doc->colour_table[512 + 255], 255);
  const Plane8& p = doc->active_pixel_layer()->planes[0];
  const int want[9] = {1, 0, 0, 0, 0, 0, 0, 1, 1};
  for (int x = 0; x < 9; ++x) EXPECT_EQ(p.row(0)[x], want[x]) << x;

  // An RGB file with a profile keeps it when opened (it names one) and
  // when pasted.
  fixtures::PngSpec tagged;
  tagged.samples = {1, 2, 3};
  tagged.icc = srgb_profile();
  doc = open(fixtures::make_png(tagged), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->icc_profile, tagged.icc);
  doc = open(fixtures::make_png(tagged), &err, true);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->icc_profile, tagged.icc);
}

TEST(Decode, CmykJpegStoresInvertedInk) {
  fixtures::JpegSpec spec;
  spec.cmyk = true;
  // Adobe CMYK stores 255 - ink: cyan ink 200, magenta 0, yellow 100, black 30.
  for (int i = 0; i < 64; ++i) spec.samples.insert(spec.samples.end(), {55, 255, 155, 225});
  std::string err;
  auto doc = open(fixtures::make_jpeg(spec), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->mode, Mode::CMYK);
  const PixelLayer* l = doc->active_pixel_layer();
  EXPECT_EQ(l->name, "Background");
  // Must hold before the checks below index plane 3.
  ASSERT_EQ(l->planes.size(), 4u);
  // The planes keep the file's inverted form, so cyan ink 200 is stored as 55. JPEG is lossy,
  // hence a tolerance of 2 even on a uniform image.
  EXPECT_NEAR(l->planes[0].row(3)[3], 255 - 200, 2);
  EXPECT_NEAR(l->planes[1].row(3)[3], 255, 2);
  EXPECT_NEAR(l->planes[2].row(3)[3], 255 - 100, 2);
  EXPECT_NEAR(l->planes[3].row(3)[3], 255 - 30, 2);
}

TEST(Decode, SizeLimitsAndHostileHeaders) {
  std::string err;
  fixtures::PngSpec wide;
  // One column beyond the limit of 30720, in a single row, so only the width can be the cause.
  wide.width = 30721;
  wide.samples.assign(30721 * 3, 7);
  EXPECT_FALSE(open(fixtures::make_png(wide), &err));
  EXPECT_EQ(err, "image size unsupported (max 30720 wide / 32767)");

  // A few bytes claiming 30720 × 32767 16-bit RGBA are refused before any
  // sample buffer is made.
  fixtures::PngSpec huge;
  // Both sides are exactly at their limits, so the size check lets them pass and a different
  // message is expected. The full pixels would need 30720 × 32767 × 8 bytes, about 8 GB.
  huge.width = 30720;
  huge.height = 32767;
  huge.bit_depth = 16;
  huge.color_type = 6;
  huge.header_only = true;
  // Drops the text of the refusal above, so that the search below can only find what this call
  // wrote.
  err.clear();
  EXPECT_FALSE(open(fixtures::make_png(huge), &err));
  EXPECT_NE(err.find("the image could not be decoded ("), std::string::npos) << err;

  EXPECT_FALSE(decode_image_data(nullptr, 0, "", &err));
  EXPECT_EQ(err, "no bytes");
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'};
  // The helper still passes "public.png" as the type, here and for the PSD below; the messages
  // follow from the bytes, not from that name.
  EXPECT_FALSE(open(junk, &err));
  EXPECT_EQ(err, "the file is not an image in a format Tavelle reads (PNG, JPEG, WebP, GIF, BMP or TIFF)");
  const std::vector<std::uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(open(psd, &err));
  EXPECT_EQ(err, "the file is a Photoshop document (PSD), not an image this reader opens");
  EXPECT_FALSE(decode_image_source(nullptr, &err, true));
  EXPECT_EQ(err, "there is no image to open");
  EXPECT_FALSE(decode_image_file("/nonexistent/x.png", &err));
  // The part in brackets is the system's own text for a missing path.
  EXPECT_EQ(err, "the file could not be opened (No such file or directory)");
}

// Source sample for document sample (i, j) of a turned R × C image.
std::pair<int, int> source_of(int o, int i, int j, int R, int C) {
  // i and j count rows and columns of the document, R and C those of the source. From 5 on the
  // axes are exchanged, so i runs over source columns and j over source rows. For orientation 6
  // with R = 3 and C = 2, document (0, 0) comes from source (2, 0), the bottom left corner.
  switch (o) {
    case 2: return {i, C - 1 - j};
    case 3: return {R - 1 - i, C - 1 - j};
    case 4: return {R - 1 - i, j};
    case 5: return {j, i};
    case 6: return {R - 1 - j, i};
    case 7: return {R - 1 - j, C - 1 - i};
    case 8: return {j, C - 1 - i};
    default: return {i, j};
  }
}

TEST(Decode, TiffOrientationsTurnEveryPlane) {
  // The sides differ, so a turn that forgets to exchange rows and columns shows in the size.
  const int R = 3, C = 2;
  for (int o = 1; o <= 8; ++o) {
    fixtures::TiffSpec spec;
    spec.width = C;
    spec.height = R;
    spec.photometric = 2;
    spec.samples_per_pixel = 4;
    spec.extra_alpha = 2;
    spec.orientation = o;
    spec.dpi = 150;
    // Red and alpha both encode the pixel number p: source row 1, column 1 is p = 3, with red 30
    // and alpha 203. No two pixels are alike, so a wrong source position is noticed in either
    // plane.
    for (int p = 0; p < R * C; ++p) spec.samples.insert(spec.samples.end(), {std::uint16_t(p * 10), 0, 0, std::uint16_t(200 + p)});
    std::string err;
    auto doc = open(fixtures::make_tiff(spec), &err);
    ASSERT_TRUE(doc) << o << ": " << err;
    const bool swap = o >= 5;
    // Asserted first, since the loops and source_of rely on these sizes.
    ASSERT_EQ(doc->rows, swap ? C : R) << o;
    ASSERT_EQ(doc->cols, swap ? R : C) << o;
    EXPECT_EQ(doc->dpi, 150);
    const PixelLayer* l = doc->active_pixel_layer();
    EXPECT_EQ(l->bounds, (IRect{0, 0, doc->rows, doc->cols}));
    for (int i = 0; i < doc->rows; ++i) {
      for (int j = 0; j < doc->cols; ++j) {
        const auto [sr, sc] = source_of(o, i, j, R, C);
        // At orientation 6, document (1, 0) maps to source (2, 1), so p is 5 and red 50, alpha 205
        // are expected.
        const int p = sr * C + sc;
        EXPECT_EQ(l->planes[0].row(i)[j], p * 10) << o << " " << i << "," << j;
        EXPECT_EQ(l->transparency->row(i)[j], 200 + p) << o;
      }
    }
  }
}

TEST(Decode, TallOrientedImageOpensUnturned) {
  fixtures::TiffSpec spec;
  spec.width = 1;
  // Turning would make the image 30721 wide, over the limit of 30720, while 30721 rows are within
  // 32767. It therefore opens as stored instead of being refused.
  spec.height = 30721;
  spec.photometric = 1;
  spec.samples_per_pixel = 1;
  spec.orientation = 6;
  spec.samples.assign(30721, 9);
  std::string err;
  auto doc = open(fixtures::make_tiff(spec), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->rows, 30721);
  EXPECT_EQ(doc->cols, 1);
}

TEST(Decode, PerformanceLogLines) {
  std::vector<std::string> lines;
  // The sink is global and refers to the local vector, so it is replaced by an empty one at the
  // end. Each view is copied into a string, as its text need not outlive the call.
  set_perf_log_sink([&](std::string_view l) { lines.emplace_back(l); });
  fixtures::PngSpec deep;
  deep.bit_depth = 16;
  deep.samples = {1, 2, 3};
  std::string err;
  ASSERT_TRUE(open(fixtures::make_png(deep), &err));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "open:   16-bit decode, but the image's colour space has no ICC form — the document opens untagged");
  EXPECT_EQ(lines[1], "open:   deep decode: 16 bpc source → depth 16, 0 byte profile");
  // Cleared so that the next count covers one open only.
  lines.clear();
  fixtures::PngSpec wide;
  wide.width = 30721;
  wide.bit_depth = 16;
  wide.samples.assign(30721 * 3, 1);
  EXPECT_FALSE(open(fixtures::make_png(wide), &err));
  ASSERT_EQ(lines.size(), 1u);
  // The fallback is logged before the 8-bit decode runs, and that decode then meets the same width
  // limit, so a failed open still leaves this line.
  EXPECT_EQ(lines[0], "open:   >8-bit source, but no 16-bit context was possible — falling back to the 8-bit decode");
  EXPECT_EQ(err, "image size unsupported (max 30720 wide / 32767)");
  set_perf_log_sink({});
}

TEST(Decode, JpegExifOrientationSix) {
  // 16 rows × 8 columns: the top 8 rows red, the bottom 8 blue.
  fixtures::JpegSpec spec;
  spec.width = 8;
  spec.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) spec.samples.insert(spec.samples.end(), {std::uint8_t(y < 8 ? 255 : 0), 0, std::uint8_t(y < 8 ? 0 : 255)});
  for (int o = 1; o <= 8; ++o) {
    spec.exif_orientation = o;
    std::string err;
    auto doc = open(fixtures::make_jpeg(spec), &err);
    ASSERT_TRUE(doc) << err;
    const bool swap = o >= 5;
    ASSERT_EQ(doc->rows, swap ? 8 : 16) << o;
    const PixelLayer* l = doc->active_pixel_layer();
    // Row 0 of an orientation-6 document is source column 0 read bottom-up:
    // blue first, red at its end.
    for (int i = 0; i < doc->rows; i += doc->rows - 1) {
      // A step of size - 1 visits only the first and last index, so just the four corners are
      // read, far from the red and blue border. It needs a side longer than 1, or the step would
      // be 0.
      for (int j = 0; j < doc->cols; j += doc->cols - 1) {
        // Colour depends on the source row alone. At orientation 8, document (0, 0) comes from row
        // 0 and is red, and (0, 15) from row 15 and is blue.
        const auto [sr, sc] = source_of(o, i, j, 16, 8);
        (void)sc;
        const int red = sr < 8 ? 255 : 0;
        EXPECT_NEAR(l->planes[0].row(i)[j], red, 40) << o << " " << i << "," << j;
      }
    }
  }
}

TEST(Decode, DeepTiffAndPaletteTiffAndCmykTiff) {
  std::string err;
  fixtures::TiffSpec grey;
  grey.width = 2;
  grey.bits = 16;
  grey.photometric = 1;
  grey.samples_per_pixel = 1;
  // 65000 cannot come from widening an 8-bit value: its high byte 253 gives 253 × 257 = 65021.
  // Grey without alpha is decoded deep, unlike the grey PNG with alpha above.
  grey.samples = {300, 65000};
  auto doc = open(fixtures::make_tiff(grey), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->mode, Mode::Grayscale);
  EXPECT_EQ(doc->depth, 16);
  EXPECT_EQ(doc->active_pixel_layer()->deep_planes[0].row(0)[1], 65000);

  fixtures::TiffSpec pal;
  pal.width = 3;
  pal.bits = 2;
  pal.photometric = 3;
  pal.samples_per_pixel = 1;
  // TIFF colour maps list the reds first, then greens, then blues. Multiplying by 257 repeats the
  // 8-bit value in both bytes, so green of entry 3, 3 × 60 + 1 = 181, comes back exactly.
  pal.samples = {3, 1, 2};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) pal.colormap.push_back(static_cast<std::uint16_t>((i * 60 + k) * 257));
  doc = open(fixtures::make_tiff(pal), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->mode, Mode::Indexed);
  EXPECT_EQ(doc->active_pixel_layer()->planes[0].row(0)[0], 3);
  EXPECT_EQ(doc->colour_table[256 + 3], 181);

  fixtures::TiffSpec cmyk;
  cmyk.photometric = 5;
  cmyk.samples_per_pixel = 4;
  cmyk.samples = {10, 20, 30, 40};
  doc = open(fixtures::make_tiff(cmyk), &err);
  ASSERT_TRUE(doc) << err;
  EXPECT_EQ(doc->mode, Mode::CMYK);
  // This file stores plain ink, unlike the inverted JPEG above, so 40 must be turned into 255 - 40
  // = 215 to reach the same plane form.
  EXPECT_EQ(doc->active_pixel_layer()->planes[3].row(0)[0], 215);
}

}  // namespace
