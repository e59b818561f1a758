// Lookup tables applied to documents: the whole-image form and the undoable
// command in each of its four kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/colour/grey.h"
#include "raster/colour/levels.h"
#include "raster/colour/lut_command.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace lut_command_checks {

using raster_test::at;
using raster_test::snapshot;
using sel_test::channel;
using sel_test::make_doc;
using sel_test::P;
using sel_test::pattern;

// Gives each channel a different curve, so a table used on the wrong plane shows up in the pixels.
// Blue stops at 255 from input 250 on; without that limit, 251 + 5 would wrap to 0 in a byte.
TesselRGBLookUpTable invert_table() {
  TesselRGBLookUpTable t;
  for (int i = 0; i < 256; ++i) {
    t.red[i] = static_cast<std::uint8_t>(255 - i);
    t.green[i] = static_cast<std::uint8_t>(i / 2);
    t.blue[i] = static_cast<std::uint8_t>(i < 250 ? i + 5 : 255);
  }
  return t;
}

// Channel -1 sends each plane through the table of its own colour. A single channel has no colour
// of its own, so its value goes through all three tables and the results are turned into one grey.
// pattern() gives the pixel value the document started with.
TEST(RasterLutCommand, WholeImageMapsPlanesOrTheGreyOfTheTables) {
  auto doc = make_doc(5, 37, 3, TESSEL_MODE_RGB);
  const TesselRGBLookUpTable t = invert_table();
  ASSERT_EQ(tessel_image_document_apply_levels_lut_whole_image(doc.get(), -1, &t), TESSEL_OK);
  EXPECT_TRUE(doc->dirty);
  EXPECT_EQ(at(doc->channel_arrays[0], 2, 30), 255 - pattern(0, 2, 30));
  EXPECT_EQ(at(doc->channel_arrays[1], 4, 36), pattern(1, 4, 36) / 2);

  auto one = make_doc(3, 19, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(tessel_image_document_apply_levels_lut_whole_image(one.get(), 2, &t), TESSEL_OK);
  for (int c = 0; c < 19; ++c) {
    const std::uint8_t v = pattern(2, 1, c);
    EXPECT_EQ(at(one->channel_arrays[2], 1, c), tessel_convert_to_gray(t.red[v], t.green[v], t.blue[v])) << c;
  }
  // Only the chosen plane may change.
  EXPECT_EQ(at(one->channel_arrays[0], 1, 3), pattern(0, 1, 3));

  // Refusals leave the document byte-identical.
  auto busy = make_doc(6, 9, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(tessel_image_document_select_rect(busy.get(), P(1, 1), P(3, 3)), TESSEL_OK);
  // A partial selection blocks the whole-image call both for all planes and for a single one.
  for (int ch : {-1, 0}) {
    const auto before = snapshot(busy.get());
    EXPECT_EQ(tessel_image_document_apply_levels_lut_whole_image(busy.get(), ch, &t), TESSEL_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(before == snapshot(busy.get()));
  }
  auto grey = make_doc(4, 4, 2, TESSEL_MODE_MULTICHANNEL);
  const auto before = snapshot(grey.get());
  // This document has channels 0 and 1 and no RGB planes, so -1 has nothing to map, 2 is one past
  // the end and -2 is no channel at all. The single snapshot below covers all four refusals.
  EXPECT_EQ(tessel_image_document_apply_levels_lut_whole_image(grey.get(), -1, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_apply_levels_lut_whole_image(grey.get(), 2, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_apply_levels_lut_whole_image(grey.get(), -2, &t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_apply_levels_lut_whole_image(grey.get(), 0, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(before == snapshot(grey.get()));
}

TEST(RasterLutCommand, IdentityTableMakesNoCommand) {
  auto doc = make_doc(4, 5, 3, TESSEL_MODE_RGB);
  TesselLevelsBandValue bands[4];
  for (auto& b : bands) tessel_levels_band_default(&b);
  TesselRGBLookUpTable t;
  ASSERT_EQ(tessel_levels_make_rgb_lut(bands, 4, &t), TESSEL_OK);
  // Starts as a non-null pointer that is not a command, so the null check below proves that the
  // refused call wrote to it. It must not be used or freed.
  TesselLevelsCommand* cmd = reinterpret_cast<TesselLevelsCommand*>(&t);
  const auto before = snapshot(doc.get());
  // A table that maps every value to itself would give an undo step that changes nothing, so it is
  // refused as an invalid argument and the document keeps its bytes.
  EXPECT_EQ(tessel_image_document_perform_levels_lut_command(doc.get(), -1, &t, &cmd), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(tessel_image_document_perform_levels_lut_entire_image_command(doc.get(), -1, &t, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(before == snapshot(doc.get()));
  EXPECT_EQ(tessel_image_document_perform_levels_lut_command(doc.get(), -1, &t, nullptr),
            TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(RasterLutCommand, IndexedDocumentsMapTheColourTable) {
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_image_document_create(3, 7, 8, 1, TESSEL_MODE_INDEXED, &raw), TESSEL_OK);
  raster_test::DocGuard g(raw);
  for (int i = 0; i < 256; ++i) {
    // The products wrap at 256, so entry 100 holds 300 - 256 = 44. The three factors differ to
    // keep the colours apart.
    raw->color_table[0][i] = static_cast<std::uint8_t>(i * 3);
    raw->color_table[1][i] = static_cast<std::uint8_t>(i * 5);
    raw->color_table[2][i] = static_cast<std::uint8_t>(i * 7);
  }
  tessel_vmarray_set_u8(raw->channel_arrays[0], 9);
  std::uint8_t old_table[3][256];
  std::memcpy(old_table, raw->color_table, sizeof old_table);
  const auto pixels = channel(raw, 0);
  const TesselRGBLookUpTable t = invert_table();
  // A partial selection does not matter: the table is what changes.
  ASSERT_EQ(tessel_image_document_select_rect(raw, P(0, 0), P(2, 2)), TESSEL_OK);
  TesselLevelsCommand* cmd = nullptr;
  ASSERT_EQ(tessel_image_document_perform_levels_lut_whole_image_command(raw, 0, &t, &cmd), TESSEL_OK);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->kind, TESSEL_LEVELS_KIND_COLOR_TABLE);
  // Red entry 5 held 5 * 3 = 15 and becomes 255 - 15 = 240; green entry 5 held 25 and becomes 12.
  // All three colours are mapped although channel 0 was passed.
  EXPECT_EQ(raw->color_table[0][5], 255 - 15);
  EXPECT_EQ(raw->color_table[1][5], 25 / 2);
  // The pixels are positions in the colour table and must stay as they are, or the change would be
  // applied twice over.
  EXPECT_EQ(channel(raw, 0), pixels);
  // Cleared here so that the check after undo shows undo setting it again.
  raw->dirty = 0;
  ASSERT_EQ(tessel_levels_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(std::memcmp(old_table, raw->color_table, sizeof old_table), 0);
  EXPECT_TRUE(raw->dirty);
  ASSERT_EQ(tessel_levels_command_redo(cmd), TESSEL_OK);
  EXPECT_EQ(raw->color_table[0][5], 255 - 15);
  tessel_levels_command_free(cmd);
}

TEST(RasterLutCommand, PlanesKindExchangesPointersOnly) {
  for (int ch : {-1, 1}) {
    auto doc = make_doc(7, 41, 3, TESSEL_MODE_RGB);
    const std::vector<std::uint8_t> original[3] = {channel(doc.get(), 0), channel(doc.get(), 1),
                                                   channel(doc.get(), 2)};
    const TesselRGBLookUpTable t = invert_table();
    TesselLevelsCommand* cmd = nullptr;
    ASSERT_EQ(tessel_image_document_perform_levels_lut_command(doc.get(), ch, &t, &cmd), TESSEL_OK);
    EXPECT_EQ(cmd->kind, TESSEL_LEVELS_KIND_PLANES);
    // Keeps the addresses of the planes as they stand after the command. Redo must put these same
    // planes back, which shows that it swaps stored planes and does not compute the mapping again.
    TesselVMArray* after[3] = {doc->channel_arrays[0], doc->channel_arrays[1], doc->channel_arrays[2]};
    const std::vector<std::uint8_t> mapped[3] = {channel(doc.get(), 0), channel(doc.get(), 1), channel(doc.get(), 2)};
    // With one channel chosen, plane 0 must keep its bytes while plane 1 changes.
    if (ch == 1) {
      EXPECT_EQ(mapped[0], original[0]);
      EXPECT_NE(mapped[1], original[1]);
    }
    doc->dirty = 0;
    ASSERT_EQ(tessel_levels_command_undo(cmd), TESSEL_OK);
    EXPECT_TRUE(doc->dirty);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(channel(doc.get(), i), original[i]) << ch << " plane " << i;
    doc->dirty = 0;
    ASSERT_EQ(tessel_levels_command_redo(cmd), TESSEL_OK);
    EXPECT_TRUE(doc->dirty);
    for (int i = 0; i < 3; ++i) {
      // Holds for untouched planes too: undo and redo must leave their addresses alone.
      EXPECT_EQ(doc->channel_arrays[i], after[i]) << ch << " plane " << i;
      EXPECT_EQ(channel(doc.get(), i), mapped[i]);
    }
    // Freed while its effect is in place, so the document keeps the mapped planes and the command
    // gives up the originals.
    tessel_levels_command_free(cmd);
  }
}

TEST(RasterLutCommand, PartialSelectionLiftsMapsAndBlends) {
  auto doc = make_doc(9, 23, 3, TESSEL_MODE_RGB);
  const std::vector<std::uint8_t> original[3] = {channel(doc.get(), 0), channel(doc.get(), 1), channel(doc.get(), 2)};
  // The lower right corner is exclusive: rows 2 to 5 and columns 3 to 16 are selected, 4 * 14 = 56
  // pixels.
  ASSERT_EQ(tessel_image_document_select_rect(doc.get(), P(2, 3), P(6, 17)), TESSEL_OK);
  const TesselRGBLookUpTable t = invert_table();
  TesselLevelsCommand* cmd = nullptr;
  ASSERT_EQ(tessel_image_document_perform_levels_lut_command(doc.get(), -1, &t, &cmd), TESSEL_OK);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->kind, TESSEL_LEVELS_KIND_SELECTION_FLOAT);
  EXPECT_TRUE(cmd->is_blended);
  // Checks all pixels, not only the selected ones, so a mapping that spills over the border by one
  // row or column is caught. Red and blue use different tables, which also catches swapped planes.
  auto expect_mapped = [&](bool mapped) {
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 23; ++c) {
        const bool inside = r >= 2 && r < 6 && c >= 3 && c < 17;
        const std::uint8_t v = pattern(0, r, c);
        ASSERT_EQ(at(doc->channel_arrays[0], r, c), (inside && mapped) ? t.red[v] : v) << r << "," << c;
        const std::uint8_t b = pattern(2, r, c);
        ASSERT_EQ(at(doc->channel_arrays[2], r, c), (inside && mapped) ? t.blue[b] : b) << r << "," << c;
      }
    }
  };
  expect_mapped(true);
  ASSERT_EQ(tessel_levels_command_undo(cmd), TESSEL_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(channel(doc.get(), i), original[i]) << i;
  ASSERT_EQ(tessel_levels_command_redo(cmd), TESSEL_OK);
  expect_mapped(true);
  // The lifted pixels are only a means to blend the result, so no active float may be left behind.
  EXPECT_EQ(doc->float_active, 0);
  tessel_levels_command_free(cmd);
  // The document points back to the command that owns its float. Freeing the command must clear
  // that link, or it would dangle.
  EXPECT_EQ(doc->float_command_owner, nullptr);

  // The whole-image command refuses the partial selection.
  auto other = make_doc(9, 23, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(tessel_image_document_select_rect(other.get(), P(2, 3), P(6, 17)), TESSEL_OK);
  const auto before = snapshot(other.get());
  // Any non-null value will do here, as the refused call has to replace it with null.
  cmd = reinterpret_cast<TesselLevelsCommand*>(1);
  // Compare the indexed document above, where the same call succeeds with a partial selection
  // because only the colour table changes.
  EXPECT_EQ(tessel_image_document_perform_levels_lut_whole_image_command(other.get(), -1, &t, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(cmd, nullptr);
  EXPECT_TRUE(before == snapshot(other.get()));

  // The entire-image command ignores it.
  ASSERT_EQ(tessel_image_document_perform_levels_lut_entire_image_command(other.get(), 0, &t, &cmd), TESSEL_OK);
  EXPECT_EQ(cmd->kind, TESSEL_LEVELS_KIND_PLANES);
  std::uint8_t grey[256];
  tessel_levels_make_gray_table(&t, grey);
  // Pixels (0, 0) and (8, 22) are opposite corners of the image and lie outside the selection, so
  // mapped values there show that the selection was ignored.
  EXPECT_EQ(at(other->channel_arrays[0], 0, 0), grey[pattern(0, 0, 0)]);
  EXPECT_EQ(at(other->channel_arrays[0], 8, 22), grey[pattern(0, 8, 22)]);
  tessel_levels_command_free(cmd);
}

// Runs four combinations: all planes or one, with and without a partial selection. The selection
// sends the command down the path that lifts and blends, which has different allocations to undo
// when one fails.
TEST(RasterLutCommand, AllocationFailuresLeaveTheDocument) {
  for (int ch : {-1, 2}) {
    for (bool partial : {false, true}) {
      auto doc = make_doc(6, 13, 3, TESSEL_MODE_RGB);
      if (partial) {
        ASSERT_EQ(tessel_image_document_select_rect(doc.get(), P(1, 1), P(4, 9)), TESSEL_OK);
      }
      const auto before = sel_test::content(doc.get());
      const TesselRGBLookUpTable t = invert_table();
      TesselLevelsCommand* cmd = nullptr;
      raster_test::for_each_allocation_failure(
          [&] {
            const TesselError rc = tessel_image_document_perform_levels_lut_command(doc.get(), ch, &t, &cmd);
            // A successful attempt hands over a command, which is freed at once. The pointer is
            // reset because the failure check expects null and must not see a freed address.
            if (rc == TESSEL_OK) {
              tessel_levels_command_free(cmd);
              cmd = nullptr;
            }
            return rc;
          },
          [&](int n) {
            EXPECT_EQ(cmd, nullptr) << n;
            EXPECT_TRUE(before == sel_test::content(doc.get())) << "allocation " << n;
          });
    }
  }
}

}  // namespace lut_command_checks

namespace lut_command_checks {

TEST(RasterLutCommand, ExistingFloatIsMappedAndSwapped) {
  auto doc = make_doc(8, 19, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(tessel_image_document_select_rect(doc.get(), P(2, 3), P(5, 11)), TESSEL_OK);
  // Floats the selection for channel -1 before the command runs. The command then has to work on
  // this float, and the check below makes sure that the float fits the same channel choice.
  ASSERT_EQ(tessel_image_document_float_selection(doc.get(), -1, 1, nullptr, 0), TESSEL_OK);
  ASSERT_TRUE(tessel_image_document_float_command_matches_channel(doc.get(), -1));
  // Only the addresses are saved. The command has to keep these planes alive, because undo must
  // give back the same ones and not copies.
  TesselVMArray* before_planes[3] = {doc->float_planes[0], doc->float_planes[1], doc->float_planes[2]};
  const std::vector<std::uint8_t> float_bytes = raster_test::plane_bytes(doc->float_planes[0]);
  const TesselRGBLookUpTable t = invert_table();
  TesselLevelsCommand* cmd = nullptr;
  ASSERT_EQ(tessel_image_document_perform_levels_lut_command(doc.get(), -1, &t, &cmd), TESSEL_OK);
  EXPECT_EQ(cmd->kind, TESSEL_LEVELS_KIND_EXISTING_FLOAT);
  EXPECT_EQ(doc->float_command_owner, cmd);
  EXPECT_NE(doc->float_planes[0], before_planes[0]);
  // The selection is 3 rows by 8 columns, so row 1, column 2 of the float is byte 1 * 8 + 2 = 10.
  // In the document it is pixel (2 + 1, 3 + 2) = (3, 5), the one checked next.
  EXPECT_EQ(raster_test::at(doc->float_planes[0], 1, 2), t.red[float_bytes[1 * 8 + 2]]);
  // The float is blended into the image: the pixel under it shows the mapped value.
  EXPECT_EQ(at(doc->channel_arrays[0], 3, 5), t.red[pattern(0, 3, 5)]);
  EXPECT_EQ(at(doc->channel_arrays[0], 0, 0), pattern(0, 0, 0));
  ASSERT_EQ(tessel_levels_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(doc->float_planes[0], before_planes[0]);
  EXPECT_EQ(raster_test::plane_bytes(doc->float_planes[0]), float_bytes);
  // Swapping the float's planes is not enough: undo must also blend the old float into the image
  // again, so the pixel under it returns to its first value.
  EXPECT_EQ(at(doc->channel_arrays[0], 3, 5), pattern(0, 3, 5));
  ASSERT_EQ(tessel_levels_command_redo(cmd), TESSEL_OK);
  EXPECT_EQ(at(doc->channel_arrays[0], 3, 5), t.red[pattern(0, 3, 5)]);
  tessel_levels_command_free(cmd);
  // The float was there before the command, yet the command became its owner, so freeing it must
  // remove that link here as well.
  EXPECT_EQ(doc->float_command_owner, nullptr);
}

}  // namespace lut_command_checks
