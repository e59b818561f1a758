// Distort and perspective.
#include "raster/filters/distort.h"

#include <cmath>
#include <cstdlib>

#include "raster/document/resample.h"
#include "raster/document/rotate.h"
#include "raster/filters/filters_internal.h"

using namespace tessel_filters;

namespace {

// Maps a block of pixels onto four corners, and works out where those corners may go while one is
// being dragged. The corner functions work in 64-bit points and write the result only after all
// limits are applied. The pixel functions split the mapping into a vertical and a horizontal pass
// through temporary planes, leaving the skews and row resampling to shared helpers. Perspective
// first remaps rows through a logarithmic position table, then skews each row into the trapezoid.
// Distort runs its vertical skew on a transposed copy, transposes back, and then skews
// horizontally between the left and right sides.
struct Pt {
  std::int64_t v, h;
};

// Widening to 64 bits lets callers add moves and subtract coordinates without 32-bit overflow;
// to_point narrows back once the result is settled.
Pt pt_of(TesselPoint p) { return Pt{tessel_point_v(p), tessel_point_h(p)}; }
TesselPoint to_point(Pt p) { return tessel_point_make(static_cast<std::int32_t>(p.v), static_cast<std::int32_t>(p.h)); }

// Corners run clockwise from the top left, and the index is masked to two bits, so corner + 1 and
// corner + 3 reach the neighbours with wraparound.
Pt corner_at(const TesselEffectCorners& c, std::int32_t i) {
  switch (i & 3) {
    case 0: return pt_of(c.top_left);
    case 1: return pt_of(c.top_right);
    case 2: return pt_of(c.bottom_right);
    default: return pt_of(c.bottom_left);
  }
}

void set_corner(TesselEffectCorners& c, std::int32_t i, Pt p) {
  switch (i & 3) {
    case 0: c.top_left = to_point(p); break;
    case 1: c.top_right = to_point(p); break;
    case 2: c.bottom_right = to_point(p); break;
    default: c.bottom_left = to_point(p); break;
  }
}

// Wide products: a corner moved far off the plane must not overflow.
using Wide = __int128;
// Compares the two halves of a cross product to tell which side of the line through A along D the
// point is on. With D pointing straight down, the inner side is the one with larger h. The
// comparison is strict, so a point exactly on the line counts as outside.
bool inner_side(Pt p, Pt a, Pt d) {
  return static_cast<Wide>(p.h - a.h) * d.v > static_cast<Wide>(p.v - a.v) * d.h;
}

// Moves P along the line's normal, one pixel a step in the larger component,
// until it lies strictly on the inner side of the line through A along D.
// The side test grows monotonically with the step count (each truncated
// component keeps the sign of its direction), so the first step that lands
// inside is found by doubling and bisection rather than pixel by pixel.
void push(Pt& p, Pt a, Pt d) {
  // Coinciding corners give no direction, so there is no line to test against and P stays where it
  // is.
  if (d.v == 0 && d.h == 0) return;
  if (inner_side(p, a, d)) return;
  // Dividing by the larger component makes that component move exactly k pixels. With D = (3, 4)
  // as (v, h) and k = 2, the step is 2 up and 2 * 3 / 4 = 1 to the right.
  const std::int64_t m = std::max(std::llabs(d.v), std::llabs(d.h));
  auto step = [&](std::int64_t k) {
    return Pt{p.v - static_cast<std::int64_t>(static_cast<Wide>(k) * d.h / m),
              p.h + static_cast<std::int64_t>(static_cast<Wide>(k) * d.v / m)};
  };
  std::int64_t hi = 1;
  while (!inner_side(step(hi), a, d)) {
    // Gives up with P unchanged; this also bounds the doubling, so the loop ends.
    if (hi > (std::int64_t{1} << 34)) return;  // farther than any plane reaches
    hi *= 2;
  }
  std::int64_t lo = hi / 2;  // lo = 0 or a step still outside
  // Step lo is outside and step hi inside throughout, so hi ends as the smallest step that works.
  // If step 5 is the first inside, doubling stops at 8 with lo = 4, then the midpoints 6 and 5
  // bring hi down to 5.
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (inner_side(step(mid), a, d)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  p = step(hi);
}

// The plane must hold exactly the rectangle's rows and columns, because the passes address it from
// its own first byte and use the rectangle only for offsets.
bool array_ok(const TesselVMArray* a, TesselPoint top_left, TesselPoint bottom_right) {
  const Box b = box_of(top_left, bottom_right);
  return a && a->data && b.height() > 0 && b.width() > 0 && a->rows == b.height() && a->row_bytes == b.width();
}

bool apply_args_ok(const TesselVMArray* source, const TesselVMArray* destination, TesselPoint stl, TesselPoint sbr,
                   TesselPoint dtl, TesselPoint dbr, const TesselEffectCorners* corners, std::int32_t method,
                   std::int32_t fill) {
  return array_ok(source, stl, sbr) && array_ok(destination, dtl, dbr) && corners &&
         tessel_resize_method_is_valid(static_cast<std::uint32_t>(method)) && fill >= -1 && fill <= 255;
}

// Frees plane arrays at the end of a scope.
struct Temps {
  TesselVMArray* a[3] = {};
  ~Temps() {
    for (TesselVMArray*& t : a) t = tessel_vmarray_free(t);
  }
};

}  // namespace

// Takes the smallest rectangle around the four corners, whatever their order.
TesselError tessel_effects_compute_dst_rect(const TesselEffectCorners* corners, TesselPoint* rect) {
  if (!corners || !rect) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int64_t top = corner_at(*corners, 0).v, left = corner_at(*corners, 0).h, bottom = top, right = left;
  for (std::int32_t i = 1; i < 4; ++i) {
    const Pt p = corner_at(*corners, i);
    top = std::min(top, p.v);
    left = std::min(left, p.h);
    bottom = std::max(bottom, p.v);
    right = std::max(right, p.h);
  }
  // Keeps the rectangle at least one pixel in each direction. Four corners all at (5, 7) give (5,
  // 7) to (6, 8).
  bottom = std::max(bottom, top + 1);
  right = std::max(right, left + 1);
  rect[0] = to_point(Pt{top, left});
  rect[1] = to_point(Pt{bottom, right});
  return TESSEL_OK;
}

// Dragging one corner moves its whole horizontal edge: both ends shift by the same amount
// vertically and by opposite amounts horizontally, which keeps the trapezoid symmetric. The
// opposite edge stays put.
TesselError tessel_effects_perspective_compute_new_corners(const TesselEffectCorners* source, std::int32_t corner,
                                                           TesselPoint move, TesselEffectCorners* destination) {
  if (!source || !destination || static_cast<std::uint32_t>(corner) > 3u) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselEffectCorners c = *source;
  const std::int64_t dv = tessel_point_v(move), dh = tessel_point_h(move);
  // Flips the sign for the right-hand corners, so a positive d means inward for whichever corner
  // is dragged.
  const std::int64_t d = (corner == 1 || corner == 2) ? -dh : dh;
  Pt tl = pt_of(c.top_left), tr = pt_of(c.top_right), br = pt_of(c.bottom_right), bl = pt_of(c.bottom_left);
  // The furthest one horizontal edge can move towards the other while still leaving one row
  // between them.
  const std::int64_t e = bl.v - tl.v - 1;
  if (corner <= 1) {
    // Each end may take at most half of the width less one, so the ends never meet. An edge from 0
    // to 10 allows (10 - 1) / 2 = 4 and shrinks to 4..6. Outward moves are negative and pass
    // through unlimited.
    const std::int64_t s = std::min(d, (tr.h - tl.h - 1) / 2);
    tl.h += s;
    tr.h -= s;
    const std::int64_t g = std::min(dv, e);
    tl.v += g;
    tr.v += g;
  } else {
    const std::int64_t s = std::min(d, (br.h - bl.h - 1) / 2);
    bl.h += s;
    br.h -= s;
    // Upward moves are negative, so the limit for the bottom edge is a maximum against -e.
    const std::int64_t g = std::max(dv, -e);
    bl.v += g;
    br.v += g;
  }
  c = TesselEffectCorners{to_point(tl), to_point(tr), to_point(br), to_point(bl)};
  *destination = c;
  return TESSEL_OK;
}

// Adds the move to one corner, then pushes the result back across a series of lines until it
// satisfies each in turn. The other three corners are copied unchanged.
TesselError tessel_effects_distort_compute_new_corners(const TesselEffectCorners* source, std::int32_t corner,
                                                       TesselPoint move, TesselEffectCorners* destination) {
  if (!source || !destination || static_cast<std::uint32_t>(corner) > 3u) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselEffectCorners s = *source;
  Pt p = corner_at(s, corner);
  p.v += tessel_point_v(move);
  p.h += tessel_point_h(move);
  // The corner's side stays steeper than 45 degrees against the other corner
  // of the same side.
  static constexpr std::int32_t kOther[4] = {3, 2, 1, 0};
  // The table pairs corners 0 and 3 on the left side and 1 and 2 on the right.
  const Pt r = corner_at(s, kOther[corner]);
  // The two diagonals through the other corner bound a wedge, above it for top corners and below
  // it for bottom ones. With that corner at (10, 0), a top corner dragged to (8, 5) passes the
  // first test but fails the second, and two steps bring it to (6, 3): 4 rows up against 3 columns
  // across.
  if (corner <= 1) {
    push(p, r, Pt{1, 1});
    push(p, r, Pt{-1, 1});
  } else {
    push(p, r, Pt{1, -1});
    push(p, r, Pt{-1, -1});
  }
  // And the shape stays convex.
  const Pt prev = corner_at(s, (corner + 3) & 3), next = corner_at(s, (corner + 1) & 3), opp = corner_at(s, corner ^ 2);
  // The corner must stay beyond the diagonal joining its neighbours, and on the inner side of the
  // two edges that meet at the opposite corner, each extended as a line.
  push(p, prev, Pt{next.v - prev.v, next.h - prev.h});
  push(p, prev, Pt{opp.v - prev.v, opp.h - prev.h});
  push(p, opp, Pt{next.v - opp.v, next.h - opp.h});
  TesselEffectCorners out = s;
  set_corner(out, corner, p);
  *destination = out;
  return TESSEL_OK;
}

// Finds for each destination row the source row to sample, and a fraction in 256ths towards the
// next one. The position follows log(1 - x * u) / log(1 - x), which runs from 0 to 1 as u does.
// With x = 0.5 and 5 rows on both sides, the middle row lands at 4 * 0.415 = 1.66, stored as row 1
// and fraction 169.
TesselError tessel_effects_perspective_table(std::int32_t a, std::int32_t n, std::int32_t nearest,
                                             std::int32_t* positions, std::uint8_t* fractions, double x) {
  const bool near = (nearest & 1) != 0;
  // An x of 0 would make the divisor log(1) = 0, and an x of 1 or more would take the logarithm of
  // zero or a negative number. Fractions may be null only for nearest sampling.
  if (!positions || n < 3 || a < 3 || (!fractions && !near) || !std::isfinite(x) || x == 0.0 || !(x < 1.0)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const double divisor = std::log(1.0 - x);
  const double factor = near ? static_cast<double>(a) : static_cast<double>(a - 1);
  for (std::int32_t i = 0; i < n; ++i) {
    // Nearest sampling takes the centre of each destination row over the full source height.
    // Interpolation instead pins the first and last rows of both sides to each other, hence the n
    // - 1 here and the a - 1 in the factor.
    const double u = near ? (static_cast<double>(i) + 0.5) / static_cast<double>(n)
                          : static_cast<double>(i) / static_cast<double>(n - 1);
    const double s = factor * std::log(1.0 - x * u) / divisor;
    const double whole = std::trunc(s);
    const auto q = static_cast<std::int32_t>(std::floor((s - whole) * 256.0 + 0.5));
    // A fraction that rounds up to 256 does not fit a byte, so it carries into the next row: 3.999
    // becomes row 4 with fraction 0.
    std::int64_t row = static_cast<std::int64_t>(whole) + (q >= 256 ? 1 : 0);
    std::int32_t fraction = q >= 256 ? 0 : q;
    if (row < a) {
      // The last row has no successor to blend with, so its fraction is dropped; a position that
      // rounding carried past the end is clamped to that row.
      if (row + 1 == a) fraction = 0;
    } else {
      row = a - 1;
      fraction = 0;
    }
    positions[i] = static_cast<std::int32_t>(row);
    if (!near) fractions[i] = static_cast<std::uint8_t>(fraction);
  }
  return TESSEL_OK;
}

// Resamples each destination row in two stages: source rows are blended vertically into one line
// at the table's position, and that line is then resized to the destination width.
TesselError tessel_effects_perspective_rows(const TesselVMArray* source, TesselVMArray* destination,
                                            std::int32_t method, double top_scale, double bottom_scale) {
  if (!source || !destination || !source->data || !destination->data) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselResizeTable horizontal{};
  TesselError code = tessel_resize_table_init(&horizontal, source->row_bytes, destination->row_bytes, method);
  if (code != TESSEL_OK) return code;
  const std::int32_t d = source->rows, n = destination->rows;
  // This is 1 - bottom / top, the x of the position table: scales of 1 and 0.5 give 0.5. A zero
  // top scale yields an infinity or NaN, which the isfinite test below rejects.
  const double b = (top_scale - bottom_scale) / top_scale;
  if (d <= 0 || n <= 0 || !tessel_resize_method_is_valid(static_cast<std::uint32_t>(method)) || !std::isfinite(b) ||
      b > 1.0) {
    tessel_resize_table_free(&horizontal);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // These are the values for which the position table would return an error, so they have to be
  // diverted before it is called.
  if (b == 1.0 || b == 0.0 || d <= 2 || n <= 2) {
    // A uniform vertical scale: the plain resize, area averaging included.
    tessel_resize_table_free(&horizontal);
    return tessel_vmarray_resize_u8(source, destination, method);
  }
  const std::int32_t mode = method;  // 0 nearest, 1 linear, 2 cubic
  auto* positions = static_cast<std::int32_t*>(tessel_mem_alloc(static_cast<std::size_t>(n) * sizeof(std::int32_t)));
  // Zero-filled because the table leaves fractions untouched for nearest sampling, while the row
  // loop reads them in every mode.
  auto* fractions = static_cast<std::uint8_t*>(tessel_mem_calloc(static_cast<std::size_t>(n), 1));
  auto* line = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(source->row_bytes)));
  if (!positions || !fractions || !line) {
    code = TESSEL_ERROR_ALLOCATION_FAILED;
  } else {
    code = tessel_effects_perspective_table(d, n, mode == 0 ? 1 : 0, positions, fractions, b);
  }
  auto src_row = [&](std::int32_t r) { return source->data + static_cast<std::ptrdiff_t>(r) * source->row_stride; };
  for (std::int32_t i = 0; i < n && code == TESSEL_OK; ++i) {
    const std::int32_t p = positions[i];
    const std::uint32_t q = fractions[i];
    // A non-zero fraction blends in row p + 1, so that row must exist too.
    if (p < 0 || p >= d || (mode != 0 && q != 0 && p + 1 >= d)) {
      code = TESSEL_ERROR_INVALID_ARGUMENT;
      break;
    }
    const std::uint8_t* from = src_row(p);
    // With a zero fraction the source row is passed on directly, without going through the line
    // buffer.
    if (mode != 0 && q != 0) {
      const std::int32_t w = source->row_bytes;
      // Cubic needs rows p - 1 to p + 2. Near the top and bottom it falls back to linear: with 5
      // source rows, only positions 1 and 2 are cubic.
      if (mode == 2 && p > 0 && p < d - 2) {
        const std::uint8_t *r0 = src_row(p - 1), *r1 = src_row(p), *r2 = src_row(p + 1), *r3 = src_row(p + 2);
        for (std::int32_t k = 0; k < w; ++k) line[k] = tessel_core_resize_bicubic_u8(r0[k], r1[k], r2[k], r3[k], q);
      } else {
        const std::uint8_t *r1 = src_row(p), *r2 = src_row(p + 1);
        for (std::int32_t k = 0; k < w; ++k) line[k] = tessel_core_resize_interpolate_u8(r1[k], r2[k], q);
      }
      from = line;
    }
    code = tessel_resize_line(from, destination->data + static_cast<std::ptrdiff_t>(i) * destination->row_stride,
                              &horizontal);
  }
  tessel_mem_free(positions);
  tessel_mem_free(fractions);
  tessel_mem_free(line);
  tessel_resize_table_free(&horizontal);
  return code;
}

// Reads only the horizontal coordinates of the corners; the vertical extent comes from the
// destination's row count.
TesselError tessel_effects_perspective_apply(const TesselVMArray* source, TesselVMArray* destination,
                                             TesselPoint source_top_left, TesselPoint source_bottom_right,
                                             TesselPoint destination_top_left, TesselPoint destination_bottom_right,
                                             const TesselEffectCorners* corners, std::int32_t method,
                                             std::int32_t fill) {
  if (!apply_args_ok(source, destination, source_top_left, source_bottom_right, destination_top_left,
                     destination_bottom_right, corners, method, fill)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const double w = source->row_bytes;
  const Pt tl = pt_of(corners->top_left), tr = pt_of(corners->top_right), br = pt_of(corners->bottom_right),
           bl = pt_of(corners->bottom_left);
  // Widths of the top and bottom edges relative to the source: a top edge 50 pixels wide over a
  // 100-pixel source gives 0.5.
  const double t = static_cast<double>(tr.h - tl.h) / w, r = static_cast<double>(br.h - bl.h) / w;
  if (t == 1.0 && r == 1.0 && source->rows == destination->rows && source->row_bytes == destination->row_bytes) {
    return tessel_vmarray_copy_all_u8(source, destination);
  }
  // The top scale is the divisor when the row pass derives its curve.
  if (t == 0.0) return TESSEL_ERROR_INVALID_ARGUMENT;
  Temps temps;
  // Already has the destination's height but keeps the source's width, so the row pass changes
  // rows only and the skew does all horizontal scaling.
  TesselError code = tessel_vmarray_create(destination->rows, source->row_bytes, 1, &temps.a[0]);
  if (code != TESSEL_OK) return code;
  code = tessel_effects_perspective_rows(source, temps.a[0], method, t, r);
  if (code != TESSEL_OK) return code;
  const std::int64_t left = tessel_point_h(destination_top_left);
  return tessel_vmarray_skew_u8(temps.a[0], destination, method, fill, static_cast<double>(tl.h - left),
                                static_cast<double>(bl.h - left), t, r);
}

TesselError tessel_effects_distort_apply(const TesselVMArray* source, TesselVMArray* destination,
                                         TesselPoint source_top_left, TesselPoint source_bottom_right,
                                         TesselPoint destination_top_left, TesselPoint destination_bottom_right,
                                         const TesselEffectCorners* corners, std::int32_t method, std::int32_t fill) {
  if (!apply_args_ok(source, destination, source_top_left, source_bottom_right, destination_top_left,
                     destination_bottom_right, corners, method, fill)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box sb = box_of(source_top_left, source_bottom_right);
  const Pt tl = pt_of(corners->top_left), tr = pt_of(corners->top_right), br = pt_of(corners->bottom_right),
           bl = pt_of(corners->bottom_left);
  // Corners that match the source rectangle, with equal plane sizes, need no resampling, so the
  // pixels are copied exactly.
  if (tl.v == sb.top && tl.h == sb.left && tr.v == sb.top && tr.h == sb.right && br.v == sb.bottom &&
      br.h == sb.right && bl.v == sb.bottom && bl.h == sb.left && source->rows == destination->rows &&
      source->row_bytes == destination->row_bytes) {
    return tessel_vmarray_copy_all_u8(source, destination);
  }
  // A side with no height would make the slope divisions below divide by zero.
  if (tl.v == bl.v || tr.v == br.v) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t h = source->rows, w = source->row_bytes, hd = destination->rows;
  const std::int64_t top = tessel_point_v(destination_top_left), left = tessel_point_h(destination_top_left);
  Temps temps;
  // Vertical pass on transposed rows: each source column stretched between
  // the top and bottom edges.
  TesselError code = tessel_vmarray_create(w, h, 1, &temps.a[0]);
  if (code != TESSEL_OK) return code;
  if (tessel_vmarray_transpose_u8(source, temps.a[0], false, false) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  code = tessel_vmarray_create(w, hd, 1, &temps.a[1]);
  if (code != TESSEL_OK) return code;
  // The offsets are the heights of the left and right ends of the top edge within the destination,
  // and the scales are the lengths of the left and right sides relative to the source height.
  if (tessel_vmarray_skew_u8(temps.a[0], temps.a[1], method, fill, static_cast<double>(tl.v - top),
                             static_cast<double>(tr.v - top), static_cast<double>(bl.v - tl.v) / h,
                             static_cast<double>(br.v - tr.v) / h) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Released as soon as it has been read, so no more than two temporaries exist at once.
  temps.a[0] = tessel_vmarray_free(temps.a[0]);
  code = tessel_vmarray_create(hd, w, 1, &temps.a[2]);
  if (code != TESSEL_OK) return code;
  if (tessel_vmarray_transpose_u8(temps.a[1], temps.a[2], false, false) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  temps.a[1] = tessel_vmarray_free(temps.a[1]);
  // Horizontal pass between the left and right edges.
  const double nl = static_cast<double>(bl.h - tl.h) / static_cast<double>(tl.v - bl.v);
  const double nr = static_cast<double>(tr.h - br.h) / static_cast<double>(br.v - tr.v);
  // Extends the left side to the destination's first row, and o2 to the row just past its last.
  // With the origin at (0, 0), a side from (10, 20) to (110, 70) has nl = -0.5, so o = 10 * -0.5 +
  // 20 = 15, and 110 rows give o2 = 15 + 55 = 70.
  const double o = static_cast<double>(tl.v - top) * nl + static_cast<double>(tl.h - left);
  const double o2 = o - hd * nl;
  const double r0 = static_cast<double>(tr.v - top) * nr + static_cast<double>(tr.h - left);
  const double r02 = r0 - hd * nr;
  // The gap between the extended sides, divided by the source width, gives the horizontal scale at
  // the top and bottom of the destination.
  if (tessel_vmarray_skew_u8(temps.a[2], destination, method, fill, o, o2, (r0 - o) / w, (r02 - o2) / w) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return TESSEL_OK;
}
