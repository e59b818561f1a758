// Feather and Border: the selection blurred or replaced by a soft band along
// its edge, directly and as a command. Built only where the filters they
// use are part of the tree.
#include <gtest/gtest.h>

#include "raster/selection/feather.h"


#include "raster/selection/float_state.h"
#include "raster/selection/selection_commands.h"
#include "raster/selection/selection_mask_command.h"
#include "tests/raster/selection_test_support.h"

using namespace sel_test;

namespace {

// The selection as document coverage.
std::vector<std::uint8_t> selected(const TesselImageDocument* d) {
  // This function owns the plane, so its bytes are copied into a vector before it is freed. The
  // checks use EXPECT because ASSERT can only return from a function without a result.
  TesselVMArray* plane = nullptr;
  EXPECT_EQ(TESSEL_OK, tessel_vmarray_create(d->rows, d->cols, 1, &plane));
  EXPECT_EQ(TESSEL_OK, tessel_image_document_copy_alpha_channel(d, plane));
  std::vector<std::uint8_t> out = raster_test::plane_bytes(plane);
  tessel_vmarray_free(plane);
  return out;
}

TEST(Border, WidthOneIsAFrameWithSoftRings) {
  DocPtr d = make_doc(12, 12);
  // The bottom right corner is exclusive: the selection covers rows and columns 3 to 8, which is
  // why the frame checks below use 3 and 8.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(3, 3), P(9, 9)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_fringe(d.get(), 1));
  const std::vector<std::uint8_t> cov = selected(d.get());
  // Coverage is a flat array of rows, so the factor is the column count of the document, 12 here.
  auto at = [&](int r, int c) { return cov[static_cast<std::size_t>(r) * 12 + c]; };
  // The old edge pixels (rows/columns 3 and 8) are the frame.
  EXPECT_EQ(255, at(3, 5));
  EXPECT_EQ(255, at(8, 8));
  EXPECT_EQ(255, at(5, 3));
  // One ring of 127 on each side of it, nothing further.
  EXPECT_EQ(127, at(2, 5));
  EXPECT_EQ(127, at(4, 5));
  EXPECT_EQ(127, at(5, 9));
  // Row 1 is two pixels outside the old edge and row 5 two pixels inside it. The old interior is
  // therefore dropped: the band replaces the selection and is not added to it.
  EXPECT_EQ(0, at(1, 5));
  EXPECT_EQ(0, at(5, 5));
}

TEST(Border, WidthTwoAndTen) {
  DocPtr d = make_doc(30, 30);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(5, 5), P(25, 25)));
  // An even width cannot be centred on one row of pixels. The full band takes one row on each side
  // of the boundary, rows 4 and 5, and the half-covered rows 3 and 6 lie around them.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_fringe(d.get(), 2));
  std::vector<std::uint8_t> cov = selected(d.get());
  auto at = [&](int r, int c) { return cov[static_cast<std::size_t>(r) * 30 + c]; };
  EXPECT_EQ(255, at(5, 15));   // one pixel inside
  EXPECT_EQ(255, at(4, 15));   // one pixel outside
  EXPECT_EQ(127, at(6, 15));
  EXPECT_EQ(127, at(3, 15));

  DocPtr e = make_doc(40, 40);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(e.get(), P(10, 10), P(30, 30)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_fringe(e.get(), 10));
  // The first lambda holds cov by reference and would now read these bytes with the wrong row
  // length, so the wider document gets a lambda of its own.
  cov = selected(e.get());
  auto at2 = [&](int r, int c) { return cov[static_cast<std::size_t>(r) * 40 + c]; };
  // Coverage falls by 26 for each row going inwards from the first selected row. Column 20 is the
  // middle of the selection, so the left and right edges do not add to the values.
  const int falls[] = {255, 229, 203, 177, 151, 125};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(falls[k], at2(10 + k, 20)) << k;
}

TEST(Border, WholeDocumentSelectsNothing) {
  // A selection that covers the whole document has no edge inside it, so there is no band to make.
  // The call fails and must leave every byte as it was, for odd and even widths alike.
  for (int width : {1, 2, 5}) {
    DocPtr d = make_doc(8, 8);
    ASSERT_EQ(TESSEL_OK, tessel_image_document_select_all(d.get()));
    const auto before = raster_test::snapshot(d.get());
    EXPECT_EQ(-1, tessel_image_document_select_fringe(d.get(), width)) << width;
    EXPECT_EQ(before, raster_test::snapshot(d.get()));
  }
  // The selection is an ordinary one here, so the two failures can only come from the arguments: a
  // width of 0 and a negative radius.
  DocPtr d = make_doc(8, 8);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(2, 2), P(5, 5)));
  EXPECT_EQ(-1, tessel_image_document_select_fringe(d.get(), 0));
  EXPECT_EQ(-1, tessel_image_document_feather_selection(d.get(), -1));
}

TEST(Feather, RadiusZeroTrimsToTheInnerBounds) {
  DocPtr d = make_doc(10, 10);
  const std::vector<std::uint8_t> cov = box_coverage(d.get(), 3, 4, 6, 7);
  // The selected rectangle is left larger than the box in the mask on purpose. Without that gap
  // there would be nothing for radius 0 to trim.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(9, 9)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_update_selection_mask(d.get(), cov.data(), cov.size(), 3));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_feather_selection(d.get(), 0));
  // The rectangle shrinks from (1, 1)-(9, 9) to the box that has coverage, (3, 4)-(6, 7), while
  // the coverage itself stays the same byte for byte.
  const TesselRect r = tessel_image_document_selection_rect(d.get());
  EXPECT_EQ(P(3, 4), r.top_left);
  EXPECT_EQ(P(6, 7), r.bottom_right);
  EXPECT_EQ(cov, selected(d.get()));
}

TEST(Feather, BlursAndRefusesAVanishingSelection) {
  DocPtr d = make_doc(40, 40);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(10, 10), P(30, 30)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_feather_selection(d.get(), 40));
  const std::vector<std::uint8_t> cov = selected(d.get());
  // The centre stays almost fully selected, while the first selected column becomes partly
  // covered. The limits are loose so that the test does not depend on the exact blur.
  EXPECT_GE(cov[20 * 40 + 20], 250);
  EXPECT_GT(cov[20 * 40 + 10], 0);
  EXPECT_LT(cov[20 * 40 + 10], 255);

  DocPtr e = make_doc(40, 40);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(e.get(), P(20, 20), P(21, 21)));
  const auto before = raster_test::snapshot(e.get());
  // One selected pixel spread over so large a radius leaves no coverage. The call reports failure
  // and keeps the old selection, where success would have left an empty one.
  EXPECT_EQ(-1, tessel_image_document_feather_selection(e.get(), 2000));
  EXPECT_EQ(before, raster_test::snapshot(e.get()));
}

TEST(Feather, CommandUndoes) {
  DocPtr d = make_doc(20, 20);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(5, 5), P(15, 15)));
  const std::vector<std::uint8_t> before = selected(d.get());
  TesselSelectionMaskCommand* cmd = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_select_fringe_command(d.get(), 3, &cmd));
  ASSERT_NE(nullptr, cmd);
  const std::vector<std::uint8_t> after = selected(d.get());
  // Without this check, undo and redo would pass even if the command had changed nothing.
  EXPECT_NE(before, after);
  EXPECT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd));
  EXPECT_EQ(before, selected(d.get()));
  EXPECT_EQ(TESSEL_OK, tessel_selection_mask_command_redo(cmd));
  EXPECT_EQ(after, selected(d.get()));
  // The caller owns the command and frees it while the document it was made from is still alive.
  tessel_selection_mask_command_free(cmd);
  // At this point cmd still holds the freed address. A failing call has to clear it, so that a
  // caller that frees its pointer after an error does not free it twice.
  EXPECT_EQ(-1, tessel_image_document_perform_feather_selection_command(nullptr, 3, &cmd));
  EXPECT_EQ(nullptr, cmd);
}

}  // namespace
