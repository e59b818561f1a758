// The banded raster filters and geometry give the bytes of one band at every
// thread count, for every row width from 1 to 67 (the vector kernels' tails)
// and heights that leave bands thinner than the kernels' reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "photodoc/raster_bands.h"
#include "raster/colour/histogram.h"
#include "raster/document/alloc.h"
#include "raster/document/image_document.h"
#include "raster/document/resample.h"
#include "raster/document/rotate.h"
#include "raster/document/vmarray.h"
#include "raster/filters/filter_framework.h"
#include "raster/filters/gaussian.h"
#include "util/serial_queue.h"

namespace raster_bands_test {

using Bytes = std::vector<std::uint8_t>;

// Owns one 8-bit test array. The content depends only on rows, cols and seed, so two runs of a
// case that build the same Plane start from identical bytes, and a difference in the results can
// only come from the filtering.
struct Plane {
  TesselVMArray* a = nullptr;
  Plane(std::int32_t rows, std::int32_t cols, std::uint32_t seed) {
    if (tessel_vmarray_create(rows, cols, 1, &a) != TESSEL_OK) return;
    // The sum is cut to eight bits, which is what makes the edges: leaving the noise aside, column
    // 0 climbs by 7 a row to 252 at row 36, then wraps to 3 at row 37.
    std::mt19937 rng(seed);
    // Smooth ramps with noise: flat runs for the median, edges for the rest.
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t c = 0; c < cols; ++c)
        a->data[static_cast<std::ptrdiff_t>(r) * a->row_stride + c] =
            static_cast<std::uint8_t>((r * 7 + c * 3) + (rng() % 64));
  }
  explicit Plane(TesselVMArray* made) : a(made) {}
  ~Plane() { tessel_vmarray_free(a); }
  // The destructor frees the array, so a copy would free it a second time.
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  TesselPlane view() const { return tessel_vmarray_plane8(a); }
  // Packs the rows without the gap between row_bytes and row_stride. Whatever lies in that gap is
  // no part of the image and must not decide a comparison.
  Bytes bytes() const {
    Bytes out;
    for (std::int32_t r = 0; r < a->rows; ++r) {
      const std::uint8_t* p = a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride;
      out.insert(out.end(), p, p + a->row_bytes);
    }
    return out;
  }
};

TesselPoint pt(std::int32_t v, std::int32_t h) { return tessel_point_make(v, h); }

// The rectangle the filters work on: inset from the plane where it has room,
// so rows and columns outside it show whether a kernel writes past it.
struct Inset {
  std::int32_t top, left, bottom, right;
  // The right edge stays flush with the plane, so kernels also meet a border there. For h = 10 and
  // w = 20 the rectangle is rows 2 to 8 and columns 2 to 19. Small sizes lose the inset (h = 1
  // gives top 0, bottom 1; w below 7 gives left 0), and the rectangle is never empty for sizes of
  // at least 1.
  Inset(std::int32_t h, std::int32_t w) : top(h / 5), left(w / 7), bottom(h - h / 6), right(w) {}
  TesselPoint tl() const { return pt(top, left); }
  TesselPoint br() const { return pt(bottom, right); }
};

using Run = std::function<Bytes(std::int32_t w, std::int32_t h, const TesselBandRunner* bands)>;

struct Case {
  std::string name;
  Run run;
};

// The radius is in tenths, as the case names show (15 is r1.5). The filter overwrites its input,
// so the returned Run builds a new plane on each call, and it returns the whole plane so that
// pixels outside the rectangle are compared too.
Run gaussian_in_place(std::int32_t radius, std::int32_t method) {
  return [=](std::int32_t w, std::int32_t h, const TesselBandRunner* bands) {
    Plane p(h, w, static_cast<std::uint32_t>(w * 131 + h));
    const Inset in(h, w);
    TesselPoint rect[2] = {in.tl(), in.br()};
    // EXPECT rather than ASSERT, here and in the other runs: the fatal form returns without a
    // value, which a function returning Bytes cannot do.
    EXPECT_EQ(TESSEL_OK, tessel_gaussian_filter_banded_u8(p.view(), rect, radius, method, bands));
    return p.bytes();
  };
}

// A filter from a source plane into an H x W destination.
using PlaneFilter = std::function<TesselError(TesselPlane src, TesselPlane dst, TesselPoint tl, TesselPoint br,
                                              const TesselBandRunner* bands)>;

// The destination has the size of the rectangle, not of the source: a 10 x 20 plane gives 7 rows
// of 18. It starts with the same noise in each run, so a pixel that one band writes and a split
// run misses shows up as a difference, unless the noise happens to equal the result.
Run into_destination(PlaneFilter f) {
  return [f](std::int32_t w, std::int32_t h, const TesselBandRunner* bands) {
    Plane src(h, w, static_cast<std::uint32_t>(w * 17 + h * 3));
    const Inset in(h, w);
    Plane dst(in.bottom - in.top, in.right - in.left, 9);
    EXPECT_EQ(TESSEL_OK, f(src.view(), dst.view(), in.tl(), in.br(), bands));
    return dst.bytes();
  };
}

// An RGB document whose channels each get their own content.
struct Doc {
  TesselImageDocument* d = nullptr;
  Doc(std::int32_t h, std::int32_t w) {
    if (tessel_image_document_create(h, w, 8, 3, TESSEL_MODE_RGB, &d) != TESSEL_OK) return;
    for (std::int32_t c = 0; c < 3; ++c) {
      // The seed differs by 1000 from channel to channel, so a channel filtered from another one's
      // data would not pass unnoticed. Rows are copied one at a time because the two arrays each
      // have their own stride.
      Plane fill(h, w, static_cast<std::uint32_t>(c * 1000 + w * 7 + h));
      const TesselPlane to = tessel_vmarray_plane8(d->channel_arrays[c]);
      for (std::int32_t r = 0; r < h; ++r)
        std::memcpy(to.data + static_cast<std::ptrdiff_t>(r) * to.stride,
                    fill.a->data + static_cast<std::ptrdiff_t>(r) * fill.a->row_stride, static_cast<std::size_t>(w));
    }
  }
  ~Doc() { tessel_image_document_free(d); }
  // Channels follow one another, each row cut to its visible width.
  Bytes bytes() const {
    Bytes out;
    for (std::int32_t c = 0; c < 3; ++c) {
      const TesselPlane v = tessel_vmarray_plane8(d->channel_arrays[c]);
      for (std::int32_t r = 0; r < v.height; ++r)
        out.insert(out.end(), v.data + static_cast<std::ptrdiff_t>(r) * v.stride,
                   v.data + static_cast<std::ptrdiff_t>(r) * v.stride + v.width);
    }
    return out;
  }
};

Run document(std::function<TesselError(TesselImageDocument*, const Inset&, const TesselBandRunner*)> f) {
  return [f](std::int32_t w, std::int32_t h, const TesselBandRunner* bands) {
    Doc doc(h, w);
    EXPECT_EQ(TESSEL_OK, f(doc.d, Inset(h, w), bands));
    return doc.bytes();
  };
}

// The four histograms of an RGB document, as bytes; with a selection mask
// when `masked`.
Run histograms(bool luminosity, bool masked) {
  // The mask covers only the selection rectangle, so its dimensions have to match the two corner
  // points set with it. Its values take in zero, full and partial coverage: row 3, column 2 holds
  // 93 + 34 = 127, and row 9, column 1 holds 296 & 255 = 40.
  return [=](std::int32_t w, std::int32_t h, const TesselBandRunner* bands) {
    Doc doc(h, w);
    if (masked) {
      const Inset in(h, w);
      TesselVMArray* mask = nullptr;
      EXPECT_EQ(TESSEL_OK, tessel_vmarray_create(in.bottom - in.top, in.right - in.left, 1, &mask));
      for (std::int32_t r = 0; r < mask->rows; ++r)
        for (std::int32_t c = 0; c < mask->row_bytes; ++c)
          mask->data[static_cast<std::ptrdiff_t>(r) * mask->row_stride + c] = static_cast<std::uint8_t>((r * 31 + c * 17) & 255);
      // From here the document holds the mask, and the test makes no free call of its own for it.
      doc.d->selection_mask = mask;
      doc.d->selection_top_left = in.tl();
      doc.d->selection_bottom_right = in.br();
    }
    std::vector<std::int64_t> counts(TESSEL_HISTOGRAM_COUNTERS);
    EXPECT_EQ(TESSEL_OK, tessel_image_document_get_histograms_banded(doc.d, -1, luminosity ? 1 : 0, counts.data(),
                                                                     TESSEL_HISTOGRAM_COUNTERS, bands));
    // Viewing the counters as bytes lets histograms share the Run type with the image filters. The
    // byte order of the machine doesn't matter, since both sides of the comparison come from the
    // same process.
    const auto* p = reinterpret_cast<const std::uint8_t*>(counts.data());
    return Bytes(p, p + counts.size() * sizeof(std::int64_t));
  };
}

Run resized(std::int32_t num, std::int32_t den, std::int32_t method) {
  return [=](std::int32_t w, std::int32_t h, const TesselBandRunner* bands) {
    Plane src(h, w, static_cast<std::uint32_t>(w + h * 5));
    // Multiplying before dividing keeps the ratio: 7 * 2 / 5 is 2, while 2 / 5 alone would be 0.
    // The lower limit of 1 is for tiny planes, such as a width of 2 at one third, which would
    // otherwise come out empty.
    Plane dst(std::max(1, h * num / den), std::max(1, w * num / den), 1);
    EXPECT_EQ(TESSEL_OK, tessel_vmarray_resize_banded_u8(src.a, dst.a, method, bands));
    return dst.bytes();
  };
}

// The angle is in tenths of a degree, as the case names show (170 is 17 degrees). The library
// itself gives the size of the destination, which has to be known before the plane can be made.
Run rotated(std::int32_t angle, std::int32_t background) {
  return [=](std::int32_t w, std::int32_t h, const TesselBandRunner* bands) {
    Plane src(h, w, static_cast<std::uint32_t>(w * 3 + h));
    std::int32_t rows = 0, cols = 0;
    EXPECT_EQ(TESSEL_OK, tessel_rotate_compute_size(h, w, angle, &rows, &cols));
    Plane dst(rows, cols, 2);
    EXPECT_EQ(TESSEL_OK, tessel_vmarray_rotate_banded_u8(src.a, dst.a, angle, TESSEL_RESIZE_BICUBIC, background, bands));
    return dst.bytes();
  };
}

std::vector<Case> cases() {
  // Static because the convolve case keeps using &kernel after cases() has returned; a local
  // kernel would be gone by then. The count doubles as the flag for the first call.
  static TesselKernelEntry entries[25];
  static TesselKernel kernel{};
  if (kernel.count == 0) {
    std::mt19937 rng(5);
    // The two offsets each run from -2 to 2: i = 7 gives -1 and 0. The weight lies between -3 and
    // 7, and the cast comes before the subtraction because unsigned arithmetic would wrap instead
    // of going negative.
    for (int i = 0; i < 25; ++i) entries[i] = {i / 5 - 2, i % 5 - 2, static_cast<std::int32_t>(rng() % 11) - 3};
    kernel = TesselKernel{entries, 25, 7, 3};
  }
  // Only trace contour gets options; the other filter ids are called with a null pointer. The
  // options live on the stack, which is enough because they are used within this one call.
  auto three = [](std::int32_t id) {
    return into_destination([id](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br, const TesselBandRunner* b) {
      const TesselContourOptions contour{128, 1};
      return tessel_3by3_filter_banded_u8(s, d, tl, br, id, id == TESSEL_FILTER_TRACE_CONTOUR ? &contour : nullptr, b);
    });
  };
  return {
      {"gaussian exact r1.5", gaussian_in_place(15, 0)},
      {"gaussian exact r2", gaussian_in_place(20, 0)},
      {"gaussian boxes r3.5", gaussian_in_place(35, 0)},
      {"gaussian boxes r12 three passes", gaussian_in_place(120, 1)},
      {"gaussian boxes r25", gaussian_in_place(250, 0)},
      {"document gaussian exact", document([](TesselImageDocument* d, const Inset& in, const TesselBandRunner* b) {
         TesselPoint rect[2] = {in.tl(), in.br()};
         return tessel_image_document_apply_gaussian_filter_banded(d, rect, 18, 0, b);
       })},
      {"document gaussian boxes", document([](TesselImageDocument* d, const Inset& in, const TesselBandRunner* b) {
         TesselPoint rect[2] = {in.tl(), in.br()};
         return tessel_image_document_apply_gaussian_filter_banded(d, rect, 100, 0, b);
       })},
      {"unsharp exact", into_destination([](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br,
                                            const TesselBandRunner* b) {
         return tessel_unsharp_mask_filter_banded_u8(s, d, tl, br, 180, 12, b);
       })},
      {"unsharp boxes", into_destination([](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br,
                                            const TesselBandRunner* b) {
         return tessel_unsharp_mask_filter_banded_u8(s, d, tl, br, 90, 80, b);
       })},
      {"high pass", into_destination([](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br,
                                        const TesselBandRunner* b) {
         return tessel_high_pass_filter_banded_u8(s, d, tl, br, 25, b);
       })},
      {"box r4", [](std::int32_t w, std::int32_t h, const TesselBandRunner* b) {
         // Unlike into_destination, the destination here is as large as the source, so the bytes
         // around the rectangle are compared as well.
         Plane s(h, w, 77), d(h, w, 78);
         const Inset in(h, w);
         EXPECT_EQ(TESSEL_OK, tessel_box_filter_banded_u8(s.view(), d.view(), in.tl(), in.br(), 4, b));
         return d.bytes();
       }},
      {"median r1", into_destination([](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br,
                                        const TesselBandRunner* b) {
         return tessel_median_filter_banded_u8(s, d, tl, br, 1, b);
       })},
      {"median r4", into_destination([](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br,
                                        const TesselBandRunner* b) {
         return tessel_median_filter_banded_u8(s, d, tl, br, 4, b);
       })},
      {"document median", document([](TesselImageDocument* d, const Inset& in, const TesselBandRunner* b) {
         return tessel_image_document_apply_median_filter_banded(d, in.tl(), in.br(), 2, b);
       })},
      {"convolve 5x5", into_destination([](TesselPlane s, TesselPlane d, TesselPoint tl, TesselPoint br,
                                           const TesselBandRunner* b) {
         return tessel_convolve_filter_banded_u8(s, d, tl, br, &kernel, b);
       })},
      {"blur more", three(TESSEL_FILTER_BLUR_MORE)},
      {"sharpen more", three(TESSEL_FILTER_SHARPEN_MORE)},
      {"find edges", three(TESSEL_FILTER_FIND_EDGES)},
      {"despeckle", three(TESSEL_FILTER_DESPECKLE)},
      {"trace contour", three(TESSEL_FILTER_TRACE_CONTOUR)},
      {"histograms with luminosity", histograms(true, false)},
      {"histograms summed", histograms(false, false)},
      {"histograms of a masked selection", histograms(true, true)},
      {"resize bicubic half", resized(1, 2, TESSEL_RESIZE_BICUBIC)},
      {"resize bicubic double", resized(2, 1, TESSEL_RESIZE_BICUBIC)},
      {"resize bilinear third", resized(1, 3, TESSEL_RESIZE_BILINEAR)},
      {"resize nearest two fifths", resized(2, 5, TESSEL_RESIZE_NEAREST)},
      {"rotate 17 degrees", rotated(170, 255)},
      {"rotate -62 degrees edge pixels", rotated(-620, -1)},
      {"rotate 135 degrees", rotated(1350, 0)},
  };
}

// The pools are shared by the whole suite, so threads are started once and not for each of the
// many runs. The pool of one thread still goes through a band runner, unlike the null runner that
// gives the reference bytes.
class BandedKernels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (std::size_t t : {1u, 2u, 3u, 16u}) pools_.push_back(std::make_unique<kb::WorkerPool>(t));
  }
  static void TearDownTestSuite() { pools_.clear(); }
  static std::vector<std::unique_ptr<kb::WorkerPool>> pools_;
};
std::vector<std::unique_ptr<kb::WorkerPool>> BandedKernels::pools_;

TEST_F(BandedKernels, EveryThreadCountGivesTheBytesOfOneBand) {
  for (const Case& c : cases()) {
    for (std::int32_t w = 1; w <= 67; ++w) {
      // Heights from 1 to 71, and one plane taller than every halo.
      for (std::int32_t h : {1 + (w * 17) % 71, w == 67 ? 150 : 0}) {
        // Zero stands for "no second height". The formula scatters heights over the widths: w = 46
        // gives 2, w = 25 gives 71, and w = 67 gives 4 and then the extra 150.
        if (h == 0) continue;
        // The run without a runner is the reference. It is made once per size and compared with
        // every pool.
        const Bytes one = c.run(w, h, nullptr);
        for (const auto& pool : pools_) {
          const TesselBandRunner bands = photodoc::band_runner(*pool);
          // Stops at the first mismatch, since a broken kernel would otherwise fail again for a
          // great many sizes.
          ASSERT_EQ(one, c.run(w, h, &bands)) << c.name << ", " << w << " x " << h << ", " << pool->size()
                                              << " threads";
        }
      }
    }
  }
}

// A band that fails reports it, and the document it was filtering keeps its
// bytes: the channels go back only when every band of every channel worked.
TEST_F(BandedKernels, AFailedBandLeavesTheDocumentAsItWas) {
  Doc doc(90, 40);
  const Bytes before = doc.bytes();
  TesselBandRunner failing;
  failing.bands = 3;
  // Runs the bands in order on the calling thread, which fixes where the failure falls: band 0 has
  // finished its work when the allocation failure is armed for band 1. With real threads another
  // band could take it.
  failing.run = [](std::size_t n, const std::function<void(std::size_t)>& band) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i == 1) tessel_alloc_fail_nth(1);
      band(i);
    }
  };
  TesselPoint rect[2] = {pt(0, 0), pt(90, 40)};
  EXPECT_EQ(TESSEL_ERROR_ALLOCATION_FAILED, tessel_image_document_apply_gaussian_filter_banded(doc.d, rect, 15, 0, &failing));
  // Disarms the failure so that it can't reach a later allocation or another test.
  tessel_alloc_fail_nth(0);
  EXPECT_EQ(before, doc.bytes());
}

}  // namespace raster_bands_test
