// GIF reading and writing: block layouts built in code (extensions, images
// smaller than the screen, local tables, interlacing, damage of every kind),
// sizes from headers refused before allocating, and our files read back by
// giflib and ImageMagick.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "raster/formats/format_file.h"
#include "raster/formats/gif.h"
#include "raster/formats/lzw.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

using format_test::Doc;
using format_test::make_doc;
using format_test::pixels;

// Stores the low byte first, as GIF wants: 300 (0x012C) becomes 0x2C, 0x01. Bits above the
// sixteenth are dropped.
void le16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A GIF assembled block by block; colour i of a table is (i, 2i, 255 - i)
// plus a shift that tells the tables apart.
struct GifBuilder {
  std::vector<uint8_t> b;

  // Writes the 13 bytes that open a GIF: a 6-byte signature, width, height, packed flags,
  // background index and aspect byte. global_bits 0 means no global table. With 4 the flags are
  // 0x80 | 3 << 4 | 3 = 0xB3 and 16 entries (48 bytes) follow, so the first block starts at byte
  // 61. The tests that patch or cut bytes rely on these offsets.
  GifBuilder(const char* signature, int w, int h, int global_bits, uint8_t background = 0, int shift = 0) {
    b.insert(b.end(), signature, signature + 6);
    le16(b, w);
    le16(b, h);
    b.push_back(global_bits ? static_cast<uint8_t>(0x80 | (global_bits - 1) << 4 | (global_bits - 1)) : 0);
    b.push_back(background);
    b.push_back(0);
    if (global_bits) table(global_bits, shift);
  }
  // Entries wrap modulo 256: at shift 0, colour 200 has green 400 - 256 = 144. The flags store
  // bits - 1, so the count must be the same power of two here.
  void table(int bits, int shift) {
    for (int i = 0; i < (1 << bits); ++i)
      b.insert(b.end(), {uint8_t(i + shift), uint8_t(2 * i + shift), uint8_t(255 - i - shift)});
  }
  // Writes the data as a single sub-block, so it must hold 1 to 255 bytes: the length is one byte,
  // and a length of 0 would itself end the chain.
  void extension(uint8_t label, const std::vector<uint8_t>& data) {
    b.insert(b.end(), {0x21, label, static_cast<uint8_t>(data.size())});
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0);
  }
  // pixels in the order they are stored (interlaced order when interlaced).
  void image(int left, int top, int w, int h, const std::vector<uint8_t>& px, int min_code = 8, bool interlaced = false,
             int local_bits = 0, int local_shift = 0) {
    // The descriptor takes 10 bytes with its 0x2C marker. Without a local table the minimum code
    // size therefore sits 10 bytes after the marker.
    b.push_back(0x2C);
    le16(b, left);
    le16(b, top);
    le16(b, w);
    le16(b, h);
    // Bit 0x80 announces a local table and the low three bits hold its size less one: 3 local bits
    // give 0x82 and 8 entries. Bit 0x40 only declares interlacing; the rows are not reordered
    // here.
    b.push_back(static_cast<uint8_t>((local_bits ? 0x80 | (local_bits - 1) : 0) | (interlaced ? 0x40 : 0)));
    if (local_bits) table(local_bits, local_shift);
    b.push_back(static_cast<uint8_t>(min_code));
    // The stream is made from px.size() pixels, not from w * h. The two may disagree, which lets a
    // test claim a huge image over a tiny stream.
    std::vector<uint8_t> lzw(tessel_lzw_max_encoded_length(px.size()));
    uint64_t n = 0;
    EXPECT_EQ(tessel_lzw_compress_bytes(px.data(), px.size(), min_code, 0, 0, lzw.data(), lzw.size(), &n), TESSEL_OK);
    // A sub-block may hold up to 255 bytes; 200 stays within that. A stream of 450 bytes is cut
    // into 200, 200 and 50, and the zero byte after the loop ends the chain.
    for (uint64_t at = 0; at < n; at += 200) {
      const uint64_t len = std::min<uint64_t>(200, n - at);
      b.push_back(static_cast<uint8_t>(len));
      b.insert(b.end(), lzw.begin() + static_cast<long>(at), lzw.begin() + static_cast<long>(at + len));
    }
    b.push_back(0);
  }
  void trailer() { b.push_back(0x3B); }
};

// Hands the result to out before checking it, so a document is freed even when an expectation
// fails. Each failed read made through here also checks that the reader left its output pointer
// null.
int read_gif(const std::vector<uint8_t>& bytes, Doc* out) {
  TesselImageDocument* d = nullptr;
  const int rc = tessel_read_gif_document_from_bytes(bytes.data(), bytes.size(), &d);
  out->reset(d);
  if (rc != TESSEL_OK) {
    EXPECT_EQ(d, nullptr);
  }
  return rc;
}

// A fixed pattern that is not a plain count: i = 5 gives 35 + 1 = 36. mod keeps the values inside
// a smaller table; 16 goes with a minimum code size of 4, where 36 becomes 4.
std::vector<uint8_t> ramp(int n, int mod = 256) {
  std::vector<uint8_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 5) % mod);
  return v;
}

TEST(GifRead, Gif89aWithExtensionsReadsLikeGif87a) {
  Doc plain, extended;
  GifBuilder a("GIF87a", 6, 4, 8);
  a.image(0, 0, 6, 4, ramp(24));
  a.trailer();
  GifBuilder b("GIF89a", 6, 4, 8);
  // The delay is little-endian, 0x000A, and the last byte names index 3 as transparent. Pixels and
  // colour table must come out as in the file without extensions.
  b.extension(0xF9, {0x01, 0x0A, 0x00, 0x03});  // graphic control: transparency, delay
  b.extension(0xFE, {'h', 'e', 'l', 'l', 'o'});
  b.image(0, 0, 6, 4, ramp(24));
  b.trailer();
  ASSERT_EQ(read_gif(a.b, &plain), TESSEL_OK);
  ASSERT_EQ(read_gif(b.b, &extended), TESSEL_OK);
  EXPECT_EQ(plain->mode, TESSEL_MODE_INDEXED);
  EXPECT_EQ(plain->rows, 4);
  EXPECT_EQ(plain->cols, 6);
  EXPECT_EQ(pixels(plain.get(), 0), ramp(24));
  EXPECT_EQ(pixels(extended.get(), 0), ramp(24));
  EXPECT_EQ(0, std::memcmp(plain->color_table, extended->color_table, sizeof plain->color_table));
  // Entry 5 of the unshifted table has green 2 * 5 = 10, which ties the table to the file and not
  // just to the other document.
  EXPECT_EQ(plain->color_table[1][5], 10);
  EXPECT_EQ(plain->file_format, 2);
  EXPECT_EQ(plain->foreign_file, 1);
}

TEST(GifRead, SmallImageLeavesTheBackgroundAndLocalTablesWin) {
  GifBuilder g("GIF87a", 8, 6, 4, /*background*/ 9);
  // The image covers columns 2 to 4 of rows 1 and 2. The other pixels of the 8 x 6 screen keep
  // background index 9.
  g.image(2, 1, 3, 2, {1, 2, 3, 4, 5, 6}, 4);
  // A second image with its own table: its colours become the document's.
  g.image(7, 5, 1, 1, {7}, 3, false, 3, 40);
  g.trailer();
  Doc d;
  ASSERT_EQ(read_gif(g.b, &d), TESSEL_OK);
  // Starts as 48 background pixels, then takes both images. For i = 4 the position is (1 + 1) * 8
  // + 2 + 1 = 19, row 2 and column 3, holding 5. The second image is the last pixel, 5 * 8 + 7 =
  // 47.
  std::vector<uint8_t> want(48, 9);
  const uint8_t first[] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) want[(1 + i / 3) * 8 + 2 + i % 3] = first[i];
  want[5 * 8 + 7] = 7;
  EXPECT_EQ(pixels(d.get(), 0), want);
  // The local table has 8 entries shifted by 40, so entry 3 has red 3 + 40. It replaces entries 0
  // to 7 only; entry 12 still comes from the 16-entry global table.
  EXPECT_EQ(d->color_table[0][3], 43);       // from the local table
  EXPECT_EQ(d->color_table[0][12], 12);      // past the local table: the global one's
}

TEST(GifRead, InterlacedRowsLandInTheirPlaces) {
  // Stored rows hold their stored index; row r must end up with the index
  // under which it was stored.
  const int order[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  // GIF stores interlaced rows in four passes: every 8th row from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1. For 10 rows that is 0 8, then 4, then 2 6, then 1 3 5 7 9, so stored
  // row 1 lands in row 8.
  std::vector<uint8_t> stored;
  for (int k = 0; k < 10; ++k) stored.insert(stored.end(), 3, static_cast<uint8_t>(k));
  GifBuilder g("GIF89a", 3, 10, 4);
  g.image(0, 0, 3, 10, stored, 4, true);
  g.trailer();
  Doc d;
  ASSERT_EQ(read_gif(g.b, &d), TESSEL_OK);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(raster_test::at(d->channel_arrays[0], order[k], 1), k) << order[k];
}

// Collects damaged files with the code each must give, then reads them all in one loop. In these
// cases a wrong signature, a short header, a zero screen, an unknown block or a file with no image
// gives UNSUPPORTED_FORMAT; data that is cut, or that contradicts the header, gives IO.
TEST(GifRead, NotAGifOrDamaged) {
  auto one_image = [](GifBuilder& g) { g.image(0, 0, 4, 4, ramp(16, 16), 4); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int rc;
  };
  std::vector<Case> cases;
  {
    GifBuilder g("GIF87a", 4, 4, 4);
    one_image(g);
    g.trailer();
    // The last byte is the trailer. A file that ends right after a complete image still reads.
    cases.push_back({"no trailer needed", std::vector<uint8_t>(g.b.begin(), g.b.end() - 1), TESSEL_OK});
    // Drops the trailer, the zero that ends the chain and two bytes of LZW data, so the last
    // sub-block promises more than is there.
    cases.push_back({"stream stopping early", std::vector<uint8_t>(g.b.begin(), g.b.end() - 4), TESSEL_ERROR_IO});
    std::vector<uint8_t> sig = g.b;
    // Turns GIF87a into GIF88a, which must not pass as either known version.
    sig[4] = '8';
    cases.push_back({"signature", sig, TESSEL_ERROR_UNSUPPORTED_FORMAT});
    // One byte short of the 13 that the signature and screen description take.
    cases.push_back({"12 bytes", std::vector<uint8_t>(g.b.begin(), g.b.begin() + 12), TESSEL_ERROR_UNSUPPORTED_FORMAT});
    // Leaves 30 - 13 = 17 of the table's 48 bytes.
    cases.push_back({"global table cut", std::vector<uint8_t>(g.b.begin(), g.b.begin() + 30), TESSEL_ERROR_IO});
    std::vector<uint8_t> zero = g.b;
    // Bytes 6 and 7 are the screen width; the height stays 4, so one zero side is enough to
    // refuse.
    zero[6] = zero[7] = 0;
    cases.push_back({"zero screen", zero, TESSEL_ERROR_UNSUPPORTED_FORMAT});
    std::vector<uint8_t> code = g.b;
    // 13 bytes of header, 48 of table and 10 of descriptor put the code size at byte 71. This
    // offset moves if the table size changes.
    code[13 + 48 + 10] = 12;  // minimum code size
    cases.push_back({"minimum code size 12", code, TESSEL_ERROR_IO});
  }
  {
    GifBuilder g("GIF87a", 4, 4, 4);
    g.trailer();
    cases.push_back({"no image", g.b, TESSEL_ERROR_UNSUPPORTED_FORMAT});
  }
  {
    GifBuilder g("GIF87a", 4, 4, 4);
    one_image(g);
    // The good image before the unknown byte does not save the file.
    g.b.push_back(0x99);
    cases.push_back({"unknown block", g.b, TESSEL_ERROR_UNSUPPORTED_FORMAT});
  }
  {
    GifBuilder g("GIF87a", 4, 4, 4);
    // Left 1 plus width 4 reaches column 5 of a screen 4 wide.
    g.image(1, 0, 4, 4, ramp(16, 16), 4);
    cases.push_back({"image outside the screen", g.b, TESSEL_ERROR_IO});
  }
  {
    GifBuilder g("GIF87a", 4, 4, 4);
    // The marker and only 4 of the 9 descriptor bytes that should follow it.
    g.b.insert(g.b.end(), {0x2C, 0, 0, 0, 0});
    cases.push_back({"descriptor cut", g.b, TESSEL_ERROR_IO});
  }
  {
    GifBuilder g("GIF87a", 4, 4, 4);
    one_image(g);
    // The sub-block length says 5 but one byte follows. Damage in a comment extension counts even
    // after a complete image.
    g.b.insert(g.b.end(), {0x21, 0xFE, 5, 'a'});
    cases.push_back({"sub-block past the end", g.b, TESSEL_ERROR_IO});
  }
  for (const Case& c : cases) {
    Doc d;
    EXPECT_EQ(read_gif(c.bytes, &d), c.rc) << c.what;
  }
}

// A header may claim an image far larger than its data could ever fill; the
// reader refuses it before it allocates the screen.
TEST(GifRead, SizesFromHeadersAreProvedBeforeAllocating) {
  GifBuilder g("GIF87a", 30000, 30000, 1);
  g.image(0, 0, 30000, 30000, {0, 1, 0, 1}, 2);  // claims 9e8 pixels, holds a few bytes
  g.trailer();
  // Read after the file is built, so that whatever the builder's LZW call allocates is not
  // counted. An unchanged count shows that the refusal came before any counted allocation.
  const uint64_t before = tessel_alloc_calls();
  Doc d;
  EXPECT_EQ(read_gif(g.b, &d), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_alloc_calls(), before);
}

TEST(GifRead, AllocationFailuresLeakNothing) {
  GifBuilder g("GIF87a", 40, 30, 8);
  g.image(0, 0, 40, 30, ramp(1200));
  g.trailer();
  // The document is freed inside the lambda and the code returned, so each run ends owning
  // nothing, whether it succeeded or failed. The file's bytes are built outside and shared by the
  // runs.
  raster_test::for_each_allocation_failure([&] {
    TesselImageDocument* d = nullptr;
    const int rc = tessel_read_gif_document_from_bytes(g.b.data(), g.b.size(), &d);
    if (rc != TESSEL_OK) {
    EXPECT_EQ(d, nullptr);
  }
    tessel_image_document_free(d);
    return rc;
  });
}

TEST(GifRead, FromAFile) {
  tavelle::test::TempDir dir;
  GifBuilder g("GIF87a", 4, 4, 4);
  g.image(0, 0, 4, 4, ramp(16, 16), 4);
  g.trailer();
  tavelle::test::write_bytes(dir / "a.gif", format_test::to_str(g.b));
  TesselImageDocument* d = nullptr;
  ASSERT_EQ(tessel_read_gif_document((dir / "a.gif").c_str(), &d), TESSEL_OK);
  EXPECT_EQ(pixels(d, 0), ramp(16, 16));
  // This test holds a raw pointer, so it frees the document before passing the same variable on. A
  // missing file gives UNSUPPORTED_FORMAT, not IO, and a null path INVALID_ARGUMENT.
  tessel_image_document_free(d);
  EXPECT_EQ(tessel_read_gif_document((dir / "none.gif").c_str(), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(tessel_read_gif_document(nullptr, &d), TESSEL_ERROR_INVALID_ARGUMENT);
}

// ---------------------------------------------------------------------------
// Writing

std::vector<uint8_t> write_gif(const TesselImageDocument* d, int bits = 0) {
  const uint64_t cap = bits ? tessel_gif_document_max_encoded_length_with_depth(d, bits)
                            : tessel_gif_document_max_encoded_length(d);
  EXPECT_GT(cap, 0u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  const int rc = bits ? tessel_gif_document_write_bytes_with_depth(d, bits, out.data(), cap, &n)
                      : tessel_gif_document_write_bytes(d, out.data(), cap, &n);
  EXPECT_EQ(rc, TESSEL_OK);
  out.resize(n);
  return out;
}

// giflib's view of a file: the first image's indices and the screen's table.
struct GiflibImage {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;
  std::vector<GifColorType> colors;
};

// Decodes from memory through a giflib read callback. It returns false unless the file holds
// exactly one image and a global table, which is the form the tests expect from our writer.
bool giflib_read(const std::vector<uint8_t>& bytes, GiflibImage* out) {
  struct Src {
    const std::vector<uint8_t>* bytes;
    size_t pos;
  } src{&bytes, 0};
  int err = 0;
  // The callback captures nothing, since giflib takes a plain function pointer; its position
  // travels in UserData. Near the end it copies only what is left and returns the smaller count,
  // so giflib sees a short read instead of bytes past the vector.
  GifFileType* g = DGifOpen(
      &src,
      [](GifFileType* f, GifByteType* o, int n) -> int {
        auto* s = static_cast<Src*>(f->UserData);
        const int take = static_cast<int>(std::min<size_t>(n, s->bytes->size() - s->pos));
        std::copy_n(s->bytes->data() + s->pos, take, o);
        s->pos += take;
        return take;
      },
      &err);
  if (!g) return false;
  const bool ok = DGifSlurp(g) == GIF_OK && g->ImageCount == 1 && g->SColorMap;
  if (ok) {
    const SavedImage& im = g->SavedImages[0];
    out->width = im.ImageDesc.Width;
    out->height = im.ImageDesc.Height;
    // RasterBits holds one byte per pixel and belongs to giflib. Indices and colours must be
    // copied before DGifCloseFile frees them.
    out->indices.assign(im.RasterBits, im.RasterBits + out->width * out->height);
    out->colors.assign(g->SColorMap->Colors, g->SColorMap->Colors + g->SColorMap->ColorCount);
  }
  DGifCloseFile(g, &err);
  return ok;
}

TEST(GifWrite, IndexedDocumentsRoundTripAndGiflibAgrees) {
  auto d = make_doc(37, 53, 8, 1, TESSEL_MODE_INDEXED);
  // The fixed seed gives the same pixels and red values on each run.
  std::mt19937 rng(5);
  format_test::fill_plane(d.get(), 0, [&](int r, int c) { return (r * c + rng() % 4) % 256; });
  // Green equals the index, so no two entries are alike and a moved or merged entry would show in
  // the comparison of the whole table.
  for (int i = 0; i < 256; ++i) {
    d->color_table[0][i] = static_cast<uint8_t>(rng());
    d->color_table[1][i] = static_cast<uint8_t>(i);
    d->color_table[2][i] = static_cast<uint8_t>(255 - i);
  }
  const std::vector<uint8_t> gif = write_gif(d.get());
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
  Doc back;
  ASSERT_EQ(read_gif(gif, &back), TESSEL_OK);
  EXPECT_EQ(pixels(back.get(), 0), pixels(d.get(), 0));
  EXPECT_EQ(0, std::memcmp(back->color_table, d->color_table, sizeof d->color_table));

  GiflibImage theirs;
  ASSERT_TRUE(giflib_read(gif, &theirs));
  EXPECT_EQ(theirs.indices, pixels(d.get(), 0));
  ASSERT_EQ(theirs.colors.size(), 256u);
  EXPECT_EQ(theirs.colors[77].Red, d->color_table[0][77]);
  EXPECT_EQ(theirs.colors[77].Blue, d->color_table[2][77]);
}

// An RGB document is written through the conversion to indexed colour: its
// own colours when they fit the palette, else an adaptive palette; the
// document itself stays RGB.
TEST(GifWrite, RgbDocumentsGoThroughIndexedColour) {
  const uint8_t colours[3][3] = {{200, 30, 30}, {10, 160, 240}, {255, 255, 255}};
  // Colours run along diagonals: pixel (1, 1) takes colour 2, white.
  auto few = make_doc(6, 9, 8, 3, TESSEL_MODE_RGB);
  for (int ch = 0; ch < 3; ++ch)
    format_test::fill_plane(few.get(), ch, [&](int r, int c) { return colours[(r + c) % 3][ch]; });
  const auto red_before = pixels(few.get(), 0);
  const std::vector<uint8_t> gif = write_gif(few.get(), 3);
  EXPECT_EQ(few->mode, TESSEL_MODE_RGB);
  EXPECT_EQ(pixels(few.get(), 0), red_before);
  GiflibImage theirs;
  ASSERT_TRUE(giflib_read(gif, &theirs));
  // Three bits give a table of 8 entries although the picture has 3 colours. The order of the
  // palette is left open, so the loop below compares colours through the table and not indices.
  ASSERT_EQ(theirs.colors.size(), 8u);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) {
      const GifColorType& got = theirs.colors[theirs.indices[r * 9 + c]];
      EXPECT_EQ(got.Red, colours[(r + c) % 3][0]);
      EXPECT_EQ(got.Green, colours[(r + c) % 3][1]);
      EXPECT_EQ(got.Blue, colours[(r + c) % 3][2]);
    }
  // A smooth gradient has far more colours than 256: every pixel lands near its colour.
  auto many = make_doc(32, 32, 8, 3, TESSEL_MODE_RGB);
  // Red follows the column and green the row, so the 1024 pixels have 1024 different colours, with
  // no value above 248.
  format_test::fill_plane(many.get(), 0, [](int, int c) { return c * 8; });
  format_test::fill_plane(many.get(), 1, [](int r, int) { return r * 8; });
  format_test::fill_plane(many.get(), 2, [](int r, int c) { return (r + c) * 4; });
  const std::vector<uint8_t> g = write_gif(many.get());
  ASSERT_TRUE(giflib_read(g, &theirs));
  long error = 0;
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) error += std::abs(theirs.colors[theirs.indices[r * 32 + c]].Red - c * 8);
  // The check is on red, as a mean over the picture: the summed error must stay below 12 * 1024 =
  // 12288.
  EXPECT_LT(error / (32 * 32), 12);
}

TEST(GifWrite, BitmapAndGreyTablesAndCodeSizes) {
  // 19 columns do not fill whole bytes, so the bits that pad a row must not turn up as pixels.
  auto bitmap = make_doc(5, 19, 1, 1, TESSEL_MODE_HALFTONE);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 19; ++c) tessel_halftone_set_bit(bitmap->channel_arrays[0], r, c, (r + c) % 3 == 0);
  const std::vector<uint8_t> b = write_gif(bitmap.get());
  EXPECT_EQ(b[10], 0x80);  // global table of 2 entries
  const size_t table_end = 13 + 2 * 3;
  EXPECT_EQ(b[13], 255);  // white first
  EXPECT_EQ(b[16], 0);    // then black
  // One-bit pixels still use a minimum code size of 2, the smallest GIF allows. The position is
  // the 19 bytes of header and table plus the 10 of the descriptor.
  EXPECT_EQ(b[table_end + 10], 2);  // minimum code size
  GiflibImage theirs;
  ASSERT_TRUE(giflib_read(b, &theirs));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 19; ++c) ASSERT_EQ(theirs.indices[r * 19 + c], (r + c) % 3 == 0 ? 1 : 0);

  auto grey = make_doc(4, 64, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(grey.get(), 0, [](int, int c) { return c * 4; });
  const std::vector<uint8_t> g4 = write_gif(grey.get(), 4);
  EXPECT_EQ(g4[10], 0x80 | 3 << 4 | 3);  // 16 entries
  EXPECT_EQ(g4[13 + 48 + 10], 4);
  ASSERT_TRUE(giflib_read(g4, &theirs));
  ASSERT_EQ(theirs.colors.size(), 16u);
  // Every grey is written as the nearest of 16 even levels.
  for (int c = 0; c < 64; ++c) {
    const int level = theirs.colors[theirs.indices[c]].Red;
    // Sixteen even levels lie 255 / 15 = 17 apart, so the nearest is at most 8.5 away, or 9 in
    // whole numbers. Grey 24 goes to 17 (7 off), not to 34 (10 off).
    EXPECT_LE(std::abs(level - c * 4), 9) << c;
  }
  // At 8 bits a grey document is written exactly.
  const std::vector<uint8_t> g8 = write_gif(grey.get());
  Doc back;
  ASSERT_EQ(read_gif(g8, &back), TESSEL_OK);
  // The file reads back as an indexed document, so greys are compared through its colour table.
  for (int c = 0; c < 64; ++c) EXPECT_EQ(back->color_table[0][raster_test::at(back->channel_arrays[0], 0, c)], c * 4);
}

TEST(GifWrite, WhatCannotBeWritten) {
  // 16384 rows is the first height refused; 16383 below is still accepted.
  auto tall = make_doc(16384, 1, 8, 1, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(tessel_gif_document_can_write(tall.get()), 0);
  EXPECT_EQ(tessel_gif_document_max_encoded_length(tall.get()), 0u);
  std::vector<uint8_t> out(1 << 16);
  // Starts at 5 to show that a refused write sets the length to 0.
  uint64_t n = 5;
  EXPECT_EQ(tessel_gif_document_write_bytes(tall.get(), out.data(), out.size(), &n), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(n, 0u);
  auto ok = make_doc(16383, 1, 8, 1, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(tessel_gif_document_can_write(ok.get()), 1);

  auto rgb = make_doc(4, 4, 8, 3, TESSEL_MODE_RGB);
  EXPECT_EQ(tessel_gif_document_can_write(rgb.get()), 1);
  EXPECT_EQ(tessel_gif_document_can_write_with_depth(rgb.get(), 2), 0) << "no palette of 4 colours for RGB";
  auto cmyk = make_doc(4, 4, 8, 4, TESSEL_MODE_CMYK);
  EXPECT_EQ(tessel_gif_document_can_write(cmyk.get()), 0);
  auto grey = make_doc(4, 4, 8, 1, TESSEL_MODE_MONOCHROME);
  // Depths 0 and 9 lie just outside the accepted range.
  EXPECT_EQ(tessel_gif_document_can_write_with_depth(grey.get(), 0), 0);
  EXPECT_EQ(tessel_gif_document_can_write_with_depth(grey.get(), 9), 0);
  const uint64_t cap = tessel_gif_document_max_encoded_length(grey.get());
  // The buffer is measured against the bound, so one byte less is refused before the real length
  // matters.
  EXPECT_EQ(tessel_gif_document_write_bytes(grey.get(), out.data(), cap - 1, &n), TESSEL_ERROR_INVALID_ARGUMENT);
  // Indices that do not fit fewer bits are not reduced here.
  auto indexed = make_doc(2, 2, 8, 1, TESSEL_MODE_INDEXED);
  // Column 1 holds index 100, while 4 bits reach only 15. Grey levels are reduced to a smaller
  // depth, but indices are refused.
  format_test::fill_plane(indexed.get(), 0, [](int, int c) { return c * 100; });
  EXPECT_EQ(tessel_gif_document_write_bytes_with_depth(indexed.get(), 4, out.data(), out.size(), &n),
            TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

// ImageMagick, a second reader, sees the same colours.
TEST(GifWrite, ImageMagickReadsOurColours) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  tavelle::test::TempDir dir;
  auto d = make_doc(9, 11, 8, 1, TESSEL_MODE_INDEXED);
  // The index is the pixel's position modulo 16, which is why the final loop can use i % 16
  // without rows and columns.
  format_test::fill_plane(d.get(), 0, [](int r, int c) { return (r * 11 + c) % 16; });
  for (int i = 0; i < 256; ++i) {
    d->color_table[0][i] = static_cast<uint8_t>(i * 13);
    d->color_table[1][i] = static_cast<uint8_t>(i * 7 + 3);
    d->color_table[2][i] = static_cast<uint8_t>(200 - i);
  }
  tavelle::test::write_bytes(dir / "ours.gif", format_test::to_str(write_gif(d.get())));
  const std::string cmd =
      "convert " + (dir / "ours.gif").string() + " -depth 8 rgb:" + (dir / "ours.rgb").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<uint8_t> rgb = format_test::read_vec(dir / "ours.rgb");
  // The rgb: output has no header, so its size is exactly 9 * 11 * 3 = 297 bytes.
  ASSERT_EQ(rgb.size(), 9u * 11 * 3);
  for (int i = 0; i < 99; ++i) {
    const int index = i % 16;
    ASSERT_EQ(rgb[3 * i], d->color_table[0][index]) << i;
    ASSERT_EQ(rgb[3 * i + 1], d->color_table[1][index]) << i;
    ASSERT_EQ(rgb[3 * i + 2], d->color_table[2][index]) << i;
  }
}

}  // namespace
