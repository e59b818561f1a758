#pragma once
// Gradient fill: every pixel first takes its position along a linear or
// radial gradient through a 4096-entry shape table (offset, midpoint and an
// S-shaped ease), then each plane is mapped through a 256-entry colour map
// running from the first to the second colour in RGB or HSB.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;

inline constexpr std::int32_t TESSEL_GRADIENT_TABLE_SIZE = 4096;
inline constexpr std::int32_t TESSEL_GRADIENT_RGB = 0;
inline constexpr std::int32_t TESSEL_GRADIENT_HSB_HUE_DOWN = 1;
inline constexpr std::int32_t TESSEL_GRADIENT_HSB_HUE_UP = 2;

TesselError tessel_draw_build_gradient_table_u8(std::uint8_t* table, std::int32_t midpoint, std::int32_t offset);
TesselError tessel_draw_linear_gradient_u8(std::uint8_t* row, std::int32_t count, std::int32_t projection,
                                           std::int32_t step, std::int32_t squared_length,
                                           const std::uint8_t* table);
TesselError tessel_draw_radial_gradient_u8(std::uint8_t* row, std::int32_t count, std::int32_t dy, std::int32_t dx,
                                           std::int32_t squared_radius, const std::uint8_t* table);
TesselError tessel_draw_build_gradient_maps_u8(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue,
                                               const std::uint8_t* first, const std::uint8_t* second,
                                               std::int32_t mode, std::uint8_t monochrome);
// second and third may be null (one plane: the maps collapse to grey).
TesselError tessel_draw_gradient_fill_u8(const TesselPlane* first_plane, const TesselPlane* second_plane,
                                         const TesselPlane* third_plane, TesselPoint top_left,
                                         TesselPoint bottom_right, TesselPoint start, TesselPoint end,
                                         std::uint8_t radial, std::int32_t midpoint, std::int32_t offset,
                                         std::int32_t mode, const std::uint8_t* first_colour,
                                         const std::uint8_t* second_colour);
TesselError tessel_image_document_gradient_fill_u8(TesselImageDocument* document, TesselPoint start, TesselPoint end,
                                                   std::uint8_t radial, const std::uint8_t* first_colour,
                                                   const std::uint8_t* second_colour);
// Copies a view's rows into another view of the same size.
TesselError tessel_draw_copy_plane(const TesselPlane* source, const TesselPlane* destination);
// Maps every row of a view through a 256-byte map.
TesselError tessel_draw_map_plane(const TesselPlane* plane, const std::uint8_t* map);
