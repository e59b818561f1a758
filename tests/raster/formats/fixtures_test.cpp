// Other programs' files read here: every GIF written by giflib's gifbuild
// equals giflib's own decoding byte for byte, every Targa written by
// ImageMagick and every TIFF written by ImageMagick, tiffcp and Pillow equals
// the source it was drawn from, and the hand-damaged copies fail as damage
// (see tests/data/raster/formats/make-fixtures.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raster/formats/dispatch.h"
#include "raster/formats/gif.h"
#include "raster/formats/pict.h"
#include "raster/formats/psd.h"
#include "raster/formats/targa.h"
#include "raster/formats/tiff.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

namespace fs = std::filesystem;
using format_test::Doc;

// Accepts a folder name as well as a file name: "gif" gives the folder the iterators below walk,
// and "tga/source.rgb" gives one file in it.
fs::path fixture(const std::string& name) { return tavelle::test::data_path("raster/formats/" + name); }

using format_test::as_rgb;

// The files are found by walking the folder, so a GIF added there is tested without a change here,
// but it needs a .rgb file of the same stem beside it.
TEST(FormatFixtures, GiflibWrittenGifsEqualGiflibsDecoding) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(fixture("gif"))) {
    // Damaged copies sit in the same folder and have to be passed over here, since the read below
    // must succeed; DamagedCopiesFail names them one by one.
    if (e.path().extension() != ".gif" || e.path().stem().string().starts_with("damaged")) continue;
    TesselImageDocument* d = nullptr;
    // ASSERT leaves the whole test at the first file that fails, so the lines below do not go on
    // with a document that was not read.
    ASSERT_EQ(tessel_read_gif_document(e.path().c_str(), &d), TESSEL_OK) << e.path();
    // The name doc is not used again; it is there for its scope, and d is used only while doc is
    // alive.
    Doc doc(d);
    fs::path expected = e.path();
    expected.replace_extension(".rgb");
    EXPECT_EQ(as_rgb(d), format_test::read_vec(expected)) << e.path().filename();
    ++n;
  }
  // If the folder were empty the loop would compare nothing and the test would pass; the lower
  // bound turns that into a failure.
  EXPECT_GE(n, 6);
}

TEST(FormatFixtures, ImageMagickWrittenTargasEqualTheirSource) {
  const std::vector<uint8_t> rgb = format_test::read_vec(fixture("tga/source.rgb"));
  const std::vector<uint8_t> grey = format_test::read_vec(fixture("tga/source.gray"));
  // All nine files are held to the same two sources, so however a file stores its rows, the reader
  // has to deliver them in one and the same order.
  const char* names[] = {"rgb-top", "rgb-bottom", "rgb-rle-top", "rgb-rle-bottom", "rgba32",
                         "grey",    "grey-rle",   "mapped",      "mapped-rle"};
  for (const char* name : names) {
    TesselImageDocument* d = nullptr;
    ASSERT_EQ(tessel_read_targa_document(fixture(std::string("tga/") + name + ".tga").c_str(), &d), TESSEL_OK) << name;
    Doc doc(d);
    EXPECT_EQ(d->rows, 7);
    EXPECT_EQ(d->cols, 13);
    // The mode the reader chose, not the file name, picks the source: a monochrome document is
    // compared by its single plane, and anything else, a palette image included, goes through
    // as_rgb first.
    if (d->mode == TESSEL_MODE_MONOCHROME) {
      EXPECT_EQ(format_test::pixels(d, 0), grey) << name;
    } else {
      EXPECT_EQ(as_rgb(d), rgb) << name;
    }
  }
}

// Each file is tied to its source by the start of its name, so several files can share one source,
// and a TIFF added to the folder needs a prefix from this table.
TEST(FormatFixtures, OtherProgramsTiffsEqualTheirSource) {
  struct Case {
    const char* prefix;
    const char* source;
  } cases[] = {{"grey-", "grey.gray"},   {"grey16-", "grey16.gray"}, {"grey4-", "grey4.gray"},
               {"bilevel", "bilevel.gray"}, {"pal16-", "pal16.rgb"}, {"pal60-", "pal60.rgb"},
               {"rgb-", "src.rgb"},       {"cmyk-", "src.cmyk"}};
  int n = 0;
  for (const auto& e : fs::directory_iterator(fixture("tif"))) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".tif" || name.starts_with("damaged")) continue;
    const Case* c = nullptr;
    // The loop does not stop at a match, so a later entry would win. That does not matter as long
    // as no prefix begins another: the hyphen keeps "grey-" from matching "grey16-" or "grey4-"
    // names.
    for (const Case& k : cases)
      if (name.starts_with(k.prefix)) c = &k;
    // A file with an unlisted prefix fails the test instead of being skipped, and c can be
    // dereferenced below.
    ASSERT_NE(c, nullptr) << name;
    const std::vector<uint8_t> want = format_test::read_vec(fixture(std::string("tif/") + c->source));
    TesselImageDocument* d = nullptr;
    ASSERT_EQ(tessel_read_tiff_document(e.path().c_str(), &d), TESSEL_OK) << name;
    Doc doc(d);
    // Both size checks must be fatal, because the halftone loops below run over a fixed 7 rows and
    // 13 columns.
    ASSERT_EQ(d->rows, 7) << name;
    ASSERT_EQ(d->cols, 13) << name;
    std::vector<uint8_t> got;
    // Bits are widened to one byte per pixel to match the source, with a set bit as black: set
    // gives 0, clear gives 255.
    if (d->mode == TESSEL_MODE_HALFTONE) {
      for (int r = 0; r < 7; ++r)
        for (int col = 0; col < 13; ++col)
          got.push_back(tessel_halftone_bit_is_set(d->channel_arrays[0], r, col) ? 0 : 255);
    } else if (d->mode == TESSEL_MODE_CMYK) {
      // Planes hold 255 minus the ink.
      std::vector<std::vector<uint8_t>> planes;
      // The four planes are fetched once and then interleaved, so got holds four bytes for each
      // pixel in plane order. A plane value of 200 comes out as 55 of ink.
      for (int i = 0; i < 4; ++i) planes.push_back(format_test::pixels(d, i));
      for (size_t k = 0; k < planes[0].size(); ++k)
        for (int i = 0; i < 4; ++i) got.push_back(static_cast<uint8_t>(255 - planes[i][k]));
    } else if (d->mode == TESSEL_MODE_MONOCHROME) {
      got = format_test::pixels(d, 0);
    } else {
      got = as_rgb(d);
    }
    EXPECT_EQ(got, want) << name;
    ++n;
  }
  // Guards against a missing or thinned-out folder, which the loop alone would accept.
  EXPECT_GE(n, 20);
}

// Here the decoded mode selects the source file, so the names of the PSD files carry no meaning
// apart from the "damaged" prefix.
TEST(FormatFixtures, OtherProgramsPsdsEqualTheirSource) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(fixture("psd"))) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".psd" || name.starts_with("damaged")) continue;
    TesselImageDocument* d = nullptr;
    ASSERT_EQ(tessel_read_psd_document(e.path().c_str(), &d), TESSEL_OK) << name;
    Doc doc(d);
    std::vector<uint8_t> got;
    std::string source;
    // The 91 in the loop is 7 times 13, the image size the Targa and TIFF tests assert. With four
    // planes, got ends up with 364 bytes, one group of four for each pixel.
    if (d->mode == TESSEL_MODE_CMYK) {
      // Planes hold 255 minus the ink, as PSD files do.
      for (size_t k = 0; k < 91; ++k)
        for (int i = 0; i < 4; ++i) got.push_back(static_cast<uint8_t>(255 - format_test::pixels(d, i)[k]));
      source = "src.cmyk";
    } else if (d->mode == TESSEL_MODE_MONOCHROME) {
      got = format_test::pixels(d, 0);
      source = "grey.gray";
    } else {
      got = as_rgb(d);
      // Indexed documents have a source of their own, already expanded to RGB, so the palette
      // lookup in as_rgb is part of what is compared.
      source = d->mode == TESSEL_MODE_INDEXED ? "pal.rgb" : "src.rgb";
    }
    EXPECT_EQ(got, format_test::read_vec(fixture("psd/" + source))) << name;
    ++n;
  }
  EXPECT_GE(n, 9);
}

// Every picture has its own expected file, and all four are compared as RGB, the grey one too,
// whatever mode the reader gives them.
TEST(FormatFixtures, ImageMagickWrittenPictsEqualItsDecoding) {
  for (const char* name : {"rgb", "pal60", "grey", "wide"}) {
    TesselImageDocument* d = nullptr;
    ASSERT_EQ(tessel_read_pict_document(fixture(std::string("pict/") + name + ".pict").c_str(), &d), TESSEL_OK) << name;
    Doc doc(d);
    EXPECT_EQ(as_rgb(d), format_test::read_vec(fixture(std::string("pict/") + name + ".rgb"))) << name;
  }
}

// Files written byte by byte from the legacy formats' layouts, read through
// the dispatch by their extensions (the own format by kind).
TEST(FormatFixtures, HandWrittenLegacyFilesHoldTheirPixels) {
  struct Case {
    const char* file;
    // With -1 the dispatch goes by the extension; 0 and 1 name a format outright.
    int32_t kind;
    const char* expected;
    int32_t mode;
  };
  const Case cases[] = {
      {"grey5.scan", -1, "grey5.gray", TESSEL_MODE_MONOCHROME}, {"grey.ct", -1, "grey.gray", TESSEL_MODE_MONOCHROME},
      {"rgb12.pxr", -1, "rgb12.rgb", TESSEL_MODE_RGB},          {"indexed5.iff", 1, "indexed5.rgb", TESSEL_MODE_INDEXED},
      {"own.8dod", 0, "own.gray", TESSEL_MODE_MONOCHROME},
  };
  for (const Case& c : cases) {
    // Adds the file name to each failure in this iteration, which is why the checks below do not
    // print it themselves.
    SCOPED_TRACE(c.file);
    // The braces zero every field, and a zero kind is a real choice here, the one own.8dod uses,
    // so kind has to be set for every case, -1 included.
    TesselReadOptions options{};
    options.kind = c.kind;
    TesselImageDocument* d = nullptr;
    ASSERT_EQ(tessel_read_document_from_file(fixture(std::string("legacy/") + c.file).c_str(), &options, &d),
              TESSEL_OK);
    Doc doc(d);
    // Pins the mode first, because the pixel comparison below chooses its form by it.
    EXPECT_EQ(d->mode, c.mode);
    const std::vector<uint8_t> expected = format_test::read_vec(fixture(std::string("legacy/") + c.expected));
    EXPECT_EQ(d->mode == TESSEL_MODE_MONOCHROME ? format_test::pixels(d, 0) : as_rgb(d), expected);
    if (c.kind == 0) {
      // The resolution carries 144 in its upper sixteen bits, that is 144 * 65536 = 9437184, as a
      // 16.16 fixed-point number.
      EXPECT_EQ(d->style.resolution, 144u << 16);
      EXPECT_EQ(d->misc_resource_count, 1u);
    }
  }
  // This file is read with null options, so it also covers a call that leaves everything to the
  // dispatch. Only the top left 8 rows of 16 pixels are compared, 128 bytes, not the whole page.
  TesselImageDocument* d = nullptr;
  ASSERT_EQ(tessel_read_document_from_file(fixture("legacy/page.mac").c_str(), nullptr, &d), TESSEL_OK);
  Doc page(d);
  std::vector<uint8_t> corner;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c) corner.push_back(tessel_halftone_bit_is_set(d->channel_arrays[0], r, c) ? 0 : 255);
  EXPECT_EQ(corner, format_test::read_vec(fixture("legacy/page.gray")));
}

// The expected codes tell two kinds of damage apart: the "cut" files give an I/O error, while the
// files with a bad block or bad zip data count as unsupported. EXPECT is used throughout, so one
// wrong code does not hide the others.
TEST(FormatFixtures, DamagedCopiesFail) {
  TesselImageDocument* d = nullptr;
  EXPECT_EQ(tessel_read_gif_document(fixture("gif/damaged-cut.gif").c_str(), &d), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_read_gif_document(fixture("gif/damaged-block.gif").c_str(), &d),
            TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(tessel_read_targa_document(fixture("tga/damaged-cut.tga").c_str(), &d), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_read_tiff_document(fixture("tif/damaged-cut.tif").c_str(), &d), TESSEL_ERROR_IO);
  EXPECT_EQ(tessel_read_tiff_document(fixture("tif/damaged-zip.tif").c_str(), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(tessel_read_psd_document(fixture("psd/damaged-zip.psd").c_str(), &d), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(tessel_read_psd_document(fixture("psd/damaged-cut.psd").c_str(), &d), TESSEL_ERROR_IO);
  // The same pointer went through all seven calls without a Doc to hold a result, so it must still
  // be null after the last one.
  EXPECT_EQ(d, nullptr);
}

}  // namespace
