// The format dispatch: readers chosen by kind, extension or trial, the file
// state left on what was read, the resource fork taken in, and writers chosen
// by extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "raster/document/format_services.h"
#include "raster/formats/dispatch.h"
#include "raster/formats/resource_fork.h"
#include "raster/formats/tiff.h"
#include "tests/raster/formats/format_test_support.h"

namespace dispatch_tests {

namespace fs = std::filesystem;
using format_test::Doc;
using tavelle::test::TempDir;

// Exercises the choice of reader and writer by copying fixtures into a temporary folder under
// names picked for each case, so that a file's extension and its content can disagree. Reads in
// these tests go through read_doc, which turns a kind into options, checks the output pointer on
// failure and hands back an owning Doc. The fork test adds a resource fork to a copied image and
// reads it twice, once intact and once damaged. The writer test saves small documents by extension
// and reads most of them back to compare mode or pixels.
fs::path fixture(const std::string& name) { return tavelle::test::data_path("raster/formats/" + name); }

// Returns an empty Doc on failure, with the status in rc. A kind of -2 passes no options at all,
// while any other value goes into options that are otherwise zero.
Doc read_doc(const fs::path& path, int32_t kind, int* rc) {
  TesselReadOptions options{};
  options.kind = kind;
  // A non-null marker, so the check below proves that a failed read sets the output to null and
  // does not merely leave it alone. It must never reach Doc, which would try to free it.
  TesselImageDocument* d = reinterpret_cast<TesselImageDocument*>(1);
  *rc = tessel_read_document_from_file(path.c_str(), kind == -2 ? nullptr : &options, &d);
  if (*rc != TESSEL_OK) {
    EXPECT_EQ(d, nullptr);
  }
  return Doc(*rc == TESSEL_OK ? d : nullptr);
}

TEST(FormatDispatch, ReadersByExtensionKindAndTrial) {
  TempDir dir;
  struct Case {
    const char* source;
    const char* name;
    int32_t kind;  // -2: no options
    int expected;
    // Compared only after a successful read, so the 0 in the failing rows is a filler.
    int32_t recorded;
  };
  // The first row also shows that an upper-case extension is matched. The grey-rle file is read
  // twice, once with its kind given and once under a .bin name where its content has to identify
  // it.
  const Case cases[] = {
      {"tga/rgb-top.tga", "PICTURE.TGA", -2, TESSEL_OK, TESSEL_FILE_KIND_TARGA},
      {"gif/plain87a.gif", "picture.dat", -1, TESSEL_OK, TESSEL_FILE_KIND_GIF},
      {"tif/grey-none-le.tif", "picture.bin", -1, TESSEL_OK, TESSEL_FILE_KIND_TIFF},
      {"psd/grey-rle.psd", "picture.psd", TESSEL_FILE_KIND_INTERNAL, TESSEL_OK, TESSEL_FILE_KIND_INTERNAL},
      {"psd/grey-rle.psd", "picture2.bin", -1, TESSEL_OK, TESSEL_FILE_KIND_INTERNAL},
      // Damage stops the trial even though a later reader might take the file.
      {"gif/damaged-cut.gif", "damaged.dat", -1, TESSEL_ERROR_IO, 0},
      // A Targa named .dat is never tried: no reader recognises it.
      {"tga/rgb-top.tga", "targa.dat", -1, TESSEL_ERROR_UNSUPPORTED_FORMAT, 0},
      {"gif/plain87a.gif", "kind.gif", 14, TESSEL_ERROR_UNSUPPORTED_FORMAT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::copy_file(fixture(c.source), dir / c.name, fs::copy_options::overwrite_existing);
    int rc = 0;
    Doc d = read_doc(dir / c.name, c.kind, &rc);
    EXPECT_EQ(rc, c.expected);
    // A failed read gave an empty Doc, so the fields below must not be touched.
    if (rc != TESSEL_OK) continue;
    EXPECT_EQ(d->file_format, c.recorded);
    // Kind 0 alone counts as native; any other recorded kind must set foreign_file instead, and
    // the two flags are never equal.
    EXPECT_EQ(d->native_file, c.recorded == 0 ? 1 : 0);
    EXPECT_EQ(d->foreign_file, c.recorded == 0 ? 0 : 1);
    // Straight after a read the saved state equals the current one.
    EXPECT_EQ(d->saved_rows, d->rows);
    EXPECT_EQ(d->saved_mode, d->mode);
  }
  int rc = 0;
  EXPECT_EQ(tessel_read_document_from_file(nullptr, nullptr, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  // A file that does not exist is reported as an unsupported format, not as an I/O error, even
  // with a known extension.
  read_doc(dir / "missing.gif", -1, &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

TEST(FormatDispatch, TheResourceForkContributesStringsAndItsDamageFailsTheRead) {
  TempDir dir;
  const fs::path path = dir / "picture.gif";
  fs::copy_file(fixture("gif/plain87a.gif"), path);
  const std::string text = "a note";
  // The entry points into text, so text has to stay alive until the fork is encoded.
  const TesselResourceEntry e{tessel_four_cc('S', 'T', 'R', ' '), 12, 0,
                              reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, 0};
  std::vector<uint8_t> fork(tessel_resource_fork_max_encoded_length(&e, 1));
  uint64_t n = 0;
  ASSERT_EQ(tessel_write_resource_fork_bytes(&e, 1, fork.data(), fork.size(), &n), TESSEL_OK);
  ASSERT_EQ(tessel_write_internal_resource_fork(path.c_str(), fork.data(), fork.size()), TESSEL_OK);
  int rc = 0;
  Doc d = read_doc(path, -1, &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  // Stops here unless there is exactly one resource, since the next line indexes the first.
  ASSERT_EQ(d->misc_resource_count, 1u);
  EXPECT_EQ(d->misc_resources[0].id, 12);
  // Byte 15 is the low byte of the big-endian map length in the fork header. A length of 27 is one
  // less than the 28 bytes that the fixed part of a map takes. The image data is unchanged, so the
  // failure below comes from the fork alone.
  fork[15] = 27;  // map length 27
  ASSERT_EQ(tessel_write_internal_resource_fork(path.c_str(), fork.data(), fork.size()), TESSEL_OK);
  read_doc(path, -1, &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_IO);
}

TEST(FormatDispatch, WritersByExtension) {
  TempDir dir;
  Doc grey = format_test::make_doc(3, 5, 8, 1, TESSEL_MODE_MONOCHROME);
  format_test::fill_plane(grey.get(), 0, [](int r, int c) { return r * 40 + c; });
  EXPECT_EQ(tessel_write_document_to_file((dir / "x.bmp").c_str(), grey.get(), -1), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // The refusal has to come before the file is created.
  EXPECT_FALSE(fs::exists(dir / "x.bmp"));
  ASSERT_EQ(tessel_write_document_to_file((dir / "X.TIF").c_str(), grey.get(), -1), TESSEL_OK);
  const std::vector<uint8_t> tif = format_test::read_vec(dir / "X.TIF");
  // Guards the byte accesses below: the 8-byte TIFF header must be there before its fields are
  // read.
  ASSERT_GT(tif.size(), 8u);
  EXPECT_EQ(tif[0], 'M');
  EXPECT_EQ(tif[1], 'M');
  TesselTiffDirectory directory;
  tessel_tiff_directory_init(&directory);
  // The MM mark means big-endian, and the header keeps the offset of the first directory in bytes
  // 4 to 7, hence the big-endian read at data + 4.
  ASSERT_EQ(tessel_tiff_read_directory(tif.data(), tif.size(), tessel_read_be32_from_bytes(tif.data() + 4), 1, &directory),
            TESSEL_OK);
  // Compression 1 is plain, uncompressed data in TIFF.
  EXPECT_EQ(directory.compression, 1);
  tessel_tiff_directory_release(&directory);
  int rc = 0;
  Doc back = read_doc(dir / "X.TIF", -1, &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(format_test::pixels(back.get(), 0), format_test::pixels(grey.get(), 0));
  // Only the one-bit kind of ThunderScan is offered.
  EXPECT_EQ(tessel_write_document_to_file((dir / "x.scan").c_str(), grey.get(), -1), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // An explicit kind wins over the extension: 99 is refused although .gif is a known name.
  EXPECT_EQ(tessel_write_document_to_file((dir / "x.gif").c_str(), grey.get(), 99), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(tessel_write_document_to_file(nullptr, grey.get(), -1), TESSEL_ERROR_INVALID_ARGUMENT);
  // Every extension the dispatch has a writer for round-trips a bitmap or grey image.
  Doc bits = format_test::make_doc(20, 30, 1, 1, TESSEL_MODE_HALFTONE);
  format_test::fill_plane(bits.get(), 0, [](int r, int c) { return (r * 7 + c * 13) & 0xFF; });
  // Includes .scan, which was refused for the grey document above but takes this one-bit one.
  for (const char* name : {"b.mac", "b.scan", "b.tif"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(tessel_write_document_to_file((dir / name).c_str(), bits.get(), -1), TESSEL_OK);
    Doc r = read_doc(dir / name, -1, &rc);
    ASSERT_EQ(rc, TESSEL_OK);
    EXPECT_EQ(r->mode, TESSEL_MODE_HALFTONE);
  }
  ASSERT_EQ(tessel_write_document_to_file((dir / "g.ct").c_str(), grey.get(), -1), TESSEL_OK);
  Doc ct = read_doc(dir / "g.ct", -1, &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(format_test::pixels(ct.get(), 0), format_test::pixels(grey.get(), 0));
}

}  // namespace dispatch_tests
