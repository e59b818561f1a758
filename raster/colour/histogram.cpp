/*
 * Counts how often each level 0..255 occurs in a document and reduces one such histogram to mean,
 * deviation, median and percentile. A request is checked and turned into an area: the channel's
 * pending float if there is one, otherwise the selection or the whole document. Its rows are
 * counted, possibly in bands, into four sets of 256: composite, red, green, blue. Index counts are
 * then spread over the table's colours, and without luminosity a three-colour composite is summed
 * last. Counting only adds, so the 64-bit totals must be zero beforehand.
 */
#include "raster/colour/histogram.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "raster/colour/grey.h"
#include "raster/colour/byte_kernels.h"
#include "raster/document/alloc.h"
#include "raster/selection/float_state.h"

namespace {

bool plane_fits(const TesselVMArray* p, std::int32_t rows, std::int32_t width) {
  // The row count has to match exactly, while the rows may be wider than asked.
  return p && p->data && p->rows == rows && p->row_bytes >= width;
}

// The counting area: up to three planes read from (top, left), an optional
// coverage plane read from its own origin.
struct Area {
  // Only the first plane_count entries are set. Row 0 of the mask belongs to row top of the
  // planes, so top and left are never added to mask positions.
  const TesselVMArray* planes[3];
  int plane_count;
  std::int32_t top, left, rows, cols;
  const TesselVMArray* mask;
};

// Row counters in 32 bits, four interleaved copies per histogram so that runs
// of equal levels do not wait on one another's increments; they are added
// into the 64-bit set before they could overflow.
struct Counters {
  // Indexed by histogram, copy and level; histogram 0 also takes the counts when a single plane is
  // read.
  std::uint32_t c[4][4][256];
  // Pixels passed since the last flush, masked-out ones included, so no counter can be larger than
  // this.
  std::uint64_t pending = 0;
  void clear() {
    std::memset(c, 0, sizeof c);
    pending = 0;
  }
  void flush(std::int64_t* out) {
    for (int h = 0; h < 4; ++h) {
      for (int v = 0; v < 256; ++v) {
        // Widening the first term makes the whole sum run in 64 bits; four 32-bit copies added
        // together could wrap.
        out[h * 256 + v] += static_cast<std::int64_t>(c[h][0][v]) + c[h][1][v] + c[h][2][v] + c[h][3][v];
      }
    }
    clear();
  }
};

const std::uint8_t* row_of(const TesselVMArray* p, std::int32_t row) {
  return p->data + static_cast<std::size_t>(row) * static_cast<std::size_t>(p->row_stride);
}

// Counts rows [first, end) of the area into out.
void count_area(const Area& a, bool luminosity, const std::uint8_t* grey, std::int64_t* out, std::int32_t first,
                std::int32_t end) {
  Counters k;  // 16 KiB
  k.clear();
  // Rows of any width are cut into pieces of this many pixels, so the grey values fit a fixed
  // buffer on the stack.
  constexpr std::size_t kPiece = 2048;
  std::uint8_t lum[kPiece];
  const TesselByteKernels* kernels = tessel_byte_kernels();
  const std::size_t n = static_cast<std::size_t>(a.cols);
  for (std::int32_t i = first; i < end; ++i) {
    tessel_core_update_progress(i, a.rows);
    const std::uint8_t* m = a.mask ? row_of(a.mask, i) : nullptr;
    if (a.plane_count == 1) {
      const std::uint8_t* p = row_of(a.planes[0], a.top + i) + a.left;
      std::size_t j = 0;
      if (!m) {
        for (; j + 4 <= n; j += 4) {
          ++k.c[0][0][p[j]];
          ++k.c[0][1][p[j + 1]];
          ++k.c[0][2][p[j + 2]];
          ++k.c[0][3][p[j + 3]];
        }
      }
      // Takes the last n % 4 pixels of an unmasked row (j = 8 and 9 for 10 columns) and all pixels
      // of a masked one. Coverage of 128 or more counts as a whole pixel, less as none.
      for (; j < n; ++j) {
        if (!m || m[j] >= 128) ++k.c[0][j & 3][p[j]];
      }
    } else {
      const std::uint8_t* r = row_of(a.planes[0], a.top + i) + a.left;
      const std::uint8_t* g = row_of(a.planes[1], a.top + i) + a.left;
      const std::uint8_t* b = row_of(a.planes[2], a.top + i) + a.left;
      // The luminosity of a piece of the row is worked out first (in vector
      // form where the processor has one), then all four sets are counted.
      for (std::size_t c0 = 0; c0 < n; c0 += kPiece) {
        const std::size_t len = n - c0 < kPiece ? n - c0 : kPiece;
        const std::uint8_t* pr = r + c0;
        const std::uint8_t* pg = g + c0;
        const std::uint8_t* pb = b + c0;
        const std::uint8_t* pm = m ? m + c0 : nullptr;
        if (luminosity) kernels->monochrome(pr, grey, pg, grey + 256, pb, grey + 512, lum, len);
        std::size_t j = 0;
        if (!pm) {
          // Four pixels a step, each into its own copy of the counters.
          auto run = [&](auto with_grey) {
            auto count = [&](std::size_t x, int s) {
              ++k.c[1][s][pr[x]];
              ++k.c[2][s][pg[x]];
              ++k.c[3][s][pb[x]];
              // Settled at compile time for each form of run, so the loop over the pixels does not
              // test for luminosity.
              if constexpr (decltype(with_grey)::value) ++k.c[0][s][lum[x]];
            };
            for (; j + 4 <= len; j += 4) {
              count(j, 0);
              count(j + 1, 1);
              count(j + 2, 2);
              count(j + 3, 3);
            }
          };
          if (luminosity) {
            run(std::true_type{});
          } else {
            run(std::false_type{});
          }
        }
        for (; j < len; ++j) {
          if (pm && pm[j] < 128) continue;
          const std::size_t s = j & 3;
          ++k.c[1][s][pr[j]];
          ++k.c[2][s][pg[j]];
          ++k.c[3][s][pb[j]];
          if (luminosity) ++k.c[0][s][lum[j]];
        }
      }
    }
    k.pending += n;
    // One test a row is enough: fewer than 2^30 pixels are pending before a row and a row adds
    // fewer than 2^31, so a counter stays below 3 * 2^30 and cannot wrap at 2^32.
    if (k.pending >= (1u << 30)) k.flush(out);
  }
  k.flush(out);
}

// Counts the area in row bands, each into counters of its own, then adds
// them up: the sums are exact, so any cut gives the same histograms.
TesselError count_area_banded(const Area& a, bool luminosity, const std::uint8_t* grey, std::int64_t* out,
                              const TesselBandRunner* runner) {
  const std::size_t bands = tessel_band_count(runner);
  if (bands == 1) {
    count_area(a, luminosity, grey, out, 0, a.rows);
    return TESSEL_OK;
  }
  // Zeroed because count_area adds to what it is given. A block of 1024 counters for each band
  // lets the bands count without locking.
  auto* parts = static_cast<std::int64_t*>(tessel_mem_calloc(bands * TESSEL_HISTOGRAM_COUNTERS, sizeof(std::int64_t)));
  if (!parts) return TESSEL_ERROR_ALLOCATION_FAILED;
  std::atomic<std::size_t> next{0};
  const TesselError rc = tessel_run_row_bands(runner, a.rows, 1, [&](std::int32_t top, std::int32_t bottom) {
    // Each call takes the next free block, whichever rows it was handed. The blocks suffice as
    // long as the runner makes no more than bands calls.
    count_area(a, luminosity, grey, parts + next.fetch_add(1) * TESSEL_HISTOGRAM_COUNTERS, top, bottom);
    return TESSEL_OK;
  });
  // Runs after a failed band as well; the caller clears the totals when rc is not OK.
  for (std::size_t b = 0; b < bands; ++b)
    for (int v = 0; v < TESSEL_HISTOGRAM_COUNTERS; ++v) out[v] += parts[b * TESSEL_HISTOGRAM_COUNTERS + v];
  tessel_mem_free(parts);
  return rc;
}

}  // namespace

// Needs index counts in h[0..255] and zeros in the colour sets. Ten pixels of an index whose
// colour is (255, 0, 0) add 10 to h[511], h[512] and h[768]. Without luminosity the index counts
// stay in the composite, and the caller has to replace them.
void tessel_histograms_from_color_table(const TesselImageDocument* d, int use_luminosity, const std::uint8_t* grey,
                                        std::int64_t* h) {
  std::int64_t index[256];
  // Copied first because the composite, where the index counts sit, is itself rewritten below.
  std::memcpy(index, h, sizeof index);
  for (int i = 0; i < 256; ++i) {
    h[256 + d->color_table[0][i]] += index[i];
    h[512 + d->color_table[1][i]] += index[i];
    h[768 + d->color_table[2][i]] += index[i];
  }
  if (!use_luminosity) return;
  std::memset(h, 0, 256 * sizeof(std::int64_t));
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t v = static_cast<std::uint8_t>(grey[d->color_table[0][i]] + grey[256 + d->color_table[1][i]] +
                                                     grey[512 + d->color_table[2][i]]);
    h[v] += index[i];
  }
}

TesselError tessel_image_document_get_histograms(const TesselImageDocument* d, std::int32_t channel,
                                                 int use_luminosity, std::int64_t* h, std::int32_t count) {
  return tessel_image_document_get_histograms_banded(d, channel, use_luminosity, h, count, nullptr);
}

TesselError tessel_image_document_get_histograms_banded(const TesselImageDocument* d, std::int32_t channel,
                                                        int use_luminosity, std::int64_t* h, std::int32_t count,
                                                        const TesselBandRunner* runner) {
  if (!d || !h || count < TESSEL_HISTOGRAM_COUNTERS || !tessel_image_document_valid_size(d) || d->depth != 8) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  Area a{};
  if (channel == -1) {
    if (d->mode != TESSEL_MODE_RGB || d->channels < 3) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (int i = 0; i < 3; ++i) {
      if (!plane_fits(d->channel_arrays[i], d->rows, d->cols)) return TESSEL_ERROR_INVALID_ARGUMENT;
      a.planes[i] = d->channel_arrays[i];
    }
    a.plane_count = 3;
  } else {
    if (channel < 0 || channel >= d->channels || !plane_fits(d->channel_arrays[channel], d->rows, d->cols)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    a.planes[0] = d->channel_arrays[channel];
    a.plane_count = 1;
  }
  // A request refused above leaves the caller's counters as they were; from here on a failure
  // leaves them zero.
  std::memset(h, 0, TESSEL_HISTOGRAM_COUNTERS * sizeof(std::int64_t));
  std::uint8_t grey[768];
  tessel_init_gray_lut(grey);

  // The floating pixels are counted in place of the document's own. Their planes and mask start at
  // their own origin, hence top and left of 0, and the first plane sets the size that the others
  // must fit.
  if (tessel_image_document_float_command_matches_channel(d, channel)) {
    const TesselVMArray* f0 = d->float_planes[0];
    if (!tessel_image_document_has_float_data(d) || !f0 || !f0->data || f0->rows < 1 || f0->row_bytes < 1) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    if (d->float_mask && !plane_fits(d->float_mask, f0->rows, f0->row_bytes)) return TESSEL_ERROR_INVALID_ARGUMENT;
    a.planes[0] = f0;
    if (a.plane_count == 3) {
      for (int i = 1; i < 3; ++i) {
        if (!plane_fits(d->float_planes[i], f0->rows, f0->row_bytes)) return TESSEL_ERROR_INVALID_ARGUMENT;
        a.planes[i] = d->float_planes[i];
      }
    }
    a.top = 0;
    a.left = 0;
    a.rows = f0->rows;
    a.cols = f0->row_bytes;
    a.mask = d->float_mask;
  } else {
    TesselPoint tl = d->selection_top_left, br = d->selection_bottom_right;
    // An empty selection stands for the whole document.
    if (tessel_rect_is_empty(tl, br)) {
      tl = tessel_point_make(0, 0);
      br = tessel_point_make(d->rows, d->cols);
    }
    if (!tessel_rect_is_valid_for_document(tl, br, d) || tessel_rect_is_empty(tl, br)) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    a.top = tessel_point_v(tl);
    a.left = tessel_point_h(tl);
    a.rows = tessel_point_v(br) - a.top;
    a.cols = tessel_point_h(br) - a.left;
    a.mask = d->selection_mask;
    // The mask covers just the selection rectangle, so its row count must equal the height of the
    // selection, not of the document.
    if (a.mask && !plane_fits(a.mask, a.rows, a.cols)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }

  const TesselError counted = count_area_banded(a, use_luminosity != 0, grey, h, runner);
  if (counted != TESSEL_OK) {
    // Some bands may already have been added when another failed, so partial counts are wiped
    // here.
    std::memset(h, 0, TESSEL_HISTOGRAM_COUNTERS * sizeof(std::int64_t));
    return counted;
  }
  bool three = a.plane_count == 3;
  if (d->mode == TESSEL_MODE_INDEXED) {
    tessel_histograms_from_color_table(d, use_luminosity, grey, h);
    three = true;
  }
  if (three && !use_luminosity) {
    // Each pixel enters this composite three times: 100 counted pixels give a total of 300, where
    // the luminosity composite gives 100.
    for (int v = 0; v < 256; ++v) h[v] = h[256 + v] + h[512 + v] + h[768 + v];
  }
  tessel_core_update_progress(1, 1);
  return TESSEL_OK;
}

namespace {

// Halves go away from zero, 2.5 to 3 and -2.5 to -3; the cast alone would cut towards zero.
std::int32_t round_away(double v) { return static_cast<std::int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

// Figures that cannot be worked out stay 0 with their has_ flag 0. One pixel each at levels 10 and
// 13 gives mean 1150, variance 269 - 23 * 23 / 2 = 4.5, hence deviation 212, and median 10.
TesselError tessel_histogram_statistics(const std::int64_t* h, std::int32_t bins, std::uint32_t level,
                                        TesselHistogramStatistics* s) {
  if (!h || !s || bins != 256) return TESSEL_ERROR_INVALID_ARGUMENT;
  *s = TesselHistogramStatistics{};
  std::int64_t n = 0;
  double s1 = 0, s2 = 0;
  for (int i = 0; i < 256; ++i) {
    n += h[i];
    s1 += static_cast<double>(h[i]) * i;
    s2 += static_cast<double>(h[i]) * i * i;
  }
  s->pixel_count = n;
  if (n >= 1) {
    const double dn = static_cast<double>(n);
    s->mean_x100 = round_away(s1 / dn * 100);
    s->has_mean = 1;
    if (n != 1) {
      double variance = (s2 - s1 * s1 / dn) / (dn - 1);
      // Rounding in the subtraction can leave a tiny negative number, whose square root would not
      // be a number.
      if (variance < 0) variance = 0;
      s->std_dev_x100 = round_away(std::sqrt(variance) * 100);
      s->has_std_dev = 1;
    }
    // With an even count this picks the lower of the two middle pixels, without averaging.
    const std::int64_t half = (n + 1) / 2;
    std::int64_t run = 0;
    s->median = 255;
    for (int m = 0; m < 256; ++m) {
      run += h[m];
      if (run >= half) {
        s->median = m;
        break;
      }
    }
    s->has_median = 1;
  }
  // A level above 255 skips the figures that belong to a level. An empty histogram still reports a
  // level count of 0, but no percentile, since that would divide by zero.
  if (level <= 255) {
    s->level_count = h[level];
    s->has_level_count = 1;
    if (n != 0) {
      std::int64_t below = 0;
      for (std::uint32_t i = 0; i <= level; ++i) below += h[i];
      // The level itself is included: 3 of 8 pixels at or below it give 3750, that is 37.50 %.
      s->percentile_x100 = round_away(static_cast<double>(below) / static_cast<double>(n) * 10000);
      s->has_percentile = 1;
    }
  }
  return TESSEL_OK;
}
