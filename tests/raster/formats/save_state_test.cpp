// File state around save, open and revert: the format table's modes and
// size limits, default save information, the EPS byte count, and the state
// changes the host makes.
#include <gtest/gtest.h>

#include "raster/formats/save_state.h"
#include "tests/raster/formats/format_test_support.h"

namespace {

using format_test::make_doc;

// Checks the state kept around saving, mostly by setting document fields by hand, making one call
// and reading the fields and outputs back. Formats are plain numbers, with 0 the native one, and
// the same numbers run through the format table, the default save information and the dispatch
// calls. SaveSteps carries one document through finishing, dispatch, about-to-save and saved-on in
// that order, so its later checks depend on what earlier steps left behind. Outputs are often
// preset to odd values, which shows whether a call wrote them or left them alone.
TEST(SaveState, FormatTableModesAndLimits) {
  // make_doc takes rows before columns, the reverse of the "720 x 576" label. This document sits
  // on the MacPaint limit and the next is one column over it.
  auto halftone = make_doc(576, 720, 1, 1, TESSEL_MODE_HALFTONE);
  auto wide_halftone = make_doc(576, 721, 1, 1, TESSEL_MODE_HALFTONE);
  auto grey = make_doc(10, 10, 8, 1, TESSEL_MODE_MONOCHROME);
  auto tall = make_doc(16384, 1, 8, 1, TESSEL_MODE_MONOCHROME);
  auto pixelpaint_tall = make_doc(1025, 1, 8, 1, TESSEL_MODE_MONOCHROME);
  auto cmyk = make_doc(2, 2, 8, 4, TESSEL_MODE_CMYK);
  auto rgb = make_doc(2, 2, 8, 3, TESSEL_MODE_RGB);
  struct Case {
    const char* what;
    const TesselImageDocument* doc;
    int format;
    int can;
  } cases[] = {
      {"MacPaint 720 x 576 halftone", halftone.get(), 4, 1},
      {"MacPaint 721 columns", wide_halftone.get(), 4, 0},
      {"MacPaint 8-bit", grey.get(), 4, 0},
      {"GIF 16384 rows", tall.get(), 2, 0},
      {"GIF grey", grey.get(), 2, 1},
      {"PixelPaint 1025 rows", pixelpaint_tall.get(), 8, 0},
      {"raw 8-bit CMYK", cmyk.get(), 9, 1},
      {"raw halftone", halftone.get(), 9, 0},
      {"Targa RGB", rgb.get(), 11, 1},
      {"Targa CMYK", cmyk.get(), 11, 0},
      {"TIFF CMYK", cmyk.get(), 13, 0},
      {"EPS CMYK", cmyk.get(), 3, 1},
      {"Scitex grey", grey.get(), 10, 1},
      {"native CMYK", cmyk.get(), 0, 1},
      {"format 14", grey.get(), 14, 0},
      {"format -1", grey.get(), -1, 0},
  };
  // The label is streamed into a failure, since the cases share one line and could not be told
  // apart otherwise.
  for (const Case& c : cases)
    EXPECT_EQ(tessel_image_document_historical_format_can_write(c.doc, c.format), c.can) << c.what;
  // Without a document even the native format answers 0.
  EXPECT_EQ(tessel_image_document_historical_format_can_write(nullptr, 0), 0);
}

// One info is reused throughout, so each call must overwrite what the last one left. Format 6 is
// kept in the resource fork alone.
TEST(SaveState, DefaultSaveInfo) {
  TesselSaveInfo info{};
  ASSERT_EQ(tessel_image_format_default_save_info(6, &info), TESSEL_OK);
  EXPECT_EQ(info.file_type, tessel_four_cc('S', 'C', 'R', 'N'));
  EXPECT_EQ(info.data_fork, 0);
  EXPECT_EQ(info.resource_fork, 1);
  ASSERT_EQ(tessel_image_format_default_save_info(4, &info), TESSEL_OK);
  EXPECT_EQ(info.file_creator, tessel_four_cc('M', 'P', 'N', 'T'));
  // Set to 1 so that the reset is visible. Format 14 is an error, yet info is still filled with a
  // fallback: an unknown type, the native creator and no data fork.
  info.data_fork = 1;
  EXPECT_EQ(tessel_image_format_default_save_info(14, &info), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(info.file_type, tessel_four_cc('?', '?', '?', '?'));
  EXPECT_EQ(info.file_creator, TESSEL_FILE_TYPE_NATIVE);
  EXPECT_EQ(info.data_fork, 0);
  // Set again for the opposite check: -1 fails without writing to info, so a caller cannot count
  // on the fallback after every error.
  info.data_fork = 1;
  EXPECT_EQ(tessel_image_format_default_save_info(-1, &info), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(info.data_fork, 1);  // untouched for -1
  EXPECT_EQ(tessel_image_format_default_save_info(2, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
}

// With the second argument 1, RGB takes 4 x 10 x 10 = 400 bytes, one plane more than its three
// channels; with 0 the figure doubles to 800.
TEST(SaveState, EpsByteCount) {
  auto rgb = make_doc(10, 10, 8, 3, TESSEL_MODE_RGB);
  EXPECT_EQ(tessel_eps_document_data_fork_byte_count(rgb.get(), 0, 0), 800u);
  EXPECT_EQ(tessel_eps_document_data_fork_byte_count(rgb.get(), 1, 0), 400u);
  auto halftone = make_doc(10, 16, 1, 1, TESSEL_MODE_HALFTONE);
  // A row of 16 one-bit pixels is 2 bytes, so 10 rows make 20 and doubling gives 40. No extra
  // plane is counted here.
  EXPECT_EQ(tessel_eps_document_data_fork_byte_count(halftone.get(), 0, 0), 40u);
  auto cmyk = make_doc(2, 3, 8, 4, TESSEL_MODE_CMYK);
  // Four channels and one more plane: 5 x 2 x 3 = 30. Setting the last argument turns the same
  // document's answer into 0.
  EXPECT_EQ(tessel_eps_document_data_fork_byte_count(cmyk.get(), 1, 0), 30u);
  EXPECT_EQ(tessel_eps_document_data_fork_byte_count(cmyk.get(), 1, 1), 0u);
  // HSL cannot be written as EPS, and the byte count says so with 0 instead of an error code.
  auto hsl = make_doc(2, 3, 8, 3, TESSEL_MODE_HSL);
  EXPECT_EQ(tessel_eps_document_data_fork_byte_count(hsl.get(), 1, 0), 0u);
  EXPECT_EQ(tessel_eps_document_can_write(hsl.get()), 0);
  EXPECT_EQ(tessel_eps_document_can_write(cmyk.get()), 1);
}

// Finishing turns the three pending changes into a dirty document and clears their count.
TEST(SaveState, SaveSteps) {
  auto d = make_doc(3, 4, 8, 1, TESSEL_MODE_MONOCHROME);
  d->pending_change_count = 3;
  ASSERT_EQ(tessel_image_document_finish_save_state(d.get()), TESSEL_OK);
  EXPECT_EQ(d->dirty, 1);
  EXPECT_EQ(d->pending_change_count, 0);

  d->file_format = 2;
  d->foreign_file = 1;
  // Neither -9 is a possible result below, so a call that forgot an output would show.
  int32_t format = -9, value = -9;
  // With both flags set the document's own format 2 and the second value, 20, come out. With both
  // clear, the native format 0 and the first value, 10.
  ASSERT_EQ(tessel_image_document_prepare_save_dispatch_state(d.get(), 1, 1, 10, 20, &format, &value), TESSEL_OK);
  EXPECT_EQ(format, 2);
  EXPECT_EQ(value, 20);
  ASSERT_EQ(tessel_image_document_prepare_save_dispatch_state(d.get(), 0, 0, 10, 20, &format, &value), TESSEL_OK);
  EXPECT_EQ(format, 0);
  EXPECT_EQ(value, 10);
  // A format that cannot hold the document falls back to the native one.
  auto rgb = make_doc(2, 2, 8, 3, TESSEL_MODE_RGB);
  // Format 2 is GIF, which cannot hold three channels. The call still succeeds and only the format
  // changes.
  rgb->file_format = 2;
  ASSERT_EQ(tessel_image_document_prepare_save_dispatch_historical_state(rgb.get(), 0, 1, 2, &format, &value),
            TESSEL_OK);
  EXPECT_EQ(format, 0);
  // A number outside the table is not a case for falling back: the plain dispatch call refuses it.
  rgb->file_format = 14;
  EXPECT_EQ(tessel_image_document_prepare_save_dispatch_state(rgb.get(), 1, 0, 1, 2, &format, &value),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_prepare_save_dispatch_state(d.get(), 1, 0, 1, 2, nullptr, &value),
            TESSEL_ERROR_INVALID_ARGUMENT);

  // About to save drops the revert snapshot and takes the forks.
  ASSERT_EQ(tessel_vmarray_create(3, 4, 1, &d->magic_channel_arrays[0]), TESSEL_OK);
  // A stale value, so that the 3 below can only have come from the document's own row count.
  d->saved_rows = 99;
  TesselSaveInfo info{};
  ASSERT_EQ(tessel_image_format_default_save_info(2, &info), TESSEL_OK);
  ASSERT_EQ(tessel_image_document_about_to_save_state(d.get(), &info, 0), TESSEL_OK);
  EXPECT_EQ(d->magic_channel_arrays[0], nullptr);
  EXPECT_EQ(d->saved_rows, 3);
  EXPECT_EQ(d->save_resource_fork, 0);
  EXPECT_EQ(d->save_data_fork, 1);
  // The same info as before, which has no resource fork; the last argument alone turns that fork
  // on.
  ASSERT_EQ(tessel_image_document_about_to_save_state(d.get(), &info, 1), TESSEL_OK);
  EXPECT_EQ(d->save_resource_fork, 1);

  // The document entered this step dirty, foreign and in format 2. It leaves clean and native.
  ASSERT_EQ(tessel_image_document_saved_on_state(d.get()), TESSEL_OK);
  EXPECT_EQ(d->dirty, 0);
  EXPECT_EQ(d->foreign_file, 0);
  EXPECT_EQ(d->file_format, 0);
  EXPECT_EQ(d->file_type, TESSEL_FILE_TYPE_NATIVE);

  // The counts are added to, not replaced: data 1 + 10 = 11, resource 2 + 30 = 32. The 20 is left
  // out because the middle flag is 0.
  uint64_t data = 1, resource = 2;
  ASSERT_EQ(tessel_image_document_add_save_disk_space_bytes(1, 0, 1, 10, 20, 30, &data, &resource), TESSEL_OK);
  EXPECT_EQ(data, 11u);
  EXPECT_EQ(resource, 32u);
  // Adding the largest 64-bit value to 11 would wrap round. The call refuses and data keeps its
  // 11.
  EXPECT_EQ(tessel_image_document_add_save_disk_space_bytes(1, 0, 0, ~uint64_t{0}, 0, 0, &data, &resource),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(data, 11u);
  int32_t rows = 0, cols = 0;
  ASSERT_EQ(tessel_image_document_get_save_file_info(d.get(), &rows, &cols), TESSEL_OK);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 4);
  EXPECT_EQ(tessel_image_document_save_again_state(nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
}

// The matcher is a callback that sees the document list and stores an index. While it runs, a
// foreign document is shown as a native one, and its flag must be restored afterwards.
TEST(SaveState, AlreadyOpenMatching) {
  auto native = make_doc(1, 1, 8, 1, TESSEL_MODE_MONOCHROME);
  auto foreign = make_doc(1, 1, 8, 1, TESSEL_MODE_MONOCHROME);
  auto third = make_doc(1, 1, 8, 1, TESSEL_MODE_MONOCHROME);
  native->native_file = 1;
  foreign->foreign_file = 1;
  TesselImageDocument* docs[] = {native.get(), foreign.get(), third.get()};
  // Carries data both ways through the callback's user pointer: store is the index to report, and
  // the other member records what the callback saw, with -1 meaning it never ran.
  struct Seen {
    int foreign_native_during;
    int32_t store;
  } seen{-1, 1};
  // The lambda captures nothing and gets its state through user, so it can convert to a plain
  // function pointer.
  auto match = [](TesselImageDocument* const* documents, int32_t, int32_t* index, const void*, int32_t*, const void*,
                  const void*, void* user) -> int {
    auto* s = static_cast<Seen*>(user);
    s->foreign_native_during = documents[1]->native_file;
    *index = s->store;
    return 0;
  };
  int32_t out = -7;
  ASSERT_EQ(tessel_image_documents_already_open_state(docs, 3, match, nullptr, &out, nullptr, nullptr, &seen),
            TESSEL_OK);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(seen.foreign_native_during, 1);  // counted as having a file while matching
  EXPECT_EQ(foreign->native_file, 0);        // and marked foreign again after
  // Only indices 0 to 2 exist, so a callback that reports 5 is turned into an error even though it
  // returned 0.
  seen.store = 5;
  EXPECT_EQ(tessel_image_documents_already_open_state(docs, 3, match, nullptr, &out, nullptr, nullptr, &seen),
            TESSEL_ERROR_INVALID_ARGUMENT);
  // A callback's own failure code comes back unchanged. This one ignores user, so null will do.
  auto failing = [](TesselImageDocument* const*, int32_t, int32_t*, const void*, int32_t*, const void*, const void*,
                    void*) -> int { return -4; };
  EXPECT_EQ(tessel_image_documents_already_open_state(docs, 3, failing, nullptr, &out, nullptr, nullptr, nullptr), -4);
  // match reads documents[1], which is null here, so the list must be refused before the callback
  // is called.
  TesselImageDocument* with_null[] = {native.get(), nullptr};
  EXPECT_EQ(tessel_image_documents_already_open_state(with_null, 2, match, nullptr, &out, nullptr, nullptr, &seen),
            TESSEL_ERROR_INVALID_ARGUMENT);
}

// Preparing hands out the document's format, 11, and resets the state for reading it again: the
// revert flag is cleared, the document counts as having a file, and both forks are switched on.
TEST(SaveState, Revert) {
  auto d = make_doc(1, 1, 8, 1, TESSEL_MODE_MONOCHROME);
  d->revert_flag = 1;
  d->file_format = 11;
  d->save_data_fork = 0;
  int32_t format = 0;
  ASSERT_EQ(tessel_image_document_my_revert_prepare_state(d.get(), &format), TESSEL_OK);
  EXPECT_EQ(format, 11);
  EXPECT_EQ(d->revert_flag, 0);
  EXPECT_EQ(d->native_file, 1);
  EXPECT_EQ(d->save_data_fork, 1);
  EXPECT_EQ(d->save_resource_fork, 1);
  // Raised again because preparing already cleared it; otherwise the check on finishing would
  // prove nothing.
  d->revert_flag = 1;
  ASSERT_EQ(tessel_image_document_my_revert_finish_state(d.get()), TESSEL_OK);
  EXPECT_EQ(d->revert_flag, 0);
  EXPECT_EQ(tessel_image_document_my_revert_prepare_state(d.get(), nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
}

}  // namespace
