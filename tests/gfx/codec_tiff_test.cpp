// TIFF through libtiff: first page, unassociated alpha premultiplied like
// every other decoder, truncation and oversized headers refused.
#include <gtest/gtest.h>

#include "gfx/codec.h"
#include "tests/support/test_support.h"

namespace {

std::string tiff(const char* name) {
  return tavelle::test::read_bytes(tavelle::test::data_path(std::string("scene/images/") + name));
}

TEST(CodecTiff, SniffedAndDecoded) {
  const std::string bytes = tiff("rgba8_2x2.tif");
  // Eight bytes are enough here: the format is recognised from the file's start, without the rest
  // of the image.
  EXPECT_EQ(gfx::SniffImageFormat(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), 8)),
            gfx::ImageFormat::kTIFF);
  EXPECT_EQ(gfx::ImageFormatName(gfx::ImageFormat::kTIFF), "TIFF");
  auto img = gfx::DecodeImage(bytes);
  ASSERT_TRUE(img) << img.error().message;
  ASSERT_EQ((*img)->width(), 2);
  EXPECT_EQ((*img)->getColor(0, 0), gfx::ColorSetARGB(255, 255, 0, 0));
  // pixel() gives the stored premultiplied value, where getColor() above gives the unpremultiplied
  // one. A straight red of 128 at alpha 128 is stored as 128 * 128 / 255, about 64.
  EXPECT_EQ((*img)->pixel(1, 0), gfx::ColorSetARGB(128, 64, 32, 0));  // premultiplied
  EXPECT_EQ((*img)->pixel(0, 1), 0u);
}

TEST(CodecTiff, BadInput) {
  const std::string bytes = tiff("rgb8_2x1.tif");
  // The cuts fall inside the 8-byte TIFF header, just past it, and near the end. The last needs a
  // fixture longer than 20 bytes, or the unsigned subtraction wraps and substr keeps the whole
  // file.
  for (std::size_t keep : {std::size_t{4}, std::size_t{9}, bytes.size() - 20}) {
    auto img = gfx::DecodeImage(std::string_view(bytes).substr(0, keep));
    EXPECT_FALSE(img) << keep;
    if (!img) {
      EXPECT_EQ(img.error().message.rfind("TIFF: ", 0), 0u) << img.error().message;
    }
  }
  gfx::DecodeOptions small;
  small.max_pixels = 1;
  auto capped = gfx::DecodeImage(bytes, small);
  ASSERT_FALSE(capped);
  EXPECT_NE(capped.error().message.find("TIFF"), std::string::npos);
}

}  // namespace
