#pragma once
// The small byte kernels the painting tools share: tablet pressure, texture
// noise, the coverage plane that keeps overlapping marks of one stroke within
// the tool's opacity, the erase and restore kernels, the tip's cross section
// and a one-bit threshold of a mask.
#include <cstddef>
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselVMArray;

struct TesselPressureSample {
  std::uint8_t device;  // 1 = tablet
  std::uint8_t flags;   // bit 7: the pressure fields are valid
  std::int32_t max_pressure;
  std::int32_t min_pressure;
  std::int32_t pressure;
};

// Row kernels of the erase and restore family: alpha a moves x toward the
// value (or the snapshot byte) by ((256 - a) x + a v + 128) >> 8, a = 0
// keeps x and a = 255 sets v exactly. 16 pixels a step at the SSE2 level.
struct TesselEraseKernels {
  void (*erase)(std::uint8_t* x, const std::uint8_t* alpha, std::uint8_t value, std::size_t n);
  void (*restore)(std::uint8_t* x, const std::uint8_t* alpha, const std::uint8_t* snapshot, std::size_t n);
};
const TesselEraseKernels* tessel_erase_kernels();
const TesselEraseKernels* tessel_erase_kernels_at(int level);

int tessel_pressure_using_tablet(const TesselPressureSample* sample);
TesselError tessel_pressure_read(const TesselPressureSample* sample, std::int32_t* level);
TesselError tessel_draw_apply_pressure_tip_mask_u8(std::uint8_t* mask, std::int32_t size, std::int32_t strength);
TesselError tessel_draw_make_texture_noise_u8(std::uint8_t* buffer, std::int32_t size, std::uint32_t* seed);
TesselError tessel_draw_scramble_texture_u8(std::uint8_t* buffer, const std::uint8_t* random);
TesselError tessel_draw_tip_cross_section_u8(const std::uint8_t* mask, std::int32_t columns, std::int32_t rows,
                                             std::int32_t* out);
TesselError tessel_draw_mask_binary_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count);
TesselError tessel_draw_magic_rect_u8(const std::uint8_t* snapshot, std::uint8_t* destination, std::int32_t stride,
                                      std::int32_t rows, std::int32_t columns);
TesselError tessel_draw_alpha_erase_rect_u8(std::uint8_t* destination, const std::uint8_t* alpha,
                                            std::int32_t stride, std::int32_t rows, std::int32_t columns,
                                            std::int32_t erase_value);
TesselError tessel_draw_alpha_magic_rect_u8(const std::uint8_t* snapshot, std::uint8_t* destination,
                                            const std::uint8_t* alpha, std::int32_t stride, std::int32_t rows,
                                            std::int32_t columns);
// Limits the mask by the coverage and uses the coverage up.
TesselError tessel_draw_alpha_mask_u8(std::uint8_t* mask, std::uint8_t* coverage, std::int32_t mask_stride,
                                      std::int32_t coverage_stride, std::int32_t rows, std::int32_t columns);
TesselError tessel_draw_build_alpha_lines_u8(const TesselPlane* coverage, std::int32_t first_row,
                                             std::int32_t last_row, TesselPoint selection_top_left,
                                             TesselPoint selection_bottom_right, const TesselPlane* selection_mask,
                                             const std::uint8_t* coverage_map);
TesselError tessel_draw_build_alpha_vmarray_u8(TesselVMArray* coverage, std::int32_t first_row,
                                               std::int32_t last_row, TesselPoint selection_top_left,
                                               TesselPoint selection_bottom_right,
                                               const TesselVMArray* selection_mask,
                                               const std::uint8_t* coverage_map);
int tessel_draw_point_in_plane(const TesselPlane* view, TesselPoint point);
TesselError tessel_draw_fill_with_pixel(const TesselPlane* view, TesselPoint point, std::uint8_t* buffer,
                                        std::int32_t length);
