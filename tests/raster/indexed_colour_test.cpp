// Colour tables and 8BCT files, the conversions to indexed colour and the
// adaptive palettes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "raster/colour/adaptive_palette.h"
#include "raster/colour/color_table.h"
#include "raster/colour/indexed.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace indexed_colour_test {

using raster_test::at;
using raster_test::put;
using raster_test::snapshot;
using sel_test::make_doc;

// Builds an RGB document pixel by pixel from a callback that gets row, column and three bytes to
// fill. Channels beyond the third keep what make_doc put there.
sel_test::DocPtr rgb_doc(int rows, int cols, const std::function<void(int, int, std::uint8_t*)>& colour,
                         int channels = 3) {
  auto d = make_doc(rows, cols, channels, TESSEL_MODE_RGB);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // Not initialised, so the callback must set all three bytes for every pixel.
      std::uint8_t rgb[3];
      colour(r, c, rgb);
      for (int k = 0; k < 3; ++k) put(d->channel_arrays[k], r, c, rgb[k]);
    }
  return d;
}

// ---- colour tables

TEST(ColorTable, EightBctRoundTripAndExactLength) {
  std::vector<std::uint8_t> file(768);
  // Multiplying by 7 makes neighbouring bytes differ, so a shifted or swapped channel cannot go
  // unnoticed.
  for (int i = 0; i < 768; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::uint8_t table[768];
  ASSERT_EQ(tessel_indexed_color_table_read_8bct(file.data(), 768, table), TESSEL_OK);
  // The file stores red, green, blue per entry, while the table holds three planes of 256. Byte 3
  // is the red of entry 1 and lands at table[1]; byte 4 is its green and lands at table[257].
  EXPECT_EQ(table[1], file[3]);
  EXPECT_EQ(table[256 + 1], file[4]);
  // The buffer is larger than needed, so the reported 768 has to be the bytes written and not the
  // capacity.
  std::vector<std::uint8_t> out(1024, 0);
  std::uint64_t length = 0;
  ASSERT_EQ(tessel_indexed_color_table_write_8bct(table, out.data(), 1024, &length), TESSEL_OK);
  EXPECT_EQ(length, 768u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), out.begin()));
  // The length must be exactly 768: one byte short and one byte long are both refused. The second
  // call reads from the 1024-byte buffer, so the length alone is at fault.
  EXPECT_EQ(tessel_indexed_color_table_read_8bct(file.data(), 767, table), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_indexed_color_table_read_8bct(out.data(), 769, table), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_indexed_color_table_write_8bct(table, out.data(), 767, &length), TESSEL_ERROR_INVALID_ARGUMENT);
}

// Samples each preset where its formula changes direction, then checks which preset a document's
// table is reported as.
TEST(ColorTable, PresetsAndTheirRecognition) {
  std::uint8_t t[768];
  auto entry = [&](int i) { return std::vector<int>{t[i], t[256 + i], t[512 + i]}; };
  ASSERT_EQ(tessel_indexed_color_table_make_preset(TESSEL_COLOR_TABLE_SYSTEM, t), TESSEL_OK);
  EXPECT_EQ(entry(0), (std::vector<int>{255, 255, 255}));
  // System is a six-level grid in steps of 51, blue fastest and red slowest. Entry 214 is 5 x 36 +
  // 5 x 6 + 4, so red and green are 0 and blue is 255 - 4 x 51 = 51. Entry 215 would be the black
  // corner, but holds 238 red instead; black sits at 255.
  EXPECT_EQ(entry(1), (std::vector<int>{255, 255, 204}));
  EXPECT_EQ(entry(36), (std::vector<int>{204, 255, 255}));
  EXPECT_EQ(entry(214), (std::vector<int>{0, 0, 51}));
  EXPECT_EQ(entry(215), (std::vector<int>{238, 0, 0}));
  EXPECT_EQ(entry(254), (std::vector<int>{17, 17, 17}));
  EXPECT_EQ(entry(255), (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(tessel_indexed_color_table_make_preset(TESSEL_COLOR_TABLE_BLACK_BODY, t), TESSEL_OK);
  // The channels rise one after another in steps of 3. Red reaches 85 x 3 = 255 at entry 85, green
  // starts with 3 at entry 86, and blue starts with 3 at entry 171 and is full at 255.
  EXPECT_EQ(entry(85), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(entry(86), (std::vector<int>{255, 3, 0}));
  EXPECT_EQ(entry(171), (std::vector<int>{255, 255, 3}));
  EXPECT_EQ(entry(255), (std::vector<int>{255, 255, 255}));
  ASSERT_EQ(tessel_indexed_color_table_make_preset(TESSEL_COLOR_TABLE_SPECTRUM, t), TESSEL_OK);
  // One channel moves at a time, by 5 per entry, over stretches of 51 entries. Entry 52 is one
  // step into the second stretch, so green is 5. Entry 128 is 26 steps into the third, so blue is
  // 255 - 130 = 125.
  EXPECT_EQ(entry(1), (std::vector<int>{250, 0, 255}));
  EXPECT_EQ(entry(52), (std::vector<int>{0, 5, 255}));
  EXPECT_EQ(entry(128), (std::vector<int>{0, 255, 125}));
  EXPECT_EQ(entry(229), (std::vector<int>{255, 130, 0}));
  EXPECT_EQ(entry(254), (std::vector<int>{255, 5, 0}));
  // Identifiers just outside the preset range are refused on both sides.
  EXPECT_EQ(tessel_indexed_color_table_make_preset(999, t), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_indexed_color_table_make_preset(1004, t), TESSEL_ERROR_INVALID_ARGUMENT);

  auto d = make_doc(2, 2, 1, TESSEL_MODE_INDEXED);
  std::int32_t preset = 0;
  std::uint8_t found = 9;
  tessel_indexed_color_table_make_preset(TESSEL_COLOR_TABLE_GRAY_SCALE, &d->color_table[0][0]);
  ASSERT_EQ(tessel_image_document_get_indexed_color_table_preset(d.get(), &preset, &found), TESSEL_OK);
  EXPECT_EQ(preset, 1002);
  EXPECT_EQ(found, 1);
  tessel_indexed_color_table_make_preset(TESSEL_COLOR_TABLE_SYSTEM, &d->color_table[0][0]);
  ASSERT_EQ(tessel_image_document_get_indexed_color_table_preset(d.get(), &preset, &found), TESSEL_OK);
  // The System table itself gives 1000 with found 0, so a caller must read both outputs: the
  // identifier alone does not say that the table was recognised.
  EXPECT_EQ(preset, 1000);
  EXPECT_EQ(found, 0);
}

// The command swaps the document's table with the one it holds, so undo and redo are the same
// exchange. The caller owns the command and frees it.
TEST(ColorTable, CommandSwapsAndMarksDirty) {
  auto d = make_doc(2, 2, 1, TESSEL_MODE_INDEXED);
  std::uint8_t old[768], fresh[768];
  std::memcpy(old, d->color_table, 768);
  // A non-null start value shows that a refused call clears the output.
  TesselColorTableCommand* cmd = reinterpret_cast<TesselColorTableCommand*>(1);
  // The table passed in equals the current one, and a change that changes nothing is refused and
  // yields no command.
  EXPECT_EQ(tessel_image_document_perform_color_table_command(d.get(), old, &cmd), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(cmd, nullptr);
  tessel_indexed_color_table_make_preset(TESSEL_COLOR_TABLE_SPECTRUM, fresh);
  d->dirty = 0;
  ASSERT_EQ(tessel_image_document_perform_color_table_command(d.get(), fresh, &cmd), TESSEL_OK);
  EXPECT_EQ(std::memcmp(d->color_table, fresh, 768), 0);
  EXPECT_EQ(d->dirty, 1);
  // Cleared again so that the next check sees undo set the flag. Undo marks the document dirty and
  // does not bring back the earlier clean state.
  d->dirty = 0;
  ASSERT_EQ(tessel_color_table_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(std::memcmp(d->color_table, old, 768), 0);
  EXPECT_EQ(d->dirty, 1);
  ASSERT_EQ(tessel_color_table_command_redo(cmd), TESSEL_OK);
  EXPECT_EQ(std::memcmp(d->color_table, fresh, 768), 0);
  tessel_color_table_command_free(cmd);
  auto rgb = make_doc(2, 2, 3, TESSEL_MODE_RGB);
  // A colour table can be set on an indexed document, not on an RGB one.
  EXPECT_EQ(tessel_image_document_set_indexed_color_table(rgb.get(), fresh), TESSEL_ERROR_INVALID_ARGUMENT);
}

// Fills a run of entries with a linear blend between two colours, both ends included. The cases
// cover a full run, one entry, a reversed run, an index out of range and falling values.
TEST(ColorTable, PickRangeRuns) {
  std::uint8_t t[768] = {};
  ASSERT_EQ(tessel_indexed_color_table_pick_range(t, 0, 255, 0, 0, 0, 255, 255, 255), TESSEL_OK);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i);
  // With a single entry there is no distance to divide by, and the entry takes the first colour.
  ASSERT_EQ(tessel_indexed_color_table_pick_range(t, 10, 10, 1, 2, 3, 9, 9, 9), TESSEL_OK);
  EXPECT_EQ(t[10], 1);
  EXPECT_EQ(t[512 + 10], 3);
  std::uint8_t before[768];
  std::memcpy(before, t, 768);
  // A start above the end is not an error: the call succeeds and leaves the table as it was. An
  // end of 256, tested below, is refused.
  EXPECT_EQ(tessel_indexed_color_table_pick_range(t, 20, 10, 1, 2, 3, 9, 9, 9), TESSEL_OK);
  EXPECT_EQ(std::memcmp(before, t, 768), 0);
  EXPECT_EQ(tessel_indexed_color_table_pick_range(t, 0, 256, 1, 2, 3, 9, 9, 9), TESSEL_ERROR_INVALID_ARGUMENT);
  // Red falls from 200 to 20, so the blend must handle negative steps, and both ends must be hit
  // exactly.
  ASSERT_EQ(tessel_indexed_color_table_pick_range(t, 0, 3, 200, 0, 0, 20, 0, 0), TESSEL_OK);
  EXPECT_EQ(t[0], 200);
  EXPECT_EQ(t[3], 20);
}

// ---- exact and uniform palettes

TEST(IndexedConversion, BlackAndWhiteIsExactAtDepthThree) {
  // Row plus column is even at (0, 0), so that pixel is black and its right neighbour white. The
  // two index checks at the end depend on this.
  auto d = rgb_doc(4, 5, [](int r, int c, std::uint8_t* p) { p[0] = p[1] = p[2] = (r + c) % 2 ? 255 : 0; });
  std::int32_t count = 0, depth = 0;
  ASSERT_EQ(tessel_image_document_count_rgb_to_indexed_exact_colors(d.get(), &count), TESSEL_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(tessel_image_document_default_rgb_to_indexed_exact_depth(d.get(), &depth), TESSEL_OK);
  // Two colours would fit in one bit, but 3 is the smallest depth these conversions accept.
  EXPECT_EQ(depth, 3);
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_exact_depth(d.get(), depth), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_INDEXED);
  EXPECT_EQ(d->depth, 3);
  EXPECT_EQ(d->color_table[0][0], 255);
  // White takes entry 0 and every remaining entry is black, so a real black cannot be told apart
  // from the padding.
  for (int i = 1; i < 256; ++i) EXPECT_EQ(d->color_table[1][i], 0) << i;
  EXPECT_EQ(at(d->channel_arrays[0], 0, 0), 1);  // black: the first empty slot
  EXPECT_EQ(at(d->channel_arrays[0], 0, 1), 0);
}

// Converts seven known colours and reads them back through the table, so the test does not depend
// on which index each colour receives.
TEST(IndexedConversion, ExactPaletteIsDescendingAndMapsBack) {
  const std::uint8_t colours[7][3] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {200, 10, 3},
                                      {1, 1, 1},  {9, 9, 9},  {255, 254, 0}};
  auto d = rgb_doc(7, 3, [&](int r, int, std::uint8_t* p) { std::memcpy(p, colours[r], 3); });
  std::int32_t count = 0, depth = 0;
  ASSERT_EQ(tessel_image_document_count_rgb_to_indexed_exact_colors(d.get(), &count), TESSEL_OK);
  // White and black are counted as well as the seven image colours, which gives 9. That is one too
  // many for the 8 entries of depth 3, so the default depth becomes 4.
  EXPECT_EQ(count, 9);
  ASSERT_EQ(tessel_image_document_default_rgb_to_indexed_exact_depth(d.get(), &depth), TESSEL_OK);
  EXPECT_EQ(depth, 4);
  const auto before = snapshot(d.get());
  // A depth that cannot hold all the colours is refused before anything in the document is
  // changed.
  EXPECT_EQ(tessel_image_document_convert_rgb_to_indexed_exact_depth(d.get(), 3), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_TRUE(before == snapshot(d.get()));
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_exact(d.get()), TESSEL_OK);
  for (int r = 0; r < 7; ++r) {
    // Each row has a single colour, so any column can stand for the row.
    const int i = at(d->channel_arrays[0], r, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d->color_table[k][i], colours[r][k]) << r;
  }
  // The sort key has blue in the highest byte and red in the lowest. (0, 0, 10) gives 655360 and
  // sorts before (255, 254, 0), which gives 65279. White and the seven colours fill entries 0 to 7
  // in strictly falling order.
  std::uint32_t prev = 0xFFFFFFFF;
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t v = d->color_table[0][i] | d->color_table[1][i] << 8 | d->color_table[2][i] << 16;
    EXPECT_LT(v, prev);
    prev = v;
  }
}

// Twenty by twenty steps of 10 give 400 distinct colours, since the largest value, 191, does not
// wrap. Both queries answer -1 with a success code, so callers have to test the value too; the
// conversion itself fails.
TEST(IndexedConversion, MoreThan256ColoursCountsMinusOne) {
  auto d = rgb_doc(20, 20, [](int r, int c, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(r * 10 + 1);
    p[1] = static_cast<std::uint8_t>(c * 10 + 1);
    p[2] = 7;
  });
  std::int32_t count = 0, depth = 0;
  ASSERT_EQ(tessel_image_document_count_rgb_to_indexed_exact_colors(d.get(), &count), TESSEL_OK);
  EXPECT_EQ(count, -1);
  ASSERT_EQ(tessel_image_document_default_rgb_to_indexed_exact_depth(d.get(), &depth), TESSEL_OK);
  EXPECT_EQ(depth, -1);
  EXPECT_EQ(tessel_image_document_convert_rgb_to_indexed_exact(d.get()), TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

// The fixed palette depends on depth and on the dithering method: at depth 8 the pattern variant
// orders its grid differently from the undithered one.
TEST(IndexedConversion, UniformPalettesByDepth) {
  auto gradient = [](int r, int c, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(c * 16);
    p[1] = static_cast<std::uint8_t>(r * 16);
    p[2] = static_cast<std::uint8_t>((r * c) & 255);
  };
  // Depth 8 pattern: the 216-colour grid, red fastest.
  auto d = rgb_doc(16, 16, gradient);
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_uniform_pattern_depth(d.get(), 8), TESSEL_OK);
  EXPECT_EQ(d->color_table[0][0], 255);
  EXPECT_EQ(d->color_table[0][1], 204);  // red moves first
  EXPECT_EQ(d->color_table[1][1], 255);
  // Green moves after six red steps. In the System preset the order is the other way round, with
  // blue fastest, so the two tables are not interchangeable.
  EXPECT_EQ(d->color_table[1][6], 204);
  EXPECT_EQ(d->color_table[2][215], 0);
  EXPECT_EQ(d->color_table[0][216], 0);
  // Depth 8 none: the System preset.
  auto n = rgb_doc(16, 16, gradient);
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_uniform_none_depth(n.get(), 8), TESSEL_OK);
  std::uint8_t sys[768];
  tessel_indexed_color_table_make_preset(TESSEL_COLOR_TABLE_SYSTEM, sys);
  EXPECT_EQ(std::memcmp(sys, n->color_table, 768), 0);
  // Depth 4 uses eight colours only; every index is one of them.
  auto four = rgb_doc(16, 16, gradient);
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_uniform_diffusion_depth(four.get(), 4), TESSEL_OK);
  EXPECT_EQ(four->depth, 4);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) EXPECT_LT(at(four->channel_arrays[0], r, c), 8);
  // Level values for 5 levels.
  EXPECT_EQ(tessel_uniform_level_value(5, 1), 191);
  // Levels count down from 255 in steps of 255 / 4 = 63.75. Level 1 is 191.25 and gives 191, while
  // level 3 is 63.75 and gives 64, so the result is not simply cut off.
  EXPECT_EQ(tessel_uniform_level_value(5, 3), 64);
  // The exact half, 127.5, goes down to 127.
  EXPECT_EQ(tessel_uniform_level_value(3, 1), 127);
}

// Converts the same flat grey twice. Error diffusion carries state from pixel to pixel, so equal
// planes show that nothing is left over from the first run.
TEST(IndexedConversion, DiffusionIsTheSameOnEveryRunAndSpreadsError) {
  auto grey = [](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = 100; };
  auto a = rgb_doc(12, 30, grey), b = rgb_doc(12, 30, grey);
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_uniform_diffusion_depth(a.get(), 3), TESSEL_OK);
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_uniform_diffusion_depth(b.get(), 3), TESSEL_OK);
  EXPECT_EQ(raster_test::plane_bytes(a->channel_arrays[0]), raster_test::plane_bytes(b->channel_arrays[0]));
  // A mid grey between white and black dithers to both.
  std::set<int> used;
  for (auto v : raster_test::plane_bytes(a->channel_arrays[0])) used.insert(v);
  // All three channels carry the same error on a grey, so just the two neutral corners are chosen:
  // index 0 for white and 7 for black. A coloured index would mean that the channels had drifted
  // apart.
  EXPECT_EQ(used, (std::set<int>{0, 7}));
}

// Collects the refusals of the RGB conversions, then the path from monochrome, where pixels keep
// their values and just the description of the document changes.
TEST(IndexedConversion, EntryChecksAndMonochromeRelabel) {
  auto d = rgb_doc(3, 3, [](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = 5; });
  const auto before = snapshot(d.get());
  // Depths outside 3 to 8 return a plain -1 and not one of the named error codes, so callers
  // should compare with success.
  EXPECT_EQ(tessel_image_document_convert_rgb_to_indexed_uniform_none_depth(d.get(), 2), -1);
  EXPECT_EQ(tessel_image_document_convert_rgb_to_indexed_uniform_none_depth(d.get(), 9), -1);
  EXPECT_EQ(tessel_image_document_convert_rgb_to_indexed_adaptive_none_depth(d.get(), 9), -1);
  EXPECT_TRUE(before == snapshot(d.get()));
  // A plane smaller than the document is refused, not read past.
  TesselVMArray* small = nullptr;
  ASSERT_EQ(tessel_vmarray_create(2, 3, 1, &small), TESSEL_OK);
  // The swap puts a 2-row plane into a 3-row document and keeps the original in the local
  // variable. The second swap must come before the free, or the document would lose its own plane.
  std::swap(small, d->channel_arrays[1]);
  EXPECT_EQ(tessel_image_document_convert_rgb_to_indexed_adaptive_diffusion_depth(d.get(), 5), -1);
  std::int32_t count = 0;
  EXPECT_EQ(tessel_image_document_count_rgb_to_indexed_exact_colors(d.get(), &count), -1);
  std::swap(small, d->channel_arrays[1]);
  tessel_vmarray_free(small);
  auto mono = make_doc(3, 3, 2, TESSEL_MODE_MONOCHROME);
  // The bytes are saved because the conversion has to keep the first plane as it is while it drops
  // the second channel.
  const auto plane = raster_test::plane_bytes(mono->channel_arrays[0]);
  ASSERT_EQ(tessel_image_document_convert_to_indexed(mono.get()), TESSEL_OK);
  EXPECT_EQ(mono->mode, TESSEL_MODE_INDEXED);
  EXPECT_EQ(mono->channels, 1);
  EXPECT_EQ(mono->channel_arrays[1], nullptr);
  EXPECT_EQ(raster_test::plane_bytes(mono->channel_arrays[0]), plane);
  EXPECT_EQ(tessel_image_document_convert_to_indexed(d.get()), TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

// Runs each conversion with its allocations failing in turn. A conversion must therefore finish
// all its work aside and replace planes, table and mode after its last allocation.
TEST(IndexedConversion, AllocationFailuresLeaveTheDocumentAlone) {
  auto d = rgb_doc(8, 9, [](int r, int c, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(r * 30);
    p[1] = static_cast<std::uint8_t>(c * 28);
    p[2] = 90;
  });
  using Convert = TesselError (*)(TesselImageDocument*, std::int32_t);
  for (Convert convert : {Convert{tessel_image_document_convert_rgb_to_indexed_uniform_diffusion_depth},
                          Convert{tessel_image_document_convert_rgb_to_indexed_adaptive_diffusion_depth},
                          Convert{tessel_image_document_convert_rgb_to_indexed_adaptive_pattern_depth}}) {
    // Each converter gets its own copy, because the run that finally succeeds turns the document
    // into an indexed one.
    TesselImageDocument* copy = nullptr;
    ASSERT_EQ(tessel_image_document_clone(d.get(), &copy), TESSEL_OK);
    raster_test::DocGuard g(copy);
    const auto before = snapshot(copy);
    raster_test::for_each_allocation_failure([&] { return convert(copy, 6); },
                                             [&](int) { EXPECT_TRUE(before == snapshot(copy)); });
    // Proves that the loop did reach a complete run at the end; otherwise failures alone would
    // have passed the test.
    EXPECT_EQ(copy->mode, TESSEL_MODE_INDEXED);
  }
}

// The inverse map gives a palette index for every cell of a coarse colour cube, so that a
// conversion can look colours up without searching the palette.
TEST(IndexedConversion, InverseMapFindsTheNearestEntry) {
  std::uint8_t palette[768] = {};
  // Two entries: white and a dark red; every other entry black.
  palette[0] = palette[256] = palette[512] = 255;
  // Only red is set, so entry 1 is (80, 0, 0). The zeroed rest makes entries 2 to 255 black
  // duplicates.
  palette[1] = 80;
  std::uint8_t* map = nullptr;
  ASSERT_EQ(tessel_build_inverse_map(palette, &map), TESSEL_OK);
  EXPECT_EQ(map[tessel_color_cell(255, 255, 255)], 0);
  EXPECT_EQ(map[tessel_color_cell(80, 0, 0)], 1);
  EXPECT_EQ(map[tessel_color_cell(0, 0, 0)], 2);  // the lowest black entry keeps the black cell
  // The squared distance to dark red is 16 x 16 + 8 x 8 = 320, against 9280 to black, so entry 1
  // wins though the colour is not in the palette.
  EXPECT_EQ(map[tessel_color_cell(96, 8, 0)], 1);
  EXPECT_EQ(map[tessel_color_cell(240, 240, 230)], 0);
  // The map is allocated for the caller, who releases it through the library's own function.
  tessel_mem_free(map);
  EXPECT_EQ(tessel_do_build_inverse_line_u8(nullptr, palette, 1), -1);
}

// ---- adaptive palettes

TEST(AdaptivePalette, DepthThreeIsTheCubeCornersAndSortingPutsGreysLast) {
  // The image has 36 different colours, yet depth 3 has no entries to spare beyond the cube
  // corners, so none of them may appear in the palette.
  auto d = rgb_doc(6, 6, [](int r, int c, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(40 * r);
    p[1] = static_cast<std::uint8_t>(40 * c);
    p[2] = 17;
  });
  std::uint8_t palette[768];
  ASSERT_EQ(tessel_make_adaptive_palette(d.get(), 3, palette), TESSEL_OK);
  // Corners run from white to black with blue fastest and red slowest. Their index is 4 for no
  // red, 2 for no green and 1 for no blue added up, so pure red is 2 + 1 = 3.
  const std::uint8_t corners[8][3] = {{255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 0, 0},
                                      {0, 255, 255},   {0, 255, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(palette[k * 256 + i], corners[i][k]);
  // An image of corner colours only: an empty histogram, corners then black.
  auto c = rgb_doc(2, 4, [&](int r, int col, std::uint8_t* p) { std::memcpy(p, corners[(r * 4 + col) % 8], 3); });
  ASSERT_EQ(tessel_make_adaptive_palette(c.get(), 8, palette), TESSEL_OK);
  // The or of the three bytes is 0 only when all of them are, so one check covers the whole entry.
  for (int i = 8; i < 256; ++i) EXPECT_EQ(palette[i] | palette[256 + i] | palette[512 + i], 0) << i;
  // Greys sort after colours, brighter first.
  auto g = rgb_doc(4, 4, [](int r, int col, std::uint8_t* p) {
    // Brightness runs from 0 to 240. The left two columns become greys and the right two get fixed
    // green and blue, so both kinds reach the histogram.
    const int v = (r * 4 + col) * 16;
    if (col < 2) {
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
    } else {
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = 40;
      p[2] = 20;
    }
  });
  ASSERT_EQ(tessel_make_adaptive_palette(g.get(), 4, palette), TESSEL_OK);
  bool seen_grey = false;
  // Starts above any byte value, so the first grey passes whatever its brightness.
  int last_grey = 256;
  // Entries 0 to 7 are the fixed corners and are not part of the sorted section, so the check
  // covers just the eight entries taken from the image.
  for (int i = 8; i < 16; ++i) {
    const int r = palette[i], gg = palette[256 + i], b = palette[512 + i];
    const bool grey = r == gg && gg == b;
    if (grey) {
      // Equal neighbours are allowed, because entries may repeat, as black padding does.
      EXPECT_LE(r, last_grey) << i;
      last_grey = r;
      seen_grey = true;
    } else {
      EXPECT_FALSE(seen_grey) << "a colour after a grey at " << i;
    }
  }
}

// Goes through the whole conversion and not just the palette builder: the corner order must reach
// the document's table, and no pixel may use an index above 7.
TEST(AdaptivePalette, MedianCutAtDepthThreeGivesTheEightCorners) {
  auto d = rgb_doc(8, 8, [](int r, int c, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(r * 36);
    p[1] = static_cast<std::uint8_t>(c * 36);
    p[2] = static_cast<std::uint8_t>(r * c * 4);
  });
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_adaptive_none_depth(d.get(), 3), TESSEL_OK);
  // Index 1 lacks blue alone and is yellow; index 6 lacks red and green and is blue.
  EXPECT_EQ(d->color_table[1][1], 255);  // yellow
  EXPECT_EQ(d->color_table[2][6], 255);  // blue
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_LT(at(d->channel_arrays[0], r, c), 8);
}

// Four flat quadrants at depth 5 leave far more entries than colours, so each colour should get an
// entry of its own instead of being merged with another.
TEST(AdaptivePalette, FewColoursGetTheirOwnEntries) {
  const std::uint8_t colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {90, 90, 200}, {128, 128, 128}};
  auto d = rgb_doc(8, 8, [&](int r, int c, std::uint8_t* p) { std::memcpy(p, colours[(r / 4) * 2 + c / 4], 3); });
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_adaptive_none_depth(d.get(), 5), TESSEL_OK);
  for (int q = 0; q < 4; ++q) {
    // Picks the top left pixel of quadrant q; q = 3 gives row 4, column 4.
    const int i = at(d->channel_arrays[0], (q / 2) * 4, (q % 2) * 4);
    // A cell of the 5-bit histogram is 8 values wide, so an entry can differ from the true colour
    // by several steps and still be right.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d->color_table[k][i], colours[q][k], 8) << q;  // 5-bit medians
  }
}

// Pattern dithering first reduces the image to a grid of levels. The palette builder takes the
// finest grid whose colours fit the depth, as the two images here show from either side.
TEST(AdaptivePalette, PatternPaletteUsesTheFinestFittingGrid) {
  // Two colours besides black and white fit depth 3 even at 32 levels.
  auto d = rgb_doc(8, 8, [](int r, int, std::uint8_t* p) {
    if (r < 4) {
      p[0] = 255;
      p[1] = p[2] = 0;
    } else {
      p[0] = p[1] = 0;
      p[2] = 255;
    }
  });
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_adaptive_pattern_depth(d.get(), 3), TESSEL_OK);
  EXPECT_EQ(d->color_table[0][0], 255);
  EXPECT_EQ(d->color_table[1][0], 255);
  // Indices are read from the pixels and then looked up, so the test does not fix where red and
  // blue land in the palette.
  const int red = at(d->channel_arrays[0], 0, 0), blue = at(d->channel_arrays[0], 7, 0);
  EXPECT_EQ(d->color_table[0][red], 255);
  EXPECT_EQ(d->color_table[1][red], 0);
  EXPECT_EQ(d->color_table[2][blue], 255);
  // A gradient image searches down to a grid that fits.
  auto g = rgb_doc(32, 32, [](int r, int c, std::uint8_t* p) {
    // 32 x 32 positions give 1024 different colours, far more than the 64 entries of depth 6, so
    // the finest grid cannot be used.
    p[0] = static_cast<std::uint8_t>(c * 8);
    p[1] = static_cast<std::uint8_t>(r * 8);
    p[2] = 60;
  });
  ASSERT_EQ(tessel_image_document_convert_rgb_to_indexed_adaptive_pattern_depth(g.get(), 6), TESSEL_OK);
  std::set<int> used;
  for (auto v : raster_test::plane_bytes(g->channel_arrays[0])) used.insert(v);
  // Counts the distinct indices that are really used, which must fit in 6 bits.
  EXPECT_LE(used.size(), 64u);
}

TEST(AdaptivePalette, HistogramKernels) {
  // One counter for every combination of three 5-bit channels: 32 x 32 x 32 = 32768.
  std::vector<std::uint32_t> hist(32768, 0);
  // Red takes the lowest bits of the cell number. (8, 0, 0) has red 8 / 8 = 1 and falls in cell 1,
  // while white has 31 in every channel and falls in 31 + 31 x 32 + 31 x 1024 = 32767.
  std::uint8_t r[3] = {0, 8, 255}, g[3] = {0, 0, 255}, b[3] = {0, 0, 255};
  ASSERT_EQ(tessel_do_5bit_histogram_u8(r, g, b, hist.data(), 3, 3), TESSEL_OK);
  // Each of the three pixels adds 3 to its cell, not 1.
  EXPECT_EQ(hist[0], 3u);
  EXPECT_EQ(hist[1], 3u);
  EXPECT_EQ(hist[32767], 3u);
  std::uint32_t rs[32] = {}, gs[32] = {}, bs[32] = {};
  // Sums the box with red 0 to 1, green 0 and blue 0 onto each axis, bounds included. Red keeps 3
  // in each of two bins, and green bin 0 collects both cells, which makes 6.
  ASSERT_EQ(tessel_do_project_hist_u32(0, 1, 0, 0, 0, 0, rs, gs, bs, hist.data()), TESSEL_OK);
  EXPECT_EQ(rs[0], 3u);
  EXPECT_EQ(rs[1], 3u);
  EXPECT_EQ(gs[0], 6u);
  // A lower bound above the upper one is refused, unlike the reversed run in the colour table
  // test, which succeeds and does nothing.
  EXPECT_EQ(tessel_do_project_hist_u32(2, 1, 0, 0, 0, 0, rs, gs, bs, hist.data()), TESSEL_ERROR_INVALID_ARGUMENT);
  // Bins run from 0 to 31, so an upper bound of 32 would reach past the axis arrays.
  EXPECT_EQ(tessel_do_project_hist_u32(0, 32, 0, 0, 0, 0, rs, gs, bs, hist.data()), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_do_5bit_histogram_u8(r, g, b, nullptr, 1, 3), TESSEL_ERROR_INVALID_ARGUMENT);
}

}  // namespace indexed_colour_test
