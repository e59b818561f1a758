#pragma once
// Applying an RGB lookup table to a document: directly to the whole image, or
// as an undoable command that follows the selection. Every table adjustment
// (levels, curves, brightness/contrast, colour balance, invert, posterize,
// equalize) only builds a table and hands it here.
//
// Channel -1 maps the three colour planes through R, G and B; a channel
// number maps that one plane through the grey of the three tables; on an
// indexed document the colour table is mapped instead of the pixels.
//
// Command kinds: 0 the colour table was mapped; 1 whole planes were mapped
// (the record keeps the other set, and undo and redo only exchange pointers);
// 2 a partial selection was lifted into a float, mapped and blended back;
// 3 an existing float was mapped. Undo and redo are the same exchange, so
// callers alternate them.
#include <cstdint>

#include "raster/colour/lut.h"
#include "raster/document/image_document.h"

inline constexpr std::int32_t TESSEL_LEVELS_KIND_COLOR_TABLE = 0;
inline constexpr std::int32_t TESSEL_LEVELS_KIND_PLANES = 1;
inline constexpr std::int32_t TESSEL_LEVELS_KIND_SELECTION_FLOAT = 2;
inline constexpr std::int32_t TESSEL_LEVELS_KIND_EXISTING_FLOAT = 3;

struct TesselLevelsCommand {
  TesselImageDocument* document;  // not owned
  std::int32_t kind;
  std::int32_t channel;           // -1: the three colour channels
  std::uint8_t is_indexed;
  std::uint8_t is_composite;
  std::uint8_t is_blended;        // kind 2: the adjusted float is blended into the image
  std::uint8_t float_cut;         // kind 3: exchanged with the document's
  std::int32_t plane_count;       // kinds 2 and 3
  TesselRect float_rect;          // kinds 2 and 3
  std::uint8_t saved_color_table[3][256];
  TesselVMArray* saved_planes[3];  // owned: kind 1, the planes not in the document
  TesselVMArray* float_planes[3];  // owned: kind 3, the float planes not in the document
};

TesselError tessel_image_document_apply_levels_lut_whole_image(TesselImageDocument* document, std::int32_t channel,
                                                               const TesselRGBLookUpTable* table);
TesselError tessel_image_document_perform_levels_lut_command(TesselImageDocument* document, std::int32_t channel,
                                                             const TesselRGBLookUpTable* table,
                                                             TesselLevelsCommand** out_command);
// As the command above, but -1 when the selection restricts the result
// (indexed documents excepted).
TesselError tessel_image_document_perform_levels_lut_whole_image_command(TesselImageDocument* document,
                                                                         std::int32_t channel,
                                                                         const TesselRGBLookUpTable* table,
                                                                         TesselLevelsCommand** out_command);
// Maps the entire channel planes (or the colour table) whatever the selection
// and float; always kind 1.
TesselError tessel_image_document_perform_levels_lut_entire_image_command(TesselImageDocument* document,
                                                                          std::int32_t channel,
                                                                          const TesselRGBLookUpTable* table,
                                                                          TesselLevelsCommand** out_command);
TesselError tessel_levels_command_undo(TesselLevelsCommand* command);
TesselError tessel_levels_command_redo(TesselLevelsCommand* command);
void tessel_levels_command_free(TesselLevelsCommand* command);

// ---------------------------------------------------------------------------
// Shared steps (also used by the hue/saturation and calculation commands)
// ---------------------------------------------------------------------------

// Maps the first width bytes of every row of a plane through a 256-byte table
// (the progress form reports each row first). -1 for a null plane or table,
// a plane without data, width < 1 or row bytes below width.
TesselError tessel_map_plane_rows_u8(TesselVMArray* plane, std::int32_t width, const std::uint8_t* table);
TesselError tessel_map_plane_rows_progress_u8(TesselVMArray* plane, std::int32_t width, const std::uint8_t* table);
// grey[i] = tessel_convert_to_gray(R[i], G[i], B[i]).
void tessel_levels_make_gray_table(const TesselRGBLookUpTable* table, std::uint8_t* grey);
// 1 when there is no float, no selection mask, and the selection rectangle is
// empty or the whole document.
int tessel_image_document_selection_is_unrestricted(const TesselImageDocument* document);
// 1 when R, G and B are all the identity.
int tessel_rgb_lut_is_identity(const TesselRGBLookUpTable* table);
// 1 when the plane exists with data, the document's rows and at least its columns.
int tessel_levels_plane_fits_document(const TesselVMArray* plane, const TesselImageDocument* document);
