// Brush tips, tool states, preflights and the option initialisers.
#include <gtest/gtest.h>

#include <vector>

#include "paint_test_support.h"
#include "raster/colour/grey.h"
#include "raster/paint/tip.h"
#include "raster/paint/tool_state.h"

namespace {

using raster_test::DocGuard;
using raster_test::pt;

// Asks for the tip's size first, because the mask call needs a buffer of rows times columns. The
// checks are EXPECT, not ASSERT, since ASSERT cannot be used in a function that returns a value.
std::vector<std::uint8_t> builtin_mask(std::int32_t number) {
  std::int32_t size[2] = {}, hot[2] = {};
  EXPECT_EQ(tessel_draw_builtin_tip_info(number, size, hot), TESSEL_OK);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(size[0] * size[1]));
  EXPECT_EQ(tessel_draw_builtin_tip_mask_u8(number, mask.data(), static_cast<std::int32_t>(mask.size())), TESSEL_OK);
  return mask;
}

TEST(BrushTips, BuiltinShapesFollowTheirFormulas) {
  EXPECT_EQ(builtin_mask(1), std::vector<std::uint8_t>{255});
  // Tip 2 is 3 x 3 in row order: 7 at the corners, 43 at the edges and 255 in the centre.
  EXPECT_EQ(builtin_mask(2), (std::vector<std::uint8_t>{7, 43, 7, 43, 255, 43, 7, 43, 7}));
  const std::vector<std::uint8_t> square = builtin_mask(11);
  // Bytes 21 to 27 are row 3 of a mask seven columns wide. They climb in quarters of 255, rounded:
  // 63.75 gives 64, 127.5 gives 128 and 191.25 gives 191.
  EXPECT_EQ(std::vector<std::uint8_t>(square.begin() + 21, square.begin() + 28),
            (std::vector<std::uint8_t>{64, 128, 191, 255, 191, 128, 64}));
  const std::vector<std::uint8_t> t3 = builtin_mask(3);
  // In a 5 x 5 mask, indices 0, 4, 20 and 24 are the four corners, which this tip leaves
  // unpainted.
  EXPECT_EQ(t3[0], 0);
  EXPECT_EQ(t3[4], 0);
  EXPECT_EQ(t3[20], 0);
  EXPECT_EQ(t3[24], 0);
  struct Case {
    std::int32_t number, rows, cols;
  };
  // All sides here are odd, so halving with integer division lands on the true centre: 19 gives 9,
  // and the 3 x 1 tip has its hot spot at (1, 0).
  for (const Case c : {Case{10, 19, 19}, Case{14, 13, 13}, Case{15, 3, 1}, Case{19, 11, 1}, Case{20, 1, 3},
                       Case{24, 1, 11}}) {
    std::int32_t size[2] = {}, hot[2] = {};
    ASSERT_EQ(tessel_draw_builtin_tip_info(c.number, size, hot), TESSEL_OK);
    EXPECT_EQ(size[0], c.rows) << c.number;
    EXPECT_EQ(size[1], c.cols) << c.number;
    EXPECT_EQ(hot[0], c.rows / 2);
    EXPECT_EQ(hot[1], c.cols / 2);
  }
  std::int32_t size[2], hot[2];
  EXPECT_EQ(tessel_draw_builtin_tip_info(25, size, hot), TESSEL_ERROR_INVALID_ARGUMENT);
  // Tip 2 needs 9 bytes, so a capacity of 8 is one short and must be refused rather than filled in
  // part.
  std::uint8_t small[8];
  EXPECT_EQ(tessel_draw_builtin_tip_mask_u8(2, small, 8), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(BrushTips, ToolTipLoadsCustomAndBuiltinTipsAndReportsAnEmptyBrush) {
  const std::uint8_t colour[3] = {10, 20, 30};
  TesselCustomBrush brush{};
  brush.rows = 4;
  brush.cols = 5;
  // Pixel i holds i * 10, so the last of the 4 x 5 pixels, index 19, must reach the mask as 190.
  for (int i = 0; i < 20; ++i) brush.pixels[i] = static_cast<std::uint8_t>(i * 10);
  TesselTip* tip = nullptr;
  TesselToolTipResult r{};
  ASSERT_EQ(tessel_draw_load_tool_tip_u8(0, &brush, 1, colour, 3, &tip, &r), TESSEL_OK);
  EXPECT_EQ(r.custom_loaded, 1);
  // With an even side the hot spot falls on the lower of the two middle positions: 4 rows give row
  // 1, not 4 / 2 = 2, while 5 columns give column 2.
  EXPECT_EQ(tip->hot_spot, pt(1, 2));
  EXPECT_EQ(tip->mask[19], 190);
  EXPECT_EQ(tip->colour_planes[2][7], 30);
  tessel_draw_tip_free(tip);
  tip = nullptr;
  ASSERT_EQ(tessel_draw_load_tool_tip_u8(2, nullptr, 0, colour, 1, &tip, &r), TESSEL_OK);
  EXPECT_EQ(r.builtin_loaded, 1);
  EXPECT_EQ(tip->hot_spot, pt(1, 1));
  // The colour has one component here, so the second plane stays null; code walking the colour
  // planes must allow for that.
  EXPECT_EQ(tip->colour_planes[1], nullptr);
  tessel_draw_tip_free(tip);
  tip = nullptr;

  brush.cols = 0;
  // Zero columns mean an empty brush, even with 4 rows. That is a normal outcome: the call returns
  // OK with a null tip and puts the reason in the flag and the alert, so callers must test the tip
  // as well as the code.
  ASSERT_EQ(tessel_draw_load_tool_tip_u8(0, &brush, 0, colour, 1, &tip, &r), TESSEL_OK);
  EXPECT_EQ(tip, nullptr);
  EXPECT_EQ(r.custom_empty, 1);
  EXPECT_EQ(r.alert, -25460);
  // 64 is the largest side, so 65 is an error. Zero rows with 3 columns is an error too, not an
  // empty brush, because the column count decides emptiness.
  brush.cols = 65;
  EXPECT_EQ(tessel_draw_load_tool_tip_u8(0, &brush, 0, colour, 1, &tip, &r), TESSEL_ERROR_INVALID_ARGUMENT);
  brush.rows = 0;
  brush.cols = 3;
  EXPECT_EQ(tessel_draw_load_tool_tip_u8(0, &brush, 0, colour, 1, &tip, &r), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tip, nullptr);
}

TEST(BrushTips, TipAllocationFailuresLeakNothingAndLeaveTheOutPointerNull) {
  const std::uint8_t colour[3] = {1, 2, 3};
  TesselTip* tip = nullptr;
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError code = tessel_draw_load_builtin_tip_u8(7, 1, colour, 3, &tip);
        // Freeing and clearing the tip after a success means that a pointer seen by the check
        // below can only have come from a failed load.
        if (code == TESSEL_OK) {
          tessel_draw_tip_free(tip);
          tip = nullptr;
        }
        return code;
      },
      [&](int) { EXPECT_EQ(tip, nullptr); });
}

TEST(BrushTips, MaskShapers) {
  std::uint8_t m[4] = {255, 128, 1, 0};
  // Source and destination are the same buffer, so the fade has to work in place. Even at position
  // 0 of 7 full coverage drops slightly, from 255 to 254.
  ASSERT_EQ(tessel_draw_fade_mask_u8(m, m, 4, 0, 7), TESSEL_OK);
  EXPECT_EQ(m[0], 254);
  // The position must stay below the length: 7 of 7 is refused, which leaves 0 to 6 as the usable
  // range.
  EXPECT_EQ(tessel_draw_fade_mask_u8(m, m, 4, 7, 7), TESSEL_ERROR_INVALID_ARGUMENT);
  std::uint8_t s[4] = {255, 200, 100, 0}, d[4];
  // A byte becomes 255 when adding the level reaches 255. With level 155, the value 100 is exactly
  // on the limit (100 + 155 = 255) and passes, while 0 does not.
  ASSERT_EQ(tessel_draw_threshold_mask_u8(s, d, 4, 155), TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(d, d + 4), (std::vector<std::uint8_t>{255, 255, 255, 0}));
  // Narrowing subtracts 255 - 105 = 150 and stops at zero: 255 gives 105, 200 gives 50, and 100
  // gives 0 instead of wrapping round.
  ASSERT_EQ(tessel_draw_narrow_mask_u8(s, d, 4, 105), TESSEL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(d, d + 4), (std::vector<std::uint8_t>{105, 50, 0, 0}));
  // The level is checked even when there are no bytes to process; 256 lies outside the 0 to 255
  // range.
  EXPECT_EQ(tessel_draw_threshold_mask_u8(s, d, 0, 256), TESSEL_ERROR_INVALID_ARGUMENT);
}

// Dark pixels paint: a white document with a black block inside the selection.
TesselImageDocument* brush_source(std::int32_t dark_rows, std::int32_t dark_cols) {
  // The seed has no effect on the result, because the loop below overwrites the whole plane.
  TesselImageDocument* d = paint_test::make_document(80, 81, 1, TESSEL_MODE_MONOCHROME, 1);
  TesselVMArray* a = d->channel_arrays[0];
  for (std::int32_t y = 0; y < a->rows; ++y) {
    for (std::int32_t x = 0; x < a->row_bytes; ++x) {
      // The block starts at row 5, column 3. Even at 65 on a side it ends before row 70 and column
      // 68, inside the selection, so its size is not cut by the selection edge.
      const bool dark = y >= 5 && y < 5 + dark_rows && x >= 3 && x < 3 + dark_cols;
      raster_test::put(a, y, x, dark ? 0 : 255);
    }
  }
  d->selection_top_left = pt(2, 1);
  d->selection_bottom_right = pt(78, 80);
  return d;
}

TEST(BrushTips, DefineBrushFindsTheDarkAreaAndRefusesOneTooLarge) {
  DocGuard ok(brush_source(64, 64));
  TesselCustomBrush brush{};
  TesselDefineBrushResult r{};
  ASSERT_EQ(tessel_draw_define_brush_custom_tip_state(ok.d, 0, &brush, &r), TESSEL_OK);
  EXPECT_EQ(r.defined, 1);
  EXPECT_EQ(brush.rows, 64);
  EXPECT_EQ(brush.cols, 64);
  // Bounds are measured from the selection corner, not from the document: the block at (5, 3) less
  // the corner (2, 1) gives (3, 2).
  EXPECT_EQ(r.bounds_top_left, pt(3, 2));
  // Coverage is the inverse of the pixel, so black 0 becomes 255.
  EXPECT_EQ(brush.pixels[0], 255);
  EXPECT_EQ(brush.cursor[0], 0xFF);  // a 64 x 64 brush covers the whole 32 x 32 cursor
  // Exceeding the limit in one direction is enough, so rows and columns are tried separately.
  for (const auto& [rows, cols] : {std::pair{65, 64}, std::pair{64, 65}}) {
    DocGuard big(brush_source(rows, cols));
    ASSERT_EQ(tessel_draw_define_brush_custom_tip_state(big.d, 0, &brush, &r), TESSEL_OK);
    EXPECT_EQ(r.too_large, 1);
    EXPECT_EQ(r.alert, -25450);
    // The brush still held 64 rows from the first definition, so zero shows that a refusal clears
    // the old brush instead of leaving it in use.
    EXPECT_EQ(brush.rows, 0);
  }
  // A selection with no dark pixels counts as defined, but yields an empty brush of zero rows. An
  // empty selection, tested next, is an error instead.
  DocGuard white(brush_source(0, 0));
  ASSERT_EQ(tessel_draw_define_brush_custom_tip_state(white.d, 0, &brush, &r), TESSEL_OK);
  EXPECT_EQ(r.defined, 1);
  EXPECT_EQ(brush.rows, 0);
  white.d->selection_bottom_right = white.d->selection_top_left;
  EXPECT_EQ(tessel_draw_define_brush_custom_tip_state(white.d, 0, &brush, &r), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(BrushTips, CloneTipKeepsTheTargetWhereTheSourceRectangleLeavesTheSource) {
  // Target, source and destination start with different values, so each byte of the result shows
  // where it came from and a 0 would mean that it was never written.
  std::vector<std::uint8_t> target(10 * 10, 7), source(10 * 10, 99), dest(4 * 4, 0);
  TesselPlane t{target.data(), 10, 10, 10}, s{source.data(), 10, 10, 10}, dst{dest.data(), 4, 4, 4};
  const TesselPlane* targets[3] = {&t, nullptr, nullptr};
  const TesselPlane* sources[3] = {&s, nullptr, nullptr};
  const TesselPlane* dests[3] = {&dst, nullptr, nullptr};
  // Mark (2,0)-(6,4), offset (0,-2): source columns -2..1, the left half outside.
  ASSERT_EQ(tessel_draw_load_clone_tip_u8(targets, sources, nullptr, pt(2, 0), pt(6, 4), pt(0, -2), 0, 0, dests),
            TESSEL_OK);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(dest[y * 4 + 0], 7);
    EXPECT_EQ(dest[y * 4 + 1], 7);
    EXPECT_EQ(dest[y * 4 + 2], 99);
    EXPECT_EQ(dest[y * 4 + 3], 99);
  }
}

TEST(BrushTips, CloneOfAColourCompositeIntoOneChannelIsItsGrey) {
  std::vector<std::uint8_t> target(6 * 6, 1), r(6 * 6), g(6 * 6), b(6 * 6), dest(2 * 3, 0);
  // Each plane follows its own pattern, so mixing up the planes would change the expected grey.
  // The green values pass 255 and wrap in the cast.
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i] = static_cast<std::uint8_t>(i * 7);
    g[i] = static_cast<std::uint8_t>(i * 11);
    b[i] = static_cast<std::uint8_t>(255 - i);
  }
  TesselPlane t{target.data(), 6, 6, 6}, pr{r.data(), 6, 6, 6}, pg{g.data(), 6, 6, 6}, pb{b.data(), 6, 6, 6};
  TesselPlane d{dest.data(), 3, 2, 3};
  const TesselPlane* targets[3] = {&t, nullptr, nullptr};
  const TesselPlane* sources[3] = {&pr, &pg, &pb};
  const TesselPlane* dests[3] = {&d, nullptr, nullptr};
  ASSERT_EQ(tessel_draw_load_clone_tip_u8(targets, sources, nullptr, pt(1, 1), pt(3, 4), pt(2, 1), 0x100, 0, dests),
            TESSEL_OK);
  std::uint8_t lut[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(lut);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // The source position is the mark corner plus the offset: row 1 + 2 = 3 and column 1 + 1 =
      // 2. The first pixel is therefore index 3 * 6 + 2 = 20, with red 140, green 220 and blue
      // 235.
      const std::size_t i = static_cast<std::size_t>((3 + y) * 6 + 2 + x);
      // The table holds three runs of 256 entries, for red, green and blue in that order; the grey
      // is the sum of one entry from each.
      EXPECT_EQ(dest[static_cast<std::size_t>(y * 3 + x)],
                static_cast<std::uint8_t>(lut[r[i]] + lut[256 + g[i]] + lut[512 + b[i]]));
    }
  }
}

// ---------------------------------------------------------------------------
// Tool states
// ---------------------------------------------------------------------------

TesselTip* load_tip(std::int32_t number, bool three) {
  // Tests below rely on these values to tell the tip's own colour from one applied later. The
  // caller owns the returned tip until a tool state takes it over.
  const std::uint8_t colour[3] = {200, 100, 50};
  TesselTip* tip = nullptr;
  EXPECT_EQ(tessel_draw_load_builtin_tip_u8(number, three, colour, 3, &tip), TESSEL_OK);
  return tip;
}

TEST(ToolStates, PencilOpacityDecidesTheCoveragePlane) {
  DocGuard doc(paint_test::make_document(20, 21, 3, TESSEL_MODE_RGB, 2));
  const std::uint8_t colour[3] = {1, 2, 3}, pixel[3] = {4, 5, 6};
  struct Case {
    std::int32_t mode, opacity;
    bool coverage;
    std::uint8_t top;
  };
  // Full opacity needs no coverage plane. At 99 the top of the map is 255 * 99 / 100 = 252.45, cut
  // to 252. The indexed case ignores its opacity of 50 and behaves like full opacity.
  for (const Case c : {Case{TESSEL_MODE_RGB, 100, false, 0}, Case{TESSEL_MODE_RGB, 99, true, 252},
                       Case{TESSEL_MODE_INDEXED, 50, false, 0}}) {
    doc.d->mode = c.mode;
    TesselDrawingToolState s{};
    TesselPencilReport r{};
    TesselTip* tip = load_tip(4, c.mode == TESSEL_MODE_RGB);
    // RGB paints the composite, passed as -1, whereas the indexed case has to name a single
    // channel.
    const std::int32_t channel = c.mode == TESSEL_MODE_RGB ? -1 : 0;
    ASSERT_EQ(tessel_draw_pencil_tool_init_state(&s, doc.d, channel, tip, 0, 1, c.opacity, 0, 0, colour, 3, pixel, 3,
                                                 colour, 3, 0, 1, nullptr, 0, &r),
              TESSEL_OK);
    EXPECT_EQ(s.marking.coverage_plane != nullptr, c.coverage) << c.opacity;
    EXPECT_EQ(s.marking.coverage_map[255], c.top);
    EXPECT_EQ(s.tip->mask[8], 255);  // binarised without pressure
    EXPECT_EQ(s.tip->mask[1], 0);
    // A state that was initialised successfully owns its tip, so this call releases the tip as
    // well.
    tessel_draw_drawing_tool_state_free(&s);
  }
}

TEST(ToolStates, MarkExtentFollowsTipSpacingAndZoom) {
  DocGuard doc(paint_test::make_document(30, 31, 1, TESSEL_MODE_MONOCHROME, 3));
  const std::uint8_t one = 9;
  // One buffer serves all cases: 100 bytes are enough for the largest tip, 10 x 10.
  std::vector<std::uint8_t> mask(100, 255);
  struct Case {
    std::int32_t side, zoom;
    std::int32_t extent, ratio;
  };
  // The first and last cases use the same 7 x 7 tip, so the change in extent from 7 to 30 comes
  // from the zoom alone.
  for (const Case c : {Case{7, -3, 7, 204}, Case{10, 1, 25, 281}, Case{7, 2, 30, 86}}) {
    TesselTip* tip = nullptr;
    ASSERT_EQ(tessel_draw_load_tip_from_template_u8(pt(c.side, c.side), pt(0, 0), mask.data(), 0, &one, 1, &tip),
              TESSEL_OK);
    TesselDrawingToolState s{};
    TesselDrawingReport r{};
    ASSERT_EQ(tessel_draw_drawing_tool_init_state(&s, doc.d, TESSEL_TOOL_BRUSH, 0, tip, 0, 1, 0, 0, 0, 0, c.zoom,
                                                  nullptr, 0, &r),
              TESSEL_OK);
    EXPECT_EQ(s.marking.mark_extent, pt(c.extent, c.extent)) << c.side << " " << c.zoom;
    EXPECT_EQ(r.overlap_ratio, c.ratio);
    EXPECT_EQ(s.spacing_countdown, 1);
    EXPECT_EQ(s.stamp_type, -1);
    tessel_draw_drawing_tool_state_free(&s);
  }
}

TEST(ToolStates, SmudgeMapsAndAirbrushFlow) {
  std::uint8_t map[256];
  ASSERT_EQ(tessel_draw_make_smudge_mix_map_u8(map, 100), TESSEL_OK);
  // At pressure 100 the whole map is zero; 50 below must differ from that for all inputs but 0.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(map[i], 0) << i;
  ASSERT_EQ(tessel_draw_make_smudge_mix_map_u8(map, 50), TESSEL_OK);
  EXPECT_EQ(map[0], 0);
  // Small inputs are the edge case: 1 * 50 / 100 truncates to 0 in integers, yet the map must keep
  // them above zero.
  for (int i = 1; i < 256; ++i) EXPECT_NE(map[i], 0) << i;
  EXPECT_EQ(tessel_draw_make_smudge_mix_map_u8(map, 101), TESSEL_ERROR_INVALID_ARGUMENT);
  std::vector<std::uint8_t> mask(9, 255);
  std::int32_t level = 0;
  ASSERT_EQ(tessel_draw_prepare_airbrush_mask_u8(mask.data(), 3, 3, 1, 100, &level), TESSEL_OK);
  // The cross section is one row of the mask, 3 * 255 = 765, so a wider tip gets a lower level for
  // the same flow.
  EXPECT_EQ(level, 85);  // 255 x 255 over the cross section 765
  // The mask is scaled in place with rounding: (255 * 85 + 127) / 255 is 85.
  EXPECT_EQ(mask[4], (255 * 85 + 127) / 255);
}

TEST(ToolStates, OptionInitialiserWithAnEmptyCustomTipMakesNoState) {
  DocGuard doc(paint_test::make_document(10, 11, 1, TESSEL_MODE_MONOCHROME, 4));
  TesselToolOptions options{};
  ASSERT_EQ(tessel_draw_default_tool_options(0, &options), TESSEL_OK);
  EXPECT_EQ(options.airbrush.pressure, 50);
  // Tip 0 selects the custom brush, which is empty here because its column count is zero.
  options.brush.tip = 0;
  TesselCustomBrush empty{};
  const std::uint8_t colour = 5;
  TesselDrawingToolState s{};
  TesselOptionInitReport r{};
  ASSERT_EQ(tessel_draw_brush_tool_init_from_options_state(&s, doc.d, 0, &options.brush, &empty, 0, &colour, 1, 1,
                                                           nullptr, 0, &r),
            TESSEL_OK);
  EXPECT_EQ(r.custom_tip_empty, 1);
  EXPECT_EQ(r.alert_code, -25460);
  EXPECT_EQ(s.tip, nullptr);
  EXPECT_EQ(s.marking.save_planes[0], nullptr);
  // The same state can be used again without a free, since the call above left no tip or planes in
  // it. This time a state is made and must be freed.
  options.brush.tip = 4;
  ASSERT_EQ(tessel_draw_brush_tool_init_from_options_state(&s, doc.d, 0, &options.brush, &empty, 0, &colour, 1, 1,
                                                           nullptr, 0, &r),
            TESSEL_OK);
  EXPECT_EQ(r.state_made, 1);
  EXPECT_NE(s.tip, nullptr);
  tessel_draw_drawing_tool_state_free(&s);
}

TEST(ToolStates, PreflightAlerts) {
  struct Case {
    std::int32_t doc_mode, channel, paint_mode, brush_alert, pencil_alert;
  };
  // On an indexed document the brush gives one alert for both paint modes, while the pencil has a
  // separate one for each. The two RGB rows differ just in channel: a single channel is refused
  // with paint mode 1, the composite is accepted.
  for (const Case c : {Case{TESSEL_MODE_HALFTONE, 0, 0, -25120, -25120}, Case{TESSEL_MODE_INDEXED, 0, 2, -25130, -25150},
                       Case{TESSEL_MODE_INDEXED, 0, 3, -25130, -25160}, Case{TESSEL_MODE_RGB, 1, 1, -25140, -25140},
                       Case{TESSEL_MODE_RGB, -1, 1, 0, 0}}) {
    // Just the mode is set and no planes exist, so the preflight has to decide without touching
    // pixel data.
    TesselImageDocument d{};
    d.mode = c.doc_mode;
    TesselToolPreflight r{};
    // A refusal is reported through alert_code; the call itself still returns OK. Callers must
    // read both.
    ASSERT_EQ(tessel_draw_brush_tool_preflight_state(&d, c.channel, c.paint_mode, &r), TESSEL_OK);
    EXPECT_EQ(r.alert_code, c.brush_alert);
    EXPECT_EQ(r.checked, 1);
    // The command code packs 1001 into the high 16 bits and 7 into the low ones, giving 65601543.
    EXPECT_EQ(r.command_code, (1001 << 16) + 7);
    ASSERT_EQ(tessel_draw_pencil_tool_preflight_state(&d, c.channel, c.paint_mode, &r), TESSEL_OK);
    EXPECT_EQ(r.alert_code, c.pencil_alert);
  }
  TesselImageDocument d{};
  TesselToolPreflight r{};
  // Paint modes run from 0 to 3, so 4 is a bad argument and not an alert.
  EXPECT_EQ(tessel_draw_brush_tool_preflight_state(&d, 0, 4, &r), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(ToolStates, InitialisationFailuresFreeThePlanesAndLeaveTheTipWithTheCaller) {
  DocGuard doc(paint_test::make_document(40, 41, 3, TESSEL_MODE_RGB, 5));
  doc.d->selection_top_left = pt(1, 1);
  doc.d->selection_bottom_right = pt(10, 10);
  // One tip serves all the runs, so neither a failed nor a successful run may free it.
  TesselTip* tip = load_tip(3, true);
  TesselDrawingToolState s{};
  raster_test::for_each_allocation_failure(
      [&] {
        TesselBrushReport r{};
        const TesselError code =
            tessel_draw_brush_tool_init_state(&s, doc.d, -1, tip, 0, 1, 0, 0, 50, 0, 0, 1, nullptr, 0, &r);
        if (code == TESSEL_OK) {
          // Freeing the state would free its tip too, and the next run would then use released
          // memory.
          s.tip = nullptr;  // keep the tip for the next run
          tessel_draw_drawing_tool_state_free(&s);
        }
        return code;
      },
      [&](int) {
        EXPECT_EQ(s.marking.save_planes[0], nullptr);
        // A failed initialisation must not keep the tip pointer. Otherwise a later free of the
        // state and the caller's own free would release the same tip twice.
        EXPECT_EQ(s.tip, nullptr);
      });
  tessel_draw_tip_free(tip);
}

TEST(ToolStates, TakingOverSavePlanesMovesThemAndTheLastPoint) {
  DocGuard doc(paint_test::make_document(12, 13, 1, TESSEL_MODE_MONOCHROME, 6));
  TesselDrawingToolState first{}, second{};
  TesselDrawingReport r{};
  ASSERT_EQ(tessel_draw_drawing_tool_init_state(&first, doc.d, TESSEL_TOOL_BRUSH, 0, load_tip(2, false), 0, 1, 0, 0, 0,
                                                0, 1, nullptr, 0, &r),
            TESSEL_OK);
  // A point other than the default, so that finding it in the second state proves it was carried
  // over.
  first.marking.last_point = pt(4, 5);
  // The address is kept so the test can tell a move from a copy with equal contents.
  TesselVMArray* plane = first.marking.save_planes[0];
  ASSERT_EQ(tessel_draw_drawing_tool_init_state(&second, doc.d, TESSEL_TOOL_BRUSH, 0, load_tip(2, false), 0, 1, 0, 0,
                                                0, 0, 1, &first, 1, &r),
            TESSEL_OK);
  EXPECT_EQ(second.marking.save_planes[0], plane);
  // The giver's pointer must be cleared, because both states are freed below and a shared plane
  // would be released twice. The first state still owns its own tip, so it needs its free all the
  // same.
  EXPECT_EQ(first.marking.save_planes[0], nullptr);
  EXPECT_EQ(second.marking.last_point, pt(4, 5));
  EXPECT_EQ(r.marking.planes_taken_over, 1);
  tessel_draw_drawing_tool_state_free(&first);
  tessel_draw_drawing_tool_state_free(&second);
}

TEST(ToolStates, PencilAutoEraseRecoloursTheTipWhenTheStartPixelHasTheColour) {
  DocGuard doc(paint_test::make_document(8, 9, 3, TESSEL_MODE_RGB, 8));
  const std::uint8_t colour[3] = {1, 2, 3}, other[3] = {9, 9, 9}, background[3] = {250, 251, 252};
  // The two runs differ in the start pixel alone: equal to the painting colour in one, and 9, 9, 9
  // in the other.
  for (const bool matches : {true, false}) {
    TesselDrawingToolState s{};
    TesselPencilReport r{};
    TesselTip* tip = load_tip(2, true);
    ASSERT_EQ(tessel_draw_pencil_tool_init_state(&s, doc.d, -1, tip, 0, 1, 100, 0, 1, colour, 3,
                                                 matches ? colour : other, 3, background, 3, 0, 1, nullptr, 0, &r),
              TESSEL_OK);
    EXPECT_EQ(s.auto_erase, matches);
    // Index 4 is the centre of the 3 x 3 tip. On a match its third component becomes the
    // background's 252; otherwise the tip keeps the 50 that load_tip gave it.
    EXPECT_EQ(s.tip->colour_planes[2][4], matches ? 252 : 50);
    tessel_draw_drawing_tool_state_free(&s);
  }
}

TEST(ToolStates, ColourFadeRunsFromTheForegroundToTheBackground) {
  const std::uint8_t fg[3] = {0, 100, 200}, bg[3] = {200, 100, 0};
  TesselTip* tip = load_tip(2, true);
  std::uint8_t from[3], to[3];
  // The countdown and step count live outside the loop because the fade continues from mark to
  // mark; resetting them would start it again.
  std::int32_t countdown = 1, steps = 0;
  std::vector<std::uint8_t> reds;
  for (int mark = 0; mark < 6; ++mark) {
    // Both flags are cleared for each mark, so a value left by the previous call cannot satisfy
    // the check on keep.
    std::uint8_t changed = 0, keep = 0;
    ASSERT_EQ(tessel_draw_prepare_mark_tip_u8(tip, 1, &countdown, 0, 255, -4, 1, fg, bg, 3, from, to, &steps, &changed,
                                              &keep),
              TESSEL_OK);
    EXPECT_EQ(keep, 1);
    reds.push_back(tip->colour_planes[0][0]);
  }
  // The first mark keeps the tip's own colour (200); then 0 + s * 200 / 4 up to the background.
  EXPECT_EQ(reds, (std::vector<std::uint8_t>{200, 50, 100, 150, 200, 200}));
  // Foreground, background and tip all have 100 for the second component, so the fade must leave
  // it unchanged.
  EXPECT_EQ(tip->colour_planes[1][0], 100);
  tessel_draw_tip_free(tip);
}

}  // namespace
