// Every vector form of the byte and grey kernels gives the scalar rule's
// bytes, for every width from 1 to 67 (and a few longer runs, where the
// gathers start) at every start alignment, writing nothing outside its run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/colour/byte_kernels.h"
#include "raster/colour/grey.h"
#include "raster/document/simd.h"

namespace byte_kernel_checks {

// Thirty-two consecutive starts cover each position within a 32-byte vector, wherever the
// allocation itself begins.
constexpr std::size_t kAlignments = 32;
// Wider than a 32-byte vector, so a full store that strays past the run still lands inside the
// buffer, where the comparison sees it. It also leaves room for the small extra offsets, up to 5,
// that the operations add.
constexpr std::size_t kGuard = 40;

// Widths up to 67 take in two 32-byte vectors and a tail of up to three bytes.
std::vector<std::size_t> widths() {
  std::vector<std::size_t> w;
  for (std::size_t i = 1; i <= 67; ++i) w.push_back(i);
  for (std::size_t i : {95, 128, 131, 257, 1500}) w.push_back(i);
  return w;
}

// One set of buffers for a kernel call. Equality compares all five in full, so a stray write into
// an input or a guard counts as a difference too.
struct Inputs {
  std::vector<std::uint8_t> a, b, c, d, out;
  explicit Inputs(std::size_t n) : a(n), b(n), c(n), d(n), out(n) {}
  bool operator==(const Inputs&) const = default;
};

// Picks one of three styles for the whole buffer: evenly random bytes, mostly zeros, or mostly
// sevens. The last two give long uniform stretches, which purely random bytes would hardly ever
// contain.
void fill_random(std::vector<std::uint8_t>& v, std::mt19937& rng) {
  const int style = static_cast<int>(rng() % 3);
  for (auto& x : v) {
    const std::uint32_t r = rng();
    x = style == 0 ? static_cast<std::uint8_t>(r) : (style == 1 ? ((r % 5 == 0) ? static_cast<std::uint8_t>(r >> 8) : 0)
                                                                : static_cast<std::uint8_t>(r % 3 ? 7 : r >> 8));
  }
}

// Runs op with the scalar table and with the one under test on identical copies of the same
// buffers, then compares the return values and all bytes. The op must work on nothing but the
// Inputs it is given, or the two runs could affect each other.
template <class Op>
void expect_same_as_scalar(const char* name, const TesselByteKernels* table, Op op) {
  const TesselByteKernels* scalar = tessel_byte_kernels_at(TESSEL_SIMD_SCALAR);
  std::mt19937 rng(4242);
  for (std::size_t width : widths()) {
    const std::size_t size = kGuard + kAlignments + width + kGuard;
    for (std::size_t align = 0; align < kAlignments; ++align) {
      Inputs expected(size);
      fill_random(expected.a, rng);
      fill_random(expected.b, rng);
      fill_random(expected.c, rng);
      fill_random(expected.d, rng);
      fill_random(expected.out, rng);
      // Independent random runs would almost always differ early, so the "equal" answer would
      // hardly be tested beyond tiny widths.
      if (rng() % 4 == 0) expected.b = expected.a;  // equal runs for the comparisons
      // Copied after the filling, so both runs start from the same bytes, guards included.
      Inputs actual = expected;
      const std::size_t s = kGuard + align;
      const int r1 = op(scalar, expected, s, width);
      const int r2 = op(table, actual, s, width);
      ASSERT_EQ(r1, r2) << name << " width " << width << " start " << align;
      ASSERT_TRUE(expected == actual) << name << " width " << width << " start " << align;
    }
  }
}

class ByteKernelLevels : public ::testing::TestWithParam<int> {
 protected:
  const TesselByteKernels* table() const { return tessel_byte_kernels_at(GetParam()); }
  void SetUp() override {
    // A missing level yields a null table, which the test bodies would dereference. Skipping in
    // SetUp keeps them from running.
    if (!table()) GTEST_SKIP() << "this processor lacks level " << GetParam();
  }
};

TEST_P(ByteKernelLevels, MapSwapMaxMin) {
  std::uint8_t lut[256];
  // Multiplying by an odd number and the exclusive or are both reversible modulo 256, so each
  // input has its own output and a wrong lookup cannot go unnoticed.
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<std::uint8_t>((i * 37 + 11) ^ 0x3C);
  expect_same_as_scalar("map", table(), [&](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
    k->map(in.a.data() + s, w, lut);
    return 0;
  });
  expect_same_as_scalar("swap", table(), [](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
    // The extra 1 gives the two operands different alignments.
    k->swap(in.a.data() + s, in.b.data() + s + 1, w);
    return 0;
  });
  expect_same_as_scalar("swap overlapping", table(),
                        [](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
                          // The ranges overlap by all but three bytes, so the order of the swaps
                          // matters: the first byte moves to position 3 and, at the fourth swap,
                          // on to position 6. A vector form has to reproduce that.
                          k->swap(in.a.data() + s, in.a.data() + s + 3, w);
                          return 0;
                        });
  expect_same_as_scalar("max", table(), [](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
    k->max(in.a.data() + s, in.b.data() + s, in.out.data() + s, w);
    return 0;
  });
  expect_same_as_scalar("min in place", table(),
                        [](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
                          k->min(in.a.data() + s, in.b.data() + s + 2, in.a.data() + s, w);
                          return 0;
                        });
  expect_same_as_scalar("max shifted", table(),
                        [](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
                          // The output lies one byte ahead of the first input, so each result is
                          // the next step's input and a running maximum builds up. Loading a whole
                          // block beforehand would give other bytes.
                          k->max(in.a.data() + s, in.b.data() + s, in.a.data() + s + 1, w);
                          return 0;
                        });
}

TEST_P(ByteKernelLevels, EqualAndBounds) {
  expect_same_as_scalar("equal", table(), [](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
    return k->equal(in.a.data() + s, in.b.data() + s, w);
  });
  expect_same_as_scalar("find bounds", table(),
                        [](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
                          // Odd starting values, so both forms must also agree on what they leave
                          // in the outputs when nothing is found.
                          std::size_t first = 12345, last = 54321;
                          const int found = k->find_bounds(in.a.data() + s, w, &first, &last);
                          // Packs three results into one int: found 1, first 3 and last 60 give
                          // 1003060. The remainders keep the fields apart, so bounds in the
                          // 1500-byte run are compared modulo 1000.
                          return found * 1000000 + static_cast<int>(first % 1000) * 1000 + static_cast<int>(last % 1000);
                        });
}

TEST_P(ByteKernelLevels, GreyKernels) {
  std::uint8_t grey[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(grey);
  std::uint8_t skewed[TESSEL_GRAY_LUT_BYTES];
  // Entries that no real grey table would have: the first one of each 256-byte section is 200, and
  // three of those add up to 600. Both forms have to treat sums beyond a byte alike.
  for (int i = 0; i < TESSEL_GRAY_LUT_BYTES; ++i) skewed[i] = static_cast<std::uint8_t>(i * 13 + 200);
  for (const std::uint8_t* t : {grey, skewed}) {
    expect_same_as_scalar("monochrome", table(), [t](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
      k->monochrome(in.a.data() + s, t, in.b.data() + s + 1, t + 256, in.c.data() + s, t + 512, in.out.data() + s, w);
      return 0;
    });
    expect_same_as_scalar("cmyk to grey", table(), [t](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
      // The third operand is shifted by 5, so it is aligned differently from the others.
      k->cmyk_to_gray(in.a.data() + s, in.b.data() + s, in.c.data() + s + 5, in.d.data() + s, in.out.data() + s, t, w);
      return 0;
    });
    expect_same_as_scalar("monochrome in place", table(),
                          [t](const TesselByteKernels* k, Inputs& in, std::size_t s, std::size_t w) {
                            // The result replaces the first input, so each block has to be read
                            // before it is stored.
                            k->monochrome(in.a.data() + s, t, in.b.data() + s, t + 256, in.c.data() + s, t + 512,
                                          in.a.data() + s, w);
                            return 0;
                          });
  }
}

// The scalar level is left out because it is the reference.
INSTANTIATE_TEST_SUITE_P(Levels, ByteKernelLevels, ::testing::Values(TESSEL_SIMD_SSE2, TESSEL_SIMD_AVX2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // GoogleTest accepts just letters, digits and underscores in these name
                           // suffixes.
                           return std::string(info.param == TESSEL_SIMD_SSE2 ? "SSE2" : "AVX2");
                         });

}  // namespace byte_kernel_checks
