/*
 * Shifts hue and rescales saturation through two 256-byte tables while lightness passes through;
 * with colorize, all pixels get one hue and saturation. The parameters become tables first, which
 * then run over the colour table, the document's planes or floating planes. The whole-image call
 * keeps nothing for undo, while the command call saves the colour table or the planes before
 * changing them in place and hands out a record. Settings whose tables change nothing are refused
 * as an invalid argument.
 */
#include "raster/colour/hue_saturation.h"

#include <cstring>

#include "raster/colour/hsl.h"
#include "raster/colour/table_command_internal.h"

namespace {

using namespace tessel_table_command;

std::uint8_t clamp_byte(std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

bool tables_are_identity(const std::uint8_t* t) {
  for (int i = 0; i < 256; ++i) {
    if (t[i] != i || t[256 + i] != i) return false;
  }
  return true;
}

bool plane_fits(const TesselVMArray* p, const TesselImageDocument* d) { return tessel_levels_plane_fits_document(p, d); }

// A colour table has no positions, so a selection cannot limit a change to it and is not looked at
// for indexed documents.
bool unrestricted_or_indexed(const TesselImageDocument* d) {
  return d->mode == TESSEL_MODE_INDEXED || tessel_image_document_selection_is_unrestricted(d);
}

void adjust_rows(TesselVMArray* const* planes, std::int32_t rows, std::int32_t width, const std::uint8_t* tables) {
  for (std::int32_t r = 0; r < rows; ++r) {
    std::uint8_t* row[3];
    for (int i = 0; i < 3; ++i) {
      // Each plane is stepped by its own stride, since the three need not share one.
      row[i] = planes[i]->data + static_cast<std::size_t>(r) * static_cast<std::size_t>(planes[i]->row_stride);
    }
    tessel_hue_saturation_pixels_u8(row[0], row[1], row[2], width, tables);
  }
}

// Recolours the 256 table entries; the pixels keep their indexes.
void adjust_color_table(TesselImageDocument* d, const std::uint8_t* tables) {
  tessel_hue_saturation_pixels_u8(d->color_table[0], d->color_table[1], d->color_table[2], 256, tables);
  d->dirty = 1;
}

TesselError apply_to_planes(TesselImageDocument* d, const std::uint8_t* tables) {
  if (d->channels <= 2) return TESSEL_ERROR_INVALID_ARGUMENT;
  // All three planes are checked before the first write, so a refusal leaves the image unchanged.
  for (int i = 0; i < 3; ++i) {
    if (!plane_fits(d->channel_arrays[i], d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  adjust_rows(d->channel_arrays, d->rows, d->cols, tables);
  d->dirty = 1;
  return TESSEL_OK;
}

TesselError apply_to_float_planes(TesselVMArray* const* planes, TesselRect r, const std::uint8_t* tables) {
  if (rect_is_empty(r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 3; ++i) {
    if (!plane_fits_rect(planes[i], r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  adjust_rows(planes, planes[0]->rows, planes[0]->row_bytes, tables);
  return TESSEL_OK;
}

}  // namespace

// Writes 512 bytes, new hue by old hue and then new saturation by old saturation. Saturation runs
// from -range to range, or from 0 with colorize. On failure the tables are not written.
TesselError tessel_hue_saturation_make_luts(TesselHueSaturationParams q, std::uint8_t* tables) {
  if (!tables || q.range < 1 || q.hue < -180 || q.hue > 180) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (q.colorize ? (q.saturation < 0 || q.saturation > q.range)
                 : (q.saturation < -q.range || q.saturation > q.range)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Degrees to 256ths of a turn, cut towards zero: 180 gives 128, while 1 gives 0 and so shifts
  // nothing.
  const std::int32_t s = q.hue * 256 / 360;
  std::uint8_t* hue = tables;
  std::uint8_t* sat = tables + 256;
  if (q.colorize) {
    const std::uint8_t h = static_cast<std::uint8_t>(s & 255);
    const std::uint8_t v = q.saturation == 0 ? 0 : (q.saturation >= 100 ? 255 : clamp_byte(255 * q.saturation / 100));
    // Constant tables: whatever hue and saturation a pixel had, only its lightness still counts.
    std::memset(hue, h, 256);
    std::memset(sat, v, 256);
    return TESSEL_OK;
  }
  for (int i = 0; i < 256; ++i) hue[i] = static_cast<std::uint8_t>((i + s) & 255);
  if (q.saturation > 0) {
    // Using 254 keeps the divisor d at 1 or more. At half the range k is 127 and d is 128, so 64
    // becomes 16384 / 128 = 128 and anything above 128 becomes 255. Entry 0 stays 0, which keeps
    // greys grey.
    const std::int32_t k = 254 * q.saturation / q.range;
    const std::int32_t d = 255 - k;
    for (int i = 0; i < 256; ++i) sat[i] = i <= 255 - k ? clamp_byte((255 * i + d / 2) / d) : 255;
  } else {
    // m falls from 255 at no change to 0 at -range, where all colour goes. At minus half the range
    // m is 128, and 200 becomes 25727 / 255 = 100.
    const std::int32_t m = 255 + 255 * q.saturation / q.range;
    for (int i = 0; i < 256; ++i) sat[i] = clamp_byte((i * m + 127) / 255);
  }
  return TESSEL_OK;
}

// Works in place on HSL values. A neutral pixel reads entry 0 of both tables, so it takes on
// colour only when saturation entry 0 is not 0, as colorize can make it.
void tessel_hue_saturation_pixels_u8(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::int32_t count,
                                     const std::uint8_t* tables) {
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t h = 0, s = 0, l = 0;
    tessel_core_rgb_to_hsl_or_hsb_pixel(red[i], green[i], blue[i], 0, &h, &s, &l);
    tessel_core_hsl_or_hsb_to_rgb_pixel(tables[h], tables[256 + s], l, 0, &red[i], &green[i], &blue[i]);
  }
}

// Indexed documents pass with any channel number; others need channel -1 and three planes of
// fitting size.
int tessel_hue_saturation_document_is_valid(const TesselImageDocument* d, std::int32_t channel) {
  if (!d || d->depth != 8 || !tessel_image_document_valid_size(d)) return 0;
  if (d->mode == TESSEL_MODE_INDEXED) return 1;
  if (channel != -1 || d->channels <= 2) return 0;
  for (int i = 0; i < 3; ++i) {
    if (!plane_fits(d->channel_arrays[i], d)) return 0;
  }
  return 1;
}

TesselError tessel_image_document_apply_hue_saturation_whole_image(TesselImageDocument* document,
                                                                   std::int32_t channel,
                                                                   TesselHueSaturationParams params) {
  std::uint8_t tables[TESSEL_HUE_SATURATION_TABLE_BYTES];
  // The order of the tests matters: the tables are filled before they are compared, and the
  // document is checked for null before its selection is read.
  if (tessel_hue_saturation_make_luts(params, tables) != TESSEL_OK ||
      !tessel_hue_saturation_document_is_valid(document, channel) || !unrestricted_or_indexed(document) ||
      tables_are_identity(tables)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (document->mode == TESSEL_MODE_INDEXED) {
    adjust_color_table(document, tables);
    return TESSEL_OK;
  }
  return apply_to_planes(document, tables);
}

TesselError tessel_image_document_perform_hue_saturation_command(TesselImageDocument* document, std::int32_t channel,
                                                                 TesselHueSaturationParams params,
                                                                 TesselHueSaturationCommand** out_command) {
  if (!out_command) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_command = nullptr;
  std::uint8_t tables[TESSEL_HUE_SATURATION_TABLE_BYTES];
  if (tessel_hue_saturation_make_luts(params, tables) != TESSEL_OK ||
      !tessel_hue_saturation_document_is_valid(document, channel) || tables_are_identity(tables)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  auto* c = tessel_mem_new_zeroed<TesselHueSaturationCommand>();
  if (!c) return TESSEL_ERROR_ALLOCATION_FAILED;
  c->document = document;
  c->channel = channel;
  c->is_indexed = document->mode == TESSEL_MODE_INDEXED ? 1 : 0;
  auto map_float = [&](TesselVMArray* const* planes, TesselRect r) { return apply_to_float_planes(planes, r, tables); };
  TesselError rc = TESSEL_OK;
  // The first match wins: the colour table, then a pending float, then whole planes, and a
  // restricted selection last.
  if (c->is_indexed) {
    c->kind = kColorTable;
    // Saved before the next call overwrites the table in place.
    std::memcpy(c->saved_color_table, document->color_table, sizeof c->saved_color_table);
    adjust_color_table(document, tables);
  } else if (tessel_image_document_float_command_matches_channel(document, -1)) {
    c->kind = kExistingFloat;
    // The float has to have been lifted from all channels (-1), because the adjustment needs the
    // three colours together.
    rc = document->float_source_channel == -1 ? prepare_float(document, c, 3, map_float)
                                               : TESSEL_ERROR_INVALID_ARGUMENT;
  } else if (tessel_image_document_selection_is_unrestricted(document)) {
    c->kind = kPlanes;
    c->channel = -1;
    // The planes are saved before they are mapped in place; if saving fails, the image is not
    // touched.
    rc = save_planes(c);
    if (rc == TESSEL_OK && apply_to_planes(document, tables) != TESSEL_OK) rc = TESSEL_ERROR_INVALID_ARGUMENT;
  } else {
    c->kind = kSelectionFloat;
    rc = prepare_selection(document, -1, c, 3, map_float);
  }
  if (rc != TESSEL_OK) return fail(c, rc);
  *out_command = c;
  return TESSEL_OK;
}

TesselError tessel_hue_saturation_command_undo(TesselHueSaturationCommand* command) {
  return tessel_table_command::apply(command);
}

// Runs the very same call as undo. Nothing here tells the two directions apart, so the caller has
// to use them in turn.
TesselError tessel_hue_saturation_command_redo(TesselHueSaturationCommand* command) {
  return tessel_hue_saturation_command_undo(command);
}

void tessel_hue_saturation_command_free(TesselHueSaturationCommand* command) { free_record(command); }
