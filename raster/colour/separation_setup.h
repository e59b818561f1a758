#pragma once
// The CMYK separation model: seven measured ink colours define, per red,
// green and blue, a trilinear function of the three ink amounts (plus a grey
// correction at mid-tones); gamma tables between bytes and 12-bit linear
// light; the hue-scale table (how far the ink gamut reaches in each hue); the
// 6 x 6 x 6 seed grid of modelled colours with the inverse Jacobian at each
// node; and the black-generation tables (black, under-colour removal and its
// chroma divisor) with the ink budget of a total ink limit.
//
// Ink coordinates a, b, c (cyan, magenta, yellow) run 0..4096 with 4096 no
// ink; separated bytes likewise use 255 for no ink. Modelled colours are
// linear R, G, B on 0..4096 (paper white 4096), and may leave that range.
// Everything is integer fixed point and writes only caller-owned memory.
#include <cstdint>

#include "raster/document/conventions.h"

// Seven (red, green, blue) colours, 0..65535 (only the high byte counts), in
// the order cyan, magenta, yellow, red, green, blue, grey.
struct TesselInkColors {
  std::uint16_t values[21];
};

// The tint percent at which each ink colour above was measured: the first six
// 1..100, grey 0..100 (0: no grey correction).
struct TesselInkPercents {
  std::uint16_t values[7];
};

// One output channel of the ink model: its value for each solid ink and
// two-ink overprint, and the correction added at mid-tones.
struct TesselInkModelChannel {
  std::int16_t cyan, magenta, yellow, red, green, blue, grey_correction;
};

struct TesselInkModel {
  TesselInkModelChannel channels[3];  // red, green, blue
};

inline constexpr int TESSEL_CMYK_SEED_NODES = 216;
inline constexpr int TESSEL_GAMMA_LINEAR_LEVELS = 4097;

// Returns inks (the defaults also go to each non-null output).
TesselInkColors* tessel_default_cmyk_rgb_setup_inputs(TesselInkColors* inks, TesselInkPercents* percents,
                                                      std::int32_t* gamma);
// to_linear: 256 levels byte -> 0..4096; from_linear: 4097 bytes.
TesselError tessel_build_separation_gamma_tables(std::int32_t gamma, std::uint16_t* to_linear,
                                                 std::uint8_t* from_linear);
// 8-bit curve -> 12-bit curve smoothed by three (1, 2, 1) passes.
TesselError tessel_make_high_res_separation_table(const std::uint8_t* curve, std::uint16_t* out);
TesselError tessel_solve_ucr_table(const std::uint8_t* black, std::uint8_t* ucr);
TesselError tessel_default_cmyk_black_generation_input_tables(std::uint8_t* black, std::uint8_t* ucr);
// black, ucr, ucr_chroma: 256 entries each on 0..4096; budget 0..16384 (0: no limit).
TesselError tessel_build_cmyk_black_generation_tables(const std::uint8_t* black_in, const std::uint8_t* ucr_in,
                                                      std::uint32_t uca_percent, std::uint32_t ink_limit_percent,
                                                      std::uint16_t* black, std::uint16_t* ucr,
                                                      std::uint16_t* ucr_chroma, std::int32_t* budget);
// hue_scale: 256 entries indexed by hue byte.
TesselError tessel_build_cmyk_rgb_setup(const TesselInkColors* inks, const TesselInkPercents* percents,
                                        std::int32_t gamma, std::uint16_t* to_linear, std::uint8_t* from_linear,
                                        TesselInkModel* model, std::int16_t* hue_scale);
TesselError tessel_do_ink_transform(std::uint32_t a, std::uint32_t b, std::uint32_t c, const TesselInkModel* model,
                                    std::int32_t* red, std::int32_t* green, std::int32_t* blue);
// seed_grid: 216 x 3 (R, G, B); seed_inverses: 216 x 9, rows a, b, c and
// columns R, G, B, a coordinate change being (row . colour change) / 256.
TesselError tessel_build_cmyk_seed_tables(const TesselInkModel* model, std::int16_t* seed_grid,
                                          std::int16_t* seed_inverses);

// Internal pieces, exposed for the hull, the solver and tests.
std::int32_t tessel_cmyk_model_channel(std::int32_t a, std::int32_t b, std::int32_t c,
                                       const TesselInkModelChannel* channel, std::int32_t bump);
std::int32_t tessel_cmyk_bump_weight(std::int32_t a, std::int32_t b, std::int32_t c);
// A full turn is 4096 units; the result runs -2048..2048.
std::int32_t tessel_pseudo_hue_angle(std::int64_t x, std::int64_t y);
// floor(x / 4096 + 1/2).
inline std::int64_t tessel_cmyk_r12(std::int64_t x) { return tessel_core_asr_i64(x + 2048, 12); }
// Luminance of a modelled colour, clamped to 0..4096 first (or not).
std::int32_t tessel_cmyk_luminance(std::int32_t r, std::int32_t g, std::int32_t b);
std::int32_t tessel_cmyk_luminance_unclamped(std::int32_t r, std::int32_t g, std::int32_t b);
// Seed node coordinate n (0..5) on 0..4096.
inline std::int32_t tessel_cmyk_node_coordinate(std::int32_t n) { return (n * 4096 + 2) / 5; }
const std::uint16_t* tessel_separation_log8_table();   // 256 entries
const std::uint16_t* tessel_separation_log12_table();  // 4097 entries
const std::uint8_t* tessel_default_black_generation_curve();  // 256 entries
