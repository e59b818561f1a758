// Box filter, convolution, motion blur, median and minimum/maximum.
#include <cmath>
#include <limits>

#include "raster/document/plane_kernels.h"
#include "raster/filters/filter_framework.h"
#include "raster/filters/filter_kernels.h"
#include "raster/filters/filters_internal.h"

using namespace tessel_filters;

// ===========================================================================
// Box filter
// ===========================================================================

std::uint16_t* tessel_update_totals_u8(std::uint16_t* totals, const std::uint8_t* row, std::int32_t width,
                                       std::int32_t radius, int add) {
  // Adds a row to, or takes it from, width + 2 * radius column totals, repeating its first pixel
  // radius times on the left and its last on the right. With radius 1, the row 10 20 30 counts as
  // 10 10 20 30 30. At radius 127 a total covers 255 rows and reaches at most 255 * 255 = 65025,
  // which still fits 16 bits.
  if (!totals || !row || width < 1 || radius < 1) return totals;
  const std::size_t r = static_cast<std::size_t>(radius), w = static_cast<std::size_t>(width);
  const TesselFilterKernels* k = tessel_filter_kernels();
  const std::uint16_t first = row[0], last = row[w - 1];
  if (add) {
    for (std::size_t i = 0; i < r; ++i) totals[i] = static_cast<std::uint16_t>(totals[i] + first);
    k->add_row_u16(totals + r, row, w);
    for (std::size_t i = r + w; i < w + 2 * r; ++i) totals[i] = static_cast<std::uint16_t>(totals[i] + last);
  } else {
    // Mirrors the adding branch step by step, so taking a row out restores the totals to exactly
    // what they were before it went in.
    for (std::size_t i = 0; i < r; ++i) totals[i] = static_cast<std::uint16_t>(totals[i] - first);
    k->sub_row_u16(totals + r, row, w);
    for (std::size_t i = r + w; i < w + 2 * r; ++i) totals[i] = static_cast<std::uint16_t>(totals[i] - last);
  }
  return totals;
}

void tessel_do_box_filter_u8(const std::uint16_t* totals, std::uint8_t* out, std::int32_t radius,
                             std::int32_t width) {
  // Turns one row of column totals into averages over a square of 2 * radius + 1 pixels. The
  // totals already carry the repeated border pixels, so output x covers totals[x] to totals[x + 2
  // * radius] and needs no edge case.
  if (!totals || !out || radius < 1 || width < 1) return;
  const std::uint32_t d = static_cast<std::uint32_t>((2 * radius + 1) * (2 * radius + 1));
  // Division by d as a multiply: the sums stay below 2^24 and d below 2^16,
  // for which floor(n * (floor(2^40 / d) + 1) / 2^40) = floor(n / d) exactly.
  const std::uint64_t magic = (std::uint64_t{1} << 40) / d + 1;
  const std::size_t span = static_cast<std::size_t>(2 * radius);
  // Starting at half the divisor makes the division round to nearest, and it stays in the running
  // sum for the whole row. At radius 127 the sum peaks at 65025 * 255 + 32512 = 16613887, just
  // under 2^24.
  std::uint32_t acc = d / 2;
  // Loads all but the last column of the first window; the loop then adds the leading column,
  // writes, and drops the trailing one.
  for (std::size_t m = 0; m < span; ++m) acc += totals[m];
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    acc += totals[x + span];
    out[x] = static_cast<std::uint8_t>((acc * magic) >> 40);
    acc -= totals[x];
  }
}

TesselError tessel_box_filter_rows_u8(TesselPlane source, TesselPoint top_left, TesselPoint bottom_right,
                                      std::int32_t radius, std::uint8_t* out, std::ptrdiff_t out_stride,
                                      std::int32_t first_row, std::int32_t end_row) {
  // Averages rows first_row to end_row of the rectangle. Pixels outside the rectangle are not
  // read: its own border rows and columns are repeated instead. Totals and prefix sums belong to
  // this call alone, so several bands can run side by side on different rows.
  const Box b = box_of(top_left, bottom_right);
  if (b.empty() || first_row >= end_row) return TESSEL_OK;
  const std::size_t count = static_cast<std::size_t>(b.width()) + 2u * static_cast<std::size_t>(radius);
  // One block: the prefix sums of a row's totals (count + 1 values, from
  // which the vector kernel takes each window as a difference), then the
  // totals themselves.
  auto* block = static_cast<std::uint32_t*>(
      tessel_mem_calloc(count + 1 + (count + 1) / 2, sizeof(std::uint32_t)));
  if (!block) return TESSEL_ERROR_ALLOCATION_FAILED;
  std::uint32_t* prefix = block;
  // The 16-bit totals share the block behind the count + 1 prefix sums, two to a 32-bit word. With
  // width 3 and radius 1, count is 5: six words of prefix sums, then three words for the five
  // totals. Both parts rely on the zeroed allocation, since prefix[0] is not written and the
  // totals are only added to.
  auto* totals = reinterpret_cast<std::uint16_t*>(block + count + 1);
  const TesselFilterKernels* k = tessel_filter_kernels();
  const std::uint32_t d = static_cast<std::uint32_t>((2 * radius + 1) * (2 * radius + 1));
  const std::int32_t last = b.bottom - 1;
  // The totals are exact integer sums, so a band that starts part-way down
  // the rectangle primes them to the very values a whole pass would hold.
  for (std::int32_t j = -radius; j <= radius; ++j) {
    // Near the top the clamp adds the first row several times: starting there with radius 2, it
    // counts three times, for j = -2, -1 and 0.
    tessel_update_totals_u8(totals, crow(source, clampi(first_row + j, b.top, last)) + b.left, b.width(), radius, 1);
  }
  for (std::int32_t y = first_row; y < end_row; ++y) {
    std::uint32_t run = 0;
    for (std::size_t i = 0; i < count; ++i) {
      run += totals[i];
      prefix[i + 1] = run;
    }
    // `out` stands for the first pixel of the whole rectangle, not of the band, hence the offset
    // from b.top. The window sum for column x is prefix[x + 2 * radius + 1] - prefix[x].
    k->box_average(out + static_cast<std::ptrdiff_t>(y - b.top) * out_stride, prefix,
                   static_cast<std::size_t>(b.width()), static_cast<std::size_t>(2 * radius + 1), d);
    // Moves the window down a row: row y - radius leaves and y + radius + 1 enters. Both are
    // clamped as in the priming loop, so a repeated border row is taken out as often as it was
    // added. After the last row of the band there is nothing left to prepare.
    if (y + 1 < end_row) {
      tessel_update_totals_u8(totals, crow(source, clampi(y - radius, b.top, last)) + b.left, b.width(), radius, 0);
      tessel_update_totals_u8(totals, crow(source, clampi(y + radius + 1, b.top, last)) + b.left, b.width(), radius, 1);
    }
  }
  tessel_mem_free(block);
  return TESSEL_OK;
}

TesselError tessel_box_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                        TesselPoint bottom_right, std::int32_t radius,
                                        const TesselBandRunner* runner) {
  // Both planes must have the same size, as the result goes to the rectangle's own position in the
  // destination and not to its origin. They must not share a block, because rows above the current
  // one are read again when they leave the window. The limit of 127 keeps the column totals within
  // 16 bits.
  if (!tessel_core_plane_is_valid(&source) || !tessel_core_plane_is_valid(&destination) ||
      source.width != destination.width || source.height != destination.height ||
      !tessel_core_rect_is_valid_for_plane(top_left, bottom_right, &source) || radius < 1 || radius > 127 ||
      source.data == destination.data) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  if (b.empty()) return TESSEL_OK;
  std::uint8_t* out = row(destination, b.top) + b.left;
  // The bands count rows from the top of the rectangle, so b.top is added to get plane rows.
  const TesselError code = tessel_run_row_bands(runner, b.height(), 1, [&](std::int32_t top, std::int32_t bottom) {
    return tessel_box_filter_rows_u8(source, top_left, bottom_right, radius, out, destination.stride, b.top + top,
                                     b.top + bottom);
  });
  tessel_core_update_progress(1, 1);
  return code;
}

TesselError tessel_box_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                 TesselPoint bottom_right, std::int32_t radius, std::int32_t progress) {
  (void)progress;
  return tessel_box_filter_banded_u8(source, destination, top_left, bottom_right, radius, nullptr);
}

// ===========================================================================
// 8BCK kernel blocks
// ===========================================================================

TesselError tessel_convolve_kernel_read_8bck(const std::uint8_t* block, std::int64_t length, std::int16_t* values) {
  if (!block || !values) return TESSEL_ERROR_INVALID_ARGUMENT;
  // A block of the wrong length is reported as an I/O error, apart from null arguments; longer
  // blocks are refused too.
  if (length != TESSEL_8BCK_BYTES) return TESSEL_ERROR_IO;
  for (int i = 0; i < TESSEL_8BCK_VALUES; ++i) {
    // The values are stored high byte first. Going through an unsigned 16-bit number restores the
    // sign: the bytes FF FE give -2.
    values[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((block[2 * i] << 8) | block[2 * i + 1]));
  }
  return TESSEL_OK;
}

TesselError tessel_convolve_kernel_write_8bck(const std::int16_t* values, std::uint8_t* buffer,
                                              std::int64_t capacity, std::int64_t* written) {
  if (!values || !buffer || !written) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  // By now *written is 0, so a buffer that is too small reports that nothing was stored. A larger
  // one is accepted.
  if (capacity < TESSEL_8BCK_BYTES) return TESSEL_ERROR_IO;
  for (int i = 0; i < TESSEL_8BCK_VALUES; ++i) {
    // As an unsigned number the value splits cleanly into two bytes, high byte first, so -2 is
    // stored as FF FE.
    const auto u = static_cast<std::uint16_t>(values[i]);
    buffer[2 * i] = static_cast<std::uint8_t>(u >> 8);
    buffer[2 * i + 1] = static_cast<std::uint8_t>(u & 0xFF);
  }
  *written = TESSEL_8BCK_BYTES;
  return TESSEL_OK;
}

// ===========================================================================
// Convolution
// ===========================================================================

namespace {

// A zero divisor has to be refused because each weighted sum is divided by it. At least one entry
// is needed as well, or the column range in the convolution would have no smallest and largest
// offset. A negative divisor passes.
bool kernel_ok(const TesselKernel* k) { return k && k->entries && k->count > 0 && k->divisor != 0; }

}  // namespace

TesselError tessel_convolve_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                      TesselPoint bottom_right, const TesselKernel* kernel) {
  // Each output is the weighted sum of the samples at the entries' offsets, divided by the
  // divisor, shifted by the offset and clamped to a byte. Taps that fall outside the plane take
  // the nearest border pixel.
  if (!plane_filter_args_ok(source, destination, top_left, bottom_right) || !kernel_ok(kernel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const std::size_t n = static_cast<std::size_t>(kernel->count);
  // Working copy of the entries plus one clamped row pointer per entry.
  auto* work = static_cast<TesselKernelEntry*>(tessel_mem_alloc(n * sizeof(TesselKernelEntry)));
  auto* rows = static_cast<const std::uint8_t**>(tessel_mem_alloc(n * sizeof(const std::uint8_t*)));
  // Either allocation may have succeeded alone, so both are handed back before returning.
  if (!work || !rows) {
    tessel_mem_free(work);
    tessel_mem_free(rows);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  // Starting from the opposite extremes lets the first entry set both values.
  std::int32_t min_dh = std::numeric_limits<std::int32_t>::max(), max_dh = std::numeric_limits<std::int32_t>::min();
  for (std::size_t e = 0; e < n; ++e) {
    work[e] = kernel->entries[e];
    min_dh = work[e].dh < min_dh ? work[e].dh : min_dh;
    max_dh = work[e].dh > max_dh ? work[e].dh : max_dh;
  }
  const Box b = box_of(top_left, bottom_right);
  const std::int64_t divisor = kernel->divisor, offset = kernel->offset;
  const std::int32_t last_row = source.height - 1, last_col = source.width - 1;
  // Columns whose every tap lies inside the plane need no clamping.
  const std::int64_t in_lo = std::max<std::int64_t>(b.left, -static_cast<std::int64_t>(min_dh));
  // With a plane 10 wide and column offsets from -2 to 3, the interior is 2 to 7: at column 6 the
  // farthest tap reads column 9, the last one. The 64-bit arithmetic keeps extreme offsets from
  // overflowing, and the range may come out empty, in which case every column is clamped.
  const std::int64_t in_hi = std::min<std::int64_t>(b.right, static_cast<std::int64_t>(last_col) - max_dh + 1);
  for (std::int32_t i = 0; i < b.height(); ++i) {
    const std::int64_t y = b.top + i;
    for (std::size_t e = 0; e < n; ++e) {
      // The row of each tap is clamped once per output row, so the column loops have only the
      // horizontal position to care about.
      const std::int64_t r = std::clamp<std::int64_t>(y + work[e].dv, 0, last_row);
      rows[e] = crow(source, static_cast<std::int32_t>(r));
    }
    std::uint8_t* out = row(destination, i);
    for (std::int32_t x = b.left; x < b.right; ++x) {
      std::int64_t sum = 0;
      if (x >= in_lo && x < in_hi) {
        for (std::size_t e = 0; e < n; ++e) sum += static_cast<std::int64_t>(work[e].weight) * rows[e][x + work[e].dh];
      } else {
        for (std::size_t e = 0; e < n; ++e) {
          const std::int64_t c = std::clamp<std::int64_t>(static_cast<std::int64_t>(x) + work[e].dh, 0, last_col);
          sum += static_cast<std::int64_t>(work[e].weight) * rows[e][c];
        }
      }
      // Integer division cuts towards zero and comes before the offset: a sum of -7 with divisor 2
      // and offset 128 gives -3 + 128 = 125. The sum is 64 bits wide, so large weights do not wrap
      // at 32 bits.
      out[x - b.left] = clamp_u8(sum / divisor + offset);
    }
  }
  tessel_mem_free(work);
  tessel_mem_free(rows);
  return TESSEL_OK;
}

TesselError tessel_convolve_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                             TesselPoint bottom_right, const TesselKernel* kernel,
                                             const TesselBandRunner* runner) {
  if (!plane_filter_args_ok(source, destination, top_left, bottom_right) || !kernel_ok(kernel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // An output row depends only on the source and the kernel, and each call works on its own copy
  // of the entries, so the split into bands does not change the result.
  return run_row_local_bands(source, destination, top_left, bottom_right, runner,
                             [&](TesselPlane src, TesselPlane dst, TesselPoint tl, TesselPoint br) {
                               return tessel_convolve_filter_u8(src, dst, tl, br, kernel);
                             });
}

TesselError tessel_motion_blur_make_kernel(std::int32_t angle, std::int32_t distance, TesselKernelEntry** entries,
                                           TesselKernel* kernel) {
  // Builds the taps for a streak of the given length through the pixel. On success the caller owns
  // *entries and must free it with tessel_mem_free; kernel->entries points to the same list, so
  // the kernel is unusable after that. Clearing *entries first means a failed call leaves no stale
  // pointer behind.
  if (!entries || !kernel) return TESSEL_ERROR_INVALID_ARGUMENT;
  *entries = nullptr;
  if (angle < -90 || angle > 90 || distance < 1 || distance > 32) return TESSEL_ERROR_INVALID_ARGUMENT;
  // There are distance + 1 samples with at most four taps each, so 4 * distance + 4 entries are
  // enough and add needs no bounds check.
  const std::size_t room = 4u * static_cast<std::size_t>(distance) + 4u;
  auto* list = static_cast<TesselKernelEntry*>(tessel_mem_calloc(room, sizeof(TesselKernelEntry)));
  if (!list) return TESSEL_ERROR_ALLOCATION_FAILED;
  std::int32_t count = 0;
  std::int64_t total = 0;
  // Neighbouring samples often hit the same pixel. Their weights are merged so that each position
  // appears once in the list, while total counts every weight, merged or not.
  auto add = [&](std::int32_t dv, std::int32_t dh, std::int32_t w) {
    total += w;
    for (std::int32_t e = count; e-- > 0;) {
      if (list[e].dv == dv && list[e].dh == dh) {
        list[e].weight += w;
        return;
      }
    }
    list[count++] = TesselKernelEntry{dv, dh, w};
  };
  // Converts degrees to radians.
  const double theta = static_cast<double>(angle) / 57.295779513;
  const double sn = std::sin(theta), cs = std::cos(theta);
  for (std::int32_t j = 0; j <= distance; ++j) {
    // The samples lie one pixel apart and are centred on the pixel, so the blur does not shift the
    // image: distance 5 runs from -2.5 to 2.5.
    const double t = static_cast<double>(j) - static_cast<double>(distance) / 2.0;
    // Positions are rounded to eighths of a pixel so that all weights are whole numbers.
    const auto sv = static_cast<std::int32_t>(std::round(8.0 * t * sn));
    const auto sh = static_cast<std::int32_t>(std::round(8.0 * t * cs));
    // The shift rounds down and the mask gives the remaining eighths, also for negative positions:
    // -12 eighths is row -2 plus 4 eighths, which is -1.5.
    const std::int32_t rv = sv >> 3, fv = sv & 7, col = sh >> 3, fh = sh & 7;
    // Shares 64 units among the four pixels around the sample: fv = 4 and fh = 2 give 24, 8, 24
    // and 8. Zero weights are skipped below. The total, 64 per sample, becomes the divisor, so
    // flat areas keep their value. Angle 0 with distance 1 gives weights 32, 64 and 32 at columns
    // -1, 0 and 1, with divisor 128.
    add(rv, col, (8 - fv) * (8 - fh));
    if (fh != 0) add(rv, col + 1, (8 - fv) * fh);
    if (fv != 0) add(rv + 1, col, fv * (8 - fh));
    if (fv != 0 && fh != 0) add(rv + 1, col + 1, fv * fh);
  }
  if (total > std::numeric_limits<std::int32_t>::max()) {
    tessel_mem_free(list);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *entries = list;
  *kernel = TesselKernel{list, count, static_cast<std::int32_t>(total), 0};
  return TESSEL_OK;
}

TesselError tessel_motion_blur_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                         TesselPoint bottom_right, std::int32_t angle, std::int32_t distance) {
  TesselKernelEntry* entries = nullptr;
  TesselKernel kernel{};
  TesselError code = tessel_motion_blur_make_kernel(angle, distance, &entries, &kernel);
  // The kernel borrows the entry list, so the list may be freed only after the convolution has
  // returned.
  if (code == TESSEL_OK) code = tessel_convolve_filter_u8(source, destination, top_left, bottom_right, &kernel);
  tessel_mem_free(entries);
  return code;
}

TesselError tessel_image_document_apply_convolve_filter(TesselImageDocument* document, TesselPoint top_left,
                                                        TesselPoint bottom_right, const TesselKernel* kernel) {
  // Kernel and rectangle are checked before run_document_filter is entered.
  if (!kernel_ok(kernel) || !tessel_rect_is_valid_for_document(top_left, bottom_right, document)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return tessel_convolve_filter_u8(src, dst, top_left, bottom_right, kernel);
  });
}

TesselError tessel_image_document_apply_motion_blur_filter(TesselImageDocument* document, TesselPoint top_left,
                                                           TesselPoint bottom_right, std::int32_t angle,
                                                           std::int32_t distance) {
  // Checked first so that no kernel is built for a missing document.
  if (!document) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselKernelEntry* entries = nullptr;
  TesselKernel kernel{};
  TesselError code = tessel_motion_blur_make_kernel(angle, distance, &entries, &kernel);
  if (code == TESSEL_OK) code = tessel_image_document_apply_convolve_filter(document, top_left, bottom_right, &kernel);
  tessel_mem_free(entries);
  return code;
}

// ===========================================================================
// Median
// ===========================================================================

void tessel_do_median_filter_u8(const std::uint8_t* window, std::uint8_t* out, std::int32_t stride,
                                std::int32_t radius, std::int32_t width, std::int32_t window_rows,
                                std::int32_t lowest, std::int32_t highest) {
  // Slides a window along one row and writes the median of each position. `window` points to the
  // top row of the window at output column 0; columns lowest to highest, relative to it, may be
  // read, and lowest may be negative. With bad arguments `out` is left untouched.
  if (!window || !out || stride <= 0 || radius > 16 || radius < 0 || width <= 0 || window_rows <= 0 ||
      highest < lowest) {
    return;
  }
  std::uint32_t hist[256] = {};
  std::uint32_t n = 0;
  std::uint64_t sum = 0;
  // Adds a column to the histogram or takes it out, keeping the pixel count n and the sum in step.
  // Columns outside lowest..highest are skipped both ways, so the window shrinks at the borders
  // instead of repeating pixels, and the counts never go out of balance.
  auto column = [&](std::int32_t c, bool add) {
    if (c < lowest || c > highest) return;
    for (std::int32_t r = 0; r < window_rows; ++r) {
      const std::uint8_t v = window[static_cast<std::ptrdiff_t>(r) * stride + c];
      if (add) {
        ++hist[v];
        sum += v;
      } else {
        --hist[v];
        sum -= v;
      }
    }
    n = add ? n + static_cast<std::uint32_t>(window_rows) : n - static_cast<std::uint32_t>(window_rows);
  };
  // Loads the window for output 0; from then on each step changes only two columns.
  for (std::int32_t c = -radius; c <= radius; ++c) column(c, true);
  for (std::int32_t x = 0; x < width; ++x) {
    std::uint8_t result = 0;
    if (n >= 1) {
      // The rank to reach. For an odd count both scans below stop at the same value. For an even
      // count the upward scan gives the lower middle value and the downward scan the upper one: 1
      // 2 3 4 gives 2, while 201 202 203 204 gives 203.
      const std::uint32_t half = (n + 1) / 2;
      std::uint32_t seen = 0;
      // The mean decides from which end the histogram is scanned, so dark windows are searched
      // from 0 and bright ones from 255, which usually shortens the search. Because of even counts
      // the choice also affects the result, so it is part of the filter's output.
      if (sum < 128ull * n) {
        int v = 0;
        for (; v < 255; ++v) {
          seen += hist[v];
          if (seen >= half) break;
        }
        result = static_cast<std::uint8_t>(v);
      } else {
        int v = 255;
        for (; v > 0; --v) {
          seen += hist[v];
          if (seen >= half) break;
        }
        result = static_cast<std::uint8_t>(v);
      }
    }
    out[x] = result;
    // Done after the output is written: column x - radius leaves and x + radius + 1 enters, ready
    // for x + 1. The range check in `column` covers positions past the border.
    column(x - radius, false);
    column(x + radius + 1, true);
  }
}

TesselError tessel_median_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                    TesselPoint bottom_right, std::int32_t radius) {
  // The unsigned comparison rejects negative radii as well. Radius 0 is allowed and copies the
  // pixels, as the window then holds just one.
  if (static_cast<std::uint32_t>(radius) > 16u || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  for (std::int32_t i = 0; i < b.height(); ++i) {
    const std::int32_t y = b.top + i;
    // The window is cut at the top and bottom of the plane rather than filled with repeated rows:
    // with radius 2, row 0 uses rows 0 to 2, three in all.
    const std::int32_t first = y - radius > 0 ? y - radius : 0;
    const std::int32_t last = y + radius < source.height - 1 ? y + radius : source.height - 1;
    // Column 0 of the window is the rectangle's left edge, so the plane's columns run from -b.left
    // to source.width - 1 - b.left. In a plane 10 wide with the rectangle starting at 4 that is -4
    // to 5; pixels beside the rectangle thus count towards the median.
    tessel_do_median_filter_u8(crow(source, first) + b.left, row(destination, i), source.stride, radius, b.width(),
                               last - first + 1, -b.left, source.width - 1 - b.left);
  }
  return TESSEL_OK;
}

TesselError tessel_median_filter_banded_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                           TesselPoint bottom_right, std::int32_t radius,
                                           const TesselBandRunner* runner) {
  if (static_cast<std::uint32_t>(radius) > 16u || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The histogram is built afresh for each row, so no state passes between rows and a band may
  // start anywhere.
  return run_row_local_bands(source, destination, top_left, bottom_right, runner,
                             [&](TesselPlane src, TesselPlane dst, TesselPoint tl, TesselPoint br) {
                               return tessel_median_filter_u8(src, dst, tl, br, radius);
                             });
}

TesselError tessel_image_document_apply_median_filter_banded(TesselImageDocument* document, TesselPoint top_left,
                                                             TesselPoint bottom_right, std::int32_t radius,
                                                             const TesselBandRunner* runner) {
  // Tested here so that a bad radius is refused before run_document_filter is entered.
  if (static_cast<std::uint32_t>(radius) > 16u) return TESSEL_ERROR_INVALID_ARGUMENT;
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return tessel_median_filter_banded_u8(src, dst, top_left, bottom_right, radius, runner);
  });
}

TesselError tessel_image_document_apply_median_filter(TesselImageDocument* document, TesselPoint top_left,
                                                      TesselPoint bottom_right, std::int32_t radius) {
  return tessel_image_document_apply_median_filter_banded(document, top_left, bottom_right, radius, nullptr);
}

// ===========================================================================
// Minimum and maximum
// ===========================================================================

namespace {

// out[i] = max/min(p0[i], p1[i], p2[i]) through the vector plane kernels.
void three_way(std::uint8_t* out, const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
               std::size_t n, int max) {
  // Copies p0 and then folds p1 and p2 into it. As `out` is overwritten first, p1 and p2 must not
  // overlap it.
  const TesselPlaneKernels* k = tessel_plane_kernels();
  k->move(out, p0, n);
  if (max) {
    k->max_into(out, p1, n);
    k->max_into(out, p2, n);
  } else {
    k->min_into(out, p1, n);
    k->min_into(out, p2, n);
  }
}

inline std::uint8_t pick(std::uint8_t a, std::uint8_t b, int max) { return max ? (a > b ? a : b) : (a < b ? a : b); }

}  // namespace

void tessel_min_or_max_row_u8(const std::uint8_t* src, std::uint8_t* out, std::int32_t width, int max) {
  // Each output is the extreme of a pixel and its left and right neighbours. `src` and `out` must
  // be separate buffers, because three_way writes `out` before it has read all of `src`.
  if (!src || !out || width <= 0) return;
  if (width == 1) {
    out[0] = src[0];
    return;
  }
  // The two end pixels have one neighbour each; missing ones are left out. For the maximum, 3 9 1
  // 4 becomes 9 9 9 4.
  out[0] = pick(src[0], src[1], max);
  if (width > 2) three_way(out + 1, src, src + 1, src + 2, static_cast<std::size_t>(width - 2), max);
  out[width - 1] = pick(src[width - 2], src[width - 1], max);
}

void tessel_min_or_max_rows_u8(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                               std::uint8_t* out, std::int32_t width, int max) {
  if (!a || !b || !c || !out || width <= 0) return;
  three_way(out, a, b, c, static_cast<std::size_t>(width), max);
}

TesselError tessel_min_or_max_pass_u8(TesselPlane source, TesselPlane destination, TesselPoint source_top_left,
                                      TesselPoint source_bottom_right, TesselPoint destination_top_left,
                                      TesselPoint destination_bottom_right, int max, int square) {
  // One pass of a 3x3 minimum or maximum, over the full square or over a cross of the centre and
  // its four side neighbours. The vertical extreme of each column is taken first and then combined
  // with the columns to the left and right.
  if (!tessel_core_plane_is_valid(&source) || !tessel_core_plane_is_valid(&destination) ||
      !tessel_core_rect_is_valid_for_plane(source_top_left, source_bottom_right, &source) ||
      !tessel_core_rect_is_valid_for_plane(destination_top_left, destination_bottom_right, &destination)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box s = box_of(source_top_left, source_bottom_right), d = box_of(destination_top_left, destination_bottom_right);
  // The rectangles must be non-empty and equal in size, and the planes must not share a block: row
  // y - 1 of the source is still needed after output row y - 1 has been written.
  if (s.empty() || s.height() != d.height() || s.width() != d.width() || source.data == destination.data) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The source rectangle plus a margin of one pixel, cut at the plane borders. Pixels just outside
  // the rectangle therefore take part wherever they exist.
  const Box band{s.top > 0 ? s.top - 1 : 0, s.left > 0 ? s.left - 1 : 0,
                 s.bottom < source.height ? s.bottom + 1 : source.height,
                 s.right < source.width ? s.right + 1 : source.width};
  const std::size_t bw = static_cast<std::size_t>(band.width());
  auto* vert = static_cast<std::uint8_t*>(tessel_mem_alloc(bw));
  if (!vert) return TESSEL_ERROR_ALLOCATION_FAILED;
  const std::int32_t W = s.width();
  const std::int32_t off = s.left - band.left;  // column of the first output inside the band (0 or 1)
  for (std::int32_t i = 0; i < s.height(); ++i) {
    const std::int32_t y = s.top + i;
    // At a plane border the clamp repeats the border row. A repeated value cannot change a minimum
    // or maximum, so this equals leaving the missing row out.
    const std::uint8_t* ra = crow(source, clampi(y - 1, band.top, band.bottom - 1)) + band.left;
    const std::uint8_t* rc = crow(source, y) + band.left;
    const std::uint8_t* rb = crow(source, clampi(y + 1, band.top, band.bottom - 1)) + band.left;
    // vert holds the extreme of the three rows for every column of the band, margin included,
    // since the horizontal step reads one column to either side.
    three_way(vert, ra, rc, rb, bw, max);
    // For the square the horizontal neighbours come from the column maxima,
    // for the cross from the centre row.
    const std::uint8_t* h = square ? vert : rc;
    std::uint8_t* out = row(destination, d.top + i) + d.left;
    // Scalar form for outputs at the plane border: a neighbour outside the band is replaced by the
    // border column itself.
    auto at = [&](std::int32_t j) {
      const std::int32_t x = off + j;
      const std::int32_t xl = x > 0 ? x - 1 : 0, xr = x + 1 < band.width() ? x + 1 : band.width() - 1;
      out[j] = pick(pick(vert[x], h[xl], max), h[xr], max);
    };
    // Outputs whose both neighbours lie inside the band go through the vector
    // kernels; at most the first and the last need clamping.
    std::int32_t j0 = off >= 1 ? 0 : 1;
    // The last output needs the clamp only when the rectangle touches the right plane border.
    // Columns 3 to 6 in a plane 10 wide give off 1, W 3 and a band of 5, so all three go to the
    // kernels; columns 0 to 10 leave outputs 0 and 9 to `at`.
    std::int32_t j1 = off + W + 1 <= band.width() ? W : W - 1;
    // For a plane one pixel wide j0 is 1 and j1 is 0; raising j1 keeps the range empty instead of
    // negative, and the loop above the kernels handles the single output.
    if (j1 < j0) j1 = j0;
    for (std::int32_t j = 0; j < j0 && j < W; ++j) at(j);
    if (j1 > j0) {
      const TesselPlaneKernels* k = tessel_plane_kernels();
      const std::size_t n = static_cast<std::size_t>(j1 - j0);
      // Begins with the vertical extreme, then folds in the left and right neighbours from h, the
      // same values that `at` combines.
      k->move(out + j0, vert + off + j0, n);
      if (max) {
        k->max_into(out + j0, h + off + j0 - 1, n);
        k->max_into(out + j0, h + off + j0 + 1, n);
      } else {
        k->min_into(out + j0, h + off + j0 - 1, n);
        k->min_into(out + j0, h + off + j0 + 1, n);
      }
    }
    for (std::int32_t j = j1 > j0 ? j1 : j0; j < W; ++j) at(j);
  }
  tessel_mem_free(vert);
  return TESSEL_OK;
}

TesselError tessel_min_or_max_filter_u8(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                        TesselPoint bottom_right, std::int32_t passes, int max, int rounded) {
  // Each pass extends the reach by one pixel, so `passes` acts as the radius. The result starts at
  // row 0, column 0 of the destination.
  if (passes < 0 || !plane_filter_args_ok(source, destination, top_left, bottom_right)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  const TesselPoint origin = tessel_point_make(0, 0), size = tessel_point_make(b.height(), b.width());
  // Zero passes still have to fill the destination, so the rectangle is copied unchanged.
  if (passes == 0) return tessel_plane_copy_rect(source, destination, top_left, bottom_right, origin, size);
  // Only this pass reads the source, where neighbours outside the rectangle count; each later one
  // works on the result the previous pass left in the destination. It uses the square whatever
  // `rounded` says.
  TesselError code = tessel_min_or_max_pass_u8(source, destination, top_left, bottom_right, origin, size, max, 1);
  if (code != TESSEL_OK) return code;
  for (std::int32_t k = 2; k <= passes; ++k) {
    TesselVMArray* temp = nullptr;
    // A pass cannot run in place, so each further one writes to a temporary plane that is then
    // copied back.
    code = tessel_vmarray_create(b.height(), b.width(), 1, &temp);
    if (code != TESSEL_OK) return code;
    // Without rounding every pass uses the square. With it, odd passes use the square and even
    // ones the cross, which trims the corners: after two passes of the maximum a single bright
    // pixel covers a 5x5 block without its four corners, 21 pixels.
    const int square = (rounded & 1) == 0 || (k & 1) == 1;
    code = tessel_min_or_max_pass_u8(destination, plane_of(temp), origin, size, origin, size, max, square);
    if (code == TESSEL_OK) code = tessel_plane_copy_rect(plane_of(temp), destination, origin, size, origin, size);
    // Freed before the error check so that a failed pass or copy does not leak it.
    tessel_vmarray_free(temp);
    if (code != TESSEL_OK) return code;
  }
  return TESSEL_OK;
}

TesselError tessel_image_document_apply_min_or_max_filter(TesselImageDocument* document, TesselPoint top_left,
                                                          TesselPoint bottom_right, std::int32_t passes, int max,
                                                          int rounded) {
  // Negative counts are refused before run_document_filter is entered; zero goes through and
  // leaves the pixels as they are.
  if (passes < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  return run_document_filter(document, top_left, bottom_right, [&](TesselPlane src, TesselPlane dst, std::int32_t) {
    return tessel_min_or_max_filter_u8(src, dst, top_left, bottom_right, passes, max, rounded);
  });
}
