#pragma once
// Erase All: one channel, or the three colour channels of an RGB document,
// replaced by planes filled with the eraser colour. Nothing is copied for
// undo: the command keeps the planes it took out and exchanges them again.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;
struct TesselVMArray;

struct TesselEraseAllCommand {
  TesselImageDocument* document;  // not owned
  std::int32_t channel;           // -1 the three colour channels
  std::int32_t plane_count;       // 1 or 3
  TesselVMArray* planes[3];       // owned: the planes outside the document
};

TesselError tessel_draw_erase_rect_u8(std::uint8_t* buffer, std::int32_t stride, std::int32_t rows,
                                      std::int32_t columns, std::int32_t value);
TesselError tessel_image_document_perform_erase_all_command(TesselImageDocument* document, std::int32_t channel,
                                                            const std::uint8_t* colour, std::int32_t colour_length,
                                                            TesselEraseAllCommand** out);
TesselError tessel_erase_all_command_undo(TesselEraseAllCommand* command);
TesselError tessel_erase_all_command_redo(TesselEraseAllCommand* command);
void tessel_erase_all_command_free(TesselEraseAllCommand* command);
TesselError tessel_erase_all_swap(TesselEraseAllCommand* command);
