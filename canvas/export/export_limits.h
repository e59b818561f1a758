#pragma once
// The largest raster an export draws: cairo's own limit on a side, and
// 2^28 pixels in all (1 GiB of RGBA). Every rendered export checks its pixel
// size against these before it allocates anything.
#include <cstdint>
#include <string>

#include "gfx/image.h"

namespace svgexport {

inline constexpr std::int64_t kExportMaxSide = gfx::kMaxImageDimension;
inline constexpr std::int64_t kExportMaxPixels = std::int64_t{1} << 28;

// Empty when a width x height raster is within the export pixel cap, else a
// message naming the size and the limit.
std::string check_export_size(double width, double height);

}  // namespace svgexport
