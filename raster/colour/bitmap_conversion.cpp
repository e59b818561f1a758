/*
 * Converts 8-bit grey documents to 1-bit halftones and back; a set bit is ink, so it stands for
 * dark. Towards halftone, convert_to_halftone works out the new size from the two resolutions, a
 * plane maker resamples the grey and sets the ink bits by tiled pattern or error diffusion, and
 * the install step swaps the result into the caller's document. Towards grey, the ink bits in
 * square cells are counted and looked up in a table. In both directions the new plane is finished
 * before the document is touched.
 */
#include "raster/colour/bitmap_conversion.h"

#include <algorithm>
#include <cstring>

#include "raster/colour/halftone_screen.h"
#include "raster/colour/mode_conversion.h"
#include "raster/document/alloc.h"
#include "raster/document/image_document.h"
#include "raster/document/resample.h"
#include "raster/document/vmarray.h"
#include "raster/selection/float_state.h"

namespace {

// Read as 8 rows of 8 in row order, whatever the line breaks here suggest.
constexpr std::uint8_t kPattern8[64] = {2,   194, 50,  242, 14,  206, 62,  254, 130, 66,  178, 114, 142,
                                        78,  190, 126, 34,  226, 18,  210, 46,  238, 30,  222, 162, 98,
                                        146, 82,  174, 110, 158, 94,  10,  202, 58,  250, 6,   198, 54,
                                        246, 138, 74,  186, 122, 134, 70,  182, 118, 42,  234, 26,  218,
                                        38,  230, 22,  214, 170, 106, 154, 90,  166, 102, 150, 86};
// As a one-cell pattern this inks greys up to 127.
constexpr std::uint8_t kThreshold[1] = {128};

std::uint8_t* row_of(const TesselVMArray* a, std::int32_t r) {
  return a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride;
}

// A resolution packs its value in the low 32 bits and its unit in the high 32. The value must be
// positive as a signed number too; target_side divides by it, so zero has to stop here.
bool resolution_ok(std::uint64_t res) {
  const std::uint32_t unit = static_cast<std::uint32_t>(res >> 32);
  return static_cast<std::uint32_t>(res) > 0 && static_cast<std::int32_t>(static_cast<std::uint32_t>(res)) > 0 &&
         (unit == 1 || unit == 2);
}

// Scales a side by out / in, rounded to nearest and held to 1..32767. A side of 100 going from 72
// to 300 gives (36 + 30000) / 72 = 417. Only the low halves are used, so the units play no part.
std::int32_t target_side(std::int32_t side, std::uint64_t in, std::uint64_t out) {
  const std::uint64_t i = static_cast<std::uint32_t>(in), o = static_cast<std::uint32_t>(out);
  const std::uint64_t v = (i / 2 + o * static_cast<std::uint64_t>(side)) / i;
  return static_cast<std::int32_t>(std::clamp<std::uint64_t>(v, 1, 32767));
}

// Minimal-standard generator, s <- 16807 s mod (2^31 - 1).
std::int64_t next_random(std::int64_t s) { return s * 16807 % 2147483647; }

// The grey plane resampled to the target size, nearest neighbour.
TesselError resample_grey(const TesselVMArray* grey, std::int32_t rows, std::int32_t cols, TesselVMArray** out) {
  *out = nullptr;
  TesselVMArray* temp = nullptr;
  TesselError rc = tessel_vmarray_create(rows, cols, 1, &temp);
  if (rc != TESSEL_OK) return rc;
  rc = tessel_vmarray_resize_u8(grey, temp, 0);
  if (rc != TESSEL_OK) {
    tessel_vmarray_free(temp);
    return rc;
  }
  *out = temp;
  return TESSEL_OK;
}

// The pattern is tiled from the top left corner. A threshold t inks greys up to 255 - t, so larger
// thresholds give less ink. The resampled copy lives only for this call, and the caller owns *out
// on success.
TesselError tessel_pattern_plane_to_halftone(const TesselVMArray* grey, std::int32_t rows, std::int32_t cols,
                                             const std::uint8_t* pattern, std::int32_t p_rows, std::int32_t p_cols,
                                             TesselVMArray** out) {
  *out = nullptr;
  TesselVMArray* temp = nullptr;
  TesselError rc = resample_grey(grey, rows, cols, &temp);
  if (rc != TESSEL_OK) return rc;
  TesselVMArray* plane = nullptr;
  rc = tessel_vmarray_create(rows, tessel_image_document_logical_size(cols, 1), 1, &plane);
  if (rc != TESSEL_OK) {
    tessel_vmarray_free(temp);
    return rc;
  }
  // Only ink bits are written, so the loop relies on the plane starting out clear.
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* src = row_of(temp, y);
    const std::uint8_t* prow = pattern + (y % p_rows) * p_cols;
    for (std::int32_t x = 0; x < cols; ++x)
      if (src[x] + prow[x % p_cols] < 256) tessel_halftone_set_bit(plane, y, x, true);
  }
  tessel_vmarray_free(temp);
  *out = plane;
  return TESSEL_OK;
}

// Builds a complete replacement document, then moves it into doc, so the caller's pointer stays
// valid. Every step that can fail comes before doc is altered. The plane passes to doc only on
// success; after a failure the caller still owns it and must free it.
TesselError tessel_install_halftone_document(TesselImageDocument* doc, std::uint64_t output_resolution,
                                             std::int32_t rows, std::int32_t cols, TesselVMArray* plane) {
  TesselImageDocument* fresh = nullptr;
  TesselError rc = tessel_image_document_create(rows, cols, 1, 1, TESSEL_MODE_HALFTONE, &fresh);
  if (rc != TESSEL_OK) return rc;
  std::memcpy(fresh->color_table, doc->color_table, sizeof doc->color_table);
  fresh->ruler_origin = doc->ruler_origin;
  fresh->native_file = doc->native_file;
  fresh->foreign_file = doc->foreign_file;
  fresh->pending_change_count = doc->pending_change_count;
  fresh->revert_flag = doc->revert_flag;
  fresh->dirty = 1;
  tessel_image_document_copy_file_state(fresh, doc);
  rc = tessel_image_document_copy_style_info_from_document(fresh, doc);
  if (rc == TESSEL_OK) {
    // Has to follow the style copy, which would otherwise put the old resolution back.
    fresh->style.resolution = static_cast<std::uint32_t>(output_resolution);
    fresh->style.resolution_unit = static_cast<std::int32_t>(output_resolution >> 32);
    if (doc->print_info) rc = tessel_image_document_set_print_info(fresh, doc->print_info, doc->print_info_length);
  }
  if (rc == TESSEL_OK) rc = tessel_image_document_copy_misc_resources_from_document(fresh, doc);
  if (rc != TESSEL_OK) {
    tessel_image_document_free(fresh);
    return rc;
  }
  // The array that came with fresh gives way to the finished plane. This waits until nothing can
  // fail, so the error path above never frees a document that holds the caller's plane.
  tessel_vmarray_free(fresh->channel_arrays[0]);
  fresh->channel_arrays[0] = plane;
  // What doc owns must be released before the copy below overwrites the pointers to it.
  tessel_image_document_deselect(doc);
  tessel_image_document_free_float(doc);
  tessel_image_document_release_owned_arrays(doc);
  std::memcpy(static_cast<void*>(doc), fresh, sizeof *doc);
  // Frees the struct alone, because doc has taken over everything it points to.
  tessel_mem_free(fresh);
  return TESSEL_OK;
}

using PlaneMaker = TesselError (*)(const TesselVMArray* grey, std::int32_t rows, std::int32_t cols, const void* arg,
                                   TesselVMArray** out);

// The shared route for all halftone conversions; make supplies the plane and arg is handed through
// to it unread. Bad sizes or resolutions report an invalid argument, while a document that is not
// 8-bit monochrome reports an unsupported format.
TesselError convert_to_halftone(TesselImageDocument* doc, std::uint64_t in, std::uint64_t out, PlaneMaker make,
                                const void* arg) {
  if (!doc || !tessel_image_document_valid_size(doc) || !resolution_ok(in) || !resolution_ok(out))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  if (doc->mode != TESSEL_MODE_MONOCHROME || doc->depth != 8 || doc->channels < 1 || !doc->channel_arrays[0] ||
      !doc->channel_arrays[0]->data)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const std::int32_t rows = target_side(doc->rows, in, out), cols = target_side(doc->cols, in, out);
  TesselVMArray* plane = nullptr;
  TesselError rc = make(doc->channel_arrays[0], rows, cols, arg, &plane);
  if (rc != TESSEL_OK) return rc;
  rc = tessel_install_halftone_document(doc, out, rows, cols, plane);
  if (rc != TESSEL_OK) tessel_vmarray_free(plane);
  return rc;
}

// Borrows the pattern bytes, rows * cols in row order, so they must outlive the conversion call.
struct PatternArg {
  const std::uint8_t* bytes;
  std::int32_t rows, cols;
};

TesselError make_pattern_plane(const TesselVMArray* grey, std::int32_t rows, std::int32_t cols, const void* arg,
                               TesselVMArray** out) {
  const auto* p = static_cast<const PatternArg*>(arg);
  return tessel_pattern_plane_to_halftone(grey, rows, cols, p->bytes, p->rows, p->cols, out);
}

TesselError make_diffused_plane(const TesselVMArray* grey, std::int32_t rows, std::int32_t cols, const void*,
                                TesselVMArray** out) {
  return tessel_diffusion_monochrome_plane_to_halftone(grey, rows, cols, out);
}

}  // namespace

// bits points to the first of n rows lying stride bytes apart, and each output pixel counts the
// ink in one n by n cell. The table needs n * n + 1 entries, for counts from none to all.
TesselError tessel_dehalftone_row_u8(const std::uint8_t* bits, std::uint8_t* out, std::int32_t stride,
                                     std::int32_t count, std::int32_t n, const std::uint8_t* table) {
  if (count < 0 || n < 1 || n > 16 || !bits || !out || !table || stride < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int64_t bit = 0;
  for (std::int32_t x = 0; x < count; ++x) {
    std::int32_t set = 0;
    // bit runs on from cell to cell, so a cell may straddle bytes: with n = 3 the third cell takes
    // the last two bits of byte 0 and the top bit of byte 1.
    for (std::int32_t k = 0; k < n; ++k, ++bit) {
      const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (bit & 7));
      for (std::int32_t r = 0; r < n; ++r) set += (bits[static_cast<std::ptrdiff_t>(r) * stride + (bit >> 3)] & mask) != 0;
    }
    out[x] = table[set];
  }
  return TESSEL_OK;
}

TesselError tessel_dehalftone_to_monochrome_plane(const TesselImageDocument* doc, std::int32_t n, TesselVMArray** out) {
  if (out) *out = nullptr;
  if (!doc || !out || n < 1 || n > 16 || !doc->channel_arrays[0] || doc->mode != TESSEL_MODE_HALFTONE ||
      doc->depth != 1 || doc->rows < n || doc->cols < n)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselVMArray* bits = doc->channel_arrays[0];
  TesselVMArray* plane = nullptr;
  // Rows and columns that do not fill a whole cell are dropped: 10 columns with n = 4 give 2.
  TesselError rc = tessel_vmarray_create(doc->rows / n, doc->cols / n, 1, &plane);
  if (rc != TESSEL_OK) return rc;
  if (!bits->data || bits->row_stride < 1 || bits->rows < doc->rows ||
      bits->row_bytes < tessel_image_document_logical_size(doc->cols, 1)) {
    tessel_vmarray_free(plane);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint8_t table[257];
  const std::int32_t nn = n * n;
  // Grey falls as ink rises, rounded to nearest. With n = 2, counts 0 to 4 give 255, 191, 127, 64
  // and 0. The largest n, 16, needs all 257 entries.
  for (std::int32_t k = 0; k <= nn; ++k) table[k] = static_cast<std::uint8_t>(255 - (nn / 2 + 255 * k) / nn);
  for (std::int32_t r = 0; r < plane->rows; ++r) {
    rc = tessel_dehalftone_row_u8(row_of(bits, r * n), row_of(plane, r), bits->row_stride, plane->row_bytes, n, table);
    if (rc != TESSEL_OK) {
      tessel_vmarray_free(plane);
      return rc;
    }
  }
  *out = plane;
  return TESSEL_OK;
}

TesselError tessel_image_document_convert_halftone_to_monochrome(TesselImageDocument* doc, std::int32_t ratio) {
  if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // A ratio outside 1..16 is reported as an unsupported format here, though the plane function
  // calls it an invalid argument.
  if (doc->mode != TESSEL_MODE_HALFTONE || ratio < 1 || ratio > 16 || doc->depth != 1 || doc->rows < ratio ||
      doc->cols < ratio)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  TesselVMArray* plane = nullptr;
  const TesselError rc = tessel_dehalftone_to_monochrome_plane(doc, ratio, &plane);
  if (rc != TESSEL_OK) return rc;
  tessel_image_document_deselect(doc);
  tessel_image_document_free_float(doc);
  // Fewer pixels now cover the same area, so the resolution falls with them, but never to zero.
  doc->style.resolution = std::max<std::uint32_t>(1, doc->style.resolution / static_cast<std::uint32_t>(ratio));
  tessel_install_monochrome_plane(doc, plane);
  return TESSEL_OK;
}

// Error diffusion with a little noise on the threshold to break up regular patterns. Each pixel's
// remaining error moves on to its right, lower left and lower neighbours. The generator starts
// from a fixed seed, so the same input gives the same halftone.
TesselError tessel_diffusion_monochrome_plane_to_halftone(const TesselVMArray* grey, std::int32_t rows,
                                                          std::int32_t cols, TesselVMArray** out) {
  if (out) *out = nullptr;
  if (!grey || !grey->data || !out || rows < 1 || cols < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* temp = nullptr;
  TesselVMArray* plane = nullptr;
  TesselError rc = resample_grey(grey, rows, cols, &temp);
  if (rc == TESSEL_OK) rc = tessel_vmarray_create(rows, tessel_image_document_logical_size(cols, 1), 1, &plane);
  // Pixel x keeps its error at index x + 1. The spare slot at each end takes error pushed past the
  // edges, which is then lost, and saves bounds checks in the loop.
  const std::size_t width = static_cast<std::size_t>(cols) + 2;
  // Each allocation is tried only if the one before succeeded, so a non-null noise means all three
  // are there.
  auto* cur = rc == TESSEL_OK ? static_cast<std::int16_t*>(tessel_mem_calloc(width, sizeof(std::int16_t))) : nullptr;
  auto* next = cur ? static_cast<std::int16_t*>(tessel_mem_calloc(width, sizeof(std::int16_t))) : nullptr;
  auto* noise = next ? static_cast<std::int8_t*>(tessel_mem_alloc(static_cast<std::size_t>(cols) + 1024)) : nullptr;
  if (rc != TESSEL_OK || !noise) {
    tessel_vmarray_free(temp);
    tessel_vmarray_free(plane);
    tessel_mem_free(cur);
    tessel_mem_free(next);
    return rc != TESSEL_OK ? rc : TESSEL_ERROR_ALLOCATION_FAILED;
  }
  std::int64_t s = 1;
  for (std::int32_t i = 0; i < cols + 1024; ++i) {
    for (;;) {
      s = next_random(s);
      if (s == 0 || (s & 0xFFFF) == 0x8000) {
        noise[i] = -15;
        break;
      }
      // Five bits give 0..31; 31 is drawn again, so the noise runs evenly from -15 to 15 apart
      // from the special case above.
      const std::int32_t field = static_cast<std::int32_t>((s >> 6) & 31);
      if (field != 31) {
        noise[i] = static_cast<std::int8_t>(field - 15);
        break;
      }
    }
  }
  for (std::int32_t y = 0; y < rows; ++y) {
    s = next_random(s);
    // Each row starts at another place in the noise, so rows do not repeat it. The offset is at
    // most 1023, which is why the buffer has 1024 extra entries.
    const std::int32_t offset = s == 0 || (s & 0xFFFF) == 0x8000 ? 0 : static_cast<std::int32_t>(s & 1023);
    // After the swap, next still holds the errors of a row already used up.
    std::memset(next, 0, width * sizeof(std::int16_t));
    const std::uint8_t* src = row_of(temp, y);
    for (std::int32_t x = 0; x < cols; ++x) {
      const std::int32_t v = src[x];
      std::int16_t f = static_cast<std::int16_t>(cur[x + 1] + v);
      bool ink;
      // Pure black and pure white ignore the carried error, so solid areas stay free of stray
      // dots, but the error still travels on through them.
      if (v == 0) {
        ink = true;
      } else if (v == 255) {
        ink = false;
      } else {
        // The noise sways only this decision; f itself is passed on without it.
        ink = static_cast<std::int16_t>(f + noise[offset + x]) < 128;
      }
      if (ink) {
        tessel_halftone_set_bit(plane, y, x, true);
      } else {
        f = static_cast<std::int16_t>(f - 255);
      }
      // A quarter of the error goes to the lower left and three eighths each go below and right.
      // An inked pixel with f = 100 passes on 25, 37 and 37; the odd unit is dropped.
      const std::int16_t a = static_cast<std::int16_t>(f >> 2);
      const std::int16_t b = static_cast<std::int16_t>((f - a) >> 1);
      next[x] = static_cast<std::int16_t>(next[x] + a);
      next[x + 1] = static_cast<std::int16_t>(next[x + 1] + b);
      cur[x + 2] = static_cast<std::int16_t>(cur[x + 2] + b);
    }
    std::swap(cur, next);
  }
  tessel_vmarray_free(temp);
  tessel_mem_free(cur);
  tessel_mem_free(next);
  tessel_mem_free(noise);
  *out = plane;
  return TESSEL_OK;
}

TesselError tessel_image_document_convert_monochrome_to_halftone_diffusion(TesselImageDocument* doc,
                                                                           std::uint64_t in, std::uint64_t out) {
  return convert_to_halftone(doc, in, out, make_diffused_plane, nullptr);
}

TesselError tessel_image_document_convert_monochrome_to_halftone_threshold(TesselImageDocument* doc,
                                                                           std::uint64_t in, std::uint64_t out) {
  const PatternArg p{kThreshold, 1, 1};
  return convert_to_halftone(doc, in, out, make_pattern_plane, &p);
}

TesselError tessel_image_document_convert_monochrome_to_halftone_pattern(TesselImageDocument* doc, std::uint64_t in,
                                                                         std::uint64_t out) {
  const PatternArg p{kPattern8, 8, 8};
  return convert_to_halftone(doc, in, out, make_pattern_plane, &p);
}

TesselError tessel_image_document_convert_monochrome_to_halftone_screen_spec(TesselImageDocument* doc,
                                                                             std::uint64_t in, std::uint64_t out,
                                                                             std::uint64_t frequency,
                                                                             std::uint64_t angle_and_shape) {
  if (!doc || !tessel_image_document_valid_size(doc) || !resolution_ok(in) || !resolution_ok(out))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  if (doc->mode != TESSEL_MODE_MONOCHROME || doc->depth != 8 || !doc->channel_arrays[0])
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The generated matrix belongs to this function and is freed whether or not the conversion
  // works.
  std::uint8_t* matrix = nullptr;
  std::int32_t side = 0;
  TesselError rc = tessel_make_halftone_screen(256, static_cast<std::uint32_t>(out),
                                               static_cast<std::uint32_t>(frequency), angle_and_shape, &matrix, &side);
  if (rc != TESSEL_OK) return rc;
  const PatternArg p{matrix, side, side};
  rc = convert_to_halftone(doc, in, out, make_pattern_plane, &p);
  tessel_mem_free(matrix);
  if (rc != TESSEL_OK) return rc;
  // Written only after success, so a failed conversion leaves the document's screen settings
  // alone. Both packed arguments split into a low and a high half.
  TesselHalftoneScreen& screen = doc->style.screens[0];
  screen.frequency = static_cast<std::int32_t>(static_cast<std::uint32_t>(frequency));
  screen.frequency_unit = static_cast<std::int32_t>(frequency >> 32);
  screen.angle = static_cast<std::int32_t>(static_cast<std::uint32_t>(angle_and_shape));
  screen.shape = static_cast<std::int32_t>(angle_and_shape >> 32);
  return TESSEL_OK;
}

// Works on a rescaled copy of the pattern and leaves the caller's bytes alone. Equal thresholds
// stay equal and their order is kept; only the spacing changes.
TesselError tessel_image_document_convert_monochrome_to_halftone_custom_pattern(
    TesselImageDocument* doc, std::uint64_t in, std::uint64_t out, const std::uint8_t* pattern, std::int32_t p_rows,
    std::int32_t p_cols) {
  if (!pattern || p_rows < 1 || p_cols < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (!doc || !tessel_image_document_valid_size(doc) || !resolution_ok(in) || !resolution_ok(out))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint64_t n = 0;
  if (!tessel_core_mul_size(static_cast<std::uint64_t>(p_rows), static_cast<std::uint64_t>(p_cols), &n))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  if (doc->mode != TESSEL_MODE_MONOCHROME || doc->depth != 8 || !doc->channel_arrays[0])
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  auto* equal = static_cast<std::uint8_t*>(tessel_mem_alloc(n));
  if (!equal) return TESSEL_ERROR_ALLOCATION_FAILED;
  // Each threshold becomes its mid-rank scaled to 0..254, so any pattern
  // covers the grey range evenly.
  std::uint64_t count[256] = {}, below[256] = {};
  for (std::uint64_t i = 0; i < n; ++i) ++count[pattern[i]];
  // below[v] is the number of pattern entries smaller than v.
  for (int v = 1; v < 256; ++v) below[v] = below[v - 1] + count[v - 1];
  for (std::uint64_t i = 0; i < n; ++i) {
    const int v = pattern[i];
    // For the pattern 10, 20, 20, 200, n is 4 and the results are 255 / 8 = 31, 4 * 255 / 8 = 127
    // twice, and 7 * 255 / 8 = 223.
    equal[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(254, (count[v] + 2 * below[v]) * 255 / (2 * n)));
  }
  const PatternArg p{equal, p_rows, p_cols};
  const TesselError rc = convert_to_halftone(doc, in, out, make_pattern_plane, &p);
  tessel_mem_free(equal);
  return rc;
}
