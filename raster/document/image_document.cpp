/*
 * Manages the life of a document record and the blocks it owns: planes, print record, spot data
 * and miscellaneous resources. Creation zeroes the record, sets its dimensions, applies defaults,
 * checks the combination and only then allocates planes, so a half-built document can go through
 * the ordinary free. Cloning starts from creation and replaces the defaults with the source's
 * values and deep copies. Setters copy the caller's bytes before they drop the old block, so a
 * failed allocation leaves the previous data in place. Each spot slot is tied to a shape field in
 * the style, and the two have to change together.
 */
#include "raster/document/image_document.h"

#include <cstring>

#include "raster/document/alloc.h"

namespace {

// 16.16 values of the default screens.
constexpr std::int32_t kFixed47_4 = 0x002F6666;
constexpr std::int32_t kFixed108_4 = 0x006C6666;
// The fractions are truncated, not rounded: 161.6 * 65536 = 10590617.6 is stored as 10590617.
constexpr std::int32_t kFixed161_6 = 0x00A19999;
constexpr std::int32_t kFixed50 = 0x00320000;
constexpr std::int32_t kFixed90 = 0x005A0000;
constexpr std::int32_t kFixed53 = 0x00350000;
constexpr std::int32_t kFixed45 = 0x002D0000;

void default_style(TesselStyleInfo& style) {
  // Clears every style field first, so those not assigned below start at 0.
  std::memset(&style, 0, sizeof style);
  style.resolution = 0x00480000u;  // 72.0
  style.resolution_unit = 1;
  style.width_unit = 1;
  style.height_unit = 1;
  style.style_reserved = 140;
  style.screens[0] = {kFixed53, 1, kFixed45, 0};
  style.screens[1] = {kFixed47_4, 1, kFixed108_4, 0};
  style.screens[2] = {kFixed47_4, 1, kFixed161_6, 0};
  style.screens[3] = {kFixed50, 1, kFixed90, 0};
  style.screens[4] = {kFixed53, 1, kFixed45, 0};
  for (auto& transfer : style.transfers) transfer = {{0, 15, 32, 55, 100}};
  style.style_fixed = 0;
  style.style_unit = 3;
}

std::uint8_t* copy_block(const std::uint8_t* bytes, std::uint64_t size) {
  // Where size_t is narrower than 64 bits, the casts below would shorten the size and copy less
  // than the length the caller records. Null therefore means either too large or out of memory,
  // and callers report both as an allocation failure. The caller owns the returned block.
  if (size > SIZE_MAX) return nullptr;
  auto* block = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(size)));
  if (block && size > 0) std::memcpy(block, bytes, static_cast<std::size_t>(size));
  return block;
}

// Releases the float's planes only; float_active, float_cut and the float rectangle keep their
// values.
void free_float_arrays(TesselImageDocument* d) {
  d->float_mask = tessel_vmarray_free(d->float_mask);
  for (int i = 0; i < TESSEL_FLOAT_PLANES; ++i) {
    d->float_planes[i] = tessel_vmarray_free(d->float_planes[i]);
    d->float_below_planes[i] = tessel_vmarray_free(d->float_below_planes[i]);
  }
  d->float_alpha = tessel_vmarray_free(d->float_alpha);
}

// A null list must have a count of 0, and an entry may have null data only when its length is 0.
// Copying checks this before it touches the destination.
bool misc_list_is_sound(const TesselImageDocument* d) {
  if (!d->misc_resources) return d->misc_resource_count == 0;
  for (std::uint64_t i = 0; i < d->misc_resource_count; ++i) {
    if (!d->misc_resources[i].data && d->misc_resources[i].length != 0) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation, validation, copy, release
// ---------------------------------------------------------------------------

void tessel_paste_controls_default(TesselPasteControls* controls) {
  if (!controls) return;
  for (int i = 0; i < 4; ++i) {
    controls->float_low[i] = 0;
    controls->float_high[i] = 255;
    controls->under_low[i] = 0;
    controls->under_high[i] = 255;
  }
  controls->blend_mode = TESSEL_PASTE_NORMAL;
  controls->opacity = 100;
  controls->fuzziness = 0;
  controls->matte = -1;
}

// Overwrites the owned pointers without freeing them, so it suits a new record or one whose arrays
// are already released. It leaves rows, cols, depth, channels, mode, the colour table and the
// channel planes alone.
void tessel_image_document_default_state(TesselImageDocument* d) {
  if (!d) return;
  d->ruler_origin = 0;
  d->selection_top_left = 0;
  d->selection_bottom_right = 0;
  d->selection_mask = nullptr;
  d->float_active = 0;
  d->float_cut = 0;
  d->float_source_channel = 0;
  d->float_top_left = 0;
  d->float_bottom_right = 0;
  d->float_mask = nullptr;
  for (int i = 0; i < TESSEL_FLOAT_PLANES; ++i) {
    d->float_planes[i] = nullptr;
    d->float_below_planes[i] = nullptr;
  }
  d->float_alpha = nullptr;
  d->float_command_owner = nullptr;
  d->has_paste_controls = 0;
  tessel_paste_controls_default(&d->paste_controls);
  d->pending_marks = 0;
  d->pending_marks_aux = 0;
  d->native_file = 0;
  d->foreign_file = 0;
  d->dirty = 0;
  d->pending_change_count = 0;
  d->file_format = 0;
  d->file_type = TESSEL_FILE_TYPE_NATIVE;
  d->file_creator = TESSEL_FILE_TYPE_NATIVE;
  d->save_data_fork = 1;
  d->save_resource_fork = 1;
  d->revert_flag = 0;
  // Reads the current geometry, so rows, cols, channels and mode must be set before this call; on
  // a freshly zeroed record the saved values would all become 0.
  d->saved_rows = d->rows;
  d->saved_cols = d->cols;
  d->saved_channels = d->channels;
  d->saved_mode = d->mode;
  for (auto& plane : d->magic_channel_arrays) plane = nullptr;
  d->print_info = nullptr;
  d->print_info_length = 0;
  d->misc_resources = nullptr;
  d->misc_resource_count = 0;
  default_style(d->style);
  for (int i = 0; i < TESSEL_SPOT_SLOTS; ++i) {
    d->spot_data[i] = nullptr;
    d->spot_data_length[i] = 0;
  }
}

int tessel_image_document_valid_size(const TesselImageDocument* d) {
  if (!d) return 0;
  if (d->rows < 1 || d->rows > TESSEL_MAX_SIDE || d->cols < 1 || d->cols > TESSEL_MAX_SIDE) return 0;
  if (d->channels < 1 || d->channels > TESSEL_MAX_CHANNELS) return 0;
  if (d->mode < 0 || d->mode > 7) return 0;
  // An 8-bit document may combine any accepted mode and channel count. One bit requires a single
  // channel, and 3 to 7 bits require a single indexed channel. Depth 2 matches no case and is
  // refused.
  if (d->depth == 8) return 1;
  if (d->depth == 1) return d->channels == 1 ? 1 : 0;
  if (d->depth >= 3 && d->depth <= 7) return (d->channels == 1 && d->mode == TESSEL_MODE_INDEXED) ? 1 : 0;
  return 0;
}

std::int32_t tessel_image_document_interleave(const TesselImageDocument* d, std::int32_t channel) {
  if (!d || d->mode < TESSEL_MODE_RGB || d->mode > TESSEL_MODE_HSB) return 1;
  const std::int32_t n = d->mode == TESSEL_MODE_CMYK ? 4 : 3;
  // The factor counts the colour channels from this one to the last, with a floor of 1. In RGB,
  // channels 0, 1 and 2 give 3, 2 and 1, and an extra channel 3 gives max(1, 0) = 1.
  return tessel_core_max_i32(1, n - channel);
}

void tessel_image_document_default_mode(TesselImageDocument* d) {
  if (!d) return;
  // Depth is tested first, so a 1-bit document becomes halftone whatever its channel count. Three
  // or more channels become RGB, so a four-channel CMYK document needs its mode set explicitly.
  if (d->depth == 1) {
    d->mode = TESSEL_MODE_HALFTONE;
  } else if (d->channels == 1) {
    d->mode = TESSEL_MODE_MONOCHROME;
  } else if (d->channels == 2) {
    d->mode = TESSEL_MODE_MULTICHANNEL;
  } else {
    d->mode = TESSEL_MODE_RGB;
  }
}

TesselError tessel_image_document_create(std::int32_t rows, std::int32_t cols, std::int32_t depth,
                                         std::int32_t channels, std::int32_t mode, TesselImageDocument** out) {
  // This refusal leaves *out unwritten; once these tests pass, a later failure leaves it null.
  if (channels < 1 || channels > TESSEL_MAX_CHANNELS || cols <= 0 || rows <= 0 || !out || mode < 0 || mode > 7) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out = nullptr;
  auto* d = tessel_mem_new_zeroed<TesselImageDocument>();
  if (!d) return TESSEL_ERROR_ALLOCATION_FAILED;
  d->rows = rows;
  d->cols = cols;
  d->depth = depth;
  d->channels = channels;
  d->mode = mode;
  // Runs after the dimensions are stored because the saved geometry is taken from them.
  tessel_image_document_default_state(d);
  // Catches depth, mode and size combinations that the first test lets through, such as depth 4
  // with three channels. No array exists yet, so freeing the bare record is enough.
  if (!tessel_image_document_valid_size(d)) {
    tessel_mem_free(d);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (int c = 0; c < 3; ++c) {
    // An identity table: entry i holds i in all three components, so entry 200 is 200, 200, 200.
    for (int i = 0; i < 256; ++i) d->color_table[c][i] = static_cast<std::uint8_t>(i);
  }
  const std::int32_t row_bytes = tessel_image_document_logical_size(cols, depth);
  for (std::int32_t i = 0; i < channels; ++i) {
    // Each plane gets the interleave factor for its own position, which is why mode and channels
    // must be set before this loop.
    const TesselError code =
        tessel_vmarray_create(rows, row_bytes, tessel_image_document_interleave(d, i), &d->channel_arrays[i]);
    if (code != TESSEL_OK) {
      // Planes after the failed one are still null from the zeroed allocation, so the full release
      // works on a partly filled document.
      tessel_image_document_free(d);
      return code;
    }
  }
  *out = d;
  return TESSEL_OK;
}

// Empties the document but keeps the record itself, which lets a rebuilt document be copied over
// it. It is not a full reset: the selection rectangle, float flags, colour table and most of the
// style stay as they were.
void tessel_image_document_release_owned_arrays(TesselImageDocument* d) {
  if (!d) return;
  for (int i = 0; i < TESSEL_MAX_CHANNELS; ++i) {
    d->channel_arrays[i] = tessel_vmarray_free(d->channel_arrays[i]);
    d->magic_channel_arrays[i] = tessel_vmarray_free(d->magic_channel_arrays[i]);
  }
  d->saved_rows = d->rows;
  d->saved_cols = d->cols;
  d->saved_channels = d->channels;
  d->saved_mode = d->mode;
  d->selection_mask = tessel_vmarray_free(d->selection_mask);
  free_float_arrays(d);
  d->has_paste_controls = 0;
  // Only forgets the owner; the command it points to is not freed here.
  d->float_command_owner = nullptr;
  tessel_paste_controls_default(&d->paste_controls);
  tessel_image_document_release_print_info(d);
  tessel_image_document_clear_style_spots(d);
  tessel_image_document_clear_misc_resources(d);
}

void tessel_image_document_free(TesselImageDocument* d) {
  if (!d) return;
  tessel_image_document_release_owned_arrays(d);
  tessel_mem_free(d);
}

TesselImageDocument* tessel_image_document_copy_file_state(TesselImageDocument* destination,
                                                           const TesselImageDocument* source) {
  // With either pointer null nothing is copied, and destination comes back unchanged, possibly
  // null. The native and foreign flags are not part of this state, so callers copy them
  // separately.
  if (!destination || !source) return destination;
  destination->file_format = source->file_format;
  destination->file_type = source->file_type;
  destination->file_creator = source->file_creator;
  destination->save_data_fork = source->save_data_fork;
  destination->save_resource_fork = source->save_resource_fork;
  return destination;
}

TesselError tessel_image_document_clone(const TesselImageDocument* s, TesselImageDocument** out) {
  // The source is validated before anything is allocated, and a refusal here leaves *out as it
  // was.
  if (!s || !tessel_image_document_valid_size(s) || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  TesselImageDocument* d = nullptr;
  TesselError code = tessel_image_document_create(s->rows, s->cols, s->depth, s->channels, s->mode, &d);
  if (code != TESSEL_OK) return code;
  std::memcpy(d->color_table, s->color_table, sizeof d->color_table);
  d->ruler_origin = s->ruler_origin;
  d->selection_top_left = s->selection_top_left;
  d->selection_bottom_right = s->selection_bottom_right;
  d->float_active = s->float_active;
  d->float_cut = s->float_cut;
  d->float_source_channel = s->float_source_channel;
  d->float_top_left = s->float_top_left;
  d->float_bottom_right = s->float_bottom_right;
  d->has_paste_controls = s->has_paste_controls;
  d->paste_controls = s->paste_controls;
  d->pending_marks = s->pending_marks;
  d->pending_marks_aux = s->pending_marks_aux;
  d->native_file = s->native_file;
  d->foreign_file = s->foreign_file;
  d->dirty = s->dirty;
  d->pending_change_count = s->pending_change_count;
  tessel_image_document_copy_file_state(d, s);
  d->revert_flag = s->revert_flag;
  // Replaces the values creation took from the current geometry, so a document resized since its
  // last save keeps its older saved size in the clone.
  d->saved_rows = s->saved_rows;
  d->saved_cols = s->saved_cols;
  d->saved_channels = s->saved_channels;
  d->saved_mode = s->saved_mode;

  // Frees the partial clone on any later error. Until the last step *out stays null, so the caller
  // has nothing to release.
  auto fail = [&](TesselError failure) {
    tessel_image_document_free(d);
    return failure;
  };
  code = tessel_image_document_copy_style_info_from_document(d, s);
  if (code != TESSEL_OK) return fail(code);
  if (s->print_info_length > 0) {
    if (!s->print_info) return fail(TESSEL_ERROR_INVALID_ARGUMENT);
    code = tessel_image_document_set_print_info(d, s->print_info, s->print_info_length);
    if (code != TESSEL_OK) return fail(code);
  }
  code = tessel_image_document_copy_misc_resources_from_document(d, s);
  if (code != TESSEL_OK) return fail(code);
  for (std::int32_t i = 0; i < s->channels; ++i) {
    // Creation already allocated these planes, so their contents are filled in. The arrays below
    // start null in the clone and are cloned whole instead.
    code = tessel_vmarray_copy_all_u8(s->channel_arrays[i], d->channel_arrays[i]);
    if (code != TESSEL_OK) return fail(code);
  }
  for (int i = 0; i < TESSEL_MAX_CHANNELS; ++i) {
    code = tessel_vmarray_clone(s->magic_channel_arrays[i], &d->magic_channel_arrays[i]);
    if (code != TESSEL_OK) return fail(code);
  }
  if ((code = tessel_vmarray_clone(s->selection_mask, &d->selection_mask)) != TESSEL_OK) return fail(code);
  if ((code = tessel_vmarray_clone(s->float_mask, &d->float_mask)) != TESSEL_OK) return fail(code);
  for (int i = 0; i < TESSEL_FLOAT_PLANES; ++i) {
    if ((code = tessel_vmarray_clone(s->float_planes[i], &d->float_planes[i])) != TESSEL_OK) return fail(code);
    if ((code = tessel_vmarray_clone(s->float_below_planes[i], &d->float_below_planes[i])) != TESSEL_OK) {
      return fail(code);
    }
  }
  if ((code = tessel_vmarray_clone(s->float_alpha, &d->float_alpha)) != TESSEL_OK) return fail(code);
  // The float itself is copied, but its tie to a command stays with the source.
  d->float_command_owner = nullptr;
  *out = d;
  return TESSEL_OK;
}

TesselError tessel_image_document_swap_all_channel_buffers(TesselImageDocument* d, TesselVMArray** buffers,
                                                           std::int32_t count) {
  // The size check also rejects a null document, so it has to come before the read of d->channels.
  if (!tessel_image_document_valid_size(d) || !buffers || count < d->channels) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Every pair is tested before the first exchange, so a missing plane cannot leave the document
  // half swapped.
  for (std::int32_t i = 0; i < d->channels; ++i) {
    if (!d->channel_arrays[i] || !buffers[i]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Ownership moves with the pointers: afterwards buffers holds the document's former planes, and
  // a second call with the same array puts them back. Entries beyond d->channels are untouched.
  for (std::int32_t i = 0; i < d->channels; ++i) {
    TesselVMArray* t = d->channel_arrays[i];
    d->channel_arrays[i] = buffers[i];
    buffers[i] = t;
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Geometry queries
// ---------------------------------------------------------------------------

TesselRect tessel_image_document_bounds_rect(const TesselImageDocument* d) {
  if (!d) return TesselRect{0, 0};
  // Rows come before columns here, while the clamping call below takes columns first. Swapping
  // them would go unnoticed on square documents.
  return tessel_rect_make(0, 0, d->rows, d->cols);
}

TesselRect tessel_image_document_sect_bounds_rect(const TesselImageDocument* d, TesselPoint top_left,
                                                  TesselPoint bottom_right) {
  if (!d) return TesselRect{0, 0};
  return tessel_rect_clamped(top_left, bottom_right, d->cols, d->rows);
}

int tessel_image_document_has_selection(const TesselImageDocument* d) {
  // A selection exists when its rectangle is not empty. The mask is optional, and a mask left with
  // an empty rectangle does not count as a selection.
  return (d && !tessel_rect_is_empty(d->selection_top_left, d->selection_bottom_right)) ? 1 : 0;
}

int tessel_image_document_has_selection_mask(const TesselImageDocument* d) {
  return (tessel_image_document_has_selection(d) && d->selection_mask) ? 1 : 0;
}

TesselRect tessel_image_document_selection_rect(const TesselImageDocument* d) {
  if (!d) return TesselRect{0, 0};
  // Returns the stored corners as they are, without clamping them to the document.
  return TesselRect{d->selection_top_left, d->selection_bottom_right};
}

// ---------------------------------------------------------------------------
// Print record
// ---------------------------------------------------------------------------

TesselError tessel_image_document_set_print_info(TesselImageDocument* d, const std::uint8_t* bytes,
                                                 std::uint64_t size) {
  if (!d || (!bytes && size != 0)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Size 0 removes the record, whether or not bytes is null.
  if (size == 0) {
    tessel_image_document_release_print_info(d);
    return TESSEL_OK;
  }
  // Copying before the free keeps the old record when allocation fails, and also allows bytes to
  // point into the current print_info.
  std::uint8_t* block = copy_block(bytes, size);
  if (!block) return TESSEL_ERROR_ALLOCATION_FAILED;
  tessel_mem_free(d->print_info);
  d->print_info = block;
  d->print_info_length = size;
  return TESSEL_OK;
}

std::uint64_t tessel_image_document_print_info_length(const TesselImageDocument* d) {
  return d ? d->print_info_length : 0;
}

TesselError tessel_image_document_copy_print_info(const TesselImageDocument* d, std::uint8_t* buffer,
                                                  std::uint64_t capacity, std::uint64_t* out_length) {
  // out_length is required and reads 0 after every failure, so a caller can't take an old length
  // for a result.
  if (!out_length) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_length = 0;
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  // An absent record is a success of length 0, even with a null buffer. Otherwise the buffer must
  // hold the whole record, since nothing is copied in part.
  if (d->print_info_length == 0) return TESSEL_OK;
  if (!d->print_info || !buffer || capacity < d->print_info_length) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::memcpy(buffer, d->print_info, static_cast<std::size_t>(d->print_info_length));
  *out_length = d->print_info_length;
  return TESSEL_OK;
}

void tessel_image_document_release_print_info(TesselImageDocument* d) {
  if (!d) return;
  tessel_mem_free(d->print_info);
  d->print_info = nullptr;
  d->print_info_length = 0;
}

// ---------------------------------------------------------------------------
// Style information and spot data
// ---------------------------------------------------------------------------

void tessel_image_document_clear_style_spots(TesselImageDocument* d) {
  if (!d) return;
  for (int i = 0; i < TESSEL_SPOT_SLOTS; ++i) {
    tessel_mem_free(d->spot_data[i]);
    d->spot_data[i] = nullptr;
    d->spot_data_length[i] = 0;
    // A negative shape stands for stored spot data, so it can't outlive the block. A shape of 0 or
    // more does not depend on the block and is kept.
    if (d->style.screens[i].shape < 0) d->style.screens[i].shape = 0;
  }
}

TesselError tessel_image_document_set_style_spot_data(TesselImageDocument* d, std::uint32_t slot,
                                                      const std::uint8_t* bytes, std::uint64_t size) {
  if (!d || slot >= static_cast<std::uint32_t>(TESSEL_SPOT_SLOTS) || size > TESSEL_MAX_SPOT_DATA ||
      (!bytes && size != 0)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Size 0 empties the slot and drops a negative shape to 0, as clearing all slots does.
  if (size == 0) {
    tessel_mem_free(d->spot_data[slot]);
    d->spot_data[slot] = nullptr;
    d->spot_data_length[slot] = 0;
    if (d->style.screens[slot].shape < 0) d->style.screens[slot].shape = 0;
    return TESSEL_OK;
  }
  std::uint8_t* block = copy_block(bytes, size);
  if (!block) return TESSEL_ERROR_ALLOCATION_FAILED;
  tessel_mem_free(d->spot_data[slot]);
  d->spot_data[slot] = block;
  d->spot_data_length[slot] = size;
  // The shape records the block's length as a negative number, so 40 bytes give -40. It is written
  // only after the allocation has succeeded, so shape, pointer and length stay in step.
  d->style.screens[slot].shape = -static_cast<std::int32_t>(size);
  return TESSEL_OK;
}

std::uint64_t tessel_image_document_style_spot_length(const TesselImageDocument* d, std::uint32_t slot) {
  if (!d || slot >= static_cast<std::uint32_t>(TESSEL_SPOT_SLOTS)) return 0;
  return d->spot_data_length[slot];
}

TesselError tessel_image_document_copy_style_spot_data(const TesselImageDocument* d, std::uint32_t slot,
                                                       std::uint8_t* buffer, std::uint64_t capacity,
                                                       std::uint64_t* out_length) {
  if (!out_length) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_length = 0;
  // Unlike the print record, a null buffer is refused here only when a capacity is claimed. An
  // empty slot can therefore be read with a null buffer and capacity 0.
  if (!d || slot >= static_cast<std::uint32_t>(TESSEL_SPOT_SLOTS) || (!buffer && capacity != 0)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::uint64_t length = d->spot_data_length[slot];
  // Too small a buffer fails without writing to it; the length query gives the size to provide.
  if (capacity < length) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (length != 0 && !d->spot_data[slot]) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (length != 0) std::memcpy(buffer, d->spot_data[slot], static_cast<std::size_t>(length));
  *out_length = length;
  return TESSEL_OK;
}

TesselError tessel_image_document_copy_style_info_from_document(TesselImageDocument* destination,
                                                                const TesselImageDocument* source) {
  if (!destination || !source) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Without this test, copying a document to itself would free its spot data before reading it.
  if (destination == source) return TESSEL_OK;
  tessel_image_document_clear_style_spots(destination);
  // Brings over the shapes as well, including negative ones whose blocks the destination does not
  // have yet. The loop below supplies those blocks and sets each shape again from its length.
  destination->style = source->style;
  for (int slot = 0; slot < TESSEL_SPOT_SLOTS; ++slot) {
    const std::uint64_t length = source->spot_data_length[slot];
    if (length == 0) continue;
    // This value stands when a slot claims a length but has no block, so an inconsistent source is
    // refused.
    TesselError code = TESSEL_ERROR_INVALID_ARGUMENT;
    if (source->spot_data[slot]) {
      code = tessel_image_document_set_style_spot_data(destination, static_cast<std::uint32_t>(slot),
                                                       source->spot_data[slot], length);
    }
    if (code != TESSEL_OK) {
      // Also resets the negative shapes that came with the style. The destination is left with the
      // source's other style values and no spot data; its former style is not restored.
      tessel_image_document_clear_style_spots(destination);
      return code;
    }
  }
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Miscellaneous resource list
// ---------------------------------------------------------------------------

void tessel_image_document_clear_misc_resources(TesselImageDocument* d) {
  if (!d) return;
  if (d->misc_resources) {
    // The data blocks go first because their pointers live in the list that is freed next.
    for (std::uint64_t i = 0; i < d->misc_resource_count; ++i) tessel_mem_free(d->misc_resources[i].data);
  }
  tessel_mem_free(d->misc_resources);
  d->misc_resources = nullptr;
  d->misc_resource_count = 0;
}

std::uint64_t tessel_image_document_misc_resource_count(const TesselImageDocument* d) {
  return d ? d->misc_resource_count : 0;
}

TesselError tessel_image_document_add_misc_resource(TesselImageDocument* d, std::uint32_t type, std::int16_t id,
                                                    const std::uint8_t* bytes, std::uint64_t size) {
  if (!d || (!bytes && size != 0)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t* copy = nullptr;
  // An empty resource is kept as an entry with null data and length 0, and no block is allocated.
  if (size != 0) {
    copy = copy_block(bytes, size);
    if (!copy) return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  std::uint64_t new_size = 0;
  // The count is tested first because UINT64_MAX + 1 would wrap to 0 and ask for an empty list.
  // The other tests catch a byte size that overflows 64 bits or does not fit size_t.
  if (d->misc_resource_count == UINT64_MAX ||
      !tessel_core_mul_size(d->misc_resource_count + 1, sizeof(TesselMiscResource), &new_size) ||
      new_size > SIZE_MAX) {
    tessel_mem_free(copy);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The result goes into a local so that a null return does not overwrite the document's pointer
  // to its list.
  auto* grown = static_cast<TesselMiscResource*>(tessel_mem_realloc(d->misc_resources, static_cast<std::size_t>(new_size)));
  if (!grown) {
    tessel_mem_free(copy);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  d->misc_resources = grown;
  // Appends without searching for the same type and id, so duplicates are kept in the order they
  // were added. The count rises only once the entry is complete.
  grown[d->misc_resource_count] = TesselMiscResource{type, id, 0, copy, size};
  ++d->misc_resource_count;
  return TESSEL_OK;
}

TesselError tessel_image_document_copy_misc_resources_from_document(TesselImageDocument* destination,
                                                                    const TesselImageDocument* source) {
  // An unsound source is refused before the destination is cleared, so its own list survives that
  // error.
  if (!destination || !source || !misc_list_is_sound(source)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Clearing first would otherwise wipe the very list about to be copied.
  if (destination == source) return TESSEL_OK;
  tessel_image_document_clear_misc_resources(destination);
  for (std::uint64_t i = 0; i < source->misc_resource_count; ++i) {
    const TesselMiscResource& r = source->misc_resources[i];
    const TesselError code = tessel_image_document_add_misc_resource(destination, r.type, r.id, r.data, r.length);
    if (code != TESSEL_OK) {
      // A failure partway leaves the destination with an empty list, neither a partial copy nor
      // its former entries.
      tessel_image_document_clear_misc_resources(destination);
      return code;
    }
  }
  return TESSEL_OK;
}
