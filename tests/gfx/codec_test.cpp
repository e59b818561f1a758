#include "gfx/codec.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "gfx/surface.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_support.h"

namespace {

using gfx::Color;
using gfx::ColorSetARGB;
using tavelle::test::data_path;
using tavelle::test::read_bytes;

gfx::ImagePtr Decode(std::string_view fixture, const gfx::DecodeOptions& opts = {}) {
  const std::string bytes = read_bytes(data_path(std::string("gfx/codec/") + std::string(fixture)));
  auto r = gfx::DecodeImage(bytes, opts);
  EXPECT_TRUE(r.ok()) << fixture << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : nullptr;
}

// Colours compared channel by channel with a tolerance (lossy codecs).
::testing::AssertionResult ColorNearCodec(Color expected, Color actual, int tol) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((expected >> shift) & 0xFF), b = static_cast<int>((actual >> shift) & 0xFF);
    if (std::abs(a - b) > tol) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "expected %08X, got %08X", expected, actual);
      return ::testing::AssertionFailure() << buf;
    }
  }
  return ::testing::AssertionSuccess();
}

struct PixelCase {
  const char* file;
  int width, height;
  int x, y;
  Color expected;  // unpremultiplied
  int tolerance;
};

class DecodedPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DecodedPixels, MatchWhatTheFileHolds) {
  const PixelCase& c = GetParam();
  auto img = Decode(c.file);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), c.width);
  EXPECT_EQ(img->height(), c.height);
  EXPECT_TRUE(ColorNearCodec(c.expected, img->getColor(c.x, c.y), c.tolerance)) << c.file << " at " << c.x << "," << c.y;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, DecodedPixels,
    ::testing::Values(
        PixelCase{"png_rgba8.png", 4, 1, 0, 0, 0xFFFF0000, 0}, PixelCase{"png_rgba8.png", 4, 1, 1, 0, 0x8000FF00, 1},
        PixelCase{"png_rgba8.png", 4, 1, 2, 0, 0x00000000, 0}, PixelCase{"png_rgba8.png", 4, 1, 3, 0, 0x400A141E, 2},
        // 16-bit samples scale to 8 bits with rounding: 0x8080 -> 0x80, 0xFF00 -> 0xFE
        PixelCase{"png_rgb16.png", 2, 1, 0, 0, 0xFFFF0080, 0}, PixelCase{"png_rgb16.png", 2, 1, 1, 0, 0xFF12FE00, 0},
        PixelCase{"png_gray_alpha16.png", 1, 1, 0, 0, 0xFF404040, 0},
        // palette with tRNS: index 1 is transparent, index 2 half transparent, index 3 has no tRNS entry
        PixelCase{"png_palette_trns.png", 4, 1, 0, 0, 0xFFFF0000, 0},
        PixelCase{"png_palette_trns.png", 4, 1, 1, 0, 0x00000000, 0},
        PixelCase{"png_palette_trns.png", 4, 1, 2, 0, 0x800000FF, 1},
        PixelCase{"png_palette_trns.png", 4, 1, 3, 0, 0xFFFFFFFF, 0},
        // 2-bit grey, Adam7 interlaced: value (x + y) % 4 scaled to 0, 85, 170, 255
        PixelCase{"png_gray2_interlaced.png", 8, 8, 0, 0, 0xFF000000, 0},
        PixelCase{"png_gray2_interlaced.png", 8, 8, 5, 0, 0xFF555555, 0},
        PixelCase{"png_gray2_interlaced.png", 8, 8, 7, 7, 0xFFAAAAAA, 0},
        PixelCase{"png_gray2_interlaced.png", 8, 8, 3, 0, 0xFFFFFFFF, 0},
        PixelCase{"jpeg_rgb.jpg", 16, 16, 8, 8, 0xFFC86432, 4}, PixelCase{"jpeg_gray.jpg", 16, 16, 3, 3, 0xFF4D4D4D, 2},
        // Adobe CMYK stores inverted values; pure cyan ink is cyan
        PixelCase{"jpeg_cmyk_adobe.jpg", 16, 16, 5, 5, 0xFF00FFFF, 3},
        // with a CMYK profile the profile decides: this one drops blue, so cyan ink is
        // green (without it, cyan); the tolerance covers lossy CMYK and the round trip through Lab
        PixelCase{"jpeg_cmyk_icc.jpg", 16, 16, 5, 5, 0xFF00FF00, 20},
        // linear-light profile: 128 becomes about 188 in sRGB
        PixelCase{"jpeg_icc_linear.jpg", 16, 16, 8, 8, 0xFFBCBCBC, 3},
        // Exif orientation 6 (big-endian tags): turned a quarter clockwise, so
        // the green top-left corner of the stored 16x8 picture is top-right
        PixelCase{"jpeg_exif_orient6.jpg", 8, 16, 6, 1, 0xFF00FF00, 8},
        PixelCase{"jpeg_exif_orient6.jpg", 8, 16, 1, 5, 0xFFFF0000, 8},
        PixelCase{"jpeg_exif_orient6.jpg", 8, 16, 4, 12, 0xFF0000FF, 8},
        // orientation 3 (little-endian tags): half a turn
        PixelCase{"jpeg_exif_orient3.jpg", 16, 8, 14, 6, 0xFF00FF00, 8},
        PixelCase{"jpeg_exif_orient3.jpg", 16, 8, 10, 2, 0xFFFF0000, 8},
        PixelCase{"jpeg_exif_orient3.jpg", 16, 8, 3, 3, 0xFF0000FF, 8},
        PixelCase{"webp_lossless.webp", 4, 1, 0, 0, 0xFFFF0000, 0},
        PixelCase{"webp_lossless.webp", 4, 1, 1, 0, 0x8000FF00, 1},
        PixelCase{"webp_lossless.webp", 4, 1, 3, 0, 0x400A141E, 2},
        // animations give their first frame
        PixelCase{"webp_anim.webp", 4, 4, 2, 2, 0xFFFF0000, 0},
        // the frame sits at (1,1) on a 4x4 screen; outside it is transparent; index 1 is transparent
        PixelCase{"gif_offset_trns.gif", 4, 4, 0, 0, 0x00000000, 0},
        PixelCase{"gif_offset_trns.gif", 4, 4, 1, 1, 0xFF00FF00, 0},
        PixelCase{"gif_offset_trns.gif", 4, 4, 2, 1, 0x00000000, 0},
        PixelCase{"gif_offset_trns.gif", 4, 4, 1, 2, 0xFF78873C, 0},
        PixelCase{"gif_interlaced.gif", 8, 8, 0, 5, 0xFF3CC31E, 0},
        PixelCase{"gif_interlaced.gif", 8, 8, 7, 3, 0xFFB44B5A, 0},
        // bottom-up rows: the file's first row is the image's last
        PixelCase{"bmp_24.bmp", 2, 2, 0, 1, 0xFF0000FF, 0}, PixelCase{"bmp_24.bmp", 2, 2, 1, 1, 0xFF00FF00, 0},
        PixelCase{"bmp_24.bmp", 2, 2, 0, 0, 0xFFFF0000, 0}, PixelCase{"bmp_24.bmp", 2, 2, 1, 0, 0xFFFFFFFF, 0},
        PixelCase{"bmp_8pal_topdown.bmp", 3, 1, 0, 0, 0xFF0000FF, 0},
        PixelCase{"bmp_8pal_topdown.bmp", 3, 1, 2, 0, 0xFFFF0000, 0},
        PixelCase{"bmp_1bit.bmp", 9, 1, 0, 0, 0xFFFFFFFF, 0}, PixelCase{"bmp_1bit.bmp", 9, 1, 1, 0, 0xFF000000, 0},
        PixelCase{"bmp_1bit.bmp", 9, 1, 8, 0, 0xFFFFFFFF, 0},
        PixelCase{"bmp_32_v5_alpha.bmp", 2, 1, 0, 0, 0x80FF0000, 1},
        PixelCase{"bmp_32_v5_alpha.bmp", 2, 1, 1, 0, 0xFF0000FF, 0},
        PixelCase{"bmp_16_565.bmp", 1, 1, 0, 0, 0xFF00FF00, 0},
        PixelCase{"bmp_rle8.bmp", 4, 2, 3, 1, 0xFF00FF00, 0}, PixelCase{"bmp_rle8.bmp", 4, 2, 1, 0, 0xFF00FF00, 0},
        PixelCase{"bmp_rle8.bmp", 4, 2, 0, 0, 0xFFFF0000, 0},
        // RLE pixels the run data never reaches stay transparent
        PixelCase{"bmp_rle8.bmp", 4, 2, 3, 0, 0x00000000, 0}));

TEST(Codec, SniffsFormatsFromLeadingBytes) {
  struct Case {
    const char* file;
    gfx::ImageFormat format;
  } cases[] = {{"png_rgba8.png", gfx::ImageFormat::kPNG},      {"jpeg_rgb.jpg", gfx::ImageFormat::kJPEG},
               {"webp_lossless.webp", gfx::ImageFormat::kWebP}, {"gif_interlaced.gif", gfx::ImageFormat::kGIF},
               {"bmp_24.bmp", gfx::ImageFormat::kBMP}};
  for (const auto& c : cases) {
    const std::string b = read_bytes(data_path(std::string("gfx/codec/") + c.file));
    EXPECT_EQ(gfx::SniffImageFormat({reinterpret_cast<const uint8_t*>(b.data()), b.size()}), c.format) << c.file;
  }
  auto r = gfx::DecodeImage(std::string_view("<svg xmlns='http://www.w3.org/2000/svg'/>"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unrecognised image format");
  EXPECT_FALSE(gfx::DecodeImage(std::string_view()).ok());
}

TEST(Codec, RefusesHeadersClaimingMorePixelsThanTheCap) {
  for (const char* f : {"huge_header.png", "huge_header.jpg", "huge_header.gif", "huge_header.bmp"}) {
    const std::string b = read_bytes(data_path(std::string("gfx/codec/") + f));
    auto r = gfx::DecodeImage(b);
    ASSERT_FALSE(r.ok()) << f;
    EXPECT_NE(r.error().message.find("exceeds"), std::string::npos) << f << ": " << r.error().message;
  }
  // A stated cap below the image's size refuses every format, valid files too.
  gfx::DecodeOptions small;
  small.max_pixels = 3;
  for (const char* f : {"png_rgba8.png", "jpeg_rgb.jpg", "webp_lossless.webp", "webp_anim.webp",
                        "gif_interlaced.gif", "bmp_24.bmp"}) {
    const std::string b = read_bytes(data_path(std::string("gfx/codec/") + f));
    auto r = gfx::DecodeImage(b, small);
    ASSERT_FALSE(r.ok()) << f;
    EXPECT_NE(r.error().message.find("exceeds the limit of 3 pixels"), std::string::npos) << r.error().message;
  }
}

// Every prefix of every fixture, and copies with bytes flipped, decode to an
// image or an error: never a crash (the sanitizers watch), never a success
// without pixels.
TEST(Codec, SurvivesTruncatedAndCorruptFiles) {
  for (const auto& entry : std::filesystem::directory_iterator(data_path("gfx/codec"))) {
    const std::string bytes = read_bytes(entry.path());
    for (size_t n = 0; n < bytes.size(); ++n) {
      auto r = gfx::DecodeImage(std::string_view(bytes.data(), n));
      if (r.ok()) {
        ASSERT_TRUE(*r) << entry.path() << " prefix " << n;
        EXPECT_GT((*r)->width(), 0);
      } else {
        EXPECT_FALSE(r.error().message.empty());
      }
    }
    uint32_t seed = 12345;
    for (int round = 0; round < 40; ++round) {
      std::string copy = bytes;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1103515245u + 12345u;
        const size_t at = (seed >> 8) % copy.size();
        copy[at] = static_cast<char>(copy[at] ^ static_cast<char>(1u << ((seed >> 4) % 8)));
      }
      auto r = gfx::DecodeImage(copy);
      if (r.ok()) {
        ASSERT_TRUE(*r);
      }
    }
  }
}

TEST(Codec, OrientationCanBeLeftAsStored) {
  gfx::DecodeOptions raw;
  raw.apply_orientation = false;
  auto img = Decode("jpeg_exif_orient6.jpg", raw);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 16);
  EXPECT_EQ(img->height(), 8);
  EXPECT_TRUE(ColorNearCodec(0xFF00FF00, img->getColor(1, 1), 8));
}

TEST(Codec, TruncatedPngIsAnErrorWithAMessage) {
  const std::string b = read_bytes(data_path("gfx/codec/png_rgba8.png"));
  auto r = gfx::DecodeImage(std::string_view(b.data(), b.size() - 20));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("PNG"), std::string::npos) << r.error().message;
}

TEST(Codec, PngRoundTripKeepsPixels) {
  auto s = gfx::Surface::MakeRaster(16, 8);
  ASSERT_TRUE(s);
  // Colours with partial alpha: premultiplied storage loses precision, so
  // compare after one round (encode, decode) against a second one.
  for (int x = 0; x < 16; ++x) {
    gfx::Paint p(ColorSetARGB(x * 17, 255 - x * 10, x * 13, 200));
    s->getCanvas()->drawRect(gfx::Rect::MakeXYWH(x, 0, 1, 8), p);
  }
  auto first = s->makeImageSnapshot();
  auto png1 = gfx::EncodePng(*first);
  ASSERT_TRUE(png1.ok());
  auto back1 = gfx::DecodeImage(*png1);
  ASSERT_TRUE(back1.ok()) << back1.error().message;
  EXPECT_TRUE(tavelle::test::images_match(*first, **back1, 0, "png_roundtrip"));
  auto png2 = gfx::EncodePng(**back1);
  ASSERT_TRUE(png2.ok());
  EXPECT_EQ(*png1, *png2);
}

TEST(Codec, EncodesUnpremultipliedRGBA) {
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 64};
  auto png = gfx::EncodePngRGBA(2, 1, rgba, 8);
  ASSERT_TRUE(png.ok());
  auto img = gfx::DecodeImage(*png);
  ASSERT_TRUE(img.ok());
  EXPECT_EQ((*img)->getColor(0, 0), 0xFFFF0000u);
  EXPECT_TRUE(ColorNearCodec(0x400000FFu, (*img)->getColor(1, 0), 2));
  EXPECT_FALSE(gfx::EncodePngRGBA(0, 1, rgba, 8).ok());
  EXPECT_FALSE(gfx::EncodePngRGBA(2, 1, nullptr, 8).ok());
}

}  // namespace
