#pragma once
// Small helpers the historical-format code owns and the document, colour and
// painting code calls: the width of a rectangle, big-endian readers and an
// overflow-free range test.
#include <cstdint>

#include "raster/document/conventions.h"

// bottom_right.h - top_left.h: negative for an inverted rectangle, 0 for an
// empty one. No check.
std::int32_t tessel_rect_width(TesselPoint top_left, TesselPoint bottom_right);

// Readers of big-endian values; the caller has tested the range.
std::uint32_t tessel_read_be16_from_bytes(const std::uint8_t* bytes);
std::int32_t tessel_read_be_i16_from_bytes(const std::uint8_t* bytes);
std::uint32_t tessel_read_be24_from_bytes(const std::uint8_t* bytes);
std::uint32_t tessel_read_be32_from_bytes(const std::uint8_t* bytes);

// 1 when offset <= total and total - offset >= length (a range that ends
// exactly at total is inside); never overflows.
int tessel_range_is_inside(std::uint64_t offset, std::uint64_t length, std::uint64_t total);
