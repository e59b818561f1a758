#pragma once
// How a stroke stays undoable: before a row of the document is changed for
// the first time in a stroke, the whole page of rows holding it is copied into
// the tool state's save planes. Saved pages always form one contiguous range;
// the marked rectangle only grows, and undo, redo and recovery swap it
// between the document and the save planes.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselVMArray;

struct TesselMarkedAreaRecord {
  TesselRect rect;
  std::uint8_t first_rows;
  std::int32_t first_from, first_to;  // inclusive rows
  std::uint8_t second_rows;
  std::int32_t second_from, second_to;
};

struct TesselSaveLinesRecord {
  std::int32_t first_page, last_page;  // the saved range after the call
  std::uint8_t copy;
  std::int32_t copy_from, copy_to;  // inclusive pages
  std::uint8_t copied;
  std::uint8_t saved;
  std::int32_t plane_count;
};

TesselError tessel_draw_save_lines_page_update(std::int32_t first_row, std::int32_t last_row,
                                               std::int32_t page_rows, std::int32_t first_saved_page,
                                               std::int32_t last_saved_page, TesselSaveLinesRecord* result);
// Copies pages first..last; a last page only partly inside the planes copies
// the rows that exist.
TesselError tessel_draw_save_lines_copy_pages_u8(const TesselPlane* source, const TesselPlane* destination,
                                                 std::int32_t page_rows, std::int32_t first_page,
                                                 std::int32_t last_page);
TesselError tessel_draw_save_lines_planes_u8(const TesselPlane* sources, const TesselPlane* destinations,
                                             std::int32_t plane_count, std::int32_t first_row, std::int32_t last_row,
                                             std::int32_t page_rows, std::int32_t first_saved_page,
                                             std::int32_t last_saved_page, TesselSaveLinesRecord* result);
TesselError tessel_draw_save_lines_vmarrays_u8(TesselVMArray* const* document_planes,
                                               TesselVMArray* const* save_planes, std::int32_t plane_count,
                                               std::int32_t first_row, std::int32_t last_row,
                                               std::int32_t first_saved_page, std::int32_t last_saved_page,
                                               TesselSaveLinesRecord* result);
// Grows the marked area by a new rectangle and saves the rows it adds (and
// initialises the coverage rows from the selection first).
TesselError tessel_draw_add_to_marked_vmarrays_u8(TesselRect marked, TesselRect added, TesselVMArray* coverage_plane,
                                                  TesselRect selection, const TesselVMArray* selection_mask,
                                                  const std::uint8_t* coverage_map,
                                                  TesselVMArray* const* document_planes,
                                                  TesselVMArray* const* save_planes, std::int32_t plane_count,
                                                  std::int32_t* first_saved_page, std::int32_t* last_saved_page,
                                                  TesselMarkedAreaRecord* result);
