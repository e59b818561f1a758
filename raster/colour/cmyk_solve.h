#pragma once
// Turning colours into inks and back with the separation model: Newton
// inversion of the ink model, the separation of one RGB colour (saturation
// expansion by hue, gamut projection, inversion, black generation with
// under-colour removal, total ink limit), the separation table sampled over
// hue x lightness x chroma, the separation of a colour table, CMYK -> RGB
// with its 16 x 16 x 16 table, and the colour picker's percent conversions.
//
// The whole of a setup lives in one TesselCmykSetup record, built once per
// set of settings (tessel_build_cmyk_setup) and then only read; the default
// setup, its separation table and its CMY-to-RGB table are built once per
// process (tessel_default_cmyk_setup, tessel_default_cmyk_tables), so the
// colour picker and the mode conversions never rebuild them.
#include <cstdint>

#include "raster/colour/cmyk_hull.h"
#include "raster/colour/separation_setup.h"

inline constexpr int TESSEL_SEPARATION_PLANE_BYTES = 25088;    // 49 hues x 32 lightness x 16 chroma
inline constexpr int TESSEL_SEPARATION_TABLE_BYTES = 100352;   // cyan, magenta, yellow, black planes
inline constexpr int TESSEL_CMY_TO_RGB_TABLE_BYTES = 12288;    // red, green, blue planes of 16^3
inline constexpr int TESSEL_FM_TABLE1_BYTES = 18 * 512;
inline constexpr int TESSEL_FM_TABLE2_BYTES = 32 * 512;
// The interpolation of the very last separation cell names a zero-weight
// neighbour up to 17 bytes past the black plane; tables this engine builds
// carry this much zero padding after their end.
inline constexpr int TESSEL_SEPARATION_TABLE_PADDING = 32;

struct TesselCmykSetup {
  std::uint16_t to_linear[256];
  std::uint8_t from_linear[TESSEL_GAMMA_LINEAR_LEVELS];
  TesselInkModel model;
  std::int16_t hue_scale[256];
  std::int16_t seed_grid[TESSEL_CMYK_SEED_NODES * 3];
  std::int16_t seed_inverses[TESSEL_CMYK_SEED_NODES * 9];
  std::int16_t face_points[TESSEL_CMYK_HULL_FACES * 3];
  std::int16_t face_normals[TESSEL_CMYK_HULL_FACES * 3];
  std::int16_t edge_starts[TESSEL_CMYK_HULL_EDGES * 3];
  std::int16_t edge_ends[TESSEL_CMYK_HULL_EDGES * 3];
  std::int32_t edge_lengths[TESSEL_CMYK_HULL_EDGES];
  std::uint16_t black[256];
  std::uint16_t ucr[256];
  std::uint16_t ucr_chroma[256];
  std::int32_t budget;
};

// The tables the row kernels read, for one setup.
struct TesselCmykTables {
  std::uint8_t separation[TESSEL_SEPARATION_TABLE_BYTES + TESSEL_SEPARATION_TABLE_PADDING];
  std::uint8_t cmy_to_rgb[TESSEL_CMY_TO_RGB_TABLE_BYTES];
  std::int8_t fm_table1[TESSEL_FM_TABLE1_BYTES];
  std::int8_t fm_table2[TESSEL_FM_TABLE2_BYTES];
};

// The whole build order for given inks, percents, gamma, UCA percent and
// total ink limit percent; -1 when a step fails (out is then partly written).
TesselError tessel_build_cmyk_setup(const TesselInkColors* inks, const TesselInkPercents* percents,
                                    std::int32_t gamma, std::uint32_t uca_percent, std::uint32_t ink_limit_percent,
                                    TesselCmykSetup* out);
TesselError tessel_build_cmyk_tables(const TesselCmykSetup* setup, TesselCmykTables* out);
// The default setup (default inks and percents, gamma 140, UCA 0, limit 300)
// and its tables, built on first use; null only if the defaults failed.
const TesselCmykSetup* tessel_default_cmyk_setup();
const TesselCmykTables* tessel_default_cmyk_tables();

TesselError tessel_solve_cmy_from_rgb(std::int32_t r, std::int32_t g, std::int32_t b, const TesselInkModel* model,
                                      const std::int16_t* seed_grid, const std::int16_t* seed_inverses,
                                      std::int32_t* a, std::int32_t* bb, std::int32_t* c);
TesselError tessel_solve_rgb_to_cmyk(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                     const TesselInkModel* model, const std::int16_t* hue_scale,
                                     const std::int16_t* seed_grid, const std::int16_t* seed_inverses,
                                     const std::int16_t* face_points, const std::int16_t* face_normals,
                                     const std::int16_t* edge_starts, const std::int16_t* edge_ends,
                                     const std::int32_t* edge_lengths, const std::uint16_t* black,
                                     const std::uint16_t* ucr, const std::uint16_t* ucr_chroma,
                                     std::uint32_t ink_budget, std::uint8_t* c, std::uint8_t* m, std::uint8_t* y,
                                     std::uint8_t* k, std::uint8_t* in_gamut);
TesselError tessel_separate_color_lut(const std::uint8_t* color_table, const std::uint16_t* to_linear,
                                      const std::uint8_t* from_linear, const TesselInkModel* model,
                                      const std::int16_t* hue_scale, const std::int16_t* seed_grid,
                                      const std::int16_t* seed_inverses, const std::int16_t* face_points,
                                      const std::int16_t* face_normals, const std::int16_t* edge_starts,
                                      const std::int16_t* edge_ends, const std::int32_t* edge_lengths,
                                      const std::uint16_t* black, const std::uint16_t* ucr,
                                      const std::uint16_t* ucr_chroma, std::uint32_t ink_budget, std::uint8_t* c,
                                      std::uint8_t* m, std::uint8_t* y, std::uint8_t* k);
// table: 100352 bytes (padding beyond them is not written).
TesselError tessel_build_cmyk_separation_table(const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                               const TesselInkModel* model, const std::int16_t* hue_scale,
                                               const std::int16_t* seed_grid, const std::int16_t* seed_inverses,
                                               const std::int16_t* face_points, const std::int16_t* face_normals,
                                               const std::int16_t* edge_starts, const std::int16_t* edge_ends,
                                               const std::int32_t* edge_lengths, const std::uint16_t* black,
                                               const std::uint16_t* ucr, const std::uint16_t* ucr_chroma,
                                               std::uint32_t ink_budget, std::uint8_t* table);
TesselError tessel_solve_cmyk_for_rgb(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k,
                                      const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                      const TesselInkModel* model, const std::int16_t* hue_scale, std::uint8_t* r,
                                      std::uint8_t* g, std::uint8_t* b);
TesselError tessel_build_cmyk_rgb_table(const std::uint16_t* to_linear, const std::uint8_t* from_linear,
                                        const TesselInkModel* model, const std::int16_t* hue_scale,
                                        std::uint8_t* table);

// With the default setup; percents 0..100.
TesselError tessel_color_picker_cmyk_to_rgb(std::uint32_t c, std::uint32_t m, std::uint32_t y, std::uint32_t k,
                                            std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);
TesselError tessel_color_picker_rgb_to_cmyk_fields_and_inside(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                              std::int32_t* c, std::int32_t* m, std::int32_t* y,
                                                              std::int32_t* k, std::uint8_t* inside);
TesselError tessel_color_picker_rgb_to_cmyk_fields(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int32_t* c,
                                                   std::int32_t* m, std::int32_t* y, std::int32_t* k);

// The same solves over a setup record.
TesselError tessel_cmyk_setup_solve_rgb(const TesselCmykSetup* setup, std::uint8_t red, std::uint8_t green,
                                        std::uint8_t blue, std::uint8_t cmyk[4], std::uint8_t* in_gamut);
TesselError tessel_cmyk_setup_solve_cmyk(const TesselCmykSetup* setup, std::uint8_t c, std::uint8_t m,
                                         std::uint8_t y, std::uint8_t k, std::uint8_t rgb[3]);
