// Magic wand and grow: maps, scoring, 4-connected growth, the fringe and the
// selection forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/selection/floating_selection.h"
#include "raster/selection/magic_wand.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace magic_wand_checks {

using raster_test::at;
using raster_test::put;
using sel_test::make_doc;
using sel_test::P;

// Selects pixels by how close their values are to those of a sample, and checks the coverage at
// each stage: the per-value score maps, the mask planes built from them, and the selections stored
// in a document. Scores run from 0 to 127 and become coverage as 2 * score + 1, so a full score
// gives 255, while a score of 0 gives 0. Connected growth moves through edge neighbours, and the
// fringe then adds partial coverage around it. Mask calls hand over a new plane that the caller
// frees, and command calls hand over a command that can be undone and must be freed.
TEST(RasterMagicWand, FuzzinessFringeFollowsTheScore) {
  // Row 1 is uniform and grows from the seed; rows 0 and 2 sit d outside the
  // band (tolerance 32 around 100) and only enter the fringe.
  const int cols = 71;
  auto doc = make_doc(3, cols, 1, TESSEL_MODE_MONOCHROME);
  for (int c = 0; c < cols; ++c) {
    put(doc->channel_arrays[0], 1, c, 100);
    // At 71 columns the distances run past 64, so the end of the fringe is covered too. The
    // largest value here is 132 + 71 = 203, which fits a byte.
    put(doc->channel_arrays[0], 0, c, static_cast<std::uint8_t>(132 + c + 1));
    put(doc->channel_arrays[0], 2, c, static_cast<std::uint8_t>(68 - (c + 1) < 0 ? 0 : 68 - (c + 1)));
  }
  TesselVMArray* plane = nullptr;
  ASSERT_EQ(tessel_image_document_build_wand_seed_mask(doc.get(), 1, 5, 0, 0, 0, 32, 64, 0, &plane), TESSEL_OK);
  for (int c = 0; c < cols; ++c) {
    const int d = c + 1;
    // The divisor is the fuzziness plus one, so distance 64 still scores: 127 / 65 gives 1 and
    // coverage 3. Distance 1 gives 64 * 127 / 65 = 125 and coverage 251. The division must
    // truncate before the doubling for the values to match.
    const int want = d < 65 ? 2 * ((65 - d) * 127 / 65) + 1 : 0;
    EXPECT_EQ(at(plane, 1, c), 255) << c;
    EXPECT_EQ(at(plane, 0, c), want) << "d " << d;
    // Beyond distance 68 the stored value is held at 0, so d no longer tells how far the pixel
    // lies from the band.
    if (68 - d >= 0) {
      EXPECT_EQ(at(plane, 2, c), want) << "below, d " << d;
    }
  }
  // The next call writes a new plane into the same pointer, so this one has to be freed first.
  tessel_vmarray_free(plane);

  // With fuzziness 0 there is no fringe at all, and even the pixels one level outside the band
  // stay at 0.
  ASSERT_EQ(tessel_image_document_build_wand_seed_mask(doc.get(), 1, 5, 0, 0, 0, 32, 0, 0, &plane), TESSEL_OK);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < cols; ++c) ASSERT_EQ(at(plane, r, c), r == 1 ? 255 : 0) << r << "," << c;
  tessel_vmarray_free(plane);
}

TEST(RasterMagicWand, ToleranceZeroAndFourConnectedGrowth) {
  auto doc = make_doc(5, 6, 1, TESSEL_MODE_MONOCHROME);
  tessel_vmarray_set_u8(doc->channel_arrays[0], 200);
  // A 50-valued L shape, a diagonal 50 that only touches it corner to corner,
  // and a separate 50 island.
  for (auto [r, c] : {std::pair{0, 0}, {1, 0}, {1, 1}, {2, 2}, {4, 5}}) put(doc->channel_arrays[0], r, c, 50);
  // One level away from the sample is already too far at tolerance 0.
  put(doc->channel_arrays[0], 3, 3, 51);
  TesselVMArray* plane = nullptr;
  ASSERT_EQ(tessel_image_document_build_wand_seed_mask(doc.get(), 0, 0, 0, 0, 0, 0, 0, 0, &plane), TESSEL_OK);
  std::vector<std::uint8_t> got;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) got.push_back(at(plane, r, c));
  std::vector<std::uint8_t> want(30, 0);
  // Offsets are row * 6 + column, so these are (0,0), (1,0) and (1,1). The 50 at (2,2) touches
  // (1,1) only at a corner and stays out.
  want[0] = want[6] = want[7] = 255;
  EXPECT_EQ(got, want);
  tessel_vmarray_free(plane);

  // Similar (not contiguous) takes every equal pixel.
  ASSERT_EQ(tessel_wand_build_mask_in_channel(doc.get(), P(0, 0), P(1, 1), nullptr, 0, 0, 0, 0, 0, &plane),
            TESSEL_OK);
  EXPECT_EQ(at(plane, 2, 2), 255);
  EXPECT_EQ(at(plane, 4, 5), 255);
  EXPECT_EQ(at(plane, 3, 3), 0);
  tessel_vmarray_free(plane);

  // With a fringe the diagonal pixel enters it, scored 0 here, so it ends at 0;
  // a near value diagonal to the selection gets a partial coverage.
  put(doc->channel_arrays[0], 2, 2, 52);
  ASSERT_EQ(tessel_image_document_build_wand_seed_mask(doc.get(), 0, 0, 0, 0, 0, 0, 8, 0, &plane), TESSEL_OK);
  // Distance 2 with fuzziness 8 gives 7 * 127 / 9 = 98, so coverage 197. The fringe reaches across
  // a corner although growth does not.
  EXPECT_EQ(at(plane, 2, 2), 2 * ((9 - 2) * 127 / 9) + 1);
  // Its value 51 is closer to the sample than 52 is, but a fringe pixel does not start a further
  // fringe.
  EXPECT_EQ(at(plane, 3, 3), 0);  // two steps away
  tessel_vmarray_free(plane);
}

TEST(RasterMagicWand, MapsTrimAndBands) {
  auto doc = make_doc(1, 4, 1, TESSEL_MODE_MONOCHROME);
  for (int c = 0; c < 4; ++c) put(doc->channel_arrays[0], 0, c, static_cast<std::uint8_t>(10 * (c + 1)));
  std::uint8_t maps[TESSEL_WAND_MAP_BYTES];
  // The sample box excludes its bottom-right corner, so this reads the single pixel of value 10
  // and the band is 10..10.
  ASSERT_EQ(tessel_wand_build_maps_in_channel(doc.get(), P(0, 0), P(1, 1), nullptr, 0, 0, 0, 0, maps), TESSEL_OK);
  for (int m = 0; m < 256; ++m) ASSERT_EQ(maps[m], m == 10 ? 127 : 0) << m;
  // The array was never initialised, so these zeros show that the call fills the whole buffer,
  // including the part a one-channel document does not use.
  for (int m = 256; m < TESSEL_WAND_MAP_BYTES; ++m) ASSERT_EQ(maps[m], 0);
  ASSERT_EQ(tessel_wand_build_maps_in_channel(doc.get(), P(0, 0), P(1, 4), nullptr, 0, 5, 3, 25, maps), TESSEL_OK);
  // Trimming a quarter at each end leaves 20..30, widened by 5, falling off over 3.
  EXPECT_EQ(maps[15], 127);
  EXPECT_EQ(maps[35], 127);
  // Just outside 15..35 the score drops in steps of a quarter: 36 scores 95, 38 scores 31 and 39
  // scores nothing.
  EXPECT_EQ(maps[36], (4 - 1) * 127 / 4);
  EXPECT_EQ(maps[38], (4 - 3) * 127 / 4);
  EXPECT_EQ(maps[39], 0);
  // Trimming away every sample is accepted. The band ends up inverted, so no value can fall inside
  // it and the map is empty.
  ASSERT_EQ(tessel_wand_build_maps_in_channel(doc.get(), P(0, 0), P(1, 1), nullptr, 0, 0, 0, 100, maps), TESSEL_OK);
  for (int m = 0; m < 256; ++m) ASSERT_EQ(maps[m], 0);  // lo 256, hi 255

  TesselVMArray* empty = nullptr;
  ASSERT_EQ(tessel_vmarray_create(1, 1, 1, &empty), TESSEL_OK);
  // A mask byte of 127 counts as unselected, so there is nothing to sample. That is an error,
  // unlike samples that are trimmed away.
  tessel_vmarray_set_u8(empty, 127);
  EXPECT_EQ(tessel_wand_build_maps_in_channel(doc.get(), P(0, 0), P(1, 1), empty, 0, 0, 0, 0, maps),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_wand_grow_connected(empty), TESSEL_ERROR_INVALID_ARGUMENT);  // nothing selected
  tessel_vmarray_free(empty);
  EXPECT_FALSE(tessel_wand_options_are_valid(256, 0, 0));
  EXPECT_FALSE(tessel_wand_options_are_valid(0, -1, 0));
  EXPECT_FALSE(tessel_wand_options_are_valid(0, 0, 101));
  EXPECT_EQ(tessel_wand_seed_radius_for_magnification(1, 0), 2);
  EXPECT_EQ(tessel_wand_seed_radius_for_magnification(3, 0), 1);
  EXPECT_EQ(tessel_wand_seed_radius_for_magnification(8, 0), 0);
  EXPECT_EQ(tessel_wand_seed_radius_for_magnification(1, 1), 0);
}

TEST(RasterMagicWand, CompositeComparesHueBalance) {
  auto doc = make_doc(1, 4, 3, TESSEL_MODE_RGB);
  // The first two pixels are the sample and span 100..140 in every channel. The last pixel lies
  // inside all three spans, so only the relation between its channels can rule it out.
  const std::uint8_t px[4][3] = {{100, 100, 100}, {140, 140, 140}, {120, 120, 120}, {100, 140, 100}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 3; ++k) put(doc->channel_arrays[k], 0, c, px[c][k]);
  TesselVMArray* plane = nullptr;
  // The -1 asks for the composite instead of one channel. Equal channels have a half difference of
  // 128, while red 100 against green 140 gives 108.
  ASSERT_EQ(tessel_wand_build_mask_in_channel(doc.get(), P(0, 0), P(1, 2), nullptr, 0, -1, 0, 0, 0, &plane),
            TESSEL_OK);
  EXPECT_EQ(at(plane, 0, 2), 255);
  EXPECT_EQ(at(plane, 0, 3), 0);  // each channel in range, but green leans away
  tessel_vmarray_free(plane);
  EXPECT_EQ(tessel_wand_half_difference(100, 140), 128 - 20);
  EXPECT_EQ(tessel_wand_half_difference(0, 255), ((-128) & 255) ^ 128);
  EXPECT_EQ(tessel_wand_half_difference(3, 0), 129);
}

TEST(RasterMagicWand, IndexedDocumentsScoreThroughTheTable) {
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_image_document_create(1, 3, 8, 1, TESSEL_MODE_INDEXED, &raw), TESSEL_OK);
  raster_test::DocGuard g(raw);
  auto colour = [&](int index, std::uint8_t r, std::uint8_t gr, std::uint8_t b) {
    raw->color_table[0][index] = r;
    raw->color_table[1][index] = gr;
    raw->color_table[2][index] = b;
  };
  // Entries 1 and 200 hold the same colour, so a pixel of index 200 must match a seed of index 1
  // even at tolerance 0. Comparing the raw indexes would reject it.
  colour(1, 10, 20, 30);
  colour(200, 10, 20, 30);
  colour(2, 200, 0, 0);
  put(raw->channel_arrays[0], 0, 0, 1);
  put(raw->channel_arrays[0], 0, 1, 200);
  put(raw->channel_arrays[0], 0, 2, 2);
  TesselVMArray* plane = nullptr;
  ASSERT_EQ(tessel_image_document_build_wand_seed_mask(raw, 0, 0, 0, 0, 0, 0, 0, 0, &plane), TESSEL_OK);
  EXPECT_EQ(at(plane, 0, 1), 255);
  EXPECT_EQ(at(plane, 0, 2), 0);
  tessel_vmarray_free(plane);
}

TEST(RasterMagicWand, SelectionForms) {
  auto doc = make_doc(6, 9, 1, TESSEL_MODE_MONOCHROME);
  tessel_vmarray_set_u8(doc->channel_arrays[0], 10);
  // The wall runs the full height, leaving columns 0..3 and 5..8 with equal values but no
  // connected path between them.
  for (int r = 0; r < 6; ++r) put(doc->channel_arrays[0], r, 4, 250);  // a wall
  EXPECT_EQ(tessel_image_document_select_grow(doc.get(), 1), TESSEL_ERROR_INVALID_ARGUMENT);  // no selection

  ASSERT_EQ(tessel_image_document_select_wand_seed_with_options(doc.get(), 2, 1, 0, 0, 0, 0), TESSEL_OK);
  // The bounds shrink to the selected pixels, and the right edge is exclusive: columns 0..3 give
  // 4.
  EXPECT_EQ(tessel_point_h(doc->selection_bottom_right), 4);
  EXPECT_EQ(sel_test::selection_coverage(doc.get()), sel_test::box_coverage(doc.get(), 0, 0, 6, 4));

  // Similar across the wall.
  ASSERT_EQ(tessel_image_document_select_grow_with_options(doc.get(), 0, 0, 0, 0), TESSEL_OK);
  auto similar = sel_test::box_coverage(doc.get(), 0, 0, 6, 9);
  for (int r = 0; r < 6; ++r) similar[static_cast<std::size_t>(r) * 9 + 4] = 0;
  EXPECT_EQ(sel_test::selection_coverage(doc.get()), similar);

  // The command form, undone, gives the old selection back.
  ASSERT_EQ(tessel_image_document_select_rect(doc.get(), P(0, 6), P(1, 7)), TESSEL_OK);
  const auto before = sel_test::selection_coverage(doc.get());
  TesselSelectionMaskCommand* cmd = nullptr;
  ASSERT_EQ(tessel_image_document_perform_select_grow_command_with_options(doc.get(), 1, 0, 0, 0, &cmd), TESSEL_OK);
  // The single pixel at column 6 spreads over columns 5..8 and stops at the wall, although the
  // values beyond it match.
  EXPECT_EQ(sel_test::selection_coverage(doc.get()), sel_test::box_coverage(doc.get(), 0, 5, 6, 9));
  ASSERT_EQ(tessel_selection_mask_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(sel_test::selection_coverage(doc.get()), before);
  tessel_selection_mask_command_free(cmd);
  EXPECT_EQ(tessel_image_document_perform_select_grow_command(doc.get(), 1, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);

  // An active float: the direct forms refuse, the command forms go on.
  ASSERT_EQ(tessel_image_document_select_rect(doc.get(), P(1, 1), P(3, 3)), TESSEL_OK);
  ASSERT_EQ(tessel_image_document_float_selection(doc.get(), 0, 1, nullptr, 0), TESSEL_OK);
  ASSERT_EQ(doc->float_active, 1);
  const auto floating = raster_test::snapshot(doc.get());
  EXPECT_EQ(tessel_image_document_select_grow(doc.get(), 1), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_select_wand_seed(doc.get(), 0, 0, 0, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(floating == raster_test::snapshot(doc.get()));
  // The old command is already freed. Clearing the pointer keeps the free below from releasing it
  // a second time.
  cmd = nullptr;
  // This rules out only the refusal that the direct forms give; it does not require the command to
  // succeed.
  EXPECT_NE(tessel_image_document_perform_select_wand_seed_command_with_options(doc.get(), 0, 7, 0, 1, 0, 0, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_selection_mask_command_free(cmd);
}

TEST(RasterMagicWand, AllocationFailuresFreeEverything) {
  auto doc = make_doc(7, 13, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(tessel_image_document_select_rect(doc.get(), P(1, 1), P(3, 4)), TESSEL_OK);
  // Taken after the rectangle is selected, so losing the old selection during a failed run would
  // show as a difference.
  const auto before = raster_test::snapshot(doc.get());
  TesselSelectionMaskCommand* cmd = nullptr;
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError rc = tessel_image_document_perform_select_wand_seed_command_with_options(
            doc.get(), 5, 9, 1, 0, 255, 64, &cmd);
        // The run that gets through is undone before its command is freed, which puts the earlier
        // selection back.
        if (rc == TESSEL_OK) {
          tessel_selection_mask_command_undo(cmd);
          tessel_selection_mask_command_free(cmd);
          cmd = nullptr;
        }
        return rc;
      },
      [&](int n) {
        // A failed call must not hand back a command, since the caller would have no reason to
        // free it.
        EXPECT_EQ(cmd, nullptr) << n;
        EXPECT_TRUE(before == raster_test::snapshot(doc.get())) << n;
      });
}

}  // namespace magic_wand_checks
