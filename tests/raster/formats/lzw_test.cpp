// The LZW coder: the smallest stream, round trips at every code size (long
// enough to fill the table and clear it), the code widths giflib expects, and
// the decoder's refusals.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/document/conventions.h"
#include "raster/formats/lzw.h"

namespace {

std::vector<uint8_t> compress(const std::vector<uint8_t>& in, int min_code, int early = 0, int msb = 0) {
  std::vector<uint8_t> out(tessel_lzw_max_encoded_length(in.size()));
  uint64_t n = 0;
  EXPECT_EQ(tessel_lzw_compress_bytes(in.data(), in.size(), min_code, early, msb, out.data(), out.size(), &n),
            TESSEL_OK);
  out.resize(n);
  return out;
}

int decode(const std::vector<uint8_t>& stream, int min_code, std::vector<uint8_t>* pixels, int32_t h, int32_t w,
           bool interlaced = false) {
  pixels->assign(static_cast<size_t>(w) * h, 0xEE);
  const TesselLzwTarget t{pixels->data(), w, h, w};
  static const uint8_t none = 0;
  return tessel_lzw_decode_gif_into(stream.empty() ? &none : stream.data(), stream.size(), min_code, t, 0, 0, h, w,
                                    interlaced);
}

TEST(Lzw, EmptyInputIsClearAndEnd) {
  EXPECT_EQ(compress({}, 8), (std::vector<uint8_t>{0x00, 0x03, 0x02}));  // 256 and 257 in 9 bits each
  EXPECT_EQ(compress({}, 2).size(), 1u);                                 // 4 and 5 in 3 bits
  EXPECT_EQ(tessel_lzw_max_encoded_length(10), 36u);
  EXPECT_EQ(tessel_lzw_max_encoded_length((uint64_t{1} << 63) - 8), 0u);
}

TEST(Lzw, CompressorRefusals) {
  std::vector<uint8_t> out(64);
  uint64_t n = 7;
  const uint8_t big[] = {4};
  EXPECT_EQ(tessel_lzw_compress_bytes(big, 1, 2, 0, 0, out.data(), out.size(), &n), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(tessel_lzw_compress_bytes(big, 1, 9, 0, 0, out.data(), out.size(), &n), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_lzw_compress_bytes(big, 1, 8, 2, 0, out.data(), out.size(), &n), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_lzw_compress_bytes(big, 1, 8, 0, 0, out.data(), 17, &n), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_lzw_compress_bytes(nullptr, 1, 8, 0, 0, out.data(), out.size(), &n), TESSEL_ERROR_INVALID_ARGUMENT);
}

TEST(Lzw, RoundTripsAtEveryCodeSize) {
  std::mt19937 rng(3);
  for (int m = 2; m <= 8; ++m) {
    for (const int kind : {0, 1, 2}) {
      // Noise fills the table and forces clears; long runs make long strings.
      const int w = 997, h = 41;
      std::vector<uint8_t> in(static_cast<size_t>(w) * h);
      for (auto& v : in)
        v = static_cast<uint8_t>(kind == 0 ? rng() % (1u << m) : kind == 1 ? (rng() % 50 ? 1 : rng() % (1u << m)) : 0);
      std::vector<uint8_t> back;
      ASSERT_EQ(decode(compress(in, m), m, &back, h, w), TESSEL_OK) << m << " " << kind;
      ASSERT_EQ(back, in) << m << " " << kind;
    }
  }
}

// giflib's decoder reads our codes: the code width rule and the clear codes
// agree with what other programs expect.
TEST(Lzw, GiflibDecodesOurStreams) {
  std::mt19937 rng(11);
  for (const int m : {2, 5, 8}) {
    const int w = 300, h = 200;
    std::vector<uint8_t> in(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>((i / 7 + rng() % 3) % (1u << m));
    const std::vector<uint8_t> lzw = compress(in, m);
    // A minimal GIF around the stream.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '7', 'a', w & 255, w >> 8, h & 255, h >> 8,
                                static_cast<uint8_t>(0x80 | (m - 1)), 0, 0};
    for (int i = 0; i < (2 << (m - 1)); ++i) gif.insert(gif.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, w & 255, w >> 8, h & 255, h >> 8, 0, static_cast<uint8_t>(m)});
    for (size_t at = 0; at < lzw.size(); at += 255) {
      const size_t n = std::min<size_t>(255, lzw.size() - at);
      gif.push_back(static_cast<uint8_t>(n));
      gif.insert(gif.end(), lzw.begin() + at, lzw.begin() + at + n);
    }
    gif.insert(gif.end(), {0, 0x3B});

    struct Src {
      const std::vector<uint8_t>* bytes;
      size_t pos;
    } src{&gif, 0};
    int err = 0;
    GifFileType* g = DGifOpen(
        &src,
        [](GifFileType* f, GifByteType* out, int n) -> int {
          auto* s = static_cast<Src*>(f->UserData);
          const int take = static_cast<int>(std::min<size_t>(n, s->bytes->size() - s->pos));
          std::copy_n(s->bytes->data() + s->pos, take, out);
          s->pos += take;
          return take;
        },
        &err);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK) << "min code " << m;
    ASSERT_EQ(g->ImageCount, 1);
    EXPECT_EQ(std::vector<uint8_t>(g->SavedImages[0].RasterBits, g->SavedImages[0].RasterBits + in.size()), in);
    DGifCloseFile(g, &err);
  }
}

TEST(Lzw, InterlacedRowOrder) {
  std::vector<int> order;
  for (int k = 0; k < 10; ++k) order.push_back(tessel_gif_interlaced_row(k, 10));
  EXPECT_EQ(order, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  // Decoding puts the k-th row of the stream on that row.
  std::vector<uint8_t> rows(10 * 3);
  for (int k = 0; k < 10; ++k)
    for (int c = 0; c < 3; ++c) rows[k * 3 + c] = static_cast<uint8_t>(k);
  std::vector<uint8_t> back;
  ASSERT_EQ(decode(compress(rows, 4), 4, &back, 10, 3, true), TESSEL_OK);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(back[order[k] * 3], k) << "row " << order[k];
}

TEST(Lzw, DecoderRefusals) {
  std::vector<uint8_t> in(64, 1);
  const std::vector<uint8_t> good = compress(in, 2);
  std::vector<uint8_t> back;
  // Stopping early, and an end code before all pixels.
  EXPECT_EQ(decode(std::vector<uint8_t>(good.begin(), good.begin() + 2), 2, &back, 8, 8), TESSEL_ERROR_IO);
  EXPECT_EQ(decode(compress(std::vector<uint8_t>(63, 1), 2), 2, &back, 8, 8), TESSEL_ERROR_IO);
  // Without an end code, but every pixel there: fine; bytes after the last
  // pixel are not looked at.
  EXPECT_EQ(decode(compress(std::vector<uint8_t>(65, 1), 2), 2, &back, 8, 8), TESSEL_OK);
  EXPECT_EQ(back, in);
  // A code past the table right after a clear: 3-bit codes 4 (clear), 7.
  EXPECT_EQ(decode({0x3C, 0x00}, 2, &back, 1, 4), TESSEL_ERROR_IO);
  // Bad minimum code sizes and a rectangle outside the target.
  EXPECT_EQ(decode(good, 1, &back, 8, 8), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(decode(good, 9, &back, 8, 8), TESSEL_ERROR_INVALID_ARGUMENT);
  std::vector<uint8_t> small(16);
  const TesselLzwTarget t{small.data(), 4, 4, 4};
  EXPECT_EQ(tessel_lzw_decode_gif_into(good.data(), good.size(), 2, t, 1, 0, 4, 4, false), TESSEL_ERROR_IO);
}

TEST(Lzw, TiffFlavourRoundTripsThroughItsOwnRules) {
  // The TIFF flavour differs in bit order and the early width change; its
  // first codes are easy to read by hand: clear (256), 'a', 'b', end (257),
  // 9 bits each, most significant bit first.
  const std::vector<uint8_t> out = compress({'a', 'b'}, 8, 1, 1);
  // 100000000 001100001 001100010 100000001, padded with zeros.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x18, 0x4C, 0x50, 0x10}));
}

}  // namespace
