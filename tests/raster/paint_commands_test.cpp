// Erase All and pattern definition.
#include <gtest/gtest.h>

#include <vector>

#include "paint_test_support.h"
#include "raster/paint/erase_all.h"
#include "raster/selection/pattern.h"

namespace {

using raster_test::at;
using raster_test::DocGuard;
using raster_test::pt;

// Identity is compared by pointer, not by content: undo must put back the very plane that was
// there, and redo the very filled one.
TEST(EraseAll, ExchangesTheVeryPlaneObjects) {
  DocGuard doc(paint_test::make_document(9, 13, 3, TESSEL_MODE_RGB, 1));
  doc.d->selection_top_left = pt(1, 1);
  doc.d->selection_bottom_right = pt(4, 4);
  TesselVMArray* original = doc.d->channel_arrays[1];
  const std::uint8_t colour = 200;
  TesselEraseAllCommand* c = nullptr;
  ASSERT_EQ(tessel_image_document_perform_erase_all_command(doc.d, 1, &colour, 1, &c), TESSEL_OK);
  EXPECT_NE(doc.d->channel_arrays[1], original);
  // Erasing one channel gives its new plane an interleave of 1. Erasing all three, further down,
  // gives 3, 2 and 1.
  EXPECT_EQ(doc.d->channel_arrays[1]->interleave, 1);
  EXPECT_EQ(raster_test::plane_bytes(doc.d->channel_arrays[1]), std::vector<std::uint8_t>(9 * 13, 200));
  EXPECT_TRUE(tessel_rect_is_empty(doc.d->selection_top_left, doc.d->selection_bottom_right));
  TesselVMArray* filled = doc.d->channel_arrays[1];
  // The flag is cleared by hand so that the check after the undo proves that undo sets it.
  doc.d->dirty = 0;
  ASSERT_EQ(tessel_erase_all_command_undo(c), TESSEL_OK);
  EXPECT_EQ(doc.d->channel_arrays[1], original);
  EXPECT_EQ(doc.d->dirty, 1);
  ASSERT_EQ(tessel_erase_all_command_redo(c), TESSEL_OK);
  EXPECT_EQ(doc.d->channel_arrays[1], filled);
  // This second undo makes the command go with the original plane back in the document. The
  // command further down is freed while its erase is still in place.
  ASSERT_EQ(tessel_erase_all_command_undo(c), TESSEL_OK);
  EXPECT_EQ(doc.d->channel_arrays[1], original);
  tessel_erase_all_command_free(c);

  const std::uint8_t rgb[3] = {1, 2, 3};
  // Channel -1 erases all channels and needs one colour byte for each. Pixel (8, 12) is the last
  // one of the 9 by 13 planes.
  ASSERT_EQ(tessel_image_document_perform_erase_all_command(doc.d, -1, rgb, 3, &c), TESSEL_OK);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(at(doc.d->channel_arrays[k], 8, 12), rgb[k]);
    EXPECT_EQ(doc.d->channel_arrays[k]->interleave, 3 - k);
  }
  tessel_erase_all_command_free(c);
}

TEST(EraseAll, BadInputChangesNothingAndAllocationFailuresLeakNothing) {
  DocGuard grey(paint_test::make_document(6, 7, 1, TESSEL_MODE_MONOCHROME, 2));
  const std::uint8_t rgb[3] = {1, 2, 3};
  // The pointer starts as a non-null dummy that is never followed, so the null check shows that a
  // failed call resets it.
  TesselEraseAllCommand* c = reinterpret_cast<TesselEraseAllCommand*>(1);
  const raster_test::DocumentSnapshot snap = raster_test::snapshot(grey.d);
  // Three colours don't fit a one-channel document. The next two calls fail on two colours for
  // three channels and on channel 3, one past the last.
  EXPECT_EQ(tessel_image_document_perform_erase_all_command(grey.d, -1, rgb, 3, &c), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(c, nullptr);
  DocGuard doc(paint_test::make_document(6, 7, 3, TESSEL_MODE_RGB, 3));
  const raster_test::DocumentSnapshot rgb_snap = raster_test::snapshot(doc.d);
  EXPECT_EQ(tessel_image_document_perform_erase_all_command(doc.d, -1, rgb, 2, &c), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_perform_erase_all_command(doc.d, 3, rgb, 3, &c), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(raster_test::snapshot(grey.d) == snap);
  EXPECT_TRUE(raster_test::snapshot(doc.d) == rgb_snap);
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError code = tessel_image_document_perform_erase_all_command(doc.d, -1, rgb, 3, &c);
        // A run that succeeds has to be undone and then freed, or the document would no longer
        // match the snapshot and the command would stay allocated.
        if (code == TESSEL_OK) {
          tessel_erase_all_command_undo(c);
          tessel_erase_all_command_free(c);
        }
        return code;
      },
      [&](int) {
        EXPECT_EQ(c, nullptr);
        EXPECT_TRUE(raster_test::snapshot(doc.d) == rgb_snap);
      });
  // With no rows to fill, a null buffer is accepted. The colour 256 below fails because it doesn't
  // fit in a byte.
  EXPECT_EQ(tessel_draw_erase_rect_u8(nullptr, 4, 0, 4, 10), TESSEL_OK);
  std::uint8_t b[4];
  EXPECT_EQ(tessel_draw_erase_rect_u8(b, 4, 1, 4, 256), TESSEL_ERROR_INVALID_ARGUMENT);
}

// The document repeats a 3 by 4 motif that starts at (2, 5). The finder must report that period
// whether the selection holds one motif or many.
TEST(DefinePattern, FindsTheMotifsPeriodsAndTilesTheMargins) {
  DocGuard doc(paint_test::make_document(40, 41, 1, TESSEL_MODE_MONOCHROME, 4));
  TesselVMArray* a = doc.d->channel_arrays[0];
  const std::uint8_t motif[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  for (std::int32_t y = 0; y < 40; ++y) {
    // Adding 300 and 400, multiples of 3 and 4, keeps the remainders from going negative without
    // moving the motif. Row 0 gives 298 % 3 = 1.
    for (std::int32_t x = 0; x < 41; ++x) raster_test::put(a, y, x, motif[(y - 2 + 300) % 3][(x - 5 + 400) % 4]);
  }
  TesselPatternDefinition def{};
  TesselPatternInfo info{};
  // The first selection is exactly one motif. The others, 7 by 9 and 31 by 33, end one row and one
  // column into another repeat, so a partial motif at the edge must not hide the period.
  for (const auto& [rows, cols] : {std::pair{3, 4}, std::pair{7, 9}, std::pair{31, 33}}) {
    doc.d->selection_top_left = pt(2, 5);
    doc.d->selection_bottom_right = pt(2 + rows, 5 + cols);
    ASSERT_EQ(tessel_draw_define_pattern_state(&def, doc.d, 0, &info), TESSEL_OK);
    EXPECT_EQ(info.period, pt(3, 4)) << rows << "x" << cols;
    // The stored plane has a margin of 63 on each side of one tile, so the tile's top left sits at
    // (63, 63).
    EXPECT_EQ(def.grey->rows, 3 + 126);
    EXPECT_EQ(def.grey->row_bytes, 4 + 126);
    // Every byte repeats the tile.
    for (std::int32_t y = 0; y < def.grey->rows; y += 5) {
      for (std::int32_t x = 0; x < def.grey->row_bytes; x += 3) {
        // Position (0, 0) gives 237 % 3 = 0 and 337 % 4 = 1, which is motif byte 2.
        ASSERT_EQ(at(def.grey, y, x), motif[(y - 63 + 300) % 3][(x - 63 + 400) % 4]) << y << "," << x;
      }
    }
  }
  // No repeat at all: the selection's own size.
  TesselVMArray* noise = doc.d->channel_arrays[0];
  // In the 5 by 5 selection the values run from 0 to 168 with no two alike, so no shorter period
  // can be found.
  for (std::int32_t y = 0; y < 40; ++y) {
    for (std::int32_t x = 0; x < 41; ++x) raster_test::put(noise, y, x, static_cast<std::uint8_t>(y * 41 + x));
  }
  doc.d->selection_top_left = pt(0, 0);
  doc.d->selection_bottom_right = pt(5, 5);
  ASSERT_EQ(tessel_draw_define_pattern_state(&def, doc.d, 0, &info), TESSEL_OK);
  EXPECT_EQ(info.period, pt(5, 5));
  EXPECT_EQ(def.grey->rows, 131);
  EXPECT_EQ(def.grey->row_bytes, 131);
  EXPECT_EQ(at(def.grey, 0, 0), at(noise, 2, 2));  // (0 - 63) mod 5 = 2
  tessel_draw_pattern_definition_state_free(&def);
  EXPECT_EQ(def.grey, nullptr);
}

TEST(DefinePattern, RgbPatternsHaveAGreyPlaneAndFillsRepeat) {
  DocGuard doc(paint_test::make_document(10, 11, 3, TESSEL_MODE_RGB, 5));
  doc.d->selection_top_left = pt(1, 1);
  doc.d->selection_bottom_right = pt(4, 4);
  TesselPatternDefinition def{};
  TesselPatternInfo info{};
  // Channel -1 takes the pattern from all three channels, and the result holds a grey plane beside
  // the colour ones.
  ASSERT_EQ(tessel_draw_define_pattern_state(&def, doc.d, -1, &info), TESSEL_OK);
  EXPECT_EQ(info.rgb_planes, 1);
  ASSERT_NE(def.grey, nullptr);
  EXPECT_EQ(def.red->interleave, 3);
  // Past the 63-byte margin, the first tile byte is the selection's top-left pixel (1, 1).
  EXPECT_EQ(at(def.red, 63, 63), at(doc.d->channel_arrays[0], 1, 1));
  std::vector<std::uint8_t> out(20 * 7);
  TesselPlane dst{out.data(), 7, 20, 7};
  const TesselPlane pat = tessel_vmarray_plane8(def.red);
  ASSERT_EQ(tessel_draw_pattern_fill_plane_u8(&pat, def.tile_top_left, def.tile_bottom_right, &dst), TESSEL_OK);
  // The fill starts with the tile's first byte at the output's origin. Row 4, column 5 lands on
  // tile (1, 2), which is document pixel (2, 3).
  EXPECT_EQ(out[4 * 7 + 5], at(doc.d->channel_arrays[0], 1 + 4 % 3, 1 + 5 % 3));
  tessel_draw_pattern_definition_state_free(&def);
  const std::uint8_t p[3] = {1, 2, 3};
  std::uint8_t d[7];
  // Seven bytes from a pattern of three take two full repeats and one byte of a third.
  ASSERT_EQ(tessel_draw_pattern_fill_u8(p, d, 3, 7), TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(d, d + 7), (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 1}));
  // Equal corners make the selection empty, and there is nothing to define a pattern from.
  doc.d->selection_bottom_right = doc.d->selection_top_left;
  EXPECT_EQ(tessel_draw_define_pattern_state(&def, doc.d, -1, &info), TESSEL_ERROR_INVALID_ARGUMENT);
}

}  // namespace
