/*
 * Creates, copies, fills, flips and transposes byte planes whose rows lie row_stride bytes apart
 * in one block, with pixels in only the first row_bytes of each row. The rectangle functions turn
 * their two points into a half-open Bounds, check it against the plane, and only then hand whole
 * row spans to the kernels from tessel_plane_kernels(). The functions ending in _new create a
 * plane, fill it through the matching plain function and pass ownership out, leaving the out
 * pointer null on failure. Halftone planes use the same storage with eight pixels to a byte, so
 * their functions take the pixel width as well and work bit by bit.
 */
#include "raster/document/vmarray.h"

#include "raster/document/alloc.h"
#include "raster/document/format_services.h"
#include "raster/document/plane_kernels.h"

namespace {

// Does no range check, so callers validate the row first. The stride is widened before the
// multiplication because the offset of a late row in a large plane can exceed 32 bits.
inline std::uint8_t* row_ptr(const TesselVMArray* a, std::int32_t row) {
  return a->data + static_cast<std::ptrdiff_t>(a->row_stride) * row;
}

// A plane counts as usable only with both the struct and its data present.
inline bool has_data(const TesselVMArray* a) { return a && a->data; }

// Top and left are inside the rectangle, bottom and right just past it, so the size is a plain
// difference: left 2 and right 5 cover columns 2, 3 and 4.
struct Bounds {
  std::int32_t top, left, bottom, right;
};

inline Bounds bounds_of(TesselPoint top_left, TesselPoint bottom_right) {
  return {tessel_point_v(top_left), tessel_point_h(top_left), tessel_point_v(bottom_right),
          tessel_point_h(bottom_right)};
}

// Empty rectangles pass, since bottom may equal top and right may equal left. The right edge is
// held to row_bytes and not to row_stride, which keeps the padding at the end of each row out of
// reach.
inline bool rect_valid(const TesselVMArray* a, const Bounds& b) {
  return has_data(a) && b.top >= 0 && b.left >= 0 && b.bottom >= b.top && b.right >= b.left && b.bottom <= a->rows &&
         b.right <= a->row_bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and access
// ---------------------------------------------------------------------------

std::int32_t tessel_vmarray_blocks_per_page_for_size(std::uint32_t row_bytes) {
  // A result of 0 means the size is out of range. tessel_vmarray_create divides by the result, so
  // it tests the same range before calling.
  if (row_bytes < 1 || row_bytes > static_cast<std::uint32_t>(TESSEL_PAGE_BYTES)) return 0;
  // Odd rows get any page fraction; rows of a multiple of 2 or 4 bytes keep a
  // stride of that multiple.
  std::uint32_t base = 0, q = 0;
  // The three bases are the same 30720 bytes counted in units of 1, 2 and 4 bytes, and q is the
  // row length in that unit.
  if (row_bytes % 2 == 1) {
    base = 30720;
    q = row_bytes;
  } else if (row_bytes % 4 == 2) {
    base = 15360;
    q = row_bytes / 2;
  } else {
    base = 7680;
    q = row_bytes / 4;
  }
  // Starts from the most rows that fit and steps down to a divisor of base, so that each block is
  // a whole number of units and still holds a row. For 100 bytes, q is 25 and n starts at 307; the
  // next divisor of 7680 below it is 256, giving blocks of 30 units or 120 bytes. The search stops
  // at 1 at the latest.
  std::uint32_t n = base / q;
  while (base % n != 0) --n;
  return static_cast<std::int32_t>(n);
}

// On success the caller owns the plane and releases it with tessel_vmarray_free. Zero rows or zero
// width is an invalid argument here, which is why the _new functions cannot return an empty plane.
TesselError tessel_vmarray_create(std::int32_t rows, std::int32_t row_bytes, std::int32_t interleave,
                                  TesselVMArray** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (rows <= 0 || interleave <= 0 || row_bytes < 1 || row_bytes > TESSEL_PAGE_BYTES) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t blocks = tessel_vmarray_blocks_per_page_for_size(static_cast<std::uint32_t>(row_bytes));
  // The stride is the page divided evenly among its blocks, so it may be longer than row_bytes.
  // Code that walks rows must step by row_stride.
  const std::int32_t stride = TESSEL_PAGE_BYTES / blocks;
  std::uint64_t size = 0;
  // The product is formed in 64 bits and held to PTRDIFF_MAX, so that each row offset computed by
  // row_ptr is representable as a pointer difference.
  if (!tessel_core_mul_size(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(stride), &size) ||
      size > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  auto* array = tessel_mem_new_zeroed<TesselVMArray>();
  if (!array) return TESSEL_ERROR_ALLOCATION_FAILED;
  array->data = static_cast<std::uint8_t*>(tessel_mem_calloc(1, static_cast<std::size_t>(size)));
  if (!array->data) {
    // The struct is already allocated at this point and would leak if only the error were
    // returned.
    tessel_mem_free(array);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  array->rows = rows;
  array->row_bytes = row_bytes;
  array->row_stride = stride;
  array->blocks_per_page = blocks;
  // Recorded for the plane's users and for tessel_vmarray_clone; it has no influence on the layout
  // chosen above.
  array->interleave = interleave;
  *out = array;
  return TESSEL_OK;
}

// Accepts null and returns null, so a caller can release a plane and clear its pointer in one
// assignment.
TesselVMArray* tessel_vmarray_free(TesselVMArray* array) {
  if (array) {
    tessel_mem_free(array->data);
    tessel_mem_free(array);
  }
  return nullptr;
}

void tessel_free_bytes(void* bytes) { tessel_mem_free(bytes); }

// Returns the start of first_row; last_row serves only for the range check. Both ends are
// inclusive, so last_row must be below rows, and later rows follow at row_stride.
std::uint8_t* tessel_vmarray_need_ptr(TesselVMArray* array, std::int32_t first_row, std::int32_t last_row) {
  if (!has_data(array) || first_row < 0 || first_row > last_row || last_row >= array->rows) return nullptr;
  return row_ptr(array, first_row);
}

// The rows stay in memory for the life of the plane, so there is nothing to release or write back.
void tessel_vmarray_done_with_ptr(TesselVMArray*, std::int32_t, std::int32_t) {}

std::int32_t tessel_image_document_logical_size(std::int32_t cols, std::int32_t depth) {
  // One-bit rows are padded to an even number of bytes: 16 columns give 31 >> 3 = 3, cut to 2, and
  // 17 columns give 32 >> 3 = 4. The sum is unsigned so that a width near the 32-bit limit does
  // not overflow a signed value. Other depths return cols unchanged.
  if (depth == 1) return static_cast<std::int32_t>((static_cast<std::uint32_t>(cols) + 15u) >> 3) & ~1;
  return cols;
}

// The result borrows the plane's data and must not be used after the plane is freed. A null plane
// gives an empty view.
TesselPlane tessel_vmarray_plane8(const TesselVMArray* array) {
  if (!array) return TesselPlane{nullptr, 0, 0, 0};
  return TesselPlane{array->data, array->row_bytes, array->rows, array->row_stride};
}

// ---------------------------------------------------------------------------
// Rectangles of 8-bit planes
// ---------------------------------------------------------------------------

int tessel_vmarray_rect_is_valid(const TesselVMArray* array, TesselPoint top_left, TesselPoint bottom_right) {
  return rect_valid(array, bounds_of(top_left, bottom_right)) ? 1 : 0;
}

// The destination must have exactly the rectangle's size; source row b.top lands in its row 0 and
// column b.left in its column 0.
TesselError tessel_vmarray_copy_u8_rect(const TesselVMArray* source, TesselVMArray* destination,
                                        TesselPoint top_left, TesselPoint bottom_right) {
  const Bounds b = bounds_of(top_left, bottom_right);
  if (!rect_valid(source, b) || !has_data(destination) || destination->rows != b.bottom - b.top ||
      destination->row_bytes != b.right - b.left) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselPlaneKernels* k = tessel_plane_kernels();
  const std::size_t width = static_cast<std::size_t>(b.right - b.left);
  for (std::int32_t r = b.top; r < b.bottom; ++r) k->copy(row_ptr(destination, r - b.top), row_ptr(source, r) + b.left, width);
  return TESSEL_OK;
}

TesselError tessel_vmarray_copy_u8_rect_new(const TesselVMArray* source, TesselPoint top_left,
                                            TesselPoint bottom_right, std::int32_t interleave, TesselVMArray** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  const Bounds b = bounds_of(top_left, bottom_right);
  // An empty rectangle passes this test but is then refused by tessel_vmarray_create, so it too
  // ends as an invalid argument.
  if (interleave <= 0 || !rect_valid(source, b)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* made = nullptr;
  const TesselError code = tessel_vmarray_create(b.bottom - b.top, b.right - b.left, interleave, &made);
  if (code != TESSEL_OK) return code;
  if (tessel_vmarray_copy_u8_rect(source, made, top_left, bottom_right) != TESSEL_OK) {
    tessel_vmarray_free(made);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out = made;
  return TESSEL_OK;
}

// Only the low eight bits of value are stored: 256 writes 0 and -1 writes 255. An empty rectangle
// succeeds without writing.
TesselError tessel_vmarray_set_u8_rect(TesselVMArray* array, TesselPoint top_left, TesselPoint bottom_right,
                                       std::int32_t value) {
  const Bounds b = bounds_of(top_left, bottom_right);
  if (!rect_valid(array, b)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPlaneKernels* k = tessel_plane_kernels();
  const std::size_t width = static_cast<std::size_t>(b.right - b.left);
  for (std::int32_t r = b.top; r < b.bottom; ++r) k->fill(row_ptr(array, r) + b.left, static_cast<std::uint8_t>(value), width);
  return TESSEL_OK;
}

TesselError tessel_vmarray_move_u8_rect(const TesselVMArray* source, TesselVMArray* destination,
                                        TesselPoint source_top_left, TesselPoint source_bottom_right,
                                        TesselPoint destination_top_left, TesselPoint destination_bottom_right) {
  const Bounds s = bounds_of(source_top_left, source_bottom_right);
  const Bounds d = bounds_of(destination_top_left, destination_bottom_right);
  // Both rectangles must have the same size, since nothing is scaled or clipped.
  if (!rect_valid(source, s) || !rect_valid(destination, d) || s.right - s.left != d.right - d.left ||
      s.bottom - s.top != d.bottom - d.top) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The rows go through move and not copy because, within one plane and with equal tops, the
  // source and destination spans of a row can overlap.
  const TesselPlaneKernels* k = tessel_plane_kernels();
  const std::size_t width = static_cast<std::size_t>(s.right - s.left);
  const std::int32_t height = s.bottom - s.top;
  // Rows go top to bottom, except within one plane when the destination lies
  // below the source: then bottom to top, so no row is read after it was
  // overwritten.
  if (source == destination && d.top > s.top) {
    // Moving rows 0 to 2 down by one writes row 3, then row 2, then row 1, each from a row that
    // still holds its old bytes. The test decrements i before the body, so i runs from height - 1
    // down to 0.
    for (std::int32_t i = height; i-- > 0;) k->move(row_ptr(destination, d.top + i) + d.left, row_ptr(source, s.top + i) + s.left, width);
  } else {
    for (std::int32_t i = 0; i < height; ++i) k->move(row_ptr(destination, d.top + i) + d.left, row_ptr(source, s.top + i) + s.left, width);
  }
  return TESSEL_OK;
}

int tessel_vmarray_rect_has_byte_at_least(const TesselVMArray* array, TesselPoint top_left,
                                          TesselPoint bottom_right, std::uint32_t threshold) {
  const Bounds b = bounds_of(top_left, bottom_right);
  // An invalid or empty rectangle and a threshold no byte can reach give the same 0 as a search
  // without a match. Threshold 0 matches any non-empty valid rectangle.
  if (!rect_valid(array, b) || b.bottom == b.top || b.right == b.left || threshold > 255) return 0;
  for (std::int32_t r = b.top; r < b.bottom; ++r) {
    const std::uint8_t* p = row_ptr(array, r);
    for (std::int32_t c = b.left; c < b.right; ++c) {
      if (p[c] >= threshold) return 1;
    }
  }
  return 0;
}

// Shrinks rect, which is both input and output, to the smallest rectangle around its nonzero
// bytes. If all bytes are zero, both points become (0, 0) and the call still succeeds; on an error
// rect is left as it was.
TesselError tessel_vmarray_find_inner_bounds(const TesselVMArray* array, TesselPoint* rect) {
  if (!array || !rect) return TESSEL_ERROR_INVALID_ARGUMENT;
  const Bounds b = bounds_of(rect[0], rect[1]);
  if (!rect_valid(array, b)) return TESSEL_ERROR_INVALID_ARGUMENT;
  bool found = false;
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  for (std::int32_t r = b.top; r < b.bottom; ++r) {
    const std::uint8_t* p = row_ptr(array, r);
    std::int32_t first = b.left;
    while (first < b.right && p[first] == 0) ++first;
    // A row of zeros changes no edge, so blank rows between marked ones stay inside the result.
    if (first == b.right) continue;
    // Needs no lower limit: p[first] is known to be nonzero, so the backward scan stops there at
    // the latest.
    std::int32_t last = b.right - 1;
    while (p[last] == 0) --last;
    if (!found) {
      found = true;
      top = r;
      left = first;
      right = last + 1;
    } else {
      // Left can only shrink and right only grow. With nonzero bytes at columns 3 to 7 in one row
      // and 5 to 9 in the next, the result is left 3 and right 10.
      left = first < left ? first : left;
      right = last + 1 > right ? last + 1 : right;
    }
    // Rows are visited downward, so the last marked row sets the bottom edge, one past itself.
    bottom = r + 1;
  }
  rect[0] = tessel_point_make(top, left);
  rect[1] = tessel_point_make(bottom, right);
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Whole planes
// ---------------------------------------------------------------------------

TesselError tessel_vmarray_copy_all_u8(const TesselVMArray* source, TesselVMArray* destination) {
  if (!has_data(source) || !has_data(destination) || source->rows != destination->rows ||
      source->row_bytes != destination->row_bytes) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (source == destination) return TESSEL_OK;
  const TesselPlaneKernels* k = tessel_plane_kernels();
  const std::size_t width = static_cast<std::size_t>(source->row_bytes);
  // Copies row by row and only row_bytes of each, so the two planes may differ in stride and the
  // destination's padding keeps its bytes.
  for (std::int32_t r = 0; r < source->rows; ++r) k->copy(row_ptr(destination, r), row_ptr(source, r), width);
  return TESSEL_OK;
}

TesselError tessel_vmarray_copy_all_u8_new(const TesselVMArray* source, std::int32_t interleave,
                                           TesselVMArray** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!has_data(source) || interleave <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* made = nullptr;
  TesselError code = tessel_vmarray_create(source->rows, source->row_bytes, interleave, &made);
  if (code != TESSEL_OK) return code;
  code = tessel_vmarray_copy_all_u8(source, made);
  if (code != TESSEL_OK) {
    tessel_vmarray_free(made);
    return code;
  }
  *out = made;
  return TESSEL_OK;
}

TesselError tessel_vmarray_clone(const TesselVMArray* source, TesselVMArray** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  // Cloning a null plane succeeds and yields null, so optional planes need no test by the caller.
  // A plane that exists without data is an error instead, raised by the function below.
  if (!source) return TESSEL_OK;
  return tessel_vmarray_copy_all_u8_new(source, source->interleave, out);
}

// Does nothing, and reports nothing, for a missing plane. The value is cut to eight bits as in
// tessel_vmarray_set_u8_rect.
void tessel_vmarray_set_u8(TesselVMArray* array, std::int32_t value) {
  if (!has_data(array)) return;
  const TesselPlaneKernels* k = tessel_plane_kernels();
  const std::size_t width = static_cast<std::size_t>(array->row_bytes);
  for (std::int32_t r = 0; r < array->rows; ++r) k->fill(row_ptr(array, r), static_cast<std::uint8_t>(value), width);
}

// Packs the rows without padding, so size must be exactly rows * row_bytes: 3 rows of 5 bytes need
// 15, and row 2 starts at buffer offset 10.
TesselError tessel_vmarray_copy_bytes(const TesselVMArray* array, std::uint8_t* buffer, std::int32_t size) {
  if (!has_data(array) || !buffer) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint64_t expected = 0;
  if (!tessel_core_mul_size(static_cast<std::uint64_t>(array->rows), static_cast<std::uint64_t>(array->row_bytes),
                            &expected) ||
      size < 0 || static_cast<std::uint64_t>(size) != expected) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselPlaneKernels* k = tessel_plane_kernels();
  const std::size_t width = static_cast<std::size_t>(array->row_bytes);
  for (std::int32_t r = 0; r < array->rows; ++r) k->copy(buffer + width * static_cast<std::size_t>(r), row_ptr(array, r), width);
  return TESSEL_OK;
}

namespace {

void reverse_in_place(std::uint8_t* p, std::size_t n) {
  // Here j is one past the unswapped part. With n = 5 the pairs 0 and 4, then 1 and 3 are
  // exchanged and the middle byte stays; the form i + 1 < j also handles n = 0, where n - 1 would
  // wrap around.
  for (std::size_t i = 0, j = n; i + 1 < j; ++i) {
    --j;
    const std::uint8_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

}  // namespace

TesselError tessel_vmarray_flip_u8(const TesselVMArray* source, TesselVMArray* destination, int horizontal,
                                   bool vertical) {
  if (!has_data(source) || !has_data(destination) || source->rows != destination->rows ||
      source->row_bytes != destination->row_bytes) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t rows = source->rows;
  const std::size_t width = static_cast<std::size_t>(source->row_bytes);
  // A row of one byte reads the same both ways, so it takes the plain path.
  const bool reverse = horizontal && width > 1;
  if (source == destination) {
    // In place: exchange rows pairwise (a plain row-by-row walk would read
    // rows it had already overwritten).
    if (vertical) {
      // With an odd number of rows the indexes meet at the middle row, which stays in place.
      for (std::int32_t i = 0, j = rows - 1; i < j; ++i, --j) {
        std::uint8_t* a = row_ptr(destination, i);
        std::uint8_t* b = row_ptr(destination, j);
        for (std::size_t c = 0; c < width; ++c) {
          const std::uint8_t t = a[c];
          a[c] = b[c];
          b[c] = t;
        }
      }
    }
    // Runs after the row exchange and works inside single rows, so asking for both flips gives a
    // half turn.
    if (reverse) {
      for (std::int32_t i = 0; i < rows; ++i) reverse_in_place(row_ptr(destination, i), width);
    }
    return TESSEL_OK;
  }
  const TesselPlaneKernels* k = tessel_plane_kernels();
  for (std::int32_t i = 0; i < rows; ++i) {
    // The destination is filled from the top while the source row is mirrored: of 5 rows,
    // destination row 0 reads source row 4.
    const std::uint8_t* from = row_ptr(source, vertical ? rows - 1 - i : i);
    if (reverse) {
      k->reverse_copy(row_ptr(destination, i), from, width);
    } else {
      k->copy(row_ptr(destination, i), from, width);
    }
  }
  return TESSEL_OK;
}

TesselError tessel_vmarray_flip_u8_new(const TesselVMArray* source, std::int32_t interleave, int horizontal,
                                       bool vertical, TesselVMArray** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!has_data(source) || interleave <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* made = nullptr;
  const TesselError code = tessel_vmarray_create(source->rows, source->row_bytes, interleave, &made);
  if (code != TESSEL_OK) return code;
  if (tessel_vmarray_flip_u8(source, made, horizontal, vertical) != TESSEL_OK) {
    tessel_vmarray_free(made);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out = made;
  return TESSEL_OK;
}

// Shares its checks and kernel with the banded form, passing a null runner.
TesselError tessel_vmarray_transpose_u8(const TesselVMArray* source, TesselVMArray* destination,
                                        bool reverse_rows, bool reverse_columns) {
  return tessel_vmarray_transpose_banded_u8(source, destination, reverse_rows, reverse_columns, nullptr);
}

// Destination byte (i, j) comes from source row j, column i. Reversing rows counts j from the last
// source row, and reversing columns counts i from the last source column, so rows alone gives a
// clockwise quarter turn and columns alone a counterclockwise one.
TesselError tessel_vmarray_transpose_banded_u8(const TesselVMArray* source, TesselVMArray* destination,
                                               bool reverse_rows, bool reverse_columns,
                                               const TesselBandRunner* runner) {
  // A transpose cannot run in place: the destination is read column-wise
  // from rows it would already have overwritten.
  if (!has_data(source) || !has_data(destination) || source == destination ||
      destination->row_bytes != source->rows || destination->rows != source->row_bytes) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::uint8_t* src = source->data;
  std::ptrdiff_t src_stride = source->row_stride;
  if (reverse_rows) {
    // Starting at the last row with a negated stride makes the kernel walk the source upward, with
    // no special case inside it.
    src += static_cast<std::ptrdiff_t>(source->rows - 1) * src_stride;
    src_stride = -src_stride;
  }
  std::uint8_t* dst = destination->data;
  std::ptrdiff_t dst_stride = destination->row_stride;
  if (reverse_columns) {
    // Source column 0 now lands in the last destination row, which has the same effect as reading
    // the columns from the right.
    dst += static_cast<std::ptrdiff_t>(destination->rows - 1) * dst_stride;
    dst_stride = -dst_stride;
  }
  // The destination's rows are the source's columns: a transpose only moves
  // bytes, so any cut of them gives the same plane.
  const TesselPlaneKernels* k = tessel_plane_kernels();
  return tessel_run_row_bands(runner, source->row_bytes, 16, [&](std::int32_t top, std::int32_t bottom) {
    // Source columns top to bottom - 1 fill the destination rows of the same numbers, counted
    // along dst_stride. Bands only read the shared source and write separate rows, so they do not
    // depend on each other's order.
    k->transpose(dst + static_cast<std::ptrdiff_t>(top) * dst_stride, dst_stride, src + top, src_stride,
                 static_cast<std::size_t>(source->rows), static_cast<std::size_t>(bottom - top));
    return TESSEL_OK;
  });
}

// ---------------------------------------------------------------------------
// Halftone (1-bit) planes
// ---------------------------------------------------------------------------

int tessel_halftone_bit_is_set(const TesselVMArray* array, std::int32_t row, std::int32_t column) {
  // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right by 7 - 2 = 5. Row
  // and column are not checked, so callers must stay within the plane.
  return (row_ptr(array, row)[column >> 3] >> (7 - (column & 7))) & 1;
}

// Rewrites the whole byte to change one bit, keeping the other seven, so two threads must not set
// pixels that share a byte. Column 10 uses mask 0x20 in byte 1.
void tessel_halftone_set_bit(TesselVMArray* array, std::int32_t row, std::int32_t column, bool on) {
  std::uint8_t& byte = row_ptr(array, row)[column >> 3];
  const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (column & 7));
  byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

namespace {

// The shared checks of the two halftone rectangle copies. The source width
// must also fit the source's rows, or the bit reads would leave the plane.
bool halftone_rect_ok(const TesselVMArray* source, const TesselVMArray* destination, const Bounds& b,
                      std::int32_t source_width) {
  if (!has_data(source) || !has_data(destination) || source_width <= 0) return false;
  if (tessel_image_document_logical_size(source_width, 1) > source->row_bytes) return false;
  // The right edge is held to the width in pixels; the padding bits that fill up the last bytes of
  // a row must not be read as pixels.
  return b.top >= 0 && b.left >= 0 && b.bottom >= b.top && b.right >= b.left && b.bottom <= source->rows &&
         b.right <= source_width;
}

}  // namespace

TesselError tessel_vmarray_copy_halftone_rect(const TesselVMArray* source, TesselVMArray* destination,
                                              TesselPoint top_left, TesselPoint bottom_right,
                                              std::int32_t source_width) {
  const Bounds b = bounds_of(top_left, bottom_right);
  // The destination width is compared in padded bytes: a rectangle 20 pixels wide needs rows of
  // exactly 4 bytes.
  if (!halftone_rect_ok(source, destination, b, source_width) || destination->rows != b.bottom - b.top ||
      destination->row_bytes != tessel_image_document_logical_size(b.right - b.left, 1)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Goes bit by bit because b.left need not lie on a byte boundary; with left 3, source bit 3
  // becomes destination bit 0. Padding bits in the destination keep their previous values.
  for (std::int32_t i = 0; i < b.bottom - b.top; ++i) {
    for (std::int32_t j = 0; j < b.right - b.left; ++j) {
      tessel_halftone_set_bit(destination, i, j, tessel_halftone_bit_is_set(source, b.top + i, b.left + j) != 0);
    }
  }
  return TESSEL_OK;
}

TesselError tessel_vmarray_copy_halftone_rect_to_u8(const TesselVMArray* source, TesselVMArray* destination,
                                                    TesselPoint top_left, TesselPoint bottom_right,
                                                    std::int32_t source_width) {
  const Bounds b = bounds_of(top_left, bottom_right);
  // The destination holds one byte for each pixel here, so its row length is the pixel width
  // itself, without padding to even bytes.
  if (!halftone_rect_ok(source, destination, b, source_width) || destination->rows != b.bottom - b.top ||
      destination->row_bytes != b.right - b.left) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t i = 0; i < b.bottom - b.top; ++i) {
    std::uint8_t* out = row_ptr(destination, i);
    for (std::int32_t j = 0; j < b.right - b.left; ++j) {
      // The polarity turns over: a set bit becomes 0 and a clear bit 255, so the source bits 1010
      // become 0, 255, 0, 255.
      out[j] = tessel_halftone_bit_is_set(source, b.top + i, b.left + j) ? 0 : 255;
    }
  }
  return TESSEL_OK;
}

// Follows the same orientation rule as the byte transpose, but both planes must match the given
// pixel sizes exactly, with row lengths in padded bytes. The source cannot be its own destination,
// because rows are cleared before they are filled.
TesselError tessel_vmarray_transpose_halftone(const TesselVMArray* source, TesselVMArray* destination,
                                              std::int32_t source_height, std::int32_t source_width,
                                              bool reverse_rows, bool reverse_columns) {
  if (!has_data(source) || !has_data(destination) || source == destination || source_height <= 0 ||
      source_width <= 0 || source->rows != source_height ||
      source->row_bytes != tessel_image_document_logical_size(source_width, 1) ||
      destination->rows != source_width ||
      destination->row_bytes != tessel_image_document_logical_size(source_height, 1)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t i = 0; i < destination->rows; ++i) {
    std::uint8_t* out = row_ptr(destination, i);
    // The loop below only ORs bits in, so old contents would show through without this; it also
    // leaves the padding bits at 0.
    for (std::int32_t k = 0; k < destination->row_bytes; ++k) out[k] = 0;
    const std::int32_t c = reverse_columns ? destination->rows - 1 - i : i;
    for (std::int32_t j = 0; j < source_height; ++j) {
      const std::int32_t r = reverse_rows ? source_height - 1 - j : j;
      // Source row r supplies pixel j of this destination row: for j = 10 a set bit adds 0x20 to
      // out[1].
      if (tessel_halftone_bit_is_set(source, r, c)) out[j >> 3] = static_cast<std::uint8_t>(out[j >> 3] | (0x80u >> (j & 7)));
    }
  }
  return TESSEL_OK;
}
