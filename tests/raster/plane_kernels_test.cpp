// Every vector form of the plane and mask row kernels gives the scalar rule's
// bytes, for every width from 1 to 67 and every start alignment, and writes
// nothing outside its run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raster/document/plane_kernels.h"
#include "raster/document/simd.h"
#include "tests/raster/raster_test_support.h"

namespace plane_kernel_checks {

// The largest width is 2 * 32 + 3, so the longest runs take two whole 32-byte registers and then a
// 3-byte tail.
constexpr std::size_t kMaxWidth = 67;
constexpr std::size_t kAlignments = 32;  // one AVX2 register
// The guard also has to hold the offsets the tests add to a run. The move by -33 from the lowest
// start, 40, writes from byte 7. The move by 31 from the highest start, 71, ends a 67-byte run at
// byte 169 of 179. A larger shift needs a larger guard.
constexpr std::size_t kGuard = 40;       // bytes around each run that must stay as they were
constexpr std::size_t kBuffer = kGuard + kAlignments + kMaxWidth + kGuard;

// The 64-byte alignment makes the offset alone decide how a run sits against a register. Starts 40
// to 71 then meet each remainder modulo 32 once, and both buffers have the same remainder unless
// the operation adds an offset of its own.
struct Buffers {
  alignas(64) std::uint8_t a[kBuffer];
  alignas(64) std::uint8_t b[kBuffer];
};

// Random bytes with many runs of equal and extreme values, so that the
// comparisons and saturations meet their edges.
void fill_random(std::uint8_t* p, std::size_t n, std::mt19937& rng) {
  // The style is drawn once for a whole buffer, so a run has the same character from end to end
  // and whole registers of zeros or extremes can occur.
  const int style = static_cast<int>(rng() % 3);
  for (std::size_t i = 0; i < n; ++i) {
    // One number is drawn per byte in every style, even where little of it is used, so the
    // generator advances by n + 1 draws per call whatever the style.
    const std::uint32_t x = rng();
    if (style == 0) {
      p[i] = static_cast<std::uint8_t>(x);
    } else if (style == 1) {
      static const std::uint8_t extremes[] = {0, 1, 127, 128, 254, 255};
      p[i] = extremes[x % 6];
    } else {
      p[i] = (x % 7 == 0) ? static_cast<std::uint8_t>(x >> 8) : 0;  // sparse, like a mask with a few seeds
    }
  }
}

// Runs `op` with the scalar table and with `table` on the same random input;
// `op` gets (table, first buffer, second buffer, start, width).
template <class Op>
void expect_same_as_scalar(const char* name, const TesselPlaneKernels* table, Op op) {
  // The scalar table serves as the reference. The helper therefore shows only that the forms
  // agree, not that the scalar rule itself is right.
  const TesselPlaneKernels* scalar = tessel_plane_kernels_at(TESSEL_SIMD_SCALAR);
  // The seed is fixed, so each kernel and level meets the same series of buffers and a failure
  // comes back at the same width and start.
  std::mt19937 rng(12345);
  for (std::size_t width = 1; width <= kMaxWidth; ++width) {
    for (std::size_t align = 0; align < kAlignments; ++align) {
      Buffers expected, actual;
      fill_random(expected.a, kBuffer, rng);
      fill_random(expected.b, kBuffer, rng);
      // The copy is made after both fills, so the guards start out equal too and may be compared
      // along with the run.
      actual = expected;
      const std::size_t start = kGuard + align;
      op(scalar, expected.a, expected.b, start, width);
      op(table, actual.a, actual.b, start, width);
      // The comparison covers the whole buffer, so a byte changed before or after the run fails as
      // well as a wrong result. A failed ASSERT returns from this helper only; the calling test
      // goes on to its next kernel.
      ASSERT_EQ(0, std::memcmp(expected.a, actual.a, kBuffer)) << name << " width " << width << " start " << align;
      // The second buffer is mostly a source, and comparing it catches a vector form that writes
      // to its input where the scalar form does not.
      ASSERT_EQ(0, std::memcmp(expected.b, actual.b, kBuffer)) << name << " width " << width << " start " << align;
    }
  }
}

class PlaneKernelLevels : public ::testing::TestWithParam<int> {
 protected:
  // The result is null for a level that the processor lacks, so it may be dereferenced only after
  // SetUp has let the test run.
  const TesselPlaneKernels* table() const { return tessel_plane_kernels_at(GetParam()); }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, which is why the bodies below use table()
    // without a check of their own.
    if (!table()) GTEST_SKIP() << "this processor lacks level " << GetParam();
  }
};

TEST_P(PlaneKernelLevels, CopyMoveFillReverse) {
  // The extra 3 bytes give source and destination different remainders, so a form that aligns one
  // of them still has to handle the other unaligned.
  expect_same_as_scalar("copy", table(), [](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t* b,
                                            std::size_t s, std::size_t w) { k->copy(a + s, b + s + 3, w); });
  // The fill value is a random guard byte of the second buffer, so it changes with every width and
  // start.
  expect_same_as_scalar("fill", table(), [](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t* b,
                                            std::size_t s, std::size_t w) { k->fill(a + s, b[0], w); });
  expect_same_as_scalar("reverse", table(), [](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t* b,
                                               std::size_t s, std::size_t w) { k->reverse_copy(a + s, b + s, w); });
  // Overlapping moves in both directions and by small and large distances.
  for (std::ptrdiff_t shift : {-33, -17, -1, 1, 5, 16, 31}) {
    // Source and destination overlap when the width exceeds the distance: at width 67 and shift 5
    // they share 62 bytes. A form that stored before it had loaded the shared bytes would then
    // read its own output.
    expect_same_as_scalar("move", table(), [shift](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t*,
                                                   std::size_t s, std::size_t w) { k->move(a + s + shift, a + s, w); });
  }
}

TEST_P(PlaneKernelLevels, MaskCombines) {
  expect_same_as_scalar("max", table(), [](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t* b,
                                           std::size_t s, std::size_t w) { k->max_into(a + s, b + s, w); });
  expect_same_as_scalar("min", table(), [](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t* b,
                                           std::size_t s, std::size_t w) { k->min_into(a + s, b + s + 1, w); });
  expect_same_as_scalar("subtract", table(), [](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t* b,
                                                std::size_t s, std::size_t w) { k->subtract_into(a + s, b + s, w); });
  expect_same_as_scalar("invert", table(), [](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t*,
                                              std::size_t s, std::size_t w) { k->invert(a + s, w); });
  // The thresholds include both sides of the sign bit, 127 and 128, and values that do not fit a
  // byte. Cut to 8 bits, 256 would become 0 and 100000 would become 160, so a vector form has to
  // handle large thresholds before narrowing them.
  for (std::uint32_t threshold : {0u, 1u, 127u, 128u, 255u, 256u, 100000u}) {
    expect_same_as_scalar("inverse threshold", table(),
                          [threshold](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t*, std::size_t s,
                                      std::size_t w) { k->inverse_threshold(a + s, w, threshold); });
  }
}

TEST_P(PlaneKernelLevels, TaxiCabSpreads) {
  // Steps 256 and 70000 would shrink to 0 and 112 if they were cut to a byte, so the vector forms
  // have to treat steps above 255 separately or saturate them.
  for (std::uint32_t step : {1u, 3u, 17u, 64u, 128u, 255u, 256u, 70000u}) {
    expect_same_as_scalar("spread left to right", table(),
                          [step](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t*, std::size_t s,
                                 std::size_t w) { k->spread_left_to_right(a + s, w, step); });
    expect_same_as_scalar("spread right to left", table(),
                          [step](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t*, std::size_t s,
                                 std::size_t w) { k->spread_right_to_left(a + s, w, step); });
    expect_same_as_scalar("spread carry", table(),
                          [step](const TesselPlaneKernels* k, std::uint8_t* a, std::uint8_t* b, std::size_t s,
                                 std::size_t w) { k->spread_carry(a + s, b + s + 7, w, step); });
  }
}

// Blocks of 1..67 columns by a set of row counts around the 16-row tile,
// at every start alignment of the source, walked forwards and backwards.
TEST_P(PlaneKernelLevels, Transpose) {
  const TesselPlaneKernels* scalar = tessel_plane_kernels_at(TESSEL_SIMD_SCALAR);
  std::mt19937 rng(99);
  // A destination row holds at most 67 bytes after an offset of 3, so 80 keeps the rows apart and
  // leaves bytes between them that must not change. Source runs may reach into the next row at
  // high alignments, which does no harm as they are only read.
  constexpr std::size_t kStride = 80;
  for (std::size_t rows : {1, 2, 15, 16, 17, 31, 33, 64, 67}) {
    for (std::size_t cols = 1; cols <= kMaxWidth; ++cols) {
      std::vector<std::uint8_t> src(kStride * (rows + 2) + 64);
      fill_random(src.data(), src.size(), rng);
      // The destination starts as random bytes with a spare row at each end, so stray writes
      // between, before or after the rows show up in the comparison.
      std::vector<std::uint8_t> before(kStride * (cols + 2) + 64);
      fill_random(before.data(), before.size(), rng);
      // Taller blocks try only the starts 0, 5, 10 and so on up to 30, seven instead of 32, to
      // limit the running time.
      for (std::size_t align = 0; align < kAlignments; align += (rows > 17 ? 5 : 1)) {
        for (int reversed = 0; reversed < 2; ++reversed) {
          std::vector<std::uint8_t> expected = before;
          std::vector<std::uint8_t> actual = before;
          const std::uint8_t* s = src.data() + kStride + align;
          std::ptrdiff_t ss = kStride;
          // A reversed walk begins at the last source row and steps back by a negative stride, so
          // the pointer has to move before the sign is changed.
          if (reversed) {
            s += (rows - 1) * kStride;
            ss = -ss;
          }
          std::ptrdiff_t ds = reversed ? -static_cast<std::ptrdiff_t>(kStride) : static_cast<std::ptrdiff_t>(kStride);
          // With a negative step the base must be the last destination row. For 5 columns it is 80
          // + 4 * 80 + 3 = 403, and the fifth row written then starts at 83.
          const std::size_t base = kStride + (reversed ? (cols - 1) * kStride : 0) + 3;
          scalar->transpose(expected.data() + base, ds, s, ss, rows, cols);
          table()->transpose(actual.data() + base, ds, s, ss, rows, cols);
          ASSERT_EQ(expected, actual) << rows << " x " << cols << " start " << align << " reversed " << reversed;
        }
      }
    }
  }
}

// Rows as long as real ones, where the unrolled bodies and the library fill
// take over, at a few start alignments.
TEST_P(PlaneKernelLevels, LongRows) {
  const TesselPlaneKernels* scalar = tessel_plane_kernels_at(TESSEL_SIMD_SCALAR);
  const TesselPlaneKernels* k = table();
  std::mt19937 rng(77);
  for (std::size_t n : {127, 128, 129, 1023, 1024, 1500, 4000}) {
    for (std::size_t align : {0, 1, 15, 31}) {
      // The run starts at most 32 + 31 bytes in, which leaves at least 65 bytes behind it to show
      // an overrun.
      std::vector<std::uint8_t> a(n + 128), b(n + 128);
      fill_random(a.data(), a.size(), rng);
      fill_random(b.data(), b.size(), rng);
      auto check = [&](const char* name, auto op) {
        // Each check works on fresh copies, so the kernels do not see each other's results and
        // their order does not matter.
        std::vector<std::uint8_t> ea = a, eb = b, aa = a, ab = b;
        op(scalar, ea.data() + 32 + align, eb.data() + 32);
        op(k, aa.data() + 32 + align, ab.data() + 32);
        ASSERT_TRUE(ea == aa && eb == ab) << name << " length " << n << " start " << align;
      };
      check("copy", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t* y) { t->copy(x, y, n); });
      // Only n - 5 bytes are moved, so the shifted destination still ends at x + n.
      check("move", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t*) { t->move(x + 5, x, n - 5); });
      check("fill", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t*) { t->fill(x, 0x5C, n); });
      check("reverse", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t* y) { t->reverse_copy(x, y, n); });
      check("max", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t* y) { t->max_into(x, y, n); });
      check("subtract", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t* y) { t->subtract_into(x, y, n); });
      check("invert", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t*) { t->invert(x, n); });
      check("threshold", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t*) { t->inverse_threshold(x, n, 100); });
      check("threshold 0", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t*) { t->inverse_threshold(x, n, 0); });
      // The three spreads run on one row in turn, each starting from what the one before it left,
      // so a difference in an early pass can carry into the later ones.
      check("spread", [n](const TesselPlaneKernels* t, std::uint8_t* x, std::uint8_t* y) {
        t->spread_left_to_right(x, n, 9);
        t->spread_right_to_left(x, n, 9);
        t->spread_carry(x, y, n, 9);
      });
    }
  }
}

// Planes larger than the blocks and squares the vector transposes walk in.
TEST_P(PlaneKernelLevels, TransposeLargeBlocks) {
  const TesselPlaneKernels* scalar = tessel_plane_kernels_at(TESSEL_SIMD_SCALAR);
  std::mt19937 rng(5);
  for (auto [rows, cols] : {std::pair<std::size_t, std::size_t>{300, 275}, {257, 513}, {64, 320}}) {
    for (int reversed = 0; reversed < 2; ++reversed) {
      // Both strides are wider than their rows, by 9 and 13 bytes. The 0xA5 filling of the
      // destination shows any write into that padding.
      const std::size_t ss = cols + 9, ds = rows + 13;
      std::vector<std::uint8_t> src(ss * rows);
      for (auto& x : src) x = static_cast<std::uint8_t>(rng());
      std::vector<std::uint8_t> expected(ds * cols, 0xA5), actual(ds * cols, 0xA5);
      // Only the source is walked backwards here, while the destination always goes down. The
      // Transpose test turns both round together.
      const std::uint8_t* s = src.data() + (reversed ? (rows - 1) * ss : 0);
      const std::ptrdiff_t sstep = reversed ? -static_cast<std::ptrdiff_t>(ss) : static_cast<std::ptrdiff_t>(ss);
      scalar->transpose(expected.data(), static_cast<std::ptrdiff_t>(ds), s, sstep, rows, cols);
      table()->transpose(actual.data(), static_cast<std::ptrdiff_t>(ds), s, sstep, rows, cols);
      ASSERT_EQ(expected, actual) << rows << " x " << cols << " reversed " << reversed;
    }
  }
}

// The scalar level is left out because it is the reference and would only be compared with itself.
INSTANTIATE_TEST_SUITE_P(Levels, PlaneKernelLevels, ::testing::Values(TESSEL_SIMD_SSE2, TESSEL_SIMD_AVX2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Test names within a suite must be unique, and each value other than
                           // SSE2 is named AVX2, so a further level needs its own name here.
                           return std::string(info.param == TESSEL_SIMD_SSE2 ? "SSE2" : "AVX2");
                         });

TEST(PlaneKernelDispatch, SwitchForcesTheScalarRule) {
  raster_test::SimdLevelGuard guard;
  tessel_simd_force_scalar(1);
  EXPECT_EQ(tessel_simd_level(), TESSEL_SIMD_SCALAR);
  // The tables are compared by address, so the dispatcher has to hand out the very table that the
  // lookup by level returns.
  EXPECT_EQ(tessel_plane_kernels(), tessel_plane_kernels_at(TESSEL_SIMD_SCALAR));
  tessel_simd_force_scalar(0);
  EXPECT_EQ(tessel_simd_level(), tessel_simd_detected_level());
  tessel_simd_set_max_level(TESSEL_SIMD_SSE2);
  // The cap is an upper limit and not a request, so a processor with less than SSE2 may still
  // report a lower level.
  EXPECT_LE(tessel_simd_level(), TESSEL_SIMD_SSE2);
  // Null for a level above the detected one is what the parameterised tests rely on when they
  // decide to skip.
  EXPECT_EQ(tessel_plane_kernels_at(tessel_simd_detected_level() + 1), nullptr);
}

}  // namespace plane_kernel_checks
