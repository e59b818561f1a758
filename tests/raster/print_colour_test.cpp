// Transfer functions with their 8BTF files, and trap.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>

#include "raster/colour/transfer.h"
#include "raster/colour/trap.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace print_colour_test {

using raster_test::at;
using raster_test::put;
using raster_test::snapshot;

// A spec gives five points in percent, and the solver turns them into 21 samples in tenths of a
// percent, so point i lands on sample 5 * i: the 15 at point 1 becomes 150 at s[5]. A point of -1
// is unset and is filled in from its neighbours. With only the ends set, the samples rise by 50
// each.
TEST(TransferSpec, DefaultCurveAndStraightLine) {
  std::int32_t s[21];
  const TesselTransferSpec def{{0, 15, 32, 55, 100}};
  ASSERT_EQ(tessel_transfer_spec_solve(&def, s, 21), TESSEL_OK);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[5], 150);
  EXPECT_EQ(s[10], 320);
  EXPECT_EQ(s[15], 550);
  EXPECT_EQ(s[20], 1000);
  for (int i = 1; i < 21; ++i) EXPECT_GE(s[i], s[i - 1]);
  const TesselTransferSpec line{{0, -1, -1, -1, 100}};
  ASSERT_EQ(tessel_transfer_spec_solve(&line, s, 21), TESSEL_OK);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(s[i], 50 * i);
  // Before the first set point the first segment is used, clamped to its range.
  const TesselTransferSpec late{{-1, 40, -1, -1, 100}};
  ASSERT_EQ(tessel_transfer_spec_solve(&late, s, 21), TESSEL_OK);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(s[i], 400) << i;
}

TEST(TransferSpec, BadSpecsFailAndLeaveTheSamples) {
  std::int32_t s[21];
  // The samples are set once and checked after all the refused calls, so a partial write by any
  // one of them would show.
  for (int& v : s) v = 7;
  // The cases are a curve with a single set point, a value above 100, and a negative value other
  // than the -1 that marks an unset point.
  const TesselTransferSpec cases[] = {{{50, -1, -1, -1, -1}}, {{0, 101, -1, -1, 100}}, {{0, -2, -1, -1, 100}}};
  for (const auto& c : cases) EXPECT_EQ(tessel_transfer_spec_solve(&c, s, 21), TESSEL_ERROR_INVALID_ARGUMENT);
  const TesselTransferSpec ok{{0, -1, -1, -1, 100}};
  // The spec itself is valid here. The call fails because the buffer has room for 20 samples and
  // the solver needs 21.
  EXPECT_EQ(tessel_transfer_spec_solve(&ok, s, 20), TESSEL_ERROR_INVALID_ARGUMENT);
  for (int v : s) EXPECT_EQ(v, 7);
}

TEST(TransferFile, RoundTripAndErrors) {
  // Two of these specs would not solve, yet they must survive the round trip: the file code stores
  // any value that fits a signed 16-bit number, here up to both limits, and does not judge the
  // curve.
  const TesselTransferSpec specs[4] = {
      {{0, 15, 32, 55, 100}}, {{-1, -1, 50, -1, -1}}, {{1, 2, 3, 4, 5}}, {{-32768, 32767, 0, -1, 9}}};
  std::vector<std::uint8_t> file(64, 0xAA);
  std::uint64_t written = 99;
  ASSERT_EQ(tessel_transfer_specs_write_8btf(specs, 4, file.data(), file.size(), &written), TESSEL_OK);
  // Two bytes of version and 4 specs of 5 points at 2 bytes each make 2 + 40 = 42. The version is
  // 3 with its high byte first, and byte 42 must keep its filling.
  EXPECT_EQ(written, 42u);
  EXPECT_EQ(file[0], 0);
  EXPECT_EQ(file[1], 3);
  EXPECT_EQ(file[42], 0xAA);
  TesselTransferSpec back[4];
  ASSERT_EQ(tessel_transfer_specs_read_8btf(file.data(), file.size(), back, 4), TESSEL_OK);
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back[s].points[i], specs[s].points[i]);
  EXPECT_EQ(tessel_transfer_specs_read_8btf(file.data(), 41, back, 4), TESSEL_ERROR_IO);
  // Versions 1 and 4 lie just outside the accepted ones. Version 2 is read below from the same
  // bytes, so it shares the layout of version 3.
  for (std::uint8_t version : {1, 4}) {
    file[1] = version;
    EXPECT_EQ(tessel_transfer_specs_read_8btf(file.data(), 42, back, 4), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  }
  file[1] = 2;
  EXPECT_EQ(tessel_transfer_specs_read_8btf(file.data(), 42, back, 4), TESSEL_OK);
  // The count has to be 4 for reading even when the file itself is whole.
  EXPECT_EQ(tessel_transfer_specs_read_8btf(file.data(), 42, back, 3), TESSEL_ERROR_INVALID_ARGUMENT);
  // One byte too little room is an I/O error, and the written count is reset to 0 instead of
  // keeping the earlier 42.
  EXPECT_EQ(tessel_transfer_specs_write_8btf(specs, 4, file.data(), 41, &written), TESSEL_ERROR_IO);
  EXPECT_EQ(written, 0u);
  // 40000 is above 32767, the most a signed 16-bit field can hold, so the writer refuses it
  // instead of letting it wrap.
  TesselTransferSpec wide[4] = {specs[0], specs[1], specs[2], {{40000, 0, 0, 0, 0}}};
  EXPECT_EQ(tessel_transfer_specs_write_8btf(wide, 4, file.data(), 64, &written), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_transfer_specs_write_8btf(specs, 4, nullptr, 64, &written), TESSEL_ERROR_INVALID_ARGUMENT);
}

// A CMYK document: left half cyan, right half magenta, no yellow or black.
sel_test::DocPtr cyan_magenta(int rows, int cols) {
  // Ink is stored inverted: 0 is full ink and 255 is none. The split uses whole division, so 7
  // columns give 3 cyan and 4 magenta ones, and a single column is all magenta.
  auto d = sel_test::make_doc(rows, cols, 4, TESSEL_MODE_CMYK);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const bool left = c < cols / 2;
      put(d->channel_arrays[0], r, c, left ? 0 : 255);
      put(d->channel_arrays[1], r, c, left ? 255 : 0);
      put(d->channel_arrays[2], r, c, 255);
      put(d->channel_arrays[3], r, c, 255);
    }
  return d;
}

TEST(Trap, WidthOneSpreadsMagentaUnderCyanOnly) {
  auto d = cyan_magenta(4, 8);
  const auto cyan = raster_test::plane_bytes(d->channel_arrays[0]);
  // The flag is cleared after the planes are filled, so the 1 found below can only come from the
  // trap.
  d->dirty = 0;
  ASSERT_EQ(tessel_image_document_trap(d.get(), 1), TESSEL_OK);
  EXPECT_EQ(d->dirty, 1);
  for (int r = 0; r < 4; ++r) {
    // Columns 0 to 3 are cyan. Width 1 reaches one pixel over the edge, so column 3 gains full
    // magenta while column 2 keeps none.
    EXPECT_EQ(at(d->channel_arrays[1], r, 3), 0) << "magenta spread into the last cyan column";
    EXPECT_EQ(at(d->channel_arrays[1], r, 2), 255);
    EXPECT_EQ(at(d->channel_arrays[0], r, 4), 255) << "cyan does not spread under magenta";
  }
  EXPECT_EQ(raster_test::plane_bytes(d->channel_arrays[0]), cyan);
}

TEST(Trap, UniformImagesAndNarrowOnesAreUnchanged) {
  auto flat = sel_test::make_doc(5, 6, 4, TESSEL_MODE_CMYK);
  // The levels differ between channels, 90 to 93, but not within one, so there is no edge for any
  // ink to spread across.
  for (int ch = 0; ch < 4; ++ch) tessel_vmarray_set_u8(flat->channel_arrays[ch], 90 + ch);
  std::vector<std::vector<std::uint8_t>> before;
  for (int ch = 0; ch < 4; ++ch) before.push_back(raster_test::plane_bytes(flat->channel_arrays[ch]));
  ASSERT_EQ(tessel_image_document_trap(flat.get(), 3), TESSEL_OK);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(raster_test::plane_bytes(flat->channel_arrays[ch]), before[ch]);
  // One pixel wide: nothing spreads along the rows.
  auto column = cyan_magenta(6, 1);
  // The cyan edge now runs between rows 2 and 3. As trapping looks only along a row and each row
  // has one pixel, the magenta must not change.
  for (int r = 0; r < 6; ++r) put(column->channel_arrays[0], r, 0, r < 3 ? 0 : 255);
  const auto magenta = raster_test::plane_bytes(column->channel_arrays[1]);
  ASSERT_EQ(tessel_image_document_trap(column.get(), 2), TESSEL_OK);
  EXPECT_EQ(raster_test::plane_bytes(column->channel_arrays[1]), magenta);
}

TEST(Trap, RefusalsLeaveTheDocumentAlone) {
  auto d = cyan_magenta(4, 8);
  d->selection_top_left = tessel_point_make(0, 0);
  // The selection covers two of the four rows. A partial selection is refused, while one that
  // covers the whole image is accepted further down.
  d->selection_bottom_right = tessel_point_make(2, 8);
  const auto before = snapshot(d.get());
  // The pointer starts as a value that is not null and is never followed, so the check below
  // proves that a refused command clears it.
  TesselTrapCommand* cmd = reinterpret_cast<TesselTrapCommand*>(1);
  EXPECT_EQ(tessel_image_document_perform_trap_command(d.get(), 1, &cmd), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(cmd, nullptr);
  d->selection_bottom_right = tessel_point_make(4, 8);  // the whole image is fine
  EXPECT_EQ(tessel_image_document_trap(d.get(), 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_trap(d.get(), 11), TESSEL_ERROR_INVALID_ARGUMENT);
  auto rgb = sel_test::make_doc(4, 4, 3, TESSEL_MODE_RGB);
  EXPECT_EQ(tessel_image_document_trap(rgb.get(), 2), TESSEL_ERROR_INVALID_ARGUMENT);
  // The selection is set back to what it was when the snapshot was taken, so only a change made by
  // the refused calls could make the two differ.
  d->selection_bottom_right = tessel_point_make(2, 8);
  EXPECT_TRUE(before == snapshot(d.get()));
}

TEST(Trap, CommandUndoRedoAndDirty) {
  auto d = cyan_magenta(6, 10);
  const auto magenta = raster_test::plane_bytes(d->channel_arrays[1]);
  TesselTrapCommand* cmd = nullptr;
  d->dirty = 0;
  ASSERT_EQ(tessel_image_document_perform_trap_command(d.get(), 2, &cmd), TESSEL_OK);
  EXPECT_EQ(d->dirty, 1);
  const auto trapped = raster_test::plane_bytes(d->channel_arrays[1]);
  // Without this check the undo and redo comparisons would also pass for a trap that did nothing.
  EXPECT_NE(trapped, magenta);
  // The flag is cleared before each step, because undo and redo must each mark the document as
  // changed on their own.
  d->dirty = 0;
  ASSERT_EQ(tessel_trap_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(d->dirty, 1);
  EXPECT_EQ(raster_test::plane_bytes(d->channel_arrays[1]), magenta);
  d->dirty = 0;
  ASSERT_EQ(tessel_trap_command_redo(cmd), TESSEL_OK);
  EXPECT_EQ(d->dirty, 1);
  EXPECT_EQ(raster_test::plane_bytes(d->channel_arrays[1]), trapped);
  tessel_trap_command_free(cmd);
  EXPECT_EQ(tessel_trap_command_undo(nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_trap_command_free(nullptr);
  // Allocation failures: the document stays as it was.
  auto e = cyan_magenta(5, 7);
  const auto before = snapshot(e.get());
  raster_test::for_each_allocation_failure(
      [&] {
        TesselTrapCommand* c = nullptr;
        const TesselError rc = tessel_image_document_perform_trap_command(e.get(), 1, &c);
        // A command that succeeds belongs to the caller, so it has to be freed here or the
        // successful run would leak it.
        if (rc == TESSEL_OK) tessel_trap_command_free(c);
        return rc;
      },
      [&](int) { EXPECT_TRUE(before == snapshot(e.get())); });
}

TEST(Trap, SpreadTakesTheSmallerDifferenceWithinTheWindow) {
  // Black field left, cyan field right: the black side gets cyan under it.
  const std::uint8_t black[6] = {0, 0, 0, 255, 255, 255};
  const std::uint8_t cyan[6] = {255, 255, 255, 0, 0, 0};
  std::uint8_t trap[6] = {}, sa[32], sb[32];
  // Take pixel 1 with width 2. Its leading window is pixels 1 to 3, where black rises by 255 - 0
  // and cyan falls by 255 - 0, so it gets 255. Pixel 0 sees only pixels 0 to 2, where nothing
  // changes, and stays 0.
  tessel_trap_spread_row(black, cyan, trap, sa, sb, 2, 6);
  const std::uint8_t expected[6] = {0, 255, 255, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(trap[i], expected[i]) << i;
  std::uint8_t none[1] = {0};
  // With one pixel the width is limited to n - 1 = 0, so there is no neighbour to take ink from
  // and the trap row keeps its value.
  tessel_trap_spread_row(black, cyan, none, sa, sb, 2, 1);
  EXPECT_EQ(none[0], 0);
}

// The spread against its plain definition: windows of w' + 1 pixels clamped
// to the row, trailing and leading.
TEST(Trap, SpreadEqualsItsDefinitionOnRandomRows) {
  std::mt19937 rng(3);
  for (int n = 1; n <= 40; ++n) {
    for (int width = 1; width <= 10; ++width) {
      std::vector<std::uint8_t> a(n), b(n), trap(n), expected(n);
      for (int i = 0; i < n; ++i) {
        // The extra 255s in a and 0s in b make large differences common on both sides, since the
        // smaller of the two decides the result.
        a[i] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 255 : rng());
        b[i] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
        // About a third of the trap row starts with a value below 64, which shows that the spread
        // keeps the larger of the old and new values and does not overwrite.
        trap[i] = expected[i] = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() % 64 : 0);
      }
      // The width is cut to what the row allows: 3 pixels and width 10 give w = 2. A row of one
      // pixel gives 0 and keeps its starting values.
      const int w = std::min(width, n - 1);
      if (w >= 1) {
        auto window = [&](int k, bool want_max, const std::vector<std::uint8_t>& v) {
          // The clamp keeps the window k - w to k inside the row. With n = 6 and w = 2, k = 0
          // becomes 2 and covers pixels 0 to 2, and k = 7 becomes 5 and covers 3 to 5.
          k = std::clamp(k, w, n - 1);
          int e = v[k];
          for (int j = k - w; j <= k; ++j) e = want_max ? std::max(e, int{v[j]}) : std::min(e, int{v[j]});
          return e;
        };
        for (int i = 0; i < n; ++i) {
          // Even after clamping, both windows still contain pixel i, so neither difference can be
          // negative.
          const int trailing = std::min(window(i, true, a) - a[i], b[i] - window(i, false, b));
          const int leading = std::min(window(i + w, true, a) - a[i], b[i] - window(i + w, false, b));
          expected[i] = static_cast<std::uint8_t>(std::max({int{expected[i]}, trailing, leading}));
        }
      }
      // Each scratch row is sized from the width as passed, not the shortened one, because the
      // function receives the full width.
      std::vector<std::uint8_t> sa(2 * (n + width)), sb(2 * (n + width));
      tessel_trap_spread_row(a.data(), b.data(), trap.data(), sa.data(), sb.data(), width, n);
      ASSERT_EQ(trap, expected) << "n " << n << " width " << width;
    }
  }
}

}  // namespace print_colour_test
