/*
 * Computes new cyan, magenta and yellow planes for an image and installs them, either for good or
 * through a command that can swap the old ones back. tessel_trap_compute leaves the document's
 * pixels alone: it gathers, per pixel, how much ink to add, first from transposed copies and then
 * from the original rows, and turns that into finished planes owned by the caller. Both entry
 * points change the document only once those planes exist. After that the command holds one set
 * and the document the other, and undo and redo just exchange pointers.
 */
#include "raster/colour/trap.h"

#include <algorithm>
#include <cstring>

#include "raster/colour/mode_conversion.h"
#include "raster/document/alloc.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/selection/float_state.h"

namespace {

// The row number is widened before the multiplication so that large planes do not overflow 32
// bits.
std::uint8_t* row_of(TesselVMArray* a, std::int32_t r) { return a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride; }

void free_planes(TesselVMArray** planes, int n) {
  for (int i = 0; i < n; ++i) planes[i] = tessel_vmarray_free(planes[i]);
}

bool trappable(const TesselImageDocument* doc) {
  return doc && tessel_image_document_valid_size(doc) && doc->depth == 8 && doc->mode == TESSEL_MODE_CMYK &&
         doc->channels > 3;
}

// A selection counts as the whole image only if its rectangle matches the document exactly and it
// has no mask.
bool whole_or_no_selection(const TesselImageDocument* doc) {
  if (tessel_rect_is_empty(doc->selection_top_left, doc->selection_bottom_right)) return true;
  return doc->selection_top_left == tessel_point_make(0, 0) &&
         doc->selection_bottom_right == tessel_point_make(doc->rows, doc->cols) && !doc->selection_mask;
}

// The seven spreads of one row set: each lighter ink under each darker one.
TesselError tessel_trap_rows(TesselVMArray* const* src, TesselVMArray* const* traps, std::int32_t width, int clear) {
  // All seven planes must agree in size, because one row length and one pair of scratch buffers
  // serve every spread.
  for (int i = 0; i < 4; ++i)
    if (!src[i] || !src[i]->data || src[i]->rows != src[0]->rows || src[i]->row_bytes != src[0]->row_bytes)
      return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 3; ++i)
    if (!traps[i] || !traps[i]->data || traps[i]->rows != src[0]->rows || traps[i]->row_bytes != src[0]->row_bytes)
      return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t n = src[0]->row_bytes;
  // Each scratch buffer holds the running extremes (width + row length bytes)
  // and after them the block suffixes they are made from.
  const std::size_t scratch = 2 * (static_cast<std::size_t>(width) + static_cast<std::size_t>(n));
  auto* sa = static_cast<std::uint8_t*>(tessel_mem_alloc(scratch));
  auto* sb = static_cast<std::uint8_t*>(tessel_mem_alloc(scratch));
  if (!sa || !sb) {
    tessel_mem_free(sa);
    tessel_mem_free(sb);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  // Ink b is spread under ink a, and the result is gathered in the trap plane numbered into.
  struct Spread {
    int a, b, into;
    std::int32_t width;
  };
  // Black takes all three inks under it at full width, and yellow is never the covering ink. Cyan
  // and magenta spread under each other, so they share the width: 5 gives magenta 3 and cyan 2,
  // while 1 gives 1 and 0, and a zero width does nothing.
  const Spread order[7] = {{3, 0, 0, width}, {3, 1, 1, width},         {3, 2, 2, width}, {0, 1, 1, (width + 1) / 2},
                           {0, 2, 2, width}, {1, 0, 0, width / 2},     {1, 2, 2, width}};
  for (std::int32_t r = 0; r < src[0]->rows; ++r) {
    tessel_core_move_hands();
    tessel_core_update_progress(r, src[0]->rows);
    std::uint8_t* rows[4];
    std::uint8_t* trap_rows[3];
    for (int i = 0; i < 4; ++i) rows[i] = row_of(src[i], r);
    for (int i = 0; i < 3; ++i) {
      trap_rows[i] = row_of(traps[i], r);
      // Spreads only ever raise the trap bytes, so the first pass must start from zero; the second
      // pass skips this to keep the first one's result.
      if (clear) std::memset(trap_rows[i], 0, static_cast<std::size_t>(n));
    }
    for (const Spread& s : order) tessel_trap_spread_row(rows[s.a], rows[s.b], trap_rows[s.into], sa, sb, s.width, n);
  }
  tessel_mem_free(sa);
  tessel_mem_free(sb);
  return TESSEL_OK;
}

TesselError create_planes(std::int32_t rows, std::int32_t row_bytes, const std::int32_t* interleaves, int n,
                          TesselVMArray** out) {
  // Every slot is nulled first, so that after a failure part way free_planes does not meet an
  // uninitialised pointer.
  for (int i = 0; i < n; ++i) out[i] = nullptr;
  for (int i = 0; i < n; ++i) {
    const TesselError rc = tessel_vmarray_create(rows, row_bytes, interleaves[i], &out[i]);
    if (rc != TESSEL_OK) {
      free_planes(out, n);
      return rc;
    }
  }
  return TESSEL_OK;
}

// Serves both undo and redo, since exchanging the same planes twice restores the start. All three
// pairs are checked before the float is dropped or a pointer moves, so a refused call leaves the
// document unchanged and never half swapped.
TesselError tessel_trap_command_swap(TesselTrapCommand* command) {
  if (!command || !trappable(command->document)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* doc = command->document;
  for (int i = 0; i < 3; ++i) {
    const TesselVMArray* saved = command->planes[i];
    const TesselVMArray* current = doc->channel_arrays[i];
    if (!saved || !saved->data || saved->rows != doc->rows || saved->row_bytes != doc->cols || !current ||
        !current->data || current->rows != doc->rows || current->row_bytes != doc->cols)
      return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  tessel_image_document_free_float(doc);
  for (int i = 0; i < 3; ++i) std::swap(command->planes[i], doc->channel_arrays[i]);
  // Undo and redo change pixels like the trap itself.
  doc->dirty = 1;
  return TESSEL_OK;
}

}  // namespace

// Running extremes over windows of w' + 1 pixels in linear time: within
// blocks of that length a prefix and a suffix extreme, and each window, which
// spans at most two blocks, is the suffix of the first joined with the
// prefix of the second. The scratch buffers hold the prefix extremes, then
// (past length + width bytes) the suffix ones.
void tessel_trap_spread_row(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* trap, std::uint8_t* max_a,
                            std::uint8_t* min_b, std::int32_t width, std::int32_t n) {
  // The window is cut to the row length; a single-pixel row or a zero width leaves the trap as it
  // is.
  const std::int32_t w = std::min(width, n - 1);
  if (w < 1) return;
  const std::int32_t span = w + 1;
  const std::size_t past = static_cast<std::size_t>(n) + static_cast<std::size_t>(width);
  std::uint8_t* suffix_a = max_a + past;
  std::uint8_t* suffix_b = min_b + past;
  for (std::int32_t k = 0; k < n; ++k) {
    // With w = 2 the blocks are 0..2, 3..5 and so on. The window ending at 4 covers 2..4: the
    // suffix at 2 joined with the prefix at 4.
    const bool first = k % span == 0;
    max_a[k] = first ? a[k] : std::max(max_a[k - 1], a[k]);
    min_b[k] = first ? b[k] : std::min(min_b[k - 1], b[k]);
  }
  for (std::int32_t k = n - 1; k >= 0; --k) {
    const bool last = k % span == span - 1 || k == n - 1;
    suffix_a[k] = last ? a[k] : std::max(suffix_a[k + 1], a[k]);
    suffix_b[k] = last ? b[k] : std::min(suffix_b[k + 1], b[k]);
  }
  // In place from the top: window k reads prefix k and suffix k - w only.
  for (std::int32_t k = n - 1; k >= w; --k) {
    max_a[k] = std::max(suffix_a[k - w], max_a[k]);
    min_b[k] = std::min(suffix_b[k - w], min_b[k]);
  }
  // Windows that would run off the left end use the first full window instead, and the loop after
  // this repeats the last one on the right. Such a window still contains its pixel, so the
  // differences below are never negative.
  for (std::int32_t k = 0; k < w; ++k) {
    max_a[k] = max_a[w];
    min_b[k] = min_b[w];
  }
  for (std::int32_t k = n; k < n + w; ++k) {
    max_a[k] = max_a[n - 1];
    min_b[k] = min_b[n - 1];
  }
  for (std::int32_t i = 0; i < n; ++i) {
    // Bytes are low where ink is heavy. A pixel gets a trap when ink A is heavier here than
    // somewhere in the window and ink B is heavier somewhere in it than here; the smaller
    // difference counts. Index i is the window ending at the pixel, i + w the one starting there.
    // With A = 0 0 255 255, B = 255 255 0 0 and w = 1, only pixel 1 gets a trap, of 255.
    const int trailing = std::min(max_a[i] - a[i], b[i] - min_b[i]);
    const int leading = std::min(max_a[i + w] - a[i], b[i] - min_b[i + w]);
    trap[i] = static_cast<std::uint8_t>(std::max({static_cast<int>(trap[i]), trailing, leading}));
  }
}

// On success the caller owns the three planes in out; on failure the slots stay null. From here
// each step runs only while rc is OK, and the temporary planes are freed either way.
TesselError tessel_trap_compute(const TesselImageDocument* doc, std::int32_t width, TesselVMArray** out) {
  for (int i = 0; i < 3; ++i) out[i] = nullptr;
  if (!trappable(doc) || width < 1 || width > 10 || !whole_or_no_selection(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int i = 0; i < 4; ++i)
    if (!tessel_image_document_plane_is_usable(doc, i)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t rows = doc->rows, cols = doc->cols;
  tessel_core_start_task();
  // Down the columns, on transposed copies so both passes run along rows.
  TesselVMArray* transposed[4];
  const std::int32_t four[4] = {4, 3, 2, 1}, ones[3] = {1, 1, 1};
  TesselError rc = create_planes(cols, rows, four, 4, transposed);
  if (rc != TESSEL_OK) return rc;
  for (int i = 0; i < 4 && rc == TESSEL_OK; ++i)
    rc = tessel_vmarray_transpose_u8(doc->channel_arrays[i], transposed[i], false, false);
  // Starts as nulls because free_planes runs on it even when its creation was skipped.
  TesselVMArray* column_traps[3] = {};
  if (rc == TESSEL_OK) rc = create_planes(cols, rows, ones, 3, column_traps);
  if (rc == TESSEL_OK) rc = tessel_trap_rows(transposed, column_traps, width, 1);
  free_planes(transposed, 4);
  tessel_core_finish_task();
  TesselVMArray* traps[3] = {};
  // These planes will replace the document's own, so they take over its interleave values, unlike
  // the temporary ones.
  const std::int32_t interleaves[3] = {tessel_image_document_interleave(doc, 0), tessel_image_document_interleave(doc, 1),
                                       tessel_image_document_interleave(doc, 2)};
  if (rc == TESSEL_OK) rc = create_planes(rows, cols, interleaves, 3, traps);
  for (int i = 0; i < 3 && rc == TESSEL_OK; ++i) rc = tessel_vmarray_transpose_u8(column_traps[i], traps[i], false, false);
  free_planes(column_traps, 3);
  // Along the rows; the row pass only raises what the column pass found.
  TesselVMArray* const own[4] = {doc->channel_arrays[0], doc->channel_arrays[1], doc->channel_arrays[2],
                                 doc->channel_arrays[3]};
  // Reads the untouched document rows, not the column result, so the two directions do not build
  // on each other.
  if (rc == TESSEL_OK) rc = tessel_trap_rows(own, traps, width, 0);
  if (rc != TESSEL_OK) {
    free_planes(traps, 3);
    return rc;
  }
  // The typical trap level (the median) is not applied everywhere.
  const std::uint64_t half = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols) / 2;
  for (int i = 0; i < 3; ++i) {
    std::uint64_t hist[256] = {};
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::uint8_t* t = row_of(traps[i], r);
      for (std::int32_t c = 0; c < cols; ++c) ++hist[t[c]];
    }
    int mu = 255;
    std::uint64_t run = 0;
    // Finds the smallest level whose running count reaches half the pixels. If 70 of 100 pixels
    // have no trap, the count passes 50 at level 0 and mu is 0.
    for (int v = 0; v < 256; ++v) {
      run += hist[v];
      if (run >= half) {
        mu = v;
        break;
      }
    }
    for (std::int32_t r = 0; r < rows; ++r) {
      std::uint8_t* t = row_of(traps[i], r);
      const std::uint8_t* x = row_of(doc->channel_arrays[i], r);
      // Ink is added by lowering the byte by the trap in excess of the median. With mu = 0, x =
      // 200 and a trap of 60 the result is 140; a trap below the median raises the byte instead.
      for (std::int32_t c = 0; c < cols; ++c) t[c] = static_cast<std::uint8_t>(std::clamp(mu + x[c] - t[c], 0, 255));
    }
  }
  for (int i = 0; i < 3; ++i) out[i] = traps[i];
  return TESSEL_OK;
}

// Applies the trap for good: the old planes are freed, so nothing is left to undo with.
TesselError tessel_image_document_trap(TesselImageDocument* doc, std::int32_t width) {
  TesselVMArray* planes[3];
  const TesselError rc = tessel_trap_compute(doc, width, planes);
  if (rc != TESSEL_OK) return rc;
  tessel_image_document_free_float(doc);
  for (int i = 0; i < 3; ++i) {
    tessel_vmarray_free(doc->channel_arrays[i]);
    doc->channel_arrays[i] = planes[i];
  }
  doc->dirty = 1;
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_trap_command(TesselImageDocument* doc, std::int32_t width,
                                                       TesselTrapCommand** out_command) {
  if (!out_command) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_command = nullptr;
  TesselVMArray* planes[3];
  const TesselError rc = tessel_trap_compute(doc, width, planes);
  if (rc != TESSEL_OK) return rc;
  // Allocated before the document is touched, so running out of memory only costs the new planes.
  auto* command = tessel_mem_new_zeroed<TesselTrapCommand>();
  if (!command) {
    free_planes(planes, 3);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  tessel_image_document_free_float(doc);
  command->document = doc;
  for (int i = 0; i < 3; ++i) {
    // The old plane moves into the command, which from now on must free it.
    command->planes[i] = doc->channel_arrays[i];
    doc->channel_arrays[i] = planes[i];
  }
  doc->dirty = 1;
  *out_command = command;
  return TESSEL_OK;
}

TesselError tessel_trap_command_undo(TesselTrapCommand* command) { return tessel_trap_command_swap(command); }
TesselError tessel_trap_command_redo(TesselTrapCommand* command) { return tessel_trap_command_swap(command); }

// Frees whichever set the command holds at that moment: the old planes after the trap or a redo,
// the trapped ones after an undo. The document keeps its own.
void tessel_trap_command_free(TesselTrapCommand* command) {
  if (!command) return;
  free_planes(command->planes, 3);
  tessel_mem_free(command);
}
