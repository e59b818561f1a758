// Dither tables for the historical formats: the method chosen for each kind
// of document, the output colour tables and the packed rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/colour/dither_tables.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace dither_tables_test {

using raster_test::put;

// Sits in the upper half of a 64-bit argument, so the low half stays free and some calls below OR
// a 1 into it. An upper half of 2 is refused as an unsupported format in the sixteen-bit test.
constexpr std::uint64_t kPattern = 1ull << 32;

// Depth 3 gives 2^3 = 8 grey levels, and the pixels of a one-bit document can only reach the two
// ends of that ramp, index 0 for a clear bit and index 7 for a set one.
TEST(DitherTables, HalftoneAtEightBitsWithDepthThree) {
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_image_document_create(2, 5, 1, 1, TESSEL_MODE_HALFTONE, &raw), TESSEL_OK);
  raster_test::DocGuard g(raw);
  // Sets only the odd columns of row 0, which gives the alternating 0 and 7 expected at the end.
  for (int c = 0; c < 5; ++c) tessel_halftone_set_bit(raw->channel_arrays[0], 0, c, c % 2 == 1);
  TesselDitherTables t;
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, raw, 0, 0, 0, 8, 3, 0, kPattern), TESSEL_OK);
  EXPECT_EQ(t.kind, 0);
  EXPECT_EQ(t.color_count, 8);
  // The ramp runs from white to black as 255 - 255 * k / 7 in integer arithmetic. For k = 2, 510 /
  // 7 is 72, so the entry is 183 and not the 182 that rounding to the nearest would give.
  const int ramp[8] = {255, 219, 183, 146, 110, 73, 37, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(t.palette[0][k], ramp[k]) << k;
  // Two rows of six bytes: five pixels at eight bits, padded to an even row length. The 0xEE fill
  // makes a pixel that was never written fail the comparison.
  std::vector<std::uint8_t> out(12, 0xEE);
  ASSERT_EQ(tessel_dither_tables_dither_rect(&t, raw, 0, 1, tessel_point_make(0, 0), tessel_point_make(2, 5), out.data(),
                                             out.size()),
            TESSEL_OK);
  EXPECT_EQ(tessel_dither_tables_comp_row_bytes(&t, 5), 6);
  const int expected[5] = {0, 7, 0, 7, 0};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(out[c], expected[c]) << c;
}

// Builds a 4 x 16 indexed document whose table holds an optional white, the given number of
// colours, then black in every slot left over. After the loop, slot is the first black entry. The
// pixels count through 0 to slot, and with 64 pixels and at most 32 indices in these tests each of
// them occurs, the first black included.
sel_test::DocPtr indexed_with(int colours, bool white_first) {
  auto d = sel_test::make_doc(4, 16, 1, TESSEL_MODE_INDEXED);
  std::memset(d->color_table, 0, sizeof d->color_table);
  int slot = 0;
  if (white_first) {
    d->color_table[0][0] = d->color_table[1][0] = d->color_table[2][0] = 255;
    slot = 1;
  }
  for (int i = 0; i < colours; ++i, ++slot) {
    // With 30 colours this passes 255 and wraps, for example 10 + 29 * 9 = 271 becomes 15. The
    // entries still differ from each other because blue, 50 + i, never repeats.
    d->color_table[0][slot] = static_cast<std::uint8_t>(10 + i * 9);
    d->color_table[1][slot] = static_cast<std::uint8_t>(200 - i * 7);
    d->color_table[2][slot] = static_cast<std::uint8_t>(50 + i);
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 16; ++c) put(d->channel_arrays[0], r, c, static_cast<std::uint8_t>((r * 16 + c) % (slot + 1)));
  return d;
}

TEST(DitherTables, CompactIndexedTableLowersTheDepth) {
  auto d = indexed_with(20, true);  // white, 20 colours, black for the rest
  TesselDitherTables t;
  // White, 20 colours and black make 22 entries. That is more than the 16 of depth 4 and fits the
  // 32 of depth 5, so the requested depth of 8 comes down to 5.
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), 0, 0, 0, 8, 8, 0, kPattern | 1), TESSEL_OK);
  EXPECT_EQ(t.kind, 1);
  EXPECT_EQ(t.depth, 5);
  EXPECT_EQ(t.color_count, 22);
  EXPECT_EQ(t.period, 1);
  // Already compact: its own order, every black slot to the first black.
  EXPECT_EQ(t.maps[0][3], 3);
  // Slots 21 to 255 are all black, so an index far past the used ones folds onto the first black,
  // 21.
  EXPECT_EQ(t.maps[0][200], 21);
  // Not compact (no white first): the palette is sorted, white first and black last.
  auto e = indexed_with(20, false);
  // The same tables object is filled again, so the checks below also show that the second call
  // replaces the first result. This document has 20 colours and black but no white, yet the count
  // is 22 again because white is added.
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, e.get(), 0, 0, 0, 8, 8, 0, kPattern | 1),
            TESSEL_OK);
  EXPECT_EQ(t.color_count, 22);
  EXPECT_EQ(t.palette[0][0], 255);
  EXPECT_EQ(t.palette[1][0], 255);
  // The OR of the three bytes is zero only when each of them is zero, so one check covers the
  // whole black entry.
  EXPECT_EQ(t.palette[0][21] | t.palette[1][21] | t.palette[2][21], 0);
  // Sorting may move a colour anywhere, so the test follows each old index through the map and
  // compares the colours, not the positions. Blue is unique to each slot, so a map that pointed at
  // another colour would be caught.
  for (int s = 0; s < 20; ++s) {
    const int k = t.maps[0][s];
    EXPECT_EQ(t.palette[0][k], e->color_table[0][s]) << s;
    EXPECT_EQ(t.palette[2][k], e->color_table[2][s]) << s;
  }
}

// All 256 entries differ in red, and none is white or black, because green stays within 1 to 128
// and blue is 7. White must still come out at index 0 and black at 255, which leaves 254 places
// for the document's own colours.
TEST(DitherTables, FullTableWithoutWhiteGivesUpOneColour) {
  auto d = sel_test::make_doc(2, 2, 1, TESSEL_MODE_INDEXED);
  for (int i = 0; i < 256; ++i) {
    d->color_table[0][i] = static_cast<std::uint8_t>(i);
    d->color_table[1][i] = static_cast<std::uint8_t>(i / 2 + 1);
    d->color_table[2][i] = static_cast<std::uint8_t>(7);
  }
  TesselDitherTables t;
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), 0, 0, 0, 8, 8, 0, kPattern), TESSEL_OK);
  EXPECT_EQ(t.kind, 1);
  EXPECT_EQ(t.color_count, 256);
  EXPECT_EQ(t.palette[0][0], 255);
  EXPECT_EQ(t.palette[1][0], 255);
  EXPECT_EQ(t.palette[2][0], 255);
  EXPECT_EQ(t.palette[0][255] | t.palette[1][255] | t.palette[2][255], 0);
}

TEST(DitherTables, TooManyColoursUseTheCube) {
  auto d = indexed_with(30, true);
  TesselDitherTables t;
  // White, 30 colours and black are 32 entries, twice what depth 4 can index. The method therefore
  // changes from the document's own table to a cube of 2 * 2 * 2 = 8 colours.
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), 0, 0, 0, 4, 4, 0, kPattern), TESSEL_OK);
  EXPECT_EQ(t.kind, 2);
  EXPECT_EQ(t.color_count, 8);
  EXPECT_EQ(t.depth_flag, 0);
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), 0, 0, 0, 8, 8, 0, 0), TESSEL_OK);
  EXPECT_EQ(t.kind, 1) << "30 colours fit depth 8";
  auto rgb = sel_test::make_doc(3, 3, 3, TESSEL_MODE_RGB);
  // An RGB document has no table to reuse. At depth 8 it gets a cube of six levels a channel, 6 *
  // 6 * 6 = 216, which leaves part of the 256 indices over.
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, rgb.get(), -1, 0, 0, 8, 8, 0, kPattern), TESSEL_OK);
  EXPECT_EQ(t.kind, 3);
  EXPECT_EQ(t.color_count, 216);
  EXPECT_EQ(t.depth_flag, 0);
  // Only the second depth argument differs from the call above, 6 in place of 8, and that alone
  // turns depth_flag on.
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, rgb.get(), -1, 0, 0, 8, 6, 0, kPattern), TESSEL_OK);
  EXPECT_EQ(t.depth_flag, 1);
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, rgb.get(), -1, 1, 0, 1, 1, 0, kPattern), TESSEL_OK);
  EXPECT_EQ(t.kind, 4);
}

TEST(DitherTables, SixteenBitWhiteAndThresholds) {
  auto d = sel_test::make_doc(1, 3, 3, TESSEL_MODE_RGB);
  // Full white, then two neighbouring values on either side of a level boundary. All three
  // channels get the same value, so looking at one field of the packed pixel is enough.
  const std::uint8_t values[3] = {255, 251, 250};
  for (int c = 0; c < 3; ++c)
    for (int ch = 0; ch < 3; ++ch) put(d->channel_arrays[ch], 0, c, values[c]);
  TesselDitherTables t;
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), -1, 0, 0, 16, 16, 0, 0), TESSEL_OK);
  EXPECT_EQ(t.kind, 7);
  // The size comes from the tables themselves, so it must be asked for after they have been
  // computed for this output format.
  std::vector<std::uint8_t> out(tessel_dither_tables_buffer_size(&t, tessel_point_make(0, 0), tessel_point_make(1, 3)));
  ASSERT_EQ(tessel_dither_tables_dither_rect(&t, d.get(), -1, 1, tessel_point_make(0, 0), tessel_point_make(1, 3),
                                             out.data(), out.size()),
            TESSEL_OK);
  // Pixels are stored high byte first: the top bit is clear and five bits for each channel follow,
  // so white is 0x7FFF.
  EXPECT_EQ(out[0] << 8 | out[1], 0x7FFF);
  // The mask keeps the lowest of the three five-bit fields. Both results agree with (v + 4) * 31 /
  // 255 rounded down: 255 gives 31 and 254 gives 30. A plain shift by three would give 31 for
  // both.
  EXPECT_EQ((out[2] << 8 | out[3]) & 31, 31);  // 251 + 4 -> level 31
  EXPECT_EQ((out[4] << 8 | out[5]) & 31, 30);  // 250 + 4 -> level 30
  // Three refusals, each for its own reason: 16 output bits with a depth of 8, an output size of
  // 12 bits, and an upper half of 2 in the last argument.
  EXPECT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), -1, 0, 0, 16, 8, 0, 0), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), -1, 0, 0, 12, 8, 0, 0), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), -1, 0, 0, 8, 8, 0, 2ull << 32),
            TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

TEST(DitherTables, ScaledRectanglesFitTheDocument) {
  auto d = sel_test::make_doc(2, 30, 1, TESSEL_MODE_MONOCHROME);
  // At scale -3 each output pixel steps three document pixels. Ten columns end at document column
  // 27, inside the 30, while an eleventh would read column 30. One output row needs only document
  // row 0, so two rows are enough.
  EXPECT_EQ(tessel_scaled_rect_fits_document(d.get(), -3, tessel_point_make(0, 0), tessel_point_make(1, 10)), 1);
  EXPECT_EQ(tessel_scaled_rect_fits_document(d.get(), -3, tessel_point_make(0, 0), tessel_point_make(1, 11)), 0);
  // At scale 2 each document pixel covers 2 x 2 output pixels, so 2 x 30 becomes exactly 4 x 60
  // and column 61 is out.
  EXPECT_EQ(tessel_scaled_rect_fits_document(d.get(), 2, tessel_point_make(0, 0), tessel_point_make(4, 60)), 1);
  EXPECT_EQ(tessel_scaled_rect_fits_document(d.get(), 2, tessel_point_make(0, 0), tessel_point_make(4, 61)), 0);
  // Zero is no scale, so even a single pixel does not fit.
  EXPECT_EQ(tessel_scaled_rect_fits_document(d.get(), 0, tessel_point_make(0, 0), tessel_point_make(1, 1)), 0);
  // A grey channel at 1 bit with the pattern; scale -3 reads every third column.
  for (int c = 0; c < 30; ++c) put(d->channel_arrays[0], 0, c, c % 3 == 0 ? 0 : 255);
  TesselDitheredRectInfo info;
  std::vector<std::uint8_t> out(64, 0xEE);
  // The cast to unsigned comes before the shift, so the upper half receives the bit pattern of -3
  // without shifting a negative number.
  ASSERT_EQ(tessel_image_document_copy_dithered_rect(d.get(), 0, 1, 0, 1, 1, 0, 0, static_cast<std::uint64_t>(-3) << 32 | 1,
                                                     tessel_point_make(0, 0), tessel_point_make(1, 10), out.data(),
                                                     out.size(), &info),
            TESSEL_OK);
  EXPECT_EQ(info.row_bytes, 2);
  EXPECT_EQ(info.buffer_size, 2u);
  // Ten ink bits fill the first byte and the top two bits of the second. The six padding bits stay
  // clear, hence 0xC0, although the buffer started as 0xEE.
  EXPECT_EQ(out[0], 0xFF);  // every sampled pixel is black: ink
  EXPECT_EQ(out[1], 0xC0);
  EXPECT_EQ(tessel_image_document_copy_dithered_rect(d.get(), 0, 1, 0, 1, 1, 0, 0, static_cast<std::uint64_t>(-3) << 32 | 1,
                                                     tessel_point_make(0, 0), tessel_point_make(1, 11), out.data(),
                                                     out.size(), &info),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_copy_dithered_rect(d.get(), 0, 1, 0, 1, 1, 0, 0, 1, tessel_point_make(0, 0),
                                                     tessel_point_make(1, 10), out.data(), 1, &info),
            TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(DitherTables, RowBytesAndThirtyTwoBitPixels) {
  TesselDitherTables t{};
  // Nine pixels at each size, rounded up to whole bytes and then to an even count: 2 bits need 18
  // bits, so 3 bytes, so 4; 8 bits need 9 bytes, so 10.
  const std::int32_t bits[6] = {1, 2, 4, 8, 16, 32}, bytes[6] = {2, 4, 6, 10, 18, 36};
  for (int i = 0; i < 6; ++i) {
    t.out_bits = bits[i];
    EXPECT_EQ(tessel_dither_tables_comp_row_bytes(&t, 9), bytes[i]) << bits[i];
  }
  // A size outside the supported list, or no tables at all, gives 0, so a caller must treat 0 as
  // failure and not as an empty row.
  t.out_bits = 3;
  EXPECT_EQ(tessel_dither_tables_comp_row_bytes(&t, 9), 0);
  EXPECT_EQ(tessel_dither_tables_comp_row_bytes(nullptr, 9), 0);
  auto d = sel_test::make_doc(1, 2, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(tessel_dither_tables_comp_tables(&t, d.get(), -1, 0, 0, 32, 32, 0, 0), TESSEL_OK);
  EXPECT_EQ(t.kind, 5);
  std::vector<std::uint8_t> out(8, 0xEE);
  ASSERT_EQ(tessel_dither_tables_dither_rect(&t, d.get(), -1, 1, tessel_point_make(0, 0), tessel_point_make(1, 2),
                                             out.data(), out.size()),
            TESSEL_OK);
  // A 32-bit pixel is a zero byte followed by the three channels. The second pixel starts at byte
  // 4, so byte 5 is its first channel and byte 7 its last.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[5], sel_test::pattern(0, 0, 1));
  EXPECT_EQ(out[7], sel_test::pattern(2, 0, 1));
}

}  // namespace dither_tables_test
