// The engine's own document files: the data fork's rows, the "8DOD"
// resources that describe them, and documents split over a set of files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raster/formats/dispatch.h"
#include "raster/formats/format_support.h"
#include "raster/formats/internal_document.h"
#include "raster/formats/resource_fork.h"
#include "tests/raster/formats/format_test_support.h"

namespace internal_document_tests {

namespace fs = std::filesystem;
using format_test::Doc;
using tavelle::test::TempDir;

// Builds small documents and hand-made header resources, passes them through the engine's own
// format and checks what comes back or which status refuses them. Samples go to a file's data
// fork. The description, style and disk info go to its resource fork, kept in a companion file
// whose name starts with "._", so renaming a document means moving both. write_file makes such a
// pair from raw bytes and read_doc reads it back. Every resource that describes a document is
// looked up under the type defined here, with ids from 1000 up.
constexpr uint32_t k8dod = tessel_four_cc('8', 'D', 'O', 'D');

// The status goes out through rc and the document comes back in an owning Doc, so a caller that
// only wants the status can drop the result. The pointer starts null, which makes the Doc empty if
// a refused read sets nothing.
Doc read_doc(const fs::path& p, int* rc) {
  TesselImageDocument* d = nullptr;
  *rc = tessel_read_internal_document(p.c_str(), &d);
  return Doc(d);
}

// A file of the given resources and data fork bytes.
void write_file(const fs::path& p, const std::vector<TesselResourceEntry>& entries, const std::vector<uint8_t>& data) {
  tavelle::test::write_bytes(p, format_test::to_str(data));
  // The encoder needs its output buffer up front, so this takes the upper bound; only the n bytes
  // really written go into the fork.
  std::vector<uint8_t> fork(tessel_resource_fork_max_encoded_length(entries.data(), entries.size()));
  uint64_t n = 0;
  // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on to
  // its own status check.
  ASSERT_EQ(tessel_write_resource_fork_bytes(entries.data(), entries.size(), fork.data(), fork.size(), &n), TESSEL_OK);
  ASSERT_EQ(tessel_write_internal_resource_fork(p.c_str(), fork.data(), n), TESSEL_OK);
}

TEST(InternalDocument, OneFileRoundTripKeepsPlanesStyleAndStrings) {
  TempDir dir;
  Doc grey = format_test::make_doc(4, 100, 8, 1, TESSEL_MODE_MONOCHROME);
  // The stride has to exceed the width, or the file size check below could not show that row
  // padding is left out.
  ASSERT_GT(grey->channel_arrays[0]->row_stride, 100);
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return r * 60 + c; });
  grey->style.resolution = 300u << 16;
  grey->style.screens[0].angle = 15 << 16;
  const std::string spot = "{dup mul exch dup mul add 1 exch sub}";
  ASSERT_EQ(tessel_image_document_set_style_spot_data(grey.get(), 0, reinterpret_cast<const uint8_t*>(spot.data()),
                                                      spot.size()),
            TESSEL_OK);
  const uint8_t note[] = {'h', 'i'};
  ASSERT_EQ(tessel_image_document_add_misc_resource(grey.get(), tessel_four_cc('S', 'T', 'R', ' '), 3, note, 2),
            TESSEL_OK);
  const fs::path p = dir / "grey.own";
  ASSERT_EQ(tessel_write_document_to_file(p.c_str(), grey.get(), TESSEL_FILE_KIND_INTERNAL), TESSEL_OK);
  // 4 rows of 100 samples make 400 bytes: neither the padding nor any resource counts towards the
  // data fork.
  EXPECT_EQ(fs::file_size(p), 400u);
  TesselReadOptions options{};
  options.kind = TESSEL_FILE_KIND_INTERNAL;
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_read_document_from_file(p.c_str(), &options, &raw), TESSEL_OK);
  Doc back(raw);
  EXPECT_EQ(format_test::pixels(back.get(), 0), format_test::pixels(grey.get(), 0));
  EXPECT_EQ(back->style.resolution, 300u << 16);
  EXPECT_EQ(back->style.screens[0].angle, 15 << 16);
  ASSERT_EQ(back->spot_data_length[0], spot.size());
  // A screen with its own spot function stores the negated length of the text as its shape, here
  // -37 for 37 characters.
  EXPECT_EQ(back->style.screens[0].shape, -static_cast<int32_t>(spot.size()));
  EXPECT_EQ(back->misc_resource_count, 1u);  // collected by the dispatch
  EXPECT_EQ(back->native_file, 1);
  // By trial the own format is recognised too.
  fs::rename(p, dir / "grey.data");
  // The resources are found through the file's name, so the companion must follow the data file or
  // the document loses its description.
  fs::rename(dir / "._grey.own", dir / "._grey.data");
  ASSERT_EQ(tessel_read_document_from_file((dir / "grey.data").c_str(), nullptr, &raw), TESSEL_OK);
  EXPECT_EQ(raw->file_format, 0);
  tessel_image_document_free(raw);
}

TEST(InternalDocument, HeaderTableAndStyleRules) {
  TempDir dir;
  int rc = 0;
  // Four big-endian 16-bit numbers: 2 channels, 1 row, 3 columns, 8 bits, so the data fork needs 2
  // * 1 * 3 = 6 bytes.
  const uint8_t two_channels[8] = {0, 2, 0, 1, 0, 3, 0, 8};
  write_file(dir / "multi", {{k8dod, 1000, 0, two_channels, 8, nullptr, 0}}, std::vector<uint8_t>(6, 7));
  Doc multi = read_doc(dir / "multi", &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(multi->mode, TESSEL_MODE_MULTICHANNEL);
  // 1 channel, 1 row, 16 columns of 1 bit, which fill exactly the 2 data bytes.
  const uint8_t bitmap[8] = {0, 1, 0, 1, 0, 16, 0, 1};
  write_file(dir / "bits", {{k8dod, 1000, 0, bitmap, 8, nullptr, 0}}, std::vector<uint8_t>(2, 0x80));
  Doc bits = read_doc(dir / "bits", &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(bits->mode, TESSEL_MODE_HALFTONE);
  // A colour table makes an indexed document whatever the header says.
  const uint8_t grey_header[10] = {0, 1, 0, 1, 0, 2, 0, 8, 0, 1};
  // 768 bytes are three planes of 256 entries; the check on [2][255] reads the very last one.
  std::vector<uint8_t> table(768, 9);
  write_file(dir / "indexed", {{k8dod, 1000, 0, grey_header, 10, nullptr, 0}, {k8dod, 1003, 0, table.data(), 768, nullptr, 0}},
             {1, 2});
  Doc indexed = read_doc(dir / "indexed", &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(indexed->mode, TESSEL_MODE_INDEXED);
  EXPECT_EQ(indexed->color_table[2][255], 9);
  // A version-119 style of a CMYK document has no dot-gain exponent.
  Doc cmyk = format_test::make_doc(1, 1, 8, 4, TESSEL_MODE_CMYK);
  cmyk->style.style_reserved = 140;
  ASSERT_EQ(tessel_internal_document_write_file((dir / "cmyk").c_str(), cmyk.get()), TESSEL_OK);
  TesselByteBuffer fork{};
  ASSERT_EQ(tessel_read_internal_resource_fork((dir / "cmyk").c_str(), &fork), TESSEL_OK);
  TesselResourceData style{};
  ASSERT_EQ(tessel_resource_fork_find(fork.data, fork.size, k8dod, 1002, &style), TESSEL_OK);
  // The find call hands back a pointer into fork.data, so this changes the version's low byte in
  // place and the whole fork can be written back as it is. The fork may be freed only after that.
  const_cast<uint8_t*>(style.data)[1] = 119;
  ASSERT_EQ(tessel_write_internal_resource_fork((dir / "cmyk").c_str(), fork.data, fork.size), TESSEL_OK);
  tessel_format_free(fork.data);
  Doc old = read_doc(dir / "cmyk", &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  // The file still holds 140, but under version 119 that field is not read as an exponent and the
  // reader supplies 100.
  EXPECT_EQ(old->style.style_reserved, 100);
  // A data fork that is not whole rows, and one without a fork.
  write_file(dir / "short", {{k8dod, 1000, 0, two_channels, 8, nullptr, 0}}, std::vector<uint8_t>(5, 7));
  read_doc(dir / "short", &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_IO);
  tavelle::test::write_bytes(dir / "plain", "abc");
  // Having no resource fork means "not this format", while the short data fork above is an I/O
  // error in a file already recognised.
  read_doc(dir / "plain", &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

TEST(InternalDocument, SetsOfFiles) {
  TempDir dir;
  Doc grey = format_test::make_doc(10, 100, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return r * 20 + c; });
  const std::string a = (dir / "set.1").string(), b = (dir / "set.2").string(), c = (dir / "set.3").string();
  const char* paths[3] = {a.c_str(), b.c_str(), c.c_str()};
  const uint8_t name[] = {'s', 'e', 't'};
  // At most 450 bytes per file hold 4 whole rows of 100, so 10 rows split into 4, 4 and 2.
  const TesselMultidiskOptions options{name, 3, 1, 2, 450};
  // Two files would take only 8 of the 10 rows, so the call is refused.
  EXPECT_EQ(tessel_internal_document_write_multidisk_files(paths, 2, grey.get(), &options),
            TESSEL_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(tessel_internal_document_write_multidisk_files(paths, 3, grey.get(), &options), TESSEL_OK);
  EXPECT_EQ(fs::file_size(a), 400u);
  EXPECT_EQ(fs::file_size(b), 400u);
  EXPECT_EQ(fs::file_size(c), 200u);
  TesselByteBuffer fork{};
  ASSERT_EQ(tessel_read_internal_resource_fork(c.c_str(), &fork), TESSEL_OK);
  TesselResourceData info{};
  ASSERT_EQ(tessel_resource_fork_find(fork.data, fork.size, k8dod, 1004, &info), TESSEL_OK);
  EXPECT_EQ(info.data[73], 3);
  tessel_format_free(fork.data);
  // The later files are found by their disk info, whatever their names.
  fs::rename(b, dir / "renamed");
  fs::rename(dir / "._set.2", dir / "._renamed");
  int rc = 0;
  // Only the first file's path is passed in; the reader has to find the other two itself.
  Doc back = read_doc(a, &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(format_test::pixels(back.get(), 0), format_test::pixels(grey.get(), 0));
  // With one part gone the whole read is refused, rather than returning a picture that lacks rows.
  fs::remove(dir / "renamed");
  read_doc(a, &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

}  // namespace internal_document_tests
