// Gaussian blur, high pass and unsharp mask.
#include "raster/filters/gaussian.h"

#include <cmath>

#include "raster/filters/filter_framework.h"
#include "raster/filters/filter_kernels.h"
#include "raster/filters/filters_internal.h"

using namespace tessel_filters;

namespace {

constexpr std::int32_t kMaxHalfWidth = 10;
// The ring holds 2n + kRingSlack horizontally filtered rows; the last 2n move
// to the front once every kRingSlack output rows.
constexpr std::int32_t kRingSlack = 10;

}  // namespace

// ===========================================================================
// Exact kernel
// ===========================================================================

TesselError tessel_gaussian_weights(std::int32_t half_width, std::int32_t radius, std::uint16_t* weights,
                                    std::int32_t* trimmed_half_width) {
  if (!weights || !trimmed_half_width || radius < 1 || static_cast<std::uint32_t>(half_width) > 10u) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::int32_t n = half_width;
  double g[2 * kMaxHalfWidth + 1];
  double s = 0.0;
  for (std::int32_t k = 0; k <= 2 * n; ++k) {
    const double x = static_cast<double>((k - n) * 10) / static_cast<double>(radius);
    g[k] = std::exp(-(x * x) / 2.0);
    s += g[k];
  }
  std::uint16_t w[2 * kMaxHalfWidth + 1];
  for (std::int32_t k = 0; k <= 2 * n; ++k) {
    const double v = std::round(g[k] / s * 65536.0);
    w[k] = static_cast<std::uint16_t>(v > 65535.0 ? 65535.0 : v);
  }
  // Zero weights at the ends are dropped without renormalising the rest.
  std::int32_t first = 0;
  while (n > 0 && w[first] == 0) {
    ++first;
    --n;
  }
  for (std::int32_t k = 0; k <= 2 * n; ++k) weights[k] = w[first + k];
  *trimmed_half_width = n;
  return TESSEL_OK;
}

const std::uint8_t* tessel_do_weighted_filter_u8(const std::uint8_t* in, std::uint8_t* out, std::int32_t step,
                                                 std::int32_t count, std::int32_t half_width,
                                                 const std::uint16_t* weights) {
  if (!in || !out || !weights || step <= 0 || count <= 0 || half_width <= 0) return in;
  const std::size_t taps = static_cast<std::size_t>(2 * half_width + 1);
  if (step == 1) {
    tessel_filter_kernels()->weighted_row(out, in, static_cast<std::size_t>(count), taps, weights);
  } else {
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint32_t sum = 32768;
      for (std::size_t k = 0; k < taps; ++k) {
        sum += static_cast<std::uint32_t>(weights[k]) * in[i + static_cast<std::ptrdiff_t>(k) * step];
      }
      out[i] = static_cast<std::uint8_t>(sum >> 16);
    }
  }
  return in + count;
}

TesselError tessel_weighted_filter_row_u8(TesselPlane plane, TesselPoint top_left, TesselPoint bottom_right,
                                          std::int32_t source_row, std::uint8_t* line, std::uint8_t* out,
                                          std::int32_t half_width, const std::uint16_t* weights,
                                          std::int32_t progress) {
  (void)progress;
  if (!tessel_core_plane_is_valid(&plane) || !tessel_core_rect_is_valid_for_plane(top_left, bottom_right, &plane) ||
      !line || !out || !weights || half_width < 0 || half_width > kMaxHalfWidth) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  if (b.empty()) return TESSEL_OK;
  const std::uint8_t* src = crow(plane, clampi(source_row, b.top, b.bottom - 1));
  const std::int32_t n = half_width, w = b.width();
  for (std::int32_t k = 0; k < n; ++k) line[k] = src[b.left];
  std::memcpy(line + n, src + b.left, static_cast<std::size_t>(w));
  for (std::int32_t k = 0; k < n; ++k) line[n + w + k] = src[b.right - 1];
  tessel_filter_kernels()->weighted_row(out, line, static_cast<std::size_t>(w), static_cast<std::size_t>(2 * n + 1),
                                        weights);
  return TESSEL_OK;
}

TesselError tessel_weighted_filter_u8(TesselPlane plane, TesselPoint top_left, TesselPoint bottom_right,
                                      std::int32_t half_width, std::int32_t radius, std::int32_t progress) {
  if (!tessel_core_plane_is_valid(&plane) || !tessel_core_rect_is_valid_for_plane(top_left, bottom_right, &plane) ||
      radius < 1 || static_cast<std::uint32_t>(half_width) > 10u) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  if (b.width() < 1 || half_width == 0 || b.height() < 1) return TESSEL_OK;
  std::uint16_t weights[2 * kMaxHalfWidth + 1];
  std::int32_t n = 0;
  if (tessel_gaussian_weights(half_width, radius, weights, &n) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (n == 0) return TESSEL_OK;
  const std::size_t w = static_cast<std::size_t>(b.width());
  const std::size_t wr = (w + 3u) & ~std::size_t{3};
  const std::int32_t ring_rows = 2 * n + kRingSlack;
  auto* ring = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(ring_rows) * wr));
  auto* line = static_cast<std::uint8_t*>(tessel_mem_alloc(w + 2u * static_cast<std::size_t>(n)));
  if (!ring || !line) {
    tessel_mem_free(ring);
    tessel_mem_free(line);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  auto ring_row = [&](std::int32_t k) { return ring + static_cast<std::size_t>(k) * wr; };
  for (std::int32_t k = 0; k <= 2 * n; ++k) {
    (void)tessel_weighted_filter_row_u8(plane, top_left, bottom_right, b.top - n + k, line, ring_row(k), n, weights,
                                        progress);
  }
  const TesselFilterKernels* kernels = tessel_filter_kernels();
  const std::uint8_t* taps[2 * kMaxHalfWidth + 1];
  std::int32_t base = 0;
  for (std::int32_t y = b.top; y < b.bottom; ++y) {
    for (std::int32_t k = 0; k <= 2 * n; ++k) taps[k] = ring_row(base + k);
    kernels->weighted_column(row(plane, y) + b.left, taps, w, static_cast<std::size_t>(2 * n + 1), weights);
    if (y + 1 < b.bottom) {
      ++base;
      if (base == kRingSlack) {
        std::memmove(ring, ring_row(kRingSlack), static_cast<std::size_t>(2 * n) * wr);
        base = 0;
      }
      (void)tessel_weighted_filter_row_u8(plane, top_left, bottom_right, y + n + 1, line, ring_row(base + 2 * n), n,
                                          weights, progress);
    }
  }
  tessel_core_update_progress(1, 1);
  tessel_mem_free(ring);
  tessel_mem_free(line);
  return TESSEL_OK;
}

// ===========================================================================
// Gaussian filter
// ===========================================================================

std::int32_t tessel_gaussian_box_radii(std::int32_t radius, std::int32_t method, std::int32_t* radii) {
  if (!radii || radius < 1) return 0;
  std::int64_t budget = 3 * static_cast<std::int64_t>(radius) * radius / 100;
  std::int32_t count = 0;
  for (std::int32_t i = method == 0 ? 5 : 3;; --i) {
    const std::int64_t c = i <= 1 ? budget : budget / i;
    std::int64_t e = static_cast<std::int64_t>(std::sqrt(static_cast<double>(c)));
    while (e > 0 && e * (e + 1) > c) --e;
    while ((e + 1) * (e + 2) <= c) ++e;
    if (e >= 1 && count < 6) radii[count++] = static_cast<std::int32_t>(e > 0x7FFFFFFF ? 0x7FFFFFFF : e);
    budget -= e * (e + 1);
    if (i <= method || i <= 0) break;
  }
  return count;
}

TesselError tessel_gaussian_filter_u8(TesselPlane plane, TesselPoint* rect, std::int32_t radius,
                                      std::int32_t method, std::int32_t progress) {
  if (!tessel_core_plane_is_valid(&plane) || !rect || !tessel_core_rect_is_valid_for_plane(rect[0], rect[1], &plane) ||
      radius < 1) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(rect[0], rect[1]);
  const std::int32_t m = static_cast<std::int32_t>((static_cast<std::int64_t>(radius) + 1) >> 1);
  const Box g{b.top - m > 0 ? b.top - m : 0, b.left - m > 0 ? b.left - m : 0,
              static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(b.bottom) + m, plane.height)),
              static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(b.right) + m, plane.width))};
  const TesselPoint gtl = tessel_point_make(g.top, g.left), gbr = tessel_point_make(g.bottom, g.right);
  rect[0] = gtl;
  rect[1] = gbr;
  if (radius <= 20 && (method & 1) == 0) return tessel_weighted_filter_u8(plane, gtl, gbr, m, radius, progress);
  std::int32_t radii[6];
  const std::int32_t count = tessel_gaussian_box_radii(radius, method, radii);
  if (count == 0) return TESSEL_OK;
  std::uint64_t bytes = 0;
  if (!tessel_core_mul_size(static_cast<std::uint64_t>(plane.width), static_cast<std::uint64_t>(plane.height), &bytes)) {
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  auto* block = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(bytes)));
  if (!block) return TESSEL_ERROR_ALLOCATION_FAILED;
  const TesselPlane scratch{block, plane.width, plane.height, plane.width};
  for (std::int32_t p = 0; p < count; ++p) {
    const TesselError code = (p & 1) == 0 ? tessel_box_filter_u8(plane, scratch, gtl, gbr, radii[p], progress)
                                          : tessel_box_filter_u8(scratch, plane, gtl, gbr, radii[p], progress);
    if (code != TESSEL_OK) {
      tessel_mem_free(block);
      return code;
    }
  }
  TesselError code = TESSEL_OK;
  if ((count & 1) == 1) code = tessel_plane_copy_rect(scratch, plane, gtl, gbr, gtl, gbr);
  tessel_mem_free(block);
  return code;
}

TesselError tessel_image_document_apply_gaussian_filter(TesselImageDocument* document, TesselPoint* rect,
                                                        std::int32_t radius, std::int32_t method,
                                                        std::int32_t progress) {
  if (!document || !rect || radius < 1 || document->depth != 8 || !tessel_image_document_valid_size(document)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t channels = document->channels;
  for (std::int32_t i = 0; i < channels; ++i) {
    const TesselVMArray* a = document->channel_arrays[i];
    if (!a || !a->data) return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselPlane view = tessel_vmarray_plane8(a);
    if (!tessel_core_rect_is_valid_for_plane(rect[0], rect[1], &view)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Every channel has the document's size, so the grown rectangle is the same
  // for all. Each channel's grown rectangle is blurred in a temporary (the
  // blur never reads outside it) and the results go back only when every
  // channel succeeded.
  const TesselPlane first = tessel_vmarray_plane8(document->channel_arrays[0]);
  TesselPoint grown[2] = {rect[0], rect[1]};
  {
    const Box b = box_of(rect[0], rect[1]);
    const std::int64_t m = (static_cast<std::int64_t>(radius) + 1) >> 1;
    grown[0] = tessel_point_make(static_cast<std::int32_t>(std::max<std::int64_t>(b.top - m, 0)),
                                 static_cast<std::int32_t>(std::max<std::int64_t>(b.left - m, 0)));
    grown[1] = tessel_point_make(static_cast<std::int32_t>(std::min<std::int64_t>(b.bottom + m, first.height)),
                                 static_cast<std::int32_t>(std::min<std::int64_t>(b.right + m, first.width)));
  }
  const Box g = box_of(grown[0], grown[1]);
  if (g.empty()) {
    rect[0] = grown[0];
    rect[1] = grown[1];
    return TESSEL_OK;
  }
  const Box b = box_of(rect[0], rect[1]);
  const TesselPoint origin = tessel_point_make(0, 0), size = tessel_point_make(g.height(), g.width());
  TesselVMArray* temps[TESSEL_MAX_CHANNELS] = {};
  TesselError code = TESSEL_OK;
  for (std::int32_t i = 0; i < channels && code == TESSEL_OK; ++i) {
    code = tessel_vmarray_create(g.height(), g.width(), tessel_image_document_interleave(document, i), &temps[i]);
    if (code != TESSEL_OK) break;
    code = tessel_vmarray_move_u8_rect(document->channel_arrays[i], temps[i], grown[0], grown[1], origin, size);
    if (code != TESSEL_OK) break;
    TesselPoint inner[2] = {tessel_point_make(b.top - g.top, b.left - g.left),
                            tessel_point_make(b.bottom - g.top, b.right - g.left)};
    code = tessel_gaussian_filter_u8(plane_of(temps[i]), inner, radius, method, progress);
  }
  if (code == TESSEL_OK) {
    for (std::int32_t i = 0; i < channels && code == TESSEL_OK; ++i) {
      code = tessel_vmarray_move_u8_rect(temps[i], document->channel_arrays[i], origin, size, grown[0], grown[1]);
    }
  }
  for (TesselVMArray*& t : temps) t = tessel_vmarray_free(t);
  if (code != TESSEL_OK) return code;
  document->dirty = 1;
  rect[0] = grown[0];
  rect[1] = grown[1];
  return TESSEL_OK;
}

// ===========================================================================
// Blurred copy, high pass and unsharp mask
// ===========================================================================

TesselError tessel_gaussian_blur_copy_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                         TesselPoint bottom_right, std::int32_t radius) {
  if (radius < 1 || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint64_t bytes = 0;
  if (!tessel_core_mul_size(static_cast<std::uint64_t>(source.width), static_cast<std::uint64_t>(source.height), &bytes) ||
      bytes > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  auto* block = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(bytes)));
  if (!block) return TESSEL_ERROR_ALLOCATION_FAILED;
  const TesselPlane copy{block, source.width, source.height, source.width};
  TesselError code = tessel_plane_copy_all(source, copy) == TESSEL_OK ? TESSEL_OK : TESSEL_ERROR_INVALID_ARGUMENT;
  if (code == TESSEL_OK) {
    TesselPoint rect[2] = {top_left, bottom_right};
    code = tessel_gaussian_filter_u8(copy, rect, radius, 0, 1);
  }
  if (code == TESSEL_OK) {
    const Box b = box_of(top_left, bottom_right);
    code = tessel_plane_copy_rect(copy, destination, top_left, bottom_right, tessel_point_make(0, 0),
                                  tessel_point_make(b.height(), b.width()));
  }
  tessel_mem_free(block);
  return code;
}

void tessel_do_high_pass_line_u8(const std::uint8_t* source, std::uint8_t* io, std::int32_t width) {
  if (!source || !io) return;
  for (std::int32_t i = 0; i < width; ++i) io[i] = clamp_u8(static_cast<std::int32_t>(source[i]) - io[i] + 128);
}

void tessel_do_unsharp_mask_line_u8(const std::uint8_t* source, std::uint8_t* io, std::int32_t amount,
                                    std::int32_t width) {
  if (!source || !io || static_cast<std::uint32_t>(amount) > 65535u) return;
  const std::int64_t f = (static_cast<std::int64_t>(amount) * 4096 / 100) * 16;
  for (std::int32_t i = 0; i < width; ++i) {
    const std::int64_t s = source[i], b = io[i];
    io[i] = clamp_u8(s - tessel_core_asr_i64(f * (b - s) + 32768, 16));
  }
}

TesselError tessel_high_pass_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                       TesselPoint bottom_right, std::int32_t radius) {
  const TesselError code = tessel_gaussian_blur_copy_u8(source, destination, top_left, bottom_right, radius);
  if (code != TESSEL_OK) return code;
  const Box b = box_of(top_left, bottom_right);
  for (std::int32_t i = 0; i < b.height(); ++i) {
    tessel_do_high_pass_line_u8(crow(source, b.top + i) + b.left, row(destination, i), b.width());
  }
  return TESSEL_OK;
}

TesselError tessel_unsharp_mask_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                          TesselPoint bottom_right, std::int32_t amount, std::int32_t radius) {
  if (static_cast<std::uint32_t>(amount) > 65535u) return TESSEL_ERROR_INVALID_ARGUMENT;
  const TesselError code = tessel_gaussian_blur_copy_u8(source, destination, top_left, bottom_right, radius);
  if (code != TESSEL_OK) return code;
  const Box b = box_of(top_left, bottom_right);
  for (std::int32_t i = 0; i < b.height(); ++i) {
    tessel_do_unsharp_mask_line_u8(crow(source, b.top + i) + b.left, row(destination, i), amount, b.width());
  }
  return TESSEL_OK;
}

TesselError tessel_image_document_apply_high_pass_filter(TesselImageDocument* document, TesselPoint top_left,
                                                         TesselPoint bottom_right, std::int32_t radius) {
  return tessel_image_document_apply_high_pass_or_unsharp_filter(document, top_left, bottom_right, 0, radius, 0);
}

TesselError tessel_image_document_apply_unsharp_mask_filter(TesselImageDocument* document, TesselPoint top_left,
                                                            TesselPoint bottom_right, std::int32_t amount,
                                                            std::int32_t radius) {
  return tessel_image_document_apply_high_pass_or_unsharp_filter(document, top_left, bottom_right, amount, radius, 1);
}

TesselError tessel_image_document_apply_high_pass_or_unsharp_filter(TesselImageDocument* document,
                                                                    TesselPoint top_left, TesselPoint bottom_right,
                                                                    std::int32_t amount, std::int32_t radius,
                                                                    int unsharp) {
  if (static_cast<std::uint32_t>(amount) > 65535u || radius < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return unsharp ? tessel_unsharp_mask_filter_u8(src, dst, top_left, bottom_right, amount, radius)
                   : tessel_high_pass_filter_u8(src, dst, top_left, bottom_right, radius);
  });
}
