/*
 * Checks the line tool from its options up to the undoable command. Options and two end points go
 * into the bounds step, which orders the ends, shortens the body under an arrowhead and places the
 * head; the mask functions turn that geometry into coverage bytes, and the apply and command calls
 * paint colours through them. Points are written as (v, h), row first. Most expected values are
 * worked out by hand from the geometry, while the slanted line also has whole rows pinned.
 */
#include "raster/filters/line_tool.h"

#include <gtest/gtest.h>

#include "raster/selection/selection_commands.h"
#include "tests/raster/filter_test_support.h"
#include "tests/raster/raster_test_support.h"

using filter_test::OwnedPlane;
using filter_test::pt;

namespace {

// Makes a one-channel document filled with a single value, or returns null if creation fails. The
// dirty flag is cleared after the fill, so a later dirty value of 1 can only come from the call
// under test.
TesselImageDocument* grey_document(std::int32_t rows, std::int32_t cols, std::uint8_t value,
                                   std::int32_t mode = TESSEL_MODE_MONOCHROME) {
  TesselImageDocument* d = nullptr;
  if (tessel_image_document_create(rows, cols, 8, 1, mode, &d) != 0) return nullptr;
  tessel_vmarray_set_u8(d->channel_arrays[0], value);
  d->dirty = 0;
  return d;
}

TEST(LineOptions, DefaultsAndRanges) {
  TesselLineOptions o{};
  ASSERT_EQ(tessel_line_default_options(&o), 0);
  EXPECT_EQ(o.width, 1);
  EXPECT_EQ(o.arrow_width, 9);
  EXPECT_EQ(o.arrow_length, 15);
  EXPECT_EQ(o.concavity, 0);
  EXPECT_EQ(o.arrow_at_start + o.arrow_at_end, 0);
  EXPECT_EQ(tessel_line_default_options(nullptr), -1);
  EXPECT_EQ(tessel_line_update_options_from_dialog(&o, 100, 9, 15, 0, 0, 0), -1);
  EXPECT_EQ(tessel_line_update_options_from_dialog(&o, 3, 4, 15, 0, 0, 0), -1);
  EXPECT_EQ(tessel_line_update_options_from_dialog(&o, 3, 9, 15, 51, 0, 0), -1);
  // The three refused updates carried widths 100 and 3, so a width still at 1 shows that a failed
  // update stores nothing.
  EXPECT_EQ(o.width, 1);
  ASSERT_EQ(tessel_line_update_options_from_dialog(&o, 3, 9, 15, 50, 1, 0), 0);
  EXPECT_EQ(o.concavity, 50);
}

TEST(LineTrack, ConstrainSnapsAndZoomConverts) {
  TesselPoint out = 0;
  EXPECT_EQ(tessel_line_track_constrain(pt(0, 0), pt(3, 10), 0, 1, &out), -1);
  ASSERT_EQ(tessel_line_track_constrain(pt(0, 0), pt(3, 10), 1, 1, &out), 0);
  // Constraining keeps the larger component and drops the smaller when the drag is near an axis.
  // Near a diagonal both take the smaller size, so (5, 4) becomes (4, 4).
  EXPECT_EQ(out, pt(0, 10));
  ASSERT_EQ(tessel_line_track_constrain(pt(0, 0), pt(5, 4), 1, 1, &out), 0);
  EXPECT_EQ(out, pt(4, 4));
  ASSERT_EQ(tessel_line_track_constrain(pt(0, 0), pt(10, 3), 1, 1, &out), 0);
  EXPECT_EQ(out, pt(10, 0));
  // Without the constraint, zoom 4 still puts the point on whole multiples of 4: 17 becomes 16 and
  // -13 becomes -12.
  ASSERT_EQ(tessel_line_track_constrain(pt(0, 0), pt(17, -13), 4, 0, &out), 0);
  EXPECT_EQ(out, pt(16, -12));
  TesselLineTrackState s{};
  EXPECT_EQ(tessel_line_track_mouse_state(3, pt(0, 0), pt(0, 0), 1, &s), -1);
  ASSERT_EQ(tessel_line_track_mouse_state(2, pt(10, 20), pt(-30, 40), 2, &s), 0);
  EXPECT_EQ(s.start_v, 5);
  EXPECT_EQ(s.current_v, -15);
  EXPECT_EQ(s.valid, 1);
  // A positive zoom divides the mouse position and a negative one multiplies it, so h = 40 at zoom
  // -3 becomes 120.
  ASSERT_EQ(tessel_line_track_mouse_state(2, pt(10, 20), pt(-30, 40), -3, &s), 0);
  EXPECT_EQ(s.current_h, 120);
  ASSERT_EQ(tessel_line_track_mouse_state(0, pt(10, 20), pt(-30, 40), 1, &s), 0);
  EXPECT_EQ(s.valid, 0);
}

TEST(LineBody, HorizontalLineOfWidthThree) {
  raster_test::DocGuard doc(grey_document(40, 40, 0));
  TesselLineOptions o{};
  ASSERT_EQ(tessel_line_update_options_from_dialog(&o, 3, 9, 15, 0, 0, 0), 0);
  const std::int32_t white[1] = {255};
  ASSERT_EQ(tessel_image_document_apply_line(doc.d, pt(10, 10), pt(10, 20), &o, 0, white, 1), 0);
  EXPECT_EQ(doc.d->dirty, 1);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) {
      // The body is a 3 x 3 square swept along the line, so it reaches one pixel past both end
      // points: columns 9 to 21 for a line from 10 to 20, and rows 9 to 11.
      const bool in = r >= 9 && r <= 11 && c >= 9 && c <= 21;
      EXPECT_EQ(raster_test::at(doc.d->channel_arrays[0], r, c), in ? 255 : 0) << r << "," << c;
    }
}

TEST(LineBody, ReversedPointsDrawTheSameAndEqualPointsAreASquare) {
  TesselLineOptions o{};
  ASSERT_EQ(tessel_line_update_options_from_dialog(&o, 4, 9, 15, 0, 1, 0), 0);
  TesselLineInfo a{}, b{};
  ASSERT_EQ(tessel_line_get_bounds(pt(5, 7), pt(30, 19), &o, &a), 0);
  ASSERT_EQ(tessel_line_get_bounds(pt(30, 19), pt(5, 7), &o, &b), 0);
  // K = 15 - 4 = 11 pulls the arrowhead end back along the line.
  EXPECT_EQ(a.first_v, 15);
  // The upper point is stored first whichever way the line was drawn, and the arrow flag moves
  // with the start point. The line runs 25 down and 12 across, length 27.7, so pulling back 11
  // moves v by 11 * 25 / 27.7 = 9.9: 5 becomes 15 in one order and 30 becomes 20 in the other.
  EXPECT_EQ(b.first_v, 5);
  EXPECT_EQ(b.second_v, 20);
  EXPECT_EQ(a.arrow_at_first, 1);
  EXPECT_EQ(b.arrow_at_second, 1);
  EXPECT_EQ(b.arrow_at_first, 0);
  TesselLineInfo eq{};
  ASSERT_EQ(tessel_line_get_bounds(pt(8, 8), pt(8, 8), &o, &eq), 0);
  // Equal points give no direction for an arrowhead, so none is set. What remains is the 4 x 4
  // square around (8, 8).
  EXPECT_EQ(eq.arrow_at_first + eq.arrow_at_second, 0);
  EXPECT_EQ(eq.bounds_top_left, pt(6, 6));
  EXPECT_EQ(eq.bounds_bottom_right, pt(10, 10));
  // The slanted body matches for both orders.
  raster_test::DocGuard d1(grey_document(40, 40, 0)), d2(grey_document(40, 40, 0));
  // With a start arrow the two orders would put the head at opposite ends, so only the bare body
  // can be compared.
  o.arrow_at_start = 0;
  const std::int32_t white[1] = {255};
  ASSERT_EQ(tessel_image_document_apply_line(d1.d, pt(5, 7), pt(30, 19), &o, 0, white, 1), 0);
  ASSERT_EQ(tessel_image_document_apply_line(d2.d, pt(30, 19), pt(5, 7), &o, 0, white, 1), 0);
  EXPECT_EQ(raster_test::plane_bytes(d1.d->channel_arrays[0]), raster_test::plane_bytes(d2.d->channel_arrays[0]));
}

TEST(LineBody, SlantedLineCoverageIsPinned) {
  OwnedPlane mask(12, 8);
  ASSERT_EQ(tessel_line_image_line_mask_u8(mask.view, pt(0, 0), pt(8, 12), pt(1, 1), pt(6, 9), 2), 0);
  // Fully inside the swept square: 255; far outside: 0.
  EXPECT_EQ(mask.at(3, 4), 255);
  EXPECT_EQ(mask.at(7, 0), 0);
  EXPECT_EQ(mask.at(0, 11), 0);
  const std::vector<std::uint8_t> expected = mask.packed();
  // Pinned bytes of this line (row 2 and row 5). Row 2, column 0: the left
  // side crosses the row from 0 to 1.6 pixels, so the part right of it is
  // the triangle (1 - 0)^2 / (2 * 1.6) = 0.3125 of the pixel: 79.
  std::vector<std::uint8_t> row2(expected.begin() + 24, expected.begin() + 36);
  // Rows are packed 12 bytes wide, so row 5 starts at byte 60.
  std::vector<std::uint8_t> row5(expected.begin() + 60, expected.begin() + 72);
  EXPECT_EQ(row2, (std::vector<std::uint8_t>{79, 227, 255, 255, 255, 205, 51, 0, 0, 0, 0, 0}));
  EXPECT_EQ(row5, (std::vector<std::uint8_t>{0, 0, 0, 0, 3, 111, 243, 255, 255, 255, 0, 0}));
  // The mask function needs the upper point first and bounds that match the plane's size. Swapped
  // points fail the first rule, and a width of 11 for a 12-pixel plane fails the second.
  EXPECT_EQ(tessel_line_image_line_mask_u8(mask.view, pt(0, 0), pt(8, 12), pt(6, 9), pt(1, 1), 2), -1);
  EXPECT_EQ(tessel_line_image_line_mask_u8(mask.view, pt(0, 0), pt(8, 11), pt(1, 1), pt(6, 9), 2), -1);
}

TEST(LineEdgeCoverage, Cases) {
  EXPECT_EQ(tessel_line_edge_coverage(3, 65536, 2 * 65536), 255);
  // Edge positions are fixed point with 65536 for one pixel. An edge standing at 1.5 leaves the
  // right half of pixel 1 covered: 255 / 2 = 127.5, cut to 127.
  EXPECT_EQ(tessel_line_edge_coverage(1, 65536 + 32768, 65536 + 32768), 127);
  // Both crossings are equal, so the edge has no slope and the triangle formula would divide by
  // zero. At 1.0 it stands on the pixel's left border, and the whole pixel counts.
  EXPECT_EQ(tessel_line_edge_coverage(1, 65536, 65536), 255);
}

TEST(Arrowhead, KAndShapes) {
  TesselLineOptions o{};
  ASSERT_EQ(tessel_line_update_options_from_dialog(&o, 1, 9, 15, 0, 0, 1), 0);
  // K = 15 - 1 = 14: a line of 15 pixels draws only its arrowhead.
  TesselLineInfo info{};
  ASSERT_EQ(tessel_line_get_bounds(pt(20, 10), pt(20, 25), &o, &info), 0);
  EXPECT_EQ(info.draw_body, 0);
  // One pixel more than the head's reach is enough for a body. Its far end is pulled back by 14,
  // from 26 to 12, so the body stops beneath the arrowhead and does not show past its tip.
  ASSERT_EQ(tessel_line_get_bounds(pt(20, 10), pt(20, 26), &o, &info), 0);
  EXPECT_EQ(info.draw_body, 1);
  EXPECT_EQ(info.second_h, 26 - 14);
  EXPECT_EQ(info.first_h, 10);
  // Triangle without concavity: the notch is corner1.
  const TesselArrowShape& a = info.second_arrow;
  EXPECT_EQ(a.notch.v, a.corner1.v);
  EXPECT_EQ(a.notch.h, a.corner1.h);
  // The tip sits at column 27 (second.h + 1) and the base 15 to the left.
  EXPECT_EQ(a.right, 27);
  EXPECT_EQ(a.left, 12);
  // Concavity 50 puts the notch halfway along the axis.
  ASSERT_EQ(tessel_line_update_options_from_dialog(&o, 1, 9, 16, 50, 0, 1), 0);
  ASSERT_EQ(tessel_line_get_bounds(pt(20, 10), pt(20, 40), &o, &info), 0);
  const TesselArrowShape& n = info.second_arrow;
  // Shape points are in quarter pixels, while left and right are whole pixels. Half of the length
  // 16 is 8 pixels, or 32 units here.
  EXPECT_EQ(n.tip.h - n.notch.h, 4 * 8);
  EXPECT_EQ(n.tip.h - n.corner1.h, 4 * 16);
}

TEST(Arrowhead, SupersampledCoverage) {
  // A square-ish shape in quarter pixels covering pixel (0,0) fully and one
  // sample of pixel (0,1).
  TesselArrowShape s{0, 0, 1, 2, {0, 0}, {0, 5}, {0, 5}, {4, 5}};
  s.corner2 = {4, 0};
  // Polygon tip (0,0) -> corner1 (0,5) -> corner2 (4,0): a triangle.
  OwnedPlane mask(2, 1);
  ASSERT_EQ(tessel_line_image_arrow_mask_u8(mask.view, pt(0, 0), pt(1, 2), &s), 0);
  EXPECT_GT(mask.at(0, 0), 0);
  // Full coverage gives 255, one sample 16.
  TesselArrowShape full{0, 0, 1, 1, {0, 0}, {0, 8}, {0, 8}, {8, 0}};
  OwnedPlane m2(1, 1);
  // The quad reaches past the pixel's 0..4 quarter range on all sides, so all 16 samples fall
  // inside it.
  TesselArrowShape quad{0, 0, 1, 1, {-1, -1}, {-1, 5}, {5, 5}, {5, -1}};
  ASSERT_EQ(tessel_line_image_arrow_mask_u8(m2.view, pt(0, 0), pt(1, 1), &quad), 0);
  EXPECT_EQ(m2.at(0, 0), 255);
  OwnedPlane m3(1, 1);
  TesselArrowShape one{0, 0, 1, 1, {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  ASSERT_EQ(tessel_line_image_arrow_mask_u8(m3.view, pt(0, 0), pt(1, 1), &one), 0);
  // One sample of 16 is 255 / 16 = 15.94, rounded to 16.
  EXPECT_EQ(m3.at(0, 0), 16);
  (void)full;
}

TEST(LineMask, SelectionAndIndexedLimits) {
  raster_test::DocGuard doc(grey_document(20, 20, 0, TESSEL_MODE_INDEXED));
  TesselLineOptions o{};
  ASSERT_EQ(tessel_line_update_options_from_dialog(&o, 3, 9, 15, 0, 0, 0), 0);
  TesselRect rect{};
  TesselVMArray* mask = nullptr;
  ASSERT_EQ(tessel_line_make_mask(doc.d, pt(2, 3), pt(15, 11), &o, &rect, &mask), 0);
  // Pixels of an indexed document are colour table positions, which cannot be mixed like shades.
  // The mask of this slanted line must therefore have no partial coverage.
  for (auto v : raster_test::plane_bytes(mask)) EXPECT_TRUE(v == 0 || v == 255);
  tessel_vmarray_free(mask);
  // A line that misses the document entirely.
  EXPECT_EQ(tessel_line_make_mask(doc.d, pt(100, 100), pt(100, 120), &o, &rect, &mask), -1);
  // The pointer still held the address of the freed mask, so null here shows that the failing call
  // clears its output.
  EXPECT_EQ(mask, nullptr);
}

TEST(LineCommand, UndoRestoresAndRedoRedraws) {
  raster_test::DocGuard doc(filter_test::random_rgb_document(30, 30, 5));
  TesselLineOptions o{};
  ASSERT_EQ(tessel_line_update_options_from_dialog(&o, 5, 11, 15, 20, 1, 1), 0);
  const std::int32_t colours[3] = {255, 0, 128};
  const auto before = raster_test::snapshot(doc.d);
  // Bad input changes nothing.
  TesselLineCommand* cmd = nullptr;
  // Channel -1 paints all three planes and needs three colours, so two are refused. Channel 3 is
  // one past the last plane.
  EXPECT_EQ(tessel_image_document_perform_line_command(doc.d, pt(2, 2), pt(25, 20), &o, -1, colours, 2, &cmd), -1);
  EXPECT_EQ(tessel_image_document_perform_line_command(doc.d, pt(2, 2), pt(25, 20), &o, 3, colours, 3, &cmd), -1);
  EXPECT_EQ(raster_test::snapshot(doc.d), before);
  // The attempts with a failed allocation must leave both the document and cmd untouched. The last
  // attempt succeeds, so cmd is set afterwards and this test has to free it.
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError code = tessel_image_document_perform_line_command(doc.d, pt(2, 2), pt(25, 20), &o, -1, colours, 3, &cmd);
        if (code != 0) {
          EXPECT_EQ(cmd, nullptr);
        }
        return code;
      },
      [&](int) { EXPECT_EQ(raster_test::snapshot(doc.d), before); });
  ASSERT_NE(cmd, nullptr);
  // The command's result equals the direct apply.
  raster_test::DocGuard direct(nullptr);
  ASSERT_EQ(tessel_image_document_clone(doc.d, &direct.d), 0);
  const auto drawn = raster_test::snapshot(doc.d);
  ASSERT_EQ(tessel_line_command_undo(cmd), 0);
  // In the snapshot, the storage of plane c is block 2 * c + 1, so the three planes are blocks 1,
  // 3 and 5.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(raster_test::plane_storage(doc.d->channel_arrays[c]), before.blocks[2 * c + 1]);
  // Undo has just restored the original pixels, so the direct call starts from the same picture as
  // the command did. Equal planes then mean both paths draw the same line.
  ASSERT_EQ(tessel_image_document_apply_line(doc.d, pt(2, 2), pt(25, 20), &o, -1, colours, 3), 0);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(raster_test::plane_bytes(doc.d->channel_arrays[c]), raster_test::plane_bytes(direct.d->channel_arrays[c]));
  ASSERT_EQ(tessel_line_command_undo(cmd), 0);  // swap back over the direct result: the original again
  ASSERT_EQ(tessel_line_command_redo(cmd), 0);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(raster_test::plane_bytes(doc.d->channel_arrays[c]), raster_test::plane_bytes(direct.d->channel_arrays[c]));
  EXPECT_EQ(doc.d->dirty, 1);
  (void)drawn;
  tessel_line_command_free(cmd);
  // Freeing a null command must be allowed.
  tessel_line_command_free(nullptr);
}

}  // namespace
