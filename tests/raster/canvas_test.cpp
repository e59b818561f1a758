// Canvas size, crop to a rectangle and the undoable crop to the selection.
#include <gtest/gtest.h>

#include "raster/document/canvas.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// Each pixel encodes its own place: channel 2, row 3, column 3 holds 200 + 30 + 3 + 1 = 234.
// Values are stored modulo 256, so a test that works out an expected value from this formula must
// pick a pixel below 256; in a 6 by 7 document with three channels, the last two pixels of channel
// 2 wrap round.
TesselImageDocument* numbered(std::int32_t rows, std::int32_t cols, std::int32_t channels, std::int32_t mode) {
  TesselImageDocument* d = nullptr;
  // This function returns a value, so it cannot use a fatal assertion. The check on d in the loop
  // keeps a failed create from being dereferenced.
  EXPECT_EQ(TESSEL_OK, tessel_image_document_create(rows, cols, 8, channels, mode, &d));
  for (std::int32_t ch = 0; d && ch < channels; ++ch) {
    for (std::int32_t r = 0; r < rows; ++r) {
      for (std::int32_t c = 0; c < cols; ++c) put(d->channel_arrays[ch], r, c, static_cast<std::uint8_t>(100 * ch + 10 * r + c + 1));
    }
  }
  return d;
}

TEST(CanvasSize, GrowAndShrinkByPlacement) {
  DocGuard g(numbered(4, 4, 3, TESSEL_MODE_RGB));
  const std::uint8_t fill[3] = {7, 8, 9};
  // Placement is given for rows and then columns, from 1 to 3, and 2 is the centre. Two extra rows
  // put one above the old picture, and four extra columns put two on its left.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_resize_canvas(g.d, 6, 8, 2, 2, fill, 3));
  ASSERT_EQ(6, g.d->rows);
  ASSERT_EQ(8, g.d->cols);
  EXPECT_EQ(1, g.d->dirty);
  for (int ch = 0; ch < 3; ++ch) {
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 8; ++c) {
        const bool old = r >= 1 && r <= 4 && c >= 2 && c <= 5;
        const int want = old ? 100 * ch + 10 * (r - 1) + (c - 2) + 1 : fill[ch];
        EXPECT_EQ(want, at(g.d->channel_arrays[ch], r, c)) << ch << " " << r << "," << c;
      }
    }
  }
  DocGuard s(numbered(5, 5, 1, TESSEL_MODE_MONOCHROME));
  // Shrinking drops three rows and three columns. Centred, one row goes from the top (3 / 2 cut to
  // 1); placed right, all three columns go from the left. The new corner is therefore old row 1,
  // column 3, which holds 14.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_resize_canvas(s.d, 2, 2, 2, 3, nullptr, 0));
  EXPECT_EQ(10 * 1 + 3 + 1, at(s.d->channel_arrays[0], 0, 0));
  EXPECT_EQ(10 * 2 + 4 + 1, at(s.d->channel_arrays[0], 1, 1));
}

TEST(CanvasSize, RefusalsAndTheSameSize) {
  DocGuard g(numbered(4, 4, 3, TESSEL_MODE_RGB));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(g.d, pt(0, 0), pt(2, 2)));
  const DocumentSnapshot before = snapshot(g.d);
  const std::uint8_t fill[3] = {1, 2, 3};
  // Asking for the current size succeeds without changing anything, so the snapshot comparison
  // below covers this call as well as the refusals.
  EXPECT_EQ(TESSEL_OK, tessel_image_document_resize_canvas(g.d, 4, 4, 1, 1, fill, 3));
  // The refusals in turn: too few fill values for three channels, a count without values,
  // placements just outside 1 to 3, and a height of zero.
  EXPECT_EQ(-1, tessel_image_document_resize_canvas(g.d, 5, 5, 1, 1, fill, 2));
  EXPECT_EQ(-1, tessel_image_document_resize_canvas(g.d, 5, 5, 1, 1, nullptr, 3));
  EXPECT_EQ(-1, tessel_image_document_resize_canvas(g.d, 5, 5, 0, 1, nullptr, 0));
  EXPECT_EQ(-1, tessel_image_document_resize_canvas(g.d, 5, 5, 1, 4, nullptr, 0));
  EXPECT_EQ(-1, tessel_image_document_resize_canvas(g.d, 0, 5, 1, 1, nullptr, 0));
  EXPECT_EQ(before, snapshot(g.d));
  TesselImageDocument* ix = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(4, 4, 5, 1, TESSEL_MODE_INDEXED, &ix));
  DocGuard ig(ix);
  // An unsupported mode has its own code, distinct from the -1 for bad arguments.
  EXPECT_EQ(-3, tessel_image_document_resize_canvas(ix, 5, 5, 1, 1, nullptr, 0));
}

TEST(CanvasSize, HalftoneCopiesBits) {
  TesselImageDocument* d = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(3, 5, 1, 1, TESSEL_MODE_HALFTONE, &d));
  DocGuard g(d);
  tessel_halftone_set_bit(d->channel_arrays[0], 0, 0, true);
  tessel_halftone_set_bit(d->channel_arrays[0], 2, 4, true);
  // Placed right, the five old columns move by 15, so bit 0 lands on 15 and bit 4 on 19. 15 is not
  // a multiple of 8, so whole bytes cannot simply be copied across. Without fill values the new
  // bits stay off.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_resize_canvas(d, 3, 20, 1, 3, nullptr, 0));
  // Twenty bits need three bytes, yet the row takes four.
  ASSERT_EQ(4, d->channel_arrays[0]->row_bytes);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 20; ++c) {
      const bool on = (r == 0 && c == 15) || (r == 2 && c == 19);
      EXPECT_EQ(on, tessel_halftone_bit_is_set(d->channel_arrays[0], r, c) != 0) << r << "," << c;
    }
  }
}

TEST(CropToRect, TakesTheRectangle) {
  DocGuard g(numbered(5, 6, 2, TESSEL_MODE_MULTICHANNEL));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(g.d, pt(0, 0), pt(2, 2)));
  const DocumentSnapshot before = snapshot(g.d);
  // The first rectangle has no rows, since the bottom edge is exclusive, and the second ends at
  // row 6 of a five-row document.
  EXPECT_EQ(-1, tessel_image_document_crop_to_rect(g.d, pt(1, 1), pt(1, 4)));
  EXPECT_EQ(-1, tessel_image_document_crop_to_rect(g.d, pt(1, 1), pt(6, 4)));
  EXPECT_EQ(before, snapshot(g.d));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_crop_to_rect(g.d, pt(1, 2), pt(4, 5)));
  EXPECT_EQ(3, g.d->rows);
  EXPECT_EQ(3, g.d->cols);
  EXPECT_FALSE(tessel_image_document_has_selection(g.d));
  EXPECT_EQ(100 + 10 * 1 + 2 + 1, at(g.d->channel_arrays[1], 0, 0));
  // The crop removed the selection, so there is nothing left to crop to.
  EXPECT_EQ(-1, tessel_image_document_crop_to_selection(g.d));
}

TEST(CropCommand, UndoRedoAndRefusals) {
  DocGuard g(numbered(6, 7, 3, TESSEL_MODE_RGB));
  // The dummy address shows that a refusal sets the output to null.
  TesselCropCommand* cmd = reinterpret_cast<TesselCropCommand*>(1);
  EXPECT_EQ(-1, tessel_image_document_perform_crop_command(g.d, &cmd));  // no selection
  EXPECT_EQ(nullptr, cmd);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_all(g.d));
  EXPECT_EQ(-1, tessel_image_document_perform_crop_command(g.d, &cmd));  // the whole document
  // Three of the four pixels are selected, so the selection does not fill its bounding rectangle
  // and cannot be used as a crop.
  const std::uint8_t mask[4] = {255, 255, 255, 0};
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_mask(g.d, pt(1, 1), pt(3, 3), mask, 4));
  EXPECT_EQ(-1, tessel_image_document_perform_crop_command(g.d, &cmd));
  EXPECT_EQ(nullptr, cmd);

  const std::vector<std::uint8_t> original = plane_bytes(g.d->channel_arrays[2]);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(g.d, pt(1, 2), pt(4, 6)));
  // The flag is cleared so that the crop has to set it.
  g.d->dirty = 0;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_crop_command(g.d, &cmd));
  ASSERT_NE(nullptr, cmd);
  EXPECT_EQ(3, g.d->rows);
  EXPECT_EQ(4, g.d->cols);
  EXPECT_EQ(1, g.d->dirty);
  EXPECT_EQ(200 + 10 + 2 + 1, at(g.d->channel_arrays[2], 0, 0));
  const std::vector<std::uint8_t> cropped = plane_bytes(g.d->channel_arrays[2]);

  EXPECT_EQ(TESSEL_OK, tessel_crop_command_undo(cmd));
  EXPECT_EQ(6, g.d->rows);
  EXPECT_EQ(original, plane_bytes(g.d->channel_arrays[2]));
  // Undo restores the selection along with the planes.
  const TesselRect sel = tessel_image_document_selection_rect(g.d);
  EXPECT_EQ(pt(1, 2), sel.top_left);
  EXPECT_EQ(pt(4, 6), sel.bottom_right);
  const DocumentSnapshot after_undo = snapshot(g.d);
  // A command is either done or undone. Repeating the same step is refused and leaves the document
  // as it was.
  EXPECT_EQ(-1, tessel_crop_command_undo(cmd));
  EXPECT_EQ(after_undo, snapshot(g.d));
  EXPECT_EQ(TESSEL_OK, tessel_crop_command_redo(cmd));
  EXPECT_EQ(cropped, plane_bytes(g.d->channel_arrays[2]));
  EXPECT_EQ(-1, tessel_crop_command_redo(cmd));
  tessel_crop_command_free(cmd);
  tessel_crop_command_free(nullptr);
}

TEST(CropCommand, AllocationFailureStoresNothing) {
  DocGuard g(numbered(6, 7, 3, TESSEL_MODE_RGB));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(g.d, pt(1, 2), pt(4, 6)));
  const DocumentSnapshot before = snapshot(g.d);
  for_each_allocation_failure(
      [&] {
        TesselCropCommand* cmd = nullptr;
        const TesselError code = tessel_image_document_perform_crop_command(g.d, &cmd);
        if (code == TESSEL_OK) {
          // Undoing a successful crop restores the size and the selection, so each attempt starts
          // from the same document.
          tessel_crop_command_undo(cmd);
          tessel_crop_command_free(cmd);
        } else {
          EXPECT_EQ(nullptr, cmd);
        }
        return code;
      },
      [&](int n) { EXPECT_EQ(before, snapshot(g.d)) << n; });
}

}  // namespace
