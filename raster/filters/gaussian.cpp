// Gaussian blur, high pass and unsharp mask.
#include "raster/filters/gaussian.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "raster/filters/filter_framework.h"
#include "raster/filters/filter_kernels.h"
#include "raster/filters/filters_internal.h"

using namespace tessel_filters;

namespace {

// Blurs 8-bit planes with a Gaussian and builds high pass and unsharp mask from the difference
// between source and blur. A rectangle is first grown by a margin taken from the radius, then a
// plan picks either an exact separable kernel (small radius, even method) or a chain of box
// passes, and the work is split into row bands. Plane entry points blur in place or into a
// separate destination. The document ones filter each channel into a temporary and copy back only
// after all channels have succeeded.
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
  // The unsigned cast also rejects negative half widths, so the 21-entry local arrays cannot be
  // overrun. The caller's array needs room for 2 * half_width + 1 weights.
  if (!weights || !trimmed_half_width || radius < 1 || static_cast<std::uint32_t>(half_width) > 10u) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::int32_t n = half_width;
  double g[2 * kMaxHalfWidth + 1];
  double s = 0.0;
  for (std::int32_t k = 0; k <= 2 * n; ++k) {
    // Distance from the centre in standard deviations, the radius being in tenths of a sample.
    // Radius 15 is a deviation of 1.5, so the tap 3 samples out has x = 30 / 15 = 2 and g =
    // exp(-2), about 0.135.
    const double x = static_cast<double>((k - n) * 10) / static_cast<double>(radius);
    g[k] = std::exp(-(x * x) / 2.0);
    s += g[k];
  }
  std::uint16_t w[2 * kMaxHalfWidth + 1];
  for (std::int32_t k = 0; k <= 2 * n; ++k) {
    // A lone tap would come to 65536, which does not fit 16 bits, hence the cap. 65535 still
    // reproduces every sample: (65535 * 255 + 32768) >> 16 is 255.
    const double v = std::round(g[k] / s * 65536.0);
    w[k] = static_cast<std::uint16_t>(v > 65535.0 ? 65535.0 : v);
  }
  // Zero weights at the ends are dropped without renormalising the rest.
  std::int32_t first = 0;
  // The kernel is symmetric, so a zero at the front has a twin at the back and one step of n drops
  // both. With half width 1 and radius 1 the outer taps are exp(-50) and round to 0, which leaves
  // n = 0.
  while (n > 0 && w[first] == 0) {
    ++first;
    --n;
  }
  for (std::int32_t k = 0; k <= 2 * n; ++k) weights[k] = w[first + k];
  *trimmed_half_width = n;
  return TESSEL_OK;
}

// Output i is centred on in[i + half_width * step], so `in` points half a kernel before the first
// centre and samples up to in[count - 1 + 2 * half_width * step] must be readable. A step of 1
// filters along a row, a step equal to the stride filters down the columns. Returns the input
// position for the next run; bad arguments return `in` unmoved and write nothing.
const std::uint8_t* tessel_do_weighted_filter_u8(const std::uint8_t* in, std::uint8_t* out, std::int32_t step,
                                                 std::int32_t count, std::int32_t half_width,
                                                 const std::uint16_t* weights) {
  if (!in || !out || !weights || step <= 0 || count <= 0 || half_width <= 0) return in;
  const std::size_t taps = static_cast<std::size_t>(2 * half_width + 1);
  if (step == 1) {
    tessel_filter_kernels()->weighted_row(out, in, static_cast<std::size_t>(count), taps, weights);
  } else {
    for (std::int32_t i = 0; i < count; ++i) {
      // 32768 rounds to nearest. With weights from tessel_gaussian_weights no clamp is needed: 21
      // rounded taps exceed 65536 by at most 10 in total, and 255 * 65546 + 32768 = 16746998 is
      // still below 2^24.
      std::uint32_t sum = 32768;
      for (std::size_t k = 0; k < taps; ++k) {
        sum += static_cast<std::uint32_t>(weights[k]) * in[i + static_cast<std::ptrdiff_t>(k) * step];
      }
      out[i] = static_cast<std::uint8_t>(sum >> 16);
    }
  }
  return in + count;
}

// Filters one row horizontally through the caller's `line`, which must hold width + 2 * half_width
// bytes. Edges repeat at the rectangle, not at the plane, and source_row is clamped the same way,
// so rows above or below the rectangle may be asked for.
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
  // With n = 2 and the samples 7 8 9 the line becomes 7 7 7 8 9 9 9, so every output has its full
  // 2n + 1 taps.
  for (std::int32_t k = 0; k < n; ++k) line[k] = src[b.left];
  std::memcpy(line + n, src + b.left, static_cast<std::size_t>(w));
  for (std::int32_t k = 0; k < n; ++k) line[n + w + k] = src[b.right - 1];
  tessel_filter_kernels()->weighted_row(out, line, static_cast<std::size_t>(w), static_cast<std::size_t>(2 * n + 1),
                                        weights);
  return TESSEL_OK;
}

namespace {

// The exact kernel over output rows [first, end) of box g. Source rows come
// from src_row(y) for y within g (a pointer at column g.left), results go to
// dst_row(y). Rows beyond g repeat its edge rows and columns beyond it its
// edge columns. A result row is written only after every source row at or
// above it that is still to be read has been read, so src_row and dst_row
// may give the same rows (in place) when one call covers all of g.
template <class SrcRow, class DstRow>
void exact_rows(const Box& g, std::int32_t n, const std::uint16_t* weights, SrcRow&& src_row, DstRow&& dst_row,
                std::int32_t first, std::int32_t end, std::uint8_t* ring, std::uint8_t* line) {
  const std::size_t w = static_cast<std::size_t>(g.width());
  // Ring rows are padded to a multiple of 4 bytes, 13 becoming 16. ExactRows sizes the ring with
  // the same formula, so the two must change together.
  const std::size_t wr = (w + 3u) & ~std::size_t{3};
  const TesselFilterKernels* kernels = tessel_filter_kernels();
  const std::size_t taps_n = static_cast<std::size_t>(2 * n + 1);
  auto ring_row = [&](std::int32_t k) { return ring + static_cast<std::size_t>(k) * wr; };
  // Filters source row y horizontally into a ring row. The clamp uses the full box g and not the
  // band, so a band sees its real neighbour rows across a seam and repeats rows only at the edges
  // of g.
  auto across = [&](std::int32_t y, std::uint8_t* out) {
    const std::uint8_t* src = src_row(clampi(y, g.top, g.bottom - 1));
    for (std::int32_t k = 0; k < n; ++k) line[k] = src[0];
    std::memcpy(line + n, src, w);
    for (std::int32_t k = 0; k < n; ++k) line[static_cast<std::size_t>(n) + w + static_cast<std::size_t>(k)] = src[w - 1];
    kernels->weighted_row(out, line, w, taps_n, weights);
  };
  // Loads the whole window of the first output row, first - n to first + n, into ring rows 0 to
  // 2n. Each later output row adds just one.
  for (std::int32_t k = 0; k <= 2 * n; ++k) across(first - n + k, ring_row(k));
  const std::uint8_t* taps[2 * kMaxHalfWidth + 1];
  std::int32_t base = 0;
  for (std::int32_t y = first; y < end; ++y) {
    for (std::int32_t k = 0; k <= 2 * n; ++k) taps[k] = ring_row(base + k);
    kernels->weighted_column(dst_row(y), taps, w, taps_n, weights);
    // The row loaded next is y + n + 1 clamped to g, which is never above y + 1, so running in
    // place does not reread a row that has been overwritten. After the last output row nothing
    // more is loaded.
    if (y + 1 < end) {
      ++base;
      // With n = 3 the ring has 16 rows. At base 10 the window would need rows 10 to 16, one past
      // the end, so rows 10 to 15 move to 0 to 5 and the new row goes into 6. The two blocks
      // overlap once 2n exceeds 10, hence memmove.
      if (base == kRingSlack) {
        std::memmove(ring, ring_row(kRingSlack), static_cast<std::size_t>(2 * n) * wr);
        base = 0;
      }
      across(y + n + 1, ring_row(base + 2 * n));
    }
  }
}

// The exact kernel's work rows for one band of width w.
struct ExactRows {
  std::uint8_t* ring = nullptr;
  std::uint8_t* line = nullptr;
  // Either allocation may fail, so ok() must be checked before the buffers are used. The line has
  // n extra bytes on each side for the repeated edge samples.
  ExactRows(std::size_t w, std::int32_t n) {
    const std::size_t wr = (w + 3u) & ~std::size_t{3};
    ring = static_cast<std::uint8_t*>(tessel_mem_alloc(static_cast<std::size_t>(2 * n + kRingSlack) * wr));
    line = static_cast<std::uint8_t*>(tessel_mem_alloc(w + 2u * static_cast<std::size_t>(n)));
  }
  ~ExactRows() {
    tessel_mem_free(ring);
    tessel_mem_free(line);
  }
  // Both buffers are owned, and a copy would free them twice.
  ExactRows(const ExactRows&) = delete;
  ExactRows& operator=(const ExactRows&) = delete;
  bool ok() const { return ring && line; }
};

}  // namespace

// Blurs the rectangle where it stands and repeats its own edge samples, reading nothing outside
// it. tessel_gaussian_filter_u8 differs in growing the rectangle first.
TesselError tessel_weighted_filter_u8(TesselPlane plane, TesselPoint top_left, TesselPoint bottom_right,
                                      std::int32_t half_width, std::int32_t radius, std::int32_t progress) {
  (void)progress;
  if (!tessel_core_plane_is_valid(&plane) || !tessel_core_rect_is_valid_for_plane(top_left, bottom_right, &plane) ||
      radius < 1 || static_cast<std::uint32_t>(half_width) > 10u) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  if (b.width() < 1 || half_width == 0 || b.height() < 1) return TESSEL_OK;
  std::uint16_t weights[2 * kMaxHalfWidth + 1];
  std::int32_t n = 0;
  if (tessel_gaussian_weights(half_width, radius, weights, &n) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Only the centre tap survived trimming, and it reproduces every sample, so the plane can be
  // left as it is.
  if (n == 0) return TESSEL_OK;
  ExactRows work(static_cast<std::size_t>(b.width()), n);
  if (!work.ok()) return TESSEL_ERROR_ALLOCATION_FAILED;
  auto at = [&](std::int32_t y) { return row(plane, y) + b.left; };
  // The same accessor serves for reading and writing, which exact_rows permits because this one
  // call covers all of b.
  exact_rows(b, n, weights, at, at, b.top, b.bottom, work.ring, work.line);
  tessel_core_update_progress(1, 1);
  return TESSEL_OK;
}

// ===========================================================================
// Gaussian filter
// ===========================================================================

std::int32_t tessel_gaussian_box_radii(std::int32_t radius, std::int32_t method, std::int32_t* radii) {
  if (!radii || radius < 1) return 0;
  // A box of 2e + 1 equal taps has variance e(e + 1) / 3, and variances add over successive
  // passes. For a deviation of radius / 10 the sum of e(e + 1) should therefore come to 3 *
  // radius^2 / 100, the budget shared out below.
  std::int64_t budget = 3 * static_cast<std::int64_t>(radius) * radius / 100;
  std::int32_t count = 0;
  // Step i takes the largest e whose e(e + 1) fits in 1/i of the remaining budget, and what it
  // leaves goes to later steps. Radius 30 with method 1 has budget 27: shares of 9, 10 and 15 give
  // radii 2, 2 and 3, using 24. Method 0 runs from 5 down to 0, six steps, the last two being
  // offered the whole remainder.
  for (std::int32_t i = method == 0 ? 5 : 3;; --i) {
    const std::int64_t c = i <= 1 ? budget : budget / i;
    // The floating-point root is only a first guess, which the two integer loops correct. For c =
    // 9 the root 3 fails because 3 * 4 = 12, so e becomes 2.
    std::int64_t e = static_cast<std::int64_t>(std::sqrt(static_cast<double>(c)));
    while (e > 0 && e * (e + 1) > c) --e;
    while ((e + 1) * (e + 2) <= c) ++e;
    // A radius of 0 is not stored, so the count can be smaller than the number of steps, even 0.
    // The caller's array needs room for 6.
    if (e >= 1 && count < 6) radii[count++] = static_cast<std::int32_t>(e > 0x7FFFFFFF ? 0x7FFFFFFF : e);
    budget -= e * (e + 1);
    if (i <= method || i <= 0) break;
  }
  return count;
}

namespace {

// A plane and the box of it a pass reads or writes.
struct Area {
  // Only a view: whatever owns the samples must outlive the Area. Rows passed to at() are plane
  // rows, not offsets into the box.
  TesselPlane plane;
  Box box;
  std::uint8_t* at(std::int32_t y) const { return row(plane, y) + box.left; }
};

// What one blur of a grown rectangle does: the exact kernel's weights or the
// box radii.
struct GaussPlan {
  Box g{};
  bool exact = false;
  // n and weights are filled only for the exact kernel, radii and count only for box passes.
  std::int32_t n = 0;
  std::uint16_t weights[2 * kMaxHalfWidth + 1] = {};
  std::int32_t radii[6] = {};
  std::int32_t count = 0;
  // A valid plan may still have no effect, when the weights trim to one tap or the budget is too
  // small for a box. Radius 5 with method 1 has budget 75 / 100 = 0 and so no radii.
  bool nothing() const { return exact ? n == 0 : count == 0; }
};

// The margin is half the radius rounded up, 8 for radius 15, which is also the half width
// plan_gaussian asks for. The sums are 64-bit so that a huge radius cannot overflow before the
// clamp to the plane.
Box grow_in(const Box& b, std::int32_t radius, std::int32_t height, std::int32_t width) {
  const std::int64_t m = (static_cast<std::int64_t>(radius) + 1) >> 1;
  return Box{static_cast<std::int32_t>(std::max<std::int64_t>(b.top - m, 0)),
             static_cast<std::int32_t>(std::max<std::int64_t>(b.left - m, 0)),
             static_cast<std::int32_t>(std::min<std::int64_t>(b.bottom + m, height)),
             static_cast<std::int32_t>(std::min<std::int64_t>(b.right + m, width))};
}

TesselError plan_gaussian(const Box& g, std::int32_t radius, std::int32_t method, GaussPlan* p) {
  p->g = g;
  // Radius 20 gives half width 10, the most that tessel_gaussian_weights and the fixed arrays
  // accept, so this limit and kMaxHalfWidth belong together. Odd methods use boxes at every
  // radius.
  if (radius <= 20 && (method & 1) == 0) {
    p->exact = true;
    const std::int32_t m = (radius + 1) >> 1;
    // n stays 0 here, so nothing() holds for an empty box.
    if (g.empty()) return TESSEL_OK;
    return tessel_gaussian_weights(m, radius, p->weights, &p->n);
  }
  p->count = tessel_gaussian_box_radii(radius, method, p->radii);
  return TESSEL_OK;
}

// Box pass i of a plan from `from` into `to` (boxes of equal size), banded.
TesselError box_pass(const GaussPlan& p, std::int32_t i, const Area& from, const Area& to,
                     const TesselBandRunner* runner) {
  const TesselPoint tl = tessel_point_make(from.box.top, from.box.left);
  const TesselPoint br = tessel_point_make(from.box.bottom, from.box.right);
  return tessel_run_row_bands(runner, from.box.height(), 1, [&](std::int32_t top, std::int32_t bottom) {
    // Every band passes the whole box and the same destination base; only the range of rows
    // differs.
    return tessel_box_filter_rows_u8(from.plane, tl, br, p.radii[i], to.at(to.box.top), to.plane.stride,
                                     from.box.top + top, from.box.top + bottom);
  });
}

// Copies rows of one area into another of the same size, banded.
TesselError copy_area(const Area& from, const Area& to, const TesselBandRunner* runner) {
  const std::size_t w = static_cast<std::size_t>(from.box.width());
  return tessel_run_row_bands(runner, from.box.height(), 1, [&](std::int32_t top, std::int32_t bottom) {
    // The two areas must not overlap, as memcpy requires.
    for (std::int32_t i = top; i < bottom; ++i) std::memcpy(to.at(to.box.top + i), from.at(from.box.top + i), w);
    return TESSEL_OK;
  });
}

// A plane of the grown rectangle's size from the engine's allocator.
struct Temp {
  std::uint8_t* data = nullptr;
  TesselPlane plane{};
  Temp() = default;
  // On failure data stays null. Callers also test data to see whether a temporary was made at all.
  bool make(const Box& g) {
    // The size is multiplied as size_t, so a large box does not overflow 32 bits. Rows are packed,
    // with the stride equal to the width.
    data = static_cast<std::uint8_t*>(
        tessel_mem_alloc(static_cast<std::size_t>(g.height()) * static_cast<std::size_t>(g.width())));
    plane = TesselPlane{data, g.width(), g.height(), g.width()};
    return data != nullptr;
  }
  ~Temp() { tessel_mem_free(data); }
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;
  Area area() const { return Area{plane, Box{0, 0, plane.height, plane.width}}; }
};

// Blurs box p.g of `source` into out (an area of the same size, never
// overlapping the source), with `spare` (the same size) for box passes
// after the first. Bands read the source and the previous pass only.
TesselError blur_into(const GaussPlan& p, const Area& source, const Area& out, const Area* spare,
                      const TesselBandRunner* runner) {
  if (p.exact) {
    const std::size_t w = static_cast<std::size_t>(p.g.width());
    return tessel_run_row_bands(runner, p.g.height(), 1, [&](std::int32_t top, std::int32_t bottom) {
      // Each band needs its own ring and line, because exact_rows fills them starting from the
      // band's own first row.
      ExactRows work(w, p.n);
      if (!work.ok()) return TESSEL_ERROR_ALLOCATION_FAILED;
      // y counts in source rows, so the writer shifts it by the difference of the box tops. With a
      // source box at row 40 and an output box at row 0, row 43 lands in row 3.
      exact_rows(
          source.box, p.n, p.weights, [&](std::int32_t y) { return source.at(y); },
          [&](std::int32_t y) { return out.at(out.box.top + (y - source.box.top)); }, source.box.top + top,
          source.box.top + bottom, work.ring, work.line);
      return TESSEL_OK;
    });
  }
  // Pass i lands in out when count - 1 - i is even, so the last one does.
  const Area* prev = &source;
  // Three passes write out, spare, out; two write spare, out. The spare is used only when count is
  // above 1, and the source is read by pass 0 alone, which lets blur_in_place pass the plane as
  // both source and spare.
  for (std::int32_t i = 0; i < p.count; ++i) {
    const Area* to = ((p.count - 1 - i) & 1) == 0 ? &out : spare;
    const TesselError code = box_pass(p, i, *prev, *to, runner);
    if (code != TESSEL_OK) return code;
    prev = to;
  }
  return TESSEL_OK;
}

// Blurs box p.g of a plane where it stands.
TesselError blur_in_place(const GaussPlan& p, TesselPlane plane, const TesselBandRunner* runner) {
  const Area here{plane, p.g};
  // The band count matters: with several bands writing in place, one would overwrite rows that its
  // neighbour still needs for its window.
  if (p.exact && tessel_band_count(runner) == 1) {
    // One band may read ahead of its own writes: no copy at all.
    ExactRows work(static_cast<std::size_t>(p.g.width()), p.n);
    if (!work.ok()) return TESSEL_ERROR_ALLOCATION_FAILED;
    auto at = [&](std::int32_t y) { return here.at(y); };
    exact_rows(p.g, p.n, p.weights, at, at, p.g.top, p.g.bottom, work.ring, work.line);
    return TESSEL_OK;
  }
  Temp out;
  if (!out.make(p.g)) return TESSEL_ERROR_ALLOCATION_FAILED;
  const Area a = out.area();
  // The plane itself is the box passes' spare (the first pass reads it
  // before any pass writes it). An even number of passes ends in the plane.
  const bool ends_here = !p.exact && (p.count & 1) == 0;
  // Three box passes go plane to a, a to plane, plane to a, and then need the copy. Two go plane
  // to a and a to plane and need none. The exact kernel in several bands always goes through a and
  // the copy.
  TesselError code = blur_into(p, here, ends_here ? here : a, ends_here ? &a : &here, runner);
  if (code == TESSEL_OK && !ends_here) code = copy_area(a, here, runner);
  return code;
}

}  // namespace

// rect holds the top left and bottom right points and is both read and written: it comes back as
// the grown rectangle, the area the blur may change. It is updated before the blur runs, so it is
// grown even when an allocation then fails; the document form updates it only on success.
TesselError tessel_gaussian_filter_banded_u8(TesselPlane plane, TesselPoint* rect, std::int32_t radius,
                                             std::int32_t method, const TesselBandRunner* runner) {
  if (!tessel_core_plane_is_valid(&plane) || !rect || !tessel_core_rect_is_valid_for_plane(rect[0], rect[1], &plane) ||
      radius < 1) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box g = grow_in(box_of(rect[0], rect[1]), radius, plane.height, plane.width);
  rect[0] = tessel_point_make(g.top, g.left);
  rect[1] = tessel_point_make(g.bottom, g.right);
  GaussPlan p;
  if (plan_gaussian(g, radius, method, &p) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (g.empty() || p.nothing()) return TESSEL_OK;
  const TesselError code = blur_in_place(p, plane, runner);
  tessel_core_update_progress(1, 1);
  return code;
}

TesselError tessel_gaussian_filter_u8(TesselPlane plane, TesselPoint* rect, std::int32_t radius,
                                      std::int32_t method, std::int32_t progress) {
  (void)progress;
  return tessel_gaussian_filter_banded_u8(plane, rect, radius, method, nullptr);
}

TesselError tessel_image_document_apply_gaussian_filter_banded(TesselImageDocument* document, TesselPoint* rect,
                                                               std::int32_t radius, std::int32_t method,
                                                               const TesselBandRunner* runner) {
  if (!document || !rect || radius < 1 || document->depth != 8 || !tessel_image_document_valid_size(document)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::int32_t channels = document->channels;
  // All channels are checked before any work starts, so a missing array or a rectangle that does
  // not fit is reported with the document untouched.
  for (std::int32_t i = 0; i < channels; ++i) {
    const TesselVMArray* a = document->channel_arrays[i];
    if (!a || !a->data) return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselPlane view = tessel_vmarray_plane8(a);
    if (!tessel_core_rect_is_valid_for_plane(rect[0], rect[1], &view)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Every channel has the document's size, so the grown rectangle is the same
  // for all. Each channel is blurred straight from the document into a
  // temporary of the grown rectangle (the blur never reads outside it), and
  // the results go back only when every channel succeeded.
  const TesselPlane first = tessel_vmarray_plane8(document->channel_arrays[0]);
  const Box g = grow_in(box_of(rect[0], rect[1]), radius, first.height, first.width);
  const TesselPoint gtl = tessel_point_make(g.top, g.left), gbr = tessel_point_make(g.bottom, g.right);
  GaussPlan p;
  if (plan_gaussian(g, radius, method, &p) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  // This counts as a successful blur although no sample changes: the grown rectangle is reported,
  // and a non-empty one marks the document dirty.
  if (g.empty() || p.nothing()) {
    rect[0] = gtl;
    rect[1] = gbr;
    if (!g.empty()) document->dirty = 1;
    return TESSEL_OK;
  }
  Temp temps[TESSEL_MAX_CHANNELS];
  Temp spare;
  TesselError code = TESSEL_OK;
  // One spare serves all channels because they are blurred one after another. Only a chain of two
  // or more box passes needs it.
  if (!p.exact && p.count > 1 && !spare.make(g)) code = TESSEL_ERROR_ALLOCATION_FAILED;
  for (std::int32_t i = 0; i < channels && code == TESSEL_OK; ++i) {
    if (!temps[i].make(g)) {
      code = TESSEL_ERROR_ALLOCATION_FAILED;
      break;
    }
    // Without a spare, blur_into does not use this area, so the channel's own temporary merely
    // fills the argument.
    const Area s = spare.data ? spare.area() : temps[i].area();
    code = blur_into(p, Area{tessel_vmarray_plane8(document->channel_arrays[i]), g}, temps[i].area(), &s, runner);
  }
  for (std::int32_t i = 0; i < channels && code == TESSEL_OK; ++i) {
    code = copy_area(temps[i].area(), Area{tessel_vmarray_plane8(document->channel_arrays[i]), g}, runner);
  }
  if (code != TESSEL_OK) return code;
  document->dirty = 1;
  rect[0] = gtl;
  rect[1] = gbr;
  return TESSEL_OK;
}

TesselError tessel_image_document_apply_gaussian_filter(TesselImageDocument* document, TesselPoint* rect,
                                                        std::int32_t radius, std::int32_t method,
                                                        std::int32_t progress) {
  (void)progress;
  return tessel_image_document_apply_gaussian_filter_banded(document, rect, radius, method, nullptr);
}

// ===========================================================================
// Blurred copy, high pass and unsharp mask
// ===========================================================================

namespace {

// The blur of rect [top_left, bottom_right) of source, as the grown
// rectangle's blur gives it, into (0,0)-(H,W) of destination; then
// line(source row, destination row, width) on every row. Bands read only the
// source and the temporaries.
template <class Line>
TesselError blur_copy_then(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                           TesselPoint bottom_right, std::int32_t radius, const TesselBandRunner* runner,
                           Line&& line) {
  // The grown box g is blurred, not just b, so that samples near the rectangle's edge mix with
  // their real neighbours outside it. Only b is then taken from the result.
  const Box b = box_of(top_left, bottom_right);
  const Box g = grow_in(b, radius, source.height, source.width);
  GaussPlan p;
  if (plan_gaussian(g, radius, 0, &p) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::size_t w = static_cast<std::size_t>(b.width());
  Temp blurred;
  if (!p.nothing()) {
    if (!blurred.make(g)) return TESSEL_ERROR_ALLOCATION_FAILED;
    Temp spare;
    if (!p.exact && p.count > 1 && !spare.make(g)) return TESSEL_ERROR_ALLOCATION_FAILED;
    const Area s = spare.data ? spare.area() : blurred.area();
    const TesselError code = blur_into(p, Area{source, g}, blurred.area(), &s, runner);
    if (code != TESSEL_OK) return code;
  }
  return tessel_run_row_bands(runner, b.height(), 1, [&](std::int32_t top, std::int32_t bottom) {
    for (std::int32_t i = top; i < bottom; ++i) {
      const std::int32_t y = b.top + i;
      // No temporary means the plan had no effect, and the source row itself serves as the blur.
      // Otherwise the row is found by its offset inside g: with b.left = 10 and radius 5 the
      // margin is 3, g.left is 7 and the row starts at column 3.
      const std::uint8_t* from = blurred.data ? blurred.plane.data +
                                                    static_cast<std::ptrdiff_t>(y - g.top) * blurred.plane.stride +
                                                    (b.left - g.left)
                                              : crow(source, y) + b.left;
      std::memcpy(row(destination, i), from, w);
      // The copy has to come first: line finds the blur in the destination row and replaces it
      // there with the final result, reading the unblurred samples from the source.
      line(crow(source, y) + b.left, row(destination, i), b.width());
    }
    return TESSEL_OK;
  });
}

}  // namespace

TesselError tessel_gaussian_blur_copy_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                         TesselPoint bottom_right, std::int32_t radius) {
  if (radius < 1 || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // A line function that does nothing leaves the plain blur in the destination.
  return blur_copy_then(source, destination, top_left, bottom_right, radius, nullptr,
                        [](const std::uint8_t*, std::uint8_t*, std::int32_t) {});
}

// io holds the blur on entry and the result on return. Source 100 over blur 90 gives 138, equal
// values give 128, and 0 over 200 gives -72, clamped to 0.
void tessel_do_high_pass_line_u8(const std::uint8_t* source, std::uint8_t* io, std::int32_t width) {
  if (!source || !io) return;
  for (std::int32_t i = 0; i < width; ++i) io[i] = clamp_u8(static_cast<std::int32_t>(source[i]) - io[i] + 128);
}

// io holds the blur on entry. The result is the source plus `amount` percent of its difference
// from the blur; an amount outside 0..65535 leaves io as it was.
void tessel_do_unsharp_mask_line_u8(const std::uint8_t* source, std::uint8_t* io, std::int32_t amount,
                                    std::int32_t width) {
  if (!source || !io || static_cast<std::uint32_t>(amount) > 65535u) return;
  // Turns percent into a 16.16 factor, 100 becoming 65536. The division truncates before the
  // multiplication by 16, so 1 percent gives 40 * 16 = 640; another order of operations could
  // change output bytes.
  const std::int64_t f = (static_cast<std::int64_t>(amount) * 4096 / 100) * 16;
  if (f * 255 + 32768 <= INT32_MAX) {
    // Every product fits 32 bits (amounts up to 12 849 %): the same floor
    // shift on 32-bit lanes, which the compiler puts in vector registers.
    const std::int32_t f32 = static_cast<std::int32_t>(f);
    for (std::int32_t i = 0; i < width; ++i) {
      const std::int32_t s = source[i], b = io[i];
      // At 50 percent f32 is 32768. With s = 100 and b = 90 the sum is -327680 + 32768 = -294912,
      // which shifts down to -5, so v is 105.
      const std::int32_t v = s - ((f32 * (b - s) + 32768) >> 16);
      io[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    return;
  }
  // Larger amounts need 64-bit products: 65535 gives f = 42949008, and 255 times that is about 1.1
  // * 10^10.
  for (std::int32_t i = 0; i < width; ++i) {
    const std::int64_t s = source[i], b = io[i];
    io[i] = clamp_u8(s - tessel_core_asr_i64(f * (b - s) + 32768, 16));
  }
}

TesselError tessel_high_pass_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                              TesselPoint bottom_right, std::int32_t radius,
                                              const TesselBandRunner* runner) {
  if (radius < 1 || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return blur_copy_then(source, destination, top_left, bottom_right, radius, runner,
                        [](const std::uint8_t* s, std::uint8_t* io, std::int32_t w) {
                          tessel_do_high_pass_line_u8(s, io, w);
                        });
}

TesselError tessel_unsharp_mask_filter_banded_u8(TesselPlane source, TesselPlane destination,
                                                 TesselPoint top_left, TesselPoint bottom_right,
                                                 std::int32_t amount, std::int32_t radius,
                                                 const TesselBandRunner* runner) {
  // The amount has to be refused here, since the line function returns silently on a bad one and
  // the plain blur would be left as the output.
  if (static_cast<std::uint32_t>(amount) > 65535u || radius < 1 ||
      !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return blur_copy_then(source, destination, top_left, bottom_right, radius, runner,
                        [amount](const std::uint8_t* s, std::uint8_t* io, std::int32_t w) {
                          tessel_do_unsharp_mask_line_u8(s, io, amount, w);
                        });
}

TesselError tessel_high_pass_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                       TesselPoint bottom_right, std::int32_t radius) {
  return tessel_high_pass_filter_banded_u8(source, destination, top_left, bottom_right, radius, nullptr);
}

TesselError tessel_unsharp_mask_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                          TesselPoint bottom_right, std::int32_t amount, std::int32_t radius) {
  return tessel_unsharp_mask_filter_banded_u8(source, destination, top_left, bottom_right, amount, radius, nullptr);
}

TesselError tessel_image_document_apply_high_pass_filter(TesselImageDocument* document, TesselPoint top_left,
                                                         TesselPoint bottom_right, std::int32_t radius) {
  // High pass does not use the amount, but 0 gets it through the range check shared with unsharp
  // mask.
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
  // src keeps the document's coordinates while dst is a temporary of the rectangle's size, which
  // suits both filters because they write from (0,0). No band runner is passed on this path.
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return unsharp ? tessel_unsharp_mask_filter_u8(src, dst, top_left, bottom_right, amount, radius)
                   : tessel_high_pass_filter_u8(src, dst, top_left, bottom_right, radius);
  });
}
