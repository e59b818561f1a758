#pragma once
// Row kernels of the byte and grey operations, one table per vector level.
// The scalar table defines every result; the SSE2 and AVX2 tables give the
// same bytes for every length and alignment. The table map looks bytes up by
// shuffles over sixteen 16-byte slices of the table at the AVX2 level and
// eight bytes a word below it (SSE2 has no byte shuffle); the grey of three
// planes stays the plain loop (the word form gained nothing there), and the
// CMYK-to-grey scaling is vectorised around plain lookups. The histogram and the strided copy are scalar at every level.
#include <cstddef>
#include <cstdint>

struct TesselByteKernels {
  void (*map)(std::uint8_t* bytes, std::size_t n, const std::uint8_t* table);
  // Exchanges the two runs element by element, in ascending order.
  void (*swap)(std::uint8_t* a, std::uint8_t* b, std::size_t n);
  // out[i] = max / min (a[i], b[i]); out may be a or b.
  void (*max)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n);
  void (*min)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n);
  // 1 when the runs are equal.
  int (*equal)(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
  // 1 and the first and last non-zero indices, or 0 (indices untouched).
  int (*find_bounds)(const std::uint8_t* bytes, std::size_t n, std::size_t* first, std::size_t* last);
  void (*monochrome)(const std::uint8_t* r, const std::uint8_t* rt, const std::uint8_t* g, const std::uint8_t* gt,
                     const std::uint8_t* b, const std::uint8_t* bt, std::uint8_t* out, std::size_t n);
  void (*cmyk_to_gray)(const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                       const std::uint8_t* p3, std::uint8_t* out, const std::uint8_t* grey_table, std::size_t n);
};

const TesselByteKernels* tessel_byte_kernels();
const TesselByteKernels* tessel_byte_kernels_at(int level);
