// Colour-mode conversions: what each accepts and refuses, where extra
// channels go, that failures leave the document alone, and the view channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "raster/colour/cmyk_solve.h"
#include "raster/colour/grey.h"
#include "raster/colour/hsl.h"
#include "raster/colour/mode_conversion.h"
#include "raster/colour/separation_kernels.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace mode_conversion_test {

using raster_test::at;
using raster_test::put;
using raster_test::snapshot;
using sel_test::make_doc;

// Converts documents between colour modes and checks the mode, the channel count, the planes and
// the selection afterwards. The helper writes a small selection box directly into the document, so
// that a dropped selection shows up when snapshots are compared. Calls that have nothing to do and
// calls that are refused must keep that selection, while a conversion that goes ahead clears it.
// Expected pixels come from values saved before the call or from running the underlying kernels on
// the same input, because a conversion may replace planes and tables.
void select_some(TesselImageDocument* d) {
  d->selection_top_left = tessel_point_make(1, 1);
  d->selection_bottom_right = tessel_point_make(3, 3);
}

TEST(ModeConversion, OwnModeChangesNothingNotEvenTheSelection) {
  struct Case {
    std::int32_t mode, channels;
    TesselError (*convert)(TesselImageDocument*);
  } cases[] = {
      {TESSEL_MODE_RGB, 3, tessel_image_document_convert_to_rgb},
      {TESSEL_MODE_CMYK, 4, tessel_image_document_convert_to_cmyk},
      {TESSEL_MODE_HSL, 3, tessel_image_document_convert_to_hsl},
      {TESSEL_MODE_HSB, 3, tessel_image_document_convert_to_hsb},
      {TESSEL_MODE_MULTICHANNEL, 2, tessel_image_document_convert_to_multichannel},
  };
  for (const Case& c : cases) {
    auto d = make_doc(4, 5, c.channels, c.mode);
    select_some(d.get());
    // The snapshot has to follow the selection: taken earlier, it would differ from the final
    // state even when the conversion did nothing.
    const auto before = snapshot(d.get());
    EXPECT_EQ(c.convert(d.get()), TESSEL_OK) << c.mode;
    EXPECT_TRUE(before == snapshot(d.get())) << c.mode;
  }
  // Monochrome is handled outside the table because its conversion takes an extra channel argument
  // and does not fit the function pointer. Here -1 names no particular channel.
  auto mono = make_doc(4, 5, 1, TESSEL_MODE_MONOCHROME);
  select_some(mono.get());
  const auto before = snapshot(mono.get());
  EXPECT_EQ(tessel_image_document_convert_to_monochrome(mono.get(), -1), TESSEL_OK);
  EXPECT_TRUE(before == snapshot(mono.get()));
}

TEST(ModeConversion, RefusalsLeaveTheDocumentByteIdentical) {
  struct Case {
    const char* what;
    std::int32_t mode, channels, depth;
    TesselError (*convert)(TesselImageDocument*);
    TesselError expected;
  } cases[] = {
      {"depth-5 indexed to RGB", TESSEL_MODE_INDEXED, 1, 5, tessel_image_document_convert_to_rgb, -3},
      {"depth-5 indexed to CMYK", TESSEL_MODE_INDEXED, 1, 5, tessel_image_document_convert_to_cmyk, -3},
      {"16-channel RGB to CMYK", TESSEL_MODE_RGB, 16, 8, tessel_image_document_convert_to_cmyk, -3},
      {"HSL to HSB", TESSEL_MODE_HSL, 3, 8, tessel_image_document_convert_to_hsb, -3},
      {"HSB to HSL", TESSEL_MODE_HSB, 3, 8, tessel_image_document_convert_to_hsl, -3},
      {"grey to CMYK", TESSEL_MODE_MONOCHROME, 1, 8, tessel_image_document_convert_to_cmyk, -3},
      {"one channel to multichannel", TESSEL_MODE_MONOCHROME, 1, 8, tessel_image_document_convert_to_multichannel,
       -3},
      {"CMYK to HSL", TESSEL_MODE_CMYK, 4, 8, tessel_image_document_convert_to_hsl, -3},
      {"multichannel of three to CMYK", TESSEL_MODE_MULTICHANNEL, 3, 8, tessel_image_document_convert_to_cmyk, -3},
  };
  // The reasons differ though the code is the same. For instance, 16 RGB channels would become 17,
  // because CMYK needs one more colour plane, and multichannel needs at least two planes to start
  // from. HSL and HSB are refused in both directions, although each can be reached by other
  // routes.
  for (const Case& c : cases) {
    TesselImageDocument* raw = nullptr;
    ASSERT_EQ(tessel_image_document_create(3, 4, c.depth, c.channels, c.mode, &raw), TESSEL_OK) << c.what;
    raster_test::DocGuard g(raw);
    // A conversion that cleared the selection before finding out that it must refuse would be
    // caught by this.
    select_some(raw);
    const auto before = snapshot(raw);
    EXPECT_EQ(c.convert(raw), c.expected) << c.what;
    EXPECT_TRUE(before == snapshot(raw)) << c.what;
  }
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_image_document_create(3, 4, 5, 1, TESSEL_MODE_INDEXED, &raw), TESSEL_OK);
  raster_test::DocGuard g(raw);
  EXPECT_EQ(tessel_image_document_convert_to_monochrome(raw, -1), -3);
  // A null document gives -1, which keeps it apart from the -3 for a conversion that is not
  // available.
  EXPECT_EQ(tessel_image_document_convert_to_rgb(nullptr), -1);
}

TEST(ModeConversion, MultichannelRelabels) {
  auto d = make_doc(3, 4, 3, TESSEL_MODE_MULTICHANNEL);
  select_some(d.get());
  // These are the plane pointers, not copies of the pixels. Relabelling must keep the very same
  // planes, so comparing contents alone would miss a needless copy.
  TesselVMArray* planes[3] = {d->channel_arrays[0], d->channel_arrays[1], d->channel_arrays[2]};
  ASSERT_EQ(tessel_image_document_convert_to_rgb(d.get()), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_RGB);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d->channel_arrays[i], planes[i]);
  // The selection goes even though no pixel changed, unlike a conversion to the document's own
  // mode.
  EXPECT_FALSE(tessel_image_document_has_selection(d.get()));
  // Five planes are enough for CMYK: the first four become the colours and the fifth stays as an
  // extra channel.
  auto four = make_doc(3, 4, 5, TESSEL_MODE_MULTICHANNEL);
  ASSERT_EQ(tessel_image_document_convert_to_cmyk(four.get()), TESSEL_OK);
  EXPECT_EQ(four->mode, TESSEL_MODE_CMYK);
  EXPECT_EQ(four->channels, 5);
  ASSERT_EQ(tessel_image_document_convert_to_multichannel(four.get()), TESSEL_OK);
  EXPECT_EQ(four->mode, TESSEL_MODE_MULTICHANNEL);
}

TEST(ModeConversion, RgbToCmykAndBackKeepsExtraChannelsInPlace) {
  auto d = make_doc(6, 9, 4, TESSEL_MODE_RGB);  // plane 3: an alpha channel
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) {
      // The largest values are 30 * 8 = 240 here and 40 * 5 = 200 for green, so the casts lose
      // nothing.
      put(d->channel_arrays[0], r, c, static_cast<std::uint8_t>(30 * c));
      put(d->channel_arrays[1], r, c, static_cast<std::uint8_t>(40 * r));
      put(d->channel_arrays[2], r, c, 128);
    }
  // Both planes are copied now, since the conversion puts other contents at these positions.
  const auto alpha = raster_test::plane_bytes(d->channel_arrays[3]);
  const auto red = raster_test::plane_bytes(d->channel_arrays[0]);
  ASSERT_EQ(tessel_image_document_convert_to_cmyk(d.get()), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_CMYK);
  EXPECT_EQ(d->channels, 5);
  // The extra channel moves from index 3 to 4 to make room for black, and its bytes must not
  // change on the way.
  EXPECT_EQ(raster_test::plane_bytes(d->channel_arrays[4]), alpha);
  // Each colour plane's interleave equals the number of colour planes from it to the last, itself
  // included: 4, 3, 2, 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d->channel_arrays[i]->interleave, 4 - i);
  // The rows are the kernel's output over the default tables.
  const TesselCmykTables* t = tessel_default_cmyk_tables();
  // These are the values of pixel (0,0): red 30 * 0, green 40 * 0 and blue 128. The kernel works
  // in place, so afterwards r0, g0 and b0 hold the first three inks, with black in k0.
  std::uint8_t r0[1] = {0}, g0[1] = {0}, b0[1] = {128}, k0[1] = {};
  tessel_do_separate_colors_u8(r0, g0, b0, k0, t->separation, t->fm_table2, 1);
  EXPECT_EQ(at(d->channel_arrays[0], 0, 0), r0[0]);
  EXPECT_EQ(at(d->channel_arrays[3], 0, 0), k0[0]);

  ASSERT_EQ(tessel_image_document_convert_to_rgb(d.get()), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_RGB);
  // Black is dropped and the extra channel moves back from index 4 to 3.
  EXPECT_EQ(d->channels, 4);
  EXPECT_EQ(raster_test::plane_bytes(d->channel_arrays[3]), alpha);
  const auto back = raster_test::plane_bytes(d->channel_arrays[0]);
  // Separation and display are approximate inverses within the gamut.
  int far = 0;
  // Each comparison adds 0 or 1, so far counts the red samples that moved by more than 48. Fewer
  // than a quarter may do so, which allows for colours that the inks cannot reproduce.
  for (std::size_t i = 0; i < back.size(); ++i) far += std::abs(back[i] - red[i]) > 48;
  EXPECT_LT(far, static_cast<int>(back.size()) / 4);
}

TEST(ModeConversion, EveryAllocationFailureLeavesTheDocumentAlone) {
  // The fourth channel makes the failure runs cover a document whose extra plane has to change
  // position.
  auto d = make_doc(5, 7, 4, TESSEL_MODE_RGB);
  select_some(d.get());
  const auto before = snapshot(d.get());
  // A failed run leaves d as it was, so each run starts from the same state;
  // the last run succeeds.
  raster_test::for_each_allocation_failure([&] { return tessel_image_document_convert_to_cmyk(d.get()); },
                                           [&](int) { EXPECT_TRUE(before == snapshot(d.get())); });
  // Confirms that the last run really converted the document, which the second round relies on as
  // its starting point.
  EXPECT_EQ(d->mode, TESSEL_MODE_CMYK);
  // A new reference is needed because the first round ended in a different mode with one more
  // channel.
  const auto cmyk = snapshot(d.get());
  raster_test::for_each_allocation_failure([&] { return tessel_image_document_convert_to_rgb(d.get()); },
                                           [&](int) { EXPECT_TRUE(cmyk == snapshot(d.get())); });
}

TEST(ModeConversion, HslKeepsExtrasAndIndexedGivesThreeChannels) {
  // Five channels give two extras, at 3 and 4. RGB and HSL both use three colour planes, so the
  // extras keep their indexes in both directions.
  auto d = make_doc(3, 4, 5, TESSEL_MODE_RGB);
  const auto extra = raster_test::plane_bytes(d->channel_arrays[4]);
  ASSERT_EQ(tessel_image_document_convert_to_hsl(d.get()), TESSEL_OK);
  EXPECT_EQ(d->channels, 5);
  EXPECT_EQ(raster_test::plane_bytes(d->channel_arrays[4]), extra);
  std::uint8_t h, s, l;
  // The inputs are the pattern values of channels 0, 1 and 2 at row 1, column 2. The 0 selects
  // HSL; the same kernel also serves HSB.
  tessel_core_rgb_to_hsl_or_hsb_pixel(sel_test::pattern(0, 1, 2), sel_test::pattern(1, 1, 2),
                                      sel_test::pattern(2, 1, 2), 0, &h, &s, &l);
  EXPECT_EQ(at(d->channel_arrays[0], 1, 2), h);
  EXPECT_EQ(at(d->channel_arrays[2], 1, 2), l);
  ASSERT_EQ(tessel_image_document_convert_to_rgb(d.get()), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_RGB);
  EXPECT_EQ(d->channels, 5);

  // An indexed document has a single plane of table indexes, which is replaced by three colour
  // planes, so the count grows from 1 to 3.
  auto ix = make_doc(3, 4, 1, TESSEL_MODE_INDEXED);
  ASSERT_EQ(tessel_image_document_convert_to_hsb(ix.get()), TESSEL_OK);
  EXPECT_EQ(ix->mode, TESSEL_MODE_HSB);
  EXPECT_EQ(ix->channels, 3);
}

TEST(ModeConversion, GreyFromCmykReadsCyanMagentaYellowAsRgb) {
  auto d = make_doc(3, 4, 4, TESSEL_MODE_CMYK);
  // Entry 5 is spoiled on purpose, so that the check for 5 further down shows the grey document
  // does not keep the old table.
  for (int i = 0; i < 3; ++i) d->color_table[i][5] = 9;
  // Read before converting, since only one plane is left afterwards.
  const std::uint8_t c = at(d->channel_arrays[0], 2, 3), m = at(d->channel_arrays[1], 2, 3),
                     y = at(d->channel_arrays[2], 2, 3);
  ASSERT_EQ(tessel_image_document_convert_to_monochrome(d.get(), -1), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(d->channels, 1);
  std::uint8_t lut[768];
  tessel_init_gray_lut(lut);
  // The table holds three runs of 256 weighted values, at offsets 0, 256 and 512, and grey is the
  // sum of one from each. The black plane takes no part in it.
  EXPECT_EQ(at(d->channel_arrays[0], 2, 3), static_cast<std::uint8_t>(lut[c] + lut[256 + m] + lut[512 + y]));
  EXPECT_EQ(d->color_table[1][5], 5);
  auto one = make_doc(3, 4, 3, TESSEL_MODE_RGB);
  // Three channels have indexes 0..2, so 3 is one too many. Of the negative values only -1 has a
  // meaning, and -2 is refused.
  EXPECT_EQ(tessel_image_document_convert_to_monochrome(one.get(), 3), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_convert_to_monochrome(one.get(), -2), TESSEL_ERROR_INVALID_ARGUMENT);
  // Naming a channel takes that plane as the grey image unchanged, with no weighting.
  ASSERT_EQ(tessel_image_document_convert_to_monochrome(one.get(), 1), TESSEL_OK);
  EXPECT_EQ(at(one->channel_arrays[0], 1, 1), sel_test::pattern(1, 1, 1));
}

TEST(ModeConversion, IndexedGoesThroughItsColourTable) {
  auto d = make_doc(3, 4, 1, TESSEL_MODE_INDEXED);
  for (int i = 0; i < 256; ++i) {
    d->color_table[0][i] = static_cast<std::uint8_t>(255 - i);
    d->color_table[1][i] = static_cast<std::uint8_t>(i / 2);
    // The product wraps at 256, so index 100 gives 300 - 256 = 44. The expected values below
    // repeat the same cast to match.
    d->color_table[2][i] = static_cast<std::uint8_t>(i * 3);
  }
  TesselImageDocument* copy = nullptr;
  // The clone is needed twice: its colour table supplies the expected RGB values, and it is later
  // converted to CMYK from the same starting point. It must therefore stay unconverted until the
  // RGB checks are done.
  ASSERT_EQ(tessel_image_document_clone(d.get(), &copy), TESSEL_OK);
  raster_test::DocGuard g(copy);
  const std::uint8_t index = at(d->channel_arrays[0], 2, 1);
  ASSERT_EQ(tessel_image_document_convert_to_rgb(d.get()), TESSEL_OK);
  EXPECT_EQ(d->channels, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(at(d->channel_arrays[k], 2, 1), copy->color_table[k][index]);
  // To CMYK: every entry separated once, the planes mapped through the four tables.
  ASSERT_EQ(tessel_image_document_convert_to_cmyk(copy), TESSEL_OK);
  EXPECT_EQ(copy->mode, TESSEL_MODE_CMYK);
  EXPECT_EQ(copy->channels, 4);
  std::uint8_t cmyk[4];
  // The expected inks come straight from the solver for this one colour, not from the separation
  // kernel that the RGB test compares against.
  ASSERT_EQ(tessel_cmyk_setup_solve_rgb(tessel_default_cmyk_setup(), static_cast<std::uint8_t>(255 - index),
                                        static_cast<std::uint8_t>(index / 2), static_cast<std::uint8_t>(index * 3),
                                        cmyk, nullptr),
            TESSEL_OK);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(at(copy->channel_arrays[k], 2, 1), cmyk[k]) << k;
}

TEST(ModeConversion, ViewChannelAfterConverting) {
  // count is the number of channels after the conversion, and -1 stands for no single channel. An
  // extra channel keeps being viewed when its index shifts: 3 becomes 4 on the way to CMYK, and 4
  // becomes 3 on the way back. Viewing black when it disappears gives -1. With enabled at 0 the
  // fallback is returned and the view is ignored.
  struct Case {
    int enabled;
    std::int32_t from, to, count, view, fallback, expected;
  } cases[] = {
      {1, TESSEL_MODE_RGB, TESSEL_MODE_CMYK, 4, -1, 0, 3},
      {1, TESSEL_MODE_RGB, TESSEL_MODE_CMYK, 5, 3, 0, 4},
      {1, TESSEL_MODE_CMYK, TESSEL_MODE_RGB, 3, 3, 0, -1},
      {1, TESSEL_MODE_CMYK, TESSEL_MODE_RGB, 4, 4, 0, 3},
      {1, TESSEL_MODE_RGB, TESSEL_MODE_RGB, 3, 3, 0, -1},
      {1, TESSEL_MODE_INDEXED, TESSEL_MODE_CMYK, 4, 0, 0, 3},
      {1, TESSEL_MODE_RGB, TESSEL_MODE_HSL, 3, -1, 0, 2},
      {1, TESSEL_MODE_RGB, TESSEL_MODE_MONOCHROME, 1, 2, 0, 0},
      {1, TESSEL_MODE_MULTICHANNEL, TESSEL_MODE_MULTICHANNEL, 2, 7, 0, 1},  // capped
      {0, TESSEL_MODE_RGB, TESSEL_MODE_CMYK, 4, 1, 2, 2},
      {1, TESSEL_MODE_CMYK, TESSEL_MODE_MULTICHANNEL, 4, -1, 0, 0},
  };
  for (const Case& c : cases) {
    // 99 is not among the expected results, so a call that returned success without writing would
    // fail.
    std::int32_t out = 99;
    ASSERT_EQ(tessel_mode_conversion_fixup_view_channel(c.enabled, c.from, c.to, c.count, c.view, c.fallback, &out),
              TESSEL_OK);
    EXPECT_EQ(out, c.expected) << c.from << " -> " << c.to << " view " << c.view;
  }
  std::int32_t out = 0;
  // Each of these calls breaks one argument: a mode of 8, a channel count of 17 and a null result
  // pointer.
  EXPECT_EQ(tessel_mode_conversion_fixup_view_channel(1, 8, 3, 3, 0, 0, &out), -1);
  EXPECT_EQ(tessel_mode_conversion_fixup_view_channel(1, 3, 3, 17, 0, 0, &out), -1);
  EXPECT_EQ(tessel_mode_conversion_fixup_view_channel(1, 3, 3, 3, 0, 0, nullptr), -1);
}

TEST(ModeConversion, RowKernelsCheckTheirArguments) {
  std::uint8_t a[2] = {10, 200}, b[2] = {20, 100}, c[2] = {30, 0}, o[3][2];
  EXPECT_EQ(tessel_do_rgb_to_hsl_or_hsb_u8(a, b, c, o[0], o[1], o[2], -1, 0), -1);
  // With a count of 0 no pointer is read, so a null plane is accepted; the same null with a count
  // of 2 is refused.
  EXPECT_EQ(tessel_do_rgb_to_hsl_or_hsb_u8(nullptr, b, c, o[0], o[1], o[2], 0, 0), 0);
  EXPECT_EQ(tessel_do_rgb_to_hsl_or_hsb_u8(nullptr, b, c, o[0], o[1], o[2], 2, 0), -1);
  // The final 1 selects HSB, and the way back must pass the same flag, or the third component
  // would be read as lightness.
  ASSERT_EQ(tessel_do_rgb_to_hsl_or_hsb_u8(a, b, c, o[0], o[1], o[2], 2, 1), 0);
  std::uint8_t back[3][2];
  ASSERT_EQ(tessel_do_hsl_or_hsb_to_rgb_u8(o[0], o[1], o[2], back[0], back[1], back[2], 2, 1), 0);
  // The second pixel is (200, 100, 0). Hue, saturation and brightness are each rounded to a byte,
  // so the round trip may be off by up to 2.
  EXPECT_NEAR(back[0][1], 200, 2);
  EXPECT_NEAR(back[2][1], 0, 2);
}

}  // namespace mode_conversion_test
