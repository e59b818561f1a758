#pragma once
// Resampling: a separable scaler that combines source rows into one
// intermediate row per target row and then samples along the row, with
// nearest, bilinear or bicubic (Catmull-Rom) methods turned into one of five
// sampling kinds per axis. All arithmetic is integer: positions are source
// indices with an 8-bit fraction, shrinking averages whole source spans.
// The document operations rebuild every channel at the new size.
#include <cstddef>
#include <cstdint>

#include "raster/document/bands.h"
#include "raster/document/conventions.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

// Sampling kinds of a resize table.
inline constexpr std::int32_t TESSEL_RESIZE_KIND_NEAREST = 0;
inline constexpr std::int32_t TESSEL_RESIZE_KIND_LINEAR = 1;
inline constexpr std::int32_t TESSEL_RESIZE_KIND_CUBIC = 2;
inline constexpr std::int32_t TESSEL_RESIZE_KIND_SPAN = 3;           // whole-span average
inline constexpr std::int32_t TESSEL_RESIZE_KIND_WEIGHTED_SPAN = 4;  // weighted-span average

// Methods (TesselResizeMethod).
inline constexpr std::int32_t TESSEL_RESIZE_NEAREST = 0;
inline constexpr std::int32_t TESSEL_RESIZE_BILINEAR = 1;
inline constexpr std::int32_t TESSEL_RESIZE_BICUBIC = 2;

// One axis of a resize.
struct TesselResizeTable {
  std::int32_t source_size;
  std::int32_t target_size;
  std::int32_t kind;
  std::int32_t* positions;    // target_size entries: source index, or span length for kind 3
  std::uint8_t* fractions;    // target_size entries in 256ths; null for kinds 0 and 3
  std::int32_t span_weight;   // kind 4: source_size * 256 / target_size
};

TesselError tessel_resize_table_init(TesselResizeTable* table, std::int32_t source_size, std::int32_t target_size,
                                     std::int32_t method);
void tessel_resize_table_free(TesselResizeTable* table);
TesselError tessel_resize_line(const std::uint8_t* source, std::uint8_t* target, const TesselResizeTable* table);

// The linear rule: a for fraction 0, else ((256 - f) * a + f * b + 128) >> 8.
std::uint8_t tessel_core_resize_interpolate_u8(std::uint32_t a, std::uint32_t b, std::uint32_t fraction);
// The cubic rule: Catmull-Rom through p1 and p2 on a 32-step grid, clamped.
std::uint8_t tessel_core_resize_bicubic_u8(std::int32_t p0, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                                           std::uint32_t fraction);

TesselError tessel_resize_accumulate_row(const std::uint8_t* row, std::uint64_t* sums, std::int32_t count,
                                         std::int32_t weight);
void tessel_resize_divide_row(const std::uint64_t* sums, std::uint8_t* target, std::int32_t count,
                              std::uint64_t divisor);

TesselError tessel_vmarray_resize_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t method);
// The same scale with the target rows spread over a host's threads.
TesselError tessel_vmarray_resize_banded_u8(const TesselVMArray* source, TesselVMArray* target, std::int32_t method,
                                            const TesselBandRunner* runner);

TesselError tessel_image_document_resize(TesselImageDocument* document, std::int32_t rows, std::int32_t cols,
                                         std::int32_t method);
// resolution: 16.16 value in the low 32 bits, its unit (1 per inch, 2 per
// centimetre) in the high 32 bits.
TesselError tessel_image_document_resample(TesselImageDocument* document, std::int32_t rows, std::int32_t cols,
                                           std::int32_t method, std::uint64_t resolution, std::int32_t width_unit,
                                           std::int32_t height_unit);
// A print resolution for a screen frequency (all 16.16): quality 0, 1 or 2.
TesselError tessel_auto_resample_resolution(std::int32_t frequency, std::int32_t limit, std::int32_t quality,
                                            std::int32_t* out_resolution);

// ---------------------------------------------------------------------------
// Row kernels (one table per vector level; the scalar table defines every
// result and the others give the same bytes for every length and alignment)
// ---------------------------------------------------------------------------

struct TesselResampleKernels {
  // out[i] = the linear rule of (a[i], b[i]) at fraction f (1..255).
  void (*lerp)(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint32_t f);
  // out[i] = the cubic rule of (p0[i], p1[i], p2[i], p3[i]) at fraction f (8..255).
  void (*cubic)(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                const std::uint8_t* p3, std::size_t n, std::uint32_t f);
  // The same two rules with a fraction per sample (0..255): out[i] = the
  // linear rule of (a[i], b[i]) at f[i], or the cubic rule at f[i].
  void (*lerp_each)(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* f,
                    std::size_t n);
  void (*cubic_each)(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                     const std::uint8_t* p3, const std::uint8_t* f, std::size_t n);
};

const TesselResampleKernels* tessel_resample_kernels();
const TesselResampleKernels* tessel_resample_kernels_at(int level);
