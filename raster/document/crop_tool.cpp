/*
 * Crops a document to a four-corner frame that may be tilted, resampling it to a chosen size, and
 * makes the change undoable. The corners are read in the order top left, top right, bottom right,
 * bottom left. One function turns the frame and the wanted print size into pixel sides and a
 * resolution; the command then builds new planes aside, by copy or resize for an upright frame and
 * by two shear passes for a tilted one. Only when every plane is ready are they swapped into the
 * document, while the old ones move to the command record. Undo and redo are the same swap.
 */
#include "raster/document/crop_tool.h"

#include <cmath>
#include <limits>

#include "raster/colour/lut.h"
#include "raster/document/alloc.h"
#include "raster/document/geometry_rebuild.h"
#include "raster/document/resample.h"
#include "raster/document/rotate.h"
#include "raster/document/vmarray.h"
#include "raster/selection/float_state.h"

namespace {

// A dimension packs a signed amount in the low 32 bits and its unit in the high 32 bits. The size
// computation below reads amounts as fixed point, with 65536 standing for 1.
std::int32_t amount_of(TesselDimensionSpec spec) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(spec & 0xFFFFFFFFu));
}
std::int32_t unit_of(TesselDimensionSpec spec) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(spec >> 32));
}

// Converting a double outside the integer range is undefined, so values are tested here before the
// cast; NaN and infinities fail too.
bool fits_i32(double v) {
  return std::isfinite(v) && v >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
         v <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

// Rounds a computed side and forces it into 1..TESSEL_MAX_SIDE, so an extreme request is limited
// rather than refused.
std::int32_t rounded_side(double v) {
  const double r = std::round(v);
  if (!(r >= 1)) return 1;  // also catches NaN
  return r > TESSEL_MAX_SIDE ? TESSEL_MAX_SIDE : static_cast<std::int32_t>(r);
}

inline std::uint8_t* row_of(const TesselVMArray* a, std::int32_t r) {
  return a->data + static_cast<std::ptrdiff_t>(a->row_stride) * r;
}

bool plane_ok(const TesselVMArray* a) { return a && a->data && a->rows > 0 && a->row_bytes > 0; }

inline std::int32_t pv(const TesselCropCorners* c, int i) { return tessel_point_v(c->points[i]); }
inline std::int32_t ph(const TesselCropCorners* c, int i) { return tessel_point_h(c->points[i]); }

}  // namespace

TesselError tessel_crop_tool_preflight(const TesselImageDocument* d, std::int32_t* out_value) {
  if (!d || !out_value || !tessel_image_document_valid_size(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Halftone is tested first, so a halftone document reports 1 whether or not it has a selection.
  if (d->mode == TESSEL_MODE_HALFTONE) {
    *out_value = 1;
  } else {
    *out_value = tessel_image_document_has_selection(d) ? 2 : 0;
  }
  return TESSEL_OK;
}

TesselError tessel_crop_tool_initial_state(const TesselImageDocument* d, TesselDimensionSpec width,
                                           TesselDimensionSpec height, TesselCropToolState* out) {
  if (!d || !out || !tessel_image_document_valid_size(d) || amount_of(width) < 0 || amount_of(height) < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out = TesselCropToolState{};
  out->style = d->style;
  out->style_valid = 1;
  // The height is the divisor of the ratio. When it is zero the size fields stay zeroed, the width
  // is not stored either, and only the style is filled in.
  if (amount_of(height) != 0) {
    out->aspect_ratio = static_cast<double>(amount_of(width)) / static_cast<double>(amount_of(height));
    out->aspect_fixed = 1;
    out->width = amount_of(width);
    out->width_unit = unit_of(width);
    out->height = amount_of(height);
    out->height_unit = unit_of(height);
  }
  return TESSEL_OK;
}

// With a resolution given, the pixel size follows from the amounts; without one, the pixel size is
// that of the frame and the resolution follows from it. The style is updated in place, after the
// argument checks have passed.
TesselError tessel_crop_compute_new_size(const TesselCropCorners* c, TesselDimensionSpec width,
                                         TesselDimensionSpec height, TesselDimensionSpec resolution,
                                         TesselStyleInfo* style, std::int32_t* out_rows, std::int32_t* out_cols) {
  if (!c || !style || !out_rows || !out_cols || amount_of(width) < 0 || amount_of(height) < 0 ||
      amount_of(resolution) < 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Besides refusing a degenerate frame, this makes both edge lengths below non-zero, which the
  // divisions by top and left rely on.
  if (ph(c, 0) == ph(c, 1) || pv(c, 0) == pv(c, 3)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Edge lengths are true distances, so a tilted frame is measured along its own sides and not by
  // its bounding box.
  const double top = std::hypot(static_cast<double>(ph(c, 0)) - ph(c, 1), static_cast<double>(pv(c, 0)) - pv(c, 1));
  const double left = std::hypot(static_cast<double>(ph(c, 0)) - ph(c, 3), static_cast<double>(pv(c, 0)) - pv(c, 3));
  const std::int32_t w = amount_of(width), h = amount_of(height), r = amount_of(resolution);
  if (w != 0) style->width_unit = unit_of(width);
  if (h != 0) style->height_unit = unit_of(height);
  if (r != 0) {
    style->resolution = static_cast<std::uint32_t>(r);
    style->resolution_unit = unit_of(resolution);
    // Both factors carry a scale of 65536. A width of 2.0 (131072) at a resolution of 72.0
    // (4718592) gives 144 pixels.
    auto pixels = [&](std::int32_t amount) { return amount / 65536.0 * r / 65536.0; };
    double rows = 0, cols = 0;
    if (h != 0) {
      rows = pixels(h);
      cols = w != 0 ? pixels(w) : top * rows / left;
    } else if (w != 0) {
      cols = pixels(w);
      // A missing side follows the proportions of the frame: with edges of 200 by 100 and 144
      // columns, the rows are 144 / 200 * 100 = 72.
      rows = cols / top * left;
    } else {
      cols = top;
      rows = left;
    }
    *out_rows = rounded_side(rows);
    *out_cols = rounded_side(cols);
    return TESSEL_OK;
  }
  // Both edges are at least one pixel long (the corners differ above).
  const std::int32_t cols = static_cast<std::int32_t>(std::fmin(std::round(top), TESSEL_MAX_SIDE));
  const std::int32_t rows = static_cast<std::int32_t>(std::fmin(std::round(left), TESSEL_MAX_SIDE));
  *out_rows = rows;
  *out_cols = cols;
  double pixels = 0, amount = 0;
  if (w != 0) {
    // One resolution has to serve both axes, so when both amounts are given the longer pixel side
    // decides, and a tie goes to the width.
    if (h != 0 && rows > cols) {
      pixels = rows;
      amount = h;
    } else {
      pixels = cols;
      amount = w;
    }
  } else if (h != 0) {
    pixels = rows;
    amount = h;
  } else {
    return TESSEL_OK;
  }
  // For example, 600 columns across a width of 2.0 give 300 pixels per unit, stored as 300 * 65536
  // = 19660800.
  double per_unit = pixels / (amount / 65536.0);
  // The cap keeps the scaled value well within 32 bits, and the lower bound after the rounding
  // keeps the resolution from becoming zero.
  if (per_unit > 3200.0) per_unit = 3200.0;
  double fixed = std::round(per_unit * 65536.0);
  if (fixed < 1) fixed = 1;
  style->resolution = static_cast<std::uint32_t>(fixed);
  return TESSEL_OK;
}

// Shrinks a row by averaging groups of factor bytes. The target needs room for length / factor
// bytes, rounded up.
TesselError tessel_crop_scale_factor_row_u8(const std::uint8_t* source, std::int32_t length, std::int32_t factor,
                                            std::uint8_t* target, std::int32_t* out_count) {
  if (length < 0 || factor < 1 || !out_count || ((!source || !target) && length != 0)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::int32_t written = 0;
  for (std::int32_t at = 0; at < length; at += factor) {
    const std::int32_t group = tessel_core_min_i32(factor, length - at);
    // Starting at half the group size rounds to nearest, and a short last group is divided by its
    // own size. With factor 2, the bytes 10, 13, 20, 20, 7 become 12, 20, 7.
    std::uint32_t sum = static_cast<std::uint32_t>(group / 2);
    for (std::int32_t k = 0; k < group; ++k) sum += source[at + k];
    target[written++] = static_cast<std::uint8_t>(sum / static_cast<std::uint32_t>(group));
  }
  *out_count = written;
  return TESSEL_OK;
}

// Plans how one band row is resampled to target_length samples. The left edge of the wanted strip
// slides from first at the top of the band to last at its bottom, and span is the strip's width in
// source pixels. Positions are measured from the left of the band.
TesselError tessel_crop_skew_array_row_plan(TesselPoint band_top_left, TesselPoint band_bottom_right,
                                            std::int32_t target_length, std::int32_t mode, std::int32_t method,
                                            std::int32_t row, TesselSkewRowPlan* plan, double first, double last,
                                            double span) {
  const std::int32_t top = tessel_point_v(band_top_left), left = tessel_point_h(band_top_left);
  const std::int64_t n = static_cast<std::int64_t>(tessel_point_v(band_bottom_right)) - top;
  const std::int64_t w = static_cast<std::int64_t>(tessel_point_h(band_bottom_right)) - left;
  if (target_length < 1 || !plan || !std::isfinite(first) || !std::isfinite(last) || !std::isfinite(span) ||
      span <= 0 || n <= 0 || w <= 0 || row < 0 || row >= n ||
      !tessel_core_display_mode_is_valid(static_cast<std::uint32_t>(mode))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Colour-table indices cannot be blended, so an indexed image is forced to method 0 and the
  // caller's method is not even validated.
  if (mode == TESSEL_MODE_INDEXED) {
    method = 0;
  } else if (!tessel_resize_method_is_valid(static_cast<std::uint32_t>(method))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // When shrinking by two or more, the row is first reduced by a whole factor, so the finer
  // resampling has less than a full step of two left to bridge. A span of 1000 onto 250 samples
  // gives m = 4.
  const double ratio = std::floor(span / target_length);
  const std::int32_t m = ratio >= 2 ? (ratio > TESSEL_MAX_SIDE * 2.0 ? TESSEL_MAX_SIDE * 2 : static_cast<std::int32_t>(ratio)) : 1;
  double step = 0;
  if (target_length > 1) {
    // The first and last samples are laid on the ends of the strip, hence the two subtractions of
    // 1; the step is scaled by 2^24. A single sample has no step, and the guard avoids dividing by
    // zero. In the example of 1000 onto 250, the step is 249 / 249, exactly one reduced pixel.
    step = std::round(((span / m) - 1) / (target_length - 1) * 16777216.0);
    if (!fits_i32(step)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Rounds up, because a partial group at the end of the row still yields one reduced pixel: 1001
  // source bytes with m = 4 give 251.
  const std::int64_t length = m > 1 ? (w + m - 1) / m : w;
  if (length <= 0 || length > std::numeric_limits<std::int32_t>::max()) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The edge is taken at the middle of the row, hence the 0.5, and scaled by 256. With first = 0,
  // last = 40, n = 10 and m = 1, row 0 starts at 2 pixels, stored as 512.
  const double start = std::round((first / m + (row + 0.5) * (last / m - first / m) / static_cast<double>(n)) * 256);
  if (!fits_i32(start)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *plan = TesselSkewRowPlan{method, m, row + top, left, static_cast<std::int32_t>(length),
                            static_cast<std::int32_t>(start), static_cast<std::int32_t>(step)};
  return TESSEL_OK;
}

// Shears and scales a band of the source sideways. Each band row becomes one target row, so the
// heights must match, while the target's row_bytes sets the number of samples across.
TesselError tessel_crop_skew_array_u8(const TesselVMArray* source, TesselVMArray* target,
                                      TesselPoint band_top_left, TesselPoint band_bottom_right, std::int32_t mode,
                                      std::int32_t method, double first, double last, double span) {
  if (!plane_ok(source) || !plane_ok(target) || !tessel_vmarray_rect_is_valid(source, band_top_left, band_bottom_right) ||
      tessel_rect_is_empty(band_top_left, band_bottom_right) ||
      target->rows != tessel_rect_height(band_top_left, band_bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t w = tessel_point_h(band_bottom_right) - tessel_point_h(band_top_left);
  // Every row's plan is made before anything is written.
  for (std::int32_t i = 0; i < target->rows; ++i) {
    TesselSkewRowPlan plan{};
    const TesselError code = tessel_crop_skew_array_row_plan(band_top_left, band_bottom_right, target->row_bytes, mode,
                                                             method, i, &plan, first, last, span);
    if (code != TESSEL_OK) return code;
  }
  // One scratch row serves the whole loop; a reduced row is never longer than the band is wide.
  std::uint8_t* work = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(w)));
  if (!work) return TESSEL_ERROR_ALLOCATION_FAILED;
  TesselError code = TESSEL_OK;
  for (std::int32_t i = 0; i < target->rows && code == TESSEL_OK; ++i) {
    TesselSkewRowPlan plan{};
    // The return code can be ignored here, since the same arguments already succeeded in the loop
    // above.
    tessel_crop_skew_array_row_plan(band_top_left, band_bottom_right, target->row_bytes, mode, method, i, &plan, first,
                                    last, span);
    const std::uint8_t* in = row_of(source, plan.source_row) + plan.source_col;
    if (plan.box_factor > 1) {
      // Method 0 has to keep original byte values, as indexed planes pass through it, so it takes
      // the step copy instead of averaging.
      if (plan.method == 0) {
        code = tessel_do_step_copy_bytes_u8(in, work, plan.source_length, plan.box_factor, 1);
      } else {
        std::int32_t count = 0;
        code = tessel_crop_scale_factor_row_u8(in, w, plan.box_factor, work, &count);
        // The row routine is given the planned length, so the bytes actually produced must agree
        // with it.
        if (code == TESSEL_OK && count != plan.source_length) code = TESSEL_ERROR_INVALID_ARGUMENT;
      }
      in = work;
    }
    if (code == TESSEL_OK) {
      code = tessel_do_skew_row_u8(in, row_of(target, i), plan.source_length, target->row_bytes, plan.start,
                                   plan.step, plan.method, -1);
    }
  }
  tessel_mem_free(work);
  return code;
}

// Straightens a tilted frame with two one-dimensional passes. The first shears rows so that the
// frame's left and right sides become vertical; the second does the same for its top and bottom on
// a transposed plane, so that the row routine can be reused. The target's own size determines the
// scaling.
TesselError tessel_crop_angled_crop_u8(const TesselVMArray* source, TesselVMArray* target,
                                       const TesselCropCorners* c, std::int32_t mode, std::int32_t method) {
  if (!plane_ok(source) || !plane_ok(target) || !c || !tessel_core_display_mode_is_valid(static_cast<std::uint32_t>(mode)) ||
      (mode != TESSEL_MODE_INDEXED && !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method)))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The band is the bounding box of the frame, but each side is sought in just two corners, so the
  // order of the points matters.
  const std::int32_t top = tessel_core_min_i32(pv(c, 0), pv(c, 1));
  const std::int32_t left = tessel_core_min_i32(ph(c, 0), ph(c, 3));
  const std::int32_t bottom = tessel_core_max_i32(pv(c, 2), pv(c, 3));
  const std::int32_t right = tessel_core_max_i32(ph(c, 1), ph(c, 2));
  const TesselPoint band_tl = tessel_point_make(top, left), band_br = tessel_point_make(bottom, right);
  if (!tessel_vmarray_rect_is_valid(source, band_tl, band_br) || tessel_rect_is_empty(band_tl, band_br)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  double first = 0, last = 0, span = 0;
  // Here the bottom left corner lies furthest left. The left edge is followed from the top row and
  // extended past that corner down to the bottom row, so last is zero or negative. For corners (v
  // 0, h 30), (v 30, h 110), (v 110, h 80), (v 80, h 0), first is 30, last is 30 * (80 - 110) / 80
  // = -11.25 and span is 80 + 11.25 = 91.25.
  if (left < ph(c, 0)) {
    if (pv(c, 3) == top) return TESSEL_ERROR_INVALID_ARGUMENT;
    first = static_cast<double>(ph(c, 0) - left);
    last = first * (pv(c, 3) - bottom) / (pv(c, 3) - top);
    span = ph(c, 2) - left - last;
  } else {
    // In the other case the top left corner is furthest left, or level with the bottom left one.
    // The edge is extended upwards instead, so first is zero or negative, and the width is
    // measured on the top row at corner 1.
    if (bottom == pv(c, 0)) return TESSEL_ERROR_INVALID_ARGUMENT;
    last = static_cast<double>(ph(c, 3) - left);
    first = (top - pv(c, 0)) * last / (bottom - pv(c, 0));
    span = ph(c, 1) - left - first;
  }
  if (!std::isfinite(span) || span <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  // After the first pass the columns are already target columns, so the top edge runs from corner
  // 0 to corner 1 across the full width. In the example above it goes from 0 to 30, with a height
  // of 80.
  const double vfirst = pv(c, 0) - top, vlast = pv(c, 1) - top, vspan = pv(c, 3) - pv(c, 0);
  if (!(vspan > 0)) return TESSEL_ERROR_INVALID_ARGUMENT;

  TesselVMArray *band = nullptr, *turned = nullptr, *second = nullptr;
  // The guard stores the addresses of the pointers because the planes are created later. It
  // releases whatever exists on each way out; the target belongs to the caller.
  struct Planes {
    TesselVMArray **a, **b, **c;
    ~Planes() {
      tessel_vmarray_free(*a);
      tessel_vmarray_free(*b);
      tessel_vmarray_free(*c);
    }
  } guard{&band, &turned, &second};
  TesselError code = tessel_vmarray_create(bottom - top, target->row_bytes, 1, &band);
  if (code == TESSEL_OK) code = tessel_crop_skew_array_u8(source, band, band_tl, band_br, mode, method, first, last, span);
  // Rows and columns change places: the turned plane has one row for each target column, and each
  // row is as long as the band is high.
  if (code == TESSEL_OK) code = tessel_vmarray_create(band->row_bytes, band->rows, 1, &turned);
  if (code == TESSEL_OK) code = tessel_vmarray_transpose_u8(band, turned, false, false);
  if (code == TESSEL_OK) code = tessel_vmarray_create(target->row_bytes, target->rows, 1, &second);
  if (code == TESSEL_OK) {
    // The whole turned plane is the band this time, and its row count equals that of second, as
    // the skew routine demands.
    code = tessel_crop_skew_array_u8(turned, second, tessel_point_make(0, 0),
                                     tessel_point_make(turned->rows, turned->row_bytes), mode, method, vfirst, vlast,
                                     vspan);
  }
  if (code == TESSEL_OK) code = tessel_vmarray_transpose_u8(second, target, false, false);
  return code;
}

// ---------------------------------------------------------------------------
// The command
// ---------------------------------------------------------------------------

namespace {

// Checks the first count planes against one common size. This must hold before planes are
// exchanged, because the document's rows and cols describe all of them at once.
bool planes_fit(TesselVMArray* const* planes, std::int32_t count, std::int32_t rows, std::int32_t cols) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (!planes[i] || !planes[i]->data || planes[i]->rows != rows ||
        planes[i]->row_bytes != tessel_image_document_logical_size(cols, 8)) {
      return false;
    }
  }
  return true;
}

TesselError fill_channel(const TesselImageDocument* d, std::int32_t channel, const TesselCropCorners* c,
                         TesselVMArray* target, std::int32_t method) {
  const TesselVMArray* from = d->channel_arrays[channel];
  const bool indexed = d->mode == TESSEL_MODE_INDEXED;
  // A level top edge and a plumb left edge mean an upright frame, and corners 0 and 2 alone then
  // define the rectangle.
  if (pv(c, 0) == pv(c, 1) && ph(c, 0) == ph(c, 3)) {
    const TesselPoint tl = c->points[0], br = c->points[2];
    if (!tessel_rect_is_valid_for_document(tl, br, d) || tessel_rect_is_empty(tl, br)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    // When no scaling is needed, the pixels are copied unchanged instead of passing through a
    // resampler.
    if (tessel_rect_height(tl, br) == target->rows && tessel_point_h(br) - tessel_point_h(tl) == target->row_bytes) {
      return tessel_vmarray_copy_u8_rect(from, target, tl, br);
    }
    TesselVMArray* work = nullptr;
    // The resize works on whole planes, so the rectangle is cut out first. The temporary plane is
    // released on success and failure alike.
    TesselError code = tessel_vmarray_copy_u8_rect_new(from, tl, br, 1, &work);
    if (code == TESSEL_OK) code = tessel_vmarray_resize_u8(work, target, indexed ? 0 : method);
    tessel_vmarray_free(work);
    return code;
  }
  return tessel_crop_angled_crop_u8(from, target, c, d->mode, method);
}

// Confirms that the document still has the depth, channel count and mode it had when the record
// was made, and that the planes on each side match the size stored beside them.
bool record_fits(const TesselCropToolCommand* r) {
  const TesselImageDocument* d = r->document;
  if (!d || !tessel_image_document_valid_size(d) || d->depth != r->depth || d->channels != r->channels ||
      d->mode != r->mode || r->rows <= 0 || r->cols <= 0) {
    return false;
  }
  return planes_fit(d->channel_arrays, d->channels, d->rows, d->cols) && planes_fit(r->planes, r->channels, r->rows, r->cols);
}

}  // namespace

// Everything that can fail happens before the document is touched, so an error leaves its pixels,
// size, style and selection as they were, and out stays null.
TesselError tessel_image_document_perform_crop_tool_command_u8(TesselImageDocument* d, const TesselCropCorners* c,
                                                               std::int32_t rows, std::int32_t cols,
                                                               const TesselStyleInfo* style, std::int32_t method,
                                                               TesselCropToolCommand** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!d || !c || !style || rows < 1 || rows > TESSEL_MAX_SIDE || cols < 1 || cols > TESSEL_MAX_SIDE ||
      !tessel_image_document_valid_size(d) ||
      (d->mode != TESSEL_MODE_INDEXED && !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method)))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (d->depth != 8 || d->mode == TESSEL_MODE_HALFTONE) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (!planes_fit(d->channel_arrays, d->channels, d->rows, d->cols)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* fresh = nullptr;
  // The new planes are held by a temporary document, so freeing it is enough to clean up after a
  // failure in any channel.
  TesselError code = tessel_image_document_new_geometry_like(d, rows, cols, &fresh);
  if (code != TESSEL_OK) return code;
  fresh->style = *style;
  for (std::int32_t i = 0; i < d->channels && code == TESSEL_OK; ++i) {
    code = fill_channel(d, i, c, fresh->channel_arrays[i], method);
  }
  TesselCropToolCommand* r = nullptr;
  if (code == TESSEL_OK) {
    // The record is allocated before the first change to the document, since a failure later could
    // not be undone.
    r = tessel_mem_new_zeroed<TesselCropToolCommand>();
    if (!r) code = TESSEL_ERROR_ALLOCATION_FAILED;
  }
  if (code != TESSEL_OK) {
    tessel_image_document_free(fresh);
    return code;
  }
  r->document = d;
  r->rows = d->rows;
  r->cols = d->cols;
  r->depth = d->depth;
  r->channels = d->channels;
  r->mode = d->mode;
  r->style = d->style;
  // The selection is dropped while the size and planes still describe the old image. It is not
  // stored in the record here, so undo does not bring it back.
  tessel_image_document_deselect(d);
  d->rows = rows;
  d->cols = cols;
  d->style = *style;
  d->dirty = 1;
  // Each old plane passes to the record and each new one to the document. Clearing the temporary
  // document's pointer keeps its release from freeing a plane now in use.
  for (std::int32_t i = 0; i < d->channels; ++i) {
    r->planes[i] = d->channel_arrays[i];
    d->channel_arrays[i] = fresh->channel_arrays[i];
    fresh->channel_arrays[i] = nullptr;
  }
  tessel_image_document_free(fresh);
  *out = r;
  return TESSEL_OK;
}

namespace {

// Swaps size, style and planes between document and record. The swap is its own inverse and keeps
// no track of direction, so calling undo twice in a row brings the crop back.
TesselError exchange(TesselCropToolCommand* r) {
  // The check comes before the selection is dropped, so a refused call changes nothing.
  if (!r || !record_fits(r)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* d = r->document;
  tessel_image_document_deselect(d);
  const std::int32_t rows = d->rows, cols = d->cols;
  d->rows = r->rows;
  d->cols = r->cols;
  r->rows = rows;
  r->cols = cols;
  const TesselStyleInfo style = d->style;
  d->style = r->style;
  r->style = style;
  for (std::int32_t i = 0; i < d->channels; ++i) {
    TesselVMArray* t = d->channel_arrays[i];
    d->channel_arrays[i] = r->planes[i];
    r->planes[i] = t;
  }
  // Undo marks the document as changed too; the earlier state of the flag is not restored.
  d->dirty = 1;
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_crop_tool_command_undo(TesselCropToolCommand* r) { return exchange(r); }
TesselError tessel_crop_tool_command_redo(TesselCropToolCommand* r) { return exchange(r); }

// Frees the planes that are outside the document at that moment: the original ones after a crop or
// redo, the cropped ones after an undo.
void tessel_crop_tool_command_free(TesselCropToolCommand* r) {
  if (!r) return;
  tessel_vmarray_free_all_channel_buffers(r->planes);
  tessel_mem_free(r);
}

// Crops without undo by running the command and discarding its record at once, which releases the
// original planes. On failure the record is null and freeing it does nothing.
TesselError tessel_image_document_apply_crop_tool_u8(TesselImageDocument* d, const TesselCropCorners* c,
                                                     std::int32_t rows, std::int32_t cols,
                                                     const TesselStyleInfo* style, std::int32_t method) {
  TesselCropToolCommand* r = nullptr;
  const TesselError code = tessel_image_document_perform_crop_tool_command_u8(d, c, rows, cols, style, method, &r);
  tessel_crop_tool_command_free(r);
  return code;
}
