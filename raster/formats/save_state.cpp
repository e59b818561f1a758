/*
 * Decides which historical format can hold a document and changes the document's file flags around
 * a save, an open and a revert. One constant table feeds both the default save information and the
 * can-write test, and the historical dispatch uses that test to choose between the file's own
 * format and native format 0. The remaining state lives in the document's fields: preparing a save
 * sets the fork flags and the saved geometry, and the already-open search adjusts native_file and
 * foreign_file before its callback and again after it.
 */
#include "raster/formats/save_state.h"

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

namespace {

// The position of a row in kFormats is its format number, so rows must not be reordered. A modes
// mask of 135 is 128 + 4 + 2 + 1, which admits modes 0, 1, 2 and 7.
struct FormatRow {
  uint32_t type;
  uint32_t creator;
  uint8_t data_fork;
  uint8_t resource_fork;
  uint8_t modes;       // bit m set: mode m can be stored
  int32_t max_rows;    // 0: no limit beyond the engine's own
  int32_t max_cols;
};

constexpr uint32_t kAny = tessel_four_cc('?', '?', '?', '?');
constexpr uint32_t kNative = TESSEL_FILE_TYPE_NATIVE;

// Format 9 (raw) stores any mode of depth 8; its mask is checked separately.
constexpr FormatRow kFormats[TESSEL_FILE_FORMAT_COUNT] = {
    {kAny, kNative, 1, 1, 255, 0, 0},
    {tessel_four_cc('I', 'L', 'B', 'M'), kNative, 1, 0, 135, 0, 0},
    {tessel_four_cc('G', 'I', 'F', 'f'), kNative, 1, 0, 135, 16383, 16383},
    {tessel_four_cc('E', 'P', 'S', 'F'), kNative, 1, 1, 159, 0, 0},
    {tessel_four_cc('P', 'N', 'T', 'G'), tessel_four_cc('M', 'P', 'N', 'T'), 1, 0, 1, 576, 720},
    {tessel_four_cc('P', 'I', 'C', 'T'), kNative, 1, 1, 143, 0, 0},
    {tessel_four_cc('S', 'C', 'R', 'N'), kNative, 0, 1, 143, 0, 0},
    {tessel_four_cc('P', 'X', 'R', ' '), kNative, 1, 0, 138, 0, 0},
    {tessel_four_cc('P', 'X', '0', '1'), tessel_four_cc('P', 'I', 'X', 'R'), 1, 1, 135, 1024, 1024},
    {kAny, kAny, 1, 0, 255, 0, 0},
    {tessel_four_cc('.', '.', 'C', 'T'), kNative, 1, 0, 146, 0, 0},
    {tessel_four_cc('T', 'P', 'I', 'C'), kNative, 1, 0, 142, 0, 0},
    {tessel_four_cc('S', 'C', 'A', 'N'), tessel_four_cc('S', 'C', 'A', 'N'), 1, 0, 131, 0, 0},
    {tessel_four_cc('T', 'I', 'F', 'F'), kNative, 1, 0, 143, 0, 0},
};

bool format_in_table(int32_t format) { return format >= 0 && format < TESSEL_FILE_FORMAT_COUNT; }

}  // namespace

TesselError tessel_image_format_default_save_info(int32_t format, TesselSaveInfo* info) {
  if (format == -1 || !info) return TESSEL_ERROR_INVALID_ARGUMENT;
  *info = TesselSaveInfo{kAny, kNative, 0, 0, {0, 0}};
  if (!format_in_table(format)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const FormatRow& row = kFormats[format];
  *info = TesselSaveInfo{row.type, row.creator, row.data_fork, row.resource_fork, {0, 0}};
  return TESSEL_OK;
}

int tessel_image_document_historical_format_can_write(const TesselImageDocument* d, int32_t format) {
  if (!d || !format_in_table(format) || !tessel_image_document_valid_size(d)) return 0;
  // The mask has eight bits, so the shift below depends on a mode within 0..7.
  if (d->mode < 0 || d->mode > 7) return 0;
  const FormatRow& row = kFormats[format];
  // Raw is settled here by depth alone, before the mask and the size limits are looked at.
  if (format == 9) return d->depth == 8 ? 1 : 0;
  if (!(row.modes & (1u << d->mode))) return 0;
  if (format == 4 && d->depth != 1) return 0;  // MacPaint holds one-bit images only
  // Limits are inclusive: for format 8 a document of 1024 rows passes and one of 1025 does not.
  if (row.max_rows && d->rows > row.max_rows) return 0;
  if (row.max_cols && d->cols > row.max_cols) return 0;
  return 1;
}

int tessel_eps_document_can_write(const TesselImageDocument* d) {
  if (!d || !tessel_image_document_valid_size(d)) return 0;
  // These are the modes in mask 159 of row 3 in kFormats; a change to one needs the same change in
  // the other.
  return (d->mode >= 0 && d->mode <= 4) || d->mode == 7 ? 1 : 0;
}

// Starts from rows x cols and scales it by mode, checking every multiplication for overflow. For
// 100 x 200 in RGB the count is 20000 x 4 = 80000 bytes in binary and 160000 otherwise.
uint64_t tessel_eps_document_data_fork_byte_count(const TesselImageDocument* d, int binary, int omit_cmyk) {
  if (!d || !tessel_image_document_valid_size(d) || d->mode == 5 || d->mode == 6) return 0;
  uint64_t n = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(d->rows), static_cast<uint64_t>(d->cols), &n)) return 0;
  uint64_t factor = 1;
  switch (d->mode) {
    case 0: n >>= 3; break;
    case 2:
    case 3: factor = 4; break;
    case 4:
      if (omit_cmyk) return 0;
      factor = 5;
      break;
    default: break;
  }
  if (!tessel_core_mul_size(n, factor, &n)) return 0;
  // Without binary each data byte takes two bytes in the file, so the doubling comes last, after
  // the mode's factor.
  if (!binary && !tessel_core_mul_size(n, 2, &n)) return 0;
  return n;
}

TesselError tessel_image_document_save_again_state(TesselImageDocument* d) {
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  d->native_file = 0;
  d->foreign_file = 0;
  return TESSEL_OK;
}

// The caller passes two candidate values and gets one back with the format to save in: the file's
// own, or 0 for native. On an error neither output is touched.
TesselError tessel_image_document_prepare_save_dispatch_state(const TesselImageDocument* d, int use_file_format,
                                                              int choose_second, int32_t first, int32_t second,
                                                              int32_t* out_format, int32_t* out_value) {
  if (!d || !out_format || !out_value || !format_in_table(d->file_format)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_value = choose_second ? second : first;
  *out_format = use_file_format ? d->file_format : 0;
  return TESSEL_OK;
}

TesselError tessel_image_document_prepare_save_dispatch_historical_state(const TesselImageDocument* d,
                                                                         int choose_second, int32_t first,
                                                                         int32_t second, int32_t* out_format,
                                                                         int32_t* out_value) {
  // The file's format must lie in the table even when the result will be native. A format that
  // cannot store the present mode or size does not fail the call; it falls back to 0.
  if (!d || !out_format || !out_value || !format_in_table(d->file_format)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_value = choose_second ? second : first;
  *out_format = tessel_image_document_historical_format_can_write(d, d->file_format) ? d->file_format : 0;
  return TESSEL_OK;
}

// Once the snapshot planes are gone, the saved geometry has to describe the current document, so
// both change together here.
void tessel_image_document_clear_magic_data(TesselImageDocument* d) {
  if (!d) return;
  for (auto& plane : d->magic_channel_arrays) plane = tessel_vmarray_free(plane);
  d->saved_rows = d->rows;
  d->saved_cols = d->cols;
  d->saved_channels = d->channels;
  d->saved_mode = d->mode;
}

TesselError tessel_image_document_about_to_save_state(TesselImageDocument* d, const TesselSaveInfo* info,
                                                      int with_resource) {
  // Both pointers are checked before the snapshot is freed, so a null info leaves the document as
  // it was.
  if (!d || !info) return TESSEL_ERROR_INVALID_ARGUMENT;
  tessel_image_document_clear_magic_data(d);
  // Either the caller or the format's information can ask for a resource fork, while the data fork
  // depends on the information alone.
  d->save_resource_fork = (with_resource || info->resource_fork) ? 1 : 0;
  d->save_data_fork = info->data_fork ? 1 : 0;
  return TESSEL_OK;
}

TesselError tessel_image_document_add_save_disk_space_bytes(int with_data, int with_resource, int with_extra,
                                                            uint64_t data_bytes, uint64_t resource_bytes,
                                                            uint64_t extra_bytes, uint64_t* data_total,
                                                            uint64_t* resource_total) {
  if (!data_total || !resource_total) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The sums are built in local copies and stored only after all of them succeed, which keeps the
  // totals unchanged on overflow. Extra bytes count towards the resource total: a total of 10 with
  // 20 resource and 5 extra bytes becomes 35.
  uint64_t data = *data_total;
  uint64_t resource = *resource_total;
  if ((with_data && __builtin_add_overflow(data, data_bytes, &data)) ||
      (with_resource && __builtin_add_overflow(resource, resource_bytes, &resource)) ||
      (with_extra && __builtin_add_overflow(resource, extra_bytes, &resource)))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  *data_total = data;
  *resource_total = resource;
  return TESSEL_OK;
}

TesselError tessel_image_document_finish_save_state(TesselImageDocument* d) {
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Pending changes must be folded into dirty before the counter is cleared, or they would be
  // forgotten. A document already dirty stays dirty.
  d->dirty = (d->dirty || d->pending_change_count > 0) ? 1 : 0;
  d->pending_change_count = 0;
  return TESSEL_OK;
}

// Makes the document a clean native one with its current geometry as the saved one. It leaves
// pending_change_count alone, so a later tessel_image_document_finish_save_state with pending
// changes sets dirty again.
TesselError tessel_image_document_saved_on_state(TesselImageDocument* d) {
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  d->foreign_file = 0;
  d->dirty = 0;
  d->file_format = 0;
  d->file_type = TESSEL_FILE_TYPE_NATIVE;
  d->saved_rows = d->rows;
  d->saved_cols = d->cols;
  d->saved_channels = d->channels;
  d->saved_mode = d->mode;
  return TESSEL_OK;
}

TesselError tessel_image_document_get_save_file_info(const TesselImageDocument* d, int32_t* out_first,
                                                     int32_t* out_second) {
  if (!d || !out_first || !out_second) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out_first = d->rows;
  *out_second = d->cols;
  return TESSEL_OK;
}

// Gives a foreign document native_file = 1 for the search but keeps its foreign_file = 1, which is
// the mark the fix step uses to undo this. A document that is already native loses its foreign
// mark.
TesselError tessel_image_document_already_open_prepare_state(TesselImageDocument* d) {
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (d->native_file == 1) {
    d->foreign_file = 0;
  } else if (d->foreign_file == 1) {
    d->native_file = 1;
  }
  return TESSEL_OK;
}

TesselError tessel_image_document_already_open_fix_state(TesselImageDocument* d) {
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (d->foreign_file == 1) d->native_file = 0;
  return TESSEL_OK;
}

// List each document once. A second prepare of the same foreign document would find native_file at
// 1 and clear foreign_file, and the fix step could then no longer restore it.
TesselError tessel_image_documents_already_open_state(TesselImageDocument* const* documents, int32_t count,
                                                      TesselAlreadyOpenMatch match, const void* argument,
                                                      int32_t* out_index, const void* second_argument,
                                                      const void* third_argument, void* user_data) {
  if (!documents || count < 0 || !match) return TESSEL_ERROR_INVALID_ARGUMENT;
  // All entries are checked before the first is changed, so a null entry cannot leave earlier
  // documents prepared.
  for (int32_t i = 0; i < count; ++i)
    if (!documents[i]) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int32_t i = 0; i < count; ++i) tessel_image_document_already_open_prepare_state(documents[i]);
  int32_t index = -1;
  const int code = match(documents, count, &index, argument, out_index, second_argument, third_argument, user_data);
  // The fix runs before the callback's code and index are examined, so the error returns below
  // also leave the flags adjusted back.
  for (int32_t i = 0; i < count; ++i) tessel_image_document_already_open_fix_state(documents[i]);
  if (code != 0) return code;
  if (index < -1 || index >= count) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (out_index) *out_index = index;
  return TESSEL_OK;
}

// Hands the caller the file's format and marks the file as native with both forks in use.
// file_format itself does not change.
TesselError tessel_image_document_my_revert_prepare_state(TesselImageDocument* d, int32_t* out_format) {
  if (!d || !out_format) return TESSEL_ERROR_INVALID_ARGUMENT;
  d->revert_flag = 0;
  d->native_file = 1;
  d->save_data_fork = 1;
  d->save_resource_fork = 1;
  *out_format = d->file_format;
  return TESSEL_OK;
}

TesselError tessel_image_document_my_revert_finish_state(TesselImageDocument* d) {
  if (!d) return TESSEL_ERROR_INVALID_ARGUMENT;
  d->revert_flag = 0;
  return TESSEL_OK;
}
