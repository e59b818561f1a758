// Channel pixels as packed bytes, the revert snapshot and its preflight,
// split and merge, and the ruler origin command.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/document/channels.h"
#include "raster/formats/save_state.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace channel_checks {

using raster_test::at;
using sel_test::make_doc;
using sel_test::pattern;

TEST(RasterChannelData, PackedBytesInAndOut) {
  auto doc = make_doc(3, 7, 2, TESSEL_MODE_MULTICHANNEL);
  std::vector<std::uint8_t> bytes(21);
  // Bytes are packed row by row without padding, 3 * 7 = 21 in all, so row 1, column 3 is entry
  // 10.
  ASSERT_EQ(tessel_image_document_copy_channel_data(doc.get(), 1, bytes.data(), bytes.size()), TESSEL_OK);
  EXPECT_EQ(bytes[7 + 3], pattern(1, 1, 3));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(tessel_image_document_set_channel_data(doc.get(), 0, bytes.data(), bytes.size()), TESSEL_OK);
  EXPECT_EQ(at(doc->channel_arrays[0], 2, 6), 20);
  const auto before = raster_test::snapshot(doc.get());
  // The buffer is one byte short here. The next two calls fail on the channel instead: 2 is past
  // the end, and -1 is not accepted for plain channel data.
  EXPECT_EQ(tessel_image_document_set_channel_data(doc.get(), 0, bytes.data(), 20), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_set_channel_data(doc.get(), 2, bytes.data(), 21), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_set_channel_data(doc.get(), -1, bytes.data(), 21), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(before == raster_test::snapshot(doc.get()));
}

TEST(RasterRevertSnapshot, PreflightVerdicts) {
  // require asks for the document to have changes, and channel -1 means no particular channel. The
  // last two numbers are the verdict and the older error code that it maps to.
  struct Case {
    const char* what;
    bool file, dirty, snapshot;
    int require, channel;
    std::int32_t mode_change, size_change;
    int verdict, historical;
  };
  // Verdict 0 means reload the file and 1 means use the snapshot; both map to error 0, and the
  // rest are refusals. Channel numbers are checked against the three saved planes: 2 is the last
  // one, so 3 is refused.
  const Case cases[] = {
      {"never saved", false, true, false, 1, -1, 0, 0, 3, -25340},
      {"unchanged, changes required", true, false, false, 1, -1, 0, 0, 2, -25350},
      {"unchanged, reload", true, false, false, 0, -1, 0, 0, 0, 0},
      {"unchanged, snapshot", true, false, true, 0, -1, 0, 0, 1, 0},
      {"changed with snapshot", true, true, true, 1, -1, 0, 0, 1, 0},
      {"mode converted", true, true, true, 1, -1, 1, 0, 4, -25360},
      {"resized", true, true, true, 1, -1, 0, 1, 5, -25370},
      {"channel past the saved ones", true, true, true, 1, 3, 0, 0, 6, -25380},
      {"channel in the saved ones", true, true, false, 1, 2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto doc = make_doc(2, 3, 3, TESSEL_MODE_RGB);
    // This must come before the saved mode and rows are altered below, since it sets them back to
    // the current ones.
    tessel_image_document_clear_magic_data(doc.get());  // saved geometry = current
    if (c.snapshot) {
      // Six bytes fill one 2 by 3 plane. Setting channel 0 alone is enough here for the snapshot
      // to count.
      std::vector<std::uint8_t> bytes(6, 9);
      ASSERT_EQ(tessel_image_document_set_magic_channel_data(doc.get(), 0, bytes.data(), bytes.size()), TESSEL_OK);
    }
    doc->native_file = c.file;
    doc->dirty = c.dirty;
    if (c.mode_change) doc->saved_mode = TESSEL_MODE_CMYK;
    if (c.size_change) doc->saved_rows = 5;
    TesselRevertPreflight p;
    ASSERT_EQ(tessel_image_document_preflight_magic_data(doc.get(), c.channel, c.require, &p), TESSEL_OK) << c.what;
    EXPECT_EQ(p.verdict, c.verdict) << c.what;
    EXPECT_EQ(tessel_image_document_magic_data_preflight_historical_error(p.verdict), c.historical) << c.what;
    // At most one of the two flags is set, and a refusal sets neither.
    EXPECT_EQ(p.needs_reload, c.verdict == 0) << c.what;
    EXPECT_EQ(p.use_snapshot, c.verdict == 1) << c.what;
    // The struct is not initialised by the test, so the call itself must clear the reserved
    // fields.
    EXPECT_EQ(p.reserved[0] + p.reserved[1] + p.reserved[2], 0);
  }
  TesselRevertPreflight p;
  auto doc = make_doc(2, 3, 1);
  // Channel -1 is accepted in the table above, but -2 is not.
  EXPECT_EQ(tessel_image_document_preflight_magic_data(doc.get(), -2, 0, &p), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_preflight_magic_data(nullptr, 0, 0, &p), TESSEL_ERROR_INVALID_ARGUMENT);

  auto reloaded = make_doc(2, 3, 1);
  tessel_image_document_clear_magic_data(doc.get());
  // The reloaded document is compared with the saved size: 2 by 3 matches, while 2 by 4 gives an
  // error code of its own.
  EXPECT_EQ(tessel_image_document_magic_data_reload_historical_error(doc.get(), reloaded.get()), 0);
  auto other = make_doc(2, 4, 1);
  EXPECT_EQ(tessel_image_document_magic_data_reload_historical_error(doc.get(), other.get()), -25390);
}

TEST(RasterRevertSnapshot, SetCopyCaptureAndClear) {
  auto doc = make_doc(2, 5, 2, TESSEL_MODE_MULTICHANNEL);
  std::vector<std::uint8_t> bytes(10);
  for (int i = 0; i < 10; ++i) bytes[i] = static_cast<std::uint8_t>(100 + i);
  // The second plane is set first to show that it does not count as a snapshot by itself.
  ASSERT_EQ(tessel_image_document_set_magic_channel_data(doc.get(), 1, bytes.data(), 10), TESSEL_OK);
  EXPECT_FALSE(tessel_image_document_has_magic_data(doc.get()));  // plane 0 is missing
  ASSERT_EQ(tessel_image_document_set_magic_channel_data(doc.get(), 0, bytes.data(), 10), TESSEL_OK);
  EXPECT_TRUE(tessel_image_document_magic_data_matches_current(doc.get()));
  std::vector<std::uint8_t> back(10);
  ASSERT_EQ(tessel_image_document_copy_magic_channel_data(doc.get(), 1, back.data(), 10), TESSEL_OK);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(tessel_image_document_copy_magic_channel_data(doc.get(), 2, back.data(), 10), TESSEL_ERROR_INVALID_ARGUMENT);
  // The buffer must cover the whole plane, 2 * 5 = 10 bytes.
  EXPECT_EQ(tessel_image_document_set_magic_channel_data(doc.get(), 0, bytes.data(), 9), TESSEL_ERROR_INVALID_ARGUMENT);

  // Capture refuses to overwrite a snapshot, then takes the planes of a read file.
  auto file = make_doc(2, 5, 2, TESSEL_MODE_MULTICHANNEL);
  EXPECT_EQ(tessel_image_document_capture_magic_data_from_document(doc.get(), file.get()), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_image_document_clear_magic_data(doc.get());
  EXPECT_FALSE(tessel_image_document_has_magic_data(doc.get()));
  // The pointer is noted beforehand to show that capture moves the plane instead of copying it:
  // the document ends up with the same array, and the file's slot becomes null.
  TesselVMArray* plane0 = file->channel_arrays[0];
  ASSERT_EQ(tessel_image_document_capture_magic_data_from_document(doc.get(), file.get()), TESSEL_OK);
  EXPECT_EQ(doc->magic_channel_arrays[0], plane0);
  EXPECT_EQ(file->channel_arrays[0], nullptr);
  auto wrong = make_doc(3, 5, 2, TESSEL_MODE_MULTICHANNEL);
  // The snapshot is cleared first so that the different height is the only cause of the refusal.
  // The refused document must keep its planes.
  tessel_image_document_clear_magic_data(doc.get());
  EXPECT_EQ(tessel_image_document_capture_magic_data_from_document(doc.get(), wrong.get()),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_NE(wrong->channel_arrays[0], nullptr);
}

TEST(RasterSplitMerge, SplitKeepsTheInkAndMergesRefuse) {
  auto cmyk = make_doc(3, 4, 6, TESSEL_MODE_CMYK);
  // Each slot gets its own angle, so the result shows which one was taken. Ink channels use the
  // slot after their own number, so channel 0 takes slot 1. Channel 5 is beyond the four inks and
  // takes slot 4. The chosen settings land in slot 0 of the split document.
  for (int ink = 0; ink < 5; ++ink) cmyk->style.screens[ink].angle = 1000 + ink;
  cmyk->style.transfers[4].points[2] = 55;
  cmyk->native_file = 1;
  cmyk->pending_change_count = 3;
  TesselImageDocument* split = nullptr;
  ASSERT_EQ(tessel_image_document_split_channel_document(cmyk.get(), 5, &split), TESSEL_OK);
  raster_test::DocGuard g(split);
  EXPECT_EQ(split->mode, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(split->style.screens[0].angle, 1004);  // black
  EXPECT_EQ(split->style.transfers[0].points[2], 55);
  EXPECT_EQ(split->native_file, 1);
  EXPECT_EQ(split->pending_change_count, 3);
  EXPECT_TRUE(split->dirty);
  EXPECT_EQ(at(split->channel_arrays[0], 2, 3), pattern(5, 2, 3));
  TesselImageDocument* cyan = nullptr;
  ASSERT_EQ(tessel_image_document_split_channel_document(cmyk.get(), 0, &cyan), TESSEL_OK);
  EXPECT_EQ(cyan->style.screens[0].angle, 1001);
  tessel_image_document_free(cyan);
  auto single = make_doc(2, 2, 1);
  TesselImageDocument* none = reinterpret_cast<TesselImageDocument*>(1);
  // A document with a single channel cannot be split.
  EXPECT_EQ(tessel_image_document_split_channel_document(single.get(), 0, &none), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(none, nullptr);

  auto a = make_doc(3, 4, 1), b = make_doc(3, 4, 1), c = make_doc(3, 4, 1);
  const TesselImageDocument* three[3] = {a.get(), b.get(), c.get()};
  TesselImageDocument* merged = nullptr;
  // Three documents are too few for CMYK, and the next call fails because one document is given
  // twice.
  EXPECT_EQ(tessel_image_document_merge_channel_documents(three, 3, TESSEL_MODE_CMYK, &merged),
            TESSEL_ERROR_INVALID_ARGUMENT);
  const TesselImageDocument* twice[3] = {a.get(), b.get(), a.get()};
  EXPECT_EQ(tessel_image_document_merge_channel_documents(twice, 3, TESSEL_MODE_RGB, &merged),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(merged, nullptr);
  // Marking only the second document shows that the merged planes follow the order of the array.
  tessel_vmarray_set_u8(b->channel_arrays[0], 77);
  ASSERT_EQ(tessel_image_document_merge_channel_documents(three, 3, TESSEL_MODE_RGB, &merged), TESSEL_OK);
  raster_test::DocGuard m(merged);
  EXPECT_EQ(merged->channels, 3);
  EXPECT_EQ(at(merged->channel_arrays[1], 1, 1), 77);
  EXPECT_TRUE(merged->dirty);
}

TEST(RasterRulerOrigin, CommandDoesNotDirty) {
  auto doc = make_doc(2, 2, 1);
  // The flag must stay 0 through perform, undo and redo, so it is cleared once here and checked at
  // the end.
  doc->dirty = 0;
  TesselRulerCommand* cmd = nullptr;
  ASSERT_EQ(tessel_image_document_perform_ruler_origin_command(doc.get(), tessel_point_make(5, 6), &cmd), TESSEL_OK);
  EXPECT_EQ(doc->ruler_origin, tessel_point_make(5, 6));
  ASSERT_EQ(tessel_ruler_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(doc->ruler_origin, tessel_point_make(0, 0));
  ASSERT_EQ(tessel_ruler_command_redo(cmd), TESSEL_OK);
  EXPECT_EQ(doc->ruler_origin, tessel_point_make(5, 6));
  EXPECT_EQ(doc->dirty, 0);
  tessel_ruler_command_free(cmd);
}

}  // namespace channel_checks
