// Mark kernels, retouch bands, paint masks, save-lines pages and mark geometry.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "paint_test_support.h"
#include "raster/colour/grey.h"
#include "raster/paint/mark_geometry.h"
#include "raster/paint/mark_kernels.h"
#include "raster/paint/paint_masks.h"
#include "raster/paint/save_lines.h"
#include "raster/paint/stroke_tracking.h"
#include "raster/paint/tip.h"

namespace {

using raster_test::pt;

// Runs the normal kernel on a single pixel and returns the result; the kernel takes the mask
// before the target, unlike this helper.
std::uint8_t normal1(std::uint8_t x, std::uint8_t t, std::uint8_t m) {
  EXPECT_EQ(tessel_draw_tip_u8(&x, &m, &t, 1, 1, 1, 1), TESSEL_OK);
  return x;
}

TEST(MarkKernels, OnePixelRules) {
  // Mask 255 lands on the target and mask 0 keeps the pixel. At 127 the blend is even in both
  // directions: 10 towards 200 and 200 towards 10 both give 105. A difference of one still moves,
  // from 11 to 10.
  EXPECT_EQ(normal1(10, 200, 255), 200);
  EXPECT_EQ(normal1(10, 200, 127), 105);
  EXPECT_EQ(normal1(200, 10, 127), 105);
  EXPECT_EQ(normal1(11, 10, 127), 10);
  EXPECT_EQ(normal1(0, 255, 0), 0);
  std::uint8_t grey[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(grey);
  // The colour kernel's floor blend keeps 11 where the normal kernel reaches 10.
  std::uint8_t r = 11, g = 11, b = 11;
  const std::uint8_t m = 127, t = 10;
  // Each packed argument carries a 1 in its upper and its lower 32 bits.
  ASSERT_EQ(tessel_draw_tip_color_u8(grey, &r, &g, &b, &m, &t, &t, &t, (1ull << 32) | 1, (1ull << 32) | 1), TESSEL_OK);
  EXPECT_EQ(r, 11);
  r = 200, g = 200, b = 200;
  const std::uint8_t t2[3] = {10, 10, 10};
  ASSERT_EQ(tessel_draw_tip_color_u8(grey, &r, &g, &b, &m, &t2[0], &t2[1], &t2[2], (1ull << 32) | 1, (1ull << 32) | 1),
            TESSEL_OK);
  EXPECT_EQ(r, 200);  // a grey target keeps the pixel's own lightness
  // Darken never raises, lighten never lowers.
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    std::uint8_t x = static_cast<std::uint8_t>(rng()), tt = static_cast<std::uint8_t>(rng()),
                 mm = static_cast<std::uint8_t>(rng());
    // Both kernels write in place, so each needs its own copy of the same start value.
    std::uint8_t d = x, l = x;
    tessel_draw_tip_darken_u8(&d, &mm, &tt, 1, 1, 1, 1);
    tessel_draw_tip_lighten_u8(&l, &mm, &tt, 1, 1, 1, 1);
    EXPECT_LE(d, x);
    EXPECT_GE(l, x);
  }
  std::uint8_t x = 0;
  // Null mask and target pointers with a first stride of 0 must be refused with an error code.
  EXPECT_EQ(tessel_draw_tip_u8(&x, nullptr, nullptr, 0, 1, 1, 1), TESSEL_ERROR_INVALID_ARGUMENT);
}

// The scalar table serves as the reference. Each available level has to give the same bytes for
// all three kernels, whatever the length and the offsets.
TEST(MarkKernels, VectorKernelsEqualTheScalarRuleAtEveryWidthAndAlignment) {
  raster_test::SimdLevelGuard guard;
  std::mt19937 rng(11);
  // The highest byte used is offset 31 plus width 67, well inside 200. Whole vectors are compared
  // later, so a write outside the n pixels is caught too.
  std::vector<std::uint8_t> x0(200), m(200), t(200);
  for (auto* v : {&x0, &m, &t}) {
    for (auto& b : *v) b = static_cast<std::uint8_t>(rng());
  }
  for (std::size_t i = 0; i < m.size(); i += 7) m[i] = 0;    // mask zero keeps the pixel
  for (std::size_t i = 3; i < t.size(); i += 11) t[i] = x0[i];  // target equal
  const TesselTipKernels* scalar = tessel_tip_kernels_at(TESSEL_SIMD_SCALAR);
  for (const int level : raster_test::available_simd_levels()) {
    const TesselTipKernels* k = tessel_tip_kernels_at(level);
    ASSERT_NE(k, nullptr);
    for (int kind = 0; kind < 3; ++kind) {
      auto pick = [&](const TesselTipKernels* table) {
        return kind == 0 ? table->normal : kind == 1 ? table->darken : table->lighten;
      };
      // Widths up to 67 run past two 32-byte blocks and leave a tail of 3.
      for (std::size_t n = 1; n <= 67; ++n) {
        for (std::size_t align = 0; align < 32; ++align) {
          // Image, mask and target each at its own offset from a 32-byte boundary.
          const std::size_t ma = (align * 7) % 32, ta = (align * 13) % 32;
          std::vector<std::uint8_t> a(x0), b(x0);
          pick(scalar)(a.data() + align, m.data() + ma, t.data() + ta, n);
          pick(k)(b.data() + align, m.data() + ma, t.data() + ta, n);
          ASSERT_EQ(a, b) << "level " << level << " kind " << kind << " n " << n << " align " << align;
        }
      }
    }
  }
  // The public kernel in place (image and target one buffer) takes the one-pixel path.
  std::vector<std::uint8_t> a(x0), b(x0);
  // The target begins one byte after the image in the same buffer, so one pixel's target is the
  // next pixel's image byte. The result has to be the same with the level capped at scalar and
  // with the argument -1.
  tessel_simd_set_max_level(TESSEL_SIMD_SCALAR);
  ASSERT_EQ(tessel_draw_tip_u8(a.data(), m.data(), a.data() + 1, 67, 67, 2, 66), TESSEL_OK);
  tessel_simd_set_max_level(-1);
  ASSERT_EQ(tessel_draw_tip_u8(b.data(), m.data(), b.data() + 1, 67, 67, 2, 66), TESSEL_OK);
  EXPECT_EQ(a, b);
}

TEST(RetouchBands, VectorRowsEqualTheScalarRuleAtEveryWidthAndAlignment) {
  std::mt19937 rng(5);
  const std::ptrdiff_t stride = 128;
  std::vector<std::uint8_t> src(3 * stride + 64);
  for (auto& b : src) b = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 0; i < src.size(); i += 9) src[i] = 255;  // push sharpen past both ends
  for (std::size_t i = 4; i < src.size(); i += 13) src[i] = 0;
  const TesselRetouchKernels* scalar = tessel_retouch_kernels_at(TESSEL_SIMD_SCALAR);
  for (const int level : raster_test::available_simd_levels()) {
    const TesselRetouchKernels* k = tessel_retouch_kernels_at(level);
    ASSERT_NE(k, nullptr);
    for (std::size_t n = 1; n <= 67; ++n) {
      // The kernels read the rows above and below and the columns on each side. Starting at 1
      // keeps the upper-left neighbour of the first pixel inside the buffer.
      for (std::size_t align = 1; align < 33; ++align) {
        const std::uint8_t* c = src.data() + stride + align;
        for (const bool sharpen : {false, true}) {
          // The outputs hold exactly n bytes, so they compare nothing but the pixels asked for.
          std::vector<std::uint8_t> a(n), b(n);
          (sharpen ? scalar->sharpen : scalar->blur)(c, stride, a.data(), n);
          (sharpen ? k->sharpen : k->blur)(c, stride, b.data(), n);
          ASSERT_EQ(a, b) << "level " << level << " n " << n << " align " << align << " sharpen " << sharpen;
        }
      }
    }
  }
}

TEST(EraserBands, CutAtPageRowsOncePerChannel) {
  struct Calls {
    std::vector<TesselEraserBand> bands;
  } calls;
  // The lambda captures nothing, so it can serve as a plain function pointer; the list to append
  // to arrives through the data argument.
  auto record = [](const TesselEraserBand* b, void* data) -> TesselError {
    static_cast<Calls*>(data)->bands.push_back(*b);
    return TESSEL_OK;
  };
  const std::uint8_t colour[3] = {7, 8, 9};
  TesselEraserBandResult r{};
  // Rows 5 to 25 with 10 rows a page are cut into 5-10, 10-20 and 20-25. Three channels each make
  // 9 calls, with the channels innermost, so call 3 opens the second row range and call 2 is the
  // first one marked as last channel.
  ASSERT_EQ(tessel_draw_eraser_update_rect_state(pt(5, 2), pt(25, 6), 10, -1, colour, 3, record, &calls, &r), TESSEL_OK);
  ASSERT_EQ(calls.bands.size(), 9u);
  EXPECT_EQ(r.band_calls, 9);
  EXPECT_EQ(calls.bands[0].top, 5);
  EXPECT_EQ(calls.bands[0].bottom, 10);
  EXPECT_EQ(calls.bands[3].top, 10);
  EXPECT_EQ(calls.bands[8].bottom, 25);
  EXPECT_EQ(calls.bands[2].colour, 9);
  EXPECT_EQ(calls.bands[2].last_channel, 1);
  EXPECT_EQ(calls.bands[1].last_channel, 0);
  EXPECT_EQ(tessel_draw_eraser_update_rect_state(pt(5, 2), pt(25, 6), 0, 0, colour, 1, record, &calls, &r),
            TESSEL_ERROR_INVALID_ARGUMENT);
  // With a coverage plane the kernel blends by it and uses it up.
  std::vector<std::uint8_t> px(4 * 4, 0), cov(4 * 4, 128);
  cov[0] = 255;
  cov[1] = 0;
  const TesselPlane target{px.data(), 4, 4, 4}, coverage{cov.data(), 4, 4, 4};
  TesselEraserBandContext context{&target, 1, nullptr, 0, 0, &coverage};
  // The band covers rows 0 and 1 of the four.
  const TesselEraserBand band{0, 0, 2, 4, 0, 255, 1};
  ASSERT_EQ(tessel_draw_eraser_band_u8(&band, &context), TESSEL_OK);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  // Coverage 128 takes 0 towards 255 as far as 128. The byte is then used up and reads 0, while
  // row 2, below the band, keeps both its pixel and its coverage.
  EXPECT_EQ(px[2], 128);
  EXPECT_EQ(px[8], 0);  // below the band
  EXPECT_EQ(cov[2], 0);
  EXPECT_EQ(cov[8], 128);
}

TEST(RetouchBands, BlurSharpenAndSmudge) {
  // A lone 255 on 0, far from the band's edges.
  std::vector<std::uint8_t> band(9 * 9, 0), out(9 * 9, 0);
  band[4 * 9 + 4] = 255;
  ASSERT_EQ(tessel_draw_blur_or_sharpen_band_u8(band.data() + 3 * 9 + 3, 9, 9, 9, tessel_rect_make(3, 3, 6, 6), 0, 9,
                                                0, out.data()),
            TESSEL_OK);
  // The weights are 4 for the centre, 2 for the sides and 1 for the corners, rounded over 16. A
  // lone 255 gives (1020 + 8) / 16 = 64, (510 + 8) / 16 = 32 and (255 + 8) / 16 = 16.
  EXPECT_EQ(out[1 * 9 + 1], 64);
  EXPECT_EQ(out[0 * 9 + 1], 32);
  EXPECT_EQ(out[0], 16);
  std::vector<std::uint8_t> flat(9 * 9, 20);
  flat[4 * 9 + 4] = 10;
  std::uint8_t s = 0;
  ASSERT_EQ(tessel_draw_get_sharpened_u8(flat.data() + 4 * 9 + 4, &s, 9, 1, 1, 1), TESSEL_OK);
  // Sharpening pushes the pixel away from its surroundings: 10 among 20s drops to 5.
  EXPECT_EQ(s, 5);
  // The pixel at (2, 2) is two steps from the odd one at (4, 4), out of the kernel's reach, so the
  // flat 20 stays.
  ASSERT_EQ(tessel_draw_get_blurred_u8(flat.data() + 2 * 9 + 2, &s, 9, 1, 1, 1), TESSEL_OK);
  EXPECT_EQ(s, 20);
  // The top-left corner repeats its own row and column as neighbours: a
  // corner pixel 90 with neighbours 10 blurs as if mirrored.
  std::vector<std::uint8_t> corner(5 * 5, 10);
  corner[0] = 90;
  std::uint8_t c = 0;
  ASSERT_EQ(tessel_draw_blur_or_sharpen_band_u8(corner.data(), 5, 5, 5, tessel_rect_make(0, 0, 1, 1), 0, 1, 0, &c),
            TESSEL_OK);
  // The sides add up to 200 and the diagonals to 120, so the sum is 360 + 400 + 120 + 8 = 888,
  // which shifts down to 55.
  EXPECT_EQ(c, (4 * 90 + 2 * (90 + 10 + 90 + 10) + (90 + 10 + 10 + 10) + 8) >> 4);
  std::uint8_t map[256] = {};
  // The map is indexed by the distance between the two bytes and tells how far to move. Both pairs
  // differ by 60, so 100 moves by 30, down to 70 towards 40 and up to 130 towards 160.
  map[60] = 30;
  std::uint8_t d1 = 100, s1 = 40, d2 = 100, s2 = 160;
  ASSERT_EQ(tessel_draw_mix_bytes_u8(&d1, &s1, map, 1), TESSEL_OK);
  ASSERT_EQ(tessel_draw_mix_bytes_u8(&d2, &s2, map, 1), TESSEL_OK);
  EXPECT_EQ(d1, 70);
  EXPECT_EQ(d2, 130);
  // First smudge mark without finger painting: the target becomes the pixels under the tip.
  std::vector<std::uint8_t> px = {1, 2, 3, 4}, carry(4, 0), target(4, 77);
  ASSERT_EQ(tessel_draw_smudge_band_u8(px.data(), 2, 2, 2, 2, 2, 0, 0, 0, map, carry.data(), target.data()), TESSEL_OK);
  EXPECT_EQ(target, px);
  // The target is reset so that the second run shows the flag's effect: with 1 passed, the 77s
  // stay instead of giving way to the image.
  std::fill(target.begin(), target.end(), 77);
  ASSERT_EQ(tessel_draw_smudge_band_u8(px.data(), 2, 2, 2, 2, 2, 0, 0, 1, map, carry.data(), target.data()), TESSEL_OK);
  EXPECT_EQ(target, std::vector<std::uint8_t>(4, 77));
}

TEST(PaintMasks, PressureNoiseAlphaAndThreshold) {
  struct P {
    std::int32_t pressure, level;
  };
  // Pressures run from 10 to 110 here, and values beyond either end are held at 0 and 255. The
  // halfway value 60 gives 66, far below half of 255, so the response is not a straight line.
  for (const P c : {P{10, 1}, P{60, 66}, P{110, 255}, P{200, 255}, P{9, 0}}) {
    TesselPressureSample s{1, 0x80, 110, 10, c.pressure};
    // Starting at -1 makes a level that was never written fail, even in the case that expects 0.
    std::int32_t level = -1;
    ASSERT_EQ(tessel_pressure_read(&s, &level), TESSEL_OK);
    EXPECT_EQ(level, c.level) << c.pressure;
  }
  TesselPressureSample tablet{1, 0x80, 110, 10, 0};
  EXPECT_EQ(tessel_pressure_using_tablet(&tablet), 1);
  tablet.flags = 0;
  EXPECT_EQ(tessel_pressure_using_tablet(&tablet), 0);
  // Both seeds step to 16807, which is 0x41A7 in hexadecimal, and the noise byte is its low byte,
  // 0xA7.
  for (const std::uint32_t start : {0u, 1u}) {
    std::uint32_t seed = start;
    std::uint8_t b = 0;
    ASSERT_EQ(tessel_draw_make_texture_noise_u8(&b, 1, &seed), TESSEL_OK);
    EXPECT_EQ(b, 0xA7);
    EXPECT_EQ(seed, 16807u);
  }
  // The mask is scaled by the alpha left: 128 * 128 / 255 = 64. The alpha then falls to what
  // remains, and 85 agrees with (128 - 64) * 255 / (255 - 64) = 85.4. A full mask takes all 200
  // and leaves 0.
  std::uint8_t m = 128, a = 128;
  ASSERT_EQ(tessel_draw_alpha_mask_u8(&m, &a, 1, 1, 1, 1), TESSEL_OK);
  EXPECT_EQ(m, 64);
  EXPECT_EQ(a, 85);
  std::uint8_t full = 255, used = 200;
  ASSERT_EQ(tessel_draw_alpha_mask_u8(&full, &used, 1, 1, 1, 1), TESSEL_OK);
  EXPECT_EQ(full, 200);
  EXPECT_EQ(used, 0);
  const std::uint8_t src[4] = {0, 200, 127, 128};
  std::uint8_t bits = 0xFF;
  ASSERT_EQ(tessel_draw_mask_binary_u8(src, &bits, 4), TESSEL_OK);
  // Bits fill from the top, and a byte of 128 or more sets one, giving 0101 for the four inputs.
  // The lower four bits are not covered and keep their ones.
  EXPECT_EQ(bits, 0x5F);
  std::uint8_t x = 0;
  const std::uint8_t alpha = 128;
  ASSERT_EQ(tessel_draw_alpha_erase_rect_u8(&x, &alpha, 1, 1, 1, 255), TESSEL_OK);
  EXPECT_EQ(x, 128);
  std::vector<std::uint8_t> cov(3 * 5, 9);
  TesselPlane view{cov.data(), 5, 3, 5};
  std::uint8_t map[256] = {};
  map[255] = 191;
  // Equal corners mean no limit, so rows 0 to 2, last one included, all get map[255]. With a
  // rectangle, the next call writes 0 outside it.
  ASSERT_EQ(tessel_draw_build_alpha_lines_u8(&view, 0, 2, 0, 0, nullptr, map), TESSEL_OK);
  EXPECT_EQ(cov, std::vector<std::uint8_t>(15, 191));
  ASSERT_EQ(tessel_draw_build_alpha_lines_u8(&view, 0, 2, pt(1, 1), pt(2, 4), nullptr, map), TESSEL_OK);
  EXPECT_EQ(cov[0], 0);
  EXPECT_EQ(cov[1 * 5 + 1], 191);
  // Column 4 is the rectangle's exclusive right edge, so it is already outside.
  EXPECT_EQ(cov[1 * 5 + 4], 0);
}

TEST(PaintMasks, EraseAndRestoreRowsEqualTheScalarRuleAtEveryWidthAndAlignment) {
  std::mt19937 rng(17);
  std::vector<std::uint8_t> x0(160), alpha(160), snap(160);
  for (auto* v : {&x0, &alpha, &snap}) {
    for (auto& b : *v) b = static_cast<std::uint8_t>(rng());
  }
  // Full and zero alphas are planted among the random ones so that both extremes meet many
  // positions within a vector.
  for (std::size_t i = 0; i < alpha.size(); i += 5) alpha[i] = 255;
  for (std::size_t i = 2; i < alpha.size(); i += 7) alpha[i] = 0;
  const TesselEraseKernels* scalar = tessel_erase_kernels_at(TESSEL_SIMD_SCALAR);
  for (const int level : raster_test::available_simd_levels()) {
    const TesselEraseKernels* k = tessel_erase_kernels_at(level);
    ASSERT_NE(k, nullptr);
    for (std::size_t n = 1; n <= 67; ++n) {
      for (std::size_t align = 0; align < 32; ++align) {
        const std::size_t aa = (align * 5) % 32, sa = (align * 11) % 32;
        std::vector<std::uint8_t> a(x0), b(x0);
        scalar->erase(a.data() + align, alpha.data() + aa, 201, n);
        k->erase(b.data() + align, alpha.data() + aa, 201, n);
        ASSERT_EQ(a, b) << "erase level " << level << " n " << n << " align " << align;
        // Restore runs on what erase left behind. The assertion just above has shown those buffers
        // equal, so a mismatch here belongs to restore.
        scalar->restore(a.data() + align, alpha.data() + aa, snap.data() + sa, n);
        k->restore(b.data() + align, alpha.data() + aa, snap.data() + sa, n);
        ASSERT_EQ(a, b) << "restore level " << level << " n " << n << " align " << align;
      }
    }
  }
  std::uint8_t x = 10, s = 77;
  const std::uint8_t full = 255;
  // This call takes the saved byte before the image byte. Full alpha brings the saved 77 back.
  ASSERT_EQ(tessel_draw_alpha_magic_rect_u8(&s, &x, &full, 1, 1, 1), TESSEL_OK);
  EXPECT_EQ(x, 77);
}

TEST(SaveLines, PageUpdateCopiesOnlyWhatIsMissing) {
  struct Case {
    std::int32_t first, last;
    std::uint8_t copy;
    std::int32_t from, to, range_first, range_last;
  };
  // With 30 rows a page, pages 2 and 3 already saved, rows 40-70 touch pages 1-2 and copy page 1.
  // Rows 60-119 need nothing, and rows 100-130 reach page 4. The saved range grows to cover the
  // new page.
  for (const Case c : {Case{40, 70, 1, 1, 1, 1, 3}, Case{60, 119, 0, 0, 0, 2, 3}, Case{100, 130, 1, 4, 4, 2, 4}}) {
    TesselSaveLinesRecord r{};
    ASSERT_EQ(tessel_draw_save_lines_page_update(c.first, c.last, 30, 2, 3, &r), TESSEL_OK);
    EXPECT_EQ(r.copy, c.copy) << c.first;
    // The copy bounds are compared just when a copy was asked for; a record without one makes no
    // promise about them here.
    if (c.copy) {
      EXPECT_EQ(r.copy_from, c.from);
      EXPECT_EQ(r.copy_to, c.to);
    }
    EXPECT_EQ(r.first_page, c.range_first);
    EXPECT_EQ(r.last_page, c.range_last);
  }
  TesselSaveLinesRecord r{};
  // A saved range of -1 to -1 means nothing is saved yet, so rows 5 to 7 copy page 0.
  ASSERT_EQ(tessel_draw_save_lines_page_update(5, 7, 30, -1, -1, &r), TESSEL_OK);
  EXPECT_EQ(r.copy_from, 0);
  EXPECT_EQ(r.first_page, 0);
  EXPECT_EQ(tessel_draw_save_lines_page_update(5, 4, 30, -1, -1, &r), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(SaveLines, MarkedAreaSavesTheRowsEachSideAndTheLastPartialPage) {
  // 37 rows of 1000 bytes: 30 rows a page, the second page only 7 rows long.
  TesselVMArray* doc = raster_test::random_plane(37, 1000, 1);
  TesselVMArray* save = nullptr;
  ASSERT_EQ(tessel_vmarray_create(37, 1000, 1, &save), TESSEL_OK);
  ASSERT_EQ(save->blocks_per_page, 30);
  std::int32_t first = -1, last = -1;
  TesselMarkedAreaRecord rec{};
  ASSERT_EQ(tessel_draw_add_to_marked_vmarrays_u8(TesselRect{}, tessel_rect_make(10, 0, 20, 5), nullptr, TesselRect{},
                                                  nullptr, nullptr, &doc, &save, 1, &first, &last, &rec),
            TESSEL_OK);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  // The area returned by the first call goes in as the old one. Rows 5 to 36 add 5-9 above and
  // 20-36 below the rows 10-19 already marked, and the second strip reaches page 1.
  ASSERT_EQ(tessel_draw_add_to_marked_vmarrays_u8(rec.rect, tessel_rect_make(5, 2, 37, 9), nullptr, TesselRect{},
                                                  nullptr, nullptr, &doc, &save, 1, &first, &last, &rec),
            TESSEL_OK);
  EXPECT_EQ(rec.first_rows, 1);
  EXPECT_EQ(rec.first_from, 5);
  EXPECT_EQ(rec.first_to, 9);
  EXPECT_EQ(rec.second_rows, 1);
  EXPECT_EQ(rec.second_from, 20);
  EXPECT_EQ(rec.second_to, 36);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(rec.rect, tessel_rect_make(5, 0, 37, 9));
  // Column 500 lies far outside the marked columns 0 to 8, so saving covers full rows and not just
  // the rectangle.
  for (std::int32_t y = 30; y < 37; ++y) EXPECT_EQ(raster_test::at(save, y, 500), raster_test::at(doc, y, 500)) << y;
  tessel_vmarray_free(doc);
  tessel_vmarray_free(save);
}

TEST(MarkGeometry, CountdownFadeRegionEraserSquareAndCache) {
  std::vector<std::uint8_t> mask(9, 200);
  const std::uint8_t colour = 1;
  TesselTip* tip = nullptr;
  ASSERT_EQ(tessel_draw_load_tip_from_template_u8(pt(3, 3), pt(1, 1), mask.data(), 0, &colour, 1, &tip), TESSEL_OK);
  std::int32_t countdown = 1, steps = 0;
  std::vector<int> marked_calls;
  for (int call = 1; call <= 8; ++call) {
    std::uint8_t changed = 0, keep = 0;
    ASSERT_EQ(tessel_draw_prepare_mark_tip_u8(tip, 3, &countdown, 0, 255, 0, 0, nullptr, nullptr, 0, nullptr, nullptr,
                                              &steps, &changed, &keep),
              TESSEL_OK);
    if (changed) marked_calls.push_back(call);
  }
  // The countdown starts at 1, so the first call marks at once and then the spacing of 3 sets the
  // gap.
  EXPECT_EQ(marked_calls, (std::vector<int>{1, 4, 7}));
  // The countdown and the step count persist between calls, so both must be reset before the fade
  // is tried.
  countdown = 1;
  steps = 0;
  std::vector<int> keeps;
  for (int call = 0; call < 7; ++call) {
    std::uint8_t changed = 0, keep = 0;
    ASSERT_EQ(tessel_draw_prepare_mark_tip_u8(tip, 1, &countdown, 0, 255, 5, 0, nullptr, nullptr, 0, nullptr, nullptr,
                                              &steps, &changed, &keep),
              TESSEL_OK);
    keeps.push_back(keep);
    if (call == 4) {
      // On the fifth call the factor is 65535 - 52428 = 13107, and 13107 * 200 shifted down by 16
      // gives 39. After five steps the fade is spent and keep turns 0.
      EXPECT_EQ(tip->mask[0], (static_cast<std::uint32_t>(65535 - 4 * 65536 / 5) * 200) >> 16);
    }
  }
  EXPECT_EQ(keeps, (std::vector<int>{1, 1, 1, 1, 1, 0, 0}));
  tessel_draw_tip_free(tip);

  TesselMarkRegion region{};
  ASSERT_EQ(tessel_draw_mark_region_for_point(pt(0, 0), 10, 10, pt(5, 5), pt(2, 2), 16, 2008, &region), TESSEL_OK);
  EXPECT_EQ(region.valid, 1);
  EXPECT_EQ(region.bottom, 3);
  // A 5 by 5 tip held at its centre (2, 2) loses two rows and two columns at the corner, so
  // reading starts at tip byte 12. The band runs one row past the mark, to 4.
  EXPECT_EQ(region.tip_offset, 2 * 5 + 2);
  EXPECT_EQ(region.band_top, 0);
  EXPECT_EQ(region.band_bottom, 4);
  ASSERT_EQ(tessel_draw_mark_region_for_point(pt(5, 5), 10, 10, pt(5, 5), pt(2, 2), 16, 2008, &region), TESSEL_OK);
  EXPECT_EQ(region.band_top, 2);
  // The mark's left edge is 5 - 2 = 3, and one 16-byte row lies between the band's top and the
  // mark's.
  EXPECT_EQ(region.band_offset, 3 + 16);
  // A 3 by 3 tip around row -5 lies entirely above the image. That is a valid question with an
  // invalid region as its answer, not an error.
  ASSERT_EQ(tessel_draw_mark_region_for_point(pt(-5, 5), 10, 10, pt(3, 3), pt(1, 1), 16, 2007, &region), TESSEL_OK);
  EXPECT_EQ(region.valid, 0);

  TesselEraserRects er{};
  ASSERT_EQ(tessel_draw_eraser_point_rects(pt(0, 0), 1, 100, 100, 0, 0, &er), TESSEL_OK);
  EXPECT_EQ(er.square, tessel_rect_make(0, 0, 8, 8));
  ASSERT_EQ(tessel_draw_eraser_point_rects(pt(0, 0), 2, 100, 100, 0, 0, &er), TESSEL_OK);
  EXPECT_EQ(er.square, tessel_rect_make(0, 0, 4, 4));
  // The square around (20, 28) spans columns 20 to 36. The previous one ends at column 28 over the
  // same rows, so just the strip from 28 to 36 is new.
  ASSERT_EQ(tessel_draw_eraser_point_rects(pt(20, 28), 1, 100, 100, pt(12, 12), pt(28, 28), &er), TESSEL_OK);
  ASSERT_EQ(er.count, 1);
  EXPECT_EQ(er.rects[0], tessel_rect_make(12, 28, 28, 36));

  TesselCacheResult cache{};
  // Joined, the two rectangles would be 80 rows high, over the limit of 64. The old one is flushed
  // and the new one starts the cache.
  ASSERT_EQ(tessel_draw_add_to_cache_area(pt(0, 0), pt(40, 10), pt(70, 0), pt(80, 10), pt(64, 64), 1, &cache),
            TESSEL_OK);
  EXPECT_EQ(cache.flush, 1);
  EXPECT_EQ(cache.flush_rect, tessel_rect_make(0, 0, 40, 10));
  EXPECT_EQ(cache.cache, tessel_rect_make(70, 0, 80, 10));
}

TEST(StrokeTracking, ZoomConstraintAndSpacing) {
  // Positive zoom divides on the way to the document, dropping the fraction; negative zoom
  // multiplies there and divides on the way back.
  EXPECT_EQ(tessel_draw_view_to_document(pt(5, 7), 2), pt(2, 3));
  EXPECT_EQ(tessel_draw_document_to_view(pt(2, 3), -2), pt(1, 1));
  EXPECT_EQ(tessel_draw_view_to_document(pt(1, 1), -2), pt(2, 2));
  TesselTrackConstrain c{};
  // Four rows of movement are enough to lock the stroke vertically, so the column returns to 10.
  // With three, the point stays at the start.
  ASSERT_EQ(tessel_draw_track_constrain_state(pt(10, 10), 0, pt(14, 11), 1, 0, 1, 1, 1, 2, &c), TESSEL_OK);
  EXPECT_EQ(c.point, pt(14, 10));
  EXPECT_EQ(c.horizontal_open, 0);
  EXPECT_EQ(c.locked_vertical, 1);
  ASSERT_EQ(tessel_draw_track_constrain_state(pt(10, 10), 0, pt(13, 11), 1, 0, 1, 1, 1, 2, &c), TESSEL_OK);
  EXPECT_EQ(c.point, pt(10, 10));
  // Grid snapping goes down to a multiple of 4, also below zero: -1 becomes -4 and 7 becomes 4.
  ASSERT_EQ(tessel_draw_track_constrain_state(pt(0, 0), 0, pt(-1, 7), 4, 1, 0, 0, 0, 0, &c), TESSEL_OK);
  EXPECT_EQ(c.point, pt(-4, 4));

  struct Walk {
    std::vector<TesselPoint> marked;
    std::int32_t countdown = 1, spacing = 0;
  };
  auto callback = [](TesselPoint p, void* data) -> TesselError {
    auto* w = static_cast<Walk*>(data);
    // Marks when the countdown runs out, then restarts it at the spacing, so points in between are
    // visited but not recorded.
    if (--w->countdown <= 0) {
      w->countdown = w->spacing;
      w->marked.push_back(p);
    }
    return TESSEL_OK;
  };
  // Spacing 0 reports just the end point. Spacing 3 visits the columns one by one after the start,
  // and a countdown of 1 marks column 1 first, then 4, 7 and 10.
  for (const std::int32_t spacing : {0, 3}) {
    Walk w;
    w.spacing = spacing;
    std::int32_t last_time = 0;
    TesselTrackPoints r{};
    ASSERT_EQ(tessel_draw_track_mouse_points(1, pt(0, 0), pt(0, 10), 1, spacing, 0, 1, &last_time, &w.countdown,
                                             callback, &w, &r),
              TESSEL_OK);
    if (spacing == 0) {
      EXPECT_EQ(w.marked, std::vector<TesselPoint>{pt(0, 10)});
    } else {
      EXPECT_EQ(w.marked, (std::vector<TesselPoint>{pt(0, 1), pt(0, 4), pt(0, 7), pt(0, 10)}));
    }
    EXPECT_EQ(r.done, 1);
    // A drag that does not move marks only when the repeat interval has passed.
    Walk idle;
    ASSERT_EQ(tessel_draw_track_mouse_points(1, pt(3, 3), pt(3, 3), 1, spacing, 5, 3, &last_time, &idle.countdown,
                                             callback, &idle, &r),
              TESSEL_OK);
    EXPECT_TRUE(idle.marked.empty());
    // The repeat interval is 5. The call at time 3 comes too soon after the last recorded time,
    // and this one at 6 is late enough to mark the resting point.
    ASSERT_EQ(tessel_draw_track_mouse_points(1, pt(3, 3), pt(3, 3), 1, spacing, 5, 6, &last_time, &idle.countdown,
                                             callback, &idle, &r),
              TESSEL_OK);
    EXPECT_EQ(idle.marked.size(), 1u);
    EXPECT_EQ(r.repeated, 1);
  }
  std::uint8_t buf[4] = {1, 2, 3, 4};
  // Bytes are copied one at a time from the low end, so the first byte spreads through the
  // overlap. A copy that preserved the source would give 1, 1, 2, 3.
  ASSERT_EQ(tessel_draw_copy_forward_u8(buf, buf + 1, 3), TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 4), (std::vector<std::uint8_t>{1, 1, 1, 1}));
  EXPECT_EQ(tessel_draw_copy_forward_u8(nullptr, nullptr, 0), TESSEL_OK);
  EXPECT_EQ(tessel_draw_copy_backward_u8(nullptr, nullptr, -1), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(StrokeTracking, AuxCursorDrawsOldThenNewAndReleaseHides) {
  TesselTrackAuxCursor c{};
  // A move draws at the old position first and then at the new one, here the pointer (5, 5) plus
  // the offset (1, 1).
  ASSERT_EQ(tessel_draw_track_aux_cursor_state(1, 1, pt(5, 5), pt(1, 1), pt(0, 0), pt(50, 50), 1, 1, pt(2, 2), &c),
            TESSEL_OK);
  EXPECT_EQ(c.first_draw, 1);
  EXPECT_EQ(c.first_draw_position, pt(2, 2));
  EXPECT_EQ(c.second_draw, 1);
  EXPECT_EQ(c.second_draw_position, pt(6, 6));
  // Release draws once more at the last position and leaves the cursor marked as not visible.
  ASSERT_EQ(tessel_draw_track_aux_cursor_state(2, 1, pt(5, 5), pt(1, 1), pt(0, 0), pt(50, 50), 1, 1, pt(6, 6), &c),
            TESSEL_OK);
  EXPECT_EQ(c.first_draw, 1);
  EXPECT_EQ(c.second_draw, 0);
  EXPECT_EQ(c.visible, 0);
  TesselPoint offset = 0, saved = 0;
  std::int32_t counter = 3, time = 0;
  TesselTrackPressStamp ps{};
  ASSERT_EQ(tessel_draw_track_press_stamp_state(0, 1, pt(4, 4), 0, pt(10, 20), 0, 0, 0, &offset, &saved, &counter,
                                                &time, &ps),
            TESSEL_OK);
  // The offset is the stored point minus the pressed one: 10 - 4 and 20 - 4.
  EXPECT_EQ(offset, pt(6, 16));
  TesselTrackImpress imp{};
  // The counter and time carry over from the press call, so the order of these two calls matters.
  ASSERT_EQ(tessel_draw_track_impress_timer_state(6, 15, &counter, &time, &imp), TESSEL_OK);
  EXPECT_EQ(imp.reset, 1);
  EXPECT_EQ(counter, 0);
}

}  // namespace
