/*
 * Builds a second document at a new size, then moves it into the first one's record. The caller
 * fills the new planes between the two calls. Until the takeover the old document is only read, so
 * a failed rebuild leaves it as it was.
 */
#include "raster/document/geometry_rebuild.h"

#include <cstring>

#include "raster/document/alloc.h"

TesselError tessel_image_document_new_geometry_like(const TesselImageDocument* s, std::int32_t rows,
                                                    std::int32_t cols, TesselImageDocument** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!s) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* d = nullptr;
  TesselError code = tessel_image_document_create(rows, cols, s->depth, s->channels, s->mode, &d);
  if (code != TESSEL_OK) return code;
  std::memcpy(d->color_table, s->color_table, sizeof d->color_table);
  d->ruler_origin = s->ruler_origin;
  d->native_file = s->native_file;
  d->foreign_file = s->foreign_file;
  d->pending_change_count = s->pending_change_count;
  tessel_image_document_copy_file_state(d, s);
  d->revert_flag = s->revert_flag;
  code = tessel_image_document_copy_style_info_from_document(d, s);
  if (code == TESSEL_OK && s->print_info_length > 0) {
    code = s->print_info ? tessel_image_document_set_print_info(d, s->print_info, s->print_info_length)
                         : TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (code == TESSEL_OK) code = tessel_image_document_copy_misc_resources_from_document(d, s);
  if (code != TESSEL_OK) {
    // One call drops the planes and whatever blocks were copied so far.
    tessel_image_document_free(d);
    return code;
  }
  d->dirty = 1;
  *out = d;
  return TESSEL_OK;
}

void tessel_image_document_take_over(TesselImageDocument* document, TesselImageDocument* fresh) {
  if (!document || !fresh) return;
  // Must precede the struct copy, which overwrites the pointers to the old arrays.
  tessel_image_document_release_owned_arrays(document);
  *document = *fresh;
  // Frees the shell only, because its arrays now belong to document.
  tessel_mem_free(fresh);
}
