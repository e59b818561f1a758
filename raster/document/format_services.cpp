/*
 * Leaf helpers with no shared state: a rectangle width, integers assembled byte by byte so host
 * order and alignment don't matter, and the range test callers run before reading.
 */
#include "raster/document/format_services.h"

std::int32_t tessel_rect_width(TesselPoint top_left, TesselPoint bottom_right) {
  // Unsigned subtraction wraps instead of overflowing; left 30 and right 10 give -20.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(tessel_point_h(bottom_right)) -
                                   static_cast<std::uint32_t>(tessel_point_h(top_left)));
}

std::uint32_t tessel_read_be16_from_bytes(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 8) | bytes[1];
}

std::int32_t tessel_read_be_i16_from_bytes(const std::uint8_t* bytes) {
  // The 16-bit cast extends the sign: FF FE gives -2.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(tessel_read_be16_from_bytes(bytes)));
}

std::uint32_t tessel_read_be24_from_bytes(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 16) | (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
}

std::uint32_t tessel_read_be32_from_bytes(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
         (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

int tessel_range_is_inside(std::uint64_t offset, std::uint64_t length, std::uint64_t total) {
  // Testing offset first keeps the subtraction from wrapping.
  return (offset <= total && total - offset >= length) ? 1 : 0;
}
