/*
 * Represents a pattern as up to four padded planes with one shared tile rectangle, and offers the
 * steps to build, free and paint with it. tessel_draw_define_pattern_state fills a
 * TesselPatternDefinition and reports its findings in a TesselPatternInfo; the functions for
 * detection, band copying and plane making are the stages it calls. The two fill functions take
 * plain planes or bytes, so a caller passes them a plane and the tile corners from the definition.
 */
#pragma once
// Define Pattern finds the smallest horizontal and vertical repeat inside
// the selected rectangle and stores one tile of that size with a 63-pixel
// margin on every side filled by repeating it, so any block of up to 127 x
// 127 pixels can be read at any phase without wrapping. Pattern fill tiles a
// plane or a byte run with a pattern.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;
struct TesselVMArray;

// A buffer is the period p plus 126 wide. A block of 127 that starts at the last phase, column p -
// 1, ends exactly at p + 126.
inline constexpr std::int32_t TESSEL_PATTERN_MARGIN = 63;

// Must start out zeroed, because defining a pattern first frees the planes found here. The planes
// have the same size, so the tile corners hold for each of them.
struct TesselPatternDefinition {
  TesselPoint tile_top_left;
  TesselPoint tile_bottom_right;
  TesselVMArray* grey;  // owned
  // The colour planes are owned as well. They stay null when the pattern comes from a single
  // channel of a document that is not indexed.
  TesselVMArray* red;
  TesselVMArray* green;
  TesselVMArray* blue;
};

// Written as the definition proceeds, so after a failure it can be partly filled and still show
// the selection that was tried.
struct TesselPatternInfo {
  TesselPoint selection_top_left;
  TesselPoint selection_bottom_right;
  TesselPoint period;  // v rows, h columns
  // The source of the tile in document coordinates: one period at the selection's top left corner.
  TesselPoint origin_top_left;
  TesselPoint origin_bottom_right;
  TesselPoint tile_top_left;
  TesselPoint tile_bottom_right;
  // Period plus twice the margin, in each direction.
  std::int32_t buffer_rows;
  std::int32_t buffer_cols;
  // single_plane is set for any one-channel pattern; an indexed document sets from_indexed and
  // has_colour in addition.
  std::uint8_t started, detected, single_plane, rgb_planes, from_indexed, has_colour;
};

TesselError tessel_draw_define_pattern_state(TesselPatternDefinition* definition, const TesselImageDocument* document,
                                             std::int32_t channel, TesselPatternInfo* info);
void tessel_draw_pattern_definition_state_free(TesselPatternDefinition* definition);
void tessel_draw_pattern_definition_state_reset(TesselPatternDefinition* definition);
// The periods are read as starting values; set both to 1 before the first plane.
TesselError tessel_draw_auto_repeat_detect_u8(const std::uint8_t* bytes, std::int32_t row_stride, std::int32_t rows,
                                              TesselPoint top_left, TesselPoint bottom_right,
                                              std::int32_t* period_columns, std::int32_t* period_rows);
TesselError tessel_draw_copy_pattern_band_u8(const std::uint8_t* source, std::int32_t source_stride,
                                             std::int32_t source_rows, TesselPoint source_top_left,
                                             TesselPoint source_bottom_right, std::uint8_t* pattern,
                                             std::int32_t pattern_stride, std::int32_t pattern_rows,
                                             std::int32_t pattern_columns, TesselPoint tile_top_left,
                                             TesselPoint tile_bottom_right);
TesselError tessel_draw_make_pattern_plane(const TesselImageDocument* document, std::int32_t channel,
                                           TesselPoint source_top_left, TesselPoint source_bottom_right,
                                           TesselPoint tile_top_left, TesselPoint tile_bottom_right, std::int32_t rows,
                                           std::int32_t columns, std::int32_t interleave, TesselVMArray** plane);
TesselError tessel_draw_make_pattern_grey_plane(const TesselVMArray* red, const TesselVMArray* green,
                                                const TesselVMArray* blue, std::int32_t rows, std::int32_t columns,
                                                TesselVMArray** plane);
TesselError tessel_draw_map_pattern_plane(const TesselVMArray* index_plane, std::int32_t interleave,
                                          const std::uint8_t* table, TesselVMArray** plane);
TesselError tessel_draw_pattern_fill_u8(const std::uint8_t* pattern, std::uint8_t* destination,
                                        std::int32_t pattern_length, std::int32_t count);
TesselError tessel_draw_pattern_fill_plane_u8(const TesselPlane* pattern, TesselPoint tile_top_left,
                                              TesselPoint tile_bottom_right, const TesselPlane* destination);
int tessel_draw_pattern_block_fits(const TesselPlane* view, TesselPoint top_left, TesselPoint bottom_right,
                                   std::int32_t row, std::int32_t column, std::int32_t rows, std::int32_t columns);
TesselError tessel_draw_copy_pattern_block(const TesselPlane* source, const TesselPlane* destination,
                                           std::int32_t row, std::int32_t column, std::int32_t rows,
                                           std::int32_t columns);
