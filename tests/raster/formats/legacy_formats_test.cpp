// MacPaint, ThunderScan and Scitex CT: files written byte by byte from the
// formats' tables read to the expected pixels, the writers' placement and
// number texts, and the header rules that refuse a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "raster/formats/macpaint.h"
#include "raster/formats/format_bytes.h"
#include "raster/formats/packbits.h"
#include "raster/formats/pixar.h"
#include "raster/formats/scitex.h"
#include "raster/formats/thunderscan.h"
#include "tests/raster/formats/format_test_support.h"

namespace legacy_tests {

using format_test::Doc;

// Checks readers and writers of four old raster formats against files whose bytes are set by hand.
// Header helpers fill a zeroed block at fixed offsets, and a test appends sample data, reads the
// result and compares pixels, or spoils one field and expects a particular status. Writer tests
// ask for the size bound, write into a buffer of that size, look at chosen bytes and read the file
// back. A bound of 0 means that the document cannot be written in that format. This helper and
// put32 store numbers high byte first, as ThunderScan headers need; the Pixar helpers store them
// low byte first.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
// High word first, so 1024 at offset 20 becomes the bytes 00 00 04 00.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}

// Looks at plane 0 only; a set bit is a black pixel.
bool bit(const TesselImageDocument* d, int r, int c) { return tessel_halftone_bit_is_set(d->channel_arrays[0], r, c); }

// ---- MacPaint

std::vector<uint8_t> write_macpaint(const TesselImageDocument* d, int centre) {
  // The bound is the same for every page: 512 header bytes plus 720 rows of at most 73 bytes,
  // since 72 bytes that do not pack cost one more count byte. 512 + 720 * 73 = 53072.
  const uint64_t cap = tessel_macpaint_document_max_encoded_length(d);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions that return
  // void.
  EXPECT_EQ(cap, 53072u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  EXPECT_EQ(tessel_macpaint_document_write_bytes(d, centre, out.data(), cap, &n), TESSEL_OK);
  out.resize(n);
  return out;
}

TEST(MacPaint, ASmallBitmapIsCentredOnThePage) {
  Doc d = format_test::make_doc(100, 100, 1, 1, TESSEL_MODE_HALFTONE);
  format_test::fill_plane(d.get(), 0, [](int, int) { return 0xFF; });
  for (int centre : {1, 0}) {
    SCOPED_TRACE(centre);
    const std::vector<uint8_t> file = write_macpaint(d.get(), centre);
    TesselImageDocument* raw = nullptr;
    ASSERT_EQ(tessel_read_macpaint_document_from_bytes(file.data(), file.size(), &raw), TESSEL_OK);
    Doc page(raw);
    // The reader returns the full 720 by 576 page, not the 100 by 100 picture put on it.
    EXPECT_EQ(page->rows, 720);
    EXPECT_EQ(page->cols, 576);
    // Centred means (720 - 100) / 2 = 310 and (576 - 100) / 2 = 238. Column 238 is not a multiple
    // of 8, so the writer has to shift bits across byte borders.
    const int top = centre ? 310 : 0, left = centre ? 238 : 0;
    // Checks two opposite corners and the pixels just outside the edges. 100 columns end inside a
    // byte, so the one at left + 100 also shows that the spare bits of a source row do not reach
    // the page. Without centring, the points above and to the left have negative positions and are
    // skipped.
    for (const auto& [r, c, black] : std::vector<std::tuple<int, int, bool>>{
             {top, left, true}, {top + 99, left + 99, true}, {top - 1, left, top > 0 ? false : true},
             {top, left + 100, false}, {top + 100, left, false}, {top, left - 1, false}})
      if (r >= 0 && c >= 0) {
        EXPECT_EQ(bit(page.get(), r, c), black) << r << "," << c;
      }
  }
}

TEST(MacPaint, FilesAndDocumentsThatAreRefused) {
  std::vector<uint8_t> file(512, 0);
  TesselImageDocument* d = nullptr;
  // A header with nothing after it is not taken for a MacPaint file; one more byte gets past that
  // test and fails later, while unpacking.
  EXPECT_EQ(tessel_read_macpaint_document_from_bytes(file.data(), file.size(), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  file.push_back(0x80);  // a packet that does not unpack 72 bytes
  EXPECT_EQ(tessel_read_macpaint_document_from_bytes(file.data(), file.size(), &d), TESSEL_ERROR_IO);
  EXPECT_EQ(d, nullptr);
  Doc grey = format_test::make_doc(10, 10, 8, 1, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(tessel_macpaint_document_max_encoded_length(grey.get()), 0u);
  // Big enough for any page, so the refusal comes from the greyscale mode and not from lack of
  // room.
  std::vector<uint8_t> out(53072);
  uint64_t n = 0;
  EXPECT_EQ(tessel_macpaint_document_write_bytes(grey.get(), 1, out.data(), out.size(), &n),
            TESSEL_ERROR_INVALID_ARGUMENT);
  // One column more than the page's 576.
  Doc wide = format_test::make_doc(10, 577, 1, 1, TESSEL_MODE_HALFTONE);
  EXPECT_EQ(tessel_macpaint_document_max_encoded_length(wide.get()), 0u);
  // An all-white page: 720 equal packed rows under the bound.
  Doc white = format_test::make_doc(720, 576, 1, 1, TESSEL_MODE_HALFTONE);
  const std::vector<uint8_t> page = write_macpaint(white.get(), 1);
  EXPECT_LT(page.size(), 53072u);
  // Equal rows pack to equal lengths, so what follows the header must divide evenly by 720.
  EXPECT_EQ((page.size() - 512) % 720, 0u);
}

// ---- ThunderScan

std::vector<uint8_t> scan_header(uint32_t rows, uint32_t cols, uint32_t kind, uint32_t resolution, uint32_t offset) {
  // All fields not set here stay zero, including the first word, which the reader requires to be
  // zero. The offset marks the end of the grey records; for kind 1, which has none, it is 512.
  std::vector<uint8_t> h(512, 0);
  put16(h, 6, rows);
  put16(h, 8, cols);
  put16(h, 10, kind);
  put16(h, 12, resolution);
  put32(h, 20, offset);
  return h;
}

TEST(ThunderScan, FiveBitGreyWidensAndInverts) {
  // 3 columns: record = 2 nibble bytes + 1 low-bit byte. Values 0, 31, 16.
  std::vector<uint8_t> f = scan_header(1, 3, 5, 100, 512 + 3 * 3);
  // A level is the nibble times 2 plus its low bit: 0 gives 0, 15 * 2 + 1 = 31, 8 * 2 + 0 = 16.
  // The even column sits in the high nibble. The file has one row but three records, as the writer
  // also adds two records after the last row.
  for (int i = 0; i < 3; ++i) f.insert(f.end(), {0x0F, 0x80, 0x40});  // nibbles 0, 15, 8; low bits 0, 1, 0
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_read_thunderscan_document_from_bytes(f.data(), f.size(), &raw), TESSEL_OK);
  Doc d(raw);
  EXPECT_EQ(d->mode, TESSEL_MODE_MONOCHROME);
  // Level 0 is white and 31 black, so a sample is (31 - level) * 255 / 31, rounded: level 16 gives
  // 15 * 255 / 31 = 123.4, stored as 123.
  EXPECT_EQ(format_test::pixels(d.get(), 0), (std::vector<uint8_t>{255, 0, 123}));
}

TEST(ThunderScan, HeaderRules) {
  TesselImageDocument* d = nullptr;
  std::vector<uint8_t> f = scan_header(2, 20, 1, 100, 512);
  // 20 one-bit columns need 3 bytes, rounded up to an even 4 per row.
  f.resize(512 + 2 * 4);
  EXPECT_EQ(tessel_read_thunderscan_document_from_bytes(f.data(), f.size(), &d), TESSEL_OK);
  EXPECT_EQ(d->channel_arrays[0]->row_bytes, 4);
  tessel_image_document_free(d);
  std::vector<uint8_t> first_word = f;
  // Sets the low byte of the first word, which must be zero.
  first_word[1] = 1;
  EXPECT_EQ(tessel_read_thunderscan_document_from_bytes(first_word.data(), first_word.size(), &d),
            TESSEL_ERROR_UNSUPPORTED_FORMAT);
  std::vector<uint8_t> offset = f;
  // 1024 lies beyond the end of this 520-byte file.
  put32(offset, 20, 1024);
  EXPECT_EQ(tessel_read_thunderscan_document_from_bytes(offset.data(), offset.size(), &d),
            TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // The header is still valid and only the last data byte is gone, hence an I/O error and not an
  // unsupported format.
  std::vector<uint8_t> cut(f.begin(), f.end() - 1);
  EXPECT_EQ(tessel_read_thunderscan_document_from_bytes(cut.data(), cut.size(), &d), TESSEL_ERROR_IO);
  // d last held the address of the document freed above, so null here shows that a refused read
  // resets the output pointer.
  EXPECT_EQ(d, nullptr);
  // Kind 5 at 400 lines per inch: 1000 rows read as 500.
  std::vector<uint8_t> fine = scan_header(1000, 2, 5, 400, 512 + 500 * 2);
  // Two columns take one nibble byte and one low-bit byte, so the file has room for exactly 500
  // records and a reader that kept all 1000 rows could not succeed.
  fine.resize(512 + 500 * 2, 0);
  ASSERT_EQ(tessel_read_thunderscan_document_from_bytes(fine.data(), fine.size(), &d), TESSEL_OK);
  EXPECT_EQ(d->rows, 500);
  tessel_image_document_free(d);
  // Room for fewer records than rows.
  std::vector<uint8_t> few = scan_header(10, 2, 5, 100, 512 + 9 * 2);
  // The bytes of ten records are there, but the offset leaves room for only nine; the header
  // decides, not the file length.
  few.resize(512 + 10 * 2, 0);
  EXPECT_EQ(tessel_read_thunderscan_document_from_bytes(few.data(), few.size(), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

TEST(ThunderScan, OneBitRoundTripAndGreyRefused) {
  Doc d = format_test::make_doc(7, 20, 1, 1, TESSEL_MODE_HALFTONE);
  format_test::fill_plane(d.get(), 0, [](int r, int c) { return (r * 31 + c * 17) & 0xFF; });
  const uint64_t cap = tessel_thunderscan_document_max_encoded_length(d.get(), 1);
  // A one-bit file has no grey records, just 7 rows of 4 bytes after the header.
  ASSERT_EQ(cap, 512u + 7 * 4);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  ASSERT_EQ(tessel_thunderscan_document_write_bytes(d.get(), 1, out.data(), cap, &n), TESSEL_OK);
  EXPECT_EQ(out[255], 0xFF);
  EXPECT_EQ(out[256 + 77], 77);
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_read_thunderscan_document_from_bytes(out.data(), n, &raw), TESSEL_OK);
  Doc back(raw);
  EXPECT_EQ(format_test::pixels(back.get(), 0), format_test::pixels(d.get(), 0));
  Doc grey = format_test::make_doc(2, 3, 8, 1, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(tessel_thunderscan_document_max_encoded_length(grey.get(), 1), 0u);
  // Written directly as kind 5 it reads back as greyscale.
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return r * 255 - c * 8 * r; });
  const uint64_t grey_cap = tessel_thunderscan_document_max_encoded_length(grey.get(), 5);
  ASSERT_GT(grey_cap, 0u);
  std::vector<uint8_t> g(grey_cap);
  ASSERT_EQ(tessel_thunderscan_document_write_bytes(grey.get(), 5, g.data(), grey_cap, &n), TESSEL_OK);
  ASSERT_EQ(tessel_read_thunderscan_document_from_bytes(g.data(), n, &raw), TESSEL_OK);
  Doc grey_back(raw);
  EXPECT_EQ(grey_back->mode, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(format_test::pixels(grey_back.get(), 0), (std::vector<uint8_t>{0, 0, 0, 255, 247, 239}));
}

// Kinds 4 and 5 reduce grey through the dither tables: white and black stay
// at the ends of the scale, mid-grey lands on the middle levels, and the
// one-bit copy of a flat mid-grey is an ordered pattern of half the pixels.
TEST(ThunderScan, GreyKindsDitherThroughTheTables) {
  Doc grey = format_test::make_doc(8, 9, 8, 1, TESSEL_MODE_MONOCHROME);
  // Column 0 white, column 1 black, the rest mid-grey.
  format_test::fill_plane(grey.get(), 0, [](int, int c) { return c == 0 ? 255 : c == 1 ? 0 : 128; });
  // 9 columns take 5 nibble bytes and 2 low-bit bytes, 7 in all.
  const uint64_t record = (9 + 1) / 2 + (9 + 7) / 8;
  for (const int kind : {4, 5}) {
    SCOPED_TRACE(kind);
    const uint64_t cap = tessel_thunderscan_document_max_encoded_length(grey.get(), kind);
    // 8 rows plus 2 extra records, then the one-bit copy at 2 bytes per row: 512 + 70 + 16 = 598.
    ASSERT_EQ(cap, 512u + 10 * record + 8 * 2);
    std::vector<uint8_t> out(cap);
    uint64_t n = 0;
    ASSERT_EQ(tessel_thunderscan_document_write_bytes(grey.get(), kind, out.data(), cap, &n), TESSEL_OK);
    ASSERT_EQ(n, cap);
    int black_bits = 0;
    for (int r = 0; r < 8; ++r) {
      const uint8_t* rec = &out[512 + r * record];
      // The low bits follow the record's 5 nibble bytes, leftmost column in the top bit.
      const uint8_t* lows = rec + 5;
      auto level = [&](int c) {
        // Column 2 is the high nibble of rec[1] and column 3 the low one; column 8 has its low bit
        // in the top bit of lows[1].
        const int nibble = c & 1 ? rec[c >> 1] & 15 : rec[c >> 1] >> 4;
        const int low = lows[c >> 3] >> (7 - (c & 7)) & 1;
        return nibble << 1 | low;
      };
      EXPECT_EQ(level(0), 0);
      EXPECT_EQ(level(1), 31);
      for (int c = 2; c < 9; ++c) {
        if (kind == 5) {
          // Mid-grey 128 lies at (255 - 128) * 31 / 255 = 15.4, between the two levels allowed.
          EXPECT_TRUE(level(c) == 15 || level(c) == 16) << level(c);
        } else {
          // Sixteen levels: the nibble 7 or 8 with its top bit repeated.
          EXPECT_TRUE(level(c) == 14 || level(c) == 17) << level(c);
        }
      }
      // The one-bit copy starts after all ten records, not after the eight that hold rows.
      const uint8_t* bits = &out[512 + 10 * record + r * 2];
      EXPECT_EQ(bits[0] >> 7, 0);       // white
      EXPECT_EQ(bits[0] >> 6 & 1, 1);   // black
      for (int c = 2; c < 9; ++c) black_bits += bits[c >> 3] >> (7 - (c & 7)) & 1;
    }
    // 8 rows of 7 mid-grey columns are 56 pixels, so about 28 should be black. The margin of 4 is
    // there because seven columns need not hold exactly half of a repeating pattern.
    EXPECT_GE(black_bits, 8 * 7 / 2 - 4);
    EXPECT_LE(black_bits, 8 * 7 / 2 + 4);
  }
}

// ---- Scitex CT

std::vector<uint8_t> ct_header(uint8_t units, uint8_t channels, const char* height, const char* width,
                               const char* rows, const char* cols) {
  // Everything before 1024 stays zero; the picture's parameters start there.
  std::vector<uint8_t> h(2048, 0);
  h[1024] = units;
  h[1025] = channels;
  // The copies have fixed lengths and leave out the terminator, so the number texts passed in must
  // have at least 14 characters and the counts at least 12. The fields touch: 1028 + 14 = 1042,
  // 1042 + 14 = 1056, 1056 + 12 = 1068.
  std::memcpy(&h[1028], height, 14);
  std::memcpy(&h[1042], width, 14);
  std::memcpy(&h[1056], rows, 12);
  std::memcpy(&h[1068], cols, 12);
  return h;
}

TEST(ScitexCt, HeadersWrittenByHand) {
  struct Case {
    const char* what;
    uint8_t units;
    uint8_t channels;
    const char* height;
    int expected;
    int32_t mode;
  };
  // The accepted rows show that the channel count picks the mode; each refused row breaks one
  // header rule. The texts all keep 14 characters, so a refusal is never due to a shifted field.
  const Case cases[] = {
      {"grey", 1, 1, "+.10000000E+01", TESSEL_OK, TESSEL_MODE_MONOCHROME},
      {"two channels", 0, 2, "+.25400000E+02", TESSEL_OK, TESSEL_MODE_MULTICHANNEL},
      {"five channels", 1, 5, "+.10000000E+01", TESSEL_OK, TESSEL_MODE_CMYK},
      {"units 2", 2, 1, "+.10000000E+01", TESSEL_ERROR_UNSUPPORTED_FORMAT, 0},
      {"zero height", 1, 1, "+.00000000E+00", TESSEL_ERROR_UNSUPPORTED_FORMAT, 0},
      {"lower-case e", 1, 1, "+.10000000e+01", TESSEL_ERROR_UNSUPPORTED_FORMAT, 0},
      {"no point", 1, 1, "+010000000E+01", TESSEL_ERROR_UNSUPPORTED_FORMAT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = ct_header(c.units, c.channels, c.height, "+.30000000E+01", "+00000000002", "+00000000003");
    // Samples are stored row by row and, within a row, channel by channel, each channel's 3
    // samples being padded to an even 4.
    for (int r = 0; r < 2; ++r)
      for (int ch = 0; ch < c.channels; ++ch) f.insert(f.end(), {uint8_t(r), uint8_t(ch), 9, 0});  // 3 + pad
    TesselImageDocument* raw = nullptr;
    ASSERT_EQ(tessel_read_scitex_document_from_bytes(f.data(), f.size(), &raw), c.expected);
    // A refused read leaves no document to own or compare.
    if (c.expected != TESSEL_OK) continue;
    Doc d(raw);
    EXPECT_EQ(d->mode, c.mode);
    EXPECT_EQ(d->channels, c.channels);
    EXPECT_EQ(format_test::pixels(d.get(), c.channels - 1),
              (std::vector<uint8_t>{0, uint8_t(c.channels - 1), 9, 1, uint8_t(c.channels - 1), 9}));
    // This removes only the pad byte of the last row. All samples are still present, yet the file
    // is refused, so the final pad counts as data.
    f.pop_back();
    EXPECT_EQ(tessel_read_scitex_document_from_bytes(f.data(), f.size(), &raw), TESSEL_ERROR_IO);
  }
  // One byte less than the 2048 of the header.
  std::vector<uint8_t> f(2047, 0);
  TesselImageDocument* raw = nullptr;
  EXPECT_EQ(tessel_read_scitex_document_from_bytes(f.data(), f.size(), &raw), TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

TEST(ScitexCt, WriterTextsAndOddWidthRoundTrip) {
  Doc d = format_test::make_doc(720, 5, 8, 4, TESSEL_MODE_CMYK);
  // The planes lie 50 apart, so swapped channels would show in the round trip.
  for (int i = 0; i < 4; ++i) format_test::fill_plane(d.get(), i, [i](int r, int c) { return r + c * 3 + i * 50; });
  const uint64_t cap = tessel_scitex_document_max_encoded_length(d.get());
  // Five samples per channel row are padded to 6, giving 2048 + 17280 = 19328.
  ASSERT_EQ(cap, 2048u + 720 * 4 * 6);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  ASSERT_EQ(tessel_scitex_document_write_bytes(d.get(), "scan", out.data(), cap, &n), TESSEL_OK);
  ASSERT_EQ(n, cap);
  const std::string header(out.begin(), out.begin() + 2048);
  // The name is filled up with blanks, not zeros.
  EXPECT_EQ(header.substr(0, 6), "scan  ");
  EXPECT_EQ(header.substr(80, 2), "CT");
  // Unit code 1 goes with inches: the height below is 720 / 72 = 10.
  EXPECT_EQ(out[1024], 1);
  // One bit for each of the four channels.
  EXPECT_EQ(out[1027], 15);
  EXPECT_EQ(header.substr(1028, 14), "+.10000000E+02");  // 720 rows at 72 per inch
  EXPECT_EQ(header.substr(1056, 12), "+00000000720");
  EXPECT_EQ(header.substr(1068, 12), "+00000000005");
  EXPECT_EQ(out[2048 + 5], 0);  // pad after an odd row
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_read_scitex_document_from_bytes(out.data(), n, &raw), TESSEL_OK);
  Doc back(raw);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(format_test::pixels(back.get(), i), format_test::pixels(d.get(), i));
  Doc rgb = format_test::make_doc(2, 2, 8, 3, TESSEL_MODE_RGB);
  EXPECT_EQ(tessel_scitex_document_max_encoded_length(rgb.get()), 0u);
  char text[14];
  EXPECT_EQ(tessel_scitex_format_real(0.0254, text), TESSEL_OK);
  // The mantissa starts right after the point with a non-zero digit: 0.0254 is .254 times 10 to
  // the -1. The text has no terminator, hence the explicit length. Zero cannot be written this way
  // and is refused.
  EXPECT_EQ(std::string(text, 14), "+.25400000E-01");
  EXPECT_EQ(tessel_scitex_format_real(0, text), TESSEL_ERROR_INVALID_ARGUMENT);
}

}  // namespace legacy_tests

// ---- Pixar

namespace pixar_tests {

using format_test::Doc;

std::vector<uint8_t> pixar_header(int rows, int cols, int tile_h, int tile_w, uint32_t mask, uint32_t storage,
                                  uint32_t block = 1024) {
  std::vector<uint8_t> h(512, 0);
  // Low byte first, unlike put16 above.
  auto le16 = [&h](size_t at, uint32_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  le16(0, 59520 & 0xFFFF);
  le16(416, static_cast<uint32_t>(rows));
  le16(418, static_cast<uint32_t>(cols));
  le16(420, static_cast<uint32_t>(tile_h));
  le16(422, static_cast<uint32_t>(tile_w));
  le16(424, mask);
  le16(426, storage);
  le16(428, block);
  return h;
}

// An entry is 8 bytes: the tile's offset from the start of the file, low byte first, then four
// zeros. Entries follow the 512-byte header, so the data of one tile can start at 520 and of two
// tiles at 528.
void add_tile_entry(std::vector<uint8_t>& f, uint32_t offset) {
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  f.insert(f.end(), 4, 0);
}

TEST(Pixar, TwelveBitSamplesNarrow) {
  std::vector<uint8_t> f = pixar_header(1, 6, 1, 6, 8, 3);
  add_tile_entry(f, 520);
  // Each sample takes two bytes, low byte first: 2047 is FF 07.
  for (uint32_t v : {0u, 2047u, 2048u, 3071u, 3072u, 4095u}) f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)});
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_read_pixar_document_from_bytes(f.data(), f.size(), &raw), TESSEL_OK);
  Doc d(raw);
  // 0 to 2047 scale down to 0 to 255 (2047 / 8 gives 255). 2048 to 3071 are brighter than white
  // and stay at 255, while 3072 and up count as negative and become 0.
  EXPECT_EQ(format_test::pixels(d.get(), 0), (std::vector<uint8_t>{0, 255, 255, 255, 0, 0}));
}

TEST(Pixar, EncodedRowsAndTheirDamage) {
  // Two tiles side by side, 8-bit encoded, one channel: a run packet then a
  // partial dump in tile 1, a dump in tile 2.
  std::vector<uint8_t> f = pixar_header(1, 5, 1, 3, 8, 0);
  add_tile_entry(f, 528);
  // The first tile's packets take 4 + 3 = 7 bytes, so the second tile starts at 528 + 7 = 535.
  add_tile_entry(f, 535);
  // A packet header is a 16-bit number, low byte first: the top 4 bits are the operation, the
  // other 12 the count minus one. 0x2000 is therefore operation 2 with one run.
  f.insert(f.end(), {0x00, 0x20, 1, 9});           // run: one run of count 1+1 of pixel 9
  f.insert(f.end(), {0x00, 0x30, 7});              // partial dump of 1 pixel, sample 7
  f.insert(f.end(), {0x02, 0x10, 4, 5, 6});        // dump of 3 pixels (two used)
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_read_pixar_document_from_bytes(f.data(), f.size(), &raw), TESSEL_OK);
  Doc d(raw);
  // Tile 1 gives 9, 9, 7. Tile 2 holds 4, 5, 6, but the picture has only 5 columns, so the 6 is
  // dropped.
  EXPECT_EQ(format_test::pixels(d.get(), 0), (std::vector<uint8_t>{9, 9, 7, 4, 5}));
  std::vector<uint8_t> over = f;
  over[535] = 0x03;  // four pixels into a row of three
  // Supplies the fourth sample, so that the row overflow is what fails and not the end of the
  // file.
  over.push_back(0);
  EXPECT_EQ(tessel_read_pixar_document_from_bytes(over.data(), over.size(), &raw), TESSEL_ERROR_IO);
  std::vector<uint8_t> op5 = f;
  // The header's high byte 0x50 makes this operation 5, which the decoder does not support; that
  // gets a different status from damaged data.
  op5[536] = 0x50;
  EXPECT_EQ(tessel_read_pixar_document_from_bytes(op5.data(), op5.size(), &raw), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(raw, nullptr);
  // A header one byte before a block boundary is read after skipping it.
  std::vector<uint8_t> row(2);
  const uint8_t block[] = {0, 0, 0, 0xEE, 0x01, 0x10, 3, 4};
  // The cursor stands at 3 in blocks of 4 bytes. A two-byte packet header does not cross a block
  // border, so the 0xEE is passed over and the header 0x1001, a dump of 2 pixels, is read at 4.
  // The row ends at 4 + 2 + 2 = 8.
  TesselByteCursor skip{block, sizeof block, 3};
  EXPECT_EQ(tessel_pixar_decode_row(&skip, row.data(), 2, 1, 1, 4), TESSEL_OK);
  EXPECT_EQ(skip.position, 8u);
  EXPECT_EQ(row, (std::vector<uint8_t>{3, 4}));
}

TEST(Pixar, HeaderRulesAndWriter) {
  std::vector<uint8_t> f(511, 0);
  TesselImageDocument* raw = nullptr;
  EXPECT_EQ(tessel_read_pixar_document_from_bytes(f.data(), f.size(), &raw), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // The channel mask has only bit 0x10 set, outside the four low bits used for channels. The tile
  // entry and the sample byte complete the file, leaving the mask as the cause of refusal.
  f = pixar_header(1, 1, 1, 1, 0x10, 2);
  add_tile_entry(f, 520);
  f.push_back(1);
  EXPECT_EQ(tessel_read_pixar_document_from_bytes(f.data(), f.size(), &raw), TESSEL_ERROR_UNSUPPORTED_FORMAT);

  Doc rgb = format_test::make_doc(3, 3, 8, 3, TESSEL_MODE_RGB);
  for (int i = 0; i < 3; ++i) format_test::fill_plane(rgb.get(), i, [i](int r, int c) { return r * 3 + c + i * 100; });
  const uint64_t cap = tessel_pixar_document_max_encoded_length(rgb.get());
  // The samples start at 1024 and take 3 * 3 * 3 = 27 bytes, and the file is filled up to the next
  // multiple of 1024.
  ASSERT_EQ(cap, 2048u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  ASSERT_EQ(tessel_pixar_document_write_bytes(rgb.get(), out.data(), cap, &n), TESSEL_OK);
  EXPECT_EQ(n, 2048u);
  // 8 + 4 + 2, one mask bit each for red, green and blue.
  EXPECT_EQ(out[424], 14);
  // Samples are stored pixel by pixel, so the second red comes 3 bytes after the first.
  EXPECT_EQ(out[1024 + 3], 1);  // second pixel, red
  // The first byte after the 27 samples is zero fill.
  EXPECT_EQ(out[1024 + 27], 0);
  ASSERT_EQ(tessel_read_pixar_document_from_bytes(out.data(), n, &raw), TESSEL_OK);
  Doc back(raw);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(format_test::pixels(back.get(), i), format_test::pixels(rgb.get(), i));
  Doc cmyk = format_test::make_doc(2, 2, 8, 4, TESSEL_MODE_CMYK);
  EXPECT_EQ(tessel_pixar_document_max_encoded_length(cmyk.get()), 0u);
  Doc five = format_test::make_doc(2, 2, 8, 5, TESSEL_MODE_RGB);
  ASSERT_GT(tessel_pixar_document_max_encoded_length(five.get()), 0u);
  ASSERT_EQ(tessel_pixar_document_write_bytes(five.get(), out.data(), cap, &n), TESSEL_OK);
  // The mask has just four channel bits, so a document of five planes gets 8 + 4 + 2 + 1.
  EXPECT_EQ(out[424], 15);
}

}  // namespace pixar_tests
