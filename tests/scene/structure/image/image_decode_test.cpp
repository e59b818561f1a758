/*
 * Checks that encoded pictures come out as straight (not premultiplied) RGBA bytes, and that input
 * which cannot be decoded gives ok == false with a reason. Pictures enter as a file path, as a
 * block of bytes, or as an href holding a data URI or a file reference. Good fixtures are compared
 * with pixel lists built by rgba(), and damaged copies are made in memory. Error texts are matched
 * by prefix or substring where more text may follow.
 */
#include "scene/structure/image/image_decode.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/scene/structure/image/image_test_util.h"

namespace svgscene {
namespace {

using test::image_bytes;
using test::images_folder;
using test::rgba;

struct ExactCase {
  const char* file;
  std::uint32_t width, height;
  std::string pixels;
};

class DecodesExactly : public ::testing::TestWithParam<ExactCase> {};

TEST_P(DecodesExactly, StraightRGBA) {
  const ExactCase& c = GetParam();
  const DecodedImage d = decode_image_file(images_folder() + "/" + c.file);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, c.width);
  EXPECT_EQ(d.height, c.height);
  EXPECT_EQ(d.rgba, c.pixels);
  EXPECT_TRUE(d.error.empty());
}

// The half-transparent (128, 64, 0, 128) survives premultiplication to
// (64, 32, 0) and back; a transparent pixel loses its colour.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DecodesExactly,
    ::testing::Values(
        ExactCase{"rgba8_2x2.png", 2, 2, rgba({{255, 0, 0, 255}, {128, 64, 0, 128}, {0, 0, 0, 0}, {0, 0, 255, 255}})},
        ExactCase{"rgba8_2x2.tif", 2, 2, rgba({{255, 0, 0, 255}, {128, 64, 0, 128}, {0, 0, 0, 0}, {0, 0, 255, 255}})},
        ExactCase{"rgb8_2x1.tif", 2, 1, rgba({{1, 2, 3, 255}, {250, 251, 252, 255}})},
        ExactCase{"rgb16_2x2.png", 2, 2, rgba({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {12, 34, 56, 255}})},
        ExactCase{"palette_trns_3x1.png", 3, 1, rgba({{0, 200, 0, 255}, {0, 0, 0, 0}, {255, 255, 255, 128}})}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so rgba8_2x2.png becomes
      // rgba8_2x2_png. Keeping the extension separates it from rgba8_2x2.tif; two equal names
      // would be rejected.
      std::string n = info.param.file;
      for (char& ch : n)
        if (ch == '.') ch = '_';
      return n;
    });

// Each colour becomes c * 255 / alpha, rounded and capped at 255: 64 at alpha 128 gives 127.5, so
// 128; 200 at alpha 100 gives 510, so 255; 1 at alpha 100 gives 2.55, so 3.
TEST(Unpremultiply, RoundsHalvesUpAndClearsTransparent) {
  std::string px = rgba({{64, 32, 0, 128}, {9, 9, 9, 0}, {1, 2, 3, 255}, {200, 255, 1, 100}, {1, 1, 1, 2}});
  unpremultiply_rgba(px);
  EXPECT_EQ(px, rgba({{128, 64, 0, 128}, {0, 0, 0, 0}, {1, 2, 3, 255}, {255, 255, 3, 100}, {128, 128, 128, 2}}));
}

TEST(DecodeImage, CmykJpegWithProfileComesOutAsRGB) {
  const std::string bytes = tavelle::test::read_bytes(tavelle::test::data_path("gfx/codec/jpeg_cmyk_icc.jpg"));
  const DecodedImage d = decode_image_bytes(bytes.data(), bytes.size());
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.rgba.size(), std::size_t{d.width} * d.height * 4);
  // Starts at the first alpha byte and steps by one pixel. char may be signed, in which case 255
  // would read back as -1 without the cast.
  for (std::size_t i = 3; i < d.rgba.size(); i += 4) ASSERT_EQ(static_cast<unsigned char>(d.rgba[i]), 255);
}

TEST(DecodeImage, Errors) {
  EXPECT_EQ(decode_image_bytes(nullptr, 0).error, "empty data");
  const std::string junk = "not an image at all";
  const DecodedImage bad = decode_image_bytes(junk.data(), junk.size());
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error.rfind("CGImageSourceCreateWithData failed", 0), 0u) << bad.error;
  EXPECT_TRUE(bad.rgba.empty());
}

// Every fixture cut short fails with a reason rather than half a picture.
TEST(DecodeImage, TruncatedFilesFailClearly) {
  for (const char* name : {"rgba8_2x2.png", "rgba8_2x2.tif", "two_colour_8x8.png", "rgb16_2x2.png"}) {
    const std::string bytes = image_bytes(name);
    // For a PNG, 8 bytes is just the signature, and losing 13 removes the 12-byte IEND chunk plus
    // one byte of the chunk before it, so even a nearly complete file has to fail.
    for (std::size_t keep : {std::size_t{8}, bytes.size() / 2, bytes.size() - 13}) {
      const DecodedImage d = decode_image_bytes(bytes.data(), keep);
      EXPECT_FALSE(d.ok) << name << " cut to " << keep;
      EXPECT_FALSE(d.error.empty()) << name;
    }
  }
}

TEST(DecodeImage, TiffClaimingHugeSizeIsRefusedUnallocated) {
  std::string bytes = image_bytes("rgb8_2x1.tif");
  // Patch ImageWidth and ImageLength (LONG values in the first two IFD entries).
  const std::uint32_t ifd = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
  for (int entry = 0; entry < 2; ++entry) {
    // An IFD is a 2-byte count followed by 12-byte entries, with the value at byte 8 of each, so
    // the two values sit at ifd + 10 and ifd + 22. The bytes FF FF FF 7F, low byte first, make
    // 2147483647.
    const std::size_t value = ifd + 2 + entry * 12 + 8;
    bytes[value] = bytes[value + 1] = bytes[value + 2] = '\xff';
    bytes[value + 3] = '\x7f';
  }
  const DecodedImage d = decode_image_bytes(bytes.data(), bytes.size());
  EXPECT_FALSE(d.ok);
  EXPECT_NE(d.error.find("TIFF"), std::string::npos) << d.error;
}

TEST(DecodeImageSource, DataUris) {
  std::string b64 = encode_base64(image_bytes("rgba8_2x2.png"));
  // Line breaks inside the payload are skipped.
  b64.insert(10, "\r\n");
  // Position 40 counts the two characters already inserted, so this break follows 38 payload
  // characters. Both breaks fall inside a group of four, since 10 and 38 leave 2 when divided by
  // 4.
  b64.insert(40, "\n ");
  const DecodedImage d = decode_image_source("data:image/png;base64," + b64);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 2u);

  struct Case {
    std::string href, error;
  } cases[] = {
      {"data:image/svg+xml,%3Csvg%3E", "non-base64 data URI unsupported"},
      {"data:", "malformed data URI"},
      {"data:image/png;base64", "malformed data URI"},
      {"data:image/png;base64,====", "base64 decode failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_image_source(c.href).error, c.error) << c.href;
}

TEST(DecodeImageSource, FilesResolveAgainstTheDocumentFolder) {
  const DecodedImage rel = decode_image_source("rgba8_2x2.png", images_folder());
  ASSERT_TRUE(rel.ok) << rel.error;
  const DecodedImage url = decode_image_source("file://" + images_folder() + "/rgba8_2x2.png");
  ASSERT_TRUE(url.ok) << url.error;
  EXPECT_EQ(rel.rgba, url.rgba);

  // Without a folder a relative name is not looked up in the working directory.
  const DecodedImage no_base = decode_image_source("rgba8_2x2.png");
  EXPECT_FALSE(no_base.ok);
  EXPECT_EQ(no_base.error.rfind("cannot read rgba8_2x2.png", 0), 0u) << no_base.error;

  const std::string missing = images_folder() + "/missing.png";
  EXPECT_EQ(decode_image_source(missing).error, "cannot read " + missing);
  EXPECT_EQ(decode_image_file(images_folder()).error, "cannot read " + images_folder());  // a folder
}

// The differing last byte shows that the end of the file arrived in its place. A missing file
// gives an empty string.
TEST(ReadFileBytes, WholeFileOrNothing) {
  tavelle::test::TempDir dir;
  std::string big(200000, 'x');
  big[199999] = 'y';
  tavelle::test::write_bytes(dir / "big.bin", big);
  EXPECT_EQ(read_file_bytes((dir / "big.bin").string()), big);
  EXPECT_EQ(read_file_bytes((dir / "none").string()), "");
}

}  // namespace
}  // namespace svgscene
