// Defringe: label planes of a selection and of a float, the colour passes,
// and the document forms with their refusals.
#include <gtest/gtest.h>

#include "raster/selection/defringe.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/selection_test_support.h"

using namespace sel_test;
using raster_test::at;
using raster_test::snapshot;

namespace {

// The selection covers rows 1 to 6 and columns 1 to 7. A width of 1 takes one pixel off each side,
// leaving rows 2 to 5 and columns 2 to 6 labelled 255. The caller frees the label plane.
TEST(DefringeMask, LabelsTheInterior) {
  DocPtr d = make_doc(8, 9);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(7, 8)));
  TesselVMArray* labels = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_defringe_selection_mask(d.get(), 1, &labels));
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 9; ++c) {
      const bool interior = r >= 2 && r <= 5 && c >= 2 && c <= 6;
      EXPECT_EQ(interior ? 255 : 0, at(labels, r, c)) << r << "," << c;
    }
  }
  tessel_vmarray_free(labels);
  // The pointer still holds the freed plane here. The refused call has to reset it to null,
  // otherwise a later cleanup would free it again.
  EXPECT_EQ(-1, tessel_defringe_selection_mask(d.get(), 65, &labels));
  EXPECT_EQ(nullptr, labels);
}

TEST(DefringeSelection, WidthZeroChangesOnlyUnselectedPixels) {
  DocPtr d = make_doc(8, 9, 3, TESSEL_MODE_RGB);
  // A rectangle with its corner (2, 2) taken out. That notch gives an unselected pixel with
  // selected neighbours on two sides.
  const std::vector<std::uint8_t> cov = coverage(d.get(), [](int r, int c) -> std::uint8_t {
    return (r >= 2 && r < 6 && c >= 2 && c < 7 && !(r == 2 && c == 2)) ? 255 : 0;
  });
  ASSERT_EQ(TESSEL_OK, tessel_image_document_update_selection_mask(d.get(), cov.data(), cov.size(), 0));
  // Built from the same pattern instead of being copied, so it holds the values from before the
  // call.
  DocPtr before = make_doc(8, 9, 3, TESSEL_MODE_RGB);
  // Cleared so that the flag seen afterwards can only come from the defringe itself.
  d->dirty = 0;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_defringe_selection(d.get(), 0));
  EXPECT_EQ(1, d->dirty);
  int changed = 0;
  for (int ch = 0; ch < 3; ++ch) {
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 9; ++c) {
        // Coverage counts as selected from 128 up. With width 0 there is no edge band, so every
        // selected pixel is a colour source and must keep its value.
        const bool selected = cov[static_cast<std::size_t>(r) * 9 + c] >= 128;
        const std::uint8_t was = at(before->channel_arrays[ch], r, c), now = at(d->channel_arrays[ch], r, c);
        if (selected) {
          EXPECT_EQ(was, now) << ch << " " << r << "," << c;
        }
        if (was != now) ++changed;
      }
    }
  }
  // Without this the test would also pass if the call did nothing.
  EXPECT_GT(changed, 0);
  // The corner outside the selection takes its nearest interior colour, the
  // same source pixel in every channel.
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(pattern(ch, 2, 3), at(d->channel_arrays[ch], 2, 2)) << ch;
}

// The selection spans rows and columns 1 to 7. With width 1 the outermost ring is the band: (1, 4)
// copies (2, 4) just below, (4, 7) copies (4, 6) to its left, and the corner (1, 1) copies the
// diagonal neighbour (2, 2).
TEST(DefringeSelection, EdgeBandTakesInteriorColours) {
  DocPtr d = make_doc(9, 9);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(8, 8)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_defringe_selection_in_channel(d.get(), 1, 0));
  // Interior rows 2..6, columns 2..6 keep their values; the band copies them.
  EXPECT_EQ(pattern(0, 4, 4), at(d->channel_arrays[0], 4, 4));
  EXPECT_EQ(pattern(0, 2, 4), at(d->channel_arrays[0], 1, 4));
  EXPECT_EQ(pattern(0, 4, 6), at(d->channel_arrays[0], 4, 7));
  EXPECT_EQ(pattern(0, 2, 2), at(d->channel_arrays[0], 1, 1));
}

TEST(DefringeSelection, RefusalsLeaveTheDocument) {
  DocPtr d = make_doc(8, 9, 3, TESSEL_MODE_RGB);
  // Only rows 2 and 3 are selected. A width of 1 takes one row from each side, nothing remains as
  // a colour source, and the call has to refuse.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(2, 1), P(4, 8)));  // two rows thin
  const auto before = snapshot(d.get());
  EXPECT_EQ(-1, tessel_image_document_defringe_selection(d.get(), 1));
  EXPECT_EQ(-1, tessel_image_document_defringe_selection(d.get(), 65));
  EXPECT_EQ(-1, tessel_image_document_defringe_selection(d.get(), -1));
  EXPECT_EQ(-1, tessel_image_document_defringe_selection_in_channel(d.get(), 0, 3));
  EXPECT_EQ(before, snapshot(d.get()));
  // The same thin selection works with width 0, since then both rows count as interior.
  EXPECT_EQ(TESSEL_OK, tessel_image_document_defringe_selection(d.get(), 0));
  DocPtr none = make_doc(4, 4);
  EXPECT_EQ(-1, tessel_image_document_defringe_selection(none.get(), 1));
}

TEST(DefringeData, Refusals) {
  TesselVMArray* labels = raster_test::random_plane(4, 4, 1);
  TesselVMArray* p = raster_test::random_plane(4, 4, 2);
  TesselVMArray* q = raster_test::random_plane(4, 5, 3);
  // All labels are zero, so there is no pixel to take a colour from.
  tessel_vmarray_set_u8(labels, 0);
  EXPECT_EQ(-1, tessel_defringe_data(labels, p, nullptr, nullptr));  // no interior
  raster_test::put(labels, 1, 1, 255);
  // Planes come either alone or as a set of three; two are refused. The next two calls fail on
  // size, since q has five columns and the labels four.
  EXPECT_EQ(-1, tessel_defringe_data(labels, p, p, nullptr));
  EXPECT_EQ(-1, tessel_defringe_data(labels, p, q, p));
  EXPECT_EQ(-1, tessel_defringe_data(labels, q, nullptr, nullptr));
  // Read before the call because the plane is changed in place. With a single interior pixel, that
  // pixel is the nearest source for all 16 positions, so its value must fill the plane.
  const std::uint8_t v = at(p, 1, 1);
  EXPECT_EQ(TESSEL_OK, tessel_defringe_data(labels, p, nullptr, nullptr));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(v, at(p, r, c));
  tessel_vmarray_free(labels);
  tessel_vmarray_free(p);
  tessel_vmarray_free(q);
}

// The float is 6 by 6 and its pixel (0, 0) lies at (2, 2) in the document. No pixels exist beyond
// its edge, so the edge must count as outside; otherwise the ring would be taken for interior and
// stay as it is.
TEST(DefringeFloat, TheFloatBorderCountsAsOutside) {
  DocPtr d = make_doc(10, 10);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(2, 2), P(8, 8)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  ASSERT_TRUE(d->float_active);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_defringe_float(d.get(), 1));
  // The float's edge ring takes the colours of its interior (rows/cols 3..6).
  EXPECT_EQ(pattern(0, 3, 3), at(d->float_planes[0], 0, 0));
  EXPECT_EQ(pattern(0, 4, 4), at(d->float_planes[0], 2, 2));
  // The document's own channel must show the new colour as well, so changing the float planes
  // alone is not enough.
  EXPECT_EQ(pattern(0, 3, 3), at(d->channel_arrays[0], 2, 2));
  EXPECT_TRUE(tessel_image_document_has_selection(d.get()));
  DocPtr plain = make_doc(4, 4);
  // Without an active float the call is refused.
  EXPECT_EQ(-1, tessel_image_document_defringe_float(plain.get(), 1));
}

}  // namespace
