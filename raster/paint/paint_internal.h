#pragma once
// Small helpers shared by the painting files.
#include <cstdint>
#include <cstring>

#include "raster/document/conventions.h"
#include "raster/document/format_services.h"

namespace tessel_paint {

inline std::int32_t top(TesselRect r) { return tessel_point_v(r.top_left); }
inline std::int32_t left(TesselRect r) { return tessel_point_h(r.top_left); }
inline std::int32_t bottom(TesselRect r) { return tessel_point_v(r.bottom_right); }
inline std::int32_t right(TesselRect r) { return tessel_point_h(r.bottom_right); }
inline std::int64_t height64(TesselRect r) { return static_cast<std::int64_t>(bottom(r)) - top(r); }
inline std::int64_t width64(TesselRect r) { return static_cast<std::int64_t>(right(r)) - left(r); }
inline bool fits_i32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
inline bool rect_nonempty(TesselRect r) { return height64(r) > 0 && width64(r) > 0; }

inline std::uint8_t* row_ptr(const TesselPlane& p, std::int32_t row) {
  return p.data + static_cast<std::ptrdiff_t>(row) * p.stride;
}
inline bool valid(const TesselPlane* p) { return p && tessel_core_plane_is_valid(p); }

// The tip's area, or -1 when a side is below 1 or the area reaches 2^31.
inline std::int64_t tip_area(TesselPoint size) {
  const std::int64_t r = tessel_point_v(size), c = tessel_point_h(size);
  if (r < 1 || c < 1 || r * c >= (std::int64_t{1} << 31)) return -1;
  return r * c;
}

// Rounded-up division of a positive value by n, and the document-to-view
// scaling of extents: times n for zoom n >= 2, ceil-divided by n for -n.
inline std::int64_t scale_extent(std::int64_t v, std::int32_t zoom) {
  if (zoom >= 2) return v * zoom;
  if (zoom <= -1) {
    const std::int64_t n = -static_cast<std::int64_t>(zoom);
    return v >= 0 ? (v + n - 1) / n : -((-v) / n);
  }
  return v;
}

}  // namespace tessel_paint
