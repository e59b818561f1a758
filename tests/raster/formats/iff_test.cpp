// IFF ILBM: files written chunk by chunk read to the expected indices or
// hold-and-modify colours, the CMAP nibble rule, masks, and written files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/formats/iff.h"
#include "tests/raster/formats/format_test_support.h"

namespace iff_tests {

using format_test::Doc;

// Appends big-endian values and IFF chunks to b. A chunk's size field counts its data alone; odd
// data gets a zero pad byte that is not counted, so 3 bytes are stored as size 3 and 4 bytes.
// Without the pad the next chunk would start at an odd offset.
struct Chunks {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void id(const char* s) { b.insert(b.end(), s, s + 4); }
  void chunk(const char* name, const std::vector<uint8_t>& data) {
    id(name);
    u32(static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) u8(0);
  }
};

// Builds the 20 bytes of a BMHD chunk: planes are at offset 8, masking at 9 and compression at 10.
// The size is repeated at the end as the page size.
std::vector<uint8_t> bmhd(int w, int h, int planes, int masking, int compression) {
  Chunks c;
  c.u16(w);
  c.u16(h);
  c.u32(0);
  c.u8(planes);
  c.u8(masking);
  c.u8(compression);
  c.u8(0);
  c.u16(0);
  c.u8(1);
  c.u8(1);
  c.u16(w);
  c.u16(h);
  return c.b;
}

// A FORM ILBM of one row; body holds raw plane rows (2 bytes each).
std::vector<uint8_t> ilbm(int w, int planes, int masking, const std::vector<uint8_t>& cmap,
                          const std::vector<uint8_t>& body, bool with_cmap = true) {
  // inner starts with the bare type ILBM, because the type belongs to the data of the FORM chunk
  // that wraps it later. Leaving out CMAP altogether is a different case from an empty one.
  Chunks inner;
  inner.id("ILBM");
  inner.chunk("BMHD", bmhd(w, 1, planes, masking, 0));
  if (with_cmap) inner.chunk("CMAP", cmap);
  inner.chunk("BODY", body);
  Chunks file;
  file.chunk("FORM", {'A', 'I', 'F', 'F', 0, 0});  // another FORM first, skipped
  file.chunk("FORM", inner.b);
  return file.b;
}

// Entry i is (i * step, 255 - i * step, i): with step 3, entry 2 is (6, 249, 2). The tests keep i
// * step below 256.
std::vector<uint8_t> cmap_of(int entries, uint8_t step) {
  std::vector<uint8_t> m;
  for (int i = 0; i < entries; ++i) m.insert(m.end(), {uint8_t(i * step), uint8_t(255 - i * step), uint8_t(i)});
  return m;
}

// On failure the returned Doc holds whatever pointer the reader left, so callers check rc before
// they use it.
Doc read(const std::vector<uint8_t>& f, int* rc) {
  TesselImageDocument* d = nullptr;
  *rc = tessel_read_iff_document_from_bytes(f.data(), f.size(), &d);
  return Doc(d);
}

TEST(Ilbm, PlanesMakeIndicesAndHoldAndModifyMakesRgb) {
  // Pixel 0 has bits in planes 0 and 4 (index 17); pixel 1 in plane 1 (2).
  std::vector<uint8_t> body;
  // Plane j supplies bit j of each index and the leftmost pixel is the top bit of its byte: 0x80
  // is pixel 0, 0x40 pixel 1. The shorter bodies below are the first planes of this one, at 2
  // bytes each.
  for (int j = 0; j < 6; ++j) {
    const uint8_t b = j == 0 || j == 4 ? 0x80 : j == 1 ? 0x40 : 0;
    body.insert(body.end(), {b, 0});
  }
  int rc = 0;
  std::vector<uint8_t> five(body.begin(), body.begin() + 10);
  Doc indexed = read(ilbm(2, 5, 0, cmap_of(32, 8), five), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(indexed->mode, TESSEL_MODE_INDEXED);
  EXPECT_EQ(format_test::pixels(indexed.get(), 0), (std::vector<uint8_t>{17, 2}));
  // 16 entries and 6 planes: 17 = "set blue to 1 x 17" on entry 0's colour;
  // 2 is entry 2.
  Doc ham = read(ilbm(2, 6, 0, cmap_of(16, 3), body), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  ASSERT_EQ(ham->mode, TESSEL_MODE_RGB);
  // In six planes the top two bits choose the action. 17 is 01 0001: change blue, hold red and
  // green, so entry 0's (0, 255, 0) becomes (0, 255, 17). 2 is 00 0010, a plain lookup of entry 2.
  EXPECT_EQ(format_test::pixels(ham.get(), 0), (std::vector<uint8_t>{0, 6}));
  EXPECT_EQ(format_test::pixels(ham.get(), 1), (std::vector<uint8_t>{255, 249}));
  EXPECT_EQ(format_test::pixels(ham.get(), 2), (std::vector<uint8_t>{17, 2}));
  // Sixteen entries and four planes stay indexed.
  std::vector<uint8_t> four(body.begin(), body.begin() + 8);
  Doc sixteen = read(ilbm(2, 4, 0, cmap_of(16, 3), four), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(sixteen->mode, TESSEL_MODE_INDEXED);
}

TEST(Ilbm, CmapNibblesMasksAndRefusals) {
  int rc = 0;
  const std::vector<uint8_t> one_plane = {0x80, 0};
  // Each low nibble is zero, so the table counts as 4-bit colour and the high nibble is copied
  // down: 0xF0 becomes 0xFF and 0x10 becomes 0x11.
  const std::vector<uint8_t> nibbles = {0x00, 0xF0, 0x10, 0xF0, 0x00, 0x20};
  Doc stretched = read(ilbm(2, 1, 0, nibbles, one_plane), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(stretched->color_table[0][1], 0xFF);
  EXPECT_EQ(stretched->color_table[1][0], 0xFF);
  EXPECT_EQ(stretched->color_table[2][0], 0x11);
  std::vector<uint8_t> uneven = nibbles;
  // One nonzero low nibble anywhere turns the stretching off for the whole table, so entry 1 keeps
  // red 0xF0.
  uneven[5] = 0x21;
  Doc kept = read(ilbm(2, 1, 0, uneven, one_plane), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(kept->color_table[0][1], 0xF0);
  // Masking 1 carries a mask plane after the colour planes; 2 does not.
  Doc masked = read(ilbm(2, 1, 1, cmap_of(2, 1), {0x40, 0, 0xFF, 0xFF}), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(format_test::pixels(masked.get(), 0), (std::vector<uint8_t>{0, 1}));
  // The body holds just the one colour plane. Expecting a mask plane here would make it too short.
  Doc masking2 = read(ilbm(2, 1, 2, cmap_of(2, 1), {0x40, 0}), &rc);
  EXPECT_EQ(rc, TESSEL_OK);
  read(ilbm(2, 1, 0, {}, one_plane, false), &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // One byte where a plane row takes 2. The chunk's pad byte does not count as data.
  read(ilbm(2, 1, 0, cmap_of(2, 1), {0x80}), &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_IO);
  // 17 pixels wide: 4 bytes per plane row.
  Doc wide = read(ilbm(17, 1, 0, cmap_of(2, 1), {0, 0, 0x80, 0}), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(format_test::pixels(wide.get(), 0)[16], 1);
}

TEST(Ilbm, WrittenFilesReadBack) {
  Doc bits = format_test::make_doc(2, 3, 1, 1, TESSEL_MODE_HALFTONE);
  // On a bitmap fill_plane sets packed bytes, so c counts bytes: 0xA0 is pixels 1 0 1 and 0x40 is
  // 0 1 0.
  format_test::fill_plane(bits.get(), 0, [](int r, int c) { return c == 0 ? (r ? 0x40 : 0xA0) : 0; });
  std::vector<uint8_t> out(tessel_iff_document_max_encoded_length(bits.get()));
  uint64_t n = 0;
  ASSERT_EQ(tessel_iff_document_write_bytes(bits.get(), out.data(), out.size(), &n), TESSEL_OK);
  EXPECT_EQ(n % 2, 0u);
  // The 8-byte FORM header, the type and the 8-byte BMHD header come before the plane count at
  // offset 8. The whole BMHD chunk takes 28 bytes, so the next check reads the low byte of the
  // CMAP size, 2 * 3 = 6.
  EXPECT_EQ(out[8 + 4 + 8 + 8], 1);             // one plane
  EXPECT_EQ(out[8 + 4 + 28 + 7], 6);            // a 2-entry CMAP
  int rc = 0;
  Doc back = read(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(format_test::pixels(back.get(), 0), (std::vector<uint8_t>{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(back->color_table[0][1], 0);  // index 1 black
  Doc grey = format_test::make_doc(5, 33, 8, 1, TESSEL_MODE_MONOCHROME);
  // The largest value is 4 * 50 + 32 = 232, so nothing wraps. 33 columns need 6 bytes per plane
  // row, with padding the reader must skip.
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return r * 50 + c; });
  out.assign(tessel_iff_document_max_encoded_length(grey.get()), 0);
  ASSERT_EQ(tessel_iff_document_write_bytes(grey.get(), out.data(), out.size(), &n), TESSEL_OK);
  Doc grey_back = read(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(format_test::grey_levels(grey_back.get()), format_test::pixels(grey.get(), 0));
  // Sixteen colours in four planes keep every colour; grey in two planes
  // becomes an ordered dither of four grey levels, black and white exact.
  Doc indexed = format_test::make_doc(3, 20, 8, 1, TESSEL_MODE_INDEXED);
  format_test::fill_plane(indexed.get(), 0, [](int r, int c) { return (r * 20 + c) % 16; });
  // Entry 0 is white, 15 and up black; entry 1 is (40, 70, 100).
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k)
      indexed->color_table[k][i] = static_cast<uint8_t>(i == 0 ? 255 : i >= 15 ? 0 : (i * (40 + 30 * k)) % 250);
  out.assign(tessel_iff_document_max_encoded_length_with_depth(indexed.get(), 4), 0);
  ASSERT_EQ(tessel_iff_document_write_bytes_with_depth(indexed.get(), 4, out.data(), out.size(), &n), TESSEL_OK);
  Doc indexed_back = read(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  // Compares colours, not indices, so the order of the written table does not matter.
  EXPECT_EQ(format_test::as_rgb(indexed_back.get()), format_test::as_rgb(indexed.get()));
  format_test::fill_plane(grey.get(), 0, [](int, int c) { return c == 0 ? 255 : c == 1 ? 0 : 100; });
  out.assign(tessel_iff_document_max_encoded_length_with_depth(grey.get(), 2), 0);
  ASSERT_EQ(tessel_iff_document_write_bytes_with_depth(grey.get(), 2, out.data(), out.size(), &n), TESSEL_OK);
  Doc two = read(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  const std::vector<uint8_t> levels = format_test::grey_levels(two.get());
  bool both_middle_levels = false;
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(levels[static_cast<size_t>(r) * 33], 255);
    EXPECT_EQ(levels[static_cast<size_t>(r) * 33 + 1], 0);
    for (int c = 2; c < 33; ++c) {
      const uint8_t v = levels[static_cast<size_t>(r) * 33 + c];
      EXPECT_TRUE(v == 85 || v == 170) << int(v);
      // Grey 100 lies between the levels 85 and 170. Rounding to the nearest would give 85
      // throughout, so a 170 shows that dithering took place.
      both_middle_levels |= v == 170;
    }
  }
  EXPECT_TRUE(both_middle_levels);
  Doc rgb = format_test::make_doc(2, 2, 8, 3, TESSEL_MODE_RGB);
  // A bound of 0 marks a document this writer does not take, here RGB.
  EXPECT_EQ(tessel_iff_document_max_encoded_length(rgb.get()), 0u);
}

}  // namespace iff_tests
