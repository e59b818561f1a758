// Floating selections: lifting, moving (also half off the document and
// back), the float's own selection, write-back, fill and clear, the float
// alpha, and the float state (queries, deselect, free, paste controls).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "raster/document/alloc.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/selection_test_support.h"

using raster_test::at;
using sel_test::P;

namespace {

// A 20 x 100 grey document (120-byte stride) with a soft selection of 6 x 30
// at (2, 10): full coverage except a column of 100 on its right edge.
sel_test::DocPtr doc_with_soft_selection() {
  sel_test::DocPtr d = sel_test::make_doc(20, 100);
  std::vector<std::uint8_t> mask(6 * 30, 255);
  // Column 29 of the mask lands on document column 39. The bottom right corner is exclusive, so
  // the selection covers rows 2 to 7 and columns 10 to 39.
  for (int r = 0; r < 6; ++r) mask[r * 30 + 29] = 100;
  EXPECT_EQ(TESSEL_OK, tessel_image_document_select_mask(d.get(), P(2, 10), P(8, 40), mask.data(), mask.size()));
  return d;
}

// What the image shows for a float of value v over the pattern, the float's
// selection given as document coverage.
std::vector<std::uint8_t> expected_image(const TesselImageDocument* d, const std::vector<std::uint8_t>& cover,
                                         std::uint8_t v) {
  // The result is packed without row padding, the same layout as `cover`, so one index serves
  // both. Where the coverage is 0 the blend returns the pattern, so no case for pixels outside the
  // float is needed.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(d->rows) * d->cols);
  for (int r = 0; r < d->rows; ++r)
    for (int c = 0; c < d->cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * d->cols + c;
      out[i] = tessel_float_blend_below_u8(cover[i], v, sel_test::pattern(0, r, c), 0, -1);
    }
  return out;
}

}  // namespace

TEST(FloatLift, FillBehindThroughTheMask) {
  sel_test::DocPtr d = sel_test::make_doc(3, 100);
  // A zero under the half-covered mask byte makes the fill mix easy to follow.
  raster_test::put(d->channel_arrays[0], 1, 1, 0);
  std::vector<std::uint8_t> mask = {255, 128, 0, 255};
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_mask(d.get(), P(1, 0), P(2, 4), mask.data(), 4));
  const std::uint8_t fill = 255;
  const std::vector<std::uint8_t> before = sel_test::channel(d.get(), 0);
  // The third argument 0 cuts the pixels out, which needs a value to fill the hole; with 1, as in
  // other tests, the float is a copy and no fill is given.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 0, &fill, 1));
  EXPECT_EQ(128, at(d->float_below_planes[0], 0, 1));  // (127 * 0 + 128 * 255 + 127) / 255
  EXPECT_EQ(255, at(d->float_below_planes[0], 0, 0));
  // Where the mask is 0 the fill does not reach, so the plane kept for below the float holds the
  // original pixel.
  EXPECT_EQ(sel_test::pattern(0, 1, 2), at(d->float_below_planes[0], 0, 2));
  EXPECT_EQ(1, d->float_cut);
  EXPECT_EQ(1, d->float_active);
  // The fill goes into the below plane only. The hole becomes visible in the image when the float
  // is composited elsewhere, not at the lift.
  EXPECT_EQ(before, sel_test::channel(d.get(), 0));  // lifting changes no pixel
  EXPECT_EQ(0, d->dirty);
}

TEST(FloatLift, RefusalsAndAllocationFailuresLeaveTheDocument) {
  sel_test::DocPtr d = doc_with_soft_selection();
  const raster_test::DocumentSnapshot s = raster_test::snapshot(d.get());
  // Refused in turn: a cut without a fill value, a channel the grey document does not have, and
  // the colour composite (-1) on a document that is not RGB.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_float_selection(d.get(), 0, 0, nullptr, 0));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_float_selection(d.get(), 1, 1, nullptr, 0));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_float_selection(d.get(), -1, 1, nullptr, 0));
  EXPECT_EQ(s, raster_test::snapshot(d.get()));
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError rc = tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0);
        // A successful run leaves a float behind; it is freed here so that the document does not
        // keep it after the loop.
        if (rc == TESSEL_OK) tessel_image_document_free_float(d.get());
        return rc;
      },
      [&](int n) { EXPECT_EQ(s, raster_test::snapshot(d.get())) << "allocation " << n; });
}

TEST(FloatMove, HalfOffTheDocumentAndBack) {
  sel_test::DocPtr d = doc_with_soft_selection();
  const std::vector<std::uint8_t> original = sel_test::channel(d.get(), 0);
  const std::vector<std::uint8_t> original_selection = sel_test::selection_coverage(d.get());
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  tessel_vmarray_set_u8(d->float_planes[0], 250);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));

  // Half off the right edge: columns 85..114 of a 100-column document.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_move_float(d.get(), P(5, 85), 0));
  // The plane is still 30 wide although only 15 columns are visible. Clipping it here would make
  // the way back impossible.
  EXPECT_EQ(30, d->float_planes[0]->row_bytes);  // the float keeps its outside half
  std::vector<std::uint8_t> cover(original.size(), 0);
  // Full coverage is enough for the visible part: the soft column 29 now lies at column 114,
  // outside the document. Comparing the whole image also shows that the old place got its pixels
  // back.
  for (int r = 5; r < 11; ++r)
    for (int c = 85; c < 100; ++c) cover[r * 100 + c] = 255;
  EXPECT_EQ(expected_image(d.get(), cover, 250), sel_test::channel(d.get(), 0));
  // The selection follows the visible part (inner bounds of the mask there).
  EXPECT_EQ(P(5, 85), d->selection_top_left);
  EXPECT_EQ(P(11, 100), d->selection_bottom_right);
  EXPECT_EQ(1, d->float_active);

  ASSERT_EQ(TESSEL_OK, tessel_image_document_move_float(d.get(), P(2, 10), 0));
  EXPECT_EQ(expected_image(d.get(), original_selection, 250), sel_test::channel(d.get(), 0));
  // The soft right edge returns with its value of 100, so the mask belonging to the float was kept
  // whole and not rebuilt from the clipped selection.
  EXPECT_EQ(original_selection, sel_test::selection_coverage(d.get()));

  // A simple move inside the document carries the selection with its mask.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_move_float(d.get(), P(12, 60), 0));
  EXPECT_EQ(P(12, 60), d->selection_top_left);
  EXPECT_EQ(100, at(d->selection_mask, 0, 29));
  // Completely outside: float data, no overlap, no selection.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_move_float(d.get(), P(40, 0), 0));
  EXPECT_EQ(1, tessel_image_document_has_float_data(d.get()));
  EXPECT_EQ(1, tessel_rect_is_empty(tessel_image_document_float_overlap_rect(d.get()).top_left,
                                    tessel_image_document_float_overlap_rect(d.get()).bottom_right));
  EXPECT_EQ(original, sel_test::channel(d.get(), 0));
}

TEST(FloatMove, AFailedMoveLeavesTheFloatShownAtItsOldPlace) {
  sel_test::DocPtr d = sel_test::make_doc(10, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(2, 2), P(5, 12)));
  const std::uint8_t fill = 0;
  // A cut float is used here because its move has more to do: the hole is filled at the old place
  // and the float becomes an uncut one at the new place.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 0, &fill, 1));
  tessel_vmarray_set_u8(d->float_planes[0], 222);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  const std::vector<std::uint8_t> shown = sel_test::channel(d.get(), 0);
  // Controls no composite can use: the cut float ignores them, an uncut one
  // at the new place cannot be composited.
  d->has_paste_controls = 1;
  // Written directly, since the setter would refuse 300. The move then fails at its composite,
  // after it has started, which is the point from which it has to go back.
  d->paste_controls.opacity = 300;
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_move_float(d.get(), P(6, 50), 0));
  EXPECT_EQ(shown, sel_test::channel(d.get(), 0));
  // Pixels, position and cut flag are checked together; restoring only some of them would leave a
  // float whose record disagrees with the image.
  EXPECT_EQ(P(2, 2), d->float_top_left);
  EXPECT_EQ(1, d->float_cut);
}

TEST(FloatMove, Refusals) {
  sel_test::DocPtr d = doc_with_soft_selection();
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_move_float(d.get(), P(0, 0), 0));  // no float
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  const raster_test::DocumentSnapshot s = raster_test::snapshot(d.get());
  // The column is close to the largest 32-bit value: 2147483632 plus the float's width of 30
  // exceeds 2147483647. The move has to detect this before it touches the document.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_move_float(d.get(), P(0, 0x7FFFFFF0), 0));
  EXPECT_EQ(s, raster_test::snapshot(d.get()));
}

TEST(FloatClear, AFloatOfTheChannelGoesAndWhatWasUnderComesBack) {
  sel_test::DocPtr d = doc_with_soft_selection();
  const std::vector<std::uint8_t> original = sel_test::channel(d.get(), 0);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  tessel_vmarray_set_u8(d->float_planes[0], 1);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_move_float(d.get(), P(12, 60), 0));
  const std::uint8_t v = 77;
  // With an active float on the channel, clearing means discarding the float, so the 77 must not
  // appear anywhere. The float is moved first to show that the pixels come back at its new place
  // as well as at the old one.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_clear_selection(d.get(), 0, &v, 1));
  EXPECT_EQ(original, sel_test::channel(d.get(), 0));
  EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
  EXPECT_EQ(0, d->float_active);
}

TEST(FloatClear, WithoutAFloatFillsTheSelection) {
  sel_test::DocPtr d = sel_test::make_doc(4, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 90), P(3, 100)));
  const std::uint8_t v = 77;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_clear_selection(d.get(), 0, &v, 1));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 100; ++c)
      EXPECT_EQ(r >= 1 && r < 3 && c >= 90 ? 77 : sel_test::pattern(0, r, c), at(d->channel_arrays[0], r, c));
  EXPECT_EQ(1, d->dirty);
  // Without a float the pixels are filled and the selection stays, whereas clearing a float takes
  // the selection with it.
  EXPECT_EQ(1, tessel_image_document_has_selection(d.get()));
}

TEST(FloatFill, WithPasteControlsTheyStaySet) {
  sel_test::DocPtr d = sel_test::make_doc(4, 100);
  for (int c = 0; c < 100; ++c) raster_test::put(d->channel_arrays[0], 1, c, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 0), P(2, 100)));
  TesselPasteControls controls;
  tessel_paste_controls_default(&controls);
  controls.opacity = 50;
  const std::uint8_t v = 200;
  // Null controls are refused here and not taken as a request for the defaults.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_image_document_fill_selection_with_paste_controls(d.get(), 0, &v, 1, nullptr));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_fill_selection_with_paste_controls(d.get(), 0, &v, 1, &controls));
  // Half opacity is a coverage of 128, and 128 of 200 over 100 gives 150, as in
  // FloatBlendBelow.Samples.
  for (int c = 0; c < 100; ++c) EXPECT_EQ(150, at(d->channel_arrays[0], 1, c));
  EXPECT_EQ(1, d->has_paste_controls);
  EXPECT_EQ(50, d->paste_controls.opacity);
  EXPECT_EQ(0, d->float_active);  // the fill's own float is dormant
  // Freeing the float resets its controls, source channel and rectangle too, so a later float does
  // not inherit the 50 percent.
  tessel_image_document_free_float(d.get());
  EXPECT_EQ(0, d->has_paste_controls);
  EXPECT_EQ(0, d->float_source_channel);
  // The two packed corners are combined with OR, so the result is 0 only if both are 0.
  EXPECT_EQ(0u, d->float_top_left | d->float_bottom_right);
}

TEST(FloatFill, RgbCompositeTakesThreeValues) {
  sel_test::DocPtr d = sel_test::make_doc(3, 7, 4, TESSEL_MODE_RGB);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(2, 6)));
  const std::uint8_t rgb[3] = {10, 20, 30};
  // The composite channel needs one value for each of the three colour planes, so a count of 2 is
  // refused.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_fill_selection(d.get(), -1, rgb, 2));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_fill_selection(d.get(), -1, rgb, 3));
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rgb[ch], at(d->channel_arrays[ch], 1, 3));
  // The fourth channel is not part of the colour composite and keeps its pattern.
  EXPECT_EQ(sel_test::pattern(3, 1, 3), at(d->channel_arrays[3], 1, 3));
}

TEST(FloatAlpha, InvertCoversTheDocumentWidthWhateverThePadding) {
  sel_test::DocPtr d = sel_test::make_doc(3, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(0, 0), P(3, 50)));
  // The 1 asks for the inverse: selected columns 0 to 49 become 0 and the rest 255. Rows are 120
  // bytes apart, so the inversion has to follow the 100 columns and not stop early or shift
  // between rows.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_set_float_alpha_from_selection(d.get(), 1));
  ASSERT_NE(nullptr, d->float_alpha);
  EXPECT_EQ(120, d->float_alpha->row_stride);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 100; ++c) EXPECT_EQ(c < 50 ? 0 : 255, at(d->float_alpha, r, c));
  EXPECT_EQ(1, tessel_image_document_has_float_alpha(d.get()));
}

TEST(FloatPaste, UndoAndRedoOfAFloatingPaste) {
  sel_test::DocPtr d = doc_with_soft_selection();
  const std::vector<std::uint8_t> original = sel_test::channel(d.get(), 0);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  tessel_vmarray_set_u8(d->float_planes[0], 9);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  const std::vector<std::uint8_t> pasted = sel_test::channel(d.get(), 0);
  const std::vector<std::uint8_t> selection = sel_test::selection_coverage(d.get());
  // Three rounds show that undo and redo lose nothing: each redo needs the float pixels and the
  // selection that the undo before it has put aside.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(TESSEL_OK, tessel_image_document_undo_floating_paste(d.get()));
    EXPECT_EQ(original, sel_test::channel(d.get(), 0));
    EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
    ASSERT_EQ(TESSEL_OK, tessel_image_document_redo_floating_paste(d.get()));
    EXPECT_EQ(pasted, sel_test::channel(d.get(), 0));
    EXPECT_EQ(selection, sel_test::selection_coverage(d.get()));
  }
  // Dropping the selection makes the paste final: the float data goes but the pasted pixels stay,
  // the opposite of an undo.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_drop_selection(d.get()));
  EXPECT_EQ(0, tessel_image_document_has_float_data(d.get()));
  EXPECT_EQ(pasted, sel_test::channel(d.get(), 0));
}

TEST(FloatState, DeselectKeepsAnOwnedFloatOnly) {
  sel_test::DocPtr d = doc_with_soft_selection();
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  int owner = 0;
  // Only the address of `owner` matters. While it is set, a deselect keeps the float's data, as
  // the command that owns it may still need it for undo or redo.
  d->float_command_owner = &owner;
  tessel_image_document_deselect(d.get());
  EXPECT_EQ(1, tessel_image_document_has_float_data(d.get()));
  EXPECT_EQ(0, tessel_image_document_has_float(d.get()));  // dormant
  EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
  // The dormant float still has its place and mask, so it can be made active again without a new
  // lift.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_float(d.get()));
  EXPECT_EQ(1, tessel_image_document_has_float(d.get()));
  // The release must be given the same pointer that was stored.
  tessel_image_document_release_float_command_owner(d.get(), &owner);  // active and not cut: kept
  EXPECT_EQ(nullptr, d->float_command_owner);
  EXPECT_EQ(1, tessel_image_document_has_float_data(d.get()));
  // The same call as before now frees the float, because no owner is left to keep it for.
  tessel_image_document_deselect(d.get());
  EXPECT_EQ(0, tessel_image_document_has_float_data(d.get()));
  EXPECT_EQ(nullptr, d->float_planes[0]);
}

TEST(FloatState, QueriesAndSwap) {
  sel_test::DocPtr rgb = sel_test::make_doc(4, 4, 4, TESSEL_MODE_RGB);
  // The composite counts three planes although the document has four channels. A single channel
  // counts one, and a channel number out of range or a composite on a multichannel document counts
  // none.
  EXPECT_EQ(3, tessel_image_document_float_plane_count_for_channel(rgb.get(), -1));
  EXPECT_EQ(1, tessel_image_document_float_plane_count_for_channel(rgb.get(), 3));
  EXPECT_EQ(0, tessel_image_document_float_plane_count_for_channel(rgb.get(), 5));
  sel_test::DocPtr grey = sel_test::make_doc(4, 4, 2, TESSEL_MODE_MULTICHANNEL);
  EXPECT_EQ(0, tessel_image_document_float_plane_count_for_channel(grey.get(), -1));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_all(rgb.get()));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(rgb.get(), -1, 1, nullptr, 0));
  EXPECT_EQ(3, tessel_image_document_float_plane_count(rgb.get()));
  // The float was lifted from the composite, so a command on channel 0 alone does not match it,
  // although channel 0 is one of its planes.
  EXPECT_EQ(0, tessel_image_document_float_command_matches_channel(rgb.get(), 0));
  EXPECT_EQ(1, tessel_image_document_float_command_matches_channel(rgb.get(), -1));
  EXPECT_EQ(0, tessel_image_document_float_plane_count(nullptr));

  TesselVMArray* other = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(2, 2, 1, &other));
  // Zero initialisation leaves the other plane pointers null, which the swap takes as planes to
  // leave alone.
  TesselFloatState state{};
  state.cut = 1;
  state.top_left = P(1, 1);
  state.bottom_right = P(3, 3);
  state.planes[1] = other;
  TesselVMArray* was = rgb->float_planes[1];
  // The swap works in both directions: the document takes the cut flag, rectangle and plane from
  // `state`, and `state` receives the old ones. Ownership of the planes moves with the pointers.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_swap_float_state(rgb.get(), &state));
  EXPECT_EQ(other, rgb->float_planes[1]);
  EXPECT_EQ(was, state.planes[1]);
  EXPECT_EQ(nullptr, state.planes[0]);  // null entries are not exchanged
  EXPECT_EQ(1, rgb->float_cut);
  EXPECT_EQ(P(0, 0), state.top_left);
  // A second swap must put things back before anything is freed. Until then `state` holds the
  // document's own plane.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_swap_float_state(rgb.get(), &state));
  EXPECT_EQ(was, rgb->float_planes[1]);
  // After both swaps this is `other` again, which the test made and has to free; the document
  // frees its own planes.
  tessel_vmarray_free(state.planes[1]);
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_swap_float_state(rgb.get(), nullptr));
}

TEST(PasteControls, Validity) {
  TesselPasteControls c;
  tessel_paste_controls_default(&c);
  EXPECT_EQ(1, tessel_paste_controls_are_valid(&c));
  struct Bad {
    const char* what;
    // A plain function pointer is enough, as none of the lambdas below captures anything.
    void (*spoil)(TesselPasteControls&);
  };
  const Bad bad[] = {
      {"negative bound", [](TesselPasteControls& k) { k.under_low[2] = -1; }},
      {"bound 256", [](TesselPasteControls& k) { k.float_high[1] = 256; }},
      {"opacity 101", [](TesselPasteControls& k) { k.opacity = 101; }},
      {"matte 256", [](TesselPasteControls& k) { k.matte = 256; }},
      {"matte -2", [](TesselPasteControls& k) { k.matte = -2; }},
      {"mode 4", [](TesselPasteControls& k) { k.blend_mode = 4; }},
      {"fuzziness 101", [](TesselPasteControls& k) { k.fuzziness = 101; }},
  };
  sel_test::DocPtr d = sel_test::make_doc(1, 1);
  for (const Bad& b : bad) {
    // Each case starts from a fresh copy of the valid defaults, so the one field it spoils is the
    // only reason for the refusal.
    TesselPasteControls k = c;
    b.spoil(k);
    EXPECT_EQ(0, tessel_paste_controls_are_valid(&k)) << b.what;
    EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_set_paste_controls(d.get(), &k)) << b.what;
    // The document is shared by all cases, so a refused set of controls that was stored anyway
    // would show here.
    EXPECT_EQ(0, d->has_paste_controls);
  }
  EXPECT_EQ(0, tessel_paste_controls_are_valid(nullptr));
}

TEST(FloatFill, AnActiveFloatOfTheChannelBecomesTheFill) {
  sel_test::DocPtr d = doc_with_soft_selection();
  const std::vector<std::uint8_t> cover = sel_test::selection_coverage(d.get());
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  // The value 3 is composited before the fill so that it stands in the image. If the fill blended
  // onto that image, the soft column 39 would mix 200 with traces of 3 and not with the pattern.
  tessel_vmarray_set_u8(d->float_planes[0], 3);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  const std::uint8_t v = 200;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_fill_selection(d.get(), 0, &v, 1));
  // The fill replaces the float's pixels; what was under them shows through
  // the soft edge, not the float's old pixels.
  EXPECT_EQ(expected_image(d.get(), cover, 200), sel_test::channel(d.get(), 0));
  // The filled float stays active, unlike the float that a fill makes for itself, which is left
  // dormant.
  EXPECT_EQ(1, tessel_image_document_has_float(d.get()));
}

TEST(FloatSelection, AVisiblePartWithNothingSelectedGivesNoSelection) {
  sel_test::DocPtr d = sel_test::make_doc(10, 100);
  std::vector<std::uint8_t> mask(4 * 20, 255);
  for (int r = 0; r < 4; ++r)
    for (int c = 10; c < 20; ++c) mask[r * 20 + c] = 100;  // the right half is faint
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_mask(d.get(), P(1, 1), P(5, 21), mask.data(), mask.size()));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  // Only the faint half stays inside the document.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_move_float(d.get(), P(1, -10), 0));
  EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
  EXPECT_EQ(0, d->float_active);
  // Only the selection and the active state are lost. The float data must stay, as a later move
  // can bring the fully covered half back.
  EXPECT_EQ(1, tessel_image_document_has_float_data(d.get()));
  // The rectangle starts with values other than zero so that the check below proves it was
  // cleared. An empty result is reported as success with a null mask, not as an error.
  TesselRect rect{1, 1};
  TesselVMArray* m = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection_mask(d.get(), &rect, &m));
  EXPECT_EQ(nullptr, m);
  EXPECT_EQ(0u, rect.top_left | rect.bottom_right);
  // A null document only frees the mask it is handed.
  TesselVMArray* spare = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(2, 2, 1, &spare));
  // The function takes ownership of the mask even when there is no document, so the caller must
  // not free `spare` afterwards.
  tessel_image_document_set_float_selection(nullptr, P(0, 0), P(2, 2), spare);
}

TEST(FloatAllocation, FailuresGiveMinusTwoAndLeaveTheDocument) {
  struct Case {
    const char* what;
    // std::function is needed here, since some of the lambdas capture the fill value or `lift`.
    std::function<void(TesselImageDocument*)> setup;
    std::function<TesselError(TesselImageDocument*)> call;
  };
  const std::uint8_t v = 5;
  auto nothing = [](TesselImageDocument*) {};
  // An ASSERT that fails inside a lambda leaves only the lambda; the test goes on with a document
  // that has no float.
  auto lift = [](TesselImageDocument* d) { ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d, 0, 1, nullptr, 0)); };
  const Case cases[] = {
      {"move half off", lift, [](TesselImageDocument* d) { return tessel_image_document_move_float(d, P(5, 85), 0); }},
      {"fill", nothing, [&](TesselImageDocument* d) { return tessel_image_document_fill_selection(d, 0, &v, 1); }},
      {"clear", nothing, [&](TesselImageDocument* d) { return tessel_image_document_clear_selection(d, 0, &v, 1); }},
      {"float alpha", nothing, [](TesselImageDocument* d) { return tessel_image_document_set_float_alpha_from_selection(d, 1); }},
      {"select the float",
       [&](TesselImageDocument* d) {
         // The float is lifted and its selection then removed, so that selecting the float has to
         // build the selection mask again and therefore allocates.
         lift(d);
         tessel_image_document_clear_selection_preserving_float(d);
       },
       [](TesselImageDocument* d) { return tessel_image_document_select_float(d); }},
      {"redo a floating paste",
       [&](TesselImageDocument* d) {
         // A redo needs an undone paste, so the undo belongs to the setup and runs before
         // allocations begin to fail.
         lift(d);
         ASSERT_EQ(TESSEL_OK, tessel_image_document_undo_floating_paste(d));
       },
       [](TesselImageDocument* d) { return tessel_image_document_redo_floating_paste(d); }},
      {"select inverse", nothing, [](TesselImageDocument* d) { return tessel_image_document_select_inverse(d); }},
      {"alpha channel", nothing, [](TesselImageDocument* d) {
         int32_t index = 0;
         return tessel_image_document_make_alpha_channel_from_selection(d, &index);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets a new document, because the successful run at the end of the loop changes the
    // one it worked on.
    sel_test::DocPtr d = doc_with_soft_selection();
    k.setup(d.get());
    // Taken after the setup, so a lifted float counts as part of what a failed call has to leave
    // unchanged.
    const sel_test::Content before = sel_test::content(d.get());
    const int made = raster_test::for_each_allocation_failure(
        [&] { return k.call(d.get()); },
        [&](int n) { EXPECT_EQ(before, sel_test::content(d.get())) << "allocation " << n; });
    // A call that made no allocation would pass the comparison without testing anything, so at
    // least one is required.
    EXPECT_GT(made, 0);
  }
}
