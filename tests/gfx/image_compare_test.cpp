/*
 * Compares tiny solid images for differing pixels, largest delta and size, then forces a mismatch
 * and decodes the sheet that the failed match wrote to disk.
 */
#include "tests/support/image_compare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gfx/codec.h"
#include "tests/support/test_support.h"

namespace {

gfx::ImagePtr Solid(int w, int h, uint32_t px) {
  std::vector<uint32_t> v(static_cast<size_t>(w) * h, px);
  return gfx::Image::MakeRasterCopy(w, h, v.data(), static_cast<size_t>(w) * 4);
}

TEST(ImageCompare, ToleranceIsPerChannel) {
  auto a = Solid(4, 4, 0xFF102030);
  auto b = Solid(4, 4, 0xFF122030);
  const auto d = tavelle::test::compare_images(*a, *b, 1);
  // One channel differs by 2 (0x12 against 0x10) in all 16 pixels, so tolerance 1 counts each
  // pixel and tolerance 2 counts none: the limit is inclusive.
  EXPECT_EQ(d.differing_pixels, 16);
  EXPECT_EQ(d.max_delta, 2);
  EXPECT_EQ(tavelle::test::compare_images(*a, *b, 2).differing_pixels, 0);
  EXPECT_FALSE(tavelle::test::compare_images(*a, *Solid(4, 5, 0xFF102030), 2).same_size);
}

TEST(ImageCompare, FailureWritesExpectedActualDiffSheet) {
  tavelle::test::TempDir dir;
  ::setenv("TAVELLE_TEST_OUTPUT_DIR", dir.path().c_str(), 1);
  auto a = Solid(3, 2, 0xFF000000);
  std::vector<uint32_t> px(6, 0xFF000000);
  // Index 4 in a 3-wide image is column 1 of row 1, hence the (1, 1) offsets below.
  px[4] = 0xFFFFFFFF;
  auto b = gfx::Image::MakeRasterCopy(3, 2, px.data(), 12);
  const auto r = tavelle::test::images_match(*a, *b, 2, "sheet/case");
  ::unsetenv("TAVELLE_TEST_OUTPUT_DIR");
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("1 pixels differ"), std::string::npos) << r.message();
  const auto sheet_path = dir / "sheet_case.expected-actual-diff.png";
  const std::string bytes = tavelle::test::read_bytes(sheet_path);
  auto sheet = gfx::DecodeImage(bytes);
  ASSERT_TRUE(sheet.ok());
  // Three 3-pixel panels and two 2-pixel gaps make 13, so the panels start at x 0, 5 and 10.
  EXPECT_EQ((*sheet)->width(), 3 * 3 + 4);
  EXPECT_EQ((*sheet)->getColor(5 + 1, 1), 0xFFFFFFFFu) << "actual in the middle panel";
  EXPECT_EQ((*sheet)->getColor(10 + 1, 1), 0xFFFF0000u) << "the differing pixel is red in the diff panel";
  EXPECT_NE((*sheet)->getColor(10 + 0, 0), 0xFFFF0000u);
}

}  // namespace
