// Hue/Saturation tables, the per-pixel adjustment and its command.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/colour/hsl.h"
#include "raster/colour/hue_saturation.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace hue_saturation_checks {

using raster_test::at;
using sel_test::channel;
using sel_test::make_doc;
using sel_test::P;
using sel_test::pattern;

// Builds the 512-byte table: the first 256 entries map hue and the next 256 map saturation. The
// parameters are hue in degrees, saturation, the scale that saturation is measured on, and the
// colorize flag.
std::vector<std::uint8_t> luts(TesselHueSaturationParams p) {
  std::vector<std::uint8_t> t(512, 0xA5);
  EXPECT_EQ(tessel_hue_saturation_make_luts(p, t.data()), TESSEL_OK);
  return t;
}

TEST(RasterHueSaturation, Tables) {
  // Raising saturation by 50 of 100 divides by the remaining half, so values double and are held
  // at 255 from 128 on.
  auto t = luts({0, 50, 100, 0});
  EXPECT_EQ(t[256 + 0], 0);
  EXPECT_EQ(t[256 + 1], 2);
  EXPECT_EQ(t[256 + 2], 4);
  EXPECT_EQ(t[256 + 3], 6);
  EXPECT_EQ(t[256 + 128], 255);
  EXPECT_EQ(t[256 + 200], 255);
  // Lowering by 50 halves the values, with halves rounded up: 1 gives 1, 3 gives 2 and 255 gives
  // 128.
  t = luts({0, -50, 100, 0});
  EXPECT_EQ(t[257], 1);
  EXPECT_EQ(t[258], 1);
  EXPECT_EQ(t[259], 2);
  EXPECT_EQ(t[511], 128);
  // At the full +100 even a saturation of 1 becomes 255, while 0 stays 0 so that greys do not pick
  // up a colour.
  t = luts({0, 100, 100, 0});
  EXPECT_EQ(t[256], 0);
  EXPECT_EQ(t[257], 255);
  t = luts({0, -100, 100, 0});
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[256 + i], 0);

  struct HueCase {
    int hue, rotation;
  };
  // Degrees become 256ths of a circle, cut toward zero: 2 degrees is 1.42, giving 1, and 1 degree
  // gives no rotation. Negative turns wrap, so -90 is -64, stored as 192.
  for (HueCase c : {HueCase{180, 128}, HueCase{-180, 128}, HueCase{1, 0}, HueCase{2, 1}, HueCase{-90, 192}}) {
    t = luts({c.hue, 0, 100, 0});
    EXPECT_EQ(t[0], c.rotation) << c.hue;
    EXPECT_EQ(t[10], (10 + c.rotation) & 255) << c.hue;
  }
  // With colorize on, the tables ignore the input: each hue becomes 192 and each saturation 50 *
  // 255 / 100 = 127.5, cut to 127.
  t = luts({-90, 50, 100, 1});
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(t[i], 192);
    ASSERT_EQ(t[256 + i], 127);
  }
  t = luts({0, 100, 1000, 1});  // colorize reads saturation on a fixed scale of 100
  EXPECT_EQ(t[300], 255);

  std::vector<std::uint8_t> keep(512, 9);
  // Refused are a scale of 0, a hue past 180, a negative saturation with colorize on, and a
  // saturation larger than its scale. The buffer must keep its 9s.
  EXPECT_EQ(tessel_hue_saturation_make_luts({0, 0, 0, 0}, keep.data()), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_hue_saturation_make_luts({181, 0, 100, 0}, keep.data()), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_hue_saturation_make_luts({0, -1, 100, 1}, keep.data()), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_hue_saturation_make_luts({0, 101, 100, 0}, keep.data()), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(keep, std::vector<std::uint8_t>(512, 9));
}

TEST(RasterHueSaturation, PixelsGoThroughHsl) {
  const auto t = luts({90, -100, 100, 0});
  std::uint8_t r[5] = {255, 0, 10, 200, 77}, g[5] = {0, 255, 200, 200, 1}, b[5] = {0, 0, 30, 200, 150};
  std::uint8_t er[5], eg[5], eb[5];
  // The expected pixels are worked out first because the kernel changes r, g and b in place. Hue
  // and saturation go through the table, lightness passes unchanged.
  for (int i = 0; i < 5; ++i) {
    std::uint8_t h, s, l;
    tessel_core_rgb_to_hsl_or_hsb_pixel(r[i], g[i], b[i], 0, &h, &s, &l);
    tessel_core_hsl_or_hsb_to_rgb_pixel(t[h], t[256 + s], l, 0, &er[i], &eg[i], &eb[i]);
    EXPECT_EQ(er[i], eg[i]);  // saturation -100: grey
  }
  tessel_hue_saturation_pixels_u8(r, g, b, 5, t.data());
  EXPECT_EQ(std::memcmp(r, er, 5), 0);
  EXPECT_EQ(std::memcmp(g, eg, 5), 0);
  EXPECT_EQ(std::memcmp(b, eb, 5), 0);
}

TEST(RasterHueSaturation, WholeImageAndRefusals) {
  auto cmyk = make_doc(3, 11, 4, TESSEL_MODE_CMYK);
  EXPECT_TRUE(tessel_hue_saturation_document_is_valid(cmyk.get(), -1));
  EXPECT_FALSE(tessel_hue_saturation_document_is_valid(cmyk.get(), 0));
  // The fourth plane is saved because the adjustment works on the first three and must leave it
  // alone.
  const auto k = channel(cmyk.get(), 3);
  ASSERT_EQ(tessel_image_document_apply_hue_saturation_whole_image(cmyk.get(), -1, {0, -100, 100, 0}), TESSEL_OK);
  // Saturation -100 makes the three colour planes equal at each pixel.
  EXPECT_EQ(at(cmyk->channel_arrays[0], 1, 1), at(cmyk->channel_arrays[1], 1, 1));
  EXPECT_EQ(channel(cmyk.get(), 3), k);

  auto doc = make_doc(4, 9, 3, TESSEL_MODE_RGB);
  // Settings that would change nothing are refused rather than run.
  EXPECT_EQ(tessel_image_document_apply_hue_saturation_whole_image(doc.get(), -1, {0, 0, 100, 0}),
            TESSEL_ERROR_INVALID_ARGUMENT);
  // A marker address instead of null lets the test see that a refused call clears the command
  // pointer.
  TesselHueSaturationCommand* cmd = reinterpret_cast<TesselHueSaturationCommand*>(1);
  EXPECT_EQ(tessel_image_document_perform_hue_saturation_command(doc.get(), -1, {0, 0, 100, 0}, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(cmd, nullptr);
  // The whole-image call refuses a document with a selection; the command call below handles that
  // case.
  ASSERT_EQ(tessel_image_document_select_rect(doc.get(), P(1, 1), P(2, 2)), TESSEL_OK);
  const auto selected = raster_test::snapshot(doc.get());
  EXPECT_EQ(tessel_image_document_apply_hue_saturation_whole_image(doc.get(), -1, {30, 0, 100, 0}),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(selected == raster_test::snapshot(doc.get()));
  auto grey = make_doc(4, 9, 1, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(tessel_image_document_apply_hue_saturation_whole_image(grey.get(), -1, {30, 0, 100, 0}),
            TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterHueSaturation, CommandKinds) {
  const TesselHueSaturationParams shift{120, 30, 100, 0};
  const auto t = luts(shift);
  // Whole image: kind 1, pointer exchanges.
  auto doc = make_doc(5, 33, 3, TESSEL_MODE_RGB);
  const std::vector<std::uint8_t> original[3] = {channel(doc.get(), 0), channel(doc.get(), 1), channel(doc.get(), 2)};
  TesselHueSaturationCommand* cmd = nullptr;
  ASSERT_EQ(tessel_image_document_perform_hue_saturation_command(doc.get(), -1, shift, &cmd), TESSEL_OK);
  EXPECT_EQ(cmd->kind, 1);
  // make_doc fills planes with pattern(channel, row, column), so the source pixel can be rebuilt
  // here after the document has changed.
  std::uint8_t r = pattern(0, 2, 5), g = pattern(1, 2, 5), b = pattern(2, 2, 5);
  tessel_hue_saturation_pixels_u8(&r, &g, &b, 1, t.data());
  EXPECT_EQ(at(doc->channel_arrays[0], 2, 5), r);
  EXPECT_EQ(at(doc->channel_arrays[2], 2, 5), b);
  TesselVMArray* applied = doc->channel_arrays[1];
  ASSERT_EQ(tessel_hue_saturation_command_undo(cmd), TESSEL_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(channel(doc.get(), i), original[i]);
  ASSERT_EQ(tessel_hue_saturation_command_redo(cmd), TESSEL_OK);
  // Redo must bring back the very same plane, not a recomputed copy, which shows that undo and
  // redo swap pointers.
  EXPECT_EQ(doc->channel_arrays[1], applied);
  // The caller frees each command; this must happen before cmd is reused for the next one.
  tessel_hue_saturation_command_free(cmd);

  // A partial selection: lifted, adjusted, blended; undo restores the pixels.
  auto part = make_doc(8, 21, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(tessel_image_document_select_rect(part.get(), P(2, 4), P(7, 15)), TESSEL_OK);
  ASSERT_EQ(tessel_image_document_perform_hue_saturation_command(part.get(), -1, shift, &cmd), TESSEL_OK);
  EXPECT_EQ(cmd->kind, 2);
  // Row 3, column 5 lies inside the selected rectangle, while row 1 lies above it and must keep
  // its pattern value.
  r = pattern(0, 3, 5), g = pattern(1, 3, 5), b = pattern(2, 3, 5);
  tessel_hue_saturation_pixels_u8(&r, &g, &b, 1, t.data());
  EXPECT_EQ(at(part->channel_arrays[1], 3, 5), g);
  EXPECT_EQ(at(part->channel_arrays[1], 1, 5), pattern(1, 1, 5));
  ASSERT_EQ(tessel_hue_saturation_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(at(part->channel_arrays[1], 3, 5), pattern(1, 3, 5));
  ASSERT_EQ(tessel_hue_saturation_command_redo(cmd), TESSEL_OK);
  EXPECT_EQ(at(part->channel_arrays[1], 3, 5), g);
  tessel_hue_saturation_command_free(cmd);

  // Indexed: the colour table.
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_image_document_create(2, 3, 8, 1, TESSEL_MODE_INDEXED, &raw), TESSEL_OK);
  raster_test::DocGuard guard(raw);
  // Entries differ in red and have no green, so most of them are coloured and a hue shift has
  // something to change.
  for (int i = 0; i < 256; ++i) {
    raw->color_table[0][i] = static_cast<std::uint8_t>(i);
    raw->color_table[1][i] = 0;
  }
  std::uint8_t table[3][256];
  std::memcpy(table, raw->color_table, sizeof table);
  // An indexed document is adjusted through channel 0, not -1, and gives kind 0: the command
  // changes the colour table, and undo must restore all three of its rows.
  ASSERT_EQ(tessel_image_document_perform_hue_saturation_command(raw, 0, shift, &cmd), TESSEL_OK);
  EXPECT_EQ(cmd->kind, 0);
  EXPECT_NE(std::memcmp(table, raw->color_table, sizeof table), 0);
  ASSERT_EQ(tessel_hue_saturation_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(std::memcmp(table, raw->color_table, sizeof table), 0);
  tessel_hue_saturation_command_free(cmd);
}

}  // namespace hue_saturation_checks
