#pragma once
// Lab bytes to sRGB bytes through process-wide tables (CIE L*a*b* relative
// to the D50 white; L byte 0..255 for 0..100, a and b with 128 for zero).
// The one row converter the compositor and the mode conversions share.
#include <cstddef>
#include <cstdint>

namespace photodoc {

// Builds the tables once; any thread may call it first.
void init_lab_tables();

// L, a, b rows in, red, green, blue rows out (the outputs may be the inputs);
// nothing happens when a pointer is null or the count is 0.
void lab8_to_rgb8_rows(const std::uint8_t* l, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* red,
                       std::uint8_t* green, std::uint8_t* blue, std::size_t count);

namespace mode_ops {
// The compositor's name for the same conversion.
inline void lab_rows_to_rgb(const std::uint8_t* l, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* red,
                            std::uint8_t* green, std::uint8_t* blue, std::size_t count) {
  lab8_to_rgb8_rows(l, a, b, red, green, blue, count);
}
}  // namespace mode_ops

}  // namespace photodoc
