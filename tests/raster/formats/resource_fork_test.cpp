// Resource forks: the layout the writers produce, what find and the
// miscellaneous-resource reader refuse, and the AppleDouble companion that
// carries a file's fork on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/formats/format_support.h"
#include "raster/formats/resource_fork.h"
#include "tests/raster/formats/format_test_support.h"

namespace fork_tests {

using format_test::Doc;
using tavelle::test::TempDir;

// Builds small resource forks in memory, overwrites chosen bytes and checks what the library
// answers. entry() describes one resource, write_fork() encodes a list of them, and found() looks
// one up and gives back its bytes or its error as text, so one comparison covers both outcomes.
// be16, be32 and put32 read and patch encoded fields directly; the offsets handed to them rest on
// a 16-byte header (map offset at 4, data length at 8, map length at 12) and a type list 28 bytes
// into the map.
constexpr uint32_t kA = tessel_four_cc('A', 'A', 'A', 'A');
constexpr uint32_t kB = tessel_four_cc('B', 'B', 'B', 'B');
// The trailing space is part of the code. The miscellaneous-resource reader takes resources of
// this type; kA serves below as a type it passes over.
constexpr uint32_t kStr = tessel_four_cc('S', 'T', 'R', ' ');

// Fields are big-endian, highest byte first. There is no bounds check: at + 4 must not exceed
// b.size().
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}
uint32_t be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint32_t>(b[at] << 8 | b[at + 1]); }
// Overwrites four bytes in place, highest first: put32(b, 12, 27) stores 00 00 00 1B at 12 to 15.
// The vector does not grow, so the field must already exist.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The entry only points at the bytes of data and name, so both strings must outlive its use.
// Literals given inside a write_fork({...}) call live until that whole expression ends, which is
// long enough.
TesselResourceEntry entry(uint32_t type, int16_t id, const std::string& data, const std::string& name = "") {
  return TesselResourceEntry{type, id, 0, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                             reinterpret_cast<const uint8_t*>(name.data()), name.size()};
}

// The length function is called a maximum, but n is expected to equal it, which is why out is
// returned untrimmed. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::vector<uint8_t> write_fork(const std::vector<TesselResourceEntry>& entries) {
  const uint64_t cap = tessel_resource_fork_max_encoded_length(entries.data(), entries.size());
  EXPECT_GT(cap, 0u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  EXPECT_EQ(tessel_write_resource_fork_bytes(entries.data(), entries.size(), out.data(), cap, &n), TESSEL_OK);
  EXPECT_EQ(n, cap);
  return out;
}

// Copies the bytes out by length, so an empty resource gives "" and differs from a failure, which
// gives "error " and the code, such as "error -3".
std::string found(const std::vector<uint8_t>& fork, uint32_t type, int16_t id) {
  TesselResourceData d{};
  const int rc = tessel_resource_fork_find(fork.data(), fork.size(), type, id, &d);
  if (rc != TESSEL_OK) return "error " + std::to_string(rc);
  return std::string(reinterpret_cast<const char*>(d.data), d.length);
}

// 310 is 256 bytes ahead of the data, a 4-byte length with nothing after it, and a 50-byte map: 28
// fixed bytes, 2 for the type count, 8 for one type entry and 12 for one reference. Hence the map
// offset of 256 + 4 = 260.
TEST(ResourceForkWrite, OneEmptyUnnamedResourceIs310BytesWithEitherWriter) {
  const std::string empty;
  const std::vector<uint8_t> several = write_fork({entry(kA, 128, empty)});
  EXPECT_EQ(several.size(), 310u);
  std::vector<uint8_t> single(310);
  uint64_t n = 0;
  const uint8_t none = 0;
  ASSERT_EQ(tessel_write_single_resource_fork_bytes(kA, 128, 0, &none, 0, single.data(), 310, &n), TESSEL_OK);
  EXPECT_EQ(n, 310u);
  EXPECT_EQ(single, several);
  EXPECT_EQ(be32(single, 4), 260u);  // map offset
  EXPECT_EQ(be32(single, 12), 50u);  // map length
  EXPECT_EQ(found(single, kA, 128), "");
  // This much data would put the map at 260 + (2^32 - 260) = 2^32, one more than the 32-bit map
  // offset can hold. A length of 0 means refused.
  EXPECT_EQ(tessel_single_resource_fork_max_encoded_length((uint64_t{1} << 32) - 260), 0u);
  // One byte less than the 310 needed.
  EXPECT_EQ(tessel_write_single_resource_fork_bytes(kA, 1, 0, &none, 0, single.data(), 309, &n),
            TESSEL_ERROR_INVALID_ARGUMENT);
}

// B is given first but A must come first in the type list. Within B the ids stay as given, 2
// before 1, so references are not sorted by id.
TEST(ResourceForkWrite, TypesAreSortedAndReferencesKeepTheirOrder) {
  const std::vector<uint8_t> fork = write_fork({entry(kB, 2, "b-two"), entry(kA, 1, "a", "alpha"), entry(kB, 1, "b-one")});
  const size_t map = be32(fork, 4);
  const size_t types = map + 28;
  // Counts are stored less one, so 1 means two.
  EXPECT_EQ(be16(fork, types), 1u);  // two types
  EXPECT_EQ(be32(fork, types + 2), kA);
  EXPECT_EQ(be32(fork, types + 10), kB);
  // B's type entry starts at types + 2 + 8. Its count is at 4 and the offset of its references at
  // 6, measured from the start of the type list and not from the map. References are 12 bytes
  // each.
  EXPECT_EQ(be16(fork, types + 2 + 8 + 4), 1u);  // B holds two references
  const size_t b_refs = types + be16(fork, types + 2 + 8 + 6);
  EXPECT_EQ(be16(fork, b_refs), 2u);       // given first
  EXPECT_EQ(be16(fork, b_refs + 12), 1u);  // given third
  EXPECT_EQ(found(fork, kB, 2), "b-two");
  EXPECT_EQ(found(fork, kB, 1), "b-one");
  EXPECT_EQ(found(fork, kA, 1), "a");
  // A known type without the id and a type that is absent give the same code.
  EXPECT_EQ(found(fork, kA, 2), "error -3");
  EXPECT_EQ(found(fork, kStr, 1), "error -3");
}

TEST(ResourceForkWrite, EntryRulesAreCheckedBeforeWriting) {
  const std::string n255(255, 'n'), n256(256, 'n');
  // A name's length is kept in a single byte, so 255 is the longest that fits and 256 is refused.
  EXPECT_GT(tessel_resource_fork_max_encoded_length(std::vector{entry(kA, 1, "x", n255)}.data(), 1), 0u);
  const TesselResourceEntry too_long = entry(kA, 1, "x", n256);
  EXPECT_EQ(tessel_resource_fork_max_encoded_length(&too_long, 1), 0u);
  TesselResourceEntry null_data = entry(kA, 1, "abc");
  // The length stays 3, so the entry claims bytes it does not point to.
  null_data.data = nullptr;
  EXPECT_EQ(tessel_resource_fork_max_encoded_length(&null_data, 1), 0u);
  // The fill byte and n = 7 are markers: after the refusal n must be back to 0 and the first
  // output byte must still be 0xEE.
  std::vector<uint8_t> out(1000, 0xEE);
  uint64_t n = 7;
  EXPECT_EQ(tessel_write_resource_fork_bytes(&too_long, 1, out.data(), out.size(), &n), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(out[0], 0xEE);
  const TesselResourceEntry ok = entry(kA, 1, "x");
  // One data byte makes the fork 256 + 4 + 1 + 50 = 311 bytes, so 310 is one too few.
  EXPECT_EQ(tessel_write_resource_fork_bytes(&ok, 1, out.data(), 310, &n), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_resource_fork_max_encoded_length(&ok, 0), 0u);
}

// Each case patches its own copy, so the damage does not add up. Code -4 marks a fork whose fields
// contradict its size; -3 is also given when the bytes cannot even hold a header.
TEST(ResourceForkFind, DamagedForksAreRefusedAndLaterTypeEntriesSearched) {
  std::vector<uint8_t> fork = write_fork({entry(kA, 1, "one"), entry(kB, 5, "five")});
  std::vector<uint8_t> short_map = fork;
  // The fixed part of the map alone takes 28 bytes.
  put32(short_map, 12, 27);
  EXPECT_EQ(found(short_map, kA, 1), "error -4");
  std::vector<uint8_t> outside = fork;
  put32(outside, 8, 100000);  // data area past the end
  EXPECT_EQ(found(outside, kA, 1), "error -4");
  EXPECT_EQ(found(std::vector<uint8_t>(fork.begin(), fork.begin() + 15), kA, 1), "error -3");
  // The same type twice: rename B to A; id 5 lives under the second entry.
  std::vector<uint8_t> twice = fork;
  // The second type entry's code lies 2 + 8 bytes into the type list. The first A entry holds only
  // id 1, so a search that stopped there would miss id 5.
  put32(twice, be32(fork, 4) + 28 + 10, kA);
  EXPECT_EQ(found(twice, kA, 5), "five");
  // A reference whose data offset points past the data area.
  std::vector<uint8_t> bad_ref = fork;
  const size_t map = be32(fork, 4);
  const size_t a_refs = map + 28 + be16(fork, map + 28 + 2 + 6);
  // A reference holds its id at 0, name offset at 2, attributes at 4 and a 24-bit data offset at
  // 5. Setting the top byte to 0x7F points more than 8 million bytes into a tiny data area.
  bad_ref[a_refs + 5] = 0x7F;
  EXPECT_EQ(found(bad_ref, kA, 1), "error -4");
}

// The companion sits beside the file under the same name with "._" in front. Its fork starts at
// 38: a 26-byte header ending in the entry count, then one 12-byte entry of id, offset and length.
// picture.pict itself is not created here, and neither call needs it.
TEST(ResourceForkFile, CompanionCarriesTheForkAndBadCompanionsAreTold) {
  TempDir dir;
  const std::string path = (dir / "picture.pict").string();
  TesselByteBuffer out{};
  EXPECT_EQ(tessel_read_internal_resource_fork(path.c_str(), &out), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  const std::vector<uint8_t> fork = write_fork({entry(kStr, 3, "hello")});
  ASSERT_EQ(tessel_write_internal_resource_fork(path.c_str(), fork.data(), fork.size()), TESSEL_OK);
  const std::vector<uint8_t> companion = format_test::read_vec(dir / "._picture.pict");
  ASSERT_EQ(companion.size(), 38 + fork.size());
  EXPECT_EQ(be32(companion, 0), 0x00051607u);
  EXPECT_EQ(be16(companion, 24), 1u);
  EXPECT_EQ(be32(companion, 26), 2u);
  EXPECT_EQ(be32(companion, 30), 38u);
  ASSERT_EQ(tessel_read_internal_resource_fork(path.c_str(), &out), TESSEL_OK);
  EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.size), fork);
  tessel_format_free(out.data);

  std::vector<uint8_t> bad = companion;
  // A wrong magic number gives the same answer as having no companion at all. The cases below keep
  // the magic and damage the entry, which is an I/O error instead.
  bad[0] = 1;
  tavelle::test::write_bytes(dir / "._picture.pict", format_test::to_str(bad));
  EXPECT_EQ(tessel_read_internal_resource_fork(path.c_str(), &out), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  bad = companion;
  put32(bad, 34, 0);  // entry 2 of length 0
  tavelle::test::write_bytes(dir / "._picture.pict", format_test::to_str(bad));
  EXPECT_EQ(tessel_read_internal_resource_fork(path.c_str(), &out), TESSEL_ERROR_IO);
  // out last held a buffer that has since been freed, so a failed read must leave null here or a
  // caller could free it twice.
  EXPECT_EQ(out.data, nullptr);
  bad = companion;
  // The fork starts at 38 and fills the rest, so one byte more already runs over.
  put32(bad, 34, static_cast<uint32_t>(fork.size() + 1));  // past the end
  tavelle::test::write_bytes(dir / "._picture.pict", format_test::to_str(bad));
  EXPECT_EQ(tessel_read_internal_resource_fork(path.c_str(), &out), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_write_internal_resource_fork(path.c_str(), fork.data(), 0), TESSEL_ERROR_INVALID_ARGUMENT);
}

// Only the two string resources reach the document, in reference order and with the sign of the id
// kept. The kA resource is skipped on reading but must survive the merge.
TEST(MiscResources, StringResourcesAreReadAndMergedIntoForks) {
  Doc d = format_test::make_doc(2, 2, 8, 1, TESSEL_MODE_MONOCHROME);
  const std::vector<uint8_t> fork = write_fork({entry(kA, 1, "not a string"), entry(kStr, 7, "seven"),
                                                entry(kStr, -2, "minus two")});
  // One byte less than a header. This reader calls it a bad argument, where find answers -3.
  EXPECT_EQ(tessel_image_document_read_misc_resources_from_resource_fork(d.get(), fork.data(), 15),
            TESSEL_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(tessel_image_document_read_misc_resources_from_resource_fork(d.get(), fork.data(), fork.size()),
            TESSEL_OK);
  ASSERT_EQ(d->misc_resource_count, 2u);
  EXPECT_EQ(d->misc_resources[0].id, 7);
  EXPECT_EQ(d->misc_resources[1].id, -2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d->misc_resources[1].data), d->misc_resources[1].length),
            "minus two");

  // Merged: the fork's three resources, then the document's two.
  const uint64_t cap = tessel_image_document_resource_fork_with_misc_resources_byte_count(d.get(), fork.data(),
                                                                                          fork.size());
  ASSERT_GT(cap, 0u);
  std::vector<uint8_t> merged(cap);
  uint64_t n = 0;
  ASSERT_EQ(tessel_image_document_write_resource_fork_with_misc_resources_bytes(d.get(), fork.data(), fork.size(),
                                                                                merged.data(), cap, &n),
            TESSEL_OK);
  merged.resize(n);
  EXPECT_EQ(found(merged, kA, 1), "not a string");
  EXPECT_EQ(found(merged, kStr, -2), "minus two");
  // Reading the merged fork back counts its strings: two from the fork and two from the document,
  // with the kA resource left out.
  Doc back = format_test::make_doc(2, 2, 8, 1, TESSEL_MODE_MONOCHROME);
  ASSERT_EQ(tessel_image_document_read_misc_resources_from_resource_fork(back.get(), merged.data(), merged.size()),
            TESSEL_OK);
  EXPECT_EQ(back->misc_resource_count, 4u);  // same type and id in both parts: both kept
  // The document's resources alone.
  EXPECT_GT(tessel_image_document_misc_resources_byte_count(d.get()), 0u);
  Doc none = format_test::make_doc(2, 2, 8, 1, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(tessel_image_document_misc_resources_byte_count(none.get()), 0u);
  EXPECT_EQ(tessel_image_document_write_misc_resources_resource_fork_bytes(none.get(), merged.data(), cap, &n),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(n, 0u);
}

// The first string in the fork is sound and the second is not. The read must fail as a whole:
// adding 7 before noticing 8 would leave the document with half a fork.
TEST(MiscResources, ADamagedSecondStringLeavesTheListAsItWas) {
  Doc d = format_test::make_doc(2, 2, 8, 1, TESSEL_MODE_MONOCHROME);
  const uint8_t old[] = {1, 2, 3};
  ASSERT_EQ(tessel_image_document_add_misc_resource(d.get(), kStr, 1, old, 3), TESSEL_OK);
  std::vector<uint8_t> fork = write_fork({entry(kStr, 7, "seven"), entry(kStr, 8, "eight")});
  const size_t map = be32(fork, 4);
  const size_t refs = map + 28 + be16(fork, map + 28 + 2 + 6);
  // References are 12 bytes apart and the data offset starts at 5 within each, so this is the top
  // byte of id 8's offset.
  fork[refs + 12 + 5] = 0x7F;  // second reference's data offset
  EXPECT_EQ(tessel_image_document_read_misc_resources_from_resource_fork(d.get(), fork.data(), fork.size()),
            TESSEL_ERROR_IO);
  ASSERT_EQ(d->misc_resource_count, 1u);
  EXPECT_EQ(d->misc_resources[0].id, 1);
  // A fork without strings adds nothing; a map of 27 bytes is damage.
  const std::vector<uint8_t> plain = write_fork({entry(kA, 1, "x")});
  EXPECT_EQ(tessel_image_document_read_misc_resources_from_resource_fork(d.get(), plain.data(), plain.size()),
            TESSEL_OK);
  EXPECT_EQ(d->misc_resource_count, 1u);
  std::vector<uint8_t> short_map = plain;
  put32(short_map, 12, 27);
  EXPECT_EQ(tessel_image_document_read_misc_resources_from_resource_fork(d.get(), short_map.data(), short_map.size()),
            TESSEL_ERROR_IO);
  // The merge has to read the same map, so a damaged fork gives it no size either.
  EXPECT_EQ(tessel_image_document_resource_fork_with_misc_resources_byte_count(d.get(), short_map.data(),
                                                                               short_map.size()),
            0u);
}

}  // namespace fork_tests
