// The crop tool: output size from corners and requested dimensions, the box
// reduction, row plans, axis-aligned and angled crops, the command's undo and
// redo.
#include <gtest/gtest.h>

#include "raster/document/crop_tool.h"
#include "raster/document/resample.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// Takes row and column pairs in corner order: top-left, top-right, bottom-right, bottom-left, as
// box shows. The crop reads its edges from this order.
TesselCropCorners corners(std::int32_t v0, std::int32_t h0, std::int32_t v1, std::int32_t h1, std::int32_t v2,
                          std::int32_t h2, std::int32_t v3, std::int32_t h3) {
  return TesselCropCorners{{pt(v0, h0), pt(v1, h1), pt(v2, h2), pt(v3, h3)}};
}

// Bottom and right are exclusive, so box(2, 3, 12, 23) covers 10 rows and 20 columns.
TesselCropCorners box(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
  return corners(top, left, top, right, bottom, right, bottom, left);
}

// Packs the amount into the low 32 bits and the unit into the high ones. Amounts are 16.16 fixed
// point, so 131072 is 2.0. The cast through an unsigned 32-bit value keeps a negative amount such
// as -5 from spreading its sign bits over the unit.
TesselDimensionSpec spec(std::int32_t amount, std::int32_t unit) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(unit)) << 32) | static_cast<std::uint32_t>(amount);
}

TEST(CropScaleFactorRow, Groups) {
  const std::uint8_t in[5] = {1, 2, 3, 4, 5};
  std::uint8_t out[5] = {};
  std::int32_t count = 0;
  ASSERT_EQ(TESSEL_OK, tessel_crop_scale_factor_row_u8(in, 5, 2, out, &count));
  EXPECT_EQ(3, count);
  EXPECT_EQ((std::vector<std::uint8_t>{2, 4, 5}), std::vector<std::uint8_t>(out, out + 3));
  // An empty row needs no buffers, but the count is still written. A missing count pointer is
  // refused below even when the rest is good.
  EXPECT_EQ(TESSEL_OK, tessel_crop_scale_factor_row_u8(nullptr, 0, 3, nullptr, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(-1, tessel_crop_scale_factor_row_u8(in, -1, 2, out, &count));
  EXPECT_EQ(-1, tessel_crop_scale_factor_row_u8(in, 5, 0, out, &count));
  EXPECT_EQ(-1, tessel_crop_scale_factor_row_u8(in, 5, 2, out, nullptr));
}

TEST(CropComputeNewSize, DimensionsAndResolution) {
  TesselStyleInfo style{};
  // The resolution is 16.16 fixed point: 0x0048 in the upper half is 72.
  style.resolution = 0x00480000;
  style.width_unit = 1;
  std::int32_t rows = 0, cols = 0;
  const TesselCropCorners c = box(10, 20, 110, 320);  // 300 wide, 100 high
  EXPECT_EQ(-1, tessel_crop_compute_new_size(&c, 0, 0, 0, &style, nullptr, &cols));
  // The first two corners coincide, so the top edge has length 0 and gives no proportion to work
  // from.
  const TesselCropCorners flat = corners(0, 5, 0, 5, 10, 5, 10, 0);
  EXPECT_EQ(-1, tessel_crop_compute_new_size(&flat, 0, 0, 0, &style, &rows, &cols));

  // Without any requested dimension the size comes straight from the edges, and the style must
  // come back unchanged byte for byte.
  const TesselStyleInfo kept = style;
  ASSERT_EQ(TESSEL_OK, tessel_crop_compute_new_size(&c, 0, 0, 0, &style, &rows, &cols));
  EXPECT_EQ(100, rows);
  EXPECT_EQ(300, cols);
  EXPECT_EQ(0, std::memcmp(&kept, &style, sizeof style));

  // 2 inches at 72: 144 columns, rows in the corners' proportion.
  ASSERT_EQ(TESSEL_OK, tessel_crop_compute_new_size(&c, spec(131072, 2), 0, spec(4718592, 1), &style, &rows, &cols));
  EXPECT_EQ(144, cols);
  EXPECT_EQ(48, rows);
  EXPECT_EQ(2, style.width_unit);
  EXPECT_EQ(4718592u, style.resolution);

  // No resolution: a width of 0.01 inch over 300 pixels asks for 30000, capped at 3200.
  ASSERT_EQ(TESSEL_OK, tessel_crop_compute_new_size(&c, spec(655, 1), 0, 0, &style, &rows, &cols));
  EXPECT_EQ(300, cols);
  EXPECT_EQ(3200u << 16, style.resolution);
  // A height alone: 100 pixels over 2 inches.
  ASSERT_EQ(TESSEL_OK, tessel_crop_compute_new_size(&c, 0, spec(131072, 1), 0, &style, &rows, &cols));
  EXPECT_EQ(50u << 16, style.resolution);
  EXPECT_EQ(-1, tessel_crop_compute_new_size(&c, spec(-5, 1), 0, 0, &style, &rows, &cols));
}

// A source line of length 40 for 10 outputs is first averaged in boxes of 40 / 10 = 4, which
// leaves 10 samples to step through. Box reduction comes first so that the interpolation does not
// skip source pixels.
TEST(CropRowPlan, FactorStepAndStart) {
  TesselSkewRowPlan plan{};
  ASSERT_EQ(TESSEL_OK, tessel_crop_skew_array_row_plan(pt(2, 3), pt(6, 43), 10, TESSEL_MODE_RGB, 2, 1, &plan, 4.0,
                                                       8.0, 40.0));
  EXPECT_EQ(4, plan.box_factor);
  EXPECT_EQ(10, plan.source_length);
  EXPECT_EQ(3, plan.source_row);
  EXPECT_EQ(3, plan.source_col);
  // The step has 24 fractional bits and maps the last output onto the last sample: (10 - 1) / (10
  // - 1) is exactly 1.0, or 16777216.
  EXPECT_EQ(static_cast<std::int32_t>(std::round((10.0 - 1) / 9 * 16777216)), plan.step);
  // The start has only 8 fractional bits, unlike the step: 1 + 1.5 / 4 = 1.375, times 256, is 352.
  // Mixing up the two scales would shift the whole row.
  EXPECT_EQ(static_cast<std::int32_t>(std::round((1.0 + 1.5 * (2.0 - 1.0) / 4) * 256)), plan.start);
  EXPECT_EQ(2, plan.method);
  // Indexed pixels turn the requested method 2 into 0, since blending two palette indices would
  // name an unrelated colour. The ratio 15 / 10 is below 2, so no box reduction takes place.
  ASSERT_EQ(TESSEL_OK, tessel_crop_skew_array_row_plan(pt(2, 3), pt(6, 43), 10, TESSEL_MODE_INDEXED, 2, 0, &plan, 0,
                                                       0, 15.0));
  EXPECT_EQ(0, plan.method);
  EXPECT_EQ(1, plan.box_factor);
  EXPECT_EQ(-1, tessel_crop_skew_array_row_plan(pt(2, 3), pt(6, 43), 10, TESSEL_MODE_RGB, 2, 4, &plan, 0, 0, 15.0));
  // A line length of zero is refused here, as are method 3 and an output length of zero below; the
  // last would be a divisor.
  EXPECT_EQ(-1, tessel_crop_skew_array_row_plan(pt(2, 3), pt(6, 43), 10, TESSEL_MODE_RGB, 2, 0, &plan, 0, 0, 0.0));
  EXPECT_EQ(-1, tessel_crop_skew_array_row_plan(pt(2, 3), pt(6, 43), 10, TESSEL_MODE_RGB, 3, 0, &plan, 0, 0, 9.0));
  EXPECT_EQ(-1, tessel_crop_skew_array_row_plan(pt(2, 3), pt(6, 43), 0, TESSEL_MODE_RGB, 2, 0, &plan, 0, 0, 9.0));
}

// Gives every channel a different ramp so that swapped channels or shifted pixels show up. The
// caller owns the result. Creation is checked with EXPECT because a function returning a value
// cannot use ASSERT; the loop condition then skips a null document. At 20 by 30 with three
// channels the largest value is 60 + 76 + 58 = 194, so nothing wraps.
TesselImageDocument* ramp_document(std::int32_t rows, std::int32_t cols, std::int32_t channels, std::int32_t mode) {
  TesselImageDocument* d = nullptr;
  EXPECT_EQ(TESSEL_OK, tessel_image_document_create(rows, cols, 8, channels, mode, &d));
  for (std::int32_t ch = 0; d && ch < channels; ++ch) {
    for (std::int32_t r = 0; r < rows; ++r) {
      for (std::int32_t c = 0; c < cols; ++c) put(d->channel_arrays[ch], r, c, static_cast<std::uint8_t>(ch * 30 + r * 4 + c * 2));
    }
  }
  return d;
}

TEST(CropToolCommand, AxisAlignedCopiesOrResizes) {
  DocGuard g(ramp_document(20, 30, 3, TESSEL_MODE_RGB));
  TesselStyleInfo style = g.d->style;
  style.resolution = 0x012C0000;
  const TesselCropCorners c = box(2, 3, 12, 23);
  TesselCropToolCommand* cmd = nullptr;
  // The requested 10 by 20 equals the size of the box, so pixels have to be moved without
  // resampling. Output (0, 0) is source (2, 3).
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_crop_tool_command_u8(g.d, &c, 10, 20, &style, 2, &cmd));
  EXPECT_EQ(10, g.d->rows);
  EXPECT_EQ(20, g.d->cols);
  EXPECT_EQ(0x012C0000u, g.d->style.resolution);
  EXPECT_EQ(1, g.d->dirty);
  for (int r = 0; r < 10; ++r)
    for (int col = 0; col < 20; ++col) ASSERT_EQ(30 + (r + 2) * 4 + (col + 3) * 2, at(g.d->channel_arrays[1], r, col));
  const std::vector<std::uint8_t> cropped = plane_bytes(g.d->channel_arrays[1]);
  ASSERT_EQ(TESSEL_OK, tessel_crop_tool_command_undo(cmd));
  EXPECT_EQ(20, g.d->rows);
  // Undo must bring back the style as well as the pixels: the crop had set the resolution to 300
  // (0x012C).
  EXPECT_EQ(0x00480000u, g.d->style.resolution);
  // An independent document built from the same ramp stands for the original, so the comparison
  // does not depend on anything the command saved.
  DocGuard fresh(ramp_document(20, 30, 3, TESSEL_MODE_RGB));
  EXPECT_EQ(plane_bytes(fresh.d->channel_arrays[1]), plane_bytes(g.d->channel_arrays[1]));
  ASSERT_EQ(TESSEL_OK, tessel_crop_tool_command_redo(cmd));
  EXPECT_EQ(cropped, plane_bytes(g.d->channel_arrays[1]));
  // The command refuses to act on a document whose mode no longer matches. The mode is put back
  // afterwards.
  g.d->mode = TESSEL_MODE_MULTICHANNEL;
  EXPECT_EQ(-1, tessel_crop_tool_command_undo(cmd));
  g.d->mode = TESSEL_MODE_RGB;
  tessel_crop_tool_command_free(cmd);

  // A different size resizes the rectangle with the method.
  DocGuard h(ramp_document(20, 30, 1, TESSEL_MODE_MONOCHROME));
  TesselVMArray* expect = nullptr;
  TesselVMArray* rect = nullptr;
  // Builds the expected pixels by hand: cut out the rectangle first, then resize 10 by 20 to 15 by
  // 7. Resizing before cutting would let pixels from outside the crop blend into its border.
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_copy_u8_rect_new(h.d->channel_arrays[0], pt(2, 3), pt(12, 23), 1, &rect));
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(15, 7, 1, &expect));
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_resize_u8(rect, expect, 1));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_apply_crop_tool_u8(h.d, &c, 15, 7, &h.d->style, 1));
  EXPECT_EQ(plane_bytes(expect), plane_bytes(h.d->channel_arrays[0]));
  tessel_vmarray_free(expect);
  tessel_vmarray_free(rect);
}

TEST(CropToolCommand, AngledCropOfAFlatImageIsFlat) {
  DocGuard g(ramp_document(60, 80, 1, TESSEL_MODE_MONOCHROME));
  // Replaces the ramp by a constant. Any weights that sum to one give 90 again, so a different
  // value would point to wrong weights or to samples taken outside the image.
  tessel_vmarray_set_u8(g.d->channel_arrays[0], 90);
  // A rectangle turned by a few degrees inside the image.
  const TesselCropCorners c = corners(10, 12, 6, 60, 44, 63, 48, 15);
  TesselStyleInfo style = g.d->style;
  std::int32_t rows = 0, cols = 0;
  // The size is the rounded length of the edges: the top runs 4 rows and 48 columns, about 48.2,
  // and the left side 38 rows and 3 columns, about 38.1.
  ASSERT_EQ(TESSEL_OK, tessel_crop_compute_new_size(&c, 0, 0, 0, &style, &rows, &cols));
  EXPECT_EQ(48, cols);
  EXPECT_EQ(38, rows);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_apply_crop_tool_u8(g.d, &c, rows, cols, &style, 2));
  EXPECT_EQ(rows, g.d->rows);
  EXPECT_EQ(cols, g.d->cols);
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < cols; ++col) ASSERT_EQ(90, at(g.d->channel_arrays[0], r, col)) << r << "," << col;
}

// The angled crop's double steps pinned byte for byte.
TEST(CropAngled, TurnedRectanglePinned) {
  // Values pass 255 and wrap only in rows 10 and 11. The corners stay within rows 1 to 9, so the
  // sampled area is a smooth slope without jumps.
  TesselVMArray* big = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(12, 12, 1, &big));
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 12; ++c) put(big, r, c, static_cast<std::uint8_t>(r * 17 + c * 9));
  const TesselCropCorners c = corners(2, 3, 1, 9, 8, 10, 9, 4);
  TesselVMArray* out = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(5, 6, 1, &out));
  ASSERT_EQ(TESSEL_OK, tessel_crop_angled_crop_u8(big, out, &c, TESSEL_MODE_RGB, 2));
  // The first byte can be checked by hand: corner (2, 3) holds 2 * 17 + 3 * 9 = 61. The others
  // depend on the rounding of double arithmetic, so reordering the operations in the crop may
  // change a byte.
  const std::vector<std::uint8_t> want = {
      61,  67,  72,  79,  85,  91,   //
      87,  93,  99,  106, 112, 118,  //
      115, 121, 127, 133, 139, 145,  //
      142, 149, 154, 160, 167, 173,  //
      170, 176, 182, 189, 195, 200,
  };
  EXPECT_EQ(want, plane_bytes(out));
  tessel_vmarray_free(big);
  tessel_vmarray_free(out);
}

TEST(CropToolCommand, RefusalsAndPreflight) {
  DocGuard g(ramp_document(20, 30, 3, TESSEL_MODE_RGB));
  const TesselCropCorners c = box(2, 3, 12, 23);
  const TesselCropCorners outside = box(2, 3, 12, 40);
  // A non-null filler that must never be used as a command. The refused call has to overwrite it
  // with null, so a caller can free or test the pointer after a failure.
  TesselCropToolCommand* cmd = reinterpret_cast<TesselCropToolCommand*>(1);
  const DocumentSnapshot before = snapshot(g.d);
  EXPECT_EQ(-1, tessel_image_document_perform_crop_tool_command_u8(g.d, &c, 0, 20, &g.d->style, 2, &cmd));
  EXPECT_EQ(nullptr, cmd);
  EXPECT_EQ(-1, tessel_image_document_perform_crop_tool_command_u8(g.d, &c, 10, 20, &g.d->style, 3, &cmd));
  EXPECT_EQ(-1, tessel_image_document_perform_crop_tool_command_u8(g.d, &outside, 10, 20, &g.d->style, 2, &cmd));
  EXPECT_EQ(-1, tessel_image_document_perform_crop_tool_command_u8(g.d, nullptr, 10, 20, &g.d->style, 2, &cmd));
  // Compared once after all four refusals, so none of them may have left even a partial change.
  EXPECT_EQ(before, snapshot(g.d));
  std::int32_t value = -1;
  // The result arrives in value, while the return code only says whether the check ran: 0 for this
  // plain RGB document, 2 once it has a selection. The halftone document below gives 1 although it
  // has a selection too, so that finding takes precedence.
  ASSERT_EQ(TESSEL_OK, tessel_crop_tool_preflight(g.d, &value));
  EXPECT_EQ(0, value);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(g.d, pt(0, 0), pt(2, 2)));
  ASSERT_EQ(TESSEL_OK, tessel_crop_tool_preflight(g.d, &value));
  EXPECT_EQ(2, value);
  TesselImageDocument* ht = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_create(4, 4, 1, 1, TESSEL_MODE_HALFTONE, &ht));
  DocGuard hg(ht);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(ht, pt(0, 0), pt(2, 2)));
  ASSERT_EQ(TESSEL_OK, tessel_crop_tool_preflight(ht, &value));
  EXPECT_EQ(1, value);
  // The corners also lie far outside this 4 by 4 document, which alone would give -1. Getting -3
  // means the document type is tested before the geometry.
  EXPECT_EQ(-3, tessel_image_document_perform_crop_tool_command_u8(ht, &c, 2, 2, &ht->style, 0, &cmd));

  TesselCropToolState state{};
  // The ratio is 4.0 / 2.0 = 2.0, from the amounts alone although their units differ. It is fixed
  // only when both dimensions are given.
  ASSERT_EQ(TESSEL_OK, tessel_crop_tool_initial_state(g.d, spec(4 << 16, 1), spec(2 << 16, 2), &state));
  EXPECT_EQ(1, state.style_valid);
  EXPECT_EQ(2.0, state.aspect_ratio);
  EXPECT_EQ(1, state.aspect_fixed);
  EXPECT_EQ(2, state.height_unit);
  // With the height missing, the width is dropped too and reported as 0.
  ASSERT_EQ(TESSEL_OK, tessel_crop_tool_initial_state(g.d, spec(4 << 16, 1), 0, &state));
  EXPECT_EQ(0, state.aspect_fixed);
  EXPECT_EQ(0, state.width);
  EXPECT_EQ(-1, tessel_crop_tool_initial_state(g.d, spec(-1, 1), 0, &state));
}

TEST(CropToolCommand, AllocationFailureLeavesTheDocument) {
  DocGuard g(ramp_document(30, 40, 3, TESSEL_MODE_RGB));
  // Turned corners, so the failures also reach the allocations of the angled path, with three
  // channels in work.
  const TesselCropCorners c = corners(5, 6, 3, 30, 25, 33, 27, 8);
  const DocumentSnapshot before = snapshot(g.d);
  for_each_allocation_failure(
      [&] {
        TesselCropToolCommand* cmd = nullptr;
        const TesselError code = tessel_image_document_perform_crop_tool_command_u8(g.d, &c, 21, 24, &g.d->style, 2, &cmd);
        // After a success the crop is undone before the command is freed, because the command is
        // what undo works from. On failure there is no command to release, and the second callback
        // requires the document to equal its first snapshot.
        if (code == TESSEL_OK) {
          tessel_crop_tool_command_undo(cmd);
          tessel_crop_tool_command_free(cmd);
        }
        return code;
      },
      [&](int n) { EXPECT_EQ(before, snapshot(g.d)) << n; });
}

}  // namespace
