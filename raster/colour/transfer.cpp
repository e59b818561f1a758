/*
 * Turns an ink's sparse transfer points into 21 evenly spaced samples, and packs or unpacks four
 * such specs as one fixed-size record. Reading does not check the point values; the solver rejects
 * bad ones when it is given the spec. Writing checks only that each value fits in 16 bits. No
 * state is kept between calls.
 */
#include "raster/colour/transfer.h"

#include <algorithm>
#include <cmath>

#include "raster/document/format_services.h"
#include "raster/document/image_document.h"

TesselError tessel_transfer_spec_solve(const TesselTransferSpec* spec, std::int32_t* samples, std::int32_t capacity) {
  if (!spec || !samples || capacity < 21) return TESSEL_ERROR_INVALID_ARGUMENT;
  double x[5], y[5];
  int count = 0;
  for (int i = 0; i < 5; ++i) {
    const std::int32_t v = spec->points[i];
    if (v == -1) continue;
    // The unsigned cast turns negatives other than the -1 marker into huge values, so one test
    // covers both ends.
    if (static_cast<std::uint32_t>(v) > 100u) return TESSEL_ERROR_INVALID_ARGUMENT;
    x[count] = i * 0.25;
    y[count] = v / 100.0;
    ++count;
  }
  if (count < 2) return TESSEL_ERROR_INVALID_ARGUMENT;
  const int n = count - 1;
  double h[4], m[4], p[5];
  for (int k = 0; k < n; ++k) {
    h[k] = x[k + 1] - x[k];
    m[k] = (y[k + 1] - y[k]) / h[k];
  }
  if (n == 1) {
    // Two points give a straight line: both end slopes equal the chord slope.
    p[0] = p[1] = m[0];
  } else {
    // Slope at a point of the parabola through it and its neighbours; the shorter gap weighs more.
    // Gaps 0.25 and 0.5 with chord slopes 2 and 1 give (0.25 * 1 + 0.5 * 2) / 0.75 = 1.67.
    for (int k = 1; k < n; ++k) p[k] = (h[k - 1] * m[k] + h[k] * m[k - 1]) / (h[k - 1] + h[k]);
    // Picked so that the two slopes of an end segment sum to twice its chord slope, which makes
    // the end right-hand sides 1.5 times that slope, as a natural end needs.
    p[n] = 2 * m[n - 1] - p[n - 1];
    p[0] = 2 * m[0] - p[1];
    // The natural spline's slopes: a tridiagonal system solved by elimination.
    double lower[5], upper[5], rhs[5];
    rhs[0] = 0.75 * (p[0] + p[1]);
    upper[0] = 0.5;
    for (int k = 1; k < n; ++k) {
      lower[k] = h[k] / (2 * (h[k - 1] + h[k]));
      upper[k] = h[k - 1] / (2 * (h[k - 1] + h[k]));
      rhs[k] = 1.5 * p[k];
    }
    lower[n] = 0.5;
    rhs[n] = 0.75 * (p[n - 1] + p[n]);
    double up[5], r[5];
    up[0] = 0.5;
    r[0] = rhs[0];
    for (int k = 1; k <= n; ++k) {
      // Inside rows have lower + upper = 0.5, so up stays at or below 0.5 and q at or above 0.75:
      // no pivoting is needed.
      const double q = 1 - lower[k] * up[k - 1];
      if (k < n) up[k] = upper[k] / q;
      r[k] = (rhs[k] - lower[k] * r[k - 1]) / q;
    }
    double s[5];
    s[n] = r[n];
    for (int k = n - 1; k >= 0; --k) s[k] = r[k] - up[k] * s[k + 1];
    for (int k = 0; k <= n; ++k) p[k] = s[k];
  }
  std::int32_t out[21];
  for (int i = 0; i <= 20; ++i) {
    const double t = i / 20.0;
    // A sample past the last point stays on the last segment, and one before the first point uses
    // segment 1; there the cubic is extended and the clamp below bounds it.
    int j = n;
    for (int k = 1; k <= n - 1; ++k)
      if (t <= x[k]) {
        j = k;
        break;
      }
    const double hh = x[j] - x[j - 1];
    const double a = (t - x[j - 1]) / hh, b = (x[j] - t) / hh;
    double v = a * a * ((1 + 2 * b) * y[j] - b * hh * p[j]) + b * b * (a * hh * p[j - 1] + (1 + 2 * a) * y[j - 1]);
    // Keeps the spline from overshooting the two points around the sample.
    v = std::clamp(v, std::min(y[j - 1], y[j]), std::max(y[j - 1], y[j]));
    out[i] = static_cast<std::int32_t>(std::lround(1000 * v));
  }
  std::copy(out, out + 21, samples);
  return TESSEL_OK;
}

TesselError tessel_transfer_specs_read_8btf(const std::uint8_t* bytes, std::uint64_t size, TesselTransferSpec* specs,
                                            std::int32_t count) {
  if (!bytes || !specs || count != 4) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size < TESSEL_8BTF_BYTES) return TESSEL_ERROR_IO;
  const std::uint32_t version = tessel_read_be16_from_bytes(bytes);
  if (version != 2 && version != 3) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Both versions are read with the same layout; the last value (s = 3, i = 4) sits at 2 + 19 * 2
  // = 40.
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 5; ++i) specs[s].points[i] = tessel_read_be_i16_from_bytes(bytes + 2 + (s * 5 + i) * 2);
  return TESSEL_OK;
}

TesselError tessel_transfer_specs_write_8btf(const TesselTransferSpec* specs, std::int32_t count,
                                             std::uint8_t* buffer, std::uint64_t size, std::uint64_t* written) {
  if (!buffer || !written) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  if (!specs || count != 4) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Checked before the buffer is touched, so a refused spec leaves it as it was.
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 5; ++i)
      if (specs[s].points[i] < -32768 || specs[s].points[i] > 32767) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size < TESSEL_8BTF_BYTES) return TESSEL_ERROR_IO;
  buffer[0] = 0;
  buffer[1] = 3;
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 5; ++i) {
      // Two's complement: the unused-point marker -1 is stored as FF FF.
      const std::uint16_t v = static_cast<std::uint16_t>(specs[s].points[i] & 0xFFFF);
      buffer[2 + (s * 5 + i) * 2] = static_cast<std::uint8_t>(v >> 8);
      buffer[3 + (s * 5 + i) * 2] = static_cast<std::uint8_t>(v & 255);
    }
  *written = TESSEL_8BTF_BYTES;
  return TESSEL_OK;
}
