#pragma once
// Conversion of RGB documents to indexed colour (a palette of at most
// 2^depth colours, depth 3..8, and one plane of indexes) with exact and
// uniform palettes, undithered, pattern (ordered) dithered or error diffused;
// a monochrome document becomes indexed by relabelling. Also the machinery
// the adaptive palettes and the dither tables share: colour cells (5 bits a
// channel, red fastest), the nearest-colour inverse map, the quantisation
// table and threshold matrix of ordered dithering, and the row kernels.
//
// Each conversion builds its palette and its whole index plane first and only
// then replaces the document's planes; a failure leaves the document as it was.
// Error diffusion runs serially, rows top to bottom, left to right.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;
struct TesselVMArray;

inline constexpr int TESSEL_COLOR_CELLS = 32768;

TesselError tessel_image_document_convert_to_indexed(TesselImageDocument* doc);
// count: the number of distinct colours (black and white always counted), -1 above 256.
TesselError tessel_image_document_count_rgb_to_indexed_exact_colors(const TesselImageDocument* doc,
                                                                     std::int32_t* count);
TesselError tessel_image_document_default_rgb_to_indexed_exact_depth(const TesselImageDocument* doc,
                                                                     std::int32_t* depth);
TesselError tessel_image_document_convert_rgb_to_indexed_exact_depth(TesselImageDocument* doc, std::int32_t depth);
TesselError tessel_image_document_convert_rgb_to_indexed_exact(TesselImageDocument* doc);
TesselError tessel_image_document_convert_rgb_to_indexed_uniform_none_depth(TesselImageDocument* doc,
                                                                            std::int32_t depth);
TesselError tessel_image_document_convert_rgb_to_indexed_uniform_pattern_depth(TesselImageDocument* doc,
                                                                               std::int32_t depth);
TesselError tessel_image_document_convert_rgb_to_indexed_uniform_diffusion_depth(TesselImageDocument* doc,
                                                                                 std::int32_t depth);

// Row kernels; 0, or -1 for a negative count or a null pointer.
TesselError tessel_no_dither_rgb_row_to_indexed_u8(const std::uint8_t* r, const std::uint8_t* g,
                                                   const std::uint8_t* b, std::uint8_t* out, const std::uint8_t* map,
                                                   std::int32_t count);
// With out null the kernel marks the cells it would use in map (1) and
// counts each newly marked one off remaining.
TesselError tessel_dither_rgb_row_to_indexed_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                                std::int32_t row, std::int32_t count, std::uint8_t* out,
                                                std::int32_t period, const std::uint8_t* thresholds,
                                                const std::uint8_t* q, std::uint8_t* map, std::int32_t* remaining);
// current and next: (count + 2) error triples each, the first a margin
// before column 0; palette planar (768 bytes).
TesselError tessel_diffuse_rgb_row_to_indexed_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                                 std::uint8_t* out, std::int16_t* current, std::int16_t* next,
                                                 const std::uint8_t* map, const std::uint8_t* palette,
                                                 std::int32_t count);
TesselError tessel_do_build_inverse_line_u8(std::uint8_t* map, std::uint8_t* distances, std::int32_t stride);
TesselError tessel_do_map_colors_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                    std::int32_t count, const std::uint32_t* exact_table, std::uint8_t* out);
TesselError tessel_do_count_colors_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                      std::int32_t count, std::uint32_t* exact_table, std::uint8_t* overflow);

// Shared pieces.
inline std::int32_t tessel_color_cell(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return static_cast<std::int32_t>((b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3));
}
std::int32_t tessel_uniform_levels_for_depth(std::int32_t depth);
std::int32_t tessel_uniform_level_value(std::int32_t levels, std::int32_t k);
void tessel_make_uniform_palette(std::int32_t depth, std::uint8_t* palette);
// map: 32768 bytes (allocated with the engine allocator; the caller frees it).
TesselError tessel_make_uniform_grid_palette(std::int32_t depth, std::uint8_t* palette, std::uint8_t** map);
TesselError tessel_build_inverse_map(const std::uint8_t* palette, std::uint8_t** map);
// q: 511 bytes.
void tessel_make_quantize_table(std::int32_t levels, std::int32_t* step, std::uint8_t* q);
// matrix: 8 rows of stride 16.
void tessel_make_threshold_matrix(std::int32_t step, std::uint8_t* matrix);
const std::uint8_t* tessel_bayer_matrix_8x8();
void tessel_install_indexed_plane(TesselImageDocument* doc, TesselVMArray* plane, std::int32_t depth,
                                  const std::uint8_t* palette);
// The entry checks of the RGB conversions.
int tessel_image_document_rgb_to_indexed_checks(const TesselImageDocument* doc, std::int32_t depth);
// The conversions over a finished palette and its inverse map.
TesselError tessel_convert_rgb_with_inverse_map(TesselImageDocument* doc, std::int32_t depth,
                                                const std::uint8_t* palette, int diffuse);
