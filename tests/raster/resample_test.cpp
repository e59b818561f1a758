// Resampling: the table kinds, the two rules, the row kernels at every vector
// level, the plane scaler against the row-by-row rule, and the document
// operations (selection, depth, halftone, resolution, failures).
#include <gtest/gtest.h>

#include <vector>

#include "raster/document/resample.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// Checks the resampler from its smallest parts upwards. A resize table turns a source and a target
// length into positions and fractions, the line sampler reads one row through such a table, and
// the plane scaler and the document operations are compared with results built from those parts.
// Hand-worked numbers pin the tables and the two interpolation rules, and the scalar kernels then
// serve as the yardstick for the vector ones. The kernel level cap and the armed allocation
// failure both outlive a call, so a test that changes either has to put it back before it ends.
struct TableGuard {
  TesselResizeTable t{};
  ~TableGuard() { tessel_resize_table_free(&t); }
};

// EXPECT is used because ASSERT returns without a value and so does not compile in a function that
// returns one. After a failed step the caller still gets a vector of the target length to compare.
std::vector<std::uint8_t> resize_bytes(const std::vector<std::uint8_t>& in, std::int32_t target, std::int32_t method) {
  TableGuard g;
  EXPECT_EQ(TESSEL_OK, tessel_resize_table_init(&g.t, static_cast<std::int32_t>(in.size()), target, method));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(target));
  EXPECT_EQ(TESSEL_OK, tessel_resize_line(in.data(), out.data(), &g.t));
  return out;
}

// The kind depends on the ratio as well as the method. Equal lengths, a single source sample and
// method 0 all give kind 0. Under method 1, 4 to 2 divides evenly and gives kind 3, while 5 to 2
// gives kind 4. Method 2 stays at kind 2 down to a halving (10 to 5), then 10 to 4 gives kind 4;
// 40 to 7 is kind 3 although it does not divide evenly.
TEST(ResizeTable, KindsFollowMethodAndRatio) {
  struct Case {
    std::int32_t s, t, m, kind;
  } cases[] = {
      {5, 5, 2, 0}, {1, 9, 2, 0}, {9, 3, 0, 0}, {2, 5, 1, 1}, {5, 2, 1, 4}, {4, 2, 1, 3}, {3, 2, 1, 4},
      {10, 6, 2, 2}, {10, 5, 2, 2}, {10, 4, 2, 4}, {12, 4, 2, 3}, {11, 4, 2, 4}, {40, 7, 2, 3}, {5, 1, 2, 3}, {4, 9, 2, 2},
  };
  for (const Case& c : cases) {
    TableGuard g;
    ASSERT_EQ(TESSEL_OK, tessel_resize_table_init(&g.t, c.s, c.t, c.m));
    EXPECT_EQ(c.kind, g.t.kind) << c.s << " -> " << c.t << " method " << c.m;
    // Kinds 0 and 3 work on whole samples and carry no fractions, so code that reads the fractions
    // has to look at the kind first.
    EXPECT_EQ(g.t.fractions == nullptr, c.kind == 0 || c.kind == 3);
  }
  TesselResizeTable t{};
  EXPECT_EQ(-1, tessel_resize_table_init(nullptr, 2, 2, 0));
  EXPECT_EQ(-1, tessel_resize_table_init(&t, 0, 2, 0));
  EXPECT_EQ(-1, tessel_resize_table_init(&t, 2, -1, 0));
  EXPECT_EQ(-1, tessel_resize_table_init(&t, 2, 3, 3));
}

TEST(ResizeTable, PositionsAndFractions) {
  // Shrinking 3 to 2 makes each target sample cover 1.5 source samples, which is 384 in units of
  // 1/256. The second span starts at 1.5, stored as position 1 and fraction 128.
  TableGuard three;
  ASSERT_EQ(TESSEL_OK, tessel_resize_table_init(&three.t, 3, 2, 1));
  EXPECT_EQ(4, three.t.kind);
  EXPECT_EQ(384, three.t.span_weight);
  EXPECT_EQ(0, three.t.positions[0]);
  EXPECT_EQ(1, three.t.positions[1]);
  EXPECT_EQ(0, three.t.fractions[0]);
  EXPECT_EQ(128, three.t.fractions[1]);

  // Growing lines up the first and last samples of both rows, so 2 to 5 advances by (2 - 1) / (5 -
  // 1), or 64/256 each time. The fifth sample lands exactly on source sample 1 with fraction 0 and
  // needs no neighbour beyond it.
  TableGuard grow;
  ASSERT_EQ(TESSEL_OK, tessel_resize_table_init(&grow.t, 2, 5, 1));
  const std::int32_t positions[] = {0, 0, 0, 0, 1};
  const std::uint8_t fractions[] = {0, 64, 128, 192, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(positions[i], grow.t.positions[i]);
    EXPECT_EQ(fractions[i], grow.t.fractions[i]);
  }
  TableGuard nearest;
  ASSERT_EQ(TESSEL_OK, tessel_resize_table_init(&nearest.t, 10, 4, 0));
  // Shrinking samples the middle of each span: (5 + 10 i) / 4.
  const std::int32_t middle[] = {1, 3, 6, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(middle[i], nearest.t.positions[i]);
}

TEST(ResizeLine, EdgeCasesOfTheKinds) {
  // Averages round half up: (30 + 41) / 2 is 35.5 and gives 36. In the linear case below, 255 * 64
  // / 256 is 63.75 and gives 64, while 191.25 gives 191.
  EXPECT_EQ((std::vector<std::uint8_t>{15, 36}), resize_bytes({10, 20, 30, 41}, 2, 1));
  EXPECT_EQ((std::vector<std::uint8_t>{0, 64, 128, 191, 255}), resize_bytes({0, 255}, 5, 1));
  // 3 -> 2 weighted: (128 + 256 * 0 + 128 * 100) / 384 and (192 + 128 * 100 + 256 * 200) / 384.
  EXPECT_EQ((std::vector<std::uint8_t>{33, 167}), resize_bytes({0, 100, 200}, 2, 1));
  // A bad table is refused before anything is written.
  TableGuard g;
  ASSERT_EQ(TESSEL_OK, tessel_resize_table_init(&g.t, 4, 6, 1));
  // Only the last entry is spoiled, and index 4 is one past a four-sample source. A sampler that
  // checked entries while writing would already have stored five bytes, so the untouched 9s prove
  // that the whole table is checked first.
  g.t.positions[5] = 4;
  std::uint8_t in[4] = {1, 2, 3, 4}, out[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(-1, tessel_resize_line(in, out, &g.t));
  g.t.positions[5] = 3;
  g.t.fractions[5] = 1;  // a fraction past the last sample
  EXPECT_EQ(-1, tessel_resize_line(in, out, &g.t));
  for (std::uint8_t b : out) EXPECT_EQ(9, b);
  EXPECT_EQ(-1, tessel_resize_line(nullptr, out, &g.t));
}

TEST(ResizeRules, CubicAndLinear) {
  // The cubic overshoots between equal neighbours: (9 * 255 + 9 * 255) / 16 is about 286.9 and has
  // to clamp to 255. The mirrored case comes to about -31.9 and clamps to 0.
  EXPECT_EQ(255, tessel_core_resize_bicubic_u8(0, 255, 255, 0, 128));
  EXPECT_EQ(0, tessel_core_resize_bicubic_u8(255, 0, 0, 255, 128));
  // Fractions 0 to 7 return the second sample untouched. With 77 and 200 as the middle samples
  // even a straight line would have reached 80 at fraction 7, so a vector kernel has to copy this
  // dead zone too.
  for (std::uint32_t f = 0; f < 8; ++f) EXPECT_EQ(77, tessel_core_resize_bicubic_u8(1, 77, 200, 3, f));
  std::mt19937 rng(5);
  for (int k = 0; k < 2000; ++k) {
    const int p0 = rng() & 255, p1 = rng() & 255, p2 = rng() & 255, p3 = rng() & 255;
    // At the midpoint the curve is (-p0 + 9 p1 + 9 p2 - p3) / 16, rounded half up.
    const int mid = -p0 + 9 * p1 + 9 * p2 - p3;
    // The weighted sum can run from -510 to 4590, which is why the expected value needs the clamp
    // as well as the rounding.
    const int expect = std::clamp(static_cast<int>(std::floor((mid + 8) / 16.0)), 0, 255);
    EXPECT_EQ(expect, tessel_core_resize_bicubic_u8(p0, p1, p2, p3, 128));
  }
  EXPECT_EQ(10, tessel_core_resize_interpolate_u8(10, 250, 0));
  EXPECT_EQ(191, tessel_core_resize_interpolate_u8(0, 255, 192));
}

TEST(ResampleKernels, EveryLevelMatchesTheScalarRule) {
  // The scalar kernels define the right answer here, so their own correctness rests on the rule
  // tests and not on this comparison.
  const TesselResampleKernels* scalar = tessel_resample_kernels_at(TESSEL_SIMD_SCALAR);
  std::mt19937 rng(11);
  std::vector<std::uint8_t> rows[4];
  for (auto& r : rows) {
    r.resize(80);
    for (auto& b : r) b = static_cast<std::uint8_t>(rng());
  }
  for (int i = 0; i < 8; ++i) rows[i & 3][i * 9] = (i & 1) ? 255 : 0;  // extremes drive the clamps
  for (int level : available_simd_levels()) {
    const TesselResampleKernels* k = tessel_resample_kernels_at(level);
    ASSERT_NE(nullptr, k);
    // Lengths up to 67 cover runs shorter than a vector, exact multiples of 16 and 32 bytes, and
    // the tails left after them. The start offsets 0 to 3 give unaligned loads, and the furthest
    // sample compared, 67 + 3, stays within the 80 bytes of each row.
    for (std::size_t n = 1; n <= 67; ++n) {
      for (std::size_t align = 0; align < 4; ++align) {
        for (std::uint32_t f : {1u, 8u, 100u, 128u, 200u, 255u}) {
          std::vector<std::uint8_t> want(n), got(n);
          scalar->cubic(want.data(), rows[0].data() + align, rows[1].data() + align, rows[2].data() + align,
                        rows[3].data() + align, n, f);
          k->cubic(got.data(), rows[0].data() + align, rows[1].data() + align, rows[2].data() + align,
                   rows[3].data() + align, n, f);
          ASSERT_EQ(want, got) << "cubic level " << level << " n " << n << " align " << align << " f " << f;
          scalar->lerp(want.data(), rows[0].data() + align, rows[1].data() + align, n, f);
          k->lerp(got.data(), rows[0].data() + align, rows[1].data() + align, n, f);
          ASSERT_EQ(want, got) << "lerp level " << level << " n " << n << " align " << align << " f " << f;
        }
        // A fraction per sample, 0..255 in turn from a shifting start.
        std::vector<std::uint8_t> fractions(n), want(n), got(n);
        // Because 37 is odd, the products do not repeat modulo 256 within 67 samples, so each
        // sample gets its own fraction. Zero turns up as well: with n 34 and align 0, sample 6
        // gets 222 + 34 = 256, which wraps to 0. The single-fraction loop above does not try 0.
        for (std::size_t i = 0; i < n; ++i) fractions[i] = static_cast<std::uint8_t>(i * 37 + align * 5 + n);
        scalar->cubic_each(want.data(), rows[0].data() + align, rows[1].data() + align, rows[2].data() + align,
                           rows[3].data() + align, fractions.data(), n);
        k->cubic_each(got.data(), rows[0].data() + align, rows[1].data() + align, rows[2].data() + align,
                      rows[3].data() + align, fractions.data(), n);
        ASSERT_EQ(want, got) << "cubic_each level " << level << " n " << n << " align " << align;
        scalar->lerp_each(want.data(), rows[0].data() + align, rows[1].data() + align, fractions.data(), n);
        k->lerp_each(got.data(), rows[0].data() + align, rows[1].data() + align, fractions.data(), n);
        ASSERT_EQ(want, got) << "lerp_each level " << level << " n " << n << " align " << align;
      }
    }
  }
}

// The plane scaler written out row by row as the rules say: one intermediate
// row per target row from the row table, then the line sampler.
std::vector<std::uint8_t> reference_resize(const TesselVMArray* src, std::int32_t rows, std::int32_t cols,
                                           std::int32_t method) {
  // The column table is built from row_bytes, so columns are counted in bytes and the reference
  // holds only for planes with one byte per pixel.
  TableGuard rt, ct;
  EXPECT_EQ(TESSEL_OK, tessel_resize_table_init(&rt.t, src->rows, rows, method));
  EXPECT_EQ(TESSEL_OK, tessel_resize_table_init(&ct.t, src->row_bytes, cols, method));
  const std::int32_t w = src->row_bytes;
  std::vector<std::uint8_t> out, row(static_cast<std::size_t>(w)), line(static_cast<std::size_t>(cols));
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(w));
  std::int32_t next = 0;
  for (std::int32_t i = 0; i < rows; ++i) {
    // The meaning of a position depends on the kind. For kind 3 it is the number of source rows to
    // average, and the running cursor `next` says where they start; for the other kinds it is a
    // source row index.
    const std::int32_t p = rt.t.positions[i];
    auto r = [&](std::int32_t k, std::int32_t x) { return at(src, k, x); };
    for (std::int32_t x = 0; x < w; ++x) {
      switch (rt.t.kind) {
        case 0:
          row[x] = r(p, x);
          break;
        case 1:
        case 2: {
          const std::uint32_t f = rt.t.fractions[i];
          // The cubic needs rows p - 1 to p + 2, so it runs only where all four exist. With 10
          // source rows that is p from 1 to 7, and the rows near the edges fall back to the linear
          // rule.
          if (rt.t.kind == 2 && p > 0 && p < src->rows - 2) {
            row[x] = tessel_core_resize_bicubic_u8(r(p - 1, x), r(p, x), r(p + 1, x), r(p + 2, x), f);
          } else {
            // A zero fraction copies the row instead of interpolating, because on the last source
            // row p + 1 would lie outside the plane.
            row[x] = f == 0 ? r(p, x) : tessel_core_resize_interpolate_u8(r(p, x), r(p + 1, x), f);
          }
          break;
        }
        default:
          break;
      }
    }
    if (rt.t.kind == 3) {
      std::fill(sums.begin(), sums.end(), 0);
      for (std::int32_t k = 0; k < p; ++k) {
        tessel_resize_accumulate_row(src->data + static_cast<std::ptrdiff_t>(next + k) * src->row_stride, sums.data(), w, 1);
      }
      // The cursor moves on by the rows just averaged, so target rows have to be produced in order
      // from 0.
      next += p;
      tessel_resize_divide_row(sums.data(), row.data(), w, static_cast<std::uint64_t>(p));
    } else if (rt.t.kind == 4) {
      std::fill(sums.begin(), sums.end(), 0);
      std::int32_t left = rt.t.span_weight, k = p;
      // The first weight is what remains of the starting row, and later rows count 256 until the
      // span is used up. For 3 to 2, target row 1 starts at p = 1 with fraction 128: row 1 weighs
      // 128 and row 2 weighs 256, together 384. The bound on k keeps leftover weight from reading
      // past the last row.
      std::int32_t wt = std::min(256 - rt.t.fractions[i], left);
      while (left > 0 && k < src->rows) {
        tessel_resize_accumulate_row(src->data + static_cast<std::ptrdiff_t>(k) * src->row_stride, sums.data(), w, wt);
        left -= wt;
        ++k;
        wt = std::min(left, 256);
      }
      tessel_resize_divide_row(sums.data(), row.data(), w, static_cast<std::uint64_t>(rt.t.span_weight));
    }
    // The intermediate row is already rounded to bytes before the columns are sampled. Scaling
    // columns first would round at other points and could give different bytes, so the scaler has
    // to keep this order.
    EXPECT_EQ(TESSEL_OK, tessel_resize_line(row.data(), line.data(), &ct.t));
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

TEST(VMArrayResize, MatchesTheRowByRowRuleAtEveryLevel) {
  SimdLevelGuard guard;
  struct Case {
    std::int32_t rows, cols, to_rows, to_cols;
  } cases[] = {{37, 53, 81, 120}, {64, 70, 32, 35}, {50, 40, 9, 7}, {33, 29, 20, 29}, {1, 9, 4, 3}, {70, 3, 130, 1}};
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    TesselVMArray* src = random_plane(c.rows, c.cols, seed++);
    for (std::int32_t method = 0; method <= 2; ++method) {
      const std::vector<std::uint8_t> want = reference_resize(src, c.to_rows, c.to_cols, method);
      for (int level : available_simd_levels()) {
        tessel_simd_set_max_level(level);
        TesselVMArray* dst = nullptr;
        ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(c.to_rows, c.to_cols, 1, &dst));
        ASSERT_EQ(TESSEL_OK, tessel_vmarray_resize_u8(src, dst, method));
        EXPECT_EQ(want, plane_bytes(dst)) << c.rows << "x" << c.cols << " -> " << c.to_rows << "x" << c.to_cols
                                          << " method " << method << " level " << level;
        tessel_vmarray_free(dst);
      }
    }
    tessel_vmarray_free(src);
  }
  TesselVMArray* a = random_plane(4, 4, 3);
  // A null target and a method outside 0 to 2 are refused with -1.
  EXPECT_EQ(-1, tessel_vmarray_resize_u8(a, nullptr, 1));
  EXPECT_EQ(-1, tessel_vmarray_resize_u8(a, a, 3));
  tessel_vmarray_free(a);
}

TesselImageDocument* make_document(std::int32_t rows, std::int32_t cols, std::int32_t channels, std::int32_t mode,
                                   std::int32_t depth = 8) {
  TesselImageDocument* d = nullptr;
  EXPECT_EQ(TESSEL_OK, tessel_image_document_create(rows, cols, depth, channels, mode, &d));
  for (std::int32_t ch = 0; d && ch < channels; ++ch) {
    for (std::int32_t r = 0; r < rows; ++r) {
      // The fill follows row_bytes and not cols, since a row of a one-bit plane holds fewer bytes
      // than pixels. Values wrap modulo 256, and the caller frees the document.
      for (std::int32_t c = 0; c < d->channel_arrays[ch]->row_bytes; ++c) {
        put(d->channel_arrays[ch], r, c, static_cast<std::uint8_t>(ch * 50 + r * 7 + c * 3));
      }
    }
  }
  return d;
}

TEST(DocumentResize, ScalesEveryChannelAndKeepsTheBlocks) {
  DocGuard g(make_document(6, 8, 3, TESSEL_MODE_RGB));
  TesselImageDocument* d = g.d;
  const std::uint8_t print[3] = {1, 2, 3};
  ASSERT_EQ(TESSEL_OK, tessel_image_document_set_print_info(d, print, 3));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_add_misc_resource(d, 0x41424344, 7, print, 2));
  d->color_table[0][5] = 99;
  d->ruler_origin = pt(3, 4);
  d->style.resolution = 0x00960000;
  // The expected planes are computed before the document is resized, while its original channels
  // still exist. They come from the plane scaler, so this test shows only that each channel goes
  // through it.
  TesselVMArray* expect[3];
  for (int ch = 0; ch < 3; ++ch) {
    ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(12, 5, 1, &expect[ch]));
    ASSERT_EQ(TESSEL_OK, tessel_vmarray_resize_u8(d->channel_arrays[ch], expect[ch], 2));
  }
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d, pt(1, 1), pt(3, 3)));
  TesselImageDocument* address = d;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_resize(d, 12, 5, 2));
  EXPECT_EQ(address, g.d);
  EXPECT_EQ(12, d->rows);
  EXPECT_EQ(5, d->cols);
  EXPECT_EQ(1, d->dirty);
  // A selection is dropped when the size changes, while resolution, ruler origin, colour table and
  // attached blocks stay as they were.
  EXPECT_FALSE(tessel_image_document_has_selection(d));
  EXPECT_EQ(3u, d->print_info_length);
  EXPECT_EQ(1u, d->misc_resource_count);
  EXPECT_EQ(99, d->color_table[0][5]);
  EXPECT_EQ(pt(3, 4), d->ruler_origin);
  EXPECT_EQ(0x00960000u, d->style.resolution);
  EXPECT_EQ(12, d->saved_rows);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(plane_bytes(expect[ch]), plane_bytes(d->channel_arrays[ch]));
    tessel_vmarray_free(expect[ch]);
  }
}

TEST(DocumentResize, RefusalsAndTheSameSize) {
  DocGuard g(make_document(4, 4, 1, TESSEL_MODE_MONOCHROME));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(g.d, pt(1, 1), pt(2, 2)));
  const DocumentSnapshot before = snapshot(g.d);
  // Asking for the current size succeeds without doing anything. The snapshot holds the plane
  // pointers and the selection mask, so even a reallocation with equal pixels would show up.
  EXPECT_EQ(TESSEL_OK, tessel_image_document_resize(g.d, 4, 4, 1));
  EXPECT_TRUE(tessel_image_document_has_selection(g.d));
  EXPECT_EQ(-1, tessel_image_document_resize(g.d, 0, 4, 1));
  EXPECT_EQ(-1, tessel_image_document_resize(g.d, 4, 32768, 1));
  EXPECT_EQ(-1, tessel_image_document_resize(g.d, 5, 4, 3));
  EXPECT_EQ(-1, tessel_image_document_resize(nullptr, 5, 4, 1));
  EXPECT_EQ(before, snapshot(g.d));

  TesselImageDocument* indexed = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(4, 4, 5, 1, TESSEL_MODE_INDEXED, &indexed));
  DocGuard ig(indexed);
  const DocumentSnapshot indexed_before = snapshot(indexed);
  EXPECT_EQ(-3, tessel_image_document_resize(indexed, 8, 8, 0));
  EXPECT_EQ(indexed_before, snapshot(indexed));
}

TEST(DocumentResize, AllocationFailureLeavesTheDocument) {
  DocGuard g(make_document(9, 11, 3, TESSEL_MODE_RGB));
  const DocumentSnapshot before = snapshot(g.d);
  int failures = 0;
  // Each failed attempt has to leave the document as it was, or the next one would start from
  // another state. The failure is disarmed before any check runs, and the count above 3 shows that
  // several separate allocations were really hit.
  for (int n = 1; n < 200; ++n) {
    tessel_alloc_fail_nth(static_cast<std::uint64_t>(n));
    const TesselError code = tessel_image_document_resize(g.d, 20, 17, 2);
    const bool fired = tessel_alloc_failure_fired() != 0;
    tessel_alloc_fail_nth(0);
    if (!fired) {
      EXPECT_EQ(TESSEL_OK, code);
      break;
    }
    ++failures;
    EXPECT_EQ(-2, code);
    EXPECT_EQ(before, snapshot(g.d)) << "allocation " << n;
  }
  EXPECT_GT(failures, 3);
  EXPECT_EQ(20, g.d->rows);
}

TEST(DocumentResize, HalftoneScalesPixelsNotBytes) {
  TesselImageDocument* d = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(2, 5, 1, 1, TESSEL_MODE_HALFTONE, &d));
  DocGuard g(d);
  // Row 0: pixels 0 and 3 black; row 1: pixel 4 black.
  tessel_halftone_set_bit(d->channel_arrays[0], 0, 0, true);
  tessel_halftone_set_bit(d->channel_arrays[0], 0, 3, true);
  tessel_halftone_set_bit(d->channel_arrays[0], 1, 4, true);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_resize(d, 4, 10, 0));
  ASSERT_EQ(2, d->channel_arrays[0]->row_bytes);
  for (std::int32_t r = 0; r < 4; ++r) {
    for (std::int32_t c = 0; c < 16; ++c) {
      // Each source pixel becomes a 2 by 2 block, so pixels 0 and 3 turn into columns 0, 1, 6 and
      // 7 of the first two rows. Columns 10 to 15 are padding in the second byte and must stay
      // clear; scaling the packed bytes would fail both checks.
      const bool black = c < 10 && ((r < 2 && (c / 2 == 0 || c / 2 == 3)) || (r >= 2 && c / 2 == 4));
      EXPECT_EQ(black, tessel_halftone_bit_is_set(d->channel_arrays[0], r, c) != 0) << r << "," << c;
    }
  }
}

TEST(DocumentResample, ResolutionAndSelection) {
  DocGuard g(make_document(4, 4, 1, TESSEL_MODE_MONOCHROME));
  // A resolution is packed with 1 in the upper 32 bits and a 16.16 number in the lower ones:
  // 0x012C0000 is 300 and 0x00480000 is 72.
  const std::uint64_t r300 = (std::uint64_t{1} << 32) | 0x012C0000u;
  const std::uint64_t r72 = (std::uint64_t{1} << 32) | 0x00480000u;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(g.d, pt(1, 1), pt(2, 2)));
  // Size, resolution and units all match what the document already has, so the call leaves it
  // clean and keeps the selection. The next call changes only resolution and units, yet it marks
  // the document dirty and drops the selection while the pixels stay.
  EXPECT_EQ(TESSEL_OK, tessel_image_document_resample(g.d, 4, 4, 1, r72, 1, 1));
  EXPECT_TRUE(tessel_image_document_has_selection(g.d));
  EXPECT_EQ(0, g.d->dirty);
  const std::vector<std::uint8_t> pixels = plane_bytes(g.d->channel_arrays[0]);
  EXPECT_EQ(TESSEL_OK, tessel_image_document_resample(g.d, 4, 4, 1, r300, 2, 3));
  EXPECT_FALSE(tessel_image_document_has_selection(g.d));
  EXPECT_EQ(pixels, plane_bytes(g.d->channel_arrays[0]));
  EXPECT_EQ(1, g.d->dirty);
  EXPECT_EQ(0x012C0000u, g.d->style.resolution);
  EXPECT_EQ(2, g.d->style.width_unit);
  EXPECT_EQ(3, g.d->style.height_unit);
  const DocumentSnapshot before = snapshot(g.d);
  // Each of these calls also asks for a new size, so the unchanged snapshot shows that the
  // resolution and unit arguments are checked before any pixels are scaled.
  EXPECT_EQ(-1, tessel_image_document_resample(g.d, 8, 8, 1, (std::uint64_t{3} << 32) | 0x00480000u, 1, 1));
  EXPECT_EQ(-1, tessel_image_document_resample(g.d, 8, 8, 1, std::uint64_t{1} << 32, 1, 1));
  EXPECT_EQ(-1, tessel_image_document_resample(g.d, 8, 8, 1, r72, 6, 1));
  EXPECT_EQ(-1, tessel_image_document_resample(g.d, 8, 8, 1, r72, 1, 5));
  EXPECT_EQ(before, snapshot(g.d));
  EXPECT_EQ(TESSEL_OK, tessel_image_document_resample(g.d, 8, 6, 1, r72, 1, 1));
  EXPECT_EQ(8, g.d->rows);
  EXPECT_EQ(0x00480000u, g.d->style.resolution);
}

TEST(AutoResampleResolution, Qualities) {
  std::int32_t r = 0;
  // Quality 0 gives 72, quality 1 gives one and a half times the first argument (133 becomes
  // 199.5), and quality 2 here gives a third of the second (600 becomes 200). All values are 16.16
  // numbers.
  EXPECT_EQ(TESSEL_OK, tessel_auto_resample_resolution(133 << 16, 2540 << 16, 0, &r));
  EXPECT_EQ(72 << 16, r);
  EXPECT_EQ(TESSEL_OK, tessel_auto_resample_resolution(133 << 16, 2540 << 16, 1, &r));
  EXPECT_EQ((133 << 16) * 3 / 2, r);
  EXPECT_EQ(TESSEL_OK, tessel_auto_resample_resolution(133 << 16, 600 << 16, 2, &r));
  EXPECT_EQ((600 << 16) / 3, r);
  EXPECT_EQ(-1, tessel_auto_resample_resolution(133 << 16, 600 << 16, 3, &r));
  EXPECT_EQ(-1, tessel_auto_resample_resolution(133 << 16, 600 << 16, 0, nullptr));
}

}  // namespace
