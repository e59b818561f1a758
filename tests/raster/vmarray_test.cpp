// Plane arrays: the page rule, creation and its failures, rectangle and
// whole-plane operations on padded strides, flips and transposes, and the
// halftone (1-bit) operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "tests/raster/raster_test_support.h"

namespace {

using raster_test::at;
using raster_test::plane_bytes;
using raster_test::plane_storage;
using raster_test::put;
using raster_test::random_plane;

using raster_test::pt;

// Each row width is checked twice, once through the block count alone and once through a created
// plane, so the rule and the creation code cannot drift apart.
TEST(RasterVMArray, PageRuleGivesTheStride) {
  struct Case {
    std::uint32_t row_bytes;
    std::int32_t blocks;
    // The listed strides are the smallest divisors of 30720 that hold the row. For 4000 bytes,
    // 30720 / 4000 allows 7 whole rows, but 7 does not divide the page, so 6 blocks of 5120 bytes
    // are expected.
    std::int32_t stride;
  };
  const Case cases[] = {
      {100, 256, 120}, {102, 256, 120}, {7, 3840, 8},  {1000, 30, 1024}, {3000, 10, 3072},
      {30720, 1, 30720}, {1, 30720, 1}, {3, 10240, 3}, {640, 48, 640},   {4000, 6, 5120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessel_vmarray_blocks_per_page_for_size(c.row_bytes), c.blocks) << c.row_bytes;
    TesselVMArray* a = nullptr;
    ASSERT_EQ(tessel_vmarray_create(2, static_cast<std::int32_t>(c.row_bytes), 1, &a), TESSEL_OK);
    EXPECT_EQ(a->row_stride, c.stride) << c.row_bytes;
    EXPECT_EQ(a->blocks_per_page, c.blocks);
    // Stride times blocks must fill the page exactly. For 100 row bytes that is 120 * 256 = 30720,
    // with 20 bytes of padding in each row.
    EXPECT_EQ(a->row_stride * a->blocks_per_page, TESSEL_PAGE_BYTES);
    tessel_vmarray_free(a);
  }
  // Zero blocks is the answer for a size with no valid layout: an empty row, or a row one byte
  // longer than the page.
  EXPECT_EQ(tessel_vmarray_blocks_per_page_for_size(0), 0);
  EXPECT_EQ(tessel_vmarray_blocks_per_page_for_size(30721), 0);
}

TEST(RasterVMArray, CreateChecksItsArgumentsAndNullsTheOutPointerFirst) {
  // The bogus non-null pointer makes the check below meaningful: only a write by the failing call
  // can turn it into null. It must not be dereferenced or freed.
  TesselVMArray* a = reinterpret_cast<TesselVMArray*>(0x1);
  EXPECT_EQ(tessel_vmarray_create(1, 30721, 1, &a), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(a, nullptr);
  a = reinterpret_cast<TesselVMArray*>(0x1);
  EXPECT_EQ(tessel_vmarray_create(1, 0, 1, &a), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(a, nullptr);
  // Zero rows, zero interleave and a missing out pointer are each tried alone, with the other
  // arguments valid, so each rejection has a single cause.
  EXPECT_EQ(tessel_vmarray_create(0, 5, 1, &a), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_create(5, 5, 0, &a), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_create(5, 5, 1, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);

  // The widest row that is accepted: it takes the whole page, so the stride equals the row bytes
  // and there is no padding.
  ASSERT_EQ(tessel_vmarray_create(1, 30720, 2, &a), TESSEL_OK);
  EXPECT_EQ(a->rows, 1);
  EXPECT_EQ(a->row_stride, 30720);
  EXPECT_EQ(a->interleave, 2);
  // A new plane starts out as zeros; the inner bounds test relies on this for its blank plane.
  EXPECT_EQ(plane_bytes(a), std::vector<std::uint8_t>(30720, 0));
  // Free returns null for a plane and for null alike, so a caller can assign the result back to
  // its pointer.
  EXPECT_EQ(tessel_vmarray_free(a), nullptr);
  EXPECT_EQ(tessel_vmarray_free(nullptr), nullptr);

  // The callback frees whatever the call produced, which works on both outcomes because a failed
  // creation leaves null and free accepts null. The second callback checks that no partly built
  // plane is handed out.
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError code = tessel_vmarray_create(3, 9, 1, &a);
        tessel_vmarray_free(a);
        return code;
      },
      [&](int) { EXPECT_EQ(a, nullptr); });
}

TEST(RasterVMArray, RowAccessAndViews) {
  TesselVMArray* a = random_plane(4, 100, 1);
  // Row 1 starts one stride into the data, at 120 and not at the 100 used bytes.
  EXPECT_EQ(tessel_vmarray_need_ptr(a, 1, 3), a->data + 120);
  // The second row number is inclusive: rows 1 to 3 are granted on a plane of 4 rows, while 3 to 4
  // asks for a row past the last one. Reversed and negative ranges give null too.
  EXPECT_EQ(tessel_vmarray_need_ptr(a, 3, 4), nullptr);
  EXPECT_EQ(tessel_vmarray_need_ptr(a, 2, 1), nullptr);
  EXPECT_EQ(tessel_vmarray_need_ptr(a, -1, 1), nullptr);
  EXPECT_EQ(tessel_vmarray_need_ptr(nullptr, 0, 0), nullptr);
  tessel_vmarray_done_with_ptr(a, 1, 3);
  // The view borrows the plane's memory, as the equal data pointers show, so it must not be used
  // after the plane is freed.
  const TesselPlane view = tessel_vmarray_plane8(a);
  EXPECT_EQ(view.data, a->data);
  EXPECT_EQ(view.width, 100);
  EXPECT_EQ(view.height, 4);
  EXPECT_EQ(view.stride, 120);
  const TesselPlane none = tessel_vmarray_plane8(nullptr);
  EXPECT_EQ(none.data, nullptr);
  // The OR is zero only if width, height and stride are all zero.
  EXPECT_EQ(none.width | none.height | none.stride, 0);
  tessel_vmarray_free(a);

  // One-bit rows are rounded up to whole bytes and then to an even count: 17 pixels need 3 bytes
  // and get 4, and 1 pixel gets 2. At 8 bits there is no such rounding, so 17 stays 17.
  EXPECT_EQ(tessel_image_document_logical_size(17, 1), 4);
  EXPECT_EQ(tessel_image_document_logical_size(16, 1), 2);
  EXPECT_EQ(tessel_image_document_logical_size(1, 1), 2);
  EXPECT_EQ(tessel_image_document_logical_size(32767, 1), 4096);
  EXPECT_EQ(tessel_image_document_logical_size(17, 8), 17);
}

// 100 columns on a 120-byte stride: every operation keeps to the used bytes.
TEST(RasterVMArray, RectangleOperationsLeaveThePaddingAlone) {
  TesselVMArray* a = random_plane(6, 100, 2);
  // The snapshot includes the padding, unlike plane_bytes, so a stray write between columns 100
  // and 119 shows up in the comparison.
  const std::vector<std::uint8_t> before = plane_storage(a);
  // Points are (row, column) and the second corner is exclusive. Only the low byte of the value is
  // stored, so 0x1FF becomes 0xFF.
  ASSERT_EQ(tessel_vmarray_set_u8_rect(a, pt(1, 90), pt(5, 100), 0x1FF), TESSEL_OK);
  for (std::int32_t r = 0; r < 6; ++r) {
    for (std::int32_t c = 0; c < 120; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * 120 + c;
      const bool inside = r >= 1 && r < 5 && c >= 90 && c < 100;
      EXPECT_EQ(a->data[i], inside ? 0xFF : before[i]) << r << "," << c;
    }
  }
  // The four rejected rectangles are one row too tall, one column too wide although still inside
  // the stride, reversed in rows, and negative.
  EXPECT_EQ(tessel_vmarray_set_u8_rect(a, pt(0, 0), pt(7, 1), 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_set_u8_rect(a, pt(0, 0), pt(1, 101), 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_set_u8_rect(a, pt(2, 2), pt(1, 5), 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_set_u8_rect(a, pt(-1, 0), pt(1, 5), 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_set_u8_rect(a, pt(3, 3), pt(3, 3), 0), TESSEL_OK);  // empty inside the bounds
  EXPECT_EQ(tessel_vmarray_rect_is_valid(a, pt(0, 0), pt(6, 100)), 1);
  EXPECT_EQ(tessel_vmarray_rect_is_valid(nullptr, pt(0, 0), pt(0, 0)), 0);

  tessel_vmarray_set_u8(a, 7);
  // The padding is still compared with the very first snapshot, so this also covers the rejected
  // and empty calls made in between.
  const std::vector<std::uint8_t> storage = plane_storage(a);
  for (std::size_t i = 0; i < storage.size(); ++i) {
    EXPECT_EQ(storage[i], (i % 120) < 100 ? 7 : before[i]) << i;
  }
  tessel_vmarray_free(a);
}

TEST(RasterVMArray, CopyRectangles) {
  TesselVMArray* src = random_plane(10, 37, 3);
  TesselVMArray* dst = nullptr;
  // Rows 2 to 6 and columns 5 to 29 give a plane of 5 by 25. The interleave comes from the
  // argument, not from the source.
  ASSERT_EQ(tessel_vmarray_copy_u8_rect_new(src, pt(2, 5), pt(7, 30), 3, &dst), TESSEL_OK);
  EXPECT_EQ(dst->rows, 5);
  EXPECT_EQ(dst->row_bytes, 25);
  EXPECT_EQ(dst->interleave, 3);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 25; ++c) ASSERT_EQ(at(dst, r, c), at(src, r + 2, c + 5));
  }
  // The destination must have exactly the rectangle's size.
  EXPECT_EQ(tessel_vmarray_copy_u8_rect(src, dst, pt(2, 5), pt(7, 31)), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_copy_u8_rect(src, dst, pt(3, 5), pt(7, 30)), TESSEL_ERROR_INVALID_ARGUMENT);
  // Only the size has to match, so the same destination can be filled again from another corner of
  // the source.
  EXPECT_EQ(tessel_vmarray_copy_u8_rect(src, dst, pt(0, 0), pt(5, 25)), TESSEL_OK);
  EXPECT_EQ(at(dst, 4, 24), at(src, 4, 24));
  tessel_vmarray_free(dst);

  dst = reinterpret_cast<TesselVMArray*>(0x1);
  EXPECT_EQ(tessel_vmarray_copy_u8_rect_new(src, pt(0, 0), pt(11, 5), 1, &dst), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(dst, nullptr);
  EXPECT_EQ(tessel_vmarray_copy_u8_rect_new(src, pt(0, 0), pt(1, 5), 0, &dst), TESSEL_ERROR_INVALID_ARGUMENT);
  // An empty rectangle is an error here, although filling one succeeds, because the new plane
  // would have no rows and creation rejects that.
  EXPECT_EQ(tessel_vmarray_copy_u8_rect_new(src, pt(4, 4), pt(4, 9), 1, &dst), TESSEL_ERROR_INVALID_ARGUMENT);
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError code = tessel_vmarray_copy_u8_rect_new(src, pt(1, 1), pt(4, 4), 1, &dst);
        tessel_vmarray_free(dst);
        return code;
      },
      [&](int) { EXPECT_EQ(dst, nullptr); });
  tessel_vmarray_free(src);
}

// Moves within one plane overlap; every direction gives what a copy through
// a temporary plane gives.
TEST(RasterVMArray, MovesWithinOnePlaneInEveryDirection) {
  // Offsets of the target from the source, in rows (dv) and columns (dh).
  struct Case {
    std::int32_t dv, dh;
  };
  // Down and right moves would overwrite source bytes before they are read if copied from the
  // front; up and left moves have the same problem from the back. The last case moves the
  // rectangle onto itself. All targets stay inside 12 by 40: the largest dv, 3, ends exactly at
  // row 12.
  const Case cases[] = {{0, 3}, {0, -3}, {2, 0}, {-2, 0}, {1, 1}, {-1, -4}, {3, -2}, {0, 0}};
  for (const Case& c : cases) {
    TesselVMArray* a = random_plane(12, 40, 4);
    TesselVMArray* copy = nullptr;
    // The copy must be taken before the move, since the move overwrites part of its own source.
    ASSERT_EQ(tessel_vmarray_copy_u8_rect_new(a, pt(4, 10), pt(9, 30), 1, &copy), TESSEL_OK);
    ASSERT_EQ(tessel_vmarray_move_u8_rect(a, a, pt(4, 10), pt(9, 30), pt(4 + c.dv, 10 + c.dh), pt(9 + c.dv, 30 + c.dh)),
              TESSEL_OK);
    for (int r = 0; r < 5; ++r) {
      for (int k = 0; k < 20; ++k) ASSERT_EQ(at(a, 4 + c.dv + r, 10 + c.dh + k), at(copy, r, k)) << c.dv << "," << c.dh;
    }
    tessel_vmarray_free(copy);
    tessel_vmarray_free(a);
  }
  TesselVMArray* a = random_plane(4, 4, 5);
  TesselVMArray* b = random_plane(4, 4, 6);
  // Rejected because the two rectangles differ in width; the next call has equal sizes but its
  // target ends at row 5 of a 4-row plane.
  EXPECT_EQ(tessel_vmarray_move_u8_rect(a, b, pt(0, 0), pt(2, 2), pt(0, 0), pt(2, 3)), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_move_u8_rect(a, b, pt(0, 0), pt(2, 2), pt(3, 3), pt(5, 5)), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_move_u8_rect(a, b, pt(0, 0), pt(2, 2), pt(2, 2), pt(4, 4)), TESSEL_OK);
  // The move shifts by (2, 2), so the last target byte (3, 3) comes from source byte (1, 1).
  EXPECT_EQ(at(b, 3, 3), at(a, 1, 1));
  tessel_vmarray_free(a);
  tessel_vmarray_free(b);
}

TEST(RasterVMArray, ByteTestsAndInnerBounds) {
  TesselVMArray* a = nullptr;
  ASSERT_EQ(tessel_vmarray_create(8, 10, 1, &a), TESSEL_OK);
  TesselPoint rect[2] = {pt(0, 0), pt(8, 10)};
  // The rectangle is both input and output. With no nonzero byte inside it, it collapses to an
  // empty one at the origin and the call still succeeds.
  EXPECT_EQ(tessel_vmarray_find_inner_bounds(a, rect), TESSEL_OK);
  EXPECT_EQ(rect[0], pt(0, 0));
  EXPECT_EQ(rect[1], pt(0, 0));
  put(a, 2, 6, 9);
  put(a, 5, 3, 1);
  put(a, 4, 8, 200);
  // The threshold is inclusive: the largest byte is 200, so 200 is found and 201 is not.
  EXPECT_EQ(tessel_vmarray_rect_has_byte_at_least(a, pt(0, 0), pt(8, 10), 200), 1);
  EXPECT_EQ(tessel_vmarray_rect_has_byte_at_least(a, pt(0, 0), pt(8, 10), 201), 0);
  // Rows 0 to 3 hold at most the 9 at (2, 6), so the 200 in row 4 must not be counted.
  EXPECT_EQ(tessel_vmarray_rect_has_byte_at_least(a, pt(0, 0), pt(4, 10), 10), 0);
  EXPECT_EQ(tessel_vmarray_rect_has_byte_at_least(a, pt(4, 8), pt(4, 8), 0), 0);  // empty
  EXPECT_EQ(tessel_vmarray_rect_has_byte_at_least(nullptr, pt(0, 0), pt(1, 1), 0), 0);
  // The earlier call overwrote the rectangle, so the search area has to be set again.
  rect[0] = pt(0, 0);
  rect[1] = pt(8, 10);
  EXPECT_EQ(tessel_vmarray_find_inner_bounds(a, rect), TESSEL_OK);
  // The top comes from row 2 and the left from column 3, which belong to different bytes. The
  // exclusive corner is one past row 5 and column 8.
  EXPECT_EQ(rect[0], pt(2, 3));
  EXPECT_EQ(rect[1], pt(6, 9));
  rect[0] = pt(3, 4);  // only (4, 8) lies inside
  rect[1] = pt(8, 10);
  EXPECT_EQ(tessel_vmarray_find_inner_bounds(a, rect), TESSEL_OK);
  EXPECT_EQ(rect[0], pt(4, 8));
  EXPECT_EQ(rect[1], pt(5, 9));
  rect[1] = pt(9, 10);
  EXPECT_EQ(tessel_vmarray_find_inner_bounds(a, rect), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_find_inner_bounds(a, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_vmarray_free(a);
}

TEST(RasterVMArray, WholePlaneCopiesAndClones) {
  TesselVMArray* a = random_plane(9, 100, 7, 2);
  TesselVMArray* b = nullptr;
  ASSERT_EQ(tessel_vmarray_clone(a, &b), TESSEL_OK);
  EXPECT_EQ(b->interleave, 2);
  EXPECT_EQ(plane_bytes(a), plane_bytes(b));
  tessel_vmarray_free(b);
  b = reinterpret_cast<TesselVMArray*>(0x1);
  // Cloning a missing plane is a success that yields null, while a missing out pointer is an
  // error.
  EXPECT_EQ(tessel_vmarray_clone(nullptr, &b), TESSEL_OK);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(tessel_vmarray_clone(a, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError code = tessel_vmarray_clone(a, &b);
        tessel_vmarray_free(b);
        return code;
      },
      [&](int) { EXPECT_EQ(b, nullptr); });

  // Unlike a clone, which keeps the source's interleave of 2, this copy takes its interleave from
  // the argument.
  ASSERT_EQ(tessel_vmarray_copy_all_u8_new(a, 1, &b), TESSEL_OK);
  EXPECT_EQ(b->interleave, 1);
  TesselVMArray* c = random_plane(9, 100, 8);
  EXPECT_EQ(tessel_vmarray_copy_all_u8(c, b), TESSEL_OK);
  EXPECT_EQ(plane_bytes(b), plane_bytes(c));
  // 99 and 100 row bytes both get a stride of 120, so this mismatch can only be found by comparing
  // the row bytes.
  TesselVMArray* other = random_plane(9, 99, 9);
  EXPECT_EQ(tessel_vmarray_copy_all_u8(c, other), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_vmarray_free(b);
  // At this point b still holds the address of the freed plane, so the failing call has to null
  // it.
  EXPECT_EQ(tessel_vmarray_copy_all_u8_new(a, 0, &b), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(b, nullptr);
  tessel_vmarray_free(other);

  // The packed form drops the padding: 9 rows of 100 bytes make 900, and a buffer one byte short
  // is refused.
  std::vector<std::uint8_t> packed(900);
  EXPECT_EQ(tessel_vmarray_copy_bytes(c, packed.data(), 899), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_copy_bytes(c, packed.data(), 900), TESSEL_OK);
  EXPECT_EQ(packed, plane_bytes(c));
  tessel_vmarray_free(c);
  tessel_vmarray_free(a);
}

TEST(RasterVMArray, FlipsTwiceGiveTheStartBack) {
  for (int horizontal = 0; horizontal < 2; ++horizontal) {
    for (int vertical = 0; vertical < 2; ++vertical) {
      // Both sizes are odd, so row 3 and column 30 map onto themselves, which is the middle case
      // an in-place swap has to handle.
      TesselVMArray* a = random_plane(7, 61, 10);
      TesselVMArray* once = nullptr;
      TesselVMArray* twice = nullptr;
      ASSERT_EQ(tessel_vmarray_flip_u8_new(a, 1, horizontal, vertical, &once), TESSEL_OK);
      for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 61; ++c) {
          // With neither flag set this reduces to a plain copy.
          ASSERT_EQ(at(once, r, c), at(a, vertical ? 6 - r : r, horizontal ? 60 - c : c));
        }
      }
      ASSERT_EQ(tessel_vmarray_flip_u8_new(once, 1, horizontal, vertical, &twice), TESSEL_OK);
      EXPECT_EQ(plane_bytes(twice), plane_bytes(a));
      // In place, too.
      ASSERT_EQ(tessel_vmarray_flip_u8(twice, twice, horizontal, vertical), TESSEL_OK);
      // Before the in-place flip this plane equals the start, so one more flip must give the same
      // bytes as the first flip did.
      EXPECT_EQ(plane_bytes(twice), plane_bytes(once));
      tessel_vmarray_free(once);
      tessel_vmarray_free(twice);
      tessel_vmarray_free(a);
    }
  }
  TesselVMArray* a = random_plane(3, 4, 11);
  TesselVMArray* b = random_plane(4, 3, 12);
  // A flip keeps the shape, so 3 by 4 into 4 by 3 is refused even though both hold 12 bytes.
  EXPECT_EQ(tessel_vmarray_flip_u8(a, b, 1, true), TESSEL_ERROR_INVALID_ARGUMENT);
  TesselVMArray* out = reinterpret_cast<TesselVMArray*>(0x1);
  EXPECT_EQ(tessel_vmarray_flip_u8_new(nullptr, 1, 1, true, &out), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(out, nullptr);
  tessel_vmarray_free(a);
  tessel_vmarray_free(b);
}

TEST(RasterVMArray, TransposesTurnByQuarterTurns) {
  // 2 x 3: a b c / d e f.
  TesselVMArray* a = nullptr;
  ASSERT_EQ(tessel_vmarray_create(2, 3, 1, &a), TESSEL_OK);
  const char* text = "abcdef";
  for (int i = 0; i < 6; ++i) put(a, i / 3, i % 3, static_cast<std::uint8_t>(text[i]));
  struct Case {
    // The flags reverse the order in which the source's rows or columns are read. Reversed rows
    // give da / eb / fc, a clockwise quarter turn; reversed columns give cf / be / ad, a
    // counter-clockwise one; both together mirror the plain transpose in both directions.
    bool reverse_rows, reverse_columns;
    const char* expected;  // rows of two
  };
  const Case cases[] = {{false, false, "adbecf"}, {true, false, "daebfc"}, {false, true, "cfbead"}, {true, true, "fcebda"}};
  for (const Case& c : cases) {
    TesselVMArray* t = nullptr;
    ASSERT_EQ(tessel_vmarray_create(3, 2, 1, &t), TESSEL_OK);
    ASSERT_EQ(tessel_vmarray_transpose_u8(a, t, c.reverse_rows, c.reverse_columns), TESSEL_OK);
    const std::vector<std::uint8_t> got = plane_bytes(t);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.expected);
    tessel_vmarray_free(t);
  }
  tessel_vmarray_free(a);

  // Clockwise then counter-clockwise on a plane larger than the vector tiles.
  TesselVMArray* p = random_plane(45, 70, 13);
  TesselVMArray* cw = nullptr;
  TesselVMArray* back = nullptr;
  // The caller creates the destination with rows and columns exchanged; the transpose only checks
  // the shape.
  ASSERT_EQ(tessel_vmarray_create(70, 45, 1, &cw), TESSEL_OK);
  ASSERT_EQ(tessel_vmarray_create(45, 70, 1, &back), TESSEL_OK);
  ASSERT_EQ(tessel_vmarray_transpose_u8(p, cw, true, false), TESSEL_OK);
  ASSERT_EQ(tessel_vmarray_transpose_u8(cw, back, false, true), TESSEL_OK);
  EXPECT_EQ(plane_bytes(back), plane_bytes(p));
  // Source and destination are both 45 by 70 here, but the destination would have to be 70 by 45.
  EXPECT_EQ(tessel_vmarray_transpose_u8(p, back, false, false), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_vmarray_free(cw);
  tessel_vmarray_free(back);
  tessel_vmarray_free(p);

  // A plane taller than one page of row bytes has no transposed destination.
  TesselVMArray* tall = nullptr;
  EXPECT_EQ(tessel_vmarray_create(2, 30721, 1, &tall), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterVMArray, HalftoneBitsAndRectangles) {
  // 20 pixels wide: 4 row bytes.
  TesselVMArray* src = nullptr;
  ASSERT_EQ(tessel_vmarray_create(3, tessel_image_document_logical_size(20, 1), 1, &src), TESSEL_OK);
  ASSERT_EQ(src->row_bytes, 4);
  tessel_halftone_set_bit(src, 1, 0, true);
  // Pixels run from the most significant bit down. Pixel 0 is 0x80 of byte 0, and pixel 11 is the
  // fourth bit of byte 1, 0x80 >> 3 = 0x10.
  EXPECT_EQ(at(src, 1, 0), 0x80);
  tessel_halftone_set_bit(src, 1, 11, true);
  EXPECT_EQ(at(src, 1, 1), 0x10);
  EXPECT_EQ(tessel_halftone_bit_is_set(src, 1, 11), 1);
  EXPECT_EQ(tessel_halftone_bit_is_set(src, 1, 10), 0);
  tessel_halftone_set_bit(src, 1, 11, false);
  EXPECT_EQ(at(src, 1, 1), 0);
  // Pixels 3, 4 and 13 of row 2 black.
  for (int x : {3, 4, 13}) tessel_halftone_set_bit(src, 2, x, true);

  // From left edge 3: pixel 3 becomes the first (most significant) bit.
  TesselVMArray* dst = nullptr;
  ASSERT_EQ(tessel_vmarray_create(1, tessel_image_document_logical_size(14, 1), 1, &dst), TESSEL_OK);
  ASSERT_EQ(tessel_vmarray_copy_halftone_rect(src, dst, pt(2, 3), pt(3, 17), 20), TESSEL_OK);
  // Source pixels 3 and 4 land on the two top bits, 0x80 + 0x40. The rectangle does not start on a
  // byte boundary, so the bits have to be shifted and not just copied as bytes.
  EXPECT_EQ(at(dst, 0, 0), 0xC0);
  EXPECT_EQ(at(dst, 0, 1), 0x20);  // pixel 13 - 3 = 10: bit 5 of byte 1
  // 17 pixels need 4 row bytes and the destination has 2. The next call has a fitting width of 14
  // but ends at column 21 of a picture 20 pixels wide.
  EXPECT_EQ(tessel_vmarray_copy_halftone_rect(src, dst, pt(2, 3), pt(3, 20), 20), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_copy_halftone_rect(src, dst, pt(2, 7), pt(3, 21), 20), TESSEL_ERROR_INVALID_ARGUMENT);
  // A source width beyond the plane's row bytes would read past its rows.
  EXPECT_EQ(tessel_vmarray_copy_halftone_rect(src, dst, pt(2, 30), pt(3, 44), 64), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_vmarray_copy_halftone_rect(src, dst, pt(2, 3), pt(3, 17), 0), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_vmarray_free(dst);

  ASSERT_EQ(tessel_vmarray_create(1, 5, 1, &dst), TESSEL_OK);
  ASSERT_EQ(tessel_vmarray_copy_halftone_rect_to_u8(src, dst, pt(2, 2), pt(3, 7), 20), TESSEL_OK);
  // A set bit is black and becomes 0, a clear bit becomes 255. Columns 2 to 6 are read, and pixels
  // 3 and 4 are the set ones.
  EXPECT_EQ(plane_bytes(dst), (std::vector<std::uint8_t>{255, 0, 0, 255, 255}));
  EXPECT_EQ(tessel_vmarray_copy_halftone_rect_to_u8(src, dst, pt(2, 2), pt(3, 8), 20), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_vmarray_free(dst);
  tessel_vmarray_free(src);
}

// The 1-bit transpose agrees with the 8-bit one on the same picture, for all
// four reversal settings, and clears the destination's trailing bits.
TEST(RasterVMArray, HalftoneTransposeMatchesTheByteTranspose) {
  constexpr int kH = 11, kW = 21;
  TesselVMArray* bits = nullptr;
  TesselVMArray* bytes = random_plane(kH, kW, 14);
  ASSERT_EQ(tessel_vmarray_create(kH, tessel_image_document_logical_size(kW, 1), 1, &bits), TESSEL_OK);
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      // Keeping just the lowest bit makes the byte plane hold 0 or 1, so its values compare
      // directly with the result of the bit query.
      put(bytes, r, c, at(bytes, r, c) & 1);
      tessel_halftone_set_bit(bits, r, c, at(bytes, r, c) != 0);
    }
  }
  for (int rr = 0; rr < 2; ++rr) {
    for (int rc = 0; rc < 2; ++rc) {
      TesselVMArray* tb = nullptr;
      TesselVMArray* t8 = nullptr;
      ASSERT_EQ(tessel_vmarray_create(kW, tessel_image_document_logical_size(kH, 1), 1, &tb), TESSEL_OK);
      ASSERT_EQ(tessel_vmarray_create(kW, kH, 1, &t8), TESSEL_OK);
      tessel_vmarray_set_u8(tb, 0xFF);  // cleared before it is set
      ASSERT_EQ(tessel_vmarray_transpose_halftone(bits, tb, kH, kW, rr, rc), TESSEL_OK);
      ASSERT_EQ(tessel_vmarray_transpose_u8(bytes, t8, rr, rc), TESSEL_OK);
      for (int r = 0; r < kW; ++r) {
        // 11 pixels take 2 row bytes, so the loop covers all 16 stored bits. Bits 11 to 15 lie
        // outside the picture and must read 0, even though the fill above had set them.
        for (int c = 0; c < 16; ++c) {
          ASSERT_EQ(tessel_halftone_bit_is_set(tb, r, c), c < kH ? at(t8, r, c) : 0) << rr << rc << " " << r << "," << c;
        }
      }
      // The size arguments describe the source: 12 rows would still fit the destination's 16 bits,
      // but the source has only 11.
      EXPECT_EQ(tessel_vmarray_transpose_halftone(bits, tb, kH + 1, kW, rr, rc), TESSEL_ERROR_INVALID_ARGUMENT);
      tessel_vmarray_free(tb);
      tessel_vmarray_free(t8);
    }
  }
  tessel_vmarray_free(bits);
  tessel_vmarray_free(bytes);
}

// The public operations give the same planes with the scalar rule forced.
TEST(RasterVMArray, OperationsAgreeWithTheScalarSwitch) {
  raster_test::SimdLevelGuard guard;
  // The results go out through parameters because the ASSERT macros return from the enclosing
  // function, which therefore has to return void.
  auto run = [](std::vector<std::uint8_t>& flipped, std::vector<std::uint8_t>& turned) {
    // The fixed seed gives both runs the same input, so a difference can come only from the code
    // path taken.
    TesselVMArray* a = random_plane(37, 67, 15);
    TesselVMArray* f = nullptr;
    TesselVMArray* t = nullptr;
    ASSERT_EQ(tessel_vmarray_flip_u8_new(a, 1, 1, true, &f), TESSEL_OK);
    ASSERT_EQ(tessel_vmarray_create(67, 37, 1, &t), TESSEL_OK);
    ASSERT_EQ(tessel_vmarray_transpose_u8(a, t, true, false), TESSEL_OK);
    // Whole storage is compared, so the two paths must also leave the same bytes in the padding.
    flipped = plane_storage(f);
    turned = plane_storage(t);
    tessel_vmarray_free(a);
    tessel_vmarray_free(f);
    tessel_vmarray_free(t);
  };
  std::vector<std::uint8_t> f1, t1, f2, t2;
  // This run has to come before the switch, otherwise both runs would use the scalar path and the
  // comparison would prove nothing.
  run(f1, t1);
  tessel_simd_force_scalar(1);
  run(f2, t2);
  EXPECT_EQ(f1, f2);
  EXPECT_EQ(t1, t2);
}

}  // namespace
