// Engine conventions: integer helpers, packed points and rectangles, the
// digital line walk and the document validity rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "raster/document/conventions.h"
#include "raster/document/format_services.h"
#include "raster/document/image_document.h"

namespace {

// The shift must floor, unlike integer division, which truncates: -9 by 3 gives -2, where -9 / 8
// gives -1. The count is taken modulo 64, so 65 acts as 1 (5 becomes 2) and 64 acts as 0 (-7 stays
// -7).
TEST(RasterConventions, ArithmeticShiftRoundsTowardsMinusInfinity) {
  struct Case {
    std::int64_t a;
    std::uint32_t shift;
    std::int64_t expected;
  };
  const Case cases[] = {
      {-1, 1, -1}, {-3, 1, -2}, {5, 65, 2}, {-8, 3, -1}, {-9, 3, -2}, {7, 0, 7}, {-7, 64, -7},
      {std::numeric_limits<std::int64_t>::min(), 63, -1}, {std::numeric_limits<std::int64_t>::min(), 0,
                                                            std::numeric_limits<std::int64_t>::min()},
      {std::numeric_limits<std::int64_t>::max(), 62, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessel_core_asr_i64(c.a, c.shift), c.expected) << c.a << " >> " << c.shift;
  }
}

// The multiply returns 1 for success and 0 for failure, the reverse of the TesselError convention
// used elsewhere in these tests. The 77 is a marker: it must survive an overflow, so callers may
// keep a previous value in out.
TEST(RasterConventions, MulSizeReportsOverflowAndLeavesOutAlone) {
  std::uint64_t out = 77;
  EXPECT_EQ(tessel_core_mul_size(0, std::numeric_limits<std::uint64_t>::max(), &out), 1);
  EXPECT_EQ(out, 0u);
  out = 77;
  // 2^32 * 2^32 is 2^64, one more than 64 bits can hold. The later 2^31 * 2^32 = 2^63 still fits
  // and must be accepted.
  EXPECT_EQ(tessel_core_mul_size(std::uint64_t{1} << 32, std::uint64_t{1} << 32, &out), 0);
  EXPECT_EQ(out, 77u);
  // The product 15 would fit, so the 0 comes from the null output pointer alone.
  EXPECT_EQ(tessel_core_mul_size(3, 5, nullptr), 0);
  EXPECT_EQ(tessel_core_mul_size(std::uint64_t{1} << 31, std::uint64_t{1} << 32, &out), 1);
  EXPECT_EQ(out, std::uint64_t{1} << 63);
}

TEST(RasterConventions, ClampAndMinMax) {
  EXPECT_EQ(tessel_clamp_u8_i32(-5), 0);
  EXPECT_EQ(tessel_clamp_u8_i32(255), 255);
  EXPECT_EQ(tessel_clamp_u8_i32(300), 255);
  EXPECT_EQ(tessel_clamp_u8_i32(17), 17);
  EXPECT_EQ(tessel_core_min_i32(-3, 2), -3);
  EXPECT_EQ(tessel_core_max_i32(-3, 2), 2);
}

// The row -2 is stored as its 32-bit pattern 0xFFFFFFFE. It must not be sign-extended to 64 bits
// while packing, or its upper ones would overwrite the column 7 in the high half.
TEST(RasterConventions, PointsPackRowLowColumnHigh) {
  const TesselPoint p = tessel_point_make(-2, 7);
  EXPECT_EQ(p, (std::uint64_t{7} << 32) | 0xFFFFFFFEu);
  EXPECT_EQ(tessel_point_v(p), -2);
  EXPECT_EQ(tessel_point_h(p), 7);
}

TEST(RasterConventions, RectanglesAreHalfOpen) {
  EXPECT_EQ(tessel_rect_is_empty(tessel_point_make(0, 0), tessel_point_make(0, 5)), 1);
  EXPECT_EQ(tessel_rect_is_empty(tessel_point_make(2, 2), tessel_point_make(1, 5)), 1);
  EXPECT_EQ(tessel_rect_is_empty(tessel_point_make(0, 0), tessel_point_make(1, 1)), 0);
  // Height and width are plain signed differences with no clamping: 1 - 2 = -1 here and 2 - 5 = -3
  // below. Code that turns them into a size has to check for emptiness first.
  EXPECT_EQ(tessel_rect_height(tessel_point_make(2, 2), tessel_point_make(1, 5)), -1);
  EXPECT_EQ(tessel_rect_width(tessel_point_make(0, 5), tessel_point_make(1, 2)), -3);
  EXPECT_EQ(tessel_rect_width(tessel_point_make(0, 4), tessel_point_make(1, 4)), 0);

  TesselImageDocument* doc = nullptr;
  ASSERT_EQ(tessel_image_document_create(10, 10, 8, 1, TESSEL_MODE_MONOCHROME, &doc), TESSEL_OK);
  EXPECT_EQ(tessel_rect_is_valid_for_document(tessel_point_make(2, 2), tessel_point_make(1, 5), doc), 0);
  EXPECT_EQ(tessel_rect_is_valid_for_document(tessel_point_make(0, 0), tessel_point_make(10, 10), doc), 1);
  // Validity and emptiness are separate questions: an empty rectangle inside the document is
  // valid, while the inverted one above is not. A caller that needs pixels must also ask whether
  // the rectangle is empty.
  EXPECT_EQ(tessel_rect_is_valid_for_document(tessel_point_make(3, 3), tessel_point_make(3, 3), doc), 1);
  EXPECT_EQ(tessel_rect_is_valid_for_document(tessel_point_make(0, 0), tessel_point_make(11, 10), doc), 0);
  EXPECT_EQ(tessel_rect_is_valid_for_document(tessel_point_make(0, 0), tessel_point_make(1, 1), nullptr), 0);
  tessel_image_document_free(doc);

  // The two limits come as columns, then rows, the opposite of the row-first order of points: 10,
  // 20 clamps the far corner to row 20, column 10.
  const TesselRect r = tessel_rect_clamped(tessel_point_make(-5, -5), tessel_point_make(50, 50), 10, 20);
  EXPECT_EQ(r.top_left, tessel_point_make(0, 0));
  EXPECT_EQ(r.bottom_right, tessel_point_make(20, 10));
  // An inverted rectangle collapses instead of staying inverted. The far corner (2, 2) is raised
  // to the near one (8, 8), so later width and height come out as 0, not negative.
  const TesselRect inverted = tessel_rect_clamped(tessel_point_make(8, 8), tessel_point_make(2, 2), 10, 20);
  EXPECT_EQ(inverted.bottom_right, tessel_point_make(8, 8));
}

TEST(RasterConventions, PlaneViewValidity) {
  std::uint8_t bytes[12] = {};
  // A view of four rows of three bytes, filling the 12-byte array exactly. Row 2 therefore starts
  // at 2 * 3 = 6.
  TesselPlane view{bytes, 3, 4, 3};
  EXPECT_EQ(tessel_core_plane_is_valid(&view), 1);
  EXPECT_EQ(tessel_core_plane_row_ptr(view, 2), bytes + 6);
  // With a stride of 2 under a width of 3, neighbouring rows would overlap, so the view is refused
  // even though its pointer is good.
  view.stride = 2;
  EXPECT_EQ(tessel_core_plane_is_valid(&view), 0);
  EXPECT_EQ(tessel_core_plane_is_valid(nullptr), 0);
  view = TesselPlane{nullptr, 3, 4, 3};
  EXPECT_EQ(tessel_core_plane_is_valid(&view), 0);
  view = TesselPlane{bytes, 3, 4, 3};
  // A rectangle's far corner may equal the plane's size, here (4, 3), because it is exclusive. One
  // column more is refused.
  EXPECT_EQ(tessel_core_rect_is_valid_for_plane(tessel_point_make(0, 0), tessel_point_make(4, 3), &view), 1);
  EXPECT_EQ(tessel_core_rect_is_valid_for_plane(tessel_point_make(0, 0), tessel_point_make(4, 4), &view), 0);
  EXPECT_EQ(tessel_core_display_mode_is_valid(7), 1);
  EXPECT_EQ(tessel_core_display_mode_is_valid(8), 0);
  EXPECT_EQ(tessel_resize_method_is_valid(2), 1);
  EXPECT_EQ(tessel_resize_method_is_valid(3), 0);
  // Placement codes do not start at 0, unlike the display modes and resize methods, so a
  // zero-initialised placement fails the check.
  EXPECT_EQ(tessel_resize_placement_is_valid(0), 0);
  EXPECT_EQ(tessel_resize_placement_is_valid(3), 1);
}

// Collects what the line walk reports. It is handed over as the untyped user pointer, so it has to
// outlive the call.
struct Walk {
  std::vector<std::pair<int, int>> cells;  // (v, h)
  // A negative value means the walk is not interrupted.
  int stop_after = -1;
};

// Callback for the line walk; user must point to a Walk. The cell is stored before the count is
// tested, so the cell that triggers the stop is part of the result: stop_after = 2 leaves two
// cells. The -7 is an arbitrary code that the walk has to hand back unchanged.
TesselError record(TesselPoint p, void* user) {
  auto* walk = static_cast<Walk*>(user);
  walk->cells.emplace_back(tessel_point_v(p), tessel_point_h(p));
  if (walk->stop_after >= 0 && static_cast<int>(walk->cells.size()) == walk->stop_after) return -7;
  return TESSEL_OK;
}

// The longer axis advances one cell at a time and the other is rounded to the nearest. From (0, 0)
// to (2, 5) the row at column i is i * 2 / 5: 0.4, 0.8, 1.2, 1.6, 2 become 0, 1, 1, 2, 2. A half
// moves away from the start, as in (4, 1), where row 2 gives 0.5 and column 1. A line of zero
// length is the exception to leaving out the start: it reports its single point once.
TEST(RasterConventions, InterpolationVisitsTheLineWithoutItsStart) {
  using Cells = std::vector<std::pair<int, int>>;
  struct Case {
    TesselPoint from, to;
    Cells expected;
  };
  const Case cases[] = {
      {tessel_point_make(0, 0), tessel_point_make(0, 3), {{0, 1}, {0, 2}, {0, 3}}},
      {tessel_point_make(0, 0), tessel_point_make(1, 1), {{1, 1}}},
      {tessel_point_make(0, 0), tessel_point_make(2, 5), {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {tessel_point_make(0, 0), tessel_point_make(0, 0), {{0, 0}}},
      {tessel_point_make(0, 0), tessel_point_make(-2, -5), {{0, -1}, {-1, -2}, {-1, -3}, {-2, -4}, {-2, -5}}},
      {tessel_point_make(0, 0), tessel_point_make(3, 0), {{1, 0}, {2, 0}, {3, 0}}},
      {tessel_point_make(0, 0), tessel_point_make(4, 1), {{1, 0}, {2, 1}, {3, 1}, {4, 1}}},
  };
  for (const Case& c : cases) {
    Walk walk;
    EXPECT_EQ(tessel_interpolate_points(c.from, c.to, record, &walk), TESSEL_OK);
    EXPECT_EQ(walk.cells, c.expected);
  }
  // The widest line the packed points allow, stopped after its first cells.
  Walk wide;
  wide.stop_after = 3;
  // The row difference is 2^32 - 1, which overflows 32-bit arithmetic, so the walk has to compute
  // in 64 bits. The minimum is written as -2147483647 - 1 because 2147483648 does not fit an int.
  EXPECT_EQ(tessel_interpolate_points(tessel_point_make(-2147483647 - 1, -2147483647 - 1),
                                      tessel_point_make(2147483647, 2147483647 - 2), record, &wide),
            -7);
  ASSERT_EQ(wide.cells.size(), 3u);
  EXPECT_EQ(wide.cells[0], (std::pair<int, int>{-2147483647, -2147483647}));
  Walk stopped;
  stopped.stop_after = 2;
  EXPECT_EQ(tessel_interpolate_points(tessel_point_make(0, 0), tessel_point_make(0, 9), record, &stopped), -7);
  EXPECT_EQ(stopped.cells.size(), 2u);
  EXPECT_EQ(tessel_interpolate_points(0, 1, nullptr, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
}

// Depth, channel count and mode are judged together, not one by one: depth 4 passes for indexed
// with one channel but fails for monochrome, and fails for indexed with two channels. At depth 8,
// RGB may carry 16 channels but not 17, and mode 8 is out of range.
TEST(RasterConventions, DocumentValidityRule) {
  struct Case {
    std::int32_t depth, channels, mode;
    int valid;
  };
  const Case cases[] = {
      {4, 1, TESSEL_MODE_MONOCHROME, 0}, {4, 1, TESSEL_MODE_INDEXED, 1}, {1, 2, TESSEL_MODE_HALFTONE, 0},
      {1, 1, TESSEL_MODE_HALFTONE, 1},   {8, 16, TESSEL_MODE_RGB, 1},    {8, 17, TESSEL_MODE_RGB, 0},
      {2, 1, TESSEL_MODE_INDEXED, 0},    {8, 1, 8, 0},                   {4, 2, TESSEL_MODE_INDEXED, 0},
  };
  for (const Case& c : cases) {
    TesselImageDocument d{};
    // A small size that cannot cause a refusal, so each row of the table tests only its depth,
    // channels and mode.
    d.rows = 5;
    d.cols = 5;
    d.depth = c.depth;
    d.channels = c.channels;
    d.mode = c.mode;
    EXPECT_EQ(tessel_image_document_valid_size(&d), c.valid) << c.depth << "/" << c.channels << "/" << c.mode;
  }
  TesselImageDocument d{};
  d.rows = 32768;
  d.cols = 1;
  d.depth = 8;
  d.channels = 1;
  EXPECT_EQ(tessel_image_document_valid_size(&d), 0);
  EXPECT_EQ(tessel_image_document_valid_size(nullptr), 0);
}

TEST(RasterConventions, BufferCommandRecords) {
  TesselBufferCommand record;
  // A non-null filler that is not an array and must never be freed. It shows that initialising
  // clears the slots instead of trusting what was there.
  record.buffers[3] = reinterpret_cast<TesselVMArray*>(&record);
  TesselImageDocument doc{};
  EXPECT_EQ(tessel_buffer_command_init_state(&record, nullptr, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_buffer_command_init_state(&record, &doc, 4), TESSEL_OK);
  EXPECT_EQ(record.document, &doc);
  EXPECT_EQ(record.kind, 4);
  for (TesselVMArray* b : record.buffers) EXPECT_EQ(b, nullptr);
  TesselVMArray* a = nullptr;
  ASSERT_EQ(tessel_vmarray_create(2, 2, 1, &a), TESSEL_OK);
  // The slot takes over ownership, so the array is not freed separately below. The slot must also
  // come back null, or a second call would free the array twice.
  record.buffers[5] = a;
  tessel_vmarray_free_all_channel_buffers(record.buffers);  // ASan reports a leak if it did not free
  EXPECT_EQ(record.buffers[5], nullptr);
  tessel_vmarray_free_all_channel_buffers(nullptr);
}

// The same two bytes 0xFF 0xFE read as -2 signed and 65534 unsigned, so the choice of reader
// matters for values from 0x8000 up.
TEST(RasterFormatServices, BigEndianReadersAndRanges) {
  const std::uint8_t bytes[] = {0xFF, 0xFE, 0x01, 0x02};
  EXPECT_EQ(tessel_read_be_i16_from_bytes(bytes), -2);
  EXPECT_EQ(tessel_read_be16_from_bytes(bytes), 65534u);
  EXPECT_EQ(tessel_read_be24_from_bytes(bytes), 0xFFFE01u);
  EXPECT_EQ(tessel_read_be32_from_bytes(bytes), 0xFFFE0102u);
  // The arguments are offset, length and total. 10 + 5 = 15 ends exactly at the total and passes.
  // An empty range may start at the total but not beyond it.
  EXPECT_EQ(tessel_range_is_inside(10, 5, 15), 1);
  EXPECT_EQ(tessel_range_is_inside(10, 6, 15), 0);
  EXPECT_EQ(tessel_range_is_inside(16, 0, 15), 0);
  EXPECT_EQ(tessel_range_is_inside(15, 0, 15), 1);
  // Adding first would wrap: 1 plus the largest 64-bit value is 0, which looks inside 15. The test
  // has to compare the length with what remains after the offset.
  EXPECT_EQ(tessel_range_is_inside(1, std::numeric_limits<std::uint64_t>::max(), 15), 0);
  EXPECT_EQ(tessel_range_is_inside(std::numeric_limits<std::uint64_t>::max(), 1,
                                   std::numeric_limits<std::uint64_t>::max()),
            0);
}

}  // namespace
