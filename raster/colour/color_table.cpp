/*
 * Sets, swaps, generates and recognises the 768-byte planar colour table of single-channel indexed
 * documents, and converts it to and from interleaved triples. An undoable change keeps one spare
 * table in its command; performing, undoing and redoing all exchange that spare with the
 * document's table, so undo and redo are the same operation and have to alternate. Presets are
 * built on demand and recognised by comparing whole tables byte for byte.
 */
#include "raster/colour/color_table.h"

#include <cstring>

#include "raster/document/alloc.h"
#include "raster/document/image_document.h"

namespace {

bool qualifies(const TesselImageDocument* doc) {
  return doc && tessel_image_document_valid_size(doc) && doc->mode == TESSEL_MODE_INDEXED && doc->channels == 1 &&
         doc->channel_arrays[0];
}

void put(std::uint8_t* table, int i, int r, int g, int b) {
  table[i] = static_cast<std::uint8_t>(r);
  table[256 + i] = static_cast<std::uint8_t>(g);
  table[512 + i] = static_cast<std::uint8_t>(b);
}

TesselError swap(TesselColorTableCommand* command) {
  if (!command || !qualifies(command->document)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // A three-way exchange through held, so the command again ends up with the table that is not in
  // the document. Running it twice restores both sides.
  std::uint8_t held[768];
  std::memcpy(held, command->color_table, 768);
  std::memcpy(command->color_table, command->document->color_table, 768);
  std::memcpy(command->document->color_table, held, 768);
  command->document->dirty = 1;
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_image_document_set_indexed_color_table(TesselImageDocument* doc, const std::uint8_t* table) {
  if (!table || !qualifies(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // No command is made and dirty is left as it was, unlike in swap. memcpy needs the two tables
  // not to overlap.
  std::memcpy(doc->color_table, table, 768);
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_color_table_command(TesselImageDocument* doc, const std::uint8_t* table,
                                                              TesselColorTableCommand** out_command) {
  // The output pointer is cleared before the other checks, so a refused call leaves null there and
  // not an old command.
  if (!out_command) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_command = nullptr;
  // A table equal to the current one is refused as an invalid argument, so an existing command
  // always started from a real change.
  if (!table || !qualifies(doc) || std::memcmp(table, doc->color_table, 768) == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  auto* command = tessel_mem_new_zeroed<TesselColorTableCommand>();
  if (!command) return TESSEL_ERROR_ALLOCATION_FAILED;
  command->document = doc;
  std::memcpy(command->color_table, table, 768);
  // The command holds the new table at this point; the swap moves it into the document and brings
  // the old one back. Its result can be ignored because the document was checked above and command
  // is not null.
  swap(command);
  *out_command = command;
  return TESSEL_OK;
}

TesselError tessel_color_table_command_undo(TesselColorTableCommand* command) { return swap(command); }
TesselError tessel_color_table_command_redo(TesselColorTableCommand* command) { return swap(command); }
void tessel_color_table_command_free(TesselColorTableCommand* command) { tessel_mem_free(command); }

TesselError tessel_image_document_get_indexed_color_table_preset(const TesselImageDocument* doc,
                                                                 std::int32_t* out_preset, std::uint8_t* out_found) {
  if (!out_found) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_found = 0;
  if (!out_preset || !qualifies(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Starts at 1001, so a document holding the 1000 table is not matched and falls through to
  // preset 1000 with out_found still 0.
  for (std::int32_t preset = 1001; preset <= 1003; ++preset) {
    std::uint8_t t[768];
    tessel_indexed_color_table_make_preset(preset, t);
    if (std::memcmp(t, doc->color_table, 768) == 0) {
      *out_preset = preset;
      *out_found = 1;
      return TESSEL_OK;
    }
  }
  *out_preset = TESSEL_COLOR_TABLE_SYSTEM;
  return TESSEL_OK;
}

TesselError tessel_indexed_color_table_make_preset(std::int32_t preset, std::uint8_t* table) {
  if (!table || preset < 1000 || preset > 1003) return TESSEL_ERROR_INVALID_ARGUMENT;
  switch (preset) {
    case TESSEL_COLOR_TABLE_SYSTEM: {
      int i = 0;
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) {
            // The 6x6x6 cube runs from white downwards with blue changing fastest, so i = 1 is
            // (255, 255, 204). Its 216th colour, black at i = 215, is skipped and stored at 255
            // instead.
            if (i < 215) put(table, i, 255 - 51 * r, 255 - 51 * g, 255 - 51 * b);
            ++i;
          }
      // Multiples of 17 that are not multiples of 51, so no ramp entry repeats a cube colour. Four
      // ramps of ten fill entries 215 to 254.
      constexpr int kRamp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
      for (int k = 0; k < 10; ++k) {
        put(table, 215 + k, kRamp[k], 0, 0);
        put(table, 225 + k, 0, kRamp[k], 0);
        put(table, 235 + k, 0, 0, kRamp[k]);
        put(table, 245 + k, kRamp[k], kRamp[k], kRamp[k]);
      }
      put(table, 255, 0, 0, 0);
      break;
    }
    case TESSEL_COLOR_TABLE_BLACK_BODY:
      // Red, then green, then blue climbs in steps of 3. The modulo restarts each climb: i = 86
      // gives green 259 % 256 = 3, and i = 170 gives 511 % 256 = 255.
      for (int i = 0; i < 256; ++i) {
        if (i <= 85) {
          put(table, i, 3 * i, 0, 0);
        } else if (i <= 170) {
          put(table, i, 255, (3 * i + 1) % 256, 0);
        } else {
          put(table, i, 255, 255, (3 * i + 2) % 256);
        }
      }
      break;
    case TESSEL_COLOR_TABLE_GRAY_SCALE:
      for (int i = 0; i < 256; ++i) put(table, i, i, i, i);
      break;
    default:
      // Only 1003 gets here. Since 13926315 is 255 * 54613, h falls from 163839 at i = 0 to 0 at i
      // = 255; e is one of five hue sections and t the 0 to 255 position in it. Entry 0 has e = 4
      // and t = 255, magenta, and entry 255 is pure red.
      for (int i = 0; i < 256; ++i) {
        const std::int64_t w = 13926315 - 54613LL * i;
        const std::int64_t h = 3 * (w / 255);
        const int e = static_cast<int>(h >> 15);
        const int t = static_cast<int>((h % 32768) >> 7);
        switch (e) {
          case 0: put(table, i, 255, t, 0); break;
          case 1: put(table, i, 255 - t, 255, 0); break;
          case 2: put(table, i, 0, 255, t); break;
          case 3: put(table, i, 0, 255 - t, 255); break;
          default: put(table, i, t, 0, 255); break;
        }
      }
      break;
  }
  return TESSEL_OK;
}

TesselError tessel_indexed_color_table_read_8bct(const std::uint8_t* bytes, std::uint64_t length,
                                                 std::uint8_t* table) {
  if (!bytes || !table || length != TESSEL_8BCT_BYTES) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The planes are written while triples are still being read, so bytes and table must not
  // overlap.
  for (int i = 0; i < 256; ++i) put(table, i, bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
  return TESSEL_OK;
}

TesselError tessel_indexed_color_table_write_8bct(const std::uint8_t* table, std::uint8_t* bytes,
                                                  std::uint64_t capacity, std::uint64_t* out_length) {
  if (!table || !bytes || capacity < TESSEL_8BCT_BYTES) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 256; ++i) {
    bytes[3 * i] = table[i];
    bytes[3 * i + 1] = table[256 + i];
    bytes[3 * i + 2] = table[512 + i];
  }
  if (out_length) *out_length = TESSEL_8BCT_BYTES;
  return TESSEL_OK;
}

TesselError tessel_indexed_color_table_pick_range(std::uint8_t* table, std::uint32_t first, std::uint32_t last,
                                                  std::uint32_t red1, std::uint32_t green1, std::uint32_t blue1,
                                                  std::uint32_t red2, std::uint32_t green2, std::uint32_t blue2) {
  if (!table || first > 255 || last > 255) return TESSEL_ERROR_INVALID_ARGUMENT;
  // A reversed range is accepted and changes nothing.
  if (last < first) return TESSEL_OK;
  const std::uint32_t d = last - first;
  const std::uint32_t from[3] = {red1, green1, blue1};
  const std::uint32_t to[3] = {red2, green2, blue2 & 255u};
  for (std::uint32_t k = 0; k <= d; ++k) {
    for (int c = 0; c < 3; ++c) {
      std::uint32_t v = from[c];
      // For components up to 255, a negative to - from wraps in unsigned arithmetic and the sum
      // wraps back, as k never exceeds d. Multiplying by 257 and shifting by 8 keeps both end
      // colours exact; 0 to 255 with d = 2 gives 65535 / 2 >> 8 = 127 in the middle. With d = 0
      // the single entry takes the first colour.
      if (d != 0) v = ((d * from[c] * 257u + k * (to[c] - from[c]) * 257u) / d) >> 8;
      table[c * 256 + first + k] = static_cast<std::uint8_t>(v);
    }
  }
  return TESSEL_OK;
}
