/*
 * Adds, removes, copies, splits and merges the channel planes of a document, and keeps the
 * snapshot planes used for reverting. Adding and deleting can be done through a record, whose undo
 * and redo move the plane pointer between record and document, so that one of them owns it at a
 * time. The snapshot lives in magic_channel_arrays and is described by the saved_ fields, which
 * may differ from the document's current geometry. Ruler origin changes have a small record of
 * their own that holds just two points.
 */
#include "raster/document/channels.h"

#include <cstring>

#include "raster/document/alloc.h"

namespace {

// Compares row_bytes with cols, so it demands one byte per pixel in each row.
bool plane_of_document_size(const TesselVMArray* p, const TesselImageDocument* d) {
  return p && p->data && p->rows == d->rows && p->row_bytes == d->cols;
}

bool all_planes_present(const TesselImageDocument* d) {
  for (std::int32_t i = 0; i < d->channels; ++i) {
    if (!plane_of_document_size(d->channel_arrays[i], d)) return false;
  }
  return true;
}

// Takes a channel out of the document; the plane goes to out_plane when
// given, else it is freed.
TesselError delete_channel(TesselImageDocument* d, std::int32_t channel, TesselVMArray** out_plane,
                           std::int32_t* out_old_mode, std::int32_t* out_new_mode) {
  // Cleared before the checks, so a failed call hands back null rather than a stale pointer.
  if (out_plane) *out_plane = nullptr;
  // The last remaining channel cannot be deleted, so a document keeps at least one.
  if (!d || !tessel_image_document_valid_size(d) || channel < 0 || channel >= d->channels || d->channels == 1 ||
      !all_planes_present(d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t old_channels = d->channels, old_mode = d->mode;
  TesselVMArray* plane = d->channel_arrays[channel];
  // Closes the gap by moving the later planes down. Deleting channel 1 of 4 moves 2 to 1 and 3 to
  // 2, and slot 3 is then cleared; adding a channel later relies on the slot past the end being
  // null.
  for (std::int32_t i = channel; i + 1 < old_channels; ++i) d->channel_arrays[i] = d->channel_arrays[i + 1];
  d->channel_arrays[old_channels - 1] = nullptr;
  d->channels = old_channels - 1;
  std::int32_t mode = old_mode;
  // One channel left means monochrome, and two left means multichannel. With more left, the mode
  // survives only if the deleted channel was an extra one: RGB with 4 channels stays RGB when
  // channel 3 goes, but becomes multichannel when channel 1 goes. CMYK follows the same rule with
  // its first four channels.
  if (old_channels == 2) {
    mode = TESSEL_MODE_MONOCHROME;
  } else if (old_channels == 3 ||
             ((old_mode == TESSEL_MODE_RGB || old_mode == TESSEL_MODE_HSL || old_mode == TESSEL_MODE_HSB) &&
              channel < 3) ||
             (old_mode == TESSEL_MODE_CMYK && channel < 4)) {
    mode = TESSEL_MODE_MULTICHANNEL;
  }
  d->mode = mode;
  d->dirty = 1;
  if (out_old_mode) *out_old_mode = old_mode;
  if (out_new_mode) *out_new_mode = mode;
  if (out_plane) {
    *out_plane = plane;
  } else {
    // Nobody asked for the plane, so it is released here.
    tessel_vmarray_free(plane);
  }
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_image_document_new_channel(TesselImageDocument* d, std::int32_t value, std::int32_t* out_index) {
  if (out_index) *out_index = -1;
  // The channel count is tested against the maximum before it is used as an index. An occupied
  // slot past the end is refused, as storing there would lose the plane it holds.
  if (!d || !tessel_image_document_valid_size(d) || d->depth != 8 || d->mode == TESSEL_MODE_INDEXED ||
      d->channels >= TESSEL_MAX_CHANNELS || d->channel_arrays[d->channels]) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselVMArray* plane = nullptr;
  // The plane is made before the document is touched, so a failed allocation changes nothing.
  const TesselError rc = tessel_vmarray_create(d->rows, d->cols, 1, &plane);
  if (rc != TESSEL_OK) return rc;
  tessel_vmarray_set_u8(plane, value);
  const std::int32_t index = d->channels;
  d->channel_arrays[index] = plane;
  d->channels = index + 1;
  // Monochrome holds a single channel, so a second one turns it into multichannel. Other modes
  // stay: RGB with a fourth channel is still RGB.
  if (d->mode == TESSEL_MODE_MONOCHROME) d->mode = TESSEL_MODE_MULTICHANNEL;
  d->dirty = 1;
  if (out_index) *out_index = index;
  return TESSEL_OK;
}

TesselError tessel_image_document_delete_channel(TesselImageDocument* document, std::int32_t channel) {
  return delete_channel(document, channel, nullptr, nullptr, nullptr);
}

TesselError tessel_image_document_perform_new_channel_command(TesselImageDocument* document, std::int32_t value,
                                                              std::int32_t* out_index,
                                                              TesselChannelCommand** out_command) {
  if (out_index) *out_index = -1;
  if (!out_command) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_command = nullptr;
  // The record is allocated before the channel is added; if memory runs out, there is no change to
  // take back.
  auto* c = tessel_mem_new_zeroed<TesselChannelCommand>();
  if (!c) return TESSEL_ERROR_ALLOCATION_FAILED;
  std::int32_t index = -1;
  const TesselError rc = tessel_image_document_new_channel(document, value, &index);
  if (rc != TESSEL_OK) {
    tessel_mem_free(c);
    return rc;
  }
  // Kind 0 marks an added channel. Its plane belongs to the document, so c->plane stays null until
  // an undo takes it out.
  c->kind = 0;
  c->document = document;
  c->index = index;
  // Both fields hold the mode after the addition. Undoing an addition does not read them; it sets
  // monochrome when one channel is left.
  c->old_mode = c->new_mode = document->mode;
  if (out_index) *out_index = index;
  *out_command = c;
  return TESSEL_OK;
}

TesselError tessel_image_document_perform_delete_channel_command(TesselImageDocument* document,
                                                                 std::int32_t channel,
                                                                 TesselChannelCommand** out_command) {
  if (!out_command) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_command = nullptr;
  auto* c = tessel_mem_new_zeroed<TesselChannelCommand>();
  if (!c) return TESSEL_ERROR_ALLOCATION_FAILED;
  // The deleted plane goes straight into the record, which owns it until an undo. The old mode is
  // kept too, since it cannot be worked out from the remaining channels.
  if (delete_channel(document, channel, &c->plane, &c->old_mode, &c->new_mode) != TESSEL_OK) {
    tessel_mem_free(c);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  c->kind = 1;
  c->document = document;
  c->index = channel;
  *out_command = c;
  return TESSEL_OK;
}

namespace {

// Undoes an addition. A plane already in the record means it has been undone before, and the added
// channel must still be the last one, so that taking it away shifts no other.
TesselError take_added(TesselChannelCommand* c) {
  TesselImageDocument* d = c->document;
  if (c->plane || !d || !tessel_image_document_valid_size(d) || d->channels != c->index + 1 ||
      !plane_of_document_size(d->channel_arrays[c->index], d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  c->plane = d->channel_arrays[c->index];
  d->channel_arrays[c->index] = nullptr;
  d->channels = c->index;
  // Reverses the switch to multichannel made when a monochrome document got its second channel.
  if (d->channels == 1) d->mode = TESSEL_MODE_MONOCHROME;
  d->dirty = 1;
  return TESSEL_OK;
}

// Redoes an addition with the very plane that undo took out, so pixels painted into it since are
// kept. The channel count must equal the recorded index, which puts the plane back at the end.
TesselError put_added_back(TesselChannelCommand* c) {
  TesselImageDocument* d = c->document;
  if (!d || !tessel_image_document_valid_size(d) || !plane_of_document_size(c->plane, d) ||
      c->index != d->channels || c->index >= TESSEL_MAX_CHANNELS || d->channel_arrays[c->index]) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  d->channel_arrays[c->index] = c->plane;
  c->plane = nullptr;
  d->channels = c->index + 1;
  if (d->mode == TESSEL_MODE_MONOCHROME) d->mode = TESSEL_MODE_MULTICHANNEL;
  d->dirty = 1;
  return TESSEL_OK;
}

// Undoes a deletion. The remaining planes are checked as well as the stored one, so that the
// document is of one size once they are together again.
TesselError put_deleted_back(TesselChannelCommand* c) {
  TesselImageDocument* d = c->document;
  if (!d || !c->plane || !tessel_image_document_valid_size(d) || !plane_of_document_size(c->plane, d) ||
      c->index > d->channels || d->channels >= TESSEL_MAX_CHANNELS || d->channel_arrays[d->channels] ||
      !all_planes_present(d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Runs from the top down so that no pointer is overwritten before it has moved. With 3 channels
  // and index 1, slot 2 goes to 3 and slot 1 to 2, which frees slot 1 for the stored plane.
  for (std::int32_t i = d->channels; i > c->index; --i) d->channel_arrays[i] = d->channel_arrays[i - 1];
  d->channel_arrays[c->index] = c->plane;
  c->plane = nullptr;
  d->channels += 1;
  // Deleting a colour channel from RGB leaves multichannel, which does not tell what the mode was,
  // so the recorded one is used.
  d->mode = c->old_mode;
  d->dirty = 1;
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_channel_command_undo(TesselChannelCommand* c) {
  if (!c) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (c->kind == 0) return take_added(c);
  if (c->kind == 1) return put_deleted_back(c);
  return TESSEL_ERROR_INVALID_ARGUMENT;
}

TesselError tessel_channel_command_redo(TesselChannelCommand* c) {
  if (!c) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (c->kind == 0) return put_added_back(c);
  if (c->kind == 1) {
    // A held plane means the deletion is in effect. Since delete_channel clears its output pointer
    // first, going on would lose that plane.
    if (c->plane) return TESSEL_ERROR_INVALID_ARGUMENT;
    // The channel is deleted by its index again, and the plane then in that slot moves into the
    // record. The modes recorded the first time are left alone.
    return delete_channel(c->document, c->index, &c->plane, nullptr, nullptr);
  }
  return TESSEL_ERROR_INVALID_ARGUMENT;
}

// Frees only a plane the record owns at this moment: a deleted channel, or an added one that was
// undone. In the other states c->plane is null and the document keeps its planes.
void tessel_channel_command_free(TesselChannelCommand* c) {
  if (!c) return;
  tessel_vmarray_free(c->plane);
  tessel_mem_free(c);
}

// ---------------------------------------------------------------------------
// Channel pixels as packed bytes
// ---------------------------------------------------------------------------

namespace {

// Packed data has no row padding: 3 rows of 10 bytes are 30 bytes, even if the plane's stride is
// 12. The product is taken in 64 bits to avoid overflow.
bool packed_size_is(const TesselVMArray* p, std::uint64_t size) {
  return size == static_cast<std::uint64_t>(p->rows) * static_cast<std::uint64_t>(p->row_bytes);
}

// The plane advances by its stride and the packed side by row_bytes, so with a stride of 12 and
// rows of 10, row 2 is read at 20 and written at 24. Padding bytes are not written.
void unpack_into(TesselVMArray* p, const std::uint8_t* bytes) {
  for (std::int32_t r = 0; r < p->rows; ++r) {
    std::memcpy(p->data + static_cast<std::size_t>(r) * static_cast<std::size_t>(p->row_stride),
                bytes + static_cast<std::size_t>(r) * static_cast<std::size_t>(p->row_bytes),
                static_cast<std::size_t>(p->row_bytes));
  }
}

// The reverse of unpack_into; padding in the plane never reaches the buffer.
void pack_from(const TesselVMArray* p, std::uint8_t* buffer) {
  for (std::int32_t r = 0; r < p->rows; ++r) {
    std::memcpy(buffer + static_cast<std::size_t>(r) * static_cast<std::size_t>(p->row_bytes),
                p->data + static_cast<std::size_t>(r) * static_cast<std::size_t>(p->row_stride),
                static_cast<std::size_t>(p->row_bytes));
  }
}

// Folds the range and presence checks into one null result. The test against TESSEL_MAX_CHANNELS
// keeps the index inside the array even if the document's channel count is too large.
const TesselVMArray* data_plane(const TesselImageDocument* d, std::int32_t channel) {
  if (!d || channel < 0 || channel >= d->channels || channel >= TESSEL_MAX_CHANNELS) return nullptr;
  const TesselVMArray* p = d->channel_arrays[channel];
  return p && p->data ? p : nullptr;
}

}  // namespace

// Overwrites the pixels in place, without allocating. The size must match exactly, and the dirty
// flag is left as it was.
TesselError tessel_image_document_set_channel_data(TesselImageDocument* d, std::int32_t channel,
                                                   const std::uint8_t* bytes, std::uint64_t size) {
  const TesselVMArray* p = data_plane(d, channel);
  if (!p || !bytes || !packed_size_is(p, size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  unpack_into(d->channel_arrays[channel], bytes);
  return TESSEL_OK;
}

TesselError tessel_image_document_copy_channel_data(const TesselImageDocument* d, std::int32_t channel,
                                                    std::uint8_t* buffer, std::uint64_t size) {
  const TesselVMArray* p = data_plane(d, channel);
  if (!p || !buffer || !packed_size_is(p, size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  pack_from(p, buffer);
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Revert snapshot
// ---------------------------------------------------------------------------

namespace {

// Ties the snapshot to the document's present size, channel count and mode, which later
// comparisons use to tell whether it still applies.
void saved_geometry_is_current(TesselImageDocument* d) {
  d->saved_rows = d->rows;
  d->saved_cols = d->cols;
  d->saved_channels = d->channels;
  d->saved_mode = d->mode;
}

}  // namespace

TesselError tessel_image_document_set_magic_channel_data(TesselImageDocument* d, std::int32_t channel,
                                                         const std::uint8_t* bytes, std::uint64_t size) {
  if (!d || !bytes || channel < 0 || channel >= d->channels || channel >= TESSEL_MAX_CHANNELS) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The expected size comes from the document's current geometry, not from an earlier snapshot.
  const std::int32_t row_bytes = tessel_image_document_logical_size(d->cols, d->depth);
  if (size != static_cast<std::uint64_t>(d->rows) * static_cast<std::uint64_t>(row_bytes)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselVMArray* plane = nullptr;
  const TesselError rc =
      tessel_vmarray_create(d->rows, row_bytes, tessel_image_document_interleave(d, channel), &plane);
  if (rc != TESSEL_OK) return rc;
  unpack_into(plane, bytes);
  // The old snapshot plane is freed only after the new one is filled, so a failed allocation
  // leaves the snapshot whole.
  tessel_vmarray_free(d->magic_channel_arrays[channel]);
  d->magic_channel_arrays[channel] = plane;
  saved_geometry_is_current(d);
  return TESSEL_OK;
}

TesselError tessel_image_document_copy_magic_channel_data(const TesselImageDocument* d, std::int32_t channel,
                                                          std::uint8_t* buffer, std::uint64_t size) {
  // Bounded by saved_channels and not by the current count, as channels may have been added or
  // deleted since the snapshot.
  if (!d || !buffer || channel < 0 || channel >= TESSEL_MAX_CHANNELS || channel >= d->saved_channels) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselVMArray* p = d->magic_channel_arrays[channel];
  if (!p || !p->data || !packed_size_is(p, size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  pack_from(p, buffer);
  return TESSEL_OK;
}

// Moves the planes of s into the snapshot of d without copying pixels. The geometry of s must
// equal the saved one of d, and d must not hold any snapshot plane yet, because the move would
// overwrite the pointer.
TesselError tessel_image_document_capture_magic_data_from_document(TesselImageDocument* d, TesselImageDocument* s) {
  if (!d || !s || !tessel_image_document_valid_size(d) || !tessel_image_document_valid_size(s)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (d->saved_rows != s->rows || d->saved_cols != s->cols || d->saved_mode != s->mode ||
      d->saved_channels != s->channels) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (const TesselVMArray* p : d->magic_channel_arrays) {
    if (p) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // All planes are checked before the first one moves, so a refusal leaves both documents
  // unchanged.
  for (std::int32_t i = 0; i < s->channels; ++i) {
    if (!s->channel_arrays[i]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t i = 0; i < s->channels; ++i) {
    d->magic_channel_arrays[i] = s->channel_arrays[i];
    // Ownership has passed to d; clearing the slot keeps s from freeing the same plane.
    s->channel_arrays[i] = nullptr;
  }
  return TESSEL_OK;
}

// Slot 0 stands for the snapshot as a whole; the other slots are not looked at.
int tessel_image_document_has_magic_data(const TesselImageDocument* d) {
  return d && d->magic_channel_arrays[0] ? 1 : 0;
}

int tessel_image_document_magic_data_matches_current(const TesselImageDocument* d) {
  return tessel_image_document_has_magic_data(d) && d->saved_rows == d->rows && d->saved_cols == d->cols &&
                 d->saved_channels == d->channels && d->saved_mode == d->mode
             ? 1
             : 0;
}

// Reverting needs both a file to go back to and a change to undo, where a pending change counts as
// much as the dirty flag.
int tessel_image_document_can_revert(const TesselImageDocument* d) {
  if (!d) return 0;
  return (d->native_file || d->foreign_file) && (d->dirty || d->pending_change_count > 0) ? 1 : 0;
}

TesselError tessel_image_document_preflight_magic_data(const TesselImageDocument* d, std::int32_t channel,
                                                       int require_changes, TesselRevertPreflight* out) {
  if (!d || !out || channel < -1) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Filled locally and copied out at the end, so out is untouched when the arguments are refused.
  TesselRevertPreflight r{};
  r.has_file = (d->native_file || d->foreign_file) ? 1 : 0;
  r.changed = (d->dirty || d->pending_change_count > 0) ? 1 : 0;
  r.can_revert = r.has_file && r.changed ? 1 : 0;
  r.verdict = 0;
  // The tests run in order and the first that applies sets the verdict: a document with no file
  // gets 3 even if its mode differs as well.
  if (!r.can_revert && !r.has_file) {
    r.verdict = 3;
  } else if (!r.can_revert && require_changes) {
    r.verdict = 2;
  } else if (d->mode != d->saved_mode) {
    r.verdict = 4;
  } else if (d->rows != d->saved_rows || d->cols != d->saved_cols) {
    r.verdict = 5;
  } else if (channel != -1 && channel >= d->saved_channels) {
    r.verdict = 6;
  } else if (!d->magic_channel_arrays[0]) {
    r.needs_reload = 1;
  } else {
    r.verdict = 1;
    r.use_snapshot = 1;
  }
  *out = r;
  return TESSEL_OK;
}

// Verdicts 2 to 6 each have a code of their own; 0 and 1, which refuse nothing, give 0.
std::int32_t tessel_image_document_magic_data_preflight_historical_error(std::int32_t verdict) {
  switch (verdict) {
    case 2: return -25350;
    case 3: return -25340;
    case 4: return -25360;
    case 5: return -25370;
    case 6: return -25380;
    default: return 0;
  }
}

// Makes the same geometry comparison as the capture of snapshot planes, so 0 means a reloaded
// document fits the saved fields. A null document gives the error code.
std::int32_t tessel_image_document_magic_data_reload_historical_error(const TesselImageDocument* d,
                                                                      const TesselImageDocument* reloaded) {
  if (d && reloaded && d->saved_rows == reloaded->rows && d->saved_cols == reloaded->cols &&
      d->saved_mode == reloaded->mode && d->saved_channels == reloaded->channels) {
    return 0;
  }
  return -25390;
}

// ---------------------------------------------------------------------------
// Split and merge
// ---------------------------------------------------------------------------

TesselError tessel_image_document_split_channel_document(const TesselImageDocument* s, std::int32_t channel,
                                                         TesselImageDocument** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  // A document with one channel is refused, as there is nothing to split off.
  if (!s || !tessel_image_document_valid_size(s) || s->depth != 8 || s->channels == 1 || channel < 0 ||
      channel >= s->channels || !plane_of_document_size(s->channel_arrays[channel], s)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselImageDocument* d = nullptr;
  TesselError rc = tessel_image_document_create(s->rows, s->cols, 8, 1, TESSEL_MODE_MONOCHROME, &d);
  if (rc != TESSEL_OK) return rc;
  // From here each step runs only while rc is still TESSEL_OK, and a single check at the end frees
  // the new document on failure.
  rc = tessel_image_document_copy_style_info_from_document(d, s);
  if (rc == TESSEL_OK && s->print_info) rc = tessel_image_document_set_print_info(d, s->print_info, s->print_info_length);
  if (rc == TESSEL_OK && s->mode == TESSEL_MODE_CMYK) {
    // The single ink takes the screen, transfer and spot data of the
    // channel's ink (extra channels take black's).
    const int ink = (channel < 3 ? channel : 3) + 1;
    // Channel 1 gives ink 2, while channels 3 and 6 both give ink 4. Slot 0 is where the
    // single-channel document keeps its own ink.
    d->style.screens[0] = s->style.screens[ink];
    d->style.transfers[0] = s->style.transfers[ink];
    rc = tessel_image_document_set_style_spot_data(d, 0, s->spot_data[ink], s->spot_data_length[ink]);
  }
  if (rc == TESSEL_OK) {
    d->native_file = s->native_file;
    d->foreign_file = s->foreign_file;
    tessel_image_document_copy_file_state(d, s);
    d->revert_flag = s->revert_flag;
    d->pending_change_count = s->pending_change_count;
    // Set after the file state is copied, so the new document counts as changed whatever the
    // source's state was.
    d->dirty = 1;
    rc = tessel_vmarray_copy_all_u8(s->channel_arrays[channel], d->channel_arrays[0]);
  }
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

// Copies the pixels of single-channel documents into one new document, in the order of the list.
// The sources are only read and stay with the caller.
TesselError tessel_image_document_merge_channel_documents(const TesselImageDocument* const* documents,
                                                          std::int32_t count, std::int32_t mode,
                                                          TesselImageDocument** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!documents || count < 2 || count > TESSEL_MAX_CHANNELS) return TESSEL_ERROR_INVALID_ARGUMENT;
  const bool three = mode == TESSEL_MODE_RGB || mode == TESSEL_MODE_HSL || mode == TESSEL_MODE_HSB;
  // The three-colour modes need exactly 3 documents and CMYK exactly 4; multichannel takes any
  // count from 2 up to the maximum.
  if (!(three && count == 3) && !(mode == TESSEL_MODE_CMYK && count == 4) && mode != TESSEL_MODE_MULTICHANNEL) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselImageDocument* first = documents[0];
  for (std::int32_t i = 0; i < count; ++i) {
    const TesselImageDocument* s = documents[i];
    if (!s || !first || !tessel_image_document_valid_size(s) || s->depth != 8 || s->channels != 1 ||
        s->mode != TESSEL_MODE_MONOCHROME || s->rows != first->rows || s->cols != first->cols ||
        !plane_of_document_size(s->channel_arrays[0], s)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    // Compares with the earlier entries only, so each pair is tested once; the same document may
    // not serve as two channels.
    for (std::int32_t j = 0; j < i; ++j) {
      if (documents[j] == s) return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  TesselImageDocument* d = nullptr;
  TesselError rc = tessel_image_document_create(first->rows, first->cols, 8, count, mode, &d);
  if (rc != TESSEL_OK) return rc;
  // Style and print information come from the first document alone; those of the others are not
  // used.
  rc = tessel_image_document_copy_style_info_from_document(d, first);
  if (rc == TESSEL_OK && first->print_info) {
    rc = tessel_image_document_set_print_info(d, first->print_info, first->print_info_length);
  }
  d->dirty = 1;
  // An error from the style or print copy above also keeps this loop from starting.
  for (std::int32_t i = 0; i < count && rc == TESSEL_OK; ++i) {
    rc = tessel_vmarray_copy_all_u8(documents[i]->channel_arrays[0], d->channel_arrays[i]);
  }
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

// ---------------------------------------------------------------------------
// Ruler origin
// ---------------------------------------------------------------------------

TesselError tessel_image_document_perform_ruler_origin_command(TesselImageDocument* d, TesselPoint origin,
                                                               TesselRulerCommand** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!d || !tessel_image_document_valid_size(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Allocated before the origin is set, so a failure leaves the document as it was.
  auto* c = tessel_mem_new_zeroed<TesselRulerCommand>();
  if (!c) return TESSEL_ERROR_ALLOCATION_FAILED;
  c->document = d;
  c->old_origin = d->ruler_origin;
  c->new_origin = origin;
  d->ruler_origin = origin;
  *out = c;
  return TESSEL_OK;
}

// Writes the stored origin whatever the current one is. There is no applied flag, so repeating the
// call gives the same result.
TesselError tessel_ruler_command_undo(TesselRulerCommand* c) {
  if (!c || !c->document || !tessel_image_document_valid_size(c->document)) return TESSEL_ERROR_INVALID_ARGUMENT;
  c->document->ruler_origin = c->old_origin;
  return TESSEL_OK;
}

TesselError tessel_ruler_command_redo(TesselRulerCommand* c) {
  if (!c || !c->document || !tessel_image_document_valid_size(c->document)) return TESSEL_ERROR_INVALID_ARGUMENT;
  c->document->ruler_origin = c->new_origin;
  return TESSEL_OK;
}

void tessel_ruler_command_free(TesselRulerCommand* c) { tessel_mem_free(c); }
