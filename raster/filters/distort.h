#pragma once
// Distort and perspective: a rectangular block of pixels mapped onto four
// corners (any shape with sides steeper than 45 degrees that stays convex) or
// onto a symmetric trapezoid. Both are separable: row skews, with the
// vertical pass of distort run on transposed rows, and for perspective a
// logarithmic vertical remapping of rows.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselVMArray;

struct TesselEffectCorners {
  TesselPoint top_left;      // corner 0
  TesselPoint top_right;     // 1
  TesselPoint bottom_right;  // 2
  TesselPoint bottom_left;   // 3
};

TesselError tessel_effects_compute_dst_rect(const TesselEffectCorners* corners, TesselPoint* rect);
TesselError tessel_effects_perspective_compute_new_corners(const TesselEffectCorners* source, std::int32_t corner,
                                                           TesselPoint move, TesselEffectCorners* destination);
TesselError tessel_effects_distort_compute_new_corners(const TesselEffectCorners* source, std::int32_t corner,
                                                       TesselPoint move, TesselEffectCorners* destination);
TesselError tessel_effects_perspective_table(std::int32_t source_count, std::int32_t destination_count,
                                             std::int32_t nearest, std::int32_t* positions, std::uint8_t* fractions,
                                             double x);
TesselError tessel_effects_perspective_rows(const TesselVMArray* source, TesselVMArray* destination,
                                            std::int32_t method, double top_scale, double bottom_scale);
TesselError tessel_effects_perspective_apply(const TesselVMArray* source, TesselVMArray* destination,
                                             TesselPoint source_top_left, TesselPoint source_bottom_right,
                                             TesselPoint destination_top_left, TesselPoint destination_bottom_right,
                                             const TesselEffectCorners* corners, std::int32_t method,
                                             std::int32_t fill);
TesselError tessel_effects_distort_apply(const TesselVMArray* source, TesselVMArray* destination,
                                         TesselPoint source_top_left, TesselPoint source_bottom_right,
                                         TesselPoint destination_top_left, TesselPoint destination_bottom_right,
                                         const TesselEffectCorners* corners, std::int32_t method, std::int32_t fill);
