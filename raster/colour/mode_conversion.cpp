/*
 * Converts a document from one colour mode to another in place. A conversion checks the mode,
 * depth and planes, builds the new planes beside the old ones, and then drops the selection and
 * float, installs the planes and updates mode, channel count and size. Error returns come before
 * the first change to the document, so a failed conversion leaves it as it was. To and from
 * multichannel only the mode label changes. Small helpers own the allocation, cleanup and
 * installation, and the row functions at the end do the per-pixel work for HSL and HSB.
 */
#include "raster/colour/mode_conversion.h"

#include <cstring>

#include "raster/colour/cmyk_solve.h"
#include "raster/colour/grey.h"
#include "raster/colour/hsl.h"
#include "raster/colour/monochrome.h"
#include "raster/colour/separation_kernels.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/selection/float_state.h"

namespace {

// Rows lie row_stride bytes apart, which may be more than the row length. The widened
// multiplication keeps the offset of a late row from overflowing 32 bits.
std::uint8_t* row_of(TesselVMArray* a, std::int32_t r) { return a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride; }

void free_planes(TesselVMArray** planes, int n) {
  for (int i = 0; i < n; ++i) planes[i] = tessel_vmarray_free(planes[i]);
}

// n planes of the document's size with interleaves n, n-1, ..., 1.
TesselError make_planes(const TesselImageDocument* doc, int n, TesselVMArray** out) {
  // Clearing all slots first lets the failure path hand the full set to free_planes: if the second
  // of three fails, the first is freed and the untouched slots are null.
  for (int i = 0; i < n; ++i) out[i] = nullptr;
  for (int i = 0; i < n; ++i) {
    const TesselError rc = tessel_vmarray_create(doc->rows, doc->cols, n - i, &out[i]);
    if (rc != TESSEL_OK) {
      free_planes(out, n);
      return rc;
    }
  }
  return TESSEL_OK;
}

// A weaker test than tessel_image_document_plane_is_usable: it says nothing about size. It serves
// where a plane is copied whole or merely relabelled, or where the size is compared separately.
bool plane_present(const TesselImageDocument* doc, int i) {
  return doc->channel_arrays[i] && doc->channel_arrays[i]->data;
}

// Callers reach this after the last step that can fail, so a refused conversion keeps its
// selection and float.
void drop_selection(TesselImageDocument* doc) {
  tessel_image_document_deselect(doc);
  tessel_image_document_free_float(doc);
}

// Reads the size back from plane 0, so it must run after the new planes are installed. At 8 bits a
// pixel is one byte, which is why row_bytes serves as the column count.
void take_geometry(TesselImageDocument* doc) {
  doc->depth = 8;
  doc->rows = doc->channel_arrays[0]->rows;
  doc->cols = doc->channel_arrays[0]->row_bytes;
}

// Walks the whole array rather than the current channel count, so slots past the count are
// released too.
void free_all_planes(TesselImageDocument* doc) {
  for (TesselVMArray*& p : doc->channel_arrays) p = tessel_vmarray_free(p);
}

// The document takes ownership of the three planes. All old channels are freed, extra ones
// included, so nothing may still need to read them; compare tessel_replace_color_planes, which
// keeps the extras.
void tessel_install_rgb_planes(TesselImageDocument* doc, TesselVMArray** planes) {
  free_all_planes(doc);
  for (int i = 0; i < 3; ++i) doc->channel_arrays[i] = planes[i];
  doc->channels = 3;
  doc->mode = TESSEL_MODE_RGB;
  take_geometry(doc);
}

// Four ink planes give way to three colour planes, and the extra channels move down one slot. With
// 6 channels, 4 goes to 3 and 5 goes to 4, leaving 5 channels.
void tessel_install_rgb_planes_dropping_black(TesselImageDocument* doc, TesselVMArray** planes) {
  for (int i = 0; i < 4; ++i) doc->channel_arrays[i] = tessel_vmarray_free(doc->channel_arrays[i]);
  for (int i = 0; i < 3; ++i) doc->channel_arrays[i] = planes[i];
  // Ascending order matters: each target slot is empty by the time it is filled. Slot 3 was
  // emptied by the loop above.
  for (int i = 4; i < doc->channels; ++i) {
    doc->channel_arrays[i - 1] = doc->channel_arrays[i];
    doc->channel_arrays[i] = nullptr;
  }
  doc->channels -= 1;
  doc->mode = TESSEL_MODE_RGB;
  take_geometry(doc);
}

// Channels from 3 up and the channel count stay as they are; the first three planes change owner
// to the document.
void tessel_replace_color_planes(TesselImageDocument* doc, TesselVMArray** planes, std::int32_t mode) {
  for (int i = 0; i < 3; ++i) {
    tessel_vmarray_free(doc->channel_arrays[i]);
    doc->channel_arrays[i] = planes[i];
  }
  doc->mode = mode;
  take_geometry(doc);
}

// Makes three full copies of plane 0. For a monochrome source they stay identical, which gives
// neutral greys; for an indexed source each copy is then turned from indices into one colour
// component. The document is only read, and on failure the copies already made are freed.
TesselError tessel_expand_single_plane_to_rgb(const TesselImageDocument* doc, TesselVMArray** planes) {
  for (int i = 0; i < 3; ++i) planes[i] = nullptr;
  for (int i = 0; i < 3; ++i) {
    const TesselError rc = tessel_vmarray_copy_all_u8_new(doc->channel_arrays[0], 3 - i, &planes[i]);
    if (rc != TESSEL_OK) {
      free_planes(planes, 3);
      return rc;
    }
    if (doc->mode == TESSEL_MODE_INDEXED) {
      for (std::int32_t r = 0; r < planes[i]->rows; ++r) {
        std::uint8_t* p = row_of(planes[i], r);
        // The byte is read as an index before it is overwritten: index 7 with color_table[0][7] =
        // 200 becomes 200 in the first plane.
        for (std::int32_t c = 0; c < planes[i]->row_bytes; ++c) p[c] = doc->color_table[i][p[c]];
      }
    }
  }
  return TESSEL_OK;
}

TesselError cmyk_to_rgb(TesselImageDocument* doc) {
  if (doc->depth != 8 || doc->channels < 4) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The usable test demands rows of exactly cols bytes, which is what makes the copies of cols
  // bytes below stay inside the source rows.
  for (int i = 0; i < 4; ++i)
    if (!tessel_image_document_plane_is_usable(doc, i)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Both are fetched before the planes are allocated, so this early return has nothing to free.
  const TesselCmykSetup* setup = tessel_default_cmyk_setup();
  const TesselCmykTables* tables = tessel_default_cmyk_tables();
  if (!setup || !tables) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* planes[3];
  const TesselError rc = make_planes(doc, 3, planes);
  if (rc != TESSEL_OK) return rc;
  for (std::int32_t r = 0; r < doc->rows; ++r) {
    tessel_core_move_hands();
    tessel_core_update_progress(r, doc->rows);
    std::uint8_t* out[3];
    for (int i = 0; i < 3; ++i) {
      out[i] = row_of(planes[i], r);
      // The two kernels below work in place on these rows, so they get copies of the first three
      // inks and the document's own planes stay intact until installation.
      std::memcpy(out[i], row_of(doc->channel_arrays[i], r), static_cast<std::size_t>(doc->cols));
    }
    // Colour correction comes first and the black plane is applied to its result; the second call
    // reads what the first one wrote.
    tessel_do_color_correct_u8(out[0], out[1], out[2], tables->cmy_to_rgb, tables->fm_table1, doc->cols);
    tessel_do_replace_black_u8(out[0], out[1], out[2], row_of(doc->channel_arrays[3], r), setup->to_linear,
                               setup->from_linear, doc->cols);
  }
  tessel_core_update_progress(1, 1);
  drop_selection(doc);
  tessel_install_rgb_planes_dropping_black(doc, planes);
  return TESSEL_OK;
}

// Serves both HSL and HSB; the document's mode selects the formula. Rows go directly from the old
// planes to the new ones, and channels beyond the third are kept.
TesselError hsx_to_rgb(TesselImageDocument* doc) {
  if (doc->depth != 8 || doc->channels < 3) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  for (int i = 0; i < 3; ++i)
    if (!tessel_image_document_plane_is_usable(doc, i)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselVMArray* planes[3];
  const TesselError rc = make_planes(doc, 3, planes);
  if (rc != TESSEL_OK) return rc;
  const int hsb = doc->mode == TESSEL_MODE_HSB;
  for (std::int32_t r = 0; r < doc->rows; ++r) {
    tessel_do_hsl_or_hsb_to_rgb_u8(row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r),
                                   row_of(doc->channel_arrays[2], r), row_of(planes[0], r), row_of(planes[1], r),
                                   row_of(planes[2], r), doc->cols, hsb);
  }
  drop_selection(doc);
  tessel_replace_color_planes(doc, planes, TESSEL_MODE_RGB);
  return TESSEL_OK;
}

TesselError rgb_to_cmyk(TesselImageDocument* doc) {
  // The result has one channel more than the source, so 15 is the most that can be accepted: it
  // becomes 16.
  if (doc->depth != 8 || doc->channels < 3 || doc->channels > 15) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  for (int i = 0; i < 3; ++i)
    if (!tessel_image_document_plane_is_usable(doc, i)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const TesselCmykTables* tables = tessel_default_cmyk_tables();
  if (!tables) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* planes[4];
  const TesselError rc = make_planes(doc, 4, planes);
  if (rc != TESSEL_OK) return rc;
  for (std::int32_t r = 0; r < doc->rows; ++r) {
    tessel_core_move_hands();
    tessel_core_update_progress(r, doc->rows);
    std::uint8_t* out[4];
    for (int i = 0; i < 4; ++i) out[i] = row_of(planes[i], r);
    // R, G and B are placed in the first three output rows, where the separation replaces them in
    // place. The fourth row has no input value and is there to receive the black.
    for (int i = 0; i < 3; ++i)
      std::memcpy(out[i], row_of(doc->channel_arrays[i], r), static_cast<std::size_t>(doc->cols));
    tessel_do_separate_colors_u8(out[0], out[1], out[2], out[3], tables->separation, tables->fm_table2, doc->cols);
  }
  tessel_core_update_progress(1, 1);
  drop_selection(doc);
  // Only the three colour planes are freed; the extra channels are moved, not copied.
  for (int i = 0; i < 3; ++i) doc->channel_arrays[i] = tessel_vmarray_free(doc->channel_arrays[i]);
  // Runs from the top down so that no plane is overwritten before it has moved: with 5 channels, 4
  // goes to 5, then 3 goes to 4, and slot 3 is free for the fourth ink.
  for (int i = doc->channels - 1; i >= 3; --i) {
    doc->channel_arrays[i + 1] = doc->channel_arrays[i];
    doc->channel_arrays[i] = nullptr;
  }
  for (int i = 0; i < 4; ++i) doc->channel_arrays[i] = planes[i];
  doc->channels += 1;
  doc->mode = TESSEL_MODE_CMYK;
  take_geometry(doc);
  return TESSEL_OK;
}

// Separates the 256 colours of the table once and then looks the inks up per pixel, instead of
// separating pixel by pixel. Extra channels are not carried over: the result has exactly four.
TesselError indexed_to_cmyk(TesselImageDocument* doc) {
  if (doc->depth != 8 || doc->channels < 1 || !tessel_image_document_plane_is_usable(doc, 0))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const TesselCmykSetup* s = tessel_default_cmyk_setup();
  if (!s) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t inks[4][256];
  TesselError rc = tessel_separate_color_lut(&doc->color_table[0][0], s->to_linear, s->from_linear, &s->model,
                                             s->hue_scale, s->seed_grid, s->seed_inverses, s->face_points,
                                             s->face_normals, s->edge_starts, s->edge_ends, s->edge_lengths,
                                             s->black, s->ucr, s->ucr_chroma, static_cast<std::uint32_t>(s->budget),
                                             inks[0], inks[1], inks[2], inks[3]);
  if (rc != TESSEL_OK) return rc;
  // Null entries let the failure path free all four slots at any point of the loop.
  TesselVMArray* planes[4] = {};
  for (int k = 0; k < 4; ++k) {
    rc = tessel_vmarray_copy_all_u8_new(doc->channel_arrays[0], 4 - k, &planes[k]);
    if (rc != TESSEL_OK) {
      free_planes(planes, 4);
      return rc;
    }
    for (std::int32_t r = 0; r < planes[k]->rows; ++r) {
      std::uint8_t* p = row_of(planes[k], r);
      // The copy still holds indices here; each is replaced by the amount of ink k for that
      // colour.
      for (std::int32_t c = 0; c < planes[k]->row_bytes; ++c) p[c] = inks[k][p[c]];
    }
  }
  drop_selection(doc);
  free_all_planes(doc);
  for (int k = 0; k < 4; ++k) doc->channel_arrays[k] = planes[k];
  doc->channels = 4;
  doc->mode = TESSEL_MODE_CMYK;
  take_geometry(doc);
  return TESSEL_OK;
}

bool every_channel_present(const TesselImageDocument* doc) {
  for (int i = 0; i < doc->channels; ++i)
    if (!plane_present(doc, i)) return false;
  return true;
}

// Leaves the samples alone and changes their meaning: the same bytes are read as channels of the
// new mode. Callers check the depth, channel count and planes first, since nothing is checked
// here.
TesselError relabel(TesselImageDocument* doc, std::int32_t mode) {
  drop_selection(doc);
  doc->mode = mode;
  return TESSEL_OK;
}

}  // namespace

// The strict test for code that walks rows by the document's size: the row length must equal cols
// exactly, while the stride may be larger. The index is held against the array size as well as the
// channel count. Returns 0 for a null document.
int tessel_image_document_plane_is_usable(const TesselImageDocument* doc, std::int32_t index) {
  if (!doc || index < 0 || index >= doc->channels || index >= TESSEL_MAX_CHANNELS) return 0;
  const TesselVMArray* a = doc->channel_arrays[index];
  return a && a->data && a->rows == doc->rows && a->row_bytes == doc->cols && a->row_stride >= doc->cols ? 1 : 0;
}

void tessel_set_identity_color_table(TesselImageDocument* doc) {
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) doc->color_table[k][i] = static_cast<std::uint8_t>(i);
}

// Takes ownership of the plane and frees every old one first, so the plane passed in must not be
// one of the document's own. The colour table becomes a grey ramp, entry i being i, i, i.
void tessel_install_monochrome_plane(TesselImageDocument* doc, TesselVMArray* plane) {
  free_all_planes(doc);
  doc->channel_arrays[0] = plane;
  doc->channels = 1;
  doc->mode = TESSEL_MODE_MONOCHROME;
  tessel_set_identity_color_table(doc);
  take_geometry(doc);
}

TesselError tessel_image_document_convert_to_rgb(TesselImageDocument* doc) {
  if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  switch (doc->mode) {
    // A document already in the target mode returns here with its selection and float untouched.
    case TESSEL_MODE_RGB: return TESSEL_OK;
    case TESSEL_MODE_MONOCHROME:
    case TESSEL_MODE_INDEXED: {
      // Presence is enough, because the new planes are copies of plane 0 and the document then
      // takes its size from them.
      if (doc->depth != 8 || !plane_present(doc, 0)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      TesselVMArray* planes[3];
      const TesselError rc = tessel_expand_single_plane_to_rgb(doc, planes);
      if (rc != TESSEL_OK) return rc;
      drop_selection(doc);
      // Extra channels of a monochrome or indexed document end here, since this installer frees
      // the whole array.
      tessel_install_rgb_planes(doc, planes);
      return TESSEL_OK;
    }
    case TESSEL_MODE_CMYK: return cmyk_to_rgb(doc);
    case TESSEL_MODE_HSL:
    case TESSEL_MODE_HSB: return hsx_to_rgb(doc);
    case TESSEL_MODE_MULTICHANNEL:
      // The first three channels become red, green and blue, and any further ones stay behind them
      // as extras.
      if (doc->depth != 8 || doc->channels < 3 || !plane_present(doc, 0) || !plane_present(doc, 1) ||
          !plane_present(doc, 2))
        return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      return relabel(doc, TESSEL_MODE_RGB);
    default: return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
}

TesselError tessel_image_document_convert_to_cmyk(TesselImageDocument* doc) {
  if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  switch (doc->mode) {
    case TESSEL_MODE_CMYK: return TESSEL_OK;
    // Monochrome, HSL and HSB have no direct path and reach the default; going through RGB first
    // gives a mode that is accepted here.
    case TESSEL_MODE_INDEXED: return indexed_to_cmyk(doc);
    case TESSEL_MODE_RGB: return rgb_to_cmyk(doc);
    case TESSEL_MODE_MULTICHANNEL:
      if (doc->depth != 8 || doc->channels < 4 || !every_channel_present(doc)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
      return relabel(doc, TESSEL_MODE_CMYK);
    default: return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
}

// One function for both targets, which differ in the hsb flag passed to the pixel conversion. RGB
// and indexed sources are computed and multichannel is relabelled; monochrome and CMYK are
// refused.
TesselError tessel_image_document_convert_to_hsl_or_hsb(TesselImageDocument* doc, std::int32_t target) {
  if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (target != TESSEL_MODE_HSL && target != TESSEL_MODE_HSB) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (doc->mode == target) return TESSEL_OK;
  // The target itself has already returned, so this catches HSL to HSB and the reverse, which are
  // not converted directly.
  if (doc->mode == TESSEL_MODE_HSL || doc->mode == TESSEL_MODE_HSB) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (doc->mode == TESSEL_MODE_MULTICHANNEL) {
    if (doc->depth != 8 || doc->channels < 3 || !every_channel_present(doc)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    return relabel(doc, target);
  }
  if (doc->depth != 8 || (doc->mode != TESSEL_MODE_RGB && doc->mode != TESSEL_MODE_INDEXED))
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const bool rgb = doc->mode == TESSEL_MODE_RGB;
  if (rgb && doc->channels < 3) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // RGB reads three planes, while an indexed document has its pixels in plane 0 alone.
  for (int i = 0; i < (rgb ? 3 : 1); ++i)
    if (!tessel_image_document_plane_is_usable(doc, i)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const int hsb = target == TESSEL_MODE_HSB;
  TesselVMArray* planes[3];
  const TesselError rc = make_planes(doc, 3, planes);
  if (rc != TESSEL_OK) return rc;
  if (rgb) {
    for (std::int32_t r = 0; r < doc->rows; ++r) {
      tessel_do_rgb_to_hsl_or_hsb_u8(row_of(doc->channel_arrays[0], r), row_of(doc->channel_arrays[1], r),
                                     row_of(doc->channel_arrays[2], r), row_of(planes[0], r), row_of(planes[1], r),
                                     row_of(planes[2], r), doc->cols, hsb);
    }
    drop_selection(doc);
    // Extra channels of an RGB source survive, in contrast to the indexed path below, which ends
    // with exactly three.
    tessel_replace_color_planes(doc, planes, target);
    return TESSEL_OK;
  }
  // For an indexed source the 256 colours are converted once, and each pixel then needs one lookup
  // per plane: index 7 takes maps[0][7], maps[1][7] and maps[2][7].
  std::uint8_t maps[3][256];
  for (int i = 0; i < 256; ++i)
    tessel_core_rgb_to_hsl_or_hsb_pixel(doc->color_table[0][i], doc->color_table[1][i], doc->color_table[2][i], hsb,
                                        &maps[0][i], &maps[1][i], &maps[2][i]);
  for (std::int32_t r = 0; r < doc->rows; ++r) {
    const std::uint8_t* src = row_of(doc->channel_arrays[0], r);
    for (int k = 0; k < 3; ++k) {
      std::uint8_t* out = row_of(planes[k], r);
      for (std::int32_t c = 0; c < doc->cols; ++c) out[c] = maps[k][src[c]];
    }
  }
  drop_selection(doc);
  tessel_install_rgb_planes(doc, planes);
  // The installer has just set the mode to RGB, so the target has to be stored after it.
  doc->mode = target;
  return TESSEL_OK;
}

TesselError tessel_image_document_convert_to_hsl(TesselImageDocument* doc) {
  return tessel_image_document_convert_to_hsl_or_hsb(doc, TESSEL_MODE_HSL);
}

TesselError tessel_image_document_convert_to_hsb(TesselImageDocument* doc) {
  return tessel_image_document_convert_to_hsl_or_hsb(doc, TESSEL_MODE_HSB);
}

TesselError tessel_image_document_convert_to_multichannel(TesselImageDocument* doc) {
  if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (doc->mode == TESSEL_MODE_MULTICHANNEL) return TESSEL_OK;
  // A single channel is refused, which also rules out one-channel monochrome and indexed
  // documents. The planes need only be present, as no sample is read.
  if (doc->depth != 8 || doc->channels == 1 || !every_channel_present(doc)) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  return relabel(doc, TESSEL_MODE_MULTICHANNEL);
}

// Produces one new plane in one of three ways. An indexed source ignores the channel and maps its
// colours to grey; channel -1 mixes the first three planes; a channel from 0 up is copied as it
// is. Any lower number is an invalid argument, though not for an indexed source.
TesselError tessel_image_document_convert_to_monochrome(TesselImageDocument* doc, std::int32_t channel) {
  if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (doc->mode == TESSEL_MODE_MONOCHROME) return TESSEL_OK;
  if (doc->mode == TESSEL_MODE_HALFTONE || doc->depth != 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselVMArray* plane = nullptr;
  TesselError rc;
  if (doc->mode == TESSEL_MODE_INDEXED) {
    rc = tessel_map_indexed_plane_to_monochrome(doc, &plane);
  } else if (channel == -1) {
    rc = tessel_composite_to_monochrome(doc, &plane);
  } else if (channel >= 0) {
    if (channel >= doc->channels || !plane_present(doc, channel)) return TESSEL_ERROR_INVALID_ARGUMENT;
    // A copy is needed even when one channel is kept unchanged, because the installation below
    // frees all the document's planes.
    rc = tessel_vmarray_copy_all_u8_new(doc->channel_arrays[channel], 1, &plane);
  } else {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (rc != TESSEL_OK) return rc;
  drop_selection(doc);
  tessel_install_monochrome_plane(doc, plane);
  return TESSEL_OK;
}

// Works on a copy, so the document is unchanged and the caller owns the plane. The output is
// cleared before the checks and set at the very end, so it is null after any error.
TesselError tessel_map_indexed_plane_to_monochrome(const TesselImageDocument* doc, TesselVMArray** out) {
  if (out) *out = nullptr;
  if (!doc || !out || !plane_present(doc, 0)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* plane = nullptr;
  const TesselError rc = tessel_vmarray_copy_all_u8_new(doc->channel_arrays[0], 1, &plane);
  if (rc != TESSEL_OK) return rc;
  std::uint8_t map[256];
  // Grey is worked out once per colour table entry, and the pixels then only look it up.
  for (int i = 0; i < 256; ++i)
    map[i] = tessel_convert_to_gray(doc->color_table[0][i], doc->color_table[1][i], doc->color_table[2][i]);
  for (std::int32_t r = 0; r < plane->rows; ++r) {
    std::uint8_t* p = row_of(plane, r);
    for (std::int32_t c = 0; c < plane->row_bytes; ++c) p[c] = map[p[c]];
  }
  *out = plane;
  return TESSEL_OK;
}

TesselError tessel_composite_to_monochrome(const TesselImageDocument* doc, TesselVMArray** out) {
  if (out) *out = nullptr;
  if (!doc || !out || doc->channels < 3 || !plane_present(doc, 0) || !plane_present(doc, 1) || !plane_present(doc, 2))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPlane src[3] = {tessel_vmarray_plane8(doc->channel_arrays[0]),
                              tessel_vmarray_plane8(doc->channel_arrays[1]),
                              tessel_vmarray_plane8(doc->channel_arrays[2])};
  // The three sources must match the document's size, since the output plane is created from that
  // size and all four are walked together.
  for (const TesselPlane& p : src)
    if (p.width != doc->cols || p.height != doc->rows) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* plane = nullptr;
  TesselError rc = tessel_vmarray_create(doc->rows, doc->cols, 1, &plane);
  if (rc != TESSEL_OK) return rc;
  rc = tessel_make_monochrome_u8(src[0], src[1], src[2], tessel_vmarray_plane8(plane), 1);
  if (rc != TESSEL_OK) {
    // The plane is not yet in the caller's hands, so it has to be released here.
    tessel_vmarray_free(plane);
    return rc;
  }
  *out = plane;
  return TESSEL_OK;
}

TesselError tessel_do_rgb_to_hsl_or_hsb_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                           std::uint8_t* o0, std::uint8_t* o1, std::uint8_t* o2, std::int32_t count,
                                           int hsb) {
  // A negative count is an error, and an empty run succeeds before the pointers are looked at, so
  // they may be null then.
  if (count < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count == 0) return TESSEL_OK;
  if (!r || !g || !b || !o0 || !o1 || !o2) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < count; ++i) tessel_core_rgb_to_hsl_or_hsb_pixel(r[i], g[i], b[i], hsb, &o0[i], &o1[i], &o2[i]);
  return TESSEL_OK;
}

// The inverse of the function above, with the same argument rules. The flag must match the one the
// samples were made with, since nothing in the bytes tells HSL from HSB.
TesselError tessel_do_hsl_or_hsb_to_rgb_u8(const std::uint8_t* i0, const std::uint8_t* i1, const std::uint8_t* i2,
                                           std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, std::int32_t count,
                                           int hsb) {
  if (count < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (count == 0) return TESSEL_OK;
  if (!i0 || !i1 || !i2 || !r || !g || !b) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < count; ++i) tessel_core_hsl_or_hsb_to_rgb_pixel(i0[i], i1[i], i2[i], hsb, &r[i], &g[i], &b[i]);
  return TESSEL_OK;
}

// Works out which channel to show after a mode change, with -1 standing for the composite. The
// rules follow the way the conversions move extra channels, so a change to how planes are shifted
// has to be repeated here. The output is written only on success.
TesselError tessel_mode_conversion_fixup_view_channel(int enabled, std::int32_t from, std::int32_t to,
                                                      std::int32_t count, std::int32_t view, std::int32_t fallback,
                                                      std::int32_t* out) {
  if (!out || from < 0 || from > 7 || to < 0 || to > 7 || count < 1 || count > 16) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int32_t result;
  if (!enabled) {
    // The fallback replaces the mode rules but still passes through the two limits at the end.
    result = fallback;
  } else if (to == TESSEL_MODE_HALFTONE || to == TESSEL_MODE_MONOCHROME || to == TESSEL_MODE_INDEXED) {
    result = 0;
  } else if (to == TESSEL_MODE_RGB) {
    if (from == TESSEL_MODE_RGB) {
      // With three channels, index 3 does not exist, so the composite is shown instead.
      result = view == 3 && count == 3 ? -1 : view;
    } else if (from == TESSEL_MODE_CMYK) {
      // Any of the four inks leads to the composite; extras follow their planes down one slot, so
      // view 5 becomes 4.
      result = view < 4 ? -1 : view - 1;
    } else {
      result = view < 3 ? -1 : view;
    }
  } else if (to == TESSEL_MODE_CMYK) {
    if (from == TESSEL_MODE_INDEXED) {
      result = 3;
    } else if (from == TESSEL_MODE_RGB) {
      // The composite becomes the black plane at 3. Extras move up with their planes, so view 3
      // becomes 4, while 0 to 2 keep their numbers.
      result = view == -1 ? 3 : view > 2 ? view + 1 : view;
    } else {
      result = view;
    }
  } else if (to == TESSEL_MODE_HSL || to == TESSEL_MODE_HSB) {
    // An indexed source or the RGB composite leads to the third plane; otherwise the view is kept.
    result = from == TESSEL_MODE_INDEXED || (from == TESSEL_MODE_RGB && view == -1) ? 2 : view;
  } else {
    result = view;
  }
  // The composite is kept for RGB alone; for other targets a -1 left by the rules or the fallback
  // becomes channel 0.
  if (to != TESSEL_MODE_RGB && result == -1) result = 0;
  // Pulls a view past the end back to the last channel: 5 with a count of 4 becomes 3. A composite
  // of -1 passes unchanged.
  if (result > count - 1) result = count - 1;
  *out = result;
  return TESSEL_OK;
}
