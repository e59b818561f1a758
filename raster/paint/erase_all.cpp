/*
 * Fills one plane, or the three colour planes, of an 8-bit document by building filled
 * replacements and exchanging them with the document's own. Perform allocates and fills every new
 * plane before it touches the document, then deselects and runs the exchange. Undo and redo run
 * that same exchange again, so they must alternate: each call just flips which set of planes the
 * document holds.
 */
#include "raster/paint/erase_all.h"

#include <cstring>

#include "raster/document/alloc.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/paint/tip.h"
#include "raster/selection/float_state.h"

// Bytes between columns and stride are left alone in each row. A null buffer is accepted when
// there is nothing to fill.
TesselError tessel_draw_erase_rect_u8(std::uint8_t* buffer, std::int32_t stride, std::int32_t rows,
                                      std::int32_t columns, std::int32_t value) {
  if (stride < columns || rows < 0 || columns < 0 || value < 0 || value > 255 ||
      (rows > 0 && columns > 0 && !buffer)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t y = 0; y < rows && columns > 0; ++y) {
    std::memset(buffer + static_cast<std::ptrdiff_t>(y) * stride, value, static_cast<std::size_t>(columns));
  }
  return TESSEL_OK;
}

namespace {

// One byte per pixel is assumed here: row_bytes has to equal the document's column count.
bool plane_fits_document(const TesselVMArray* p, const TesselImageDocument* d) {
  return p && p->data && p->rows == d->rows && p->row_bytes == d->cols && p->row_stride >= p->row_bytes;
}

void free_command(TesselEraseAllCommand* c) {
  for (TesselVMArray*& p : c->planes) p = tessel_vmarray_free(p);
  tessel_mem_free(c);
}

}  // namespace

// The first loop checks every plane and the second exchanges them, so a refusal leaves both
// document and command as they were.
TesselError tessel_erase_all_swap(TesselEraseAllCommand* command) {
  if (!command || !command->document || (command->plane_count != 1 && command->plane_count != 3)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselImageDocument* d = command->document;
  for (std::int32_t i = 0; i < command->plane_count; ++i) {
    const std::int32_t ch = command->channel == -1 ? i : command->channel;
    if (!tessel_image_document_channel_is_plane8(d, ch) || !plane_fits_document(command->planes[i], d)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  tessel_image_document_free_float(d);
  for (std::int32_t i = 0; i < command->plane_count; ++i) {
    // With channel -1, plane i belongs to channel i; otherwise the single plane belongs to the
    // named channel.
    const std::int32_t ch = command->channel == -1 ? i : command->channel;
    TesselVMArray* t = d->channel_arrays[ch];
    d->channel_arrays[ch] = command->planes[i];
    command->planes[i] = t;
  }
  d->dirty = 1;
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_erase_all_command(TesselImageDocument* document, std::int32_t channel,
                                                            const std::uint8_t* colour, std::int32_t colour_length,
                                                            TesselEraseAllCommand** out) {
  // The result is cleared before the other checks, so the caller finds null after any later
  // failure.
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!document || !colour || colour_length < 1 || !tessel_image_document_valid_size(document) ||
      document->depth != 8) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::int32_t count = 1;
  if (channel == -1) {
    if (document->mode != TESSEL_MODE_RGB || colour_length < 3 || document->channels < 3) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    for (int k = 0; k < 3; ++k) {
      if (!tessel_image_document_channel_is_plane8(document, k)) return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    count = 3;
  } else if (channel < 0 || channel >= document->channels ||
             !tessel_image_document_channel_is_plane8(document, channel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Zeroing leaves the slots not yet created null, so free_command can walk all three after a
  // failure part way.
  auto* command = tessel_mem_new_zeroed<TesselEraseAllCommand>();
  if (!command) return TESSEL_ERROR_ALLOCATION_FAILED;
  command->document = document;
  command->channel = channel;
  command->plane_count = count;
  for (std::int32_t i = 0; i < count; ++i) {
    // Gives 3, 2, 1 for the three colour planes and 1 for a single plane.
    const std::int32_t interleave = count == 3 ? 3 - i : 1;
    const TesselError code = tessel_vmarray_create(document->rows, document->cols, interleave, &command->planes[i]);
    if (code != TESSEL_OK) {
      free_command(command);
      return code;
    }
    TesselVMArray* p = command->planes[i];
    if (tessel_draw_erase_rect_u8(p->data, p->row_stride, p->rows, p->row_bytes, colour[i]) != TESSEL_OK) {
      free_command(command);
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  // Left until all the planes are ready, so a failed allocation keeps the selection.
  if (!tessel_rect_is_empty(document->selection_top_left, document->selection_bottom_right)) {
    tessel_image_document_deselect(document);
  }
  if (tessel_erase_all_swap(command) != TESSEL_OK) {
    free_command(command);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out = command;
  return TESSEL_OK;
}

TesselError tessel_erase_all_command_undo(TesselEraseAllCommand* command) { return tessel_erase_all_swap(command); }
TesselError tessel_erase_all_command_redo(TesselEraseAllCommand* command) { return tessel_erase_all_swap(command); }

// Frees whichever planes are outside the document at that moment: the old pixels after perform or
// redo, the filled planes after undo.
void tessel_erase_all_command_free(TesselEraseAllCommand* command) {
  if (command) free_command(command);
}
