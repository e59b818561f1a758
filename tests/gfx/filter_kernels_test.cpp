// Image filter kernels: the noise generator against the published reference
// algorithm, blur mass and symmetry, morphology, convolution, lighting,
// stylising effects, layer evaluation through the canvas, and the caps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/filter/filter_image.h"
#include "gfx/filter/image_filter.h"
#include "gfx/filter/turbulence.h"
#include "gfx/picture.h"
#include "gfx/shader.h"
#include "gfx/surface.h"

namespace gfx {
namespace {

// ---------------------------------------------------------------------------
// The turbulence reference code as published with the SVG filter model,
// kept in its original shape (globals, macros) to compare against.
namespace ref {
// Lattice indices wrap at 256 through the mask BM. Macro names as common as lerp, setup and BM
// would rewrite later code, so they are undefined again before the namespace closes.
#define BSize 0x100
#define BM 0xff
#define PerlinN 0x1000
#define NP 12 /* 2^PerlinN */
#define NM 0xfff
// Filled twice over so that a sum of two indices needs no mask: selector value plus by0 or by1
// reaches at most 255 + 255 = 510, inside the 514 entries.
static int uLatticeSelector[BSize + BSize + 2];
// Indexed by colour channel, lattice entry and x or y. The four channels have their own gradients
// but share the one selector table.
static double fGradient[4][BSize + BSize + 2][2];
struct StitchInfo {
  int nWidth;
  int nHeight;
  int nWrapX;
  int nWrapY;
};
#define RAND_m 2147483647
#define RAND_a 16807
#define RAND_q 127773
#define RAND_r 2836
#define s_curve(t) (t * t * (3. - 2. * t))
#define lerp(t, a, b) (a + t * (b - a))
// Brings any seed into 1..2147483646, the range the generator works in. Non-positive seeds are
// mirrored and moved up by one: 0 becomes 1 and -5 becomes 6.
static long setup_seed(long lSeed) {
  if (lSeed <= 0) lSeed = -(lSeed % (RAND_m - 1)) + 1;
  if (lSeed > RAND_m - 1) lSeed = RAND_m - 1;
  return lSeed;
}
// One step of seed * 16807 mod 2147483647, split by quotient and remainder so that no intermediate
// value leaves 32 bits. This works because 16807 * 127773 + 2836 is the modulus. A seed of 1 gives
// 16807.
static long random(long lSeed) {
  long result;
  result = RAND_a * (lSeed % RAND_q) - RAND_r * (lSeed / RAND_q);
  if (result <= 0) result += RAND_m;
  return result;
}
// Rebuilds both tables from one running seed. The order of the draws is part of the result: the
// gradients of channel 0 to 3 come first, x before y, and the shuffle continues from the seed they
// leave behind.
static void init(long lSeed) {
  double s;
  int i, j, k;
  lSeed = setup_seed(lSeed);
  for (k = 0; k < 4; k++) {
    for (i = 0; i < BSize; i++) {
      uLatticeSelector[i] = i;
      // The remainder lies in 0..511, so each component starts in -1 up to just below 1; the
      // division by s then makes the vector unit length.
      for (j = 0; j < 2; j++) fGradient[k][i][j] = (double)(((lSeed = random(lSeed)) % (BSize + BSize)) - BSize) / BSize;
      s = double(sqrt(fGradient[k][i][0] * fGradient[k][i][0] + fGradient[k][i][1] * fGradient[k][i][1]));
      fGradient[k][i][0] /= s;
      fGradient[k][i][1] /= s;
    }
  }
  // i is still 256 from the last gradient loop, so this shuffle runs from entry 255 down to 1. The
  // partner j is drawn from the whole table, not just from the entries below i.
  while (--i) {
    k = uLatticeSelector[i];
    uLatticeSelector[i] = uLatticeSelector[j = (lSeed = random(lSeed)) % BSize];
    uLatticeSelector[j] = k;
  }
  // The last two rounds read entries 256 and 257, which the first two rounds have just written, so
  // entries 512 and 513 repeat entries 0 and 1.
  for (i = 0; i < BSize + 2; i++) {
    uLatticeSelector[BSize + i] = uLatticeSelector[i];
    for (k = 0; k < 4; k++)
      for (j = 0; j < 2; j++) fGradient[k][BSize + i][j] = fGradient[k][i][j];
  }
}
// Splits a coordinate into its two lattice neighbours and the distances to them. Adding 4096 first
// keeps t positive for coordinates above -4096, so the cast rounds down: -0.575 becomes 4095.425,
// which gives cell 255, r0 = 0.425 and r1 = -0.575.
#define setup(i, b0, b1, r0, r1) \
  t = vec[i] + PerlinN;          \
  b0 = ((int)t) & BM;            \
  b1 = (b0 + 1) & BM;            \
  r0 = t - (int)t;               \
  r1 = r0 - 1.0;
// Gradient noise at one point: the gradient at each of the four surrounding corners is multiplied
// with the offset to that corner, then the four products are blended with a smooth curve, first
// along x and then along y. At lattice points the result is zero.
static double noise2(int nColorChannel, double vec[2], StitchInfo* pStitchInfo) {
  int bx0, bx1, by0, by1, b00, b10, b01, b11;
  double rx0, rx1, ry0, ry1, *q, sx, sy, a, b, t, u, v;
  int i, j;
  setup(0, bx0, bx1, rx0, rx1);
  setup(1, by0, by1, ry0, ry1);
  if (pStitchInfo != NULL) {
    if (bx0 >= pStitchInfo->nWrapX) bx0 -= pStitchInfo->nWidth;
    if (bx1 >= pStitchInfo->nWrapX) bx1 -= pStitchInfo->nWidth;
    if (by0 >= pStitchInfo->nWrapY) by0 -= pStitchInfo->nHeight;
    if (by1 >= pStitchInfo->nWrapY) by1 -= pStitchInfo->nHeight;
  }
  bx0 &= BM;
  bx1 &= BM;
  by0 &= BM;
  by1 &= BM;
  i = uLatticeSelector[bx0];
  j = uLatticeSelector[bx1];
  b00 = uLatticeSelector[i + by0];
  b10 = uLatticeSelector[j + by0];
  b01 = uLatticeSelector[i + by1];
  b11 = uLatticeSelector[j + by1];
  sx = double(s_curve(rx0));
  sy = double(s_curve(ry0));
  q = fGradient[nColorChannel][b00];
  u = rx0 * q[0] + ry0 * q[1];
  q = fGradient[nColorChannel][b10];
  v = rx1 * q[0] + ry0 * q[1];
  a = lerp(sx, u, v);
  q = fGradient[nColorChannel][b01];
  u = rx0 * q[0] + ry1 * q[1];
  q = fGradient[nColorChannel][b11];
  v = rx1 * q[0] + ry1 * q[1];
  b = lerp(sx, u, v);
  return lerp(sy, a, b);
}
// Sums octaves of noise2, each at twice the frequency and half the weight of the one before. With
// bFractalSum the noise keeps its sign; otherwise absolute values are added and the sum cannot be
// negative. init must have filled the tables first.
static double turbulence(int nColorChannel, double* point, double fBaseFreqX, double fBaseFreqY, int nNumOctaves,
                         bool bFractalSum, bool bDoStitching, double fTileX, double fTileY, double fTileWidth,
                         double fTileHeight) {
  StitchInfo stitch;
  StitchInfo* pStitchInfo = NULL;
  if (bDoStitching) {
    if (fBaseFreqX != 0.0) {
      double fLoFreq = double(floor(fTileWidth * fBaseFreqX)) / fTileWidth;
      double fHiFreq = double(ceil(fTileWidth * fBaseFreqX)) / fTileWidth;
      // Stitching needs a whole number of lattice cells across the tile, so the frequency moves to
      // the neighbour that is closer by ratio. For 0.013 over 100 units the choices are 0.01
      // (ratio 1.3) and 0.02 (ratio 1.54), and 0.01 wins. A lower choice of zero gives an infinite
      // ratio, so the upper one is taken.
      if (fBaseFreqX / fLoFreq < fHiFreq / fBaseFreqX)
        fBaseFreqX = fLoFreq;
      else
        fBaseFreqX = fHiFreq;
    }
    if (fBaseFreqY != 0.0) {
      double fLoFreq = double(floor(fTileHeight * fBaseFreqY)) / fTileHeight;
      double fHiFreq = double(ceil(fTileHeight * fBaseFreqY)) / fTileHeight;
      if (fBaseFreqY / fLoFreq < fHiFreq / fBaseFreqY)
        fBaseFreqY = fLoFreq;
      else
        fBaseFreqY = fHiFreq;
    }
    pStitchInfo = &stitch;
    stitch.nWidth = int(fTileWidth * fBaseFreqX + 0.5f);
    stitch.nWrapX = fTileX * fBaseFreqX + PerlinN + stitch.nWidth;
    stitch.nHeight = int(fTileHeight * fBaseFreqY + 0.5f);
    stitch.nWrapY = fTileY * fBaseFreqY + PerlinN + stitch.nHeight;
  }
  double fSum = 0.0f;
  double vec[2];
  vec[0] = point[0] * fBaseFreqX;
  vec[1] = point[1] * fBaseFreqY;
  double ratio = 1.0;
  for (int nOctave = 0; nOctave < nNumOctaves; nOctave++) {
    if (bFractalSum)
      fSum += double(noise2(nColorChannel, vec, pStitchInfo) / ratio);
    else
      fSum += double(fabs(noise2(nColorChannel, vec, pStitchInfo)) / ratio);
    vec[0] *= 2;
    vec[1] *= 2;
    ratio *= 2;
    if (pStitchInfo != NULL) {
      stitch.nWidth *= 2;
      // The offset of 4096 must stay single while the cell position c doubles: 2 * (c + 4096) -
      // 4096 = 2c + 4096.
      stitch.nWrapX = 2 * stitch.nWrapX - PerlinN;
      stitch.nHeight *= 2;
      stitch.nWrapY = 2 * stitch.nWrapY - PerlinN;
    }
  }
  return fSum;
}
#undef BSize
#undef BM
#undef PerlinN
#undef NP
#undef NM
#undef RAND_m
#undef RAND_a
#undef RAND_q
#undef RAND_r
#undef s_curve
#undef lerp
#undef setup
}  // namespace ref

// ASSERT_DOUBLE_EQ allows a difference of four units in the last place, so a reordered sum or a
// switch to float in the kernel can already fail here.
TEST(Turbulence, EqualsReferenceAlgorithm) {
  struct Case {
    long seed;
    double fx, fy;
    int octaves;
    bool fractal, stitch;
  };
  // The seeds include zero and a negative value to reach the remapping in setup_seed. Both kinds
  // of sum appear with and without stitching.
  const Case cases[] = {
      {0, 0.05, 0.05, 1, false, false}, {3, 0.05, 0.02, 4, false, false}, {7, 0.08, 0.04, 3, true, false},
      {-5, 0.013, 0.1, 2, true, true},  {1234567, 0.05, 0.05, 5, false, true},
  };
  for (const Case& c : cases) {
    // The reference tables are globals, so they must be rebuilt for every case before
    // ref::turbulence runs.
    ref::init(c.seed);
    const TurbulenceLattice lat(static_cast<double>(c.seed));
    // Both ranges start below zero to test rounding of negative coordinates, and the uneven steps
    // avoid sampling mainly lattice points, where the noise vanishes whatever the gradients are.
    for (double y = -3.25; y < 120; y += 7.7) {
      for (double x = -11.5; x < 140; x += 5.3) {
        for (int ch = 0; ch < 4; ++ch) {
          double p[2] = {x, y};
          const double want = ref::turbulence(ch, p, c.fx, c.fy, c.octaves, c.fractal, c.stitch, 2, 3, 100, 51);
          const double got = TurbulenceAt(lat, ch, x, y, c.fx, c.fy, c.octaves, c.fractal, c.stitch, 2, 3, 100, 51);
          ASSERT_DOUBLE_EQ(got, want) << "seed " << c.seed << " at " << x << "," << y << " channel " << ch;
        }
      }
    }
  }
}

// Rounding would turn 2.9 into 3, and rounding down would turn -2.9 into -3. Either would shuffle
// the lattice differently, which the first ten entries are enough to show.
TEST(Turbulence, SeedIsTruncatedTowardsZero) {
  const TurbulenceLattice a(2.9), b(2.0), c(-2.9), d(-2.0);
  EXPECT_EQ(std::vector<int>(a.lattice, a.lattice + 10), std::vector<int>(b.lattice, b.lattice + 10));
  EXPECT_EQ(std::vector<int>(c.lattice, c.lattice + 10), std::vector<int>(d.lattice, d.lattice + 10));
}

// ---------------------------------------------------------------------------
// Layer evaluation helpers

struct Pixels {
  // The area the buffer covers, in layer pixels. px holds its rows from the top without padding,
  // as premultiplied ARGB with alpha in the highest byte.
  IRect rect;
  std::vector<uint32_t> px;
  // Takes layer coordinates, not buffer offsets, and does no range check: x and y must lie inside
  // rect.
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y - rect.top) * rect.width() + (x - rect.left)]; }
  unsigned alpha(int x, int y) const { return at(x, y) >> 24; }
};

Pixels blank(IRect r) { return {r, std::vector<uint32_t>(static_cast<size_t>(r.area()), 0)}; }

// Filters p in place, so a second run works on the result of the first. The row stride is passed
// in bytes. A failed ASSERT here leaves only this helper; the calling test goes on with p as it
// is.
void run(const ImageFilterPtr& f, Pixels& p, const Matrix& layer = Matrix{}) {
  ASSERT_TRUE(f);
  ASSERT_TRUE(ApplyImageFilter(*f, layer, p.rect, p.px.data(), static_cast<size_t>(p.rect.width()) * 4));
}

TEST(FilterLayer, FloodAlphaAndCrop) {
  Pixels p = blank({0, 0, 20, 20});
  const Rect crop = Rect::MakeLTRB(5, 5, 15, 15);
  run(ImageFilters::Flood(ColorSetARGB(128, 255, 0, 0), &crop), p);
  EXPECT_EQ(p.at(10, 10), 0x80800000u);  // premultiplied red at alpha 128
  EXPECT_EQ(p.at(4, 10), 0u);
  // The crop is half open: its right edge 15 is already outside.
  EXPECT_EQ(p.at(15, 10), 0u);
  // Under a scaled layer the crop scales too.
  Pixels q = blank({0, 0, 40, 40});
  // The crop 5..15 becomes 10..30 in layer pixels, so 29 is the last pixel inside.
  run(ImageFilters::Flood(kColorWhite, &crop), q, Matrix::Scale(2, 2));
  EXPECT_EQ(q.alpha(10, 10), 255u);
  EXPECT_EQ(q.alpha(29, 29), 255u);
  EXPECT_EQ(q.alpha(30, 30), 0u);
}

TEST(FilterLayer, BlurKeepsMassAndSymmetry) {
  Pixels p = blank({0, 0, 61, 61});
  p.px[30 * 61 + 30] = 0xFFFFFFFFu;
  // Spread one opaque pixel; compare sums in float to avoid 8-bit rounding.
  FilterImage img({0, 0, 61, 61});
  // Only alpha is set, with 30 pixels of room on each side so that the blur loses nothing over the
  // edge.
  img.at(30, 30)[3] = 1.f;
  BoxBlurImage(img, 3, 3);
  double sum = 0;
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 61; ++x) sum += img.at(x, y)[3];
  EXPECT_NEAR(sum, 1.0, 1e-4);
  // Deviation 3 gives an even box of 6, which has no centre pixel. Passes whose offsets did not
  // balance would shift the blob and break these mirrored pairs.
  EXPECT_NEAR(img.at(25, 30)[3], img.at(35, 30)[3], 1e-6);
  EXPECT_NEAR(img.at(30, 24)[3], img.at(30, 36)[3], 1e-6);
  EXPECT_GT(img.at(30, 30)[3], img.at(33, 30)[3]);
  // Box size from the deviation: d = floor(s * 3 sqrt(2 pi) / 4 + 0.5).
  EXPECT_EQ(BoxBlurSize(3), 6);
  // The factor is about 1.88. Deviation 3 gives 6.14 and so 6, 2 gives 4.26 and so 4, and 0.2
  // gives 0.88 and so 0, which means no box at all.
  EXPECT_EQ(BoxBlurSize(2), 4);
  EXPECT_EQ(BoxBlurSize(0.2), 0);
  // Deviations above the cap count as the cap, so the box size stops growing.
  EXPECT_EQ(BoxBlurSize(1e9), BoxBlurSize(kMaxBlurSigma));
  // One axis only: a horizontal blur leaves other rows empty.
  run(ImageFilters::Blur(4, 0, nullptr, nullptr), p);
  EXPECT_GT(p.alpha(27, 30), 0u);
  EXPECT_EQ(p.alpha(30, 29), 0u);
}

TEST(FilterLayer, MorphologyGrowsAndShrinks) {
  Pixels p = blank({0, 0, 20, 20});
  p.px[10 * 20 + 10] = 0xFF0000FFu;
  // Radii reach to both sides, so one pixel becomes 2 * 2 + 1 = 5 wide and 2 * 1 + 1 = 3 high: x
  // 8..12, y 9..11. The checks below take a corner and the first pixel past the left edge.
  run(ImageFilters::Dilate(2, 1, nullptr, nullptr), p);
  int count = 0;
  for (uint32_t v : p.px) count += v != 0;
  EXPECT_EQ(count, 5 * 3);
  EXPECT_EQ(p.at(8, 9), 0xFF0000FFu);
  EXPECT_EQ(p.at(7, 10), 0u);
  // Works on the dilated block and removes one pixel from each side, which leaves 3 by 1.
  run(ImageFilters::Erode(1, 1, nullptr, nullptr), p);
  count = 0;
  for (uint32_t v : p.px) count += v != 0;
  EXPECT_EQ(count, 3 * 1);
  // A negative radius yields no filter rather than being treated as zero.
  EXPECT_FALSE(ImageFilters::Dilate(-1, 0, nullptr, nullptr));
}

TEST(FilterLayer, ConvolutionValidityAndIdentity) {
  // Invalid sizes, kernels and targets build nothing.
  EXPECT_FALSE(ImageFilters::MatrixConvolution(3, 3, std::vector<double>(8, 1), 1, 0, 1, 1, TileMode::kClamp, true,
                                               nullptr, nullptr));
  // Here the kernel has its nine values, but target column 3 lies outside 0..2.
  EXPECT_FALSE(ImageFilters::MatrixConvolution(3, 3, std::vector<double>(9, 1), 1, 0, 3, 1, TileMode::kClamp, true,
                                               nullptr, nullptr));
  EXPECT_FALSE(ImageFilters::MatrixConvolution(0, 3, {}, 1, 0, 0, 0, TileMode::kClamp, true, nullptr, nullptr));
  // The kernel has as many values as the order asks for, so only the cap on the order can reject
  // it.
  const int big = kMaxConvolveOrder + 1;
  EXPECT_FALSE(ImageFilters::MatrixConvolution(big, 1, std::vector<double>(big, 1), 1, 0, 0, 0, TileMode::kClamp, true,
                                               nullptr, nullptr));
  // A kernel with a single 1 at (2, 0), target (1, 1), reads from (x + 1, y - 1).
  Pixels p = blank({0, 0, 8, 8});
  p.px[4 * 8 + 4] = 0xFF00FF00u;
  std::vector<double> k(9, 0);
  k[2] = 1;
  run(ImageFilters::MatrixConvolution(3, 3, k, 1, 0, 1, 1, TileMode::kDecal, true, nullptr, nullptr), p);
  // The sample offset is kernel index minus target, (2 - 1, 0 - 1), so the kernel is applied
  // without mirroring. Output (3, 5) reads (4, 4), while (4, 4) reads the empty (5, 3).
  EXPECT_EQ(p.at(3, 5), 0xFF00FF00u);
  EXPECT_EQ(p.at(4, 4), 0u);
}

TEST(FilterLayer, DisplacementAndOffsetMoveContent) {
  Pixels p = blank({0, 0, 10, 10});
  p.px[2 * 10 + 2] = 0xFFFF0000u;
  run(ImageFilters::Offset(3, 4, nullptr, nullptr), p);
  EXPECT_EQ(p.at(5, 6), 0xFFFF0000u);
  // A neutral map (0.5 grey) displaces nothing.
  Pixels q = blank({0, 0, 10, 10});
  q.px[5 * 10 + 5] = 0xFF0000FFu;
  // 128 / 255 is 0.502, not exactly a half. At scale 10 that leaves a shift of about 0.02 pixels,
  // too little to pick another pixel.
  auto grey = ImageFilters::Flood(ColorSetARGB(255, 128, 128, 128), nullptr);
  run(ImageFilters::DisplacementMap(ColorChannel::kR, ColorChannel::kG, 10, grey, nullptr, nullptr), q);
  EXPECT_EQ(q.at(5, 5), 0xFF0000FFu);
}

TEST(FilterLayer, DistantLightOnFlatSurface) {
  // A flat opaque surface lit from straight above reflects kd * colour.
  Pixels p = blank({0, 0, 6, 6});
  // Lighting takes alpha as the height, so equal alpha everywhere makes a flat surface even though
  // the colour is black.
  for (auto& v : p.px) v = 0xFF000000u;
  Light l;
  l.direction = {0, 0, 1};
  run(ImageFilters::DiffuseLighting(l, ColorSetARGB(255, 255, 128, 0), 1, 1, nullptr, nullptr), p);
  EXPECT_EQ(p.at(3, 3), 0xFFFF8000u);
  // From 30 degrees elevation: kd * sin(30) = 0.5.
  Pixels q = blank({0, 0, 6, 6});
  for (auto& v : q.px) v = 0xFF000000u;
  l.direction = {std::cos(M_PI / 6), 0, std::sin(M_PI / 6)};
  run(ImageFilters::DiffuseLighting(l, kColorWhite, 1, 1, nullptr, nullptr), q);
  // The corner pixel has neighbours on two sides only, so this also checks that the normal stays
  // upright at the edge. The exact value is 127.5, hence the tolerance.
  EXPECT_NEAR(static_cast<int>(q.at(0, 0) & 0xFF), 128, 1);
}

TEST(FilterLayer, StylizeEffects) {
  Pixels p = blank({0, 0, 16, 16});
  for (auto& v : p.px) v = 0xFF808080u;
  StylizeParams params;
  run(ImageFilters::Stylize(StylizeKind::kDuotone, params, nullptr), p);
  EXPECT_EQ(p.at(3, 3), 0xFF808080u);  // grey stays grey with the default colours
  // Halftone: transparent stays transparent; black fills a cell but its corners.
  Pixels t = blank({0, 0, 16, 16});
  // With no rotation the cells line up with the pixel grid, so the first one covers pixels 0..7
  // and has its centre at 4.
  params.cell = 8;
  params.angle_deg = 0;
  run(ImageFilters::Stylize(StylizeKind::kHalftone, params, nullptr), t);
  for (uint32_t v : t.px) EXPECT_EQ(v, 0u);
  Pixels b = blank({0, 0, 16, 16});
  for (auto& v : b.px) v = 0xFF000000u;
  run(ImageFilters::Stylize(StylizeKind::kHalftone, params, nullptr), b);
  EXPECT_EQ(b.alpha(4, 4), 255u);  // cell centre
  EXPECT_EQ(b.alpha(0, 0), 0u);    // cell corner
}

TEST(FilterLayer, TablesAndColourMatrix) {
  std::array<uint8_t, 256> a{};
  // A step between 127 and 128. The two pixels below carry exactly these alphas, so a table lookup
  // off by one entry would show.
  for (int i = 0; i < 256; ++i) a[i] = i < 128 ? 0 : 255;
  Pixels p = blank({0, 0, 2, 1});
  p.px[0] = 0x7F000000u;
  p.px[1] = 0x80000000u;
  run(ImageFilters::Table(&a, nullptr, nullptr, nullptr, nullptr, nullptr), p);
  EXPECT_EQ(p.alpha(0, 0), 0u);
  EXPECT_EQ(p.alpha(1, 0), 255u);
  // Channel swap on unpremultiplied colour.
  std::array<float, 20> m{};
  // The matrix is stored by rows of five, one row per output channel, so the index is row * 5 +
  // input column. m[18] is row 3, column 3 and keeps alpha.
  m[2] = 1;   // R <- B
  m[5] = 1;   // G <- R
  m[11] = 1;  // B <- G
  m[18] = 1;
  Pixels q = blank({0, 0, 1, 1});
  // The three channels differ so that each wrong swap gives another value. The pixel is opaque, so
  // its premultiplied and plain colours are equal.
  q.px[0] = 0xFF102030u;
  run(ImageFilters::ColorMatrix(m, nullptr, nullptr), q);
  EXPECT_EQ(q.at(0, 0), 0xFF301020u);
}

TEST(FilterLayer, BlendModesOfCssCompositing) {
  // Backdrop (51, 102, 204) under source (153, 128, 26), both opaque: the
  // result is the blend function of the two colours.
  struct Case {
    BlendMode mode;
    int r, g, b;
  };
  // Worked for red, 51 under 153: multiply gives 153 * 51 / 255 = 30.6, and screen gives 153 + 51
  // - 30.6 = 173.4. Overlay lets the dark backdrop choose a doubled multiply, 61.2. Hard light
  // lets the bright source choose, so it screens 2 * 153 - 255 = 51 with 51 and gives 91.8.
  const Case cases[] = {
      {BlendMode::kMultiply, 31, 51, 21},     {BlendMode::kScreen, 173, 179, 209},
      {BlendMode::kDarken, 51, 102, 26},      {BlendMode::kLighten, 153, 128, 204},
      {BlendMode::kDifference, 102, 26, 178}, {BlendMode::kExclusion, 143, 128, 189},
      {BlendMode::kOverlay, 61, 102, 163},    {BlendMode::kHardLight, 92, 102, 41},
  };
  for (const Case& c : cases) {
    Pixels p = blank({0, 0, 1, 1});
    p.px[0] = 0xFF3366CCu;
    const Rect all = Rect::MakeLTRB(0, 0, 1, 1);
    // The null first input stands for the layer content, so p is the backdrop and the flood is the
    // source.
    run(ImageFilters::Blend(c.mode, nullptr, ImageFilters::Flood(ColorSetARGB(255, 153, 128, 26), &all), nullptr), p);
    const uint32_t v = p.at(0, 0);
    EXPECT_NEAR(static_cast<int>((v >> 16) & 0xFF), c.r, 2) << BlendModeName(c.mode);
    EXPECT_NEAR(static_cast<int>((v >> 8) & 0xFF), c.g, 2) << BlendModeName(c.mode);
    EXPECT_NEAR(static_cast<int>(v & 0xFF), c.b, 2) << BlendModeName(c.mode);
    EXPECT_EQ(v >> 24, 255u);
  }
  // Luminosity of a grey source over a colour gives a grey of the source's
  // luminance; a transparent source leaves the backdrop as it was.
  Pixels q = blank({0, 0, 1, 1});
  q.px[0] = 0xFFFF0000u;
  const Rect all = Rect::MakeLTRB(0, 0, 1, 1);
  // kColor takes hue and saturation from the source and luminance from the backdrop, so a grey
  // source drains the red and leaves equal channels.
  run(ImageFilters::Blend(BlendMode::kColor, nullptr, ImageFilters::Flood(0xFF808080u, &all), nullptr), q);
  const uint32_t v = q.at(0, 0);
  EXPECT_EQ((v >> 16) & 0xFF, (v >> 8) & 0xFF);
  Pixels t = blank({0, 0, 1, 1});
  t.px[0] = 0xFF3366CCu;
  run(ImageFilters::Blend(BlendMode::kMultiply, nullptr, ImageFilters::Flood(0, &all), nullptr), t);
  EXPECT_EQ(t.at(0, 0), 0xFF3366CCu);
}

TEST(FilterLayer, PictureSourceDrawsAtTheLayerResolution) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::MakeWH(10, 10));
  rc->drawRect(Rect::MakeLTRB(2, 2, 8, 8), Paint(kColorBlack));
  const PicturePtr pic = rec.finishRecordingAsPicture();
  ASSERT_TRUE(pic);
  Pixels p = blank({0, 0, 20, 20});
  const Rect crop = Rect::MakeLTRB(0, 0, 6, 10);
  // At scale 2 the rectangle covers 4..16 and the crop ends at x = 12. Pixel 13 is therefore
  // inside the rectangle and removed by the crop alone.
  run(ImageFilters::Picture(pic, &crop), p, Matrix::Scale(2, 2));
  EXPECT_EQ(p.at(5, 5), 0xFF000000u);
  EXPECT_EQ(p.alpha(11, 5), 255u);
  EXPECT_EQ(p.alpha(13, 5), 0u);  // past the crop
  EXPECT_EQ(p.alpha(3, 5), 0u);   // outside the rectangle
}

TEST(FilterLayer, ShaderSourcePaintsInLocalUnitsWithinItsCrop) {
  const Color ends[2] = {kColorBlack, kColorWhite};
  ShaderPtr ramp = Shader::MakeLinear({0, 0}, {10, 0}, ends, {}, TileMode::kClamp);
  ASSERT_TRUE(ramp);
  // Without a shader there is nothing to paint, so no filter is built.
  EXPECT_EQ(ImageFilters::Shader(nullptr, nullptr), nullptr);
  Pixels p = blank({0, 0, 20, 20});
  const Rect crop = Rect::MakeLTRB(0, 0, 6, 10);
  run(ImageFilters::Shader(ramp, &crop), p, Matrix::Scale(2, 2));
  // Pixels 1 and 5 are local x 0.75 and 2.75 of the 0..10 ramp.
  EXPECT_EQ(p.alpha(5, 5), 255u);
  // Pixel centres are sampled: 5.5 / 2 = 2.75 gives 0.275 * 255 = 70, and 1.5 / 2 = 0.75 gives 19.
  EXPECT_NEAR(static_cast<int>(p.at(5, 5) & 0xFF), 70, 2);
  EXPECT_NEAR(static_cast<int>(p.at(1, 5) & 0xFF), 19, 2);
  EXPECT_EQ(p.alpha(11, 19), 255u);
  EXPECT_EQ(p.alpha(13, 5), 0u);  // past the crop
}

TEST(FilterLayer, TiledResultIsEvaluatedNearItsCropsOnly) {
  // A tile far from its source and a cropped result: the evaluation area
  // stays near the crops however far the tile reaches.
  const Rect src = Rect::MakeLTRB(0, 0, 10, 10), dst = Rect::MakeLTRB(0, 0, 200, 200);
  auto tile = ImageFilters::Tile(src, dst, ImageFilters::Flood(kColorBlack, &src));
  auto f = ImageFilters::Offset(0, 0, ImageFilters::LinearToSRGB(tile), &dst);
  IRect out;
  ASSERT_TRUE(FilterLayerBounds(*f, Matrix{}, {-3000, -3000, 3000, 3000}, &out));
  // The visible area is 6000 by 6000. The bound allows the 200 by 200 crop and a margin of 10
  // pixels per axis in total.
  EXPECT_LE(out.area(), 210 * 210);
}

// ---------------------------------------------------------------------------
// Canvas integration and caps

TEST(FilterLayer, CanvasFiltersLayerOnRestoreIncludingOffscreenContent) {
  auto s = Surface::MakeRaster(40, 40);
  Canvas* c = s->getCanvas();
  c->clipRect(Rect::MakeLTRB(0, 0, 40, 40));
  Paint p;
  // The filter belongs to the layer's paint, so it runs at restore on everything drawn since
  // saveLayer.
  p.setImageFilter(ImageFilters::Offset(20, 0, nullptr, nullptr));
  c->saveLayer(nullptr, &p);
  // Drawn left of the surface; the offset brings it into view.
  c->drawRect(Rect::MakeLTRB(-15, 10, -5, 20), Paint(kColorBlack));
  c->restore();
  // The rectangle moves from x -15..-5 to 5..15. Had the layer been cut to the surface before
  // filtering, it would be missing here.
  EXPECT_EQ(s->getColor(10, 15), kColorBlack);
  EXPECT_EQ(s->getColor(20, 15), kColorTransparent);
  EXPECT_EQ(c->getSaveCount(), 1);
}

TEST(FilterLayer, RecordedFilterLayerRunsAtReplayResolution) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::MakeWH(20, 20));
  Paint p;
  const Rect crop = Rect::MakeLTRB(0, 0, 10, 10);
  p.setImageFilter(ImageFilters::Flood(kColorBlack, &crop));
  rc->saveLayer(nullptr, &p);
  // The flood replaces the layer content, so this white must not appear. Replayed it would reach
  // 40, yet (21, 21) is expected to be transparent.
  rc->drawRect(Rect::MakeLTRB(0, 0, 20, 20), Paint(kColorWhite));
  rc->restore();
  const PicturePtr pic = rec.finishRecordingAsPicture();
  ASSERT_TRUE(pic);
  auto s = Surface::MakeRaster(40, 40);
  s->getCanvas()->scale(2, 2);
  s->getCanvas()->drawPicture(pic);
  EXPECT_EQ(s->getColor(19, 19), kColorBlack);  // the crop scaled with the replay
  EXPECT_EQ(s->getColor(21, 21), kColorTransparent);
}

TEST(FilterLayer, RotatedCanvasAppliesFilterInScaledSpace) {
  auto s = Surface::MakeRaster(60, 60);
  Canvas* c = s->getCanvas();
  // The origin is moved before the rotation so that the canvas turns about (30, 30). Local (x, y)
  // then lands on device (30 - y, 30 + x).
  c->translate(30, 30);
  c->rotate(90);
  Paint p;
  p.setImageFilter(ImageFilters::Offset(10, 0, nullptr, nullptr));
  c->saveLayer(nullptr, &p);
  c->drawRect(Rect::MakeLTRB(-3, -3, 3, 3), Paint(kColorBlack));
  c->restore();
  // Local +x is device +y after the rotation.
  EXPECT_EQ(s->getColor(30, 40), kColorBlack);
  EXPECT_EQ(s->getColor(30, 30), kColorTransparent);
}

TEST(FilterLayer, EvaluationAreaFollowsTheCrops) {
  // A small cropped result on a large visible area is evaluated near the
  // crop only; wrappers without a crop pass their input's extent on.
  const Rect crop = Rect::MakeLTRB(10, 10, 20, 20);
  auto f = ImageFilters::LinearToSRGB(ImageFilters::Blur(2, 2, ImageFilters::SRGBToLinear(nullptr), &crop));
  IRect out;
  ASSERT_TRUE(FilterLayerBounds(*f, Matrix{}, {0, 0, 4000, 4000}, &out));
  // The crop is only 10 by 10; the rest of the allowance leaves room for the pixels the blur reads
  // around it.
  EXPECT_LT(out.area(), 100 * 100);
  EXPECT_LE(out.left, 10);
  EXPECT_GE(out.right, 20);
  // The layer content alone is unbounded: the visible area is used.
  auto g = ImageFilters::LinearToSRGB(nullptr);
  ASSERT_TRUE(FilterLayerBounds(*g, Matrix{}, {0, 0, 300, 200}, &out));
  // The area may reach past the visible part, so only the overlap is compared.
  EXPECT_EQ(out.intersect({0, 0, 300, 200}), (IRect{0, 0, 300, 200}));
}

TEST(FilterCaps, HostileParametersStayBounded) {
  Pixels p = blank({0, 0, 64, 64});
  for (auto& v : p.px) v = 0xFFFFFFFFu;
  run(ImageFilters::Blur(1e12, 1e12, nullptr, nullptr), p);
  run(ImageFilters::Dilate(1e12, 1e12, nullptr, nullptr), p);
  // The octave count is about a billion, and the seed fits no integer type, so both must be
  // limited before the loop and the cast.
  auto noise = ImageFilters::Noise(NoiseType::kTurbulence, 0.1, 0.1, 1 << 30, 1e300, 0, 0, nullptr);
  run(noise, p);
  EXPECT_FALSE(ImageFilters::Noise(NoiseType::kTurbulence, -0.1, 0.1, 1, 0, 0, 0, nullptr));
  // A layer larger than the cap is reduced to the visible part, and refused
  // when even that is too large.
  IRect out;
  auto blur = ImageFilters::Blur(2, 2, nullptr, nullptr);
  ASSERT_TRUE(FilterLayerBounds(*blur, Matrix{}, {0, 0, 100, 100}, &out));
  // The blur also reads pixels beyond the visible edges, so the area must grow on both sides.
  EXPECT_LT(out.left, 0);
  EXPECT_GT(out.right, 100);
  EXPECT_FALSE(FilterLayerBounds(*blur, Matrix{}, {0, 0, 20000, 20000}, &out));
  // Long chains share nodes without exponential work.
  ImageFilterPtr chain;
  // Each node uses the previous one twice, and the first takes the layer itself. Followed as a
  // tree, 200 levels would mean 2^200 visits, so bounds and evaluation must reuse the result of a
  // node.
  for (int i = 0; i < 200; ++i) chain = ImageFilters::Blend(BlendMode::kSrcOver, chain, chain, nullptr);
  run(chain, p);
}

}  // namespace
}  // namespace gfx
