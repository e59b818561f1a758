// Selection commands: rectangles, masks, moving and copying the selection,
// combining a coverage in the four modes, select inverse and alpha channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/selection_test_support.h"

using raster_test::at;
using sel_test::P;

// Tells an empty rectangle, which is a valid way to deselect, from rectangles that are refused
// because they leave the document or run backwards.
TEST(SelectRect, EmptyRectangleLeavesNoSelection) {
  sel_test::DocPtr d = sel_test::make_doc(5, 100);
  // There has to be a selection first; on a new document the later has_selection check would pass
  // even if the empty rectangle did nothing.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(3, 4)));
  // Top and bottom are both 2, so the rectangle has zero rows although it spans seven columns.
  // That returns OK and drops the selection made just before.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(2, 2), P(2, 9)));
  EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
  // Bottom is exclusive and may equal the row count, 5 here, so 6 is one row too far.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_select_rect(d.get(), P(0, 0), P(6, 1)));
  // Bottom 1 lies above top 2. Such an inverted rectangle is an error and is not treated as an
  // empty one.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_select_rect(d.get(), P(2, 2), P(1, 5)));
}

// The caller's mask is packed, 100 bytes a row, while the plane keeps its rows further apart. The
// copy in and the copy out both have to step the two sides separately.
TEST(SelectMask, CopiesRowByRowIntoPaddedRows) {
  sel_test::DocPtr d = sel_test::make_doc(4, 100);
  std::vector<std::uint8_t> bytes(2 * 100);
  // The value wraps at 256, so the two rows differ: row 0 starts with 0 and row 1, at i = 100,
  // with 300 - 256 = 44. A row copied to the wrong place therefore shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3);
  // Rows 1..2 by 100 columns need exactly 200 bytes; 199 is refused before any mask is stored.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_image_document_select_mask(d.get(), P(1, 0), P(3, 100), bytes.data(), bytes.size() - 1));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_mask(d.get(), P(1, 0), P(3, 100), bytes.data(), bytes.size()));
  ASSERT_NE(nullptr, d->selection_mask);
  // Row 1 starts at byte 120 of the plane but at byte 100 of the source. One block copy of 200
  // bytes would put the last 20 bytes of the first row's stride and all of row 1 out of place.
  EXPECT_EQ(120, d->selection_mask->row_stride);
  EXPECT_EQ(bytes, raster_test::plane_bytes(d->selection_mask));
  std::vector<std::uint8_t> back(bytes.size());
  // Ten bytes cannot hold the 200 byte mask, so the size passed for the output buffer is checked
  // too.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_copy_selection_mask(d.get(), back.data(), 10));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_copy_selection_mask(d.get(), back.data(), back.size()));
  EXPECT_EQ(bytes, back);
}

// A move changes the position of the selection and must keep its height and width. It also needs
// an existing selection and a target inside the document.
TEST(MoveSelection, SameSizeOnly) {
  sel_test::DocPtr d = sel_test::make_doc(10, 10);
  // Nothing is selected yet, so there is nothing to move, although the target itself would fit.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_move_selection(d.get(), P(0, 0), P(2, 2)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(3, 3)));
  // The selection is 2 x 2 and this target is 3 x 2.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_move_selection(d.get(), P(0, 0), P(3, 2)));
  // The size is right this time, but bottom and right are 11 in a 10 x 10 document.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_move_selection(d.get(), P(9, 9), P(11, 11)));
  // Bottom and right are exclusive, so 10 is the last valid value and the selection covers rows
  // and columns 8 and 9.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_move_selection(d.get(), P(8, 8), P(10, 10)));
  EXPECT_EQ(P(8, 8), d->selection_top_left);
}

namespace {

// One row of the mode table: the starting selection, the box to combine with it, and the coverage
// expected at chosen document positions. The box includes top and left and excludes bottom and
// right.
struct CombineCase {
  const char* name;
  bool select_first;       // start from a soft 10..20 x 10..60 selection
  std::int32_t mode;
  std::int32_t top, left, bottom, right;  // the new coverage (255)
  int expected_rc;
  // Expected coverage at a few probes: (row, col, value).
  std::vector<std::array<int, 3>> probes;
};

// Builds the 30 x 100 starting document. It uses EXPECT because the ASSERT macros return without a
// value and so cannot be used in a function that returns one.
sel_test::DocPtr combine_doc(bool select_first) {
  sel_test::DocPtr d = sel_test::make_doc(30, 100);
  if (select_first) {
    std::vector<std::uint8_t> mask(10 * 50, 255);
    // Mask column 49 is document column 10 + 49 = 59. Its value 90 marks the soft edge that the
    // probes at column 59 look for.
    for (int r = 0; r < 10; ++r) mask[r * 50 + 49] = 90;
    EXPECT_EQ(TESSEL_OK, tessel_image_document_select_mask(d.get(), P(10, 10), P(20, 60), mask.data(), mask.size()));
  }
  return d;
}

}  // namespace

// Runs each case on a new document, so no case depends on the selection left by another one.
TEST(UpdateSelectionMask, FourModes) {
  // Subtracting rows 0..14, columns 0..29 clears (12, 12) but leaves (17, 12) below it, (12, 40)
  // beside it and the soft 90 at column 59. Intersecting with the same box keeps just the overlap,
  // rows 10..14 and columns 10..29. Without a selection to combine with, each mode acts as a
  // replace. The last two cases end with nothing selected and still return success.
  const CombineCase cases[] = {
      {"replace", true, TESSEL_SELECTION_REPLACE, 0, 0, 5, 5, 0, {{0, 0, 255}, {15, 15, 0}}},
      {"add", true, TESSEL_SELECTION_ADD, 0, 0, 5, 5, 0, {{0, 0, 255}, {15, 15, 255}, {15, 59, 90}}},
      {"subtract", true, TESSEL_SELECTION_SUBTRACT, 0, 0, 15, 30, 0, {{12, 12, 0}, {17, 12, 255}, {12, 40, 255}, {12, 59, 90}}},
      {"intersect", true, TESSEL_SELECTION_INTERSECT, 0, 0, 15, 30, 0, {{12, 12, 255}, {17, 12, 0}, {12, 40, 0}}},
      {"add without a selection replaces", false, TESSEL_SELECTION_ADD, 2, 2, 4, 4, 0, {{3, 3, 255}, {15, 15, 0}}},
      {"subtract without a selection replaces", false, TESSEL_SELECTION_SUBTRACT, 2, 2, 4, 4, 0, {{3, 3, 255}}},
      {"intersect without a selection replaces", false, TESSEL_SELECTION_INTERSECT, 2, 2, 4, 4, 0, {{3, 3, 255}}},
      {"covering subtract deselects", true, TESSEL_SELECTION_SUBTRACT, 0, 0, 30, 100, 0, {{15, 15, 0}}},
      {"intersect missing everything deselects", true, TESSEL_SELECTION_INTERSECT, 25, 70, 30, 100, 0, {{15, 15, 0}}},
  };
  for (const CombineCase& k : cases) {
    SCOPED_TRACE(k.name);
    sel_test::DocPtr d = combine_doc(k.select_first);
    // The coverage passed in is as large as the document, one byte per pixel, and not just as
    // large as the box.
    const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), k.top, k.left, k.bottom, k.right);
    EXPECT_EQ(k.expected_rc, tessel_image_document_update_selection_mask(d.get(), cover.data(), cover.size(), k.mode));
    const std::vector<std::uint8_t> sel = sel_test::selection_coverage(d.get());
    // Coverage is indexed by document position with 100 columns a row, so probe (15, 59) reads
    // byte 1559.
    for (const auto& p : k.probes) EXPECT_EQ(p[2], sel[p[0] * 100 + p[1]]) << "at " << p[0] << "," << p[1];
    // Changing the selection leaves the pixels alone, so the document must not be marked as
    // changed.
    EXPECT_EQ(0, d->dirty);
  }
}

// A selection without a mask has to count as coverage 255 when something is added to it, and its
// bounds have to grow to enclose both parts.
TEST(UpdateSelectionMask, AddToARectangleFillsIt) {
  sel_test::DocPtr d = sel_test::make_doc(10, 10);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(0, 0), P(2, 2)));
  const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 1, 1, 3, 3, 200);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_update_selection_mask(d.get(), cover.data(), cover.size(), TESSEL_SELECTION_ADD));
  const std::vector<std::uint8_t> sel = sel_test::selection_coverage(d.get());
  // Both parts cover (1, 1), with 255 and 200. The result stays 255: it is neither lowered to the
  // new value nor wrapped past the top of a byte.
  EXPECT_EQ(255, sel[1 * 10 + 1]);
  // Only the added box covers (2, 2), so its 200 is kept as it came.
  EXPECT_EQ(200, sel[2 * 10 + 2]);
  EXPECT_EQ(P(0, 0), d->selection_top_left);
  EXPECT_EQ(P(3, 3), d->selection_bottom_right);
}

// A replace that would select nothing is an error, unlike a subtract or an intersect that ends
// with nothing, which deselects. The single comparison at the end covers the four refused calls.
TEST(UpdateSelectionMask, ReplaceByNothingFailsAndKeepsTheSelection) {
  sel_test::DocPtr d = combine_doc(true);
  const raster_test::DocumentSnapshot s = raster_test::snapshot(d.get());
  const std::vector<std::uint8_t> zero(30 * 100, 0);
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_image_document_update_selection_mask(d.get(), zero.data(), zero.size(), TESSEL_SELECTION_REPLACE));
  // Below 128 everywhere selects nothing either.
  const std::vector<std::uint8_t> faint(30 * 100, 127);
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_image_document_update_selection_mask(d.get(), faint.data(), faint.size(), TESSEL_SELECTION_ADD - 1));
  // The document needs 30 * 100 = 3000 bytes, and 2999 are offered.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_image_document_update_selection_mask(d.get(), zero.data(), zero.size() - 1, TESSEL_SELECTION_ADD));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_image_document_update_selection_mask(d.get(), zero.data(), zero.size(), 4));
  EXPECT_EQ(s, raster_test::snapshot(d.get()));
}

// The result is stored as a bare rectangle when each byte inside its bounds is 255, and as a mask
// as soon as one differs.
TEST(UpdateSelectionMask, AllFullGivesARectangleAndOneSoftByteAMask) {
  sel_test::DocPtr d = sel_test::make_doc(8, 100);
  std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 2, 3, 5, 97);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_update_selection_mask(d.get(), cover.data(), cover.size(), 0));
  EXPECT_EQ(nullptr, d->selection_mask);
  EXPECT_EQ(P(2, 3), d->selection_top_left);
  EXPECT_EQ(P(5, 97), d->selection_bottom_right);
  // The limit of 128 decides whether anything is selected at all; it does not erase weaker bytes.
  // This 127 is stored as it is, and document position (3, 50) becomes (3 - 2, 50 - 3) = (1, 47)
  // in the mask.
  cover[3 * 100 + 50] = 127;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_update_selection_mask(d.get(), cover.data(), cover.size(), 0));
  ASSERT_NE(nullptr, d->selection_mask);
  EXPECT_EQ(127, at(d->selection_mask, 1, 47));
}

// The snapshot is taken once, before the first run, so each failed run has to leave the original
// state for the next one to start from.
TEST(UpdateSelectionMask, AllocationFailuresKeepTheSelection) {
  sel_test::DocPtr d = combine_doc(true);
  const raster_test::DocumentSnapshot s = raster_test::snapshot(d.get());
  // The box overlaps the soft selection without covering its 90 column, so the combined selection
  // still needs a mask.
  const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 0, 0, 15, 30);
  raster_test::for_each_allocation_failure(
      // Only the last run succeeds, so no run needs undoing.
      [&] {
        return tessel_image_document_update_selection_mask(d.get(), cover.data(), cover.size(), TESSEL_SELECTION_ADD);
      },
      [&](int n) { EXPECT_EQ(s, raster_test::snapshot(d.get())) << "allocation " << n; });
}

// With no selection the inverse is the whole document. With everything selected the inverse would
// be empty, which is refused and leaves the selection in place.
TEST(SelectInverse, OfEverythingFailsOfNothingSelectsAll) {
  sel_test::DocPtr d = sel_test::make_doc(6, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_inverse(d.get()));
  EXPECT_EQ(P(0, 0), d->selection_top_left);
  EXPECT_EQ(P(6, 100), d->selection_bottom_right);
  EXPECT_EQ(nullptr, d->selection_mask);
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_select_inverse(d.get()));
  EXPECT_EQ(P(6, 100), d->selection_bottom_right);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(0, 0), P(6, 40)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_inverse(d.get()));
  // The left 40 columns were selected, so columns 40..99 remain. They are fully covered and need
  // no mask.
  EXPECT_EQ(P(0, 40), d->selection_top_left);
  EXPECT_EQ(nullptr, d->selection_mask);
}

// Making a channel uses up the selection, and selecting that channel brings back the same bounds.
// The rest covers the documents and channels for which this is refused.
TEST(AlphaChannels, MakeFromTheSelectionAndSelectBack) {
  sel_test::DocPtr d = sel_test::make_doc(4, 100);
  // Starts at a value that no call here returns, so the -1 written on failure can be seen.
  int32_t index = 7;
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_make_alpha_channel_from_selection(d.get(), &index));
  EXPECT_EQ(-1, index);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 20), P(3, 30)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_make_alpha_channel_from_selection(d.get(), &index));
  // The new channel goes after the existing one, and the one-channel document becomes a
  // multichannel one.
  EXPECT_EQ(1, index);
  EXPECT_EQ(2, d->channels);
  EXPECT_EQ(TESSEL_MODE_MULTICHANNEL, d->mode);
  EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
  EXPECT_EQ(255, at(d->channel_arrays[1], 1, 20));
  EXPECT_EQ(0, at(d->channel_arrays[1], 0, 20));
  // Channel 0 holds the picture itself and cannot be loaded as a selection.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_select_alpha_channel(d.get(), 0));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_alpha_channel(d.get(), 1));
  EXPECT_EQ(P(1, 20), d->selection_top_left);
  EXPECT_EQ(P(3, 30), d->selection_bottom_right);

  sel_test::DocPtr full = sel_test::make_doc(2, 2, 16, TESSEL_MODE_MULTICHANNEL);
  // Something is selected in this document and in the indexed one below, so the refusals come from
  // the 16 existing channels and from the mode, not from a missing selection.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_all(full.get()));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_make_alpha_channel_from_selection(full.get(), &index));
  EXPECT_EQ(-1, index);
  sel_test::DocPtr indexed = sel_test::make_doc(2, 2, 1, TESSEL_MODE_INDEXED);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_all(indexed.get()));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_make_alpha_channel_from_selection(indexed.get(), &index));

  sel_test::DocPtr rgb = sel_test::make_doc(2, 2, 4, TESSEL_MODE_RGB);
  // Channels 0..2 are the colours of an RGB document, so 3 is the first alpha channel; 4 is past
  // the last channel.
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_select_alpha_channel(rgb.get(), ch)) << ch;
  EXPECT_EQ(TESSEL_OK, tessel_image_document_select_alpha_channel(rgb.get(), 3));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_image_document_select_alpha_channel(rgb.get(), 4));
}

TEST(SelectionBytes, CopyDocumentMaskAndInset) {
  sel_test::DocPtr d = sel_test::make_doc(3, 100);
  std::uint8_t* bytes = nullptr;
  std::uint64_t size = 0;
  ASSERT_EQ(TESSEL_OK, tessel_selection_edges_copy_document_mask_bytes(d.get(), d->channel_arrays[0], &bytes, &size));
  // The bytes come back packed: 3 rows of 100, without the padding of the plane.
  EXPECT_EQ(300u, size);
  EXPECT_EQ(sel_test::channel(d.get(), 0), std::vector<std::uint8_t>(bytes, bytes + size));
  // The buffer belongs to the caller and goes back through the library's own free, after the
  // comparison has read it.
  tessel_free_bytes(bytes);
  // The first amount applies to rows and the second to columns, and a negative one grows the
  // rectangle. Rows 2..10 shrink to 3..9 while columns 2..10 grow to 1..11.
  const TesselRect r = tessel_selection_edges_rect_inset(P(2, 2), P(10, 10), 1, -1);
  EXPECT_EQ(P(3, 1), r.top_left);
  EXPECT_EQ(P(9, 11), r.bottom_right);
}

// Calls each command with one bad argument on a document that has a soft mask and a float, so
// there is plenty of state that a half-done command could disturb.
TEST(SelectionRefusals, BadInputLeavesTheDocumentByteIdentical) {
  sel_test::DocPtr d = sel_test::make_doc(8, 100, 2, TESSEL_MODE_MULTICHANNEL);
  std::vector<std::uint8_t> mask(4 * 30, 200);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_mask(d.get(), P(1, 1), P(5, 31), mask.data(), mask.size()));
  // Lifting with the pixels kept needs no fill values. The float gives the write-back and trim
  // cases something to act on.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 1, 1, nullptr, 0));
  // One column narrower than the document, for the cases that must compare a plane's size with it.
  TesselVMArray* narrow = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(8, 99, 1, &narrow));
  const std::vector<std::uint8_t> cover(800, 255);
  const std::uint8_t v = 1;
  // The calls capture by reference, so the mask, the values and the narrow plane must outlive the
  // loop that runs them.
  struct Case {
    const char* what;
    std::function<TesselError()> call;
  };
  TesselImageDocument* doc = d.get();
  const Case cases[] = {
      {"lift from a missing channel", [&] { return tessel_image_document_float_selection(doc, 2, 1, nullptr, 0); }},
      {"lift without fill values", [&] { return tessel_image_document_float_selection(doc, 0, 0, nullptr, 1); }},
      {"write-back direction 2", [&] { return tessel_image_document_copy_float_below(doc, 2); }},
      {"fill with no values", [&] { return tessel_image_document_fill_selection(doc, 0, &v, 0); }},
      {"fill the composite of a multichannel document", [&] { return tessel_image_document_fill_selection(doc, -1, &v, 3); }},
      {"clear with null values", [&] { return tessel_image_document_clear_selection(doc, 1, nullptr, 1); }},
      {"select outside", [&] { return tessel_image_document_select_rect(doc, P(0, 0), P(9, 9)); }},
      {"select an empty mask", [&] { return tessel_image_document_select_mask(doc, P(1, 1), P(1, 5), mask.data(), 0); }},
      {"move the selection to another size", [&] { return tessel_image_document_move_selection(doc, P(0, 0), P(4, 29)); }},
      {"commit a plane of the wrong width", [&] { return tessel_image_document_commit_alpha_selection(doc, narrow, P(0, 0), P(8, 99)); }},
      {"update in a missing channel", [&] {
         // The 800 bytes match 8 x 100 and mode 0 is valid, which leaves channel 5 of a
         // two-channel document as the reason to refuse.
         return tessel_image_document_update_selection_mask_in_channel_with_options(doc, cover.data(), 800, 0, 5, 0);
       }},
      {"trim with a narrow plane", [&] { return tessel_image_document_trim_floating_selection(doc, narrow, P(0, 0), P(1, 1), 0); }},
      {"select a colour channel", [&] { return tessel_image_document_select_alpha_channel(doc, 0); }},
      {"select a missing channel", [&] { return tessel_image_document_select_alpha_channel(doc, 2); }},
      {"set invalid paste controls", [&] {
         // Starts from the defaults, so the opacity is the one bad field.
         TesselPasteControls c;
         tessel_paste_controls_default(&c);
         c.opacity = -1;
         return tessel_image_document_set_paste_controls(doc, &c);
       }},
  };
  const raster_test::DocumentSnapshot s = raster_test::snapshot(doc);
  for (const Case& k : cases) {
    EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, k.call()) << k.what;
    // Compared after each call, so a change is reported with the case that made it.
    EXPECT_EQ(s, raster_test::snapshot(doc)) << k.what;
  }
  tessel_vmarray_free(narrow);
}
