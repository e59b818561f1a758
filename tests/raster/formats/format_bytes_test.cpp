// Byte primitives of the format readers and writers: the cursor never reads
// past its end, the writer never past its capacity and refuses without
// changing anything, both byte orders, row output through padded strides.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "raster/formats/format_bytes.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

using format_test::make_doc;

// A range is inside when its end is no greater than the total, so an empty range exactly at the
// end counts (5 + 0 of 5) and one starting past it does not. The case with the largest offset and
// length 1 would wrap to 0 in a plain 64-bit sum and look inside.
TEST(FormatBytes, RangeIsInsideNeverOverflows) {
  struct Case {
    uint64_t offset, length, total;
    int inside;
  } cases[] = {
      {5, 0, 5, 1},
      {6, 0, 5, 0},
      {0, std::numeric_limits<uint64_t>::max(), 5, 0},
      {std::numeric_limits<uint64_t>::max(), 1, std::numeric_limits<uint64_t>::max(), 0},
      {2, 3, 5, 1},
      {2, 4, 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tessel_range_is_inside(c.offset, c.length, c.total), c.inside) << c.offset << "+" << c.length;
}

TEST(FormatBytes, MemoryReadersInBothOrders) {
  const uint8_t b[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(tessel_read_le16_from_bytes(b), 0x3412u);
  EXPECT_EQ(tessel_read_le32_from_bytes(b), 0x78563412u);
  EXPECT_EQ(tessel_read_be16_from_bytes(b), 0x1234u);
  EXPECT_EQ(tessel_read_be32_from_bytes(b), 0x12345678u);
  // The first character lands in the highest byte: P, I, C, T are 0x50, 0x49, 0x43, 0x54. A null
  // name gives 0 instead of being read.
  EXPECT_EQ(tessel_fourcc("PICT"), 0x50494354u);
  EXPECT_EQ(tessel_fourcc(nullptr), 0u);
}

// The second argument counts samples, not bits, so sample n of width w starts at bit n * w. Sample
// 3 of width 4 starts at bit 12, the low half of the second byte.
TEST(FormatBytes, UnpackBitsSampleMostSignificantFirst) {
  const uint8_t row[] = {0xB4, 0x0F};  // 1011 0100 0000 1111
  EXPECT_EQ(tessel_tiff_unpack_bits_sample(row, 0, 1), 1u);
  EXPECT_EQ(tessel_tiff_unpack_bits_sample(row, 1, 1), 0u);
  EXPECT_EQ(tessel_tiff_unpack_bits_sample(row, 1, 2), 3u);   // bits 2-3: 11
  EXPECT_EQ(tessel_tiff_unpack_bits_sample(row, 1, 4), 4u);   // 0100
  EXPECT_EQ(tessel_tiff_unpack_bits_sample(row, 3, 4), 15u);  // 1111
  EXPECT_EQ(tessel_tiff_unpack_bits_sample(row, 1, 8), 0x0Fu);
  // A width of zero holds no bits and yields 0.
  EXPECT_EQ(tessel_tiff_unpack_bits_sample(row, 0, 0), 0u);
}

// The cursor starts with its position equal to its size, which is a valid place: nothing can be
// read there, but reading zero bytes and seeking to it both succeed.
TEST(FormatBytes, CursorAtItsEnd) {
  const uint8_t data[] = {1, 2, 3};
  TesselByteCursor c{data, 3, 3};
  uint8_t b = 0;
  EXPECT_TRUE(tessel_cursor_can_read(&c, 0));
  EXPECT_FALSE(tessel_cursor_can_read(&c, 1));
  EXPECT_EQ(tessel_cursor_read_u8(&c, &b), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_cursor_seek(&c, 3), TESSEL_OK);
  // One past the end is refused, and the check below shows that the refused seek leaves the
  // position where it was.
  EXPECT_EQ(tessel_cursor_seek(&c, 4), TESSEL_ERROR_IO);
  EXPECT_EQ(c.position, 3u);
  EXPECT_EQ(tessel_cursor_read_u8(nullptr, &b), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_cursor_read_bytes(&c, &b, 0), TESSEL_OK);
}

// A refused read does not consume what is left: the cursor stays put, so the caller can seek
// elsewhere and go on, as happens here after the failed 32-bit read.
TEST(FormatBytes, CursorWordsAndRefusals) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  TesselByteCursor c{data, sizeof data, 0};
  uint16_t w = 0;
  uint32_t l = 0;
  ASSERT_EQ(tessel_cursor_read_be16(&c, &w), TESSEL_OK);
  EXPECT_EQ(w, 0x1234);
  // The second word continues at position 2, so the bytes 0x56, 0x78 give 0x7856 in little-endian
  // order.
  ASSERT_EQ(tessel_cursor_read_le16(&c, &w), TESSEL_OK);
  EXPECT_EQ(w, 0x7856);
  EXPECT_EQ(tessel_cursor_read_be32(&c, &l), TESSEL_ERROR_IO);  // one byte left
  EXPECT_EQ(c.position, 4u);
  EXPECT_EQ(tessel_cursor_skip(&c, 2), TESSEL_ERROR_IO);
  ASSERT_EQ(tessel_cursor_seek(&c, 0), TESSEL_OK);
  ASSERT_EQ(tessel_cursor_read_be32(&c, &l), TESSEL_OK);
  EXPECT_EQ(l, 0x12345678u);
  uint8_t out[2];
  // After the 32-bit read one byte remains, so two are too many.
  EXPECT_EQ(tessel_cursor_read_bytes(&c, out, 2), TESSEL_ERROR_IO);
  // One byte would still fit here, so it is the null destination that is refused, not the length.
  EXPECT_EQ(tessel_cursor_read_bytes(&c, nullptr, 1), TESSEL_ERROR_IO);
  // A cursor without data refuses even a skip of zero bytes, unlike a cursor with data that stands
  // at its end.
  TesselByteCursor empty{nullptr, 0, 0};
  EXPECT_EQ(tessel_cursor_skip(&empty, 0), TESSEL_ERROR_IO);
}

// The buffer is exactly one word plus one long, 2 + 4 = 6 bytes, so the same writer then serves to
// test a put into a full buffer.
TEST(FormatBytes, WriterWordsAndLongsInBothOrders) {
  for (const uint8_t little : {0, 1}) {
    uint8_t buf[6] = {};
    // The last field selects the byte order for words and longs; the third is the position, where
    // the next byte goes.
    TesselFormatWriter w{buf, sizeof buf, 0, little};
    ASSERT_EQ(tessel_format_writer_put_word(&w, 0x1234), TESSEL_OK);
    ASSERT_EQ(tessel_format_writer_put_long(&w, 0x12345678), TESSEL_OK);
    const std::vector<uint8_t> want = little ? std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0x34, 0x12}
                                             : std::vector<uint8_t>{0x12, 0x34, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), want) << "little_endian " << int(little);
    // Full: a refused put changes nothing.
    EXPECT_EQ(tessel_format_writer_put_byte(&w, 1), TESSEL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(w.position, 6u);
  }
}

TEST(FormatBytes, WriterRefusals) {
  // Putting nothing succeeds even without a writer, so a caller need not treat an empty block as a
  // special case.
  EXPECT_EQ(tessel_format_writer_put_bytes(nullptr, nullptr, 0), TESSEL_OK);
  EXPECT_EQ(tessel_format_writer_put_zeros(nullptr, 0), TESSEL_OK);
  uint8_t buf[4] = {9, 9, 9, 9};
  TesselFormatWriter w{buf, sizeof buf, 0, 0};
  EXPECT_EQ(tessel_format_writer_put_bytes(&w, nullptr, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  // Five zeros do not fit in four bytes. That the long after it still fits shows that the refused
  // call did not move the position.
  EXPECT_EQ(tessel_format_writer_put_zeros(&w, 5), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_format_writer_put_long(&w, 0), TESSEL_OK);
  EXPECT_EQ(tessel_format_writer_put_word(&w, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(w.position, 4u);
  // The capacity claims four bytes, but without a buffer every real put has to be refused.
  TesselFormatWriter no_data{nullptr, 4, 0, 0};
  EXPECT_EQ(tessel_format_writer_put_byte(&no_data, 1), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(FormatBytes, RawAndInterleavedRowsThroughPaddedStrides) {
  // 100 columns lie on a wider stride; only the used bytes are written.
  auto doc = make_doc(3, 100, 8, 2, TESSEL_MODE_MULTICHANNEL);
  // The test depends on this: without padding, a writer that copied whole strides would give the
  // same bytes as a correct one.
  ASSERT_GT(doc->channel_arrays[0]->row_stride, 100);
  format_test::fill_plane(doc.get(), 0, [](int r, int c) { return r * 100 + c; });
  format_test::fill_plane(doc.get(), 1, [](int r, int c) { return 255 - r - c; });
  std::vector<uint8_t> buf(600);
  TesselFormatWriter w{buf.data(), buf.size(), 0, 0};
  // Starts at row 1 and takes 2 rows, so 200 bytes are written and the first one is row 1, column
  // 0, with the value 100.
  ASSERT_EQ(tessel_format_writer_put_raw_rows(&w, doc->channel_arrays[0], 100, 1, 2), TESSEL_OK);
  ASSERT_EQ(w.position, 200u);
  EXPECT_EQ(buf[0], 100);
  // Row 2, column 99 was filled with 299, which a byte keeps as 299 - 256 = 43.
  EXPECT_EQ(buf[199], static_cast<uint8_t>(299));
  // Rows past the plane, or more row bytes than it has: nothing written.
  EXPECT_EQ(tessel_format_writer_put_raw_rows(&w, doc->channel_arrays[0], 100, 2, 2), TESSEL_ERROR_INVALID_ARGUMENT);
  // The stride has room for 101 bytes, yet the row is refused: the limit is the plane's columns,
  // so padding is not written out.
  EXPECT_EQ(tessel_format_writer_put_raw_rows(&w, doc->channel_arrays[0], 101, 0, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(w.position, 200u);

  // Rewinding reuses the buffer, and the interleaved block fills it exactly: 3 rows * 100 columns
  // * 2 planes = 600 bytes.
  w.position = 0;
  ASSERT_EQ(tessel_format_writer_put_interleaved_rows(&w, doc->channel_arrays, 2, 0, 3), TESSEL_OK);
  ASSERT_EQ(w.position, 600u);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 100; ++c) {
      // Plane 0 lands on the even bytes and plane 1 on the odd ones. Row 1, column 5 is at 210 and
      // 211, with the values 105 and 249.
      ASSERT_EQ(buf[(r * 100 + c) * 2], static_cast<uint8_t>(r * 100 + c));
      ASSERT_EQ(buf[(r * 100 + c) * 2 + 1], static_cast<uint8_t>(255 - r - c));
    }
  // Too little room for the whole block: nothing is written.
  TesselFormatWriter small{buf.data(), 599, 0, 0};
  // The buffer is one byte short of the 600 needed. The size is settled for the whole block, so
  // the rows that would fit are not written either.
  EXPECT_EQ(tessel_format_writer_put_interleaved_rows(&small, doc->channel_arrays, 2, 0, 3),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(small.position, 0u);
}

// The planes differ by one column, 10 against 11, so they cannot be interleaved pixel by pixel.
// The buffer has ample room, which leaves the shape as the reason for the refusal.
TEST(FormatBytes, InterleavedRowsOfUnequalPlanesWriteNothing) {
  TesselVMArray* a = raster_test::random_plane(2, 10, 1);
  TesselVMArray* b = raster_test::random_plane(2, 11, 2);
  const TesselVMArray* planes[] = {a, b};
  // Filled with 7 so that any byte written before the refusal would show in the comparison below.
  std::vector<uint8_t> buf(100, 7);
  TesselFormatWriter w{buf.data(), buf.size(), 0, 0};
  EXPECT_EQ(tessel_format_writer_put_interleaved_rows(&w, planes, 2, 0, 2), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(w.position, 0u);
  EXPECT_EQ(buf, std::vector<uint8_t>(100, 7));
  // These planes belong to no document, so the test frees them itself.
  tessel_vmarray_free(a);
  tessel_vmarray_free(b);
}

// Unlike the cursor calls, these return 1 when the work was done and 0 when it was not.
TEST(FormatBytes, StreamReaders) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const uint8_t data[] = {0x34, 0x12, 0xAB, 0x01, 0x02};
  std::fwrite(data, 1, sizeof data, f);
  // C requires a repositioning between writing to a stream and reading from it, and the reads have
  // to start at the first byte.
  std::rewind(f);
  uint16_t w = 0;
  uint8_t b = 0;
  EXPECT_EQ(tessel_read_le16(f, &w), 1);
  EXPECT_EQ(w, 0x1234);
  // A negative count is refused without moving back: the next skip passes 0xAB, and the byte read
  // after it is 0x01.
  EXPECT_EQ(tessel_skip_bytes(f, -1), 0);
  EXPECT_EQ(tessel_skip_bytes(f, 1), 1);
  EXPECT_EQ(tessel_read_u8(f, &b), 1);
  EXPECT_EQ(b, 0x01);
  EXPECT_EQ(tessel_read_le16(f, &w), 0);  // one byte left
  // A null stream is refused, even for a skip of zero bytes.
  EXPECT_EQ(tessel_read_u8(nullptr, &b), 0);
  EXPECT_EQ(tessel_skip_bytes(nullptr, 0), 0);
  std::fclose(f);
}

}  // namespace
