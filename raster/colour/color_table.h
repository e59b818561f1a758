#pragma once
// The 256-entry colour table of an indexed document: setting it directly or
// undoably, the four preset tables and recognising them, a gradient over a
// range of entries, and the 8BCT colour-table file (768 bytes of red, green,
// blue triples, no header).
//
// Tables are planar: red[256], then green[256], then blue[256].
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;

inline constexpr std::int32_t TESSEL_COLOR_TABLE_SYSTEM = 1000;
inline constexpr std::int32_t TESSEL_COLOR_TABLE_BLACK_BODY = 1001;
inline constexpr std::int32_t TESSEL_COLOR_TABLE_GRAY_SCALE = 1002;
inline constexpr std::int32_t TESSEL_COLOR_TABLE_SPECTRUM = 1003;
inline constexpr std::uint64_t TESSEL_8BCT_BYTES = 768;

struct TesselColorTableCommand {
  TesselImageDocument* document;  // not owned
  std::uint8_t color_table[768];  // the table not currently in the document
};

TesselError tessel_image_document_set_indexed_color_table(TesselImageDocument* doc, const std::uint8_t* table);
TesselError tessel_image_document_perform_color_table_command(TesselImageDocument* doc, const std::uint8_t* table,
                                                              TesselColorTableCommand** out_command);
TesselError tessel_color_table_command_undo(TesselColorTableCommand* command);
TesselError tessel_color_table_command_redo(TesselColorTableCommand* command);
void tessel_color_table_command_free(TesselColorTableCommand* command);
// out_preset 1000 with out_found 0 when the table is none of 1001..1003.
TesselError tessel_image_document_get_indexed_color_table_preset(const TesselImageDocument* doc,
                                                                 std::int32_t* out_preset, std::uint8_t* out_found);
TesselError tessel_indexed_color_table_make_preset(std::int32_t preset, std::uint8_t* table);
TesselError tessel_indexed_color_table_read_8bct(const std::uint8_t* bytes, std::uint64_t length,
                                                 std::uint8_t* table);
TesselError tessel_indexed_color_table_write_8bct(const std::uint8_t* table, std::uint8_t* bytes,
                                                  std::uint64_t capacity, std::uint64_t* out_length);
TesselError tessel_indexed_color_table_pick_range(std::uint8_t* table, std::uint32_t first, std::uint32_t last,
                                                  std::uint32_t red1, std::uint32_t green1, std::uint32_t blue1,
                                                  std::uint32_t red2, std::uint32_t green2, std::uint32_t blue2);
