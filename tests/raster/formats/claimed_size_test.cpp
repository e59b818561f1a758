// Files whose headers claim more pixels than the read cap are refused before
// anything is allocated for them, by every reader, with the size in the
// reason; the cap can be raised (and, here, lowered to show it on small files).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "raster/document/image_document.h"
#include "raster/formats/dispatch.h"
#include "raster/formats/format_support.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

namespace fs = std::filesystem;
using format_test::Doc;

// Restores the default cap when a test ends, whatever it set.
struct ReadCapGuard {
  // Zero selects the default cap. The cap outlives the test body, and a failed ASSERT returns
  // early, so only a destructor is sure to undo a lowered cap before later tests read files.
  ~ReadCapGuard() { tessel_set_max_read_pixels(0); }
};

TEST(ClaimedSize, HostileHeadersAreRefusedWithTheirSize) {
  struct Case {
    const char* file;
    const char* claim;
  };
  const Case cases[] = {
      {"gif-screen-30000.gif", "30000 x 30000 pixels (900000000), above the cap of 268435456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The refusal text persists between calls; clearing it means a match below can only come from
    // this read.
    tessel_clear_read_refusal();
    const fs::path path = tavelle::test::data_path(std::string("raster/formats/crash/") + c.file);
    ASSERT_TRUE(fs::exists(path));
    TesselImageDocument* d = nullptr;
    EXPECT_EQ(tessel_read_document_from_file(path.c_str(), nullptr, &d), TESSEL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(d, nullptr);
    // A substring match, so the reason may carry other words around the size. Here 30000 * 30000 =
    // 900000000 exceeds 268435456.
    EXPECT_NE(std::string(tessel_read_refusal()).find(c.claim), std::string::npos) << tessel_read_refusal();
  }
}

TEST(ClaimedSize, EveryReaderHonoursTheCap) {
  ReadCapGuard guard;
  struct Case {
    const char* extension;
    int32_t channels;
    int32_t depth;
    int32_t mode;
    // The defaults match the 6-row, 9-column document made below. The .px01 row overrides them
    // because its file claims 576 x 720 even for that small document.
    int32_t cols = 9;  // what the written file claims
    int32_t rows = 6;
  };
  const Case cases[] = {
      {".gif", 1, 8, TESSEL_MODE_INDEXED},      {".iff", 1, 8, TESSEL_MODE_INDEXED},
      {".eps", 3, 8, TESSEL_MODE_RGB},          {".tif", 3, 8, TESSEL_MODE_RGB},
      {".tga", 3, 8, TESSEL_MODE_RGB},          {".pict", 3, 8, TESSEL_MODE_RGB},
      {".pxr", 3, 8, TESSEL_MODE_RGB},          {".px01", 1, 8, TESSEL_MODE_INDEXED, 576, 720},
      {".ct", 1, 8, TESSEL_MODE_MONOCHROME},    {".scan", 1, 1, TESSEL_MODE_HALFTONE},
      {".tessel", 3, 8, TESSEL_MODE_RGB},
  };
  const tavelle::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    Doc doc = format_test::make_doc(6, 9, c.depth, c.channels, c.mode);
    const fs::path path = dir.path() / (std::string("small") + c.extension);
    // Only .tessel names its kind outright, for the write and the read alike; -1 leaves the choice
    // to the dispatch.
    const int32_t kind = std::string(c.extension) == ".tessel" ? TESSEL_FILE_KIND_INTERNAL : -1;
    ASSERT_EQ(tessel_write_document_to_file(path.c_str(), doc.get(), kind), TESSEL_OK);
    TesselReadOptions options{kind, 0, 0, 0, 0, 0, 0};
    // Both factors are widened first so that the product is computed in 64 bits.
    const uint64_t claimed = static_cast<uint64_t>(c.cols) * static_cast<uint64_t>(c.rows);
    // One pixel short of the claim: 9 x 6 is 54, so the cap is 53 and the read must be refused.
    tessel_set_max_read_pixels(claimed - 1);
    tessel_clear_read_refusal();
    TesselImageDocument* d = nullptr;
    EXPECT_EQ(tessel_read_document_from_file(path.c_str(), &options, &d), TESSEL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(d, nullptr);
    const std::string claim = std::to_string(c.cols) + " x " + std::to_string(c.rows) + " pixels (" +
                              std::to_string(claimed) + "), above the cap of " + std::to_string(claimed - 1);
    EXPECT_NE(std::string(tessel_read_refusal()).find(claim), std::string::npos) << tessel_read_refusal();
    // The cap is inclusive: at exactly 54 the same file with the same options must load, which
    // shows that the size alone caused the refusal.
    tessel_set_max_read_pixels(claimed);
    ASSERT_EQ(tessel_read_document_from_file(path.c_str(), &options, &d), TESSEL_OK);
    // Takes ownership before the checks so that the document is released in every round.
    Doc read(d);
    EXPECT_EQ(d->rows, c.rows);
    EXPECT_EQ(d->cols, c.cols);
  }
  // Done by hand although the guard will repeat it, because the next line checks that zero really
  // brings the default back.
  tessel_set_max_read_pixels(0);
  EXPECT_EQ(tessel_max_read_pixels(), TESSEL_DEFAULT_MAX_READ_PIXELS);
}

}  // namespace
