#pragma once
// Row kernels of the plane and mask operations, one table per vector level.
// The scalar table defines every result; the SSE2 and AVX2 tables must give
// the same bytes for every length and alignment.
#include <cstddef>
#include <cstdint>

struct TesselPlaneKernels {
  // dst[i] = src[i]; the runs do not overlap.
  void (*copy)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
  // dst[i] = src[i] as if through a temporary; the runs may overlap.
  void (*move)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
  // dst[i] = value.
  void (*fill)(std::uint8_t* dst, std::uint8_t value, std::size_t n);
  // dst[i] = src[n - 1 - i]; the runs do not overlap.
  void (*reverse_copy)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
  // dst[c * dst_stride + r] = src[r * src_stride + c] for r < rows, c < cols.
  // Strides may be negative (the transposes with reversal walk one side
  // backwards); the two blocks do not overlap.
  void (*transpose)(std::uint8_t* dst, std::ptrdiff_t dst_stride, const std::uint8_t* src,
                    std::ptrdiff_t src_stride, std::size_t rows, std::size_t cols);
  // a[i] = max(a[i], b[i]) / min(a[i], b[i]) / max(0, a[i] - b[i]).
  void (*max_into)(std::uint8_t* a, const std::uint8_t* b, std::size_t n);
  void (*min_into)(std::uint8_t* a, const std::uint8_t* b, std::size_t n);
  void (*subtract_into)(std::uint8_t* a, const std::uint8_t* b, std::size_t n);
  // a[i] = 255 - a[i].
  void (*invert)(std::uint8_t* a, std::size_t n);
  // a[i] = a[i] < threshold ? 255 : 0 (threshold unsigned, may exceed 255).
  void (*inverse_threshold)(std::uint8_t* a, std::size_t n, std::uint32_t threshold);
  // Taxi-cab spread along a row, left to right: r = 0; for each byte:
  // byte = max(byte, r); r = max(0, byte - step). spread_right_to_left is the
  // same walk from the end.
  void (*spread_left_to_right)(std::uint8_t* row, std::size_t n, std::uint32_t step);
  void (*spread_right_to_left)(std::uint8_t* row, std::size_t n, std::uint32_t step);
  // Column carry: row[i] = max(row[i], carry[i]); carry[i] = max(0, row[i] - step).
  void (*spread_carry)(std::uint8_t* row, std::uint8_t* carry, std::size_t n, std::uint32_t step);
};

// The table of the level in use (tessel_simd_level()).
const TesselPlaneKernels* tessel_plane_kernels();
// The table of one level; null when the build or the processor lacks it.
const TesselPlaneKernels* tessel_plane_kernels_at(int level);
