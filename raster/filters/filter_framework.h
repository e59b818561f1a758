#pragma once
// The image filters' shared machinery and the neighbourhood filters: plane
// copies, the 3x3 core (blur, sharpen, edges, contour, despeckle and the
// internal passes of facet, diffuse and select fringe), the box filter with
// running column totals, convolution with kernel records and 8BCK blocks,
// motion blur, median and minimum/maximum.
//
// A plane filter reads a rectangle of a source view and writes an H x W
// result at (0,0) of the destination (the box filter: the same rectangle of
// an equal-sized destination). A document wrapper runs the plane filter over
// the same rectangle of every channel of a document; it filters every
// channel into temporaries first and changes the document only when all of
// them succeeded.
#include <cstdint>

#include "raster/document/bands.h"
#include "raster/document/conventions.h"

struct TesselImageDocument;

inline constexpr std::int32_t TESSEL_FILTER_CUSTOM = 4001;
inline constexpr std::int32_t TESSEL_FILTER_OFFSET = 4002;
inline constexpr std::int32_t TESSEL_FILTER_GAUSSIAN_BLUR = 4003;
inline constexpr std::int32_t TESSEL_FILTER_FIND_EDGES = 4004;
inline constexpr std::int32_t TESSEL_FILTER_MAXIMUM = 4005;
inline constexpr std::int32_t TESSEL_FILTER_MINIMUM = 4006;
inline constexpr std::int32_t TESSEL_FILTER_BLUR = 4007;
inline constexpr std::int32_t TESSEL_FILTER_BLUR_MORE = 4008;
inline constexpr std::int32_t TESSEL_FILTER_SHARPEN = 4009;
inline constexpr std::int32_t TESSEL_FILTER_SHARPEN_MORE = 4010;
inline constexpr std::int32_t TESSEL_FILTER_HIGH_PASS = 4011;
inline constexpr std::int32_t TESSEL_FILTER_MEDIAN = 4012;
inline constexpr std::int32_t TESSEL_FILTER_FACET = 4013;
inline constexpr std::int32_t TESSEL_FILTER_MOTION_BLUR = 4014;
inline constexpr std::int32_t TESSEL_FILTER_DIFFUSE = 4015;
inline constexpr std::int32_t TESSEL_FILTER_ADD_NOISE = 4016;
inline constexpr std::int32_t TESSEL_FILTER_TRACE_CONTOUR = 4017;
inline constexpr std::int32_t TESSEL_FILTER_MOSAIC = 4018;
inline constexpr std::int32_t TESSEL_FILTER_SHARPEN_EDGES = 4019;
inline constexpr std::int32_t TESSEL_FILTER_DESPECKLE = 4020;
inline constexpr std::int32_t TESSEL_FILTER_UNSHARP_MASK = 4021;

struct TesselContourOptions {
  std::int32_t level;  // 0..255
  std::uint8_t edge;   // 1 "Upper", else "Lower"
};

struct TesselKernelEntry {
  std::int32_t dv;      // row offset of the sample
  std::int32_t dh;      // column offset
  std::int32_t weight;  // any sign
};

struct TesselKernel {
  TesselKernelEntry* entries;  // not owned
  std::int32_t count;          // > 0
  std::int32_t divisor;        // non-zero
  std::int32_t offset;         // added after the division
};

inline constexpr std::int32_t TESSEL_8BCK_BYTES = 54;
inline constexpr std::int32_t TESSEL_8BCK_VALUES = 27;

// ---------------------------------------------------------------------------
// Plane copies
// ---------------------------------------------------------------------------

TesselError tessel_plane_copy_rect(TesselPlane source, TesselPlane destination, TesselPoint source_top_left,
                                   TesselPoint source_bottom_right, TesselPoint destination_top_left,
                                   TesselPoint destination_bottom_right);
TesselError tessel_plane_copy_all(TesselPlane source, TesselPlane destination);

// ---------------------------------------------------------------------------
// 3x3 filters
// ---------------------------------------------------------------------------

TesselError tessel_do_3by3_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                     TesselPoint bottom_right, std::int32_t filter_id);
TesselError tessel_do_3by3_filter_with_options_u8(TesselPlane source, TesselPlane destination,
                                                  TesselPoint top_left, TesselPoint bottom_right,
                                                  std::int32_t filter_id, const TesselContourOptions* options);
// internal != 0 also accepts the codes -8..-1 (then only 4017 takes options).
TesselError tessel_3by3_filter_core(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                    TesselPoint bottom_right, std::int32_t operation,
                                    const TesselContourOptions* options, int internal);
// The 3x3 filters with their rows spread over a host's threads (the same bytes
// for any band count).
TesselError tessel_3by3_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                         TesselPoint bottom_right, std::int32_t filter_id,
                                         const TesselContourOptions* options, const TesselBandRunner* runner);
TesselError tessel_image_document_apply_3by3_filter(TesselImageDocument* document, TesselPoint top_left,
                                                    TesselPoint bottom_right, std::int32_t filter_id);
TesselError tessel_image_document_apply_3by3_filter_with_options(TesselImageDocument* document,
                                                                 TesselPoint top_left, TesselPoint bottom_right,
                                                                 std::int32_t filter_id,
                                                                 const TesselContourOptions* options);
TesselError tessel_facet_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                   TesselPoint bottom_right);
TesselError tessel_image_document_apply_facet_filter(TesselImageDocument* document, TesselPoint top_left,
                                                     TesselPoint bottom_right);

// ---------------------------------------------------------------------------
// Box filter
// ---------------------------------------------------------------------------

std::uint16_t* tessel_update_totals_u8(std::uint16_t* totals, const std::uint8_t* row, std::int32_t width,
                                       std::int32_t radius, int add);
void tessel_do_box_filter_u8(const std::uint16_t* totals, std::uint8_t* out, std::int32_t radius,
                             std::int32_t width);
TesselError tessel_box_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                 TesselPoint bottom_right, std::int32_t radius, std::int32_t progress);
TesselError tessel_box_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                        TesselPoint bottom_right, std::int32_t radius,
                                        const TesselBandRunner* runner);
// Output rows [first_row, end_row) of the box filter of the rectangle (rows
// clamped to it, as the whole filter does); out points at the rectangle's
// top-left pixel in the destination. The caller checks the arguments.
TesselError tessel_box_filter_rows_u8(TesselPlane source, TesselPoint top_left, TesselPoint bottom_right,
                                      std::int32_t radius, std::uint8_t* out, std::ptrdiff_t out_stride,
                                      std::int32_t first_row, std::int32_t end_row);

// ---------------------------------------------------------------------------
// Convolution and motion blur
// ---------------------------------------------------------------------------

TesselError tessel_convolve_kernel_read_8bck(const std::uint8_t* block, std::int64_t length,
                                             std::int16_t* values);
TesselError tessel_convolve_kernel_write_8bck(const std::int16_t* values, std::uint8_t* buffer,
                                              std::int64_t capacity, std::int64_t* written);
TesselError tessel_convolve_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                      TesselPoint bottom_right, const TesselKernel* kernel);
TesselError tessel_convolve_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                             TesselPoint bottom_right, const TesselKernel* kernel,
                                             const TesselBandRunner* runner);
// *entries receives a block the caller frees with tessel_mem_free.
TesselError tessel_motion_blur_make_kernel(std::int32_t angle, std::int32_t distance, TesselKernelEntry** entries,
                                           TesselKernel* kernel);
TesselError tessel_motion_blur_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                         TesselPoint bottom_right, std::int32_t angle, std::int32_t distance);
TesselError tessel_image_document_apply_convolve_filter(TesselImageDocument* document, TesselPoint top_left,
                                                        TesselPoint bottom_right, const TesselKernel* kernel);
TesselError tessel_image_document_apply_motion_blur_filter(TesselImageDocument* document, TesselPoint top_left,
                                                           TesselPoint bottom_right, std::int32_t angle,
                                                           std::int32_t distance);

// ---------------------------------------------------------------------------
// Median and minimum/maximum
// ---------------------------------------------------------------------------

void tessel_do_median_filter_u8(const std::uint8_t* window, std::uint8_t* out, std::int32_t stride,
                                std::int32_t radius, std::int32_t width, std::int32_t window_rows,
                                std::int32_t lowest, std::int32_t highest);
TesselError tessel_median_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                    TesselPoint bottom_right, std::int32_t radius);
TesselError tessel_image_document_apply_median_filter(TesselImageDocument* document, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t radius);
TesselError tessel_median_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                           TesselPoint bottom_right, std::int32_t radius,
                                           const TesselBandRunner* runner);
TesselError tessel_image_document_apply_median_filter_banded(TesselImageDocument* document, TesselPoint top_left,
                                                             TesselPoint bottom_right, std::int32_t radius,
                                                             const TesselBandRunner* runner);
void tessel_min_or_max_row_u8(const std::uint8_t* row, std::uint8_t* out, std::int32_t width, int max);
void tessel_min_or_max_rows_u8(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                               std::uint8_t* out, std::int32_t width, int max);
TesselError tessel_min_or_max_pass_u8(TesselPlane source, TesselPlane destination, TesselPoint source_top_left,
                                      TesselPoint source_bottom_right, TesselPoint destination_top_left,
                                      TesselPoint destination_bottom_right, int max, int square);
TesselError tessel_min_or_max_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                        TesselPoint bottom_right, std::int32_t passes, int max, int rounded);
TesselError tessel_image_document_apply_min_or_max_filter(TesselImageDocument* document, TesselPoint top_left,
                                                          TesselPoint bottom_right, std::int32_t passes, int max,
                                                          int rounded);
