// PackBits: the encoder's packets for the runs that matter (one byte, two,
// a run longer than one packet), its bounds, and the decoders' refusals.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/formats/format_bytes.h"
#include "raster/formats/packbits.h"

namespace {

// Checks PackBits in both directions. The helper encodes into a buffer one byte larger than the
// stated maximum and trims it to the count the encoder reports; that count starts at 99, so an
// encoder that left it alone would show up as a wrong length. The encoding test compares the
// trimmed bytes with exact packets, and the round trip hands them to two decoders, one taking a
// pointer and length, the other a cursor that records how far it has read. The remaining tests pin
// the length bound and the error codes.
std::vector<uint8_t> pack(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(tessel_pack_bits_max_encoded_length(in.size()) + 1);
  uint64_t written = 99;
  EXPECT_EQ(tessel_pack_bits_bytes(in.data(), in.size(), out.data(), out.size(), &written), TESSEL_OK);
  out.resize(written);
  return out;
}

TEST(PackBits, EncodesRunsAndLiterals) {
  const uint8_t b = 0x5A;
  const uint8_t A = 'A', B = 'B', C = 'C';
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  } cases[] = {
      {std::vector<uint8_t>(1, b), {0x00, b}},
      {std::vector<uint8_t>(2, b), {0x01, b, b}},  // two equal bytes stay a literal
      {std::vector<uint8_t>(128, b), {0x82, b, 0x00, b}},
      {std::vector<uint8_t>(200, b), {0x82, b, 0xB8, b}},
      {{A, A, B, C, C, C, C}, {0x02, A, A, B, 0xFD, C}},
  };
  // A header h from 0x00 to 0x7F copies h + 1 literal bytes; as a negative signed byte it repeats
  // the next byte 1 - h times. So 0x82 (-126) is 127 copies, the longest packet expected here, and
  // 200 bytes split into 127 and 73 (0xB8 is -72).
  for (const Case& c : cases) EXPECT_EQ(pack(c.in), c.out) << c.in.size() << " bytes";
}

TEST(PackBits, MaximumLengths) {
  EXPECT_EQ(tessel_pack_bits_max_encoded_length(0), 0u);
  EXPECT_EQ(tessel_pack_bits_max_encoded_length(1), 2u);
  EXPECT_EQ(tessel_pack_bits_max_encoded_length(127), 128u);
  // A packet covers at most 127 bytes, so the 128th byte costs a second header: 128 + 2.
  EXPECT_EQ(tessel_pack_bits_max_encoded_length(128), 130u);
  // The headers would push this sum past 64 bits, so the bound comes back as 0, the same value as
  // for empty input.
  EXPECT_EQ(tessel_pack_bits_max_encoded_length(~uint64_t{0}), 0u);
}

TEST(PackBits, EncoderRefusals) {
  const uint8_t in[3] = {1, 2, 3};
  uint8_t out[8];
  uint64_t written = 5;
  EXPECT_EQ(tessel_pack_bits_bytes(in, 3, out, 3, &written), TESSEL_ERROR_INVALID_ARGUMENT);  // below 4
  // A refusal also clears the count, here from 5 to 0.
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(tessel_pack_bits_bytes(in, 3, out, 8, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_pack_bits_bytes(nullptr, 3, out, 8, &written), TESSEL_ERROR_INVALID_ARGUMENT);
  // Null pointers are accepted when both lengths are zero, while null with 3 bytes is refused
  // above.
  EXPECT_EQ(tessel_pack_bits_bytes(nullptr, 0, nullptr, 0, &written), TESSEL_OK);
}

TEST(PackBits, RoundTripsRandomRows) {
  std::mt19937 rng(7);
  // The lengths sit on either side of one full packet (127) and two (254), where the encoder has
  // to split.
  for (int n : {1, 2, 3, 126, 127, 128, 254, 255, 1000}) {
    std::vector<uint8_t> in(n);
    // About two bytes in three are zero, which mixes runs with literals; the fixed seed keeps the
    // rows the same from run to run.
    for (auto& v : in) v = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : 0;
    const std::vector<uint8_t> packed = pack(in);
    std::vector<uint8_t> back(n);
    ASSERT_EQ(tessel_psd_decode_packbits_row(packed.data(), packed.size(), back.data(), n), TESSEL_OK);
    EXPECT_EQ(back, in) << n;
    TesselByteCursor c{packed.data(), packed.size(), 0};
    // Overwrites the first decoder's result, so the second cannot pass on bytes left behind.
    std::fill(back.begin(), back.end(), 0xEE);
    ASSERT_EQ(tessel_unpack_bits_cursor(&c, back.data(), n), TESSEL_OK);
    EXPECT_EQ(back, in);
    EXPECT_EQ(c.position, packed.size());
  }
}

TEST(PackBits, DecoderEdges) {
  uint8_t out[4] = {};
  // A -128 header is skipped.
  const uint8_t skip[] = {0x80, 0x01, 7, 8, 0xFF, 9};
  ASSERT_EQ(tessel_psd_decode_packbits_row(skip, sizeof skip, out, 4), TESSEL_OK);
  // After the skipped 0x80, 0x01 copies 7 and 8, and 0xFF (-1) repeats 9 twice.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{7, 8, 9, 9}));
  // A packet that would overrun the requested length.
  const uint8_t over[] = {0xFD, 1};  // four repeats
  EXPECT_EQ(tessel_psd_decode_packbits_row(over, sizeof over, out, 4), TESSEL_OK);
  EXPECT_EQ(tessel_psd_decode_packbits_row(over, sizeof over, out, 3), TESSEL_ERROR_IO);
  // Input that ends early, and a literal cut short.
  const uint8_t cut[] = {0x03, 1, 2};
  // Header 0x03 promises four literals but two follow.
  EXPECT_EQ(tessel_psd_decode_packbits_row(cut, sizeof cut, out, 4), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_psd_decode_packbits_row(cut, 1, out, 1), TESSEL_ERROR_IO);
  // Input after the last byte asked for is not looked at; the cursor stops there.
  const uint8_t extra[] = {0x00, 5, 0x42};
  TesselByteCursor c{extra, sizeof extra, 0};
  ASSERT_EQ(tessel_unpack_bits_cursor(&c, out, 1), TESSEL_OK);
  // The header and the 5 are consumed; 0x42 stays for whoever reads the cursor next.
  EXPECT_EQ(c.position, 2u);
  EXPECT_EQ(tessel_unpack_bits_cursor(&c, out, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_unpack_bits_cursor(nullptr, out, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  TesselByteCursor none{nullptr, 0, 0};
  // A cursor over no data is a valid argument that runs out of input, hence the I/O error and not
  // the invalid-argument one.
  EXPECT_EQ(tessel_unpack_bits_cursor(&none, out, 1), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_psd_decode_packbits_row(extra, sizeof extra, out, 0), TESSEL_ERROR_INVALID_ARGUMENT);
}

}  // namespace
