// Grey of three planes through the exact grey table.
#include <gtest/gtest.h>

#include <vector>

#include "raster/colour/grey.h"
#include "raster/colour/monochrome.h"
#include "raster_test_support.h"

namespace {

using raster_test::random_plane;

// The output plane starts with random bytes, so a write past column 37 of a row would show as a
// changed padding byte.
TEST(MakeMonochrome, RowsMatchTheGreyOfEveryPixelAndPaddingIsUntouched) {
  const std::int32_t rows = 5, cols = 37;  // odd width on a padded stride
  TesselVMArray* r = random_plane(rows, cols, 1);
  TesselVMArray* g = random_plane(rows, cols, 2);
  TesselVMArray* b = random_plane(rows, cols, 3);
  TesselVMArray* out = random_plane(rows, cols, 4);
  ASSERT_TRUE(r && g && b && out);
  // The copy has to be taken before the call, since the random padding in out can't be worked out
  // afterwards.
  const std::vector<std::uint8_t> before = raster_test::plane_storage(out);
  std::uint8_t lut[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(lut);
  ASSERT_EQ(tessel_make_monochrome_u8(tessel_vmarray_plane8(r), tessel_vmarray_plane8(g), tessel_vmarray_plane8(b),
                                      tessel_vmarray_plane8(out), 1),
            TESSEL_OK);
  for (std::int32_t y = 0; y < rows; ++y) {
    for (std::int32_t x = 0; x < out->row_stride; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * out->row_stride + x;
      if (x < cols) {
        // The table holds 256 entries per channel, back to back: red from 0, green from 256, blue
        // from 512. A pixel's grey is the sum of one entry from each, narrowed to a byte.
        EXPECT_EQ(out->data[i], static_cast<std::uint8_t>(lut[r->data[i]] + lut[256 + g->data[i]] + lut[512 + b->data[i]])) << y << "," << x;
      } else {
        EXPECT_EQ(out->data[i], before[i]);
      }
    }
  }
  // A neutral pixel keeps its value.
  for (TesselVMArray* p : {r, g, b}) raster_test::put(p, 0, 0, 77);
  ASSERT_EQ(tessel_make_monochrome_u8(tessel_vmarray_plane8(r), tessel_vmarray_plane8(g), tessel_vmarray_plane8(b),
                                      tessel_vmarray_plane8(out), 1),
            TESSEL_OK);
  EXPECT_EQ(raster_test::at(out, 0, 0), 77);
  for (TesselVMArray* p : {r, g, b, out}) tessel_vmarray_free(p);
}

// Each rejected call below breaks one view and keeps the rest valid, so the error can be pinned on
// that view.
TEST(MakeMonochrome, MismatchedOrInvalidViewsWriteNothing) {
  TesselVMArray* r = random_plane(4, 9, 1);
  TesselVMArray* g = random_plane(4, 9, 2);
  TesselVMArray* b = random_plane(4, 9, 3);
  TesselVMArray* shorter = random_plane(3, 9, 5);
  TesselVMArray* out = random_plane(4, 9, 4);
  const std::vector<std::uint8_t> before = raster_test::plane_storage(out);
  const TesselPlane pr = tessel_vmarray_plane8(r), pg = tessel_vmarray_plane8(g), pb = tessel_vmarray_plane8(b);
  EXPECT_EQ(tessel_make_monochrome_u8(pr, pg, tessel_vmarray_plane8(shorter), tessel_vmarray_plane8(out), 1),
            TESSEL_ERROR_INVALID_ARGUMENT);
  // The view is a copy, so shrinking its width to 8 leaves the 9-column plane behind it as it was.
  TesselPlane narrow = tessel_vmarray_plane8(out);
  narrow.width = 8;
  EXPECT_EQ(tessel_make_monochrome_u8(pr, pg, pb, narrow, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  TesselPlane null_view = pr;
  null_view.data = nullptr;
  EXPECT_EQ(tessel_make_monochrome_u8(null_view, pg, pb, tessel_vmarray_plane8(out), 1),
            TESSEL_ERROR_INVALID_ARGUMENT);
  // One comparison covers all three failed calls, and it takes in the padding as well as the
  // pixels.
  EXPECT_EQ(raster_test::plane_storage(out), before);
  for (TesselVMArray* p : {r, g, b, shorter, out}) tessel_vmarray_free(p);
}

}  // namespace
