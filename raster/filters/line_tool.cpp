// The line and arrow tool.
#include "raster/filters/line_tool.h"

#include <cmath>
#include <limits>

#include "raster/filters/filters_internal.h"
#include "raster/selection/float_state.h"

using namespace tessel_filters;

namespace {

// Draws a straight line with optional arrowheads into 8-bit documents by building a coverage mask
// and blending a colour through it. Endpoints and options first become a TesselLineInfo holding
// ordered ends, arrow shapes and bounds, then tessel_line_make_mask renders that into a mask
// clipped to the selection or the document. tessel_image_document_apply_line paints the target
// planes directly, while tessel_image_document_perform_line_command paints copies and swaps them
// in, so the command keeps the old pixels for undo. Geometry is held in 64-bit values with 16
// fractional bits, and arrow polygons are reduced to quarter pixels.
bool options_ok(const TesselLineOptions* o) {
  // Null options fail here too, so callers can pass their pointer unchecked. The upper limit on
  // concavity keeps the notch at least half an arrow length away from the tip.
  return o && o->width >= 1 && o->width <= 99 && o->arrow_width >= 5 && o->arrow_width <= 99 &&
         o->arrow_length >= 7 && o->arrow_length <= 99 && o->concavity >= 0 && o->concavity <= 50;
}

bool fits_i32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Rounds toward minus infinity, where plain division rounds toward zero. Pixel positions left of
// or above the origin need this: -1 / 65536 would give pixel 0, but the point lies in pixel -1.
// Adding 65535 to the dividend first turns the same call into a ceiling.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Mixes colour over p with weight m out of 255. The two early returns give exact results at the
// ends of the range, which indexed documents depend on because their masks hold only 0 and 255.
std::uint8_t blend_byte(std::uint32_t m, std::uint32_t colour, std::uint32_t p) {
  if (m == 0) return static_cast<std::uint8_t>(p);
  if (m == 255) return static_cast<std::uint8_t>(colour);
  // Multiplying by 257 and shifting by 16 stands in for a rounded division by 255. With m 128,
  // colour 255 and p 0 the sum is 32640, and the result is 128. The largest sum, 255 * 255, still
  // fits in 32 bits after the multiplication.
  return static_cast<std::uint8_t>(((m * colour + p * (255 - m)) * 257 + 32639) >> 16);
}

// Scales one coverage by another with the same division by 255 as blend_byte. Full coverage on
// either side returns the other value unchanged, and 128 with 128 gives 64.
std::uint8_t product_byte(std::uint32_t g, std::uint32_t p) {
  if (g == 255) return static_cast<std::uint8_t>(p);
  if (g == 0 || p == 0) return 0;
  if (p == 255) return static_cast<std::uint8_t>(g);
  return static_cast<std::uint8_t>((g * p * 257 + 32639) >> 16);
}

std::int64_t round_fixed(double x) { return static_cast<std::int64_t>(std::round(x)); }
// Snaps a 16.16 value to the nearest quarter pixel, which is 16384 units: 20000 becomes 28192
// after the addition and 16384 after the mask. Clearing the low bits rounds down for negative
// values too, so halves go up on both sides of zero.
std::int64_t to_quarter(std::int64_t x) { return (x + 8192) & ~std::int64_t{16383}; }

}  // namespace

// ===========================================================================
// Options and tracking
// ===========================================================================

TesselError tessel_line_default_options(TesselLineOptions* options) {
  if (!options) return TESSEL_ERROR_INVALID_ARGUMENT;
  *options = TesselLineOptions{1, 9, 15, 0, 0, 0};
  return TESSEL_OK;
}

TesselError tessel_line_update_options_from_dialog(TesselLineOptions* options, std::int32_t width,
                                                   std::int32_t arrow_width, std::int32_t arrow_length,
                                                   std::int32_t concavity, int arrow_at_start, int arrow_at_end) {
  // The new options are built and checked in a local first, so a rejected dialog leaves the
  // caller's options as they were. Any nonzero arrow flag is stored as 1.
  const TesselLineOptions o{width, arrow_width, arrow_length, concavity, static_cast<std::uint8_t>(arrow_at_start ? 1 : 0),
                            static_cast<std::uint8_t>(arrow_at_end ? 1 : 0)};
  if (!options || !options_ok(&o)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *options = o;
  return TESSEL_OK;
}

// Snaps the current point to the grid, then bends it to a horizontal, vertical or diagonal line
// from start. The start point itself is not snapped, so the constraint is measured from wherever
// it lies.
TesselError tessel_line_track_constrain(TesselPoint start, TesselPoint current, std::int32_t grid_step,
                                        int constrain, TesselPoint* out) {
  if (grid_step == 0 || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::int64_t v = tessel_point_v(current), h = tessel_point_h(current);
  // Steps of 1 and negative steps leave the point alone. The division truncates, so coordinates
  // move toward zero: 17 on a grid of 5 becomes 15, and -17 becomes -15.
  if (grid_step >= 2) {
    v = grid_step * (v / grid_step);
    h = grid_step * (h / grid_step);
  }
  const std::int64_t sv = tessel_point_v(start), sh = tessel_point_h(start);
  if (constrain && (v != sv || h != sh)) {
    const std::int64_t dv = v - sv, dh = h - sh;
    const std::int64_t a = dv < 0 ? -dv : dv, b = dh < 0 ? -dh : dh;
    // The direction is horizontal when the vertical distance is under half the horizontal one,
    // vertical in the opposite case, and diagonal between them. With dv 3 and dh 10, 6 < 10 drops
    // the vertical part.
    if (2 * a < b) {
      v = sv;
    } else if (2 * b < a) {
      h = sh;
    } else if (a >= b) {
      // For a diagonal the longer distance is cut to the shorter one and keeps its sign. With dv
      // 10 and dh 7 the point ends 7 down and 7 across, so it stays within the dragged rectangle.
      v = sv + (dv < 0 ? -b : b);
    } else {
      h = sh + (dh > 0 ? a : -a);
    }
  }
  if (!fits_i32(v) || !fits_i32(h)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = tessel_point_make(static_cast<std::int32_t>(v), static_cast<std::int32_t>(h));
  return TESSEL_OK;
}

// Only state 2 yields a line. States 0 and 1 just clear the valid flag and leave the coordinates
// in out untouched, so callers must test valid before reading them.
TesselError tessel_line_track_mouse_state(std::int32_t state, TesselPoint start, TesselPoint current,
                                          std::int32_t zoom, TesselLineTrackState* out) {
  if (state < 0 || state > 2 || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (state < 2) {
    out->valid = 0;
    return TESSEL_OK;
  }
  std::int64_t c[4] = {tessel_point_v(start), tessel_point_h(start), tessel_point_v(current), tessel_point_h(current)};
  for (std::int64_t& x : c) {
    // A positive zoom divides view coordinates and a negative one multiplies by its magnitude: 15
    // becomes 7 at zoom 2 and 30 at zoom -2. The products are 64-bit, so overflow is caught by the
    // check below before out is written.
    x = zoom > 0 ? x / zoom : x * -static_cast<std::int64_t>(zoom);
    if (!fits_i32(x)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *out = TesselLineTrackState{static_cast<std::int32_t>(c[0]), static_cast<std::int32_t>(c[1]),
                              static_cast<std::int32_t>(c[2]), static_cast<std::int32_t>(c[3]), 1};
  return TESSEL_OK;
}

// ===========================================================================
// Geometry
// ===========================================================================

TesselError tessel_line_make_arrow_shape(std::int64_t tip_h, std::int64_t tip_v, const TesselLineOptions* options,
                                         TesselArrowShape* shape, double dh, double dv) {
  if (!options_ok(options) || !shape) return TESSEL_ERROR_INVALID_ARGUMENT;
  const double a = options->arrow_length, b = options->arrow_width;
  // (dh, dv) is a unit vector pointing from the tip back along the shaft. Each corner goes
  // arrow_length along it and half of arrow_width to one side, using the perpendicular (dv, -dh)
  // or its opposite. For tip (0, 0), direction (1, 0), length 15 and width 9, the corners land at
  // h 15 and v -4.5 and 4.5.
  const std::int64_t c1h = to_quarter(tip_h + round_fixed((dh * a + dv * b / 2) * 65536.0));
  const std::int64_t c1v = to_quarter(tip_v + round_fixed((dv * a - dh * b / 2) * 65536.0));
  const std::int64_t c2h = to_quarter(tip_h + round_fixed((dh * a - dv * b / 2) * 65536.0));
  const std::int64_t c2v = to_quarter(tip_v + round_fixed((dv * a + dh * b / 2) * 65536.0));
  // Without concavity the notch coincides with corner1. tessel_line_image_arrow_mask_u8 recognises
  // that equality and draws a triangle, so the two points must stay identical here.
  std::int64_t nh = c1h, nv = c1v;
  if (options->concavity != 0) {
    // The notch lies on the axis, nearer the tip as concavity grows: length 15 with concavity 50
    // puts it 7.5 pixels from the tip.
    const double r = static_cast<double>(100 - options->concavity) / 100.0 * a;
    nh = to_quarter(tip_h + round_fixed(dh * r * 65536.0));
    nv = to_quarter(tip_v + round_fixed(dv * r * 65536.0));
  }
  const std::int64_t hs[4] = {tip_h, c1h, nh, c2h}, vs[4] = {tip_v, c1v, nv, c2v};
  std::int64_t min_h = hs[0], max_h = hs[0], min_v = vs[0], max_v = vs[0];
  for (int i = 1; i < 4; ++i) {
    min_h = std::min(min_h, hs[i]);
    max_h = std::max(max_h, hs[i]);
    min_v = std::min(min_v, vs[i]);
    max_v = std::max(max_v, vs[i]);
  }
  // The box is widened outward to whole pixels, floor on the top and left and ceiling on the
  // bottom and right. Corners at v -4.5 and 4.5 give top -5 and bottom 5.
  const std::int64_t top = floor_div(min_v, 65536), left = floor_div(min_h, 65536);
  const std::int64_t bottom = floor_div(max_v + 65535, 65536), right = floor_div(max_h + 65535, 65536);
  if (!fits_i32(top) || !fits_i32(left) || !fits_i32(bottom) || !fits_i32(right)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Stores a point in quarter pixels relative to the box's own top left, so the values stay small
  // and nonnegative. With top -5, a corner at v -4.5 becomes 2 and one at 4.5 becomes 38.
  auto q = [&](std::int64_t v, std::int64_t h) {
    return TesselQuarterPoint{static_cast<std::int32_t>(tessel_core_asr_i64(v - 65536 * top, 14)),
                              static_cast<std::int32_t>(tessel_core_asr_i64(h - 65536 * left, 14))};
  };
  *shape = TesselArrowShape{static_cast<std::int32_t>(top), static_cast<std::int32_t>(left),
                            static_cast<std::int32_t>(bottom), static_cast<std::int32_t>(right),
                            q(tip_v, tip_h), q(c1v, c1h), q(nv, nh), q(c2v, c2h)};
  return TESSEL_OK;
}

TesselRect tessel_line_rect_union(TesselRect a, TesselRect b) {
  return tessel_rect_make(std::min(tessel_point_v(a.top_left), tessel_point_v(b.top_left)),
                          std::min(tessel_point_h(a.top_left), tessel_point_h(b.top_left)),
                          std::max(tessel_point_v(a.bottom_right), tessel_point_v(b.bottom_right)),
                          std::max(tessel_point_h(a.bottom_right), tessel_point_h(b.bottom_right)));
}

// Orders the two ends, places the arrow tips, shortens the body so that it stops inside the
// arrowheads, and returns a box around everything. info is cleared once the options pass, and
// later fields are filled only on success, apart from an arrow shape already made.
TesselError tessel_line_get_bounds(TesselPoint p1, TesselPoint p2, const TesselLineOptions* options,
                                   TesselLineInfo* info) {
  if (!info || !options_ok(options)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *info = TesselLineInfo{};
  std::int64_t fv = tessel_point_v(p1), fh = tessel_point_h(p1), sv = tessel_point_v(p2), sh = tessel_point_h(p2);
  bool arrow_first = options->arrow_at_start != 0, arrow_second = options->arrow_at_end != 0;
  // The first end becomes the upper one, or the left one on a tie, as
  // tessel_line_image_line_mask_u8 demands. The arrow flags are swapped along with the points,
  // otherwise the arrowheads would change ends.
  if (sv < fv || (sv == fv && sh < fh)) {
    std::swap(fv, sv);
    std::swap(fh, sh);
    std::swap(arrow_first, arrow_second);
  }
  // A line of a single point has no direction. Dropping its arrows also avoids dividing by a zero
  // length below.
  if (fv == sv && fh == sh) arrow_first = arrow_second = false;
  const std::int64_t w = options->width;
  // The pen covers w / 2 pixels before the point and (w + 1) / 2 from it on: width 3 at 10 covers
  // 9 to 12 exclusive, width 4 covers 8 to 12. Only the vertical order is settled, so the
  // horizontal sides still need min and max.
  TesselRect bounds = tessel_rect_make(static_cast<std::int32_t>(fv - w / 2), static_cast<std::int32_t>(std::min(fh, sh) - w / 2),
                                       static_cast<std::int32_t>(sv + (w + 1) / 2),
                                       static_cast<std::int32_t>(std::max(fh, sh) + (w + 1) / 2));
  std::uint8_t draw_body = 1;
  if (arrow_first || arrow_second) {
    const std::int64_t ddh = sh - fh, ddv = sv - fv;
    const double len = std::sqrt(static_cast<double>(ddh * ddh + ddv * ddv));
    const double dv = static_cast<double>(ddv) / len, dh = static_cast<double>(ddh) / len;
    // The band of an odd width is centred half a pixel past the coordinate, that of an even width
    // on the coordinate itself. half and full carry this shift and are zero for even widths.
    const std::int64_t p = w & 1, half = p * 32768, full = p * 65536, one = 65536;
    std::int64_t t1h, t1v, t2h, t2v;
    const std::int64_t F_h = fh * 65536, F_v = fv * 65536, S_h = sh * 65536, S_v = sv * 65536;
    // Tips go to the outer edge of the end pixels, according to the main direction. Since ddv is
    // not negative after the ordering, only the sign of ddh has to be told apart. A shallow line
    // running right starts at the left edge of its first pixel and ends at the right edge of its
    // last.
    if (ddh >= 2 * ddv) {
      t1h = F_h, t1v = F_v + half, t2h = S_h + one, t2v = S_v + half;
    } else if (-ddh >= 2 * ddv) {
      t1h = F_h + one, t1v = F_v + half, t2h = S_h, t2v = S_v + half;
    } else if (ddv >= 2 * (ddh < 0 ? -ddh : ddh)) {
      // Steep lines are centred horizontally and run from the top edge of the first pixel to the
      // bottom edge of the second. The remaining two cases, down left and down right, use pixel
      // corners instead.
      t1h = F_h + half, t1v = F_v, t2h = S_h + half, t2v = S_v + one;
    } else if (ddh < 0) {
      t1h = F_h + full, t1v = F_v, t2h = S_h, t2v = S_v + full;
    } else {
      t1h = F_h, t1v = F_v, t2h = S_h + one, t2v = S_v + one;
    }
    if (arrow_first && tessel_line_make_arrow_shape(t1h, t1v, options, &info->first_arrow, dh, dv) != TESSEL_OK) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    // The direction is negated because the second head extends back toward the first end.
    if (arrow_second && tessel_line_make_arrow_shape(t2h, t2v, options, &info->second_arrow, -dh, -dv) != TESSEL_OK) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    const std::int64_t k = (100 - options->concavity) * options->arrow_length / 100 - w;
    const std::int64_t m = (k + 1) * ((arrow_first ? 1 : 0) + (arrow_second ? 1 : 0));
    if (k > 0 && len > static_cast<double>(m)) {
      const auto pv = static_cast<std::int64_t>(std::round(dv * static_cast<double>(k)));
      const auto ph = static_cast<std::int64_t>(std::round(dh * static_cast<double>(k)));
      if (arrow_first) {
        fv += pv;
        fh += ph;
      }
      if (arrow_second) {
        sv -= pv;
        sh -= ph;
      }
    }
    // When the heads use up the whole length, the body is left out and the arrowheads alone form
    // the line.
    draw_body = len > static_cast<double>(m) ? 1 : 0;
    auto arrow_rect = [](const TesselArrowShape& a) { return tessel_rect_make(a.top, a.left, a.bottom, a.right); };
    // The box was taken from the ends before they were pulled back, and is now widened by the
    // heads, which can be broader than the line.
    if (arrow_first) bounds = tessel_line_rect_union(bounds, arrow_rect(info->first_arrow));
    if (arrow_second) bounds = tessel_line_rect_union(bounds, arrow_rect(info->second_arrow));
  }
  info->first_v = static_cast<std::int32_t>(fv);
  info->first_h = static_cast<std::int32_t>(fh);
  info->second_v = static_cast<std::int32_t>(sv);
  info->second_h = static_cast<std::int32_t>(sh);
  info->bounds_top_left = bounds.top_left;
  info->bounds_bottom_right = bounds.bottom_right;
  info->arrow_at_first = arrow_first ? 1 : 0;
  info->arrow_at_second = arrow_second ? 1 : 0;
  info->draw_body = draw_body;
  return TESSEL_OK;
}

// ===========================================================================
// Masks
// ===========================================================================

TesselError tessel_line_fill_rect_u8(TesselPlane mask, TesselPoint top_left, TesselPoint bottom_right) {
  if (!tessel_core_plane_is_valid(&mask) || !tessel_core_rect_is_valid_for_plane(top_left, bottom_right, &mask)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  for (std::int32_t r = b.top; r < b.bottom; ++r) std::memset(row(mask, r) + b.left, 255, static_cast<std::size_t>(b.width()));
  return TESSEL_OK;
}

// Gives the coverage, 0 to 255, of pixel x by the area to the right of an edge that moves from a
// to b within one row. Both are 16.16 positions and a must not exceed b. Pixels wholly beyond the
// edge return 255, and those before it end up at 0 through the final clamp.
std::int32_t tessel_line_edge_coverage(std::int64_t x, std::int64_t a, std::int64_t b) {
  if (x >= floor_div(b + 65535, 65536)) return 255;
  const std::int64_t fa = a & 65535, fb = b & 65535, delta = b - a;
  const std::int64_t ca = floor_div(a, 65536), cb = floor_div(b, 65536);
  std::int64_t v;
  if (x == ca && x == cb) {
    // The edge stays within one pixel, so the covered part is the mean of the parts right of a and
    // of b. With both at 0.5 this is 65534 >> 9, or 127.
    v = ((65535 - fa) + (65535 - fb)) >> 9;
  } else if (x == ca) {
    // Here the covered part is a small triangle: the width left in the pixel times the share of
    // the row the edge spends there, halved by the shift of 9 rather than 8. For an edge from 0.5
    // to 2.5, pixel 0 gives q 63 and a coverage of 15.
    const std::uint64_t q = delta == 0 ? 0 : static_cast<std::uint64_t>((65535 - fa) * 256) / static_cast<std::uint64_t>(delta);
    v = static_cast<std::int64_t>((static_cast<std::uint64_t>(255 - (fa >> 8)) * q) >> 9);
  } else if (x == cb) {
    // In the last pixel the triangle is the uncovered part, so it is taken from 255. The same edge
    // from 0.5 to 2.5 gives pixel 2 a coverage of 239.
    const std::uint64_t q = delta == 0 ? 0 : static_cast<std::uint64_t>(fb * 256) / static_cast<std::uint64_t>(delta);
    v = 255 - static_cast<std::int64_t>((static_cast<std::uint64_t>(fb >> 8) * q) >> 9);
  } else {
    // Pixels that the edge crosses completely take their coverage from the edge's position at the
    // pixel centre. For 0.5 to 2.5, k is 512 and pixel 1 gets 65536 / 512, or 128. k is zero only
    // for an edge that does not move, which the test guards against dividing by.
    const std::int64_t k = tessel_core_asr_i64(delta + 255, 8);
    v = k == 0 ? 0 : (x * 65536 - a + 32768) / k;
  }
  return static_cast<std::int32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Renders the area swept by a square pen of the given width. The mask must have exactly the size
// of the rectangle, and the ends must come in the order tessel_line_get_bounds gives them. Pixels
// outside the band are not written, so the mask has to be cleared beforehand.
TesselError tessel_line_image_line_mask_u8(TesselPlane mask, TesselPoint top_left, TesselPoint bottom_right,
                                           TesselPoint first, TesselPoint second, std::int32_t width) {
  const Box b = box_of(top_left, bottom_right);
  if (width < 1 || !tessel_core_plane_is_valid(&mask) || mask.width != b.width() || mask.height != b.height()) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int64_t fv = tessel_point_v(first), fh = tessel_point_h(first), sv = tessel_point_v(second),
                     sh = tessel_point_h(second);
  if (sv < fv || (sv == fv && sh < fh)) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t w = width, hw = width / 2, rows_n = mask.height, cols_n = mask.width;
  // m and l are the pen's top rows at the first and second end, x1 and x2 its left columns,
  // relative to the mask. They may be negative when the mask is clipped.
  const std::int64_t m = fv - b.top - hw, l = sv - b.top - hw, x1 = fh - b.left - hw, x2 = sh - b.left - hw;
  // Horizontal and vertical lines, and single points, are solid blocks with sharp edges and need
  // no coverage calculation. A single point gives a square of width by width.
  if (fv == sv || fh == sh) {
    const std::int64_t r0 = std::max<std::int64_t>(m, 0), r1 = std::min(l + w, rows_n);
    const std::int64_t c0 = std::max<std::int64_t>(std::min(x1, x2), 0), c1 = std::min(std::max(x1, x2) + w, cols_n);
    for (std::int64_t r = r0; r < r1; ++r) {
      if (c1 > c0) std::memset(row(mask, static_cast<std::int32_t>(r)) + c0, 255, static_cast<std::size_t>(c1 - c0));
    }
    return TESSEL_OK;
  }
  // The horizontal movement per row, in 16.16. The pen's corners trace both long sides of the
  // band, so one slope serves the two edges.
  const std::int64_t s = (x2 - x1) * 65536 / (sv - fv);
  const bool down_right = s > 0;
  const std::int64_t r0 = std::max<std::int64_t>(0, m), r1 = std::min(rows_n, l + w);
  for (std::int64_t i = r0; i < r1; ++i) {
    // cc counts rows from where the pen leaves its first position, bb from where it reaches its
    // last. The edges are upright beside those two squares and slanted elsewhere. With slope 1,
    // width 3, m 0, x1 0, l 10 and x2 10, row 5 has cc 2 and bb -5, so the left edge runs from 2
    // to 3 and the right one from 8 to 9.
    const std::int64_t bb = i - l, cc = i - m - w;
    std::int64_t xa, xb, ya, yb;
    if (down_right) {
      xa = x1 * 65536 + (cc > 0 ? s * cc : 0);
      xb = x1 * 65536 + (cc >= 0 ? s * (cc + 1) : 0);
      ya = (x2 + w) * 65536 + (bb < 0 ? s * bb : 0);
      yb = (x2 + w) * 65536 + (bb < -1 ? s * (bb + 1) : 0);
    } else {
      // For a negative slope the left edge reaches its smallest position at the bottom of the row,
      // so the row offsets change places. That keeps xa <= xb and ya <= yb, which the coverage
      // function needs.
      xa = x2 * 65536 + (bb < -1 ? s * (bb + 1) : 0);
      xb = x2 * 65536 + (bb < 0 ? s * bb : 0);
      ya = (x1 + w) * 65536 + (cc >= 0 ? s * (cc + 1) : 0);
      yb = (x1 + w) * 65536 + (cc > 0 ? s * cc : 0);
    }
    const std::int64_t c0 = std::max<std::int64_t>(0, tessel_core_asr_i64(xa, 16));
    const std::int64_t c1 = std::min(cols_n, floor_div(yb + 65535, 65536));
    std::uint8_t* out = row(mask, static_cast<std::int32_t>(i));
    for (std::int64_t x = c0; x < c1; ++x) {
      const std::int32_t left_cov = tessel_line_edge_coverage(x, xa, xb);
      // The right edge is measured by mirroring the row: column x becomes cols_n - 1 - x and the
      // edge positions are taken from the full width. yb and ya trade places so that the smaller
      // value still comes first.
      const std::int32_t right_cov = tessel_line_edge_coverage(cols_n - 1 - x, cols_n * 65536 - yb, cols_n * 65536 - ya);
      out[x] = static_cast<std::uint8_t>(std::min(left_cov, right_cov));
    }
  }
  return TESSEL_OK;
}

// Samples the arrow polygon on a 4 by 4 grid in each pixel and raises the mask where the arrow
// covers more. A shape that misses the mask rectangle is a success that draws nothing.
TesselError tessel_line_image_arrow_mask_u8(TesselPlane mask, TesselPoint top_left, TesselPoint bottom_right,
                                            const TesselArrowShape* shape) {
  const Box b = box_of(top_left, bottom_right);
  if (!shape || !tessel_core_plane_is_valid(&mask) || mask.width != b.width() || mask.height != b.height()) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t top = std::max(shape->top, b.top), bottom = std::min(shape->bottom, b.bottom);
  const std::int32_t left = std::max(shape->left, b.left), right = std::min(shape->right, b.right);
  if (top >= bottom || left >= right) return TESSEL_OK;
  TesselQuarterPoint poly[4] = {shape->tip, shape->corner1, shape->notch, shape->corner2};
  int count = 4;
  // A notch equal to corner1 means no concavity, so the polygon loses that duplicate point and
  // becomes a triangle.
  if (shape->notch.v == shape->corner1.v && shape->notch.h == shape->corner1.h) {
    poly[2] = shape->corner2;
    count = 3;
  }
  for (std::int32_t y = top; y < bottom; ++y) {
    std::uint8_t* out = row(mask, y - b.top);
    for (std::int32_t x = left; x < right; ++x) {
      int inside = 0;
      for (int j = 0; j < 4; ++j) {
        const std::int64_t r = 4 * static_cast<std::int64_t>(y - shape->top) + j;
        for (int k = 0; k < 4; ++k) {
          const std::int64_t X = 4 * static_cast<std::int64_t>(x - shape->left) + k;
          bool odd = false;
          for (int e = 0; e < count; ++e) {
            const TesselQuarterPoint& p1 = poly[e];
            const TesselQuarterPoint& p2 = poly[(e + 1) % count];
            // An edge counts only if its ends lie on different sides of the sample row. One end is
            // inclusive and the other is not, so a shared vertex is not counted twice, and
            // horizontal edges drop out.
            if ((r < p1.v) == (r < p2.v)) continue;
            // Tests whether the sample lies left of the edge by cross multiplication, which stays
            // exact in integers. The comparison turns round for upward edges because their height
            // difference is negative. An odd number of crossings to the right means the sample is
            // inside.
            const std::int64_t lhs = (X - p1.h) * (static_cast<std::int64_t>(p2.v) - p1.v);
            const std::int64_t rhs = (r - p1.v) * (static_cast<std::int64_t>(p2.h) - p1.h);
            const bool left_of = p2.v > p1.v ? lhs < rhs : lhs > rhs;
            if (left_of) odd = !odd;
          }
          if (odd) ++inside;
        }
      }
      // Maps 0 to 16 samples onto 0 to 255 with rounding: 16 gives 255, 8 gives 128 and 1 gives
      // 16. Half coverage therefore just passes the threshold used for indexed documents.
      const auto value = static_cast<std::uint8_t>((255 * inside + 8) >> 4);
      std::uint8_t& m = out[x - b.left];
      // Taking the larger value joins the head to a body or another head already in the mask
      // without darkening or doubling the overlap.
      if (value > m) m = value;
    }
  }
  return TESSEL_OK;
}

TesselError tessel_line_threshold_mask_u8(TesselPlane mask) {
  if (!tessel_core_plane_is_valid(&mask)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t r = 0; r < mask.height; ++r) {
    std::uint8_t* p = row(mask, r);
    for (std::int32_t c = 0; c < mask.width; ++c) p[c] = p[c] >= 128 ? 255 : 0;
  }
  return TESSEL_OK;
}

TesselError tessel_line_multiply_masks_u8(const std::uint8_t* mask, std::uint8_t* io, std::int32_t count) {
  if (count < 0 || (count > 0 && (!mask || !io))) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < count; ++i) io[i] = product_byte(mask[i], io[i]);
  return TESSEL_OK;
}

// Both masks must match the size of their rectangles, and the line's rectangle must lie inside the
// selection's. The selection row is then offset by the difference of the two origins, and only the
// line mask changes.
TesselError tessel_line_multiply_selection_mask_u8(TesselPlane selection, TesselPoint selection_top_left,
                                                   TesselPoint selection_bottom_right, TesselPoint line_top_left,
                                                   TesselPoint line_bottom_right, TesselPlane line_mask) {
  const Box s = box_of(selection_top_left, selection_bottom_right), l = box_of(line_top_left, line_bottom_right);
  if (!tessel_core_plane_is_valid(&selection) || !tessel_core_plane_is_valid(&line_mask) ||
      selection.width != s.width() || selection.height != s.height() || line_mask.width != l.width() ||
      line_mask.height != l.height() || l.top < s.top || l.left < s.left || l.bottom > s.bottom || l.right > s.right) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t r = 0; r < l.height(); ++r) {
    (void)tessel_line_multiply_masks_u8(crow(selection, l.top + r - s.top) + (l.left - s.left), row(line_mask, r), l.width());
  }
  return TESSEL_OK;
}

TesselError tessel_line_mark_mask_u8(const std::uint8_t* mask, std::uint8_t* io, std::int32_t colour,
                                     std::int32_t count) {
  if (colour < 0 || colour > 255 || count < 0 || (count > 0 && (!mask || !io))) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t i = 0; i < count; ++i) io[i] = blend_byte(mask[i], static_cast<std::uint32_t>(colour), io[i]);
  return TESSEL_OK;
}

TesselError tessel_line_mark_mask_plane_u8(TesselPlane mask, TesselPlane destination, std::int32_t colour) {
  if (!tessel_core_plane_is_valid(&mask) || !tessel_core_plane_is_valid(&destination) ||
      mask.width != destination.width || mask.height != destination.height || colour < 0 || colour > 255) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t r = 0; r < mask.height; ++r) (void)tessel_line_mark_mask_u8(crow(mask, r), row(destination, r), colour, mask.width);
  return TESSEL_OK;
}

// Returns a new mask and the document rectangle it covers. The caller owns the mask and must free
// it. Both outputs are reset before any other check, so after a failure beyond the null test they
// are null and empty.
TesselError tessel_line_make_mask(TesselImageDocument* document, TesselPoint first, TesselPoint second,
                                  const TesselLineOptions* options, TesselRect* rect, TesselVMArray** mask) {
  if (!rect || !mask) return TESSEL_ERROR_INVALID_ARGUMENT;
  *mask = nullptr;
  *rect = TesselRect{};
  if (!document) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselLineInfo info{};
  if (tessel_line_get_bounds(first, second, options, &info) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselRect clip = tessel_image_document_selection_rect(document);
  // With no selection the line is clipped to the whole document. Otherwise the selection's
  // rectangle is used, which is also the origin of its mask further down.
  if (tessel_rect_is_empty(clip.top_left, clip.bottom_right)) {
    clip = tessel_image_document_bounds_rect(document);
  } else if (!tessel_rect_is_valid_for_document(clip.top_left, clip.bottom_right, document)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box lb = box_of(info.bounds_top_left, info.bounds_bottom_right), cb = box_of(clip.top_left, clip.bottom_right);
  const Box mb{std::max(lb.top, cb.top), std::max(lb.left, cb.left), std::min(lb.bottom, cb.bottom),
               std::min(lb.right, cb.right)};
  // A line wholly outside the clip is reported as an invalid argument rather than as an empty
  // success, so callers draw nothing and create no command for it.
  if (mb.empty()) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselVMArray* made = nullptr;
  const TesselError code = tessel_vmarray_create(mb.height(), mb.width(), 1, &made);
  if (code != TESSEL_OK) return code;
  std::memset(made->data, 0, static_cast<std::size_t>(made->rows) * static_cast<std::size_t>(made->row_stride));
  const TesselPlane view = plane_of(made);
  const TesselPoint mtl = tessel_point_make(mb.top, mb.left), mbr = tessel_point_make(mb.bottom, mb.right);
  const bool indexed = document->mode == TESSEL_MODE_INDEXED;
  bool ok = true;
  // The body has to come first: it overwrites the pixels in its band, while the arrowheads only
  // raise values. In the other order the body's soft edges would cut into the heads.
  if (info.draw_body) {
    ok = tessel_line_image_line_mask_u8(view, mtl, mbr, tessel_point_make(info.first_v, info.first_h),
                                        tessel_point_make(info.second_v, info.second_h), options->width) == TESSEL_OK;
  }
  if (ok && info.arrow_at_first) ok = tessel_line_image_arrow_mask_u8(view, mtl, mbr, &info.first_arrow) == TESSEL_OK;
  if (ok && info.arrow_at_second) ok = tessel_line_image_arrow_mask_u8(view, mtl, mbr, &info.second_arrow) == TESSEL_OK;
  // Pixels of an indexed document are palette indices, so a blend of two of them would be an
  // unrelated colour. A mask of only 0 and 255 makes each pixel either the old index or the new
  // one.
  if (ok && indexed) ok = tessel_line_threshold_mask_u8(view) == TESSEL_OK;
  if (ok && tessel_image_document_has_selection_mask(document)) {
    ok = tessel_line_multiply_selection_mask_u8(plane_of(document->selection_mask), clip.top_left, clip.bottom_right, mtl,
                                                mbr, view) == TESSEL_OK;
    // Partly selected pixels bring intermediate values back into the mask, so the threshold is
    // applied a second time.
    if (ok && indexed) ok = tessel_line_threshold_mask_u8(view) == TESSEL_OK;
  }
  if (!ok) {
    tessel_vmarray_free(made);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *rect = TesselRect{mtl, mbr};
  *mask = made;
  return TESSEL_OK;
}

// ===========================================================================
// Drawing into documents
// ===========================================================================

namespace {

// The target planes of a line: 3 for the RGB composite, 1 for a channel.
TesselError line_targets(const TesselImageDocument* document, std::int32_t channel, std::int32_t colour_count,
                         const std::int32_t* colours, std::int32_t* count) {
  *count = 0;
  if (!document || !colours || !tessel_image_document_valid_size(document) || document->depth != 8 ||
      document->mode == TESSEL_MODE_HALFTONE) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t n = tessel_image_document_float_plane_count_for_channel(document, channel);
  // More colours than planes are accepted and the extra ones ignored. Fewer would make the loop
  // below read past the end of the array.
  if (n <= 0 || colour_count < n) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t index = channel == -1 ? k : channel;
    if (index < 0 || index >= document->channels) return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselVMArray* a = document->channel_arrays[index];
    if (!a || !a->data || a->rows != document->rows || a->row_bytes < document->cols) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (colours[k] < 0 || colours[k] > 255) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *count = n;
  return TESSEL_OK;
}

// Views a rectangle inside an array without copying. The parent's stride is kept, so writes
// through the view change the array itself, and the rectangle must already be known to fit.
TesselPlane sub_plane(TesselVMArray* a, TesselRect r) {
  const Box b = box_of(r.top_left, r.bottom_right);
  TesselPlane p = plane_of(a);
  return TesselPlane{p.data + static_cast<std::ptrdiff_t>(b.top) * p.stride + b.left, b.width(), b.height(), p.stride};
}

}  // namespace

TesselError tessel_image_document_apply_line(TesselImageDocument* document, TesselPoint first, TesselPoint second,
                                             const TesselLineOptions* options, std::int32_t channel,
                                             const std::int32_t* colours, std::int32_t colour_count) {
  std::int32_t n = 0;
  TesselError code = line_targets(document, channel, colour_count, colours, &n);
  if (code != TESSEL_OK) return code;
  TesselRect rect{};
  TesselVMArray* mask = nullptr;
  code = tessel_line_make_mask(document, first, second, options, &rect, &mask);
  if (code != TESSEL_OK) return code;
  // The float is released only after the targets and the mask are ready, so an earlier failure
  // leaves the document as it was.
  tessel_image_document_free_float(document);
  for (std::int32_t k = 0; k < n; ++k) {
    TesselVMArray* target = document->channel_arrays[channel == -1 ? k : channel];
    (void)tessel_line_mark_mask_plane_u8(plane_of(mask), sub_plane(target, rect), colours[k]);
  }
  document->dirty = 1;
  tessel_vmarray_free(mask);
  return TESSEL_OK;
}

// Draws the line as an undoable step. The line is painted into copies of the affected rectangle,
// and a swap then puts the painted pixels into the document and the old ones into the command. On
// success the caller owns the command.
TesselError tessel_image_document_perform_line_command(TesselImageDocument* document, TesselPoint first,
                                                       TesselPoint second, const TesselLineOptions* options,
                                                       std::int32_t channel, const std::int32_t* colours,
                                                       std::int32_t colour_count, TesselLineCommand** out) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  std::int32_t n = 0;
  TesselError code = line_targets(document, channel, colour_count, colours, &n);
  if (code != TESSEL_OK) return code;
  TesselRect rect{};
  TesselVMArray* mask = nullptr;
  code = tessel_line_make_mask(document, first, second, options, &rect, &mask);
  if (code != TESSEL_OK) return code;
  auto* command = tessel_mem_new_zeroed<TesselLineCommand>();
  if (!command) {
    tessel_vmarray_free(mask);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  *command = TesselLineCommand{document, channel, n, rect.top_left, rect.bottom_right, {}};
  // The planes start out null, so a copy that fails halfway leaves only valid or null entries for
  // tessel_line_command_free. The document's pixels are still untouched at this point.
  for (std::int32_t k = 0; k < n && code == TESSEL_OK; ++k) {
    const std::int32_t index = channel == -1 ? k : channel;
    code = tessel_vmarray_copy_u8_rect_new(document->channel_arrays[index], rect.top_left, rect.bottom_right,
                                           tessel_image_document_interleave(document, index), &command->planes[k]);
    if (code == TESSEL_OK && tessel_line_mark_mask_plane_u8(plane_of(mask), plane_of(command->planes[k]), colours[k]) != TESSEL_OK) {
      code = TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  tessel_vmarray_free(mask);
  if (code == TESSEL_OK) {
    tessel_image_document_free_float(document);
    if (tessel_line_command_swap(command) != TESSEL_OK) code = TESSEL_ERROR_INVALID_ARGUMENT;
  }
  if (code != TESSEL_OK) {
    tessel_line_command_free(command);
    return code;
  }
  *out = command;
  return TESSEL_OK;
}

// Exchanges the saved pixels with the document's. The checks come before the first byte moves, so
// a refused swap leaves both sides intact, for example when the document no longer contains the
// rectangle.
TesselError tessel_line_command_swap(TesselLineCommand* command) {
  if (!command || !command->doc || (command->count != 1 && command->count != 3)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* document = command->doc;
  if (tessel_rect_is_empty(command->top_left, command->bottom_right) ||
      !tessel_rect_is_valid_for_document(command->top_left, command->bottom_right, document)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // These colours are placeholders that pass the range check in line_targets. The call is made to
  // verify the planes and to confirm that the channel still maps to the same number of them.
  const std::int32_t colours[3] = {0, 0, 0};
  std::int32_t n = 0;
  if (line_targets(document, command->channel, 3, colours, &n) != TESSEL_OK || n != command->count) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(command->top_left, command->bottom_right);
  for (std::int32_t k = 0; k < n; ++k) {
    const TesselVMArray* p = command->planes[k];
    if (!p || !p->data || p->rows != b.height() || p->row_bytes != b.width()) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t k = 0; k < n; ++k) {
    TesselVMArray* target = document->channel_arrays[command->channel == -1 ? k : command->channel];
    const TesselPlane saved = plane_of(command->planes[k]);
    const TesselPlane live = sub_plane(target, TesselRect{command->top_left, command->bottom_right});
    for (std::int32_t r = 0; r < b.height(); ++r) {
      std::uint8_t* x = row(saved, r);
      std::uint8_t* y = row(live, r);
      for (std::int32_t c = 0; c < b.width(); ++c) std::swap(x[c], y[c]);
    }
  }
  document->dirty = 1;
  return TESSEL_OK;
}

// Undo and redo are the same exchange, since swapping twice restores the start. Calls must
// therefore alternate: a second undo in a row would bring the line back.
TesselError tessel_line_command_undo(TesselLineCommand* command) { return tessel_line_command_swap(command); }
TesselError tessel_line_command_redo(TesselLineCommand* command) { return tessel_line_command_swap(command); }

// Releases the saved planes and the command, but not the document it points to, which the command
// only borrows.
void tessel_line_command_free(TesselLineCommand* command) {
  if (!command) return;
  for (TesselVMArray*& p : command->planes) p = tessel_vmarray_free(p);
  tessel_mem_free(command);
}
