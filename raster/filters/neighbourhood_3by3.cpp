// Plane copies, the 3x3 filter core and the facet filter.
#include <cmath>

#include "raster/document/plane_kernels.h"
#include "raster/filters/filter_framework.h"
#include "raster/filters/filter_kernels.h"
#include "raster/filters/filters_internal.h"

using namespace tessel_filters;

// ===========================================================================
// Plane copies
// ===========================================================================

TesselError tessel_plane_copy_rect(TesselPlane source, TesselPlane destination, TesselPoint source_top_left,
                                   TesselPoint source_bottom_right, TesselPoint destination_top_left,
                                   TesselPoint destination_bottom_right) {
  if (!tessel_core_plane_is_valid(&source) || !tessel_core_plane_is_valid(&destination)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (!tessel_core_rect_is_valid_for_plane(source_top_left, source_bottom_right, &source) ||
      !tessel_core_rect_is_valid_for_plane(destination_top_left, destination_bottom_right, &destination)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box s = box_of(source_top_left, source_bottom_right), d = box_of(destination_top_left, destination_bottom_right);
  // Both rectangles must have the same size, since one row count and one byte count drive both
  // sides; nothing is clipped or scaled.
  if (s.height() != d.height() || s.width() != d.width()) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPlaneKernels* k = tessel_plane_kernels();
  const std::size_t n = static_cast<std::size_t>(s.width());
  // Within one block, a destination below the source goes bottom up so that
  // no row is read after it was overwritten.
  if (source.data == destination.data && d.top > s.top) {
    // Moving rows 0..2 onto rows 1..3, for instance, writes row 3 from 2, then 2 from 1, then 1
    // from 0, so each source row is read before it is replaced.
    for (std::int32_t i = s.height(); i-- > 0;) k->move(row(destination, d.top + i) + d.left, crow(source, s.top + i) + s.left, n);
  } else {
    // Top down is the right order for separate blocks and for an upward move within one block,
    // where the row being written has already been read.
    for (std::int32_t i = 0; i < s.height(); ++i) k->move(row(destination, d.top + i) + d.left, crow(source, s.top + i) + s.left, n);
  }
  return TESSEL_OK;
}

// The planes must match in width and height. Rows are copied one at a time, width bytes each, so
// the two strides may differ and bytes past the width stay as they were.
TesselError tessel_plane_copy_all(TesselPlane source, TesselPlane destination) {
  if (!tessel_core_plane_is_valid(&source) || !tessel_core_plane_is_valid(&destination) ||
      source.width != destination.width || source.height != destination.height) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const TesselPlaneKernels* k = tessel_plane_kernels();
  for (std::int32_t r = 0; r < source.height; ++r) {
    k->move(row(destination, r), crow(source, r), static_cast<std::size_t>(source.width));
  }
  return TESSEL_OK;
}

// ===========================================================================
// 3x3 core
// ===========================================================================

namespace {

// Floor of the square root. The double result is only a first guess; the two loops then move it
// until r * r <= n < (r + 1) * (r + 1), so rounding in std::sqrt cannot shift the answer.
std::uint32_t isqrt(std::uint32_t n) {
  std::uint32_t r = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

// One output of the core from its nine samples (row-major NW..SE). `code` is
// the destination byte before it is overwritten (the direction passes).
std::uint8_t core_value(std::int32_t op, const std::int32_t* s, std::uint8_t code, const TesselContourOptions* o) {
  // Index 4 is the centre, 1, 3, 5 and 7 are the side neighbours, and 0, 2, 6 and 8 the corners.
  // s4 sums the sides and s8 all eight neighbours, both without the centre.
  const std::int32_t c = s[4];
  const std::int32_t s4 = s[1] + s[3] + s[5] + s[7];
  const std::int32_t s8 = s4 + s[0] + s[2] + s[6] + s[8];
  switch (op) {
    case TESSEL_FILTER_FIND_EDGES:
      return tessel_filter_edge_value(0, s);
    case TESSEL_FILTER_BLUR:
      // The weights are 4 for the centre and 1 for each side, 8 in total, and the added 4 rounds
      // to nearest. A centre of 100 among zeros gives (400 + 4) >> 3 = 50.
      return static_cast<std::uint8_t>((s4 + 4 * c + 4) >> 3);
    case TESSEL_FILTER_BLUR_MORE:
      // Corners weigh 1, sides and centre 2, which makes 14. Multiplying by 4681 / 65536 stands in
      // for dividing by 14, with 32767 for rounding: a flat area of 100 gives (1400 * 4681 +
      // 32767) >> 16 = 100, so flat areas keep their value.
      return static_cast<std::uint8_t>(
          (static_cast<std::uint32_t>(s[0] + s[2] + s[6] + s[8] + 2 * (s4 + c)) * 4681u + 32767u) >> 16);
    case TESSEL_FILTER_SHARPEN:
      // This is twice the centre less a quarter of the side sum, so the weights add up to 1 and
      // flat areas stay put. A centre of 100 with sides of 80 gives (800 - 320 + 2) >> 2 = 120.
      // The clamp is needed because the result can fall below 0 or rise above 255.
      return clamp_u8((8 * c - s4 + 2) >> 2);
    case TESSEL_FILTER_SHARPEN_MORE:
      // The same scheme over all eight neighbours: 12 - 8 = 4 before the shift. A centre of 100
      // among neighbours of 90 gives (1200 - 720 + 2) >> 2 = 120.
      return clamp_u8((12 * c - s8 + 2) >> 2);
    case TESSEL_FILTER_TRACE_CONTOUR: {
      const std::int32_t l = o->level;
      // The line is drawn on one side of the level only. With level 100 and a row of 90 90 120
      // 120, edge 1 marks the second 90, while the other setting marks the first 120.
      if (o->edge == 1) {
        return (c <= l && (s[1] > l || s[3] > l || s[5] > l || s[7] > l)) ? 255 : 0;
      }
      return (c >= l && (s[1] < l || s[3] < l || s[5] < l || s[7] < l)) ? 255 : 0;
    }
    case TESSEL_FILTER_SHARPEN_EDGES:
      return tessel_filter_edge_value(1, s);
    case TESSEL_FILTER_DESPECKLE:
      return tessel_filter_edge_value(2, s);
    // Nine times the sum of squares less the square of the sum is 81 times the variance, so it
    // cannot go negative. The largest value comes from four or five samples at 255 and the rest at
    // 0: 20 * 65025 / 21 = 61928, whose root is 248, so the result fits a byte.
    case -1: {
      std::uint32_t sq = 0;
      for (int k = 0; k < 9; ++k) sq += static_cast<std::uint32_t>(s[k] * s[k]);
      const std::uint32_t s9 = static_cast<std::uint32_t>(s8 + c);
      return static_cast<std::uint8_t>(isqrt((9u * sq - s9 * s9) / 21u));
    }
    case -2:
      // Rounded mean of all nine samples; adding 4 before dividing by 9 rounds to nearest.
      return static_cast<std::uint8_t>((static_cast<std::uint32_t>(s8 + c) + 4u) / 9u);
    case -3: {
      // The result is the position of the smallest sample, 0 to 8, not its value. The comparison
      // is strict, so on a tie the earlier entry of this order wins: the centre first, then the
      // sides, then the corners. A flat neighbourhood therefore yields 4.
      static constexpr int kOrder[9] = {4, 5, 3, 1, 7, 6, 2, 8, 0};
      int best = kOrder[0];
      for (int k = 1; k < 9; ++k) {
        if (s[kOrder[k]] < s[best]) best = kOrder[k];
      }
      return static_cast<std::uint8_t>(best);
    }
    case -4:
      // Uses a position written by -3 to pick one of the nine samples; a byte above 8 is no
      // position and falls back to the centre.
      return static_cast<std::uint8_t>(code <= 8 ? s[code] : c);
    // Picks a sample as -4 does but keeps the centre if that is smaller, so a pixel can only get
    // darker.
    case -5: {
      const std::int32_t v = code <= 8 ? s[code] : c;
      return static_cast<std::uint8_t>(v < c ? v : c);
    }
    // The counterpart of -5: a pixel can only get brighter.
    case -6: {
      const std::int32_t v = code <= 8 ? s[code] : c;
      return static_cast<std::uint8_t>(v > c ? v : c);
    }
    case -7:
      // Marks pixels at or above 128 that have a side neighbour below it. Samples past the plane
      // border repeat the border pixel, so the border alone does not count as an outline.
      return (c >= 128 && !(s[1] >= 128 && s[3] >= 128 && s[5] >= 128 && s[7] >= 128)) ? 255 : 0;
    // Marks both sides of a crossing of 128, where -7 marks only the bright one. The core rejects
    // unknown operations before it gets here, so no other code lands in this branch.
    default: {  // -8
      if (c >= 128) return !(s[1] >= 128 && s[3] >= 128 && s[5] >= 128 && s[7] >= 128) ? 255 : 0;
      return !(s[1] < 128 && s[3] < 128 && s[5] < 128 && s[7] < 128) ? 255 : 0;
    }
  }
}

// The operations that run in one pass without options. Trace contour needs a level and facet needs
// several passes, so both are left out and the callers deal with them by hand.
bool is_public_core_op(std::int32_t op) {
  switch (op) {
    case TESSEL_FILTER_FIND_EDGES:
    case TESSEL_FILTER_BLUR:
    case TESSEL_FILTER_BLUR_MORE:
    case TESSEL_FILTER_SHARPEN:
    case TESSEL_FILTER_SHARPEN_MORE:
    case TESSEL_FILTER_SHARPEN_EDGES:
    case TESSEL_FILTER_DESPECKLE:
      return true;
    default:
      return false;
  }
}

// The smoothing ops the vector kernel covers, by its op number.
int vector_op(std::int32_t op) {
  switch (op) {
    case TESSEL_FILTER_BLUR: return 0;
    case TESSEL_FILTER_BLUR_MORE: return 1;
    case TESSEL_FILTER_SHARPEN: return 2;
    case TESSEL_FILTER_SHARPEN_MORE: return 3;
    // -1 keeps the operation on the scalar path.
    default: return -1;
  }
}

// The gradient ops the edge kernel covers, by its op number.
int edge_op(std::int32_t op) {
  // These are the same selectors that core_value hands to tessel_filter_edge_value, so the border
  // columns done by the scalar code and the interior done by the kernel must be kept in step here.
  switch (op) {
    case TESSEL_FILTER_FIND_EDGES: return 0;
    case TESSEL_FILTER_SHARPEN_EDGES: return 1;
    case TESSEL_FILTER_DESPECKLE: return 2;
    default: return -1;
  }
}

}  // namespace

// Runs one operation over a rectangle of the source and writes the result from row 0, column 0 of
// the destination. Where the 3x3 window leaves the plane, the border pixel is repeated; pixels
// outside the rectangle but inside the plane are read as they are. `internal` admits the negative
// codes used by the facet passes and makes options an error for everything except trace contour.
TesselError tessel_3by3_filter_core(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                    TesselPoint bottom_right, std::int32_t operation,
                                    const TesselContourOptions* options, int internal) {
  if (!plane_filter_args_ok(source, destination, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (operation == TESSEL_FILTER_TRACE_CONTOUR) {
    // As an unsigned number a negative level becomes huge, so one comparison checks both ends of
    // 0..255.
    if (!options || static_cast<std::uint32_t>(options->level) > 255u) return TESSEL_ERROR_INVALID_ARGUMENT;
  } else if (is_public_core_op(operation)) {
    if (internal && options) return TESSEL_ERROR_INVALID_ARGUMENT;
  } else if (internal && operation >= -8 && operation <= -1) {
    if (options) return TESSEL_ERROR_INVALID_ARGUMENT;
  } else {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  const std::int32_t last_row = source.height - 1, last_col = source.width - 1;
  // At most one of vop and eop is non-negative; with both at -1 the whole row is done pixel by
  // pixel.
  const int vop = vector_op(operation);
  const int eop = edge_op(operation);
  const TesselFilterKernels* k = tessel_filter_kernels();
  // Interior columns need no clamping; the vector kernel takes them.
  const std::int32_t in_lo = b.left > 1 ? b.left : 1;
  // With a plane 10 wide and a rectangle over columns 0 to 10, the interior is 1 to 9, which
  // leaves columns 0 and 9 to the scalar code.
  const std::int32_t in_hi = b.right < last_col ? b.right : last_col;  // exclusive
  for (std::int32_t i = 0; i < b.height(); ++i) {
    const std::int32_t y = b.top + i;
    // Clamping the row pointers repeats the first and last row, so the vector kernels need no case
    // of their own for the top and bottom.
    const std::uint8_t* ra = crow(source, clampi(y - 1, 0, last_row));
    const std::uint8_t* rc = crow(source, y);
    const std::uint8_t* rb = crow(source, clampi(y + 1, 0, last_row));
    std::uint8_t* out = row(destination, i);
    auto scalar_at = [&](std::int32_t x) {
      const std::int32_t xl = clampi(x - 1, 0, last_col), xr = clampi(x + 1, 0, last_col);
      const std::int32_t s[9] = {ra[xl], ra[x], ra[xr], rc[xl], rc[x], rc[xr], rb[xl], rb[x], rb[xr]};
      const std::int32_t j = x - b.left;
      // The old destination byte is read before it is replaced; operations -4 to -6 take it as the
      // position to pick.
      out[j] = core_value(operation, s, out[j], options);
    };
    // An empty interior, as in a plane one or two pixels wide, must take the plain loop: the count
    // below would otherwise be zero or, when negative, turn into a huge size_t, and the border
    // loops could overlap.
    if ((vop >= 0 || eop >= 0) && in_hi > in_lo) {
      for (std::int32_t x = b.left; x < in_lo; ++x) scalar_at(x);
      if (vop >= 0) {
        k->smooth3x3(out + (in_lo - b.left), ra + in_lo, rc + in_lo, rb + in_lo,
                     static_cast<std::size_t>(in_hi - in_lo), vop);
      } else {
        k->edges3x3(out + (in_lo - b.left), ra + in_lo, rc + in_lo, rb + in_lo,
                    static_cast<std::size_t>(in_hi - in_lo), eop);
      }
      for (std::int32_t x = in_hi; x < b.right; ++x) scalar_at(x);
    } else {
      for (std::int32_t x = b.left; x < b.right; ++x) scalar_at(x);
    }
  }
  return TESSEL_OK;
}

// Entry without options, so trace contour is refused here for lack of a level.
TesselError tessel_do_3by3_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                     TesselPoint bottom_right, std::int32_t filter_id) {
  if (filter_id == TESSEL_FILTER_FACET) return tessel_facet_filter_u8(source, destination, top_left, bottom_right);
  if (!is_public_core_op(filter_id)) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_3by3_filter_core(source, destination, top_left, bottom_right, filter_id, nullptr, 0);
}

TesselError tessel_do_3by3_filter_with_options_u8(TesselPlane source, TesselPlane destination,
                                                  TesselPoint top_left, TesselPoint bottom_right,
                                                  std::int32_t filter_id, const TesselContourOptions* options) {
  if (filter_id == TESSEL_FILTER_FACET) {
    if (options) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_facet_filter_u8(source, destination, top_left, bottom_right);
  }
  if (filter_id == TESSEL_FILTER_TRACE_CONTOUR) {
    if (!options || static_cast<std::uint32_t>(options->level) > 255u) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_3by3_filter_core(source, destination, top_left, bottom_right, filter_id, options, 0);
  }
  // Options given with these operations are dropped, since nullptr is passed on; facet, in
  // contrast, treats them as an error.
  if (!is_public_core_op(filter_id)) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_3by3_filter_core(source, destination, top_left, bottom_right, filter_id, nullptr, 0);
}

TesselError tessel_3by3_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                         TesselPoint bottom_right, std::int32_t filter_id,
                                         const TesselContourOptions* options, const TesselBandRunner* runner) {
  // Facet runs passes of its own over the whole rectangle: one band.
  if (filter_id == TESSEL_FILTER_FACET || tessel_band_count(runner) == 1) {
    return tessel_do_3by3_filter_with_options_u8(source, destination, top_left, bottom_right, filter_id, options);
  }
  if (!plane_filter_args_ok(source, destination, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Each output depends only on source rows y - 1 to y + 1 and on no other output, so the bands
  // give the same bytes as a single pass.
  return run_row_local_bands(source, destination, top_left, bottom_right, runner,
                             [&](TesselPlane src, TesselPlane dst, TesselPoint tl, TesselPoint br) {
                               return tessel_do_3by3_filter_with_options_u8(src, dst, tl, br, filter_id, options);
                             });
}

TesselError tessel_image_document_apply_3by3_filter(TesselImageDocument* document, TesselPoint top_left,
                                                    TesselPoint bottom_right, std::int32_t filter_id) {
  return tessel_image_document_apply_3by3_filter_with_options(document, top_left, bottom_right, filter_id, nullptr);
}

TesselError tessel_image_document_apply_3by3_filter_with_options(TesselImageDocument* document,
                                                                 TesselPoint top_left, TesselPoint bottom_right,
                                                                 std::int32_t filter_id,
                                                                 const TesselContourOptions* options) {
  if (filter_id == TESSEL_FILTER_FACET) {
    if (options) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_image_document_apply_facet_filter(document, top_left, bottom_right);
  }
  // The id and level are checked here so that a bad call fails before run_document_filter is
  // entered.
  const bool contour_ok =
      filter_id == TESSEL_FILTER_TRACE_CONTOUR && options && static_cast<std::uint32_t>(options->level) <= 255u;
  if (!contour_ok && !is_public_core_op(filter_id)) return TESSEL_ERROR_INVALID_ARGUMENT;
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return tessel_do_3by3_filter_with_options_u8(src, dst, top_left, bottom_right, filter_id, options);
  });
}

// ===========================================================================
// Facet
// ===========================================================================

TesselError tessel_facet_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                   TesselPoint bottom_right) {
  // Every pixel becomes the rounded mean of the 3x3 neighbourhood, among the nine centred on it
  // and its neighbours, whose deviation is lowest. This flattens areas while keeping the edges
  // between them.
  if (!plane_filter_args_ok(source, destination, top_left, bottom_right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const Box b = box_of(top_left, bottom_right);
  // The rectangle grown by one pixel and cut at the plane borders, because the last two passes
  // look one pixel past b in the deviation and mean planes. Rows 10 to 20 become 9 to 21, and b
  // then lies at rows 1 to 11 of the temporary planes.
  const Box g{b.top > 0 ? b.top - 1 : 0, b.left > 0 ? b.left - 1 : 0,
              b.bottom < source.height ? b.bottom + 1 : source.height,
              b.right < source.width ? b.right + 1 : source.width};
  TesselVMArray* deviation = nullptr;
  TesselVMArray* mean = nullptr;
  TesselError code = tessel_vmarray_create(g.height(), g.width(), 1, &deviation);
  if (code == TESSEL_OK) code = tessel_vmarray_create(g.height(), g.width(), 1, &mean);
  if (code == TESSEL_OK) {
    const TesselPoint gtl = tessel_point_make(g.top, g.left), gbr = tessel_point_make(g.bottom, g.right);
    const TesselPoint itl = tessel_point_make(b.top - g.top, b.left - g.left);
    const TesselPoint ibr = tessel_point_make(b.bottom - g.top, b.right - g.left);
    // The order matters: -3 leaves in each destination byte the position of the lowest deviation,
    // and -4 reads that byte back and replaces it with the mean at the same position. Nothing may
    // write to the destination in between.
    if (tessel_3by3_filter_core(source, plane_of(deviation), gtl, gbr, -1, nullptr, 1) != TESSEL_OK ||
        tessel_3by3_filter_core(source, plane_of(mean), gtl, gbr, -2, nullptr, 1) != TESSEL_OK ||
        tessel_3by3_filter_core(plane_of(deviation), destination, itl, ibr, -3, nullptr, 1) != TESSEL_OK ||
        tessel_3by3_filter_core(plane_of(mean), destination, itl, ibr, -4, nullptr, 1) != TESSEL_OK) {
      code = TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  // Reached on success and failure alike, so neither temporary plane outlives the call.
  tessel_vmarray_free(deviation);
  tessel_vmarray_free(mean);
  return code;
}

TesselError tessel_image_document_apply_facet_filter(TesselImageDocument* document, TesselPoint top_left,
                                                     TesselPoint bottom_right) {
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return tessel_facet_filter_u8(src, dst, top_left, bottom_right);
  });
}
