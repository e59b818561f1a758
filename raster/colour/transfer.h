#pragma once
// Transfer functions: the output percent of one ink at up to five input
// percents (0, 25, 50, 75, 100), joined by a natural cubic spline and sampled
// at 0 %, 5 %, ..., 100 % in per mille; and the 8BTF file of four of them
// (42 bytes, big-endian: version 3, then 20 signed 16-bit values).
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselTransferSpec;

inline constexpr std::uint64_t TESSEL_8BTF_BYTES = 42;

// samples: at least 21 ints, written only on success.
TesselError tessel_transfer_spec_solve(const TesselTransferSpec* spec, std::int32_t* samples, std::int32_t capacity);
// -4 for fewer than 42 bytes, -3 for a version other than 2 or 3.
TesselError tessel_transfer_specs_read_8btf(const std::uint8_t* bytes, std::uint64_t size, TesselTransferSpec* specs,
                                            std::int32_t count);
// -4 when the buffer holds fewer than 42 bytes.
TesselError tessel_transfer_specs_write_8btf(const TesselTransferSpec* specs, std::int32_t count,
                                             std::uint8_t* buffer, std::uint64_t size, std::uint64_t* written);
