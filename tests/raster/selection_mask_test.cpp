// Selection mask planes: tests, fills, combines, subtraction, inversion,
// thresholding and the taxi-cab spread against the exact city-block rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/selection_mask.h"
#include "tests/raster/raster_test_support.h"

namespace {

using raster_test::at;
using raster_test::DocGuard;
using raster_test::plane_bytes;
using raster_test::plane_storage;
using raster_test::pt;
using raster_test::put;
using raster_test::random_plane;

// Runs the selection-mask routines on small one-byte planes and compares the resulting bytes with
// literal rows, a saved copy, or a brute-force model. A typical case fills or randomises a plane,
// snapshots it, makes a call and then checks both the rectangle and what lies around it. Points
// are (row, column), and the bottom-right point of a rectangle is exclusive. Planes are raw
// pointers, so a case frees the ones it makes. The helper here returns null when the plane can't
// be created.
TesselVMArray* filled_plane(std::int32_t rows, std::int32_t cols, std::uint8_t value) {
  TesselVMArray* a = nullptr;
  if (tessel_vmarray_create(rows, cols, 1, &a) != TESSEL_OK) return nullptr;
  tessel_selection_vmarray_set_u8(a, value);
  return a;
}

TEST(RasterSelectionMask, DocumentAndPlaneTests) {
  DocGuard rgb;
  ASSERT_EQ(tessel_image_document_create(4, 6, 8, 4, TESSEL_MODE_RGB, &rgb.d), TESSEL_OK);
  EXPECT_EQ(tessel_selection_uses_rgb(rgb.d), 1);
  EXPECT_EQ(tessel_selection_uses_single_channel(rgb.d), 1);
  TesselVMArray* narrow = filled_plane(4, 5, 0);
  // The swap lends the narrow plane to the document and keeps the document's own plane in the
  // local variable. The second swap must come before the free; otherwise the document's own plane
  // would be freed and the narrow one left in its place.
  std::swap(narrow, rgb.d->channel_arrays[1]);
  EXPECT_EQ(tessel_selection_uses_rgb(rgb.d), 0);  // plane 1 narrower than the document
  std::swap(narrow, rgb.d->channel_arrays[1]);
  tessel_vmarray_free(narrow);
  // A plane may be larger than the document: 9 columns are accepted for a document of 6.
  TesselVMArray* wide = filled_plane(4, 9, 0);
  EXPECT_EQ(tessel_selection_vmarray_matches_document(wide, rgb.d), 1);
  EXPECT_EQ(tessel_selection_vmarray_matches_document(wide, nullptr), 0);
  tessel_vmarray_free(wide);
  // The mode is changed in place and the four planes stay, so the refusal that follows comes from
  // the mode alone.
  rgb.d->mode = TESSEL_MODE_MULTICHANNEL;
  EXPECT_EQ(tessel_selection_uses_rgb(rgb.d), 0);
  EXPECT_EQ(tessel_selection_uses_rgb(nullptr), 0);
  EXPECT_EQ(tessel_selection_uses_single_channel(nullptr), 0);
  EXPECT_EQ(tessel_selection_mask_mode_is_valid(3), 1);
  EXPECT_EQ(tessel_selection_mask_mode_is_valid(4), 0);
  // Width comes from the columns, 7 - 2 = 5, and height from the rows, 3 - 0 = 3; unequal results
  // would expose swapped coordinates.
  EXPECT_EQ(tessel_selection_rect_width(pt(0, 2), pt(3, 7)), 5);
  EXPECT_EQ(tessel_selection_rect_height(pt(0, 2), pt(3, 7)), 3);
  EXPECT_EQ(tessel_selection_rect_is_valid_for_document(pt(0, 0), pt(4, 6), rgb.d), 1);
  EXPECT_EQ(tessel_selection_rect_is_valid_for_document(pt(0, 0), pt(4, 7), rgb.d), 0);

  TesselVMArray* m = filled_plane(5, 5, 9);
  EXPECT_EQ(tessel_selection_vmarray_rect_is_solid_value(m, pt(0, 0), pt(5, 5), 9), 1);
  EXPECT_EQ(tessel_selection_vmarray_rect_is_solid_value(m, pt(2, 2), pt(2, 2), 9), 0);  // empty
  // One differing byte in the last corner makes the exclusive edge visible: a rectangle ending at
  // row 4 leaves row 4 out, so it is still solid 9 and holds no byte of 10 or more.
  put(m, 4, 4, 10);
  EXPECT_EQ(tessel_selection_vmarray_rect_is_solid_value(m, pt(0, 0), pt(5, 5), 9), 0);
  EXPECT_EQ(tessel_selection_vmarray_rect_is_solid_value(m, pt(0, 0), pt(4, 5), 9), 1);
  EXPECT_EQ(tessel_selection_vmarray_rect_has_byte_at_least(m, pt(0, 0), pt(5, 5), 10), 1);
  EXPECT_EQ(tessel_selection_vmarray_rect_has_byte_at_least(m, pt(0, 0), pt(4, 5), 10), 0);
  EXPECT_EQ(tessel_selection_vmarray_rect_is_valid(m, pt(0, 0), pt(5, 6)), 0);
  // The rectangle is passed in and updated in place. Here the plane holds no zero byte, so there
  // is nothing to trim and the corner stays at (5, 5).
  TesselPoint rect[2] = {pt(0, 0), pt(5, 5)};
  EXPECT_EQ(tessel_selection_vmarray_find_inner_bounds(m, rect), TESSEL_OK);
  EXPECT_EQ(rect[1], pt(5, 5));
  EXPECT_EQ(tessel_selection_vmarray_find_inner_bounds(m, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_vmarray_free(m);
}

TEST(RasterSelectionMask, FillOutsideARectangle) {
  TesselVMArray* m = random_plane(6, 100, 1);  // 120-byte stride
  // This snapshot covers the whole storage, 6 x 120 bytes with the 20 padding bytes of each row,
  // so a write into the padding would show as well.
  const std::vector<std::uint8_t> before = plane_storage(m);
  // With the rectangle equal to the plane nothing lies outside it, so the call succeeds and
  // changes nothing.
  EXPECT_EQ(tessel_selection_vmarray_set_outside_rect(m, pt(0, 0), pt(6, 100), 0), TESSEL_OK);
  EXPECT_EQ(plane_storage(m), before);
  EXPECT_EQ(tessel_selection_vmarray_set_outside_rect(m, pt(2, 10), pt(4, 90), 0), TESSEL_OK);
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 120; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * 120 + c;
      const bool inside = r >= 2 && r < 4 && c >= 10 && c < 90;
      // Padding columns 100 to 119 and the inside of the rectangle keep their old bytes; the other
      // bytes must be 0.
      const std::uint8_t want = (c >= 100 || inside) ? before[i] : 0;
      ASSERT_EQ(m->data[i], want) << r << "," << c;
    }
  }
  // An empty rectangle is valid here and puts the whole plane outside, so the 6 x 100 = 600 pixel
  // bytes become 5.
  EXPECT_EQ(tessel_selection_vmarray_set_outside_rect(m, pt(0, 0), pt(0, 0), 5), TESSEL_OK);
  EXPECT_EQ(plane_bytes(m), std::vector<std::uint8_t>(600, 5));
  EXPECT_EQ(tessel_selection_vmarray_set_outside_rect(m, pt(0, 0), pt(7, 1), 5), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_selection_vmarray_set_outside_rect(nullptr, pt(0, 0), pt(0, 0), 5), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_vmarray_free(m);
}

TEST(RasterSelectionMask, CombineSubtractInvertThreshold) {
  TesselVMArray* m = nullptr;
  ASSERT_EQ(tessel_vmarray_create(1, 6, 1, &m), TESSEL_OK);
  TesselVMArray* other = nullptr;
  ASSERT_EQ(tessel_vmarray_create(1, 4, 1, &other), TESSEL_OK);
  // Writes by flat index, which equals the column only because these planes have a single row; the
  // list must not be longer than the row.
  auto set_row = [](TesselVMArray* a, std::vector<std::uint8_t> v) {
    for (std::size_t i = 0; i < v.size(); ++i) a->data[i] = v[i];
  };
  set_row(m, {10, 100, 200, 0, 255, 7});
  set_row(other, {50, 50, 250, 255});
  // The four bytes of the other plane line up with columns 1 to 4. With true the larger byte wins:
  // 100 against 50 stays 100, and 0 against 250 becomes 250. Columns 0 and 5 lie outside and keep
  // 10 and 7.
  ASSERT_EQ(tessel_selection_vmarray_combine_existing_selection(m, pt(0, 1), pt(1, 5), other, true), TESSEL_OK);
  EXPECT_EQ(plane_bytes(m), (std::vector<std::uint8_t>{10, 100, 200, 250, 255, 7}));
  // With false the smaller byte wins, working on the result of the call above: 100 and 200 both
  // drop to 50, while 250 and 255 equal their partners and stay.
  ASSERT_EQ(tessel_selection_vmarray_combine_existing_selection(m, pt(0, 1), pt(1, 5), other, false), TESSEL_OK);
  EXPECT_EQ(plane_bytes(m), (std::vector<std::uint8_t>{10, 50, 50, 250, 255, 7}));
  // The rectangle is 5 columns wide but the other plane has 4, so the sizes disagree and the call
  // is refused.
  EXPECT_EQ(tessel_selection_vmarray_combine_existing_selection(m, pt(0, 0), pt(1, 5), other, true),
            TESSEL_ERROR_INVALID_ARGUMENT);

  set_row(m, {10, 100, 200, 0, 255, 7});
  set_row(other, {200, 50, 250, 0});
  ASSERT_EQ(tessel_selection_vmarray_subtract_u8_rect(m, other, pt(0, 1), pt(1, 5)), TESSEL_OK);
  EXPECT_EQ(plane_bytes(m), (std::vector<std::uint8_t>{10, 0, 150, 0, 255, 7}));  // 100 - 200 = 0
  EXPECT_EQ(tessel_selection_vmarray_subtract_u8_rect(m, nullptr, pt(0, 1), pt(1, 5)), TESSEL_ERROR_INVALID_ARGUMENT);

  set_row(m, {0, 127, 128, 255, 1, 9});
  // Inversion is 255 - v, so 127 and 128 change places; column 5 is outside the rectangle and
  // keeps its 9.
  ASSERT_EQ(tessel_selection_vmarray_invert_rect(m, pt(0, 0), pt(1, 5)), TESSEL_OK);
  EXPECT_EQ(plane_bytes(m), (std::vector<std::uint8_t>{255, 128, 127, 0, 254, 9}));
  set_row(m, {0, 127, 128, 255, 1, 9});
  // Bytes below the threshold become 255 and the rest 0. The pair 127 and 128 shows that a byte
  // equal to the threshold counts as reaching it.
  ASSERT_EQ(tessel_selection_vmarray_map_rect_inverse_threshold(m, pt(0, 0), pt(1, 5), 128), TESSEL_OK);
  EXPECT_EQ(plane_bytes(m), (std::vector<std::uint8_t>{255, 255, 0, 0, 255, 9}));
  EXPECT_EQ(tessel_selection_vmarray_invert_rect(m, pt(0, 0), pt(1, 7)), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_selection_vmarray_map_rect_inverse_threshold(m, pt(0, 0), pt(2, 1), 1),
            TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_vmarray_free(m);
  tessel_vmarray_free(other);
}

TEST(RasterSelectionMask, CopiesMovesAndClones) {
  TesselVMArray* m = random_plane(8, 9, 2, 2);
  TesselVMArray* c = nullptr;
  ASSERT_EQ(tessel_selection_vmarray_clone(m, &c), TESSEL_OK);
  EXPECT_EQ(c->interleave, 2);
  EXPECT_EQ(plane_bytes(c), plane_bytes(m));
  tessel_vmarray_free(c);
  // A non-null marker that is never dereferenced: finding null afterwards proves that the failed
  // clone cleared its output.
  c = reinterpret_cast<TesselVMArray*>(0x1);
  EXPECT_EQ(tessel_selection_vmarray_clone(nullptr, &c), TESSEL_ERROR_INVALID_ARGUMENT);  // unlike the plain clone
  EXPECT_EQ(c, nullptr);
  // The new plane starts at the rectangle's corner, so its byte (2, 5) is the source byte (1 + 2,
  // 2 + 5) = (3, 7).
  ASSERT_EQ(tessel_selection_vmarray_copy_u8_rect_new(m, pt(1, 2), pt(4, 8), 1, &c), TESSEL_OK);
  EXPECT_EQ(at(c, 2, 5), at(m, 3, 7));
  ASSERT_EQ(tessel_selection_vmarray_move_u8_rect(c, m, pt(0, 0), pt(3, 6), pt(5, 3), pt(8, 9)), TESSEL_OK);
  EXPECT_EQ(at(m, 7, 8), at(c, 2, 5));
  // Zero-width rectangles are accepted, even with the target starting at column 9, one past the
  // last column.
  EXPECT_EQ(tessel_selection_vmarray_move_u8_rect(c, m, pt(0, 0), pt(3, 0), pt(5, 9), pt(8, 9)), TESSEL_OK);
  tessel_vmarray_free(c);
  tessel_vmarray_free(m);
}

// The exact rule: every byte becomes the largest v - step * d over the bytes
// of the rectangle at city-block distance d, floored at 0 and at itself.
std::vector<std::uint8_t> exact_spread(const std::vector<std::uint8_t>& in, int rows, int cols, std::uint32_t step) {
  std::vector<std::uint8_t> out(in.size());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      std::int64_t best = 0;
      for (int rr = 0; rr < rows; ++rr) {
        for (int cc = 0; cc < cols; ++cc) {
          const std::int64_t d = std::abs(rr - r) + std::abs(cc - c);
          // Signed arithmetic lets a distant byte give a negative term, which the maximum then
          // drops: 20 - 64 * 1 = -44 loses to the starting 0. At distance 0 the term is the byte
          // itself, so the result can't fall below it.
          best = std::max<std::int64_t>(best, in[rr * cols + cc] - static_cast<std::int64_t>(step) * d);
        }
      }
      out[r * cols + c] = static_cast<std::uint8_t>(best);
    }
  }
  return out;
}

TEST(RasterSelectionMask, TaxiCabSpreadFromOneSeed) {
  TesselVMArray* m = filled_plane(5, 5, 0);
  put(m, 2, 2, 255);
  ASSERT_EQ(tessel_selection_vmarray_find_taxi_cab(m, pt(0, 0), pt(5, 5), 64), TESSEL_OK);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      const int d = std::abs(r - 2) + std::abs(c - 2);
      // Indexed by distance: 255 less 64 a step gives 191, 127 and 63, then -1, which is floored
      // to 0. The corners are at distance 4, so five entries are enough.
      const int want[] = {255, 191, 127, 63, 0};
      EXPECT_EQ(at(m, r, c), want[d]) << r << "," << c;
    }
  }
  const std::vector<std::uint8_t> before = plane_storage(m);
  // A step of 0 and a rectangle past row 5 are refused, while an empty rectangle succeeds; the one
  // comparison after them shows that none of the three wrote to the plane.
  EXPECT_EQ(tessel_selection_vmarray_find_taxi_cab(m, pt(0, 0), pt(5, 5), 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_selection_vmarray_find_taxi_cab(m, pt(1, 1), pt(1, 4), 5), TESSEL_OK);
  EXPECT_EQ(tessel_selection_vmarray_find_taxi_cab(m, pt(0, 0), pt(6, 5), 5), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(plane_storage(m), before);
  // Makes the first allocation fail. The plane must come back untouched, so the routine can't
  // start changing it before it has its working memory.
  tessel_alloc_fail_nth(1);
  EXPECT_EQ(tessel_selection_vmarray_find_taxi_cab(m, pt(0, 0), pt(5, 5), 5), TESSEL_ERROR_ALLOCATION_FAILED);
  EXPECT_EQ(plane_storage(m), before);
  tessel_vmarray_free(m);
}

// Random sparse masks inside a larger plane, at every vector level: the
// two-pass spread equals the exact rule and leaves the outside alone.
TEST(RasterSelectionMask, TaxiCabSpreadEqualsTheExactRule) {
  raster_test::SimdLevelGuard guard;
  // The seed is fixed, so a failure repeats. The generator runs on from one level to the next, so
  // the levels see different masks; that is sound because each is compared with the exact rule,
  // not with another level.
  std::mt19937 rng(7);
  for (int level : raster_test::available_simd_levels()) {
    tessel_simd_set_max_level(level);
    for (int trial = 0; trial < 12; ++trial) {
      const int rows = 1 + static_cast<int>(rng() % 9), cols = 1 + static_cast<int>(rng() % 67);
      const std::uint32_t step = 1 + rng() % 90;
      // The margin is one row above and below, two columns on the left and three on the right,
      // holding random bytes. A spread that read the margin would give wrong values, and one that
      // wrote there would change it.
      TesselVMArray* m = random_plane(rows + 2, cols + 5, rng());
      std::vector<std::uint8_t> in(static_cast<std::size_t>(rows * cols));
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
          const std::uint8_t v = (rng() % 9 == 0) ? static_cast<std::uint8_t>(rng()) : 0;
          in[r * cols + c] = v;
          put(m, r + 1, c + 2, v);
        }
      }
      const std::vector<std::uint8_t> before = plane_storage(m);
      ASSERT_EQ(tessel_selection_vmarray_find_taxi_cab(m, pt(1, 2), pt(rows + 1, cols + 2), step), TESSEL_OK);
      const std::vector<std::uint8_t> want = exact_spread(in, rows, cols, step);
      for (int r = 0; r < rows + 2; ++r) {
        // Runs to the row stride rather than the column count, so the padding is checked too.
        for (int c = 0; c < m->row_stride; ++c) {
          const bool inside = r >= 1 && r <= rows && c >= 2 && c < cols + 2;
          const std::uint8_t expected =
              inside ? want[(r - 1) * cols + (c - 2)] : before[static_cast<std::size_t>(r) * m->row_stride + c];
          ASSERT_EQ(at(m, r, c), expected) << "level " << level << " " << rows << "x" << cols << " step " << step
                                           << " at " << r << "," << c;
        }
      }
      tessel_vmarray_free(m);
    }
  }
}

}  // namespace
