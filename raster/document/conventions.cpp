/*
 * Implements the arithmetic and geometry rules the raster operations lean on: overflow-checked and
 * sign-safe integer math, row addressing, rectangle tests and clamping, and a line walk that
 * reports its cells through a callback. Both containment checks end in one shared test, so planes
 * and documents agree on what lies inside. That test accepts empty rectangles, so a caller that
 * needs pixels must also ask tessel_rect_is_empty. The last functions prepare a command record
 * with no planes and release a full set of planes. No state is kept between calls.
 */
#include "raster/document/conventions.h"

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

std::int32_t tessel_core_min_i32(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
std::int32_t tessel_core_max_i32(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

int tessel_core_mul_size(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
  if (!out) return 0;
  std::uint64_t product = 0;
  // The product goes to a local first, because the builtin stores the wrapped value even when it
  // reports an overflow.
  if (__builtin_mul_overflow(a, b, &product)) return 0;
  *out = product;
  return 1;
}

std::int64_t tessel_core_asr_i64(std::int64_t a, std::uint32_t shift) {
  // Shifting a 64-bit value by 64 or more is undefined, so the count is reduced first; 64 acts as
  // 0.
  shift &= 63u;
  if (a >= 0) return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) >> shift);
  // -((2^shift - 1 - a) >> shift), all on unsigned values: for a < 0 the
  // numerator 2^shift - 1 + |a| fits in 64 bits unsigned.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(a);
  // For a = -5 and shift = 1 the magnitude is 5, the numerator 1 + 5 = 6, and 6 >> 1 = 3 gives -3,
  // the floor of -2.5.
  const std::uint64_t numerator = ((std::uint64_t{1} << shift) - 1) + magnitude;
  // Negated as unsigned: the quotient of INT64_MIN by 1 is 2^63 itself.
  return static_cast<std::int64_t>(std::uint64_t{0} - (numerator >> shift));
}

std::int32_t tessel_clamp_u8_i32(std::int32_t v) { return v < 0 ? 0 : (v >= 255 ? 255 : v); }

// The stride is widened before the multiplication, so a large plane does not overflow 32 bits. The
// row is not checked against the height.
std::uint8_t* tessel_core_plane_row_ptr(TesselPlane view, std::int32_t row) {
  return view.data + static_cast<std::ptrdiff_t>(view.stride) * row;
}

const std::uint8_t* tessel_core_plane_const_row_ptr(TesselPlane view, std::int32_t row) {
  return view.data + static_cast<std::ptrdiff_t>(view.stride) * row;
}

int tessel_core_plane_is_valid(const TesselPlane* view) {
  return view && view->data && view->width >= 1 && view->height >= 1 && view->stride >= view->width;
}

namespace {

// The bottom and right edges are exclusive, so they may equal the height and width. Note that the
// height comes before the width in the arguments.
int rect_inside(TesselPoint top_left, TesselPoint bottom_right, std::int32_t height, std::int32_t width) {
  const std::int32_t top = tessel_point_v(top_left), left = tessel_point_h(top_left);
  const std::int32_t bottom = tessel_point_v(bottom_right), right = tessel_point_h(bottom_right);
  return top >= 0 && left >= 0 && bottom >= top && right >= left && bottom <= height && right <= width;
}

}  // namespace

int tessel_core_rect_is_valid_for_plane(TesselPoint top_left, TesselPoint bottom_right, const TesselPlane* view) {
  if (!view) return 0;
  return rect_inside(top_left, bottom_right, view->height, view->width);
}

// The argument is unsigned, so a negative mode cast by the caller becomes a huge number and fails
// this single comparison.
int tessel_core_display_mode_is_valid(std::uint32_t mode) { return mode <= 7 ? 1 : 0; }
int tessel_resize_method_is_valid(std::uint32_t method) { return method <= 2 ? 1 : 0; }
int tessel_resize_placement_is_valid(std::uint32_t placement) { return placement >= 1 && placement <= 3 ? 1 : 0; }

int tessel_rect_is_empty(TesselPoint top_left, TesselPoint bottom_right) {
  return (tessel_point_h(top_left) >= tessel_point_h(bottom_right) ||
          tessel_point_v(top_left) >= tessel_point_v(bottom_right))
             ? 1
             : 0;
}

// The subtraction is done unsigned to avoid signed overflow; an inverted rectangle gives a
// negative height.
std::int32_t tessel_rect_height(TesselPoint top_left, TesselPoint bottom_right) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(tessel_point_v(bottom_right)) -
                                   static_cast<std::uint32_t>(tessel_point_v(top_left)));
}

int tessel_rect_is_valid_for_document(TesselPoint top_left, TesselPoint bottom_right,
                                      const TesselImageDocument* document) {
  if (!document) return 0;
  return rect_inside(top_left, bottom_right, document->rows, document->cols);
}

// The first corner is clamped, then the second is kept at or after it, so the result is never
// inverted. With max_v = 10, rows 5..20 become 5..10, and rows 12..20 become the empty 10..10.
TesselRect tessel_rect_clamped(TesselPoint top_left, TesselPoint bottom_right, std::int32_t max_h,
                               std::int32_t max_v) {
  auto clamp = [](std::int32_t x, std::int32_t lo, std::int32_t hi) { return x < lo ? lo : (x > hi ? hi : x); };
  const std::int32_t top = clamp(tessel_point_v(top_left), 0, max_v);
  const std::int32_t left = clamp(tessel_point_h(top_left), 0, max_h);
  const std::int32_t bottom = tessel_core_max_i32(top, tessel_core_min_i32(tessel_point_v(bottom_right), max_v));
  const std::int32_t right = tessel_core_max_i32(left, tessel_core_min_i32(tessel_point_h(bottom_right), max_h));
  return tessel_rect_make(top, left, bottom, right);
}

namespace {

// trunc((k * d + r) / n) with r = floor(n / 2) carrying the sign of d. The
// product of two 33-bit spans needs more than 64 bits.
std::int64_t minor_offset(std::int64_t k, std::int64_t d, std::int64_t n) {
  // Half the divisor is added with the sign of d, so ties round away from zero in both directions:
  // k = 1, n = 4 gives 1 for d = 2 and -1 for d = -2.
  const std::int64_t half = n / 2;
  const __int128 r = d < 0 ? -half : half;
  return static_cast<std::int64_t>((static_cast<__int128>(k) * d + r) / n);  // truncates towards zero
}

}  // namespace

// The longer axis advances one cell at a time and the other is rounded to match. From (v 0, h 0)
// to (v 2, h 5), columns 1 to 4 get rows 0, 1, 1, 2, and then the end point itself is visited.
TesselError tessel_interpolate_points(TesselPoint from, TesselPoint to, TesselPointVisitor visit, void* user) {
  if (!visit) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t fh = tessel_point_h(from), fv = tessel_point_v(from);
  const std::int64_t dh = static_cast<std::int64_t>(tessel_point_h(to)) - fh;
  const std::int64_t dv = static_cast<std::int64_t>(tessel_point_v(to)) - fv;
  const std::int64_t nh = dh < 0 ? -dh : dh, nv = dv < 0 ? -dv : dv;
  if (nh >= 2 && nh >= nv) {
    for (std::int64_t k = 1; k <= nh - 1; ++k) {
      const std::int64_t h = dh < 0 ? fh - k : fh + k;
      const std::int64_t v = fv + minor_offset(k, dv, nh);
      const TesselError code =
          visit(tessel_point_make(static_cast<std::int32_t>(v), static_cast<std::int32_t>(h)), user);
      if (code != TESSEL_OK) return code;
    }
  } else if (nv >= 2) {
    for (std::int64_t k = 1; k <= nv - 1; ++k) {
      const std::int64_t v = dv < 0 ? fv - k : fv + k;
      const std::int64_t h = fh + minor_offset(k, dh, nv);
      const TesselError code =
          visit(tessel_point_make(static_cast<std::int32_t>(v), static_cast<std::int32_t>(h)), user);
      if (code != TESSEL_OK) return code;
    }
  }
  // The end point is passed on unrounded, and it is visited once even when both points are equal.
  return visit(to, user);
}

void tessel_core_update_progress(std::int64_t, std::int64_t) {}
void tessel_core_move_hands() {}
void tessel_core_start_task() {}
void tessel_core_finish_task() {}

TesselError tessel_buffer_command_init_state(TesselBufferCommand* record, TesselImageDocument* document,
                                             std::int32_t kind) {
  if (!record || !document) return TESSEL_ERROR_INVALID_ARGUMENT;
  record->document = document;
  record->kind = kind;
  // Old pointers are overwritten, not freed, so a record that still owns planes must be emptied
  // before it is initialised again.
  for (auto& buffer : record->buffers) buffer = nullptr;
  return TESSEL_OK;
}

void tessel_vmarray_free_all_channel_buffers(TesselVMArray** buffers) {
  if (!buffers) return;
  for (int i = 0; i < TESSEL_MAX_CHANNELS; ++i) buffers[i] = tessel_vmarray_free(buffers[i]);
}
