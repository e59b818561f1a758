// The engine's TIFF reader and writer: directories built in code for each
// rule of the reader (byte orders, types, strips inside and outside the
// file, palettes, predictors, CCITT rows, planar strips), the writer's
// layout, round trips of every writable mode in both byte orders with and
// without LZW, and libtiff reading what we write.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <vector>

#include "raster/formats/lzw.h"
#include "raster/formats/tiff.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

using format_test::Doc;
using format_test::make_doc;
using format_test::pixels;

// A TIFF assembled from entries: strips follow the header, the directory and
// the values that do not fit an entry come after them.
struct TiffBuilder {
  // Byte order of the whole file: build takes the "MM" or "II" mark from it, and put16 and put32
  // order every number by it.
  bool be = false;
  struct Entry {
    // The type only decides the width of the values here: 3 (SHORT) is written as two bytes each,
    // anything else as four.
    uint16_t tag, type;
    std::vector<uint32_t> values;
  };
  std::vector<Entry> entries;
  std::vector<std::vector<uint8_t>> strips;
  // When false, a test adds tags 273 and 279 itself, so that it can give offsets and counts that
  // do not match the strips.
  bool auto_strips = true;  // StripOffsets and StripByteCounts from `strips`

  // Entries may be added in any order, because build sorts them by tag.
  void add(uint16_t tag, uint16_t type, std::vector<uint32_t> values) { entries.push_back({tag, type, values}); }

  // Takes 32 bits but keeps only the low 16, so a value above 65535 in a SHORT entry would lose
  // its upper half.
  void put16(std::vector<uint8_t>& b, uint32_t v) const {
    if (be) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  void put32(std::vector<uint8_t>& b, uint32_t v) const {
    if (be) b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }

  // Lays out the 8 byte header, the strips from offset 8, a pad byte if needed, the directory, and
  // last the values too long for their entry. The builder itself is not changed, so it can be
  // built again.
  std::vector<uint8_t> build() const {
    std::vector<uint8_t> b = {uint8_t(be ? 'M' : 'I'), uint8_t(be ? 'M' : 'I')};
    put16(b, 42);
    // The directory comes after the strips, so its offset is not known yet; bytes 4 to 7 are
    // filled in at the end.
    put32(b, 0);  // patched
    std::vector<Entry> all = entries;
    if (auto_strips) {
      Entry offsets{273, 4, {}}, counts{279, 4, {}};
      for (const auto& s : strips) {
        // The offset has to be taken before the strip is appended: the first strip gets 8, and the
        // one after a 4 byte strip gets 12.
        offsets.values.push_back(static_cast<uint32_t>(b.size()));
        counts.values.push_back(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
      }
      all.push_back(offsets);
      all.push_back(counts);
    } else {
      // The strips still lie end to end from offset 8, which is the number the tests with their
      // own StripOffsets use.
      for (const auto& s : strips) b.insert(b.end(), s.begin(), s.end());
    }
    // TIFF wants the entries of a directory in ascending tag order, and the strip entries were
    // added last.
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& c) { return a.tag < c.tag; });
    // TIFF directories begin on an even offset, so an odd total of strip bytes gets one zero after
    // it.
    if (b.size() & 1) b.push_back(0);
    const uint32_t dir = static_cast<uint32_t>(b.size());
    std::vector<uint8_t> header = b;
    // File offset of the first byte after the directory: 2 bytes of count, 12 for each entry and 4
    // for the next directory's offset. With 7 entries at 12 that is 12 + 2 + 84 + 4 = 102.
    uint32_t extra = dir + 2 + 12 * static_cast<uint32_t>(all.size()) + 4;
    std::vector<uint8_t> tail;
    put16(b, static_cast<uint32_t>(all.size()));
    for (const Entry& e : all) {
      put16(b, e.tag);
      put16(b, e.type);
      put32(b, static_cast<uint32_t>(e.values.size()));
      const uint32_t width = e.type == 3 ? 2 : 4;
      // Two SHORTs or one LONG fit in the entry itself. The three SHORTs of an RGB BitsPerSample
      // take 6 bytes and go to the tail.
      if (width * e.values.size() <= 4) {
        std::vector<uint8_t> field;
        for (uint32_t v : e.values) (width == 2 ? put16(field, v) : put32(field, v));
        // Values sit at the start of the field in both byte orders, so a big-endian SHORT 5
        // becomes 00 05 00 00; padding in front would change its value.
        field.resize(4, 0);
        b.insert(b.end(), field.begin(), field.end());
      } else {
        // Here the field holds an offset in the file, counted from where the tail will start.
        put32(b, extra + static_cast<uint32_t>(tail.size()));
        for (uint32_t v : e.values) (width == 2 ? put16(tail, v) : put32(tail, v));
      }
    }
    // A next directory offset of 0 ends the chain: the file has one image.
    put32(b, 0);
    b.insert(b.end(), tail.begin(), tail.end());
    std::vector<uint8_t> off;
    // Written through put32 so that the patched offset follows the same byte order as the rest.
    put32(off, dir);
    std::copy(off.begin(), off.end(), b.begin() + 4);
    return b;
  }
};

// The smallest grey or palette file: one strip and no SamplesPerPixel or RowsPerStrip entry, so
// the reader has to fall back on the TIFF defaults of one sample and one strip for the whole
// image. Both sizes are SHORTs and must stay below 65536.
TiffBuilder grey_tiff(int w, int h, int bits, int photometric, std::vector<uint8_t> strip, int compression = 1) {
  TiffBuilder t;
  t.add(256, 3, {uint32_t(w)});
  t.add(257, 3, {uint32_t(h)});
  t.add(258, 3, {uint32_t(bits)});
  t.add(259, 3, {uint32_t(compression)});
  t.add(262, 3, {uint32_t(photometric)});
  t.strips.push_back(std::move(strip));
  return t;
}

// Hands the document to `out`, which drops the one it held before, so a single Doc can serve
// several reads. Every failing read is also checked to leave the pointer null.
int read_tiff(const std::vector<uint8_t>& bytes, Doc* out) {
  TesselImageDocument* d = nullptr;
  const int rc = tessel_read_tiff_document_from_bytes(bytes.data(), bytes.size(), &d);
  out->reset(d);
  if (rc != TESSEL_OK) {
    EXPECT_EQ(d, nullptr);
  }
  return rc;
}

// Compresses into a buffer of the largest possible size and cuts it to the length the compressor
// reports.
std::vector<uint8_t> tiff_lzw(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(tessel_lzw_max_encoded_length(in.size()));
  uint64_t n = 0;
  EXPECT_EQ(tessel_lzw_compress_bytes(in.data(), in.size(), 8, 1, 1, out.data(), out.size(), &n), TESSEL_OK);
  out.resize(n);
  return out;
}

TEST(TiffRead, HeaderAndDirectoryRules) {
  const std::vector<uint8_t> ok = grey_tiff(2, 2, 8, 1, {1, 2, 3, 4}).build();
  Doc d;
  ASSERT_EQ(read_tiff(ok, &d), TESSEL_OK);
  EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(d->file_format, 13);

  std::vector<uint8_t> mixed = ok;
  // "IM" is neither of the two byte order marks.
  mixed[1] = 'M';
  EXPECT_EQ(read_tiff(mixed, &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  std::vector<uint8_t> be_with_le_42 = ok;
  // The bytes 2A 00 read as big-endian give 0x2A00, not 42, so a right mark with the wrong magic
  // number is refused too.
  be_with_le_42[0] = be_with_le_42[1] = 'M';
  EXPECT_EQ(read_tiff(be_with_le_42, &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // Seven bytes are one short of the header.
  EXPECT_EQ(read_tiff(std::vector<uint8_t>(ok.begin(), ok.begin() + 7), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);

  TiffBuilder rational = grey_tiff(2, 2, 8, 1, {1, 2, 3, 4});
  // RowsPerStrip given as type 5 (RATIONAL), which cannot stand for a row count.
  rational.add(278, 5, {1, 1});
  EXPECT_EQ(read_tiff(rational.build(), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);

  TiffBuilder whole = grey_tiff(2, 2, 8, 1, {1, 2, 3, 4});
  // The largest LONG means that all rows are in one strip. Rounding up in 32 bits would wrap here:
  // 2 + 0xFFFFFFFF - 1 is 2^32, which becomes 0 strips.
  whole.add(278, 4, {0xFFFFFFFFu});
  ASSERT_EQ(read_tiff(whole.build(), &d), TESSEL_OK);
  EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{1, 2, 3, 4}));

  // One grey channel of 16 bits. The strip has the full 2 x 2 x 2 = 8 bytes, so the depth is the
  // only reason to refuse it.
  TiffBuilder cmyk16 = grey_tiff(2, 2, 16, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(read_tiff(cmyk16.build(), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  TiffBuilder zip = grey_tiff(2, 2, 8, 1, {1, 2, 3, 4}, 8);
  EXPECT_EQ(read_tiff(zip.build(), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // The directory itself outside the file.
  std::vector<uint8_t> far = ok;
  // The directory is at 12 and the file is 102 bytes long; 0xF0 moves the offset to 240. This is
  // an IO error, unlike the format errors above.
  far[4] = 0xF0;
  EXPECT_EQ(read_tiff(far, &d), TESSEL_ERROR_IO);
}

TEST(TiffRead, StripsOutsideTheFile) {
  TiffBuilder t = grey_tiff(4, 2, 8, 1, {});
  t.auto_strips = false;
  // One row a strip makes two strips of 4 bytes; the first, at offset 8, is whole, so the error
  // has to come from the second.
  t.add(278, 3, {1});
  t.add(273, 4, {8, 5000});  // the second strip starts past the end
  t.add(279, 4, {4, 4});
  t.strips.back() = {9, 9, 9, 9};
  Doc d;
  EXPECT_EQ(read_tiff(t.build(), &d), TESSEL_ERROR_IO);

  TiffBuilder longer = grey_tiff(4, 1, 8, 1, {});
  longer.auto_strips = false;
  longer.add(273, 4, {8});
  // The 4 bytes the image needs are all there, but the strip's stated end, 8 + 400, is past the
  // file, and that alone is refused.
  longer.add(279, 4, {400});  // runs past the end
  longer.strips.back() = {9, 9, 9, 9};
  EXPECT_EQ(read_tiff(longer.build(), &d), TESSEL_ERROR_IO);

  // A header claiming 30000 x 30000 over a tiny strip is refused before the
  // image is allocated, compressed or not.
  for (const int compression : {1, 5, 32773}) {
    // The image would take 900,000,000 bytes. As LZW the strip opens with a clear code (the nine
    // bits 1 0000 0000), and as PackBits 0x80 does nothing, so neither start is an error in
    // itself.
    TiffBuilder huge = grey_tiff(30000, 30000, 8, 1, {0x80, 0, 0x80, 0}, compression);
    const uint64_t before = tessel_alloc_calls();
    EXPECT_EQ(read_tiff(huge.build(), &d), TESSEL_ERROR_IO) << compression;
    EXPECT_LE(tessel_alloc_calls() - before, 4u) << "only the directory's small arrays";
  }
}

// Four bits a pixel need 3 x 16 = 48 map values, so 47 is one short and 48 is exactly enough.
TEST(TiffRead, PaletteNeedsAWholeColourMap) {
  for (const int values : {47, 48}) {
    TiffBuilder t = grey_tiff(2, 1, 4, 3, {0x1F});
    std::vector<uint32_t> map(values);
    // Each value names its own index, and the largest, 47000, still fits a SHORT.
    for (int i = 0; i < values; ++i) map[i] = static_cast<uint32_t>(i * 1000);
    t.add(320, 3, map);
    Doc d;
    const int rc = read_tiff(t.build(), &d);
    if (values == 47) {
      EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
    } else {
      ASSERT_EQ(rc, TESSEL_OK);
      EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{1, 15}));
      // The map holds 16 reds, then 16 greens, then 16 blues, and the table keeps the high byte of
      // each. Green 1 is value 17, so 17000 >> 8 = 66, and blue 15 is value 47, so 47000 >> 8 =
      // 183.
      EXPECT_EQ(d->color_table[0][1], (1000 >> 8));
      EXPECT_EQ(d->color_table[1][1], ((17 * 1000) >> 8));
      EXPECT_EQ(d->color_table[2][15], ((47 * 1000) >> 8));
    }
  }
}

TEST(TiffRead, FourBitGreyLevels) {
  Doc d;
  // The nibbles F, 7 and 0 are scaled by 17 to 255, 119 and 0; the low nibble of the second byte
  // only pads the row.
  ASSERT_EQ(read_tiff(grey_tiff(3, 1, 4, 1, {0xF7, 0x00}).build(), &d), TESSEL_OK);
  EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{255, 119, 0}));
  // Photometric 0 means that zero is white, so the same levels come out as 255 minus each: 0, 136
  // and 255.
  ASSERT_EQ(read_tiff(grey_tiff(3, 1, 4, 0, {0xF7, 0x00}).build(), &d), TESSEL_OK);
  EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{0, 136, 255}));
}

TEST(TiffRead, LzwStripsAndThePredictor) {
  // RGB, 3 pixels, differences in each sample against the pixel before.
  const std::vector<uint8_t> diffs = {10, 20, 30, 1, 2, 3, 255, 254, 253};
  TiffBuilder t;
  t.add(256, 3, {3});
  t.add(257, 3, {1});
  t.add(258, 3, {8, 8, 8});
  t.add(259, 3, {5});
  t.add(262, 3, {2});
  t.add(277, 3, {3});
  // Predictor 2 stores differences that wrap at 256. Red is 10, then 10 + 1 = 11, then 11 + 255 =
  // 266, which is 10 again.
  t.add(317, 3, {2});
  t.strips.push_back(tiff_lzw(diffs));
  Doc d;
  ASSERT_EQ(read_tiff(t.build(), &d), TESSEL_OK);
  EXPECT_EQ(pixels(d.get(), 0), (std::vector<uint8_t>{10, 11, 10}));
  EXPECT_EQ(pixels(d.get(), 1), (std::vector<uint8_t>{20, 22, 20}));
  EXPECT_EQ(pixels(d.get(), 2), (std::vector<uint8_t>{30, 33, 30}));

  // A stream that ends (code 257) before the strip is full.
  TiffBuilder short_strip = grey_tiff(4, 1, 8, 1, tiff_lzw({1, 2, 3}), 5);
  // The strip unpacks to 3 bytes where the row needs 4, and the reader fails instead of filling up
  // the rest.
  EXPECT_EQ(read_tiff(short_strip.build(), &d), TESSEL_ERROR_IO);
  std::vector<uint8_t> out(4);
  // The repeated 1, 2, 3, 4 gives the compressor strings to reuse, so decoding needs table entries
  // and not just single bytes.
  const std::vector<uint8_t> lzw = tiff_lzw({1, 2, 3, 4, 1, 2, 3, 4, 1, 2});
  std::vector<uint8_t> ten(10);
  EXPECT_EQ(tessel_tiff_decode_lzw(lzw.data(), lzw.size(), ten.data(), 10), TESSEL_OK);
  EXPECT_EQ(ten, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}));
  // An output length of 0 is a wrong argument, not an empty success.
  EXPECT_EQ(tessel_tiff_decode_lzw(lzw.data(), lzw.size(), out.data(), 0), TESSEL_ERROR_INVALID_ARGUMENT);
}

// Long strips of every kind of content, through table clears: what our
// compressor writes, the strip decoder gives back exactly.
TEST(TiffRead, LzwStripsRoundTrip) {
  std::mt19937 rng(21);
  for (const int kind : {0, 1, 2, 3}) {
    std::vector<uint8_t> in(200000);
    // Kind 0 is noise, 1 is mostly 7 with a random byte about once in 40, 2 is runs of 3000 equal
    // bytes, and 3 is a ramp of period 17 with its low bit flipped at random. Noise needs far more
    // codes than the 4096 a 12 bit table can hold, which forces clears.
    for (size_t i = 0; i < in.size(); ++i)
      in[i] = static_cast<uint8_t>(kind == 0   ? rng()
                                   : kind == 1 ? (rng() % 40 ? 7 : rng())
                                   : kind == 2 ? (i / 3000) % 5
                                               : (i % 17) ^ (rng() % 2));
    const std::vector<uint8_t> lzw = tiff_lzw(in);
    // Filled with a value other than zero, so that bytes the decoder leaves alone cannot pass for
    // the zeros in the input.
    std::vector<uint8_t> back(in.size(), 0xEE);
    ASSERT_EQ(tessel_tiff_decode_lzw(lzw.data(), lzw.size(), back.data(), back.size()), TESSEL_OK) << kind;
    EXPECT_EQ(back, in) << kind;
    // A strip buffer shorter than the stream: the first bytes, exactly.
    std::vector<uint8_t> part(777);
    // A full output ends the decoding with success even though codes remain; only a stream that
    // ends too early is an error.
    ASSERT_EQ(tessel_tiff_decode_lzw(lzw.data(), lzw.size(), part.data(), part.size()), TESSEL_OK);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), in.begin())) << kind;
  }
}

TEST(TiffRead, CcittRows) {
  // Width 8: white 3 (1000), black 2 (11), white 3 (1000); then a row of
  // white 8 (10011).
  const std::vector<uint8_t> rows = {0x8E, 0x00, 0x98};
  std::vector<uint8_t> out(2);
  ASSERT_EQ(tessel_tiff_decode_ccitt_mh(rows.data(), rows.size(), out.data(), 2, 2, 1, 8), TESSEL_OK);
  // 0x18 is 0001 1000: three white, two black, three white, with black as 1. The second row's code
  // starts in a new byte, 0x98, because each row begins on a byte boundary.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x18, 0x00}));
  // White 3, black 2, white 4: past the width.
  const std::vector<uint8_t> over = {0x8E, 0xC0};
  // The bits 1000 11 1011 are runs of 3, 2 and 4, which add up to 9 in a row of 8.
  EXPECT_EQ(tessel_tiff_decode_ccitt_mh(over.data(), over.size(), out.data(), 1, 1, 1, 8), TESSEL_ERROR_IO);
  // Input ending in the middle of a row, and a code that is not in the table.
  EXPECT_EQ(tessel_tiff_decode_ccitt_mh(rows.data(), 1, out.data(), 1, 1, 1, 8), TESSEL_ERROR_IO);
  // No run code begins with sixteen zero bits.
  const std::vector<uint8_t> bad = {0x00, 0x00};
  EXPECT_EQ(tessel_tiff_decode_ccitt_mh(bad.data(), bad.size(), out.data(), 1, 1, 1, 8), TESSEL_ERROR_IO);
  // Through the reader: a bitmap document with the black pixels set.
  Doc d;
  // Compression 2 selects these rows, and photometric 0 makes 1 black, so the bits reach the
  // bitmap without being inverted.
  ASSERT_EQ(read_tiff(grey_tiff(8, 2, 1, 0, rows, 2).build(), &d), TESSEL_OK);
  EXPECT_EQ(d->mode, TESSEL_MODE_HALFTONE);
  EXPECT_EQ(raster_test::at(d->channel_arrays[0], 0, 0), 0x18);
  EXPECT_EQ(raster_test::at(d->channel_arrays[0], 1, 0), 0x00);
}

TEST(TiffRead, PlanarRgbFromItsOwnStrips) {
  // 2 x 3 pixels, one row a strip: 3 strips for each of the 3 planes.
  TiffBuilder t;
  t.add(256, 3, {2});
  t.add(257, 3, {3});
  t.add(258, 3, {8, 8, 8});
  t.add(262, 3, {2});
  t.add(277, 3, {3});
  t.add(278, 3, {1});
  // Planar configuration 2 stores all strips of one plane before the next, so row r of plane p is
  // strip p * 3 + r. The values p * 100 + r * 10 + column show at once which strip was read.
  t.add(284, 3, {2});
  for (int plane = 0; plane < 3; ++plane)
    for (int row = 0; row < 3; ++row)
      t.strips.push_back({uint8_t(plane * 100 + row * 10), uint8_t(plane * 100 + row * 10 + 1)});
  Doc d;
  ASSERT_EQ(read_tiff(t.build(), &d), TESSEL_OK);
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(pixels(d.get(), plane), (std::vector<uint8_t>{uint8_t(plane * 100), uint8_t(plane * 100 + 1),
                                                            uint8_t(plane * 100 + 10), uint8_t(plane * 100 + 11),
                                                            uint8_t(plane * 100 + 20), uint8_t(plane * 100 + 21)}));
}

// ---------------------------------------------------------------------------
// Writing

std::vector<uint8_t> write_tiff(const TesselImageDocument* d, int big_endian, int lzw) {
  // A length of 0 means that the document cannot be written, so callers here must pass one that
  // can.
  const uint64_t cap = tessel_tiff_document_max_encoded_length(d, lzw);
  EXPECT_GT(cap, 0u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  // The writer must fit in the stated maximum; the real length comes back in n and the buffer is
  // cut to it.
  EXPECT_EQ(tessel_tiff_document_write_bytes(d, big_endian, lzw, out.data(), cap, &n), TESSEL_OK);
  out.resize(n);
  return out;
}

// Each byte is widened before the shift, since shifting a byte of 128 or more by 24 would overflow
// an int. The caller must keep at + 3 inside the buffer.
uint32_t read_be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(TiffWrite, Layout) {
  auto grey = make_doc(5, 3, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return r * 3 + c; });
  grey->style.resolution = 0;
  const std::vector<uint8_t> f = write_tiff(grey.get(), 1, 0);
  // Header 8, count 2, 13 entries of 12, next offset 4 and resolution 8 put the pixels at 178.
  // Fifteen pixels end at 193, and one pad byte makes the length even.
  ASSERT_EQ(f.size(), 194u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 2), "MM");
  EXPECT_EQ(f[9], 13);  // entries
  EXPECT_EQ(f[178], 0);
  // The last pixel, 178 + 14, holds 4 * 3 + 2 = 14.
  EXPECT_EQ(f[192], 14);
  EXPECT_EQ(read_be32(f, 170), 720000u);  // 72 pixels per inch for a resolution of 0
  EXPECT_EQ(read_be32(f, 174), 10000u);

  auto indexed = make_doc(2, 2, 8, 1, TESSEL_MODE_INDEXED);
  indexed->color_table[0][1] = 0xAB;
  const std::vector<uint8_t> g = write_tiff(indexed.get(), 1, 0);
  EXPECT_EQ(g[9], 14);
  // One entry more than grey, for the colour map, whose 3 x 256 SHORTs take 1536 bytes right
  // before the pixels.
  const size_t data_offset = 8 + 2 + 14 * 12 + 4 + 8 + 1536;
  EXPECT_EQ(g.size(), data_offset + 4);
  // Red 1 is the second SHORT of the map. The byte 0xAB is written twice, as 0xABAB, so white
  // becomes 0xFFFF and the high byte gives the old value back.
  EXPECT_EQ(g[data_offset - 1536 + 2], 0xAB);
  EXPECT_EQ(g[data_offset - 1536 + 3], 0xAB);

  // Strips of LZW files hold at most 8192 bytes of rows.
  for (const auto& [cols, per_strip] : {std::pair{3000, 2}, std::pair{9000, 1}}) {
    // Two rows of 3000 fit in 8192 bytes and three do not, so 5 rows make 3 strips. A row of 9000
    // is over the limit by itself but still gets a strip, which makes 5.
    auto wide = make_doc(5, cols, 8, 1, TESSEL_MODE_MONOCHROME);
    Doc back;
    const std::vector<uint8_t> h = write_tiff(wide.get(), 0, 1);
    TesselTiffDirectory dir;
    tessel_tiff_directory_init(&dir);
    // The writer puts the directory straight after the header, at offset 8.
    ASSERT_EQ(tessel_tiff_read_directory(h.data(), h.size(), 8, 0, &dir), TESSEL_OK);
    EXPECT_EQ(dir.rows_per_strip, static_cast<uint32_t>(per_strip)) << cols;
    EXPECT_EQ(dir.strip_offset_count, static_cast<uint32_t>((5 + per_strip - 1) / per_strip));
    EXPECT_EQ(dir.predictor, 2);
    tessel_tiff_directory_release(&dir);
  }
}

TEST(TiffWrite, WhatCannotBeWritten) {
  auto rgb = make_doc(2, 2, 8, 3, TESSEL_MODE_RGB);
  TesselVMArray* wide = nullptr;
  ASSERT_EQ(tessel_vmarray_create(2, 3, 1, &wide), TESSEL_OK);
  // A 2 by 3 plane in a 2 x 2 document makes it unwritable. The planes are swapped back afterwards
  // so that the document frees its own one and the test frees the other.
  std::swap(rgb->channel_arrays[1], wide);
  EXPECT_EQ(tessel_tiff_document_max_encoded_length(rgb.get(), 0), 0u);
  std::swap(rgb->channel_arrays[1], wide);
  tessel_vmarray_free(wide);
  auto cmyk = make_doc(2, 2, 8, 4, TESSEL_MODE_CMYK);
  EXPECT_EQ(tessel_tiff_document_can_write(cmyk.get()), 0);
  EXPECT_EQ(tessel_tiff_document_max_encoded_length(cmyk.get(), 1), 0u);
  // Four pixels of three bytes are 12; with the second argument set the function gives 0 instead
  // of a length.
  EXPECT_EQ(tessel_tiff_document_data_fork_byte_count(rgb.get(), 0), 12u);
  EXPECT_EQ(tessel_tiff_document_data_fork_byte_count(rgb.get(), 1), 0u);
  std::vector<uint8_t> out(1000);
  // Starts at 9 so that the check below proves a failed write sets the length to 0.
  uint64_t n = 9;
  // The capacity passed is 10, less than the 12 bytes of pixels alone, although the buffer is
  // larger.
  EXPECT_EQ(tessel_tiff_document_write_bytes(rgb.get(), 0, 0, out.data(), 10, &n), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(n, 0u);
}

// Every writable mode, both byte orders, with and without LZW: our reader
// gives the planes back, and libtiff reads the same rows.
TEST(TiffWrite, RoundTripsAndLibtiffAgrees) {
  std::mt19937 rng(9);
  struct Kind {
    int mode, depth, channels;
  } kinds[] = {{0, 1, 1}, {1, 8, 1}, {2, 8, 1}, {3, 8, 3}, {7, 8, 2}};
  tavelle::test::TempDir dir;
  // Turns off libtiff's warnings for the whole process; errors are still reported.
  TIFFSetWarningHandler(nullptr);
  for (const Kind& k : kinds) {
    // 45 columns is no multiple of 8, so bitmap rows are 6 bytes with 3 spare bits at the end.
    auto doc = make_doc(37, 45, k.depth, k.channels, k.mode);
    for (int c = 0; c < k.channels; ++c)
      format_test::fill_plane(doc.get(), c, [&](int r, int col) {
        return k.mode == 0 ? 0 : (r * 5 + col * 3 + c * 50 + rng() % 3) & 255;
      });
    if (k.mode == 0)
      for (int r = 0; r < 37; ++r)
        for (int c = 0; c < 45; ++c) tessel_halftone_set_bit(doc->channel_arrays[0], r, c, (r * c + rng() % 2) % 3 == 0);
    for (int i = 0; i < 256; ++i) doc->color_table[2][i] = static_cast<uint8_t>(rng());
    for (const int be : {0, 1}) {
      for (const int lzw : {0, 1}) {
        const std::vector<uint8_t> f = write_tiff(doc.get(), be, lzw);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 2), be ? "MM" : "II");
        Doc back;
        ASSERT_EQ(read_tiff(f, &back), TESSEL_OK) << k.mode << " " << be << lzw;
        // Mode 7 has two channels but comes back as mode 1: just its first plane is stored, and
        // just that one is compared.
        const int expect_mode = k.mode == 7 ? 1 : k.mode;
        EXPECT_EQ(back->mode, expect_mode);
        const int planes = k.mode == 3 ? 3 : 1;
        for (int c = 0; c < planes; ++c)
          EXPECT_EQ(pixels(back.get(), c), pixels(doc.get(), c)) << "mode " << k.mode << " be " << be << " lzw " << lzw;
        if (k.mode == 2) {
          // Three tables of 256 bytes, compared for the indexed mode alone because no other mode
          // here expects its table back.
          EXPECT_EQ(0, std::memcmp(back->color_table, doc->color_table, 768));
        }

        const auto path = dir / "ours.tif";
        tavelle::test::write_bytes(path, format_test::to_str(f));
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        std::vector<uint8_t> line(TIFFScanlineSize(t));
        for (int r = 0; r < 37; ++r) {
          // Rows are read from the top down, since libtiff cannot step freely between rows inside
          // a compressed strip. It also undoes the LZW and the predictor, so the line holds plain
          // samples.
          ASSERT_EQ(TIFFReadScanline(t, line.data(), static_cast<uint32_t>(r), 0), 1);
          for (int c = 0; c < 45; ++c) {
            if (k.mode == 0) {
              // The leftmost pixel is the top bit: column 10 is in byte 1, shifted right by 5.
              ASSERT_EQ((line[c >> 3] >> (7 - (c & 7))) & 1,
                        tessel_halftone_bit_is_set(doc->channel_arrays[0], r, c))
                  << r << "," << c;
            } else if (k.mode == 3) {
              // RGB is written interleaved, so sample s of column c is byte c * 3 + s.
              for (int s = 0; s < 3; ++s) ASSERT_EQ(line[c * 3 + s], raster_test::at(doc->channel_arrays[s], r, c));
            } else {
              ASSERT_EQ(line[c], raster_test::at(doc->channel_arrays[0], r, c));
            }
          }
        }
        TIFFClose(t);
      }
    }
  }
}

}  // namespace
