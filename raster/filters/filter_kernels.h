#pragma once
// Row kernels of the neighbourhood filters, one table per vector level. The
// scalar table defines every result; the SSE2 and AVX2 tables give the same
// bytes for every length and alignment.
#include <cstddef>
#include <cstdint>

struct TesselFilterKernels {
  // totals[i] += row[i] / totals[i] -= row[i], modulo 2^16 (the box filter's
  // column totals never leave 0..65025, so no wrap is ever seen).
  void (*add_row_u16)(std::uint16_t* totals, const std::uint8_t* row, std::size_t n);
  void (*sub_row_u16)(std::uint16_t* totals, const std::uint8_t* row, std::size_t n);
  // out[x] = (32768 + sum_{k < taps} w[k] * line[x + k]) >> 16, unsigned 32-bit
  // sums; line holds n + taps - 1 bytes.
  void (*weighted_row)(std::uint8_t* out, const std::uint8_t* line, std::size_t n, std::size_t taps,
                       const std::uint16_t* weights);
  // out[x] = (32768 + sum_{k < taps} w[k] * rows[k][x]) >> 16.
  void (*weighted_column)(std::uint8_t* out, const std::uint8_t* const* rows, std::size_t n, std::size_t taps,
                          const std::uint16_t* weights);
  // Box averages from running prefix sums of the column totals:
  // out[x] = (prefix[x + span] - prefix[x] + divisor / 2) / divisor, the
  // difference taken modulo 2^32. The differences (window sums) stay below
  // 2^24 - divisor / 2 and the divisor below 2^16, which the vector forms
  // rely on for their exact multiply-and-shift division.
  void (*box_average)(std::uint8_t* out, const std::uint32_t* prefix, std::size_t n, std::size_t span,
                      std::uint32_t divisor);
  // The 3x3 core's smoothing and sharpening rules over one interior run:
  // above, row and below point at the samples of output column 0 (so
  // above[-1] is its NW sample); every sample is in the plane.
  //   op 0 blur:         (S4 + 4C + 4) >> 3
  //   op 1 blur more:    ((NW+NE+SW+SE + 2(N+W+S+E+C)) * 4681 + 32767) >> 16
  //   op 2 sharpen:      clamp((8C - S4 + 2) asr 2)
  //   op 3 sharpen more: clamp((12C - S8 + 2) asr 2)
  void (*smooth3x3)(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                    const std::uint8_t* below, std::size_t n, int op);
  // The 3x3 core's gradient rules over one interior run (samples as above):
  //   op 0 find edges, op 1 sharpen edges, op 2 despeckle
  // (tessel_filter_edge_value gives one pixel).
  void (*edges3x3)(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                   const std::uint8_t* below, std::size_t n, int op);
};

// T[i] = round(16384 * sqrt(1 + (i/256)^2)), i = 0..256: the gradient
// magnitude's correction of max(|gx|, |gy|) by the ratio of the two.
const std::uint16_t* tessel_filter_gradient_table();
// One output of the gradient rules from the nine samples NW..SE (row-major).
std::uint8_t tessel_filter_edge_value(int op, const std::int32_t* samples);

const TesselFilterKernels* tessel_filter_kernels();
const TesselFilterKernels* tessel_filter_kernels_at(int level);
