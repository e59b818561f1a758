// Flip, rotate and skew: the angle reduction, the rotated size, quarter and
// half turns, arbitrary rotations and their background, the row skew, the
// halftone mirror, and refusals that leave the document as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/colour/grey.h"
#include "raster/document/resample.h"
#include "raster/document/rotate.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// Checks flips, turns and skews, with angles given in tenths of a degree. An angle is first
// reduced to quarter turns plus a rest of at most 45 degrees, the target size follows from it, and
// the planes are then turned; each stage has its own test with worked numbers. The row sampler
// beneath the skew is compared with a pixel-by-pixel reference at every kernel level. Document
// tests use patterns whose values reveal where a pixel came from, and snapshots to show that
// refused or failed calls change nothing.
TesselImageDocument* pattern_document(std::int32_t rows, std::int32_t cols, std::int32_t channels, std::int32_t mode) {
  TesselImageDocument* d = nullptr;
  EXPECT_EQ(TESSEL_OK, tessel_image_document_create(rows, cols, 8, channels, mode, &d));
  for (std::int32_t ch = 0; d && ch < channels; ++ch) {
    for (std::int32_t r = 0; r < rows; ++r) {
      for (std::int32_t c = 0; c < cols; ++c) put(d->channel_arrays[ch], r, c, static_cast<std::uint8_t>(ch * 40 + r * 10 + c));
    }
  }
  return d;
}

TEST(RotateAngles, ReductionTable) {
  struct Case {
    std::int32_t angle, residual;
    int transpose, first, second;
  } cases[] = {{0, 0, 1, 0, 0},        {450, 450, 1, 0, 0},     {-450, -450, 1, 0, 0}, {451, -449, 0, 0, 1},
               {900, 0, 0, 0, 1},      {1350, 450, 0, 0, 1},    {-451, 449, 0, 1, 0},  {-1350, -450, 0, 1, 0},
               {1351, -449, 1, 1, 1},  {1800, 0, 1, 1, 1},      {-1351, 449, 1, 1, 1}, {-1800, 0, 1, 1, 1}};
  for (const Case& c : cases) {
    const std::uint64_t v = tessel_rotate_normalize_angle(c.angle);
    // The result packs a signed rest into the low 32 bits and the three flags into the bytes
    // above. Going through an unsigned 32-bit value cuts the flags off before the sign is
    // restored.
    EXPECT_EQ(c.residual, static_cast<std::int32_t>(static_cast<std::uint32_t>(v))) << c.angle;
    EXPECT_EQ(c.transpose, static_cast<int>((v >> 32) & 0xFF)) << c.angle;
    EXPECT_EQ(c.first, static_cast<int>((v >> 40) & 0xFF)) << c.angle;
    EXPECT_EQ(c.second, static_cast<int>((v >> 48) & 0xFF)) << c.angle;
  }
}

TEST(RotateComputeSize, FormulaAndLimits) {
  std::int32_t rows = 0, cols = 0;
  ASSERT_EQ(TESSEL_OK, tessel_rotate_compute_size(100, 200, 300, &rows, &cols));
  // The extents are measured between pixel centres, hence 199 and 99. Rows are trunc(199 * 0.5 +
  // 99 * 0.866) + 2 = 185 + 2, and columns are trunc(172.3 + 49.5) + 2 = 223.
  EXPECT_EQ(187, rows);
  EXPECT_EQ(223, cols);
  // At 120 degrees the quarter turn swaps the roles before the 30-degree formula.
  ASSERT_EQ(TESSEL_OK, tessel_rotate_compute_size(100, 200, 1200, &rows, &cols));
  EXPECT_EQ(static_cast<std::int32_t>(std::trunc(199 * std::cos(M_PI / 6) + 99 * 0.5)) + 2, rows);
  EXPECT_EQ(static_cast<std::int32_t>(std::trunc(199 * 0.5 + 99 * std::cos(M_PI / 6))) + 2, cols);
  // At 45 degrees this square would need sides of about 42426, which is over the size limit.
  EXPECT_EQ(-1, tessel_rotate_compute_size(30000, 30000, 450, &rows, &cols));
  EXPECT_EQ(-1, tessel_rotate_compute_size(0, 5, 100, &rows, &cols));
  EXPECT_EQ(-1, tessel_rotate_compute_size(5, 5, 100, nullptr, &cols));
}

TEST(DocumentRotate, HalfTurnIsBothFlipsAndBadAnglesChangeNothing) {
  DocGuard a(pattern_document(4, 6, 3, TESSEL_MODE_RGB));
  DocGuard b(pattern_document(4, 6, 3, TESSEL_MODE_RGB));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_rotate(a.d, 1800));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_flip(b.d, 1, 0));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_flip(b.d, 0, 1));
  // Row and column flips touch separate axes, so the two calls together must match the half turn
  // byte for byte, with no interpolation involved.
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(plane_bytes(a.d->channel_arrays[ch]), plane_bytes(b.d->channel_arrays[ch]));
  EXPECT_EQ(35, at(a.d->channel_arrays[0], 0, 0));  // old (3, 5)
  EXPECT_EQ(1, a.d->dirty);

  DocGuard c(pattern_document(4, 6, 1, TESSEL_MODE_MONOCHROME));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(c.d, pt(0, 0), pt(2, 2)));
  const DocumentSnapshot before = snapshot(c.d);
  // A zero angle succeeds and keeps the selection and the clean flag. The limits are 1800 both
  // ways, so 1801 is refused and not wrapped round.
  EXPECT_EQ(TESSEL_OK, tessel_image_document_rotate(c.d, 0));
  EXPECT_EQ(-1, tessel_image_document_rotate(c.d, 1801));
  EXPECT_EQ(-1, tessel_image_document_rotate(c.d, -1801));
  EXPECT_EQ(TESSEL_OK, tessel_image_document_flip(c.d, 2, 0));  // only the lowest bit counts
  EXPECT_EQ(before, snapshot(c.d));
}

TEST(DocumentRotate, QuarterTurns) {
  DocGuard d(pattern_document(3, 5, 1, TESSEL_MODE_MONOCHROME));
  // A positive angle turns clockwise: target (r, c) comes from source (rows - 1 - c, r). Source
  // values are row * 10 + column, so the first target row reads 20, 10, 0.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_rotate(d.d, 900));
  ASSERT_EQ(5, d.d->rows);
  ASSERT_EQ(3, d.d->cols);
  // The first row is the first source column read from the bottom up.
  EXPECT_EQ(20, at(d.d->channel_arrays[0], 0, 0));
  EXPECT_EQ(10, at(d.d->channel_arrays[0], 0, 1));
  EXPECT_EQ(0, at(d.d->channel_arrays[0], 0, 2));
  // Quarter turns only move pixels, so turning back restores the plane exactly.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_rotate(d.d, -900));
  DocGuard e(pattern_document(3, 5, 1, TESSEL_MODE_MONOCHROME));
  EXPECT_EQ(plane_bytes(e.d->channel_arrays[0]), plane_bytes(d.d->channel_arrays[0]));

  TesselImageDocument* ht = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(3, 5, 1, 1, TESSEL_MODE_HALFTONE, &ht));
  DocGuard h(ht);
  tessel_halftone_set_bit(ht->channel_arrays[0], 2, 0, true);
  // One-bit pixels cannot be blended, so only whole quarter turns are accepted. The refusal must
  // leave the 3 by 5 document alone, because the valid turn below starts from it and carries the
  // bottom left pixel to the top left.
  EXPECT_EQ(-3, tessel_image_document_rotate(ht, 450));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_rotate(ht, 900));
  EXPECT_EQ(5, ht->rows);
  EXPECT_TRUE(tessel_halftone_bit_is_set(ht->channel_arrays[0], 0, 0));

  TesselImageDocument* indexed = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(3, 5, 5, 1, TESSEL_MODE_INDEXED, &indexed));
  DocGuard ig(indexed);
  EXPECT_EQ(-3, tessel_image_document_rotate(indexed, 900));
}

TEST(DocumentRotate, ArbitraryAngleHasWhiteCornersAndKeepsTheMiddle) {
  TesselImageDocument* d = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(40, 60, 8, 4, TESSEL_MODE_RGB, &d));
  DocGuard g(d);
  // With a constant fill, any blend of inner samples is 30 again, so the middle can be checked
  // exactly while the corners, which lie outside the turned image, show the background.
  for (int ch = 0; ch < 4; ++ch) tessel_vmarray_set_u8(d->channel_arrays[ch], 30);
  std::int32_t rows = 0, cols = 0;
  ASSERT_EQ(TESSEL_OK, tessel_rotate_compute_size(40, 60, 300, &rows, &cols));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_rotate(d, 300));
  EXPECT_EQ(rows, d->rows);
  EXPECT_EQ(cols, d->cols);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(255, at(d->channel_arrays[ch], 0, 0));
    EXPECT_EQ(255, at(d->channel_arrays[ch], rows - 1, cols - 1));
    EXPECT_EQ(255, at(d->channel_arrays[ch], 0, cols - 1));
    EXPECT_EQ(30, at(d->channel_arrays[ch], rows / 2, cols / 2));
  }
  // The fourth channel is not a colour channel in this mode, so its background is the grey
  // equivalent of white.
  EXPECT_EQ(tessel_convert_to_gray(255, 255, 255), at(d->channel_arrays[3], 0, 0));

  TesselImageDocument* ix = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(5, 5, 8, 1, TESSEL_MODE_INDEXED, &ix));
  DocGuard ig(ix);
  for (int i = 0; i < 256; ++i) ix->color_table[0][i] = ix->color_table[1][i] = ix->color_table[2][i] = 0;
  ix->color_table[0][7] = ix->color_table[1][7] = 250;
  ix->color_table[2][9] = 255;
  ix->color_table[0][9] = ix->color_table[1][9] = 250;
  // No entry is pure white, so the closest one has to win: entry 9 is (250, 250, 255), while entry
  // 7 lacks blue and the rest are black.
  EXPECT_EQ(9, tessel_image_document_background_value(ix, 0));
}

// The rotation's double steps (cosines, offsets, rounded starts and steps)
// pinned byte for byte: every machine must turn the same pixels.
TEST(PlaneRotate, ThirtyDegreesPinned) {
  TesselVMArray* s = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(4, 6, 1, &s));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) put(s, r, c, static_cast<std::uint8_t>(r * 40 + c * 20 + 10));
  TesselVMArray* t = nullptr;
  // The size agrees with the size formula: 5 * 0.5 + 3 * 0.866 is 5.1 and 5 * 0.866 + 3 * 0.5 is
  // 5.8, both cut to 5, plus 2. The brightest source value is 230, so 255 in the result stands out
  // as background.
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(7, 7, 1, &t));
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_rotate_u8(s, t, 300, 2, 255));
  const std::vector<std::uint8_t> want = {
      255, 117, 74,  193, 255, 255, 255,  //
      215, 55,  53,  43,  132, 224, 255,  //
      148, 100, 97,  94,  91,  93,  183,  //
      179, 144, 142, 140, 136, 134, 181,  //
      255, 230, 197, 183, 182, 181, 247,  //
      255, 255, 255, 235, 227, 241, 255,  //
      255, 255, 255, 255, 255, 255, 255,
  };
  EXPECT_EQ(want, plane_bytes(t));
  tessel_vmarray_free(s);
  tessel_vmarray_free(t);
}

TEST(DocumentRotate, AllocationFailureLeavesTheDocument) {
  DocGuard g(pattern_document(12, 9, 3, TESSEL_MODE_RGB));
  const DocumentSnapshot before = snapshot(g.d);
  for (int n = 1; n < 500; ++n) {
    tessel_alloc_fail_nth(static_cast<std::uint64_t>(n));
    const TesselError code = tessel_image_document_rotate(g.d, 250);
    const bool fired = tessel_alloc_failure_fired() != 0;
    tessel_alloc_fail_nth(0);
    if (!fired) {
      EXPECT_EQ(TESSEL_OK, code);
      return;
    }
    EXPECT_EQ(-2, code);
    // This is an ASSERT because one changed document would make every later attempt start from the
    // wrong state. The loop ends at the first attempt that meets no failure; running out of
    // attempts counts as a failed test.
    ASSERT_EQ(before, snapshot(g.d)) << "allocation " << n;
  }
  ADD_FAILURE() << "never finished";
}

TEST(SkewRow, SamplingRules) {
  const std::uint8_t src[6] = {10, 20, 30, 40, 50, 60};
  std::uint8_t out[6] = {};
  // Identity at every method.
  for (std::int32_t m = 0; m <= 2; ++m) {
    // The start is in 1/256 pixel and the step has 24 fraction bits, so 0 and 1 << 24 read the
    // source one pixel at a time.
    ASSERT_EQ(TESSEL_OK, tessel_do_skew_row_u8(src, out, 6, 6, 0, 1 << 24, m, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(src, src + 6), std::vector<std::uint8_t>(out, out + 6)) << m;
  }
  // Half a pixel to the right, linear: midpoints, then the background.
  ASSERT_EQ(TESSEL_OK, tessel_do_skew_row_u8(src, out, 6, 6, 128, 1 << 24, 1, 200));
  EXPECT_EQ((std::vector<std::uint8_t>{15, 25, 35, 45, 55, 130}), std::vector<std::uint8_t>(out, out + 6));
  // Nearest rounds the start; background -1 repeats the edges.
  ASSERT_EQ(TESSEL_OK, tessel_do_skew_row_u8(src, out, 6, 6, -2 * 256, 1 << 24, 0, -1));
  EXPECT_EQ((std::vector<std::uint8_t>{10, 10, 10, 20, 30, 40}), std::vector<std::uint8_t>(out, out + 6));
  // A start of half a pixel rounds up to pixel 1 under the nearest method, and a step of two then
  // reads pixels 1, 3 and 5.
  ASSERT_EQ(TESSEL_OK, tessel_do_skew_row_u8(src, out, 6, 3, 128, 2 << 24, 0, 0));
  EXPECT_EQ((std::vector<std::uint8_t>{20, 40, 60}), std::vector<std::uint8_t>(out, out + 3));
  EXPECT_EQ(-1, tessel_do_skew_row_u8(src, out, 6, 6, 0, 1 << 24, 3, 0));
  EXPECT_EQ(-1, tessel_do_skew_row_u8(src, out, 6, 6, 0, 1 << 24, 0, 256));
  EXPECT_EQ(-1, tessel_do_skew_row_u8(nullptr, out, 6, 6, 0, 1 << 24, 0, 0));
}

// The row sampler written out pixel by pixel as the rules say.
std::vector<std::uint8_t> reference_skew(const std::vector<std::uint8_t>& src, std::int32_t n, std::int32_t start,
                                         std::int32_t step, std::int32_t method, std::int32_t background) {
  const std::int64_t len = static_cast<std::int64_t>(src.size());
  // Floor together with the low byte keeps the fraction positive for negative starts: -100 becomes
  // pixel -1 with fraction 156, and -1 + 156/256 is -100/256. Plain division would round towards
  // zero and land a pixel too far right.
  std::int64_t x = static_cast<std::int64_t>(std::floor(start / 256.0));
  std::uint32_t acc = (static_cast<std::uint32_t>(start) & 0xFF) << 24;
  if (method == 0) {
    // Nearest adds half a pixel up front. A fraction of one half or more carries into x, and
    // flipping the top bit adds the same half to the accumulator, so from then on x alone names
    // the nearest pixel.
    if (start & 0x80) ++x;
    acc ^= 0x80000000u;
  }
  auto sample = [&](std::int64_t at) -> std::uint32_t {
    if (at < 0) return background < 0 ? src[0] : background;
    if (at >= len) return background < 0 ? src[len - 1] : background;
    return src[at];
  };
  std::vector<std::uint8_t> out;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint32_t f = acc >> 24;
    // The cubic reads only real source pixels. Where one of its four would fall outside, the
    // linear rule takes over, and that one may blend with the background or a repeated edge.
    if (method == 2 && x > 0 && x < len - 2) {
      out.push_back(tessel_core_resize_bicubic_u8(src[x - 1], src[x], src[x + 1], src[x + 2], f));
    } else {
      const std::uint32_t m = sample(x);
      std::uint32_t v = m;
      if (method != 0 && f != 0) {
        const std::uint32_t nb = sample(x + 1);
        if (nb != m) v = tessel_core_resize_interpolate_u8(m, nb, f);
      }
      out.push_back(static_cast<std::uint8_t>(v));
    }
    const std::uint64_t next = static_cast<std::uint64_t>(acc) + ((static_cast<std::uint32_t>(step) & 0xFFFFFF) << 8);
    acc = static_cast<std::uint32_t>(next);
    // The whole part of the step is floored and the accumulator's carry is added. A step of -0.5
    // splits into -1 and a fraction of one half, so every second pixel gets the carry and x stays
    // put.
    x += static_cast<std::int64_t>(std::floor(step / 16777216.0)) + static_cast<std::int64_t>(next >> 32);
  }
  return out;
}

TEST(SkewRow, EveryLevelMatchesThePixelRule) {
  SimdLevelGuard guard;
  std::mt19937 rng(9);
  for (std::int32_t n = 1; n <= 67; ++n) {
    std::vector<std::uint8_t> src(static_cast<std::size_t>(1 + rng() % 90));
    for (auto& b : src) b = static_cast<std::uint8_t>(rng());
    const std::int32_t start = static_cast<std::int32_t>(rng() % 4096) - 2048;
    // Steps run from -0.5 to just under 2.5 pixels and starts from -8 to just under 8, so rows are
    // read backwards, stretched and shrunk, and many samples fall outside the source.
    const std::int32_t step = static_cast<std::int32_t>(rng() % (3u << 24)) - (1 << 23);
    for (std::int32_t method = 0; method <= 2; ++method) {
      for (std::int32_t background : {-1, 0, 255}) {
        const std::vector<std::uint8_t> want = reference_skew(src, n, start, step, method, background);
        for (int level : available_simd_levels()) {
          tessel_simd_set_max_level(level);
          std::vector<std::uint8_t> got(static_cast<std::size_t>(n));
          ASSERT_EQ(TESSEL_OK, tessel_do_skew_row_u8(src.data(), got.data(), static_cast<std::int32_t>(src.size()), n,
                                                     start, step, method, background));
          ASSERT_EQ(want, got) << "n " << n << " method " << method << " level " << level;
        }
      }
    }
  }
}

TEST(SkewPlane, TinyScaleRowIsBackgroundAndBadStepsWriteNothing) {
  TesselVMArray* src = random_plane(3, 8, 4);
  TesselVMArray* dst = random_plane(3, 8, 5);
  // Row 1 has scale (0.01 + 0) / 2 = 0.005.
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_skew_u8(src, dst, 1, 77, 0, 0, 0.01, 0.0));
  for (int c = 0; c < 8; ++c) EXPECT_EQ(77, at(dst, 1, c));
  // The scale runs evenly from 0.01 in the first row to 0 in the last, so row 2 has scale 0 and is
  // filled like row 1 instead of being divided by it.
  for (int c = 0; c < 8; ++c) EXPECT_EQ(77, at(dst, 2, c));
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_skew_u8(src, dst, 1, -1, 0, 0, 0.005, 0.005));
  // With background -1 a row this narrow is filled with the first source pixel of its own row.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(at(src, r, 0), at(dst, r, 7));
  const std::vector<std::uint8_t> kept = plane_bytes(dst);
  // The last row's start does not fit 32 bits: nothing is written.
  EXPECT_EQ(-1, tessel_vmarray_skew_u8(src, dst, 1, 0, 0, 1e9, 1.0, 1.0));
  EXPECT_EQ(kept, plane_bytes(dst));
  tessel_vmarray_free(src);
  tessel_vmarray_free(dst);
}

TEST(DocumentFlip, HalftoneMirrorsPixelsNotBytes) {
  TesselImageDocument* d = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(2, 10, 1, 1, TESSEL_MODE_HALFTONE, &d));
  DocGuard g(d);
  tessel_halftone_set_bit(d->channel_arrays[0], 0, 0, true);
  tessel_halftone_set_bit(d->channel_arrays[0], 0, 3, true);
  tessel_halftone_set_bit(d->channel_arrays[0], 1, 9, true);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_flip(d, 1, 0));
  auto bits = [&](std::int32_t r) {
    std::vector<int> v;
    for (int c = 0; c < 16; ++c) v.push_back(tessel_halftone_bit_is_set(d->channel_arrays[0], r, c));
    return v;
  };
  // Pixel c moves to 9 - c, so 0 and 3 land on 9 and 6. Mirroring whole bytes would carry pixel 0
  // to column 15, inside the padding, which has to stay clear.
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}), bits(0));
  EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), bits(1));
  // The half turn goes through the same mirror.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_rotate(d, 1800));
  // The half turn starts from the flipped state: row 1 with pixel 0 becomes row 0 with pixel 9,
  // and row 0 with pixels 6 and 9 becomes row 1 with pixels 3 and 0.
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}), bits(0));
  EXPECT_EQ((std::vector<int>{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), bits(1));
}

}  // namespace
