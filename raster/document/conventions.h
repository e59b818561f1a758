#pragma once
// What every operation of the raster engine shares: result codes, display
// modes and the validity rule, packed points and half-open rectangles, small
// integer helpers, the plain 8-bit plane view, the progress hooks and the
// generic command record that swaps a whole set of channel planes.
//
// The engine is a plain function interface over plain, trivially copyable
// records. It keeps no state of its own (apart from the test-only allocation
// hook and the kernel switch), starts no threads and holds no strings.
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------

using TesselError = int;

inline constexpr TesselError TESSEL_OK = 0;
inline constexpr TesselError TESSEL_ERROR_INVALID_ARGUMENT = -1;
inline constexpr TesselError TESSEL_ERROR_ALLOCATION_FAILED = -2;
inline constexpr TesselError TESSEL_ERROR_UNSUPPORTED_FORMAT = -3;
inline constexpr TesselError TESSEL_ERROR_IO = -4;

// ---------------------------------------------------------------------------
// Display modes
// ---------------------------------------------------------------------------

inline constexpr std::int32_t TESSEL_MODE_HALFTONE = 0;      // one channel of 1-bit samples, set bit black
inline constexpr std::int32_t TESSEL_MODE_MONOCHROME = 1;    // grey, 8-bit
inline constexpr std::int32_t TESSEL_MODE_INDEXED = 2;       // colour-table indices in channel 0
inline constexpr std::int32_t TESSEL_MODE_RGB = 3;
inline constexpr std::int32_t TESSEL_MODE_CMYK = 4;
inline constexpr std::int32_t TESSEL_MODE_HSL = 5;
inline constexpr std::int32_t TESSEL_MODE_HSB = 6;
inline constexpr std::int32_t TESSEL_MODE_MULTICHANNEL = 7;  // independent planes

inline constexpr int TESSEL_MAX_CHANNELS = 16;

// The largest document side, and the largest row of a plane in bytes (one page).
inline constexpr std::int32_t TESSEL_MAX_SIDE = 32767;
inline constexpr std::int32_t TESSEL_PAGE_BYTES = 30720;

// ---------------------------------------------------------------------------
// Points and rectangles
// ---------------------------------------------------------------------------

// One 64-bit value packing two signed 32-bit coordinates: v (the row) in the
// low 32 bits, h (the column) in the high 32 bits.
using TesselPoint = std::uint64_t;

// A rectangle is two points, top_left then bottom_right, half-open: it covers
// rows top_left.v .. bottom_right.v - 1 and columns top_left.h .. bottom_right.h - 1.
struct TesselRect {
  TesselPoint top_left;
  TesselPoint bottom_right;
};

constexpr TesselPoint tessel_point_make(std::int32_t v, std::int32_t h) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(h)) << 32) | static_cast<std::uint32_t>(v);
}
constexpr std::int32_t tessel_point_v(TesselPoint p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p & 0xFFFFFFFFu));
}
constexpr std::int32_t tessel_point_h(TesselPoint p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
}
constexpr TesselRect tessel_rect_make(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
  return TesselRect{tessel_point_make(top, left), tessel_point_make(bottom, right)};
}

// ---------------------------------------------------------------------------
// Plane view
// ---------------------------------------------------------------------------

// A non-owning view of one 8-bit plane. Valid when data is non-null,
// width >= 1, height >= 1 and stride >= width.
struct TesselPlane {
  std::uint8_t* data;
  std::int32_t width;   // bytes used per row
  std::int32_t height;  // rows
  std::int32_t stride;  // bytes from one row to the next
};

// ---------------------------------------------------------------------------
// Generic command record
// ---------------------------------------------------------------------------

struct TesselImageDocument;
struct TesselVMArray;

// Serves the operations that swap a whole set of channel planes in and out of
// a document. The planes are owned by the record while they are outside the
// document.
struct TesselBufferCommand {
  TesselImageDocument* document;  // not owned
  std::int32_t kind;              // chosen by the caller
  TesselVMArray* buffers[TESSEL_MAX_CHANNELS];
};

// ---------------------------------------------------------------------------
// Integer utilities (pure; no validation unless stated)
// ---------------------------------------------------------------------------

std::int32_t tessel_core_min_i32(std::int32_t a, std::int32_t b);
std::int32_t tessel_core_max_i32(std::int32_t a, std::int32_t b);
// 1 with a * b stored through out; 0 (out untouched) when out is null or the
// product overflows 64 bits.
int tessel_core_mul_size(std::uint64_t a, std::uint64_t b, std::uint64_t* out);
// floor(a / 2^shift) with the shift taken modulo 64, without relying on the
// platform's shift of negative numbers.
std::int64_t tessel_core_asr_i64(std::int64_t a, std::uint32_t shift);
std::int32_t tessel_clamp_u8_i32(std::int32_t v);
std::uint8_t* tessel_core_plane_row_ptr(TesselPlane view, std::int32_t row);
const std::uint8_t* tessel_core_plane_const_row_ptr(TesselPlane view, std::int32_t row);
int tessel_core_plane_is_valid(const TesselPlane* view);
int tessel_core_rect_is_valid_for_plane(TesselPoint top_left, TesselPoint bottom_right, const TesselPlane* view);
int tessel_core_display_mode_is_valid(std::uint32_t mode);
int tessel_resize_method_is_valid(std::uint32_t method);
int tessel_resize_placement_is_valid(std::uint32_t placement);

// ---------------------------------------------------------------------------
// Points and rectangles
// ---------------------------------------------------------------------------

int tessel_rect_is_empty(TesselPoint top_left, TesselPoint bottom_right);
std::int32_t tessel_rect_height(TesselPoint top_left, TesselPoint bottom_right);
// tessel_rect_width lives with the byte-order helpers (format_services.h).
int tessel_rect_is_valid_for_document(TesselPoint top_left, TesselPoint bottom_right,
                                      const TesselImageDocument* document);
TesselRect tessel_rect_clamped(TesselPoint top_left, TesselPoint bottom_right, std::int32_t max_h,
                               std::int32_t max_v);

// Visits the cells of a digital line from `from` to `to`, not `from` itself.
// Returns -1 for a null visit, else the first non-zero code visit returns,
// else visit's code for `to`.
using TesselPointVisitor = TesselError (*)(TesselPoint point, void* user);
TesselError tessel_interpolate_points(TesselPoint from, TesselPoint to, TesselPointVisitor visit, void* user);

// ---------------------------------------------------------------------------
// Host hooks: long operations call these so that a host can later show
// progress. They do nothing.
// ---------------------------------------------------------------------------

void tessel_core_update_progress(std::int64_t done, std::int64_t total);
void tessel_core_move_hands();
void tessel_core_start_task();
void tessel_core_finish_task();

// ---------------------------------------------------------------------------
// Command records
// ---------------------------------------------------------------------------

TesselError tessel_buffer_command_init_state(TesselBufferCommand* record, TesselImageDocument* document,
                                             std::int32_t kind);
// Frees each of the 16 planes of a buffer set (null entries allowed) and nulls them.
void tessel_vmarray_free_all_channel_buffers(TesselVMArray** buffers);
