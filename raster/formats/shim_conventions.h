/*
 * Gives the file readers and writers their error codes, and two size checks that do not wrap on
 * overflow.
 */
#pragma once
// TEMPORARY until the engine's conventions header is merged.
#include <cstdint>
enum TesselError : int {
  TESSEL_OK = 0,
  TESSEL_ERROR_INVALID_ARGUMENT = -1,
  TESSEL_ERROR_ALLOCATION_FAILED = -2,
  TESSEL_ERROR_UNSUPPORTED_FORMAT = -3,
  TESSEL_ERROR_IO = -4,
};
inline int tessel_core_mul_size(uint64_t a, uint64_t b, uint64_t* out) {
  if (!out) return 0;
  uint64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return 0;
  *out = r;
  return 1;
}
// Subtracting once offset <= total is known cannot wrap, as offset + length could.
inline bool tessel_range_is_inside(uint64_t offset, uint64_t length, uint64_t total) {
  return offset <= total && length <= total - offset;
}
