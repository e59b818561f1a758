// Gradient fill.
#include "raster/paint/gradient.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "raster/colour/grey.h"
#include "raster/colour/hsl.h"
#include "raster/colour/lut.h"
#include "raster/document/format_services.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

namespace {

// Integer square root, rounded down: 24 gives 4. The double estimate can be slightly off for large
// n, so the two loops move it until r * r <= n < (r + 1) * (r + 1).
std::uint64_t isqrt64(std::uint64_t n) {
  std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

// Halves a squared length until it fits 16 bits; returns the halvings.
std::int32_t reduce16(std::uint64_t& length) {
  std::int32_t s = 0;
  // 200000 becomes 100000, then 50000, and 2 is returned. The caller must shift its numerator by
  // the same count, or the ratio to the length changes.
  while (length > 65535) {
    length >>= 1;
    ++s;
  }
  return s;
}

// One row of the radial rule with 64-bit offsets (for offsets within 16 bits
// it is exactly the exported row's rule).
void radial_row(std::uint8_t* row, std::int32_t count, std::int64_t dy, std::int64_t dx, std::uint64_t radius_sq,
                const std::uint8_t* table) {
  std::uint64_t r = radius_sq;
  const std::int32_t s = reduce16(r);
  const std::uint64_t dy2 = static_cast<std::uint64_t>(dy * dy);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t x = dx + i;
    // Shifted as far as the radius was, so d / r still stands for the squared fraction of the
    // radius.
    const std::uint64_t d = (dy2 + static_cast<std::uint64_t>(x * x)) >> s;
    // 16769025 is 4095 squared, so the root is 4095 * sqrt(d / r). With r = 100 and d = 25 the
    // index is 2047, half way. The d >= r test keeps the computed index below 4095, and a zero
    // radius gives every pixel the last entry.
    row[i] = (r == 0 || d >= r) ? table[4095] : table[isqrt64(d * 16769025u / r)];
  }
}

// The projection is the dot product of the pixel's offset from the start with the gradient vector:
// 0 at the start, length_sq at the end. Moving one column right adds step.
void linear_row(std::uint8_t* row, std::int32_t count, std::int64_t projection, std::int64_t step,
                std::uint64_t length_sq, const std::uint8_t* table) {
  std::uint64_t l = length_sq;
  const std::int32_t s = reduce16(l);
  std::int64_t p = projection;
  // The limits are tested against the unreduced length. A zero length never reaches the division,
  // because every p is then either below 1 or at least full.
  const std::int64_t full = static_cast<std::int64_t>(length_sq);
  for (std::int32_t i = 0; i < count; ++i, p += step) {
    if (p < 1) {
      row[i] = table[0];
    } else if (p >= full) {
      row[i] = table[4095];
    } else {
      // Adding l / 2 rounds to the nearest entry: length 100 and p = 50 give (204750 + 50) / 100 =
      // 2048. As p is below full, p >> s is at most l and the index cannot pass 4095.
      row[i] = table[((static_cast<std::uint64_t>(p) >> s) * 4095u + l / 2) / l];
    }
  }
}

bool view_matches(const TesselPlane* p, std::int32_t width, std::int32_t height) {
  return p && tessel_core_plane_is_valid(p) && p->width == width && p->height == height;
}

}  // namespace

// Samples a cubic Bezier curve at 20 points and joins them with straight segments. x gives the
// table position and y the value, so the midpoint bends the ramp while its ends stay fixed.
TesselError tessel_draw_build_gradient_table_u8(std::uint8_t* table, std::int32_t midpoint, std::int32_t offset) {
  if (offset < 0 || offset > 99 || !table || midpoint < 13 || midpoint > 87) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Offset 25 gives 1024. Entries below start keep the zero from memset, so pixels there take the
  // first colour.
  const auto start = static_cast<std::int32_t>(static_cast<double>(offset) / 100.0 * 4095.0 + 0.5);
  std::memset(table, 0, TESSEL_GRADIENT_TABLE_SIZE);
  // Midpoints 13 to 87 keep k strictly between 0 and 1, so x grows with t and e never steps back.
  // Midpoint 50 gives about 0.5, where x and y coincide and the ramp is straight.
  const double k = (static_cast<double>(midpoint) / 100.0 - 0.125) * 1.3333333333333333;
  std::int32_t p = start, c = 0;
  for (int i = 1; i <= 20; ++i) {
    const double t = static_cast<double>(i) / 20.0;
    const double h = 3.0 * t * (1.0 - t), g = t * t * t;
    // The Bezier terms are fused on purpose, so that every machine rounds
    // them once, the same way.
    const double x = std::fma(h, k, g), y = std::fma(h, 0.5, g);
    const std::int32_t e = static_cast<std::int32_t>(x * static_cast<double>(4095 - start) + 0.5) + start;
    const std::int32_t v = static_cast<std::int32_t>(y * 255.0 + 0.5);
    // Two samples can land on one entry when start is near 4095; the later value then replaces the
    // earlier one, and the division by n is avoided.
    if (e == p) {
      table[p] = static_cast<std::uint8_t>(v);
    } else if (e > p) {
      // r is half of n, for rounding. With midpoint 50 and offset 0 the first segment runs from
      // entry 0 to 292 and from value 0 to 18, so entry 146 gets (146 + 146 * 18) / 292 = 9.
      const std::int32_t n = e - p, r = n >> 1;
      for (std::int32_t j = 0; j <= n && p + j < TESSEL_GRADIENT_TABLE_SIZE; ++j) {
        table[p + j] = static_cast<std::uint8_t>(c + (r + j * (v - c)) / n);
      }
    }
    p = e;
    c = v;
  }
  table[4095] = 255;
  return TESSEL_OK;
}

TesselError tessel_draw_linear_gradient_u8(std::uint8_t* row, std::int32_t count, std::int32_t projection,
                                           std::int32_t step, std::int32_t squared_length,
                                           const std::uint8_t* table) {
  if (count < 0 || squared_length < 0 || (count > 0 && (!row || !table))) return TESSEL_ERROR_INVALID_ARGUMENT;
  linear_row(row, count, projection, step, static_cast<std::uint64_t>(squared_length), table);
  return TESSEL_OK;
}

// The offsets must fit 16 bits here. The fill calls radial_row directly instead, since its offsets
// may be larger.
TesselError tessel_draw_radial_gradient_u8(std::uint8_t* row, std::int32_t count, std::int32_t dy, std::int32_t dx,
                                           std::int32_t squared_radius, const std::uint8_t* table) {
  if (count < 0 || squared_radius < 0 || dy < -32768 || dy > 32767 || dx < -32768 || dx > 32767 ||
      (count > 0 && (!row || !table))) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  radial_row(row, count, dy, dx, static_cast<std::uint64_t>(squared_radius), table);
  return TESSEL_OK;
}

TesselError tessel_draw_build_gradient_maps_u8(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue,
                                               const std::uint8_t* first, const std::uint8_t* second,
                                               std::int32_t mode, std::uint8_t monochrome) {
  if (!red || !green || !blue || !first || !second || mode < 0 || mode > 2) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Working copies, because the HSB modes overwrite them with converted values and the caller's
  // colours must stay as they are.
  std::uint8_t a[3] = {first[0], first[1], first[2]}, b[3] = {second[0], second[1], second[2]};
  if (mode != TESSEL_GRADIENT_RGB) {
    tessel_core_rgb_to_hsl_or_hsb_pixel(first[0], first[1], first[2], 1, &a[0], &a[1], &a[2]);
    tessel_core_rgb_to_hsl_or_hsb_pixel(second[0], second[1], second[2], 1, &b[0], &b[1], &b[2]);
  }
  std::int32_t d[3];
  for (int k = 0; k < 3; ++k) d[k] = static_cast<std::int32_t>(b[k]) - a[k];
  // Hue is a circle of 256 steps, and the mode fixes the direction. Going down from 20 to 200, the
  // difference 180 becomes -76; the end value -56 wraps to 200 in the byte cast below. Equal hues
  // stay constant.
  if (mode == TESSEL_GRADIENT_HSB_HUE_DOWN && d[0] > 0) d[0] -= 256;
  if (mode == TESSEL_GRADIENT_HSB_HUE_UP && d[0] < 0) d[0] += 256;
  std::uint8_t* maps[3] = {red, green, blue};
  for (int k = 0; k < 3; ++k) {
    // Division truncates towards zero, so entry 0 is exactly the first colour and entry 255
    // exactly the second. From 200 to 100, entry 128 is 200 - 50 = 150.
    for (std::int32_t i = 0; i < 256; ++i) maps[k][i] = static_cast<std::uint8_t>(a[k] + (i * d[k]) / 255);
  }
  if (mode != TESSEL_GRADIENT_RGB) {
    for (std::int32_t i = 0; i < 256; ++i) {
      // Converting in place works because the three inputs are passed by value before the outputs
      // are written.
      tessel_core_hsl_or_hsb_to_rgb_pixel(red[i], green[i], blue[i], 1, &red[i], &green[i], &blue[i]);
    }
  }
  // Only the red map receives the grey result; green and blue keep their colour values. A
  // one-plane fill therefore uses the red map alone.
  if (monochrome) {
    std::uint8_t grey[TESSEL_GRAY_LUT_BYTES];
    tessel_init_gray_lut(grey);
    std::uint8_t out[256];
    tessel_do_make_monochrome_u8(red, grey, green, grey + 256, blue, grey + 512, out, 256);
    std::memcpy(red, out, sizeof out);
  }
  return TESSEL_OK;
}

// Just width bytes of each row are copied, so the strides may differ, and memmove allows the rows
// to overlap.
TesselError tessel_draw_copy_plane(const TesselPlane* source, const TesselPlane* destination) {
  if (!source || !destination || !tessel_core_plane_is_valid(source) || !tessel_core_plane_is_valid(destination) ||
      source->width != destination->width || source->height != destination->height) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t r = 0; r < source->height; ++r) {
    std::memmove(tessel_core_plane_row_ptr(*destination, r), tessel_core_plane_const_row_ptr(*source, r),
                 static_cast<std::size_t>(source->width));
  }
  return TESSEL_OK;
}

TesselError tessel_draw_map_plane(const TesselPlane* plane, const std::uint8_t* map) {
  if (!plane || !map || !tessel_core_plane_is_valid(plane)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (std::int32_t r = 0; r < plane->height; ++r) {
    const TesselError code = tessel_do_map_bytes_u8(tessel_core_plane_row_ptr(*plane, r), plane->width, map);
    if (code != TESSEL_OK) return code;
  }
  return TESSEL_OK;
}

// The first plane serves as scratch space: it receives a position code from 0 to 255 for each
// pixel, the codes are copied to the other planes, and each plane is then mapped to its own colour
// component. Row 0 and column 0 of the planes stand for top_left, while start and end use the same
// coordinates as the rectangle.
TesselError tessel_draw_gradient_fill_u8(const TesselPlane* first_plane, const TesselPlane* second_plane,
                                         const TesselPlane* third_plane, TesselPoint top_left,
                                         TesselPoint bottom_right, TesselPoint start, TesselPoint end,
                                         std::uint8_t radial, std::int32_t midpoint, std::int32_t offset,
                                         std::int32_t mode, const std::uint8_t* first_colour,
                                         const std::uint8_t* second_colour) {
  const std::int32_t width = tessel_rect_width(top_left, bottom_right);
  const std::int32_t height = tessel_rect_height(top_left, bottom_right);
  if (width < 1 || height < 1 || !view_matches(first_plane, width, height) ||
      (second_plane && !view_matches(second_plane, width, height)) ||
      (third_plane && !view_matches(third_plane, width, height)) || !first_colour || !second_colour) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint8_t table[TESSEL_GRADIENT_TABLE_SIZE];
  if (tessel_draw_build_gradient_table_u8(table, midpoint, offset) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int64_t top = tessel_point_v(top_left), left = tessel_point_h(top_left);
  const std::int64_t sv = tessel_point_v(start), sh = tessel_point_h(start);
  const std::int64_t dv = static_cast<std::int64_t>(tessel_point_v(end)) - sv;
  const std::int64_t dh = static_cast<std::int64_t>(tessel_point_h(end)) - sh;
  const std::int64_t length_sq = dv * dv + dh * dh;
  // Keeps the squared length within a signed 32-bit value: 46340 pixels along one axis pass, 46341
  // are refused.
  if (length_sq >= (std::int64_t{1} << 31)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Projection of the top left pixel. For a horizontal gradient of 100 pixels starting there,
  // column 50 projects to 5000 of 10000, which is half way.
  const std::int64_t p0 = dv * (top - sv) + dh * (left - sh);
  // Every row's first projection must fit 32 bits. They change linearly with
  // the row, so the first and the last row bound them all: both are checked
  // before any row is written.
  const std::int64_t p_last = p0 + static_cast<std::int64_t>(height - 1) * dv;
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min(), kMax = std::numeric_limits<std::int32_t>::max();
  if (p0 < kMin || p0 > kMax || p_last < kMin || p_last > kMax) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The colour maps are built before any pixel is written.
  std::uint8_t maps[3][256];
  if (tessel_draw_build_gradient_maps_u8(maps[0], maps[1], maps[2], first_colour, second_colour, mode,
                                         second_plane ? 0 : 1) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  for (std::int32_t y = 0; y < height; ++y) {
    tessel_core_move_hands();
    std::uint8_t* row = tessel_core_plane_row_ptr(*first_plane, y);
    if (radial) {
      radial_row(row, width, top + y - sv, left - sh, static_cast<std::uint64_t>(length_sq), table);
    } else {
      linear_row(row, width, p0 + static_cast<std::int64_t>(y) * dv, dh, static_cast<std::uint64_t>(length_sq), table);
    }
  }
  const TesselPlane* planes[3] = {first_plane, second_plane, third_plane};
  // The copies must come before any mapping, since mapping the first plane destroys the position
  // codes. The results can be ignored because validity and sizes were checked at the top.
  for (int k = 1; k < 3; ++k) {
    if (planes[k]) (void)tessel_draw_copy_plane(first_plane, planes[k]);
  }
  for (int k = 0; k < 3; ++k) {
    if (planes[k]) (void)tessel_draw_map_plane(planes[k], maps[k]);
  }
  return TESSEL_OK;
}

// Fills the whole document. An RGB document with at least three channels has its first three
// filled; any other has only channel 0 filled. The fill refuses planes whose size differs from the
// document's.
TesselError tessel_image_document_gradient_fill_u8(TesselImageDocument* document, TesselPoint start, TesselPoint end,
                                                   std::uint8_t radial, const std::uint8_t* first_colour,
                                                   const std::uint8_t* second_colour) {
  if (!document || !first_colour || !second_colour) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (document->depth != 8) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (!document->channel_arrays[0] || !document->channel_arrays[0]->data) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselPoint top_left = tessel_point_make(0, 0), bottom_right = tessel_point_make(document->rows, document->cols);
  if (document->mode == TESSEL_MODE_RGB && document->channels > 2) {
    TesselPlane views[3];
    for (int k = 0; k < 3; ++k) {
      const TesselVMArray* a = document->channel_arrays[k];
      if (!a || !a->data) return TESSEL_ERROR_INVALID_ARGUMENT;
      views[k] = tessel_vmarray_plane8(a);
    }
    const TesselError code = tessel_draw_gradient_fill_u8(&views[0], &views[1], &views[2], top_left, bottom_right, start,
                                                          end, radial, 50, 0, TESSEL_GRADIENT_RGB, first_colour,
                                                          second_colour);
    if (code == TESSEL_OK) document->dirty = 1;
    return code;
  }
  const TesselPlane view = tessel_vmarray_plane8(document->channel_arrays[0]);
  // Repeating the first byte gives a neutral colour for the grey conversion, so only one byte of
  // each colour is read on this path.
  const std::uint8_t a[3] = {first_colour[0], first_colour[0], first_colour[0]};
  const std::uint8_t b[3] = {second_colour[0], second_colour[0], second_colour[0]};
  const TesselError code = tessel_draw_gradient_fill_u8(&view, nullptr, nullptr, top_left, bottom_right, start, end,
                                                        radial, 50, 0, TESSEL_GRADIENT_RGB, a, b);
  if (code == TESSEL_OK) document->dirty = 1;
  return code;
}
