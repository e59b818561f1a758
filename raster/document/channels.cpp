#include "raster/document/channels.h"

#include "raster/document/alloc.h"

namespace {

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
  if (out_plane) *out_plane = nullptr;
  if (!d || !tessel_image_document_valid_size(d) || channel < 0 || channel >= d->channels || d->channels == 1 ||
      !all_planes_present(d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t old_channels = d->channels, old_mode = d->mode;
  TesselVMArray* plane = d->channel_arrays[channel];
  for (std::int32_t i = channel; i + 1 < old_channels; ++i) d->channel_arrays[i] = d->channel_arrays[i + 1];
  d->channel_arrays[old_channels - 1] = nullptr;
  d->channels = old_channels - 1;
  std::int32_t mode = old_mode;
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
    tessel_vmarray_free(plane);
  }
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_image_document_new_channel(TesselImageDocument* d, std::int32_t value, std::int32_t* out_index) {
  if (out_index) *out_index = -1;
  if (!d || !tessel_image_document_valid_size(d) || d->depth != 8 || d->mode == TESSEL_MODE_INDEXED ||
      d->channels >= TESSEL_MAX_CHANNELS || d->channel_arrays[d->channels]) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselVMArray* plane = nullptr;
  const TesselError rc = tessel_vmarray_create(d->rows, d->cols, 1, &plane);
  if (rc != TESSEL_OK) return rc;
  tessel_vmarray_set_u8(plane, value);
  const std::int32_t index = d->channels;
  d->channel_arrays[index] = plane;
  d->channels = index + 1;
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
  auto* c = tessel_mem_new_zeroed<TesselChannelCommand>();
  if (!c) return TESSEL_ERROR_ALLOCATION_FAILED;
  std::int32_t index = -1;
  const TesselError rc = tessel_image_document_new_channel(document, value, &index);
  if (rc != TESSEL_OK) {
    tessel_mem_free(c);
    return rc;
  }
  c->kind = 0;
  c->document = document;
  c->index = index;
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

TesselError take_added(TesselChannelCommand* c) {
  TesselImageDocument* d = c->document;
  if (c->plane || !d || !tessel_image_document_valid_size(d) || d->channels != c->index + 1 ||
      !plane_of_document_size(d->channel_arrays[c->index], d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  c->plane = d->channel_arrays[c->index];
  d->channel_arrays[c->index] = nullptr;
  d->channels = c->index;
  if (d->channels == 1) d->mode = TESSEL_MODE_MONOCHROME;
  d->dirty = 1;
  return TESSEL_OK;
}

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

TesselError put_deleted_back(TesselChannelCommand* c) {
  TesselImageDocument* d = c->document;
  if (!d || !c->plane || !tessel_image_document_valid_size(d) || !plane_of_document_size(c->plane, d) ||
      c->index > d->channels || d->channels >= TESSEL_MAX_CHANNELS || d->channel_arrays[d->channels] ||
      !all_planes_present(d)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t i = d->channels; i > c->index; --i) d->channel_arrays[i] = d->channel_arrays[i - 1];
  d->channel_arrays[c->index] = c->plane;
  c->plane = nullptr;
  d->channels += 1;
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
    if (c->plane) return TESSEL_ERROR_INVALID_ARGUMENT;
    return delete_channel(c->document, c->index, &c->plane, nullptr, nullptr);
  }
  return TESSEL_ERROR_INVALID_ARGUMENT;
}

void tessel_channel_command_free(TesselChannelCommand* c) {
  if (!c) return;
  tessel_vmarray_free(c->plane);
  tessel_mem_free(c);
}
