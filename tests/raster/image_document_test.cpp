// The image document record: defaults, creation limits, interleaves, clone,
// release, and the print, style, spot and miscellaneous-resource blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "tests/raster/raster_test_support.h"

namespace {

using raster_test::plane_bytes;
using raster_test::random_plane;
using raster_test::snapshot;

using raster_test::pt;

using raster_test::DocGuard;

// Reads nearly every field a caller relies on straight after creation, using the smallest legal
// document. A change to any default in the create function should fail here first, before clone or
// release tests hide it behind other data.
TEST(RasterImageDocument, OneByOneDefaults) {
  DocGuard g;
  ASSERT_EQ(tessel_image_document_create(1, 1, 8, 1, TESSEL_MODE_MONOCHROME, &g.d), TESSEL_OK);
  const TesselImageDocument& d = *g.d;
  // Every one of the three tables starts as an identity ramp, so entry i is the grey (i, i, i) and
  // a fresh indexed document shows index values as grey levels.
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) ASSERT_EQ(d.color_table[c][i], i);
  }
  EXPECT_EQ(d.style.resolution, 0x00480000u);
  EXPECT_EQ(d.style.resolution_unit, 1);
  EXPECT_EQ(d.style.style_reserved, 140);
  EXPECT_EQ(d.style.style_unit, 3);
  EXPECT_EQ(d.style.screens[0].frequency, 0x00350000);
  EXPECT_EQ(d.style.screens[2].angle, 0x00A19999);
  EXPECT_EQ(d.style.screens[3].frequency, 0x00320000);
  EXPECT_EQ(d.style.transfers[4].points[3], 55);
  // The code is packed with the first character in the highest byte: '8' is 0x38, 'D' is 0x44 and
  // 'O' is 0x4F, which gives the 0x38444F44 checked next. The literal pins the byte order
  // independently of the helper.
  EXPECT_EQ(d.file_type, tessel_four_cc('8', 'D', 'O', 'D'));
  EXPECT_EQ(d.file_type, 0x38444F44u);
  EXPECT_EQ(d.file_creator, d.file_type);
  EXPECT_EQ(d.save_data_fork, 1);
  EXPECT_EQ(d.save_resource_fork, 1);
  // The saved geometry starts equal to the creation arguments. Release later brings saved_rows
  // back in line with the current rows, as ReleaseEmptiesAnEmbeddedRecord checks.
  EXPECT_EQ(d.saved_rows, 1);
  EXPECT_EQ(d.saved_cols, 1);
  EXPECT_EQ(d.saved_channels, 1);
  EXPECT_EQ(d.saved_mode, 1);
  EXPECT_EQ(d.dirty, 0);
  EXPECT_EQ(d.paste_controls.opacity, 100);
  EXPECT_EQ(d.paste_controls.matte, -1);
  EXPECT_EQ(d.paste_controls.float_high[2], 255);
  EXPECT_EQ(d.float_source_channel, 0);
  // Planes are allocated just for the requested channels, and a slot past the channel count stays
  // null.
  ASSERT_NE(d.channel_arrays[0], nullptr);
  EXPECT_EQ(d.channel_arrays[1], nullptr);
  EXPECT_EQ(tessel_image_document_has_selection(&d), 0);
}

// Pairs refused values with accepted ones on the other side of the same limit, and also fixes what
// happens to the caller's pointer on refusal, which depends on how early the check runs.
TEST(RasterImageDocument, CreationLimits) {
  struct Case {
    std::int32_t rows, cols, depth, channels, mode;
    TesselError code;
    bool out_untouched;  // the cheap checks come before the out pointer is cleared
  };
  // The last three rows are the accepted neighbours of refused ones. At 8 bits, 30720 columns pass
  // and 30721 fail; at 1 bit, 32767 pass and 32768 fail; depth 4 passes as indexed but not as
  // monochrome. A 1-bit document with two channels is refused too.
  const Case cases[] = {
      {5, 5, 8, 17, TESSEL_MODE_RGB, TESSEL_ERROR_INVALID_ARGUMENT, true},
      {5, 5, 8, 0, TESSEL_MODE_RGB, TESSEL_ERROR_INVALID_ARGUMENT, true},
      {0, 5, 8, 1, TESSEL_MODE_MONOCHROME, TESSEL_ERROR_INVALID_ARGUMENT, true},
      {5, 5, 8, 1, 8, TESSEL_ERROR_INVALID_ARGUMENT, true},
      {5, 5, 1, 2, TESSEL_MODE_HALFTONE, TESSEL_ERROR_INVALID_ARGUMENT, false},
      {5, 5, 4, 1, TESSEL_MODE_MONOCHROME, TESSEL_ERROR_INVALID_ARGUMENT, false},
      {5, 30721, 8, 1, TESSEL_MODE_MONOCHROME, TESSEL_ERROR_INVALID_ARGUMENT, false},
      {5, 32767, 8, 1, TESSEL_MODE_MONOCHROME, TESSEL_ERROR_INVALID_ARGUMENT, false},
      {5, 32768, 1, 1, TESSEL_MODE_HALFTONE, TESSEL_ERROR_INVALID_ARGUMENT, false},
      {3, 32767, 1, 1, TESSEL_MODE_HALFTONE, TESSEL_OK, false},
      {3, 30720, 8, 1, TESSEL_MODE_MONOCHROME, TESSEL_OK, false},
      {3, 9, 4, 1, TESSEL_MODE_INDEXED, TESSEL_OK, false},
  };
  for (const Case& c : cases) {
    // A non-null marker that is compared and not dereferenced. Starting from null would make an
    // untouched pointer look the same as a cleared one.
    TesselImageDocument* sentinel = reinterpret_cast<TesselImageDocument*>(0x10);
    TesselImageDocument* d = sentinel;
    EXPECT_EQ(tessel_image_document_create(c.rows, c.cols, c.depth, c.channels, c.mode, &d), c.code)
        << c.rows << "x" << c.cols << " depth " << c.depth << " channels " << c.channels;
    if (c.code == TESSEL_OK) {
      ASSERT_NE(d, nullptr);
      tessel_image_document_free(d);
    } else {
      // An early refusal leaves the marker in place, so a caller that frees the pointer after an
      // error must have set it to null beforehand.
      EXPECT_EQ(d, c.out_untouched ? sentinel : nullptr);
    }
  }
  // With no place to return the document, creation is refused as an argument error.
  EXPECT_EQ(tessel_image_document_create(1, 1, 8, 1, 1, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
}

// Checks the two values that describe how each plane is laid out: the row stride, derived from
// width and depth, and the interleave, derived from mode and channel position.
TEST(RasterImageDocument, PlaneGeometryAndInterleaves) {
  struct Case {
    std::int32_t cols, depth, channels, mode;
    std::int32_t row_bytes;
    std::vector<std::int32_t> interleaves;
  };
  // One-bit rows are padded to whole 16-bit words: 17 pixels need two words, so 4 bytes, while 16
  // pixels fit in 2 bytes. Interleave counts down over the colour channels of the mode: RGB with
  // five channels gives 3, 2, 1 and then 1 for each extra channel. Multichannel has no colour
  // group, so it is 1 throughout.
  const Case cases[] = {
      {17, 1, 1, TESSEL_MODE_HALFTONE, 4, {1}},
      {16, 1, 1, TESSEL_MODE_HALFTONE, 2, {1}},
      {100, 8, 5, TESSEL_MODE_RGB, 100, {3, 2, 1, 1, 1}},
      {10, 8, 4, TESSEL_MODE_CMYK, 10, {4, 3, 2, 1}},
      {10, 8, 3, TESSEL_MODE_HSB, 10, {3, 2, 1}},
      {10, 8, 3, TESSEL_MODE_MULTICHANNEL, 10, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    DocGuard g;
    ASSERT_EQ(tessel_image_document_create(3, c.cols, c.depth, c.channels, c.mode, &g.d), TESSEL_OK);
    std::vector<std::int32_t> got;
    for (int i = 0; i < c.channels; ++i) {
      EXPECT_EQ(g.d->channel_arrays[i]->rows, 3);
      EXPECT_EQ(g.d->channel_arrays[i]->row_bytes, c.row_bytes);
      got.push_back(g.d->channel_arrays[i]->interleave);
      // On these new documents the query must agree with the value stored in the plane.
      EXPECT_EQ(tessel_image_document_interleave(g.d, i), got.back());
    }
    EXPECT_EQ(got, c.interleaves);
  }
  // A null document reports 1, the same value as a plane outside any colour group.
  EXPECT_EQ(tessel_image_document_interleave(nullptr, 0), 1);
}

// The mode is derived from depth and channel count alone: 1 bit gives 0, and at 8 bits one channel
// gives 1, two give 7, and the tested counts from three up give 3. The record here is a bare stack
// value without planes, so the function must not need them.
TEST(RasterImageDocument, DefaultModeFromGeometry) {
  struct Case {
    std::int32_t depth, channels, mode;
  };
  const Case cases[] = {{1, 1, 0}, {8, 1, 1}, {8, 2, 7}, {8, 3, 3}, {8, 4, 3}, {8, 9, 3}};
  for (const Case& c : cases) {
    TesselImageDocument d{};
    d.depth = c.depth;
    d.channels = c.channels;
    // Mode 5 appears in none of the expected results, so a call that left the field alone would
    // fail in every row.
    d.mode = 5;
    tessel_image_document_default_mode(&d);
    EXPECT_EQ(d.mode, c.mode);
  }
  tessel_image_document_default_mode(nullptr);
}

// Fails the allocations inside creation one after another and expects a null document each time.
// With four CMYK planes the count is 1 + 4 x 2 = 9, so adding an allocation to the create path
// changes the number asserted at the end.
TEST(RasterImageDocument, CreationAllocationFailuresLeakNothing) {
  TesselImageDocument* d = nullptr;
  const int allocations = raster_test::for_each_allocation_failure(
      [&] {
        const TesselError code = tessel_image_document_create(4, 9, 8, 4, TESSEL_MODE_CMYK, &d);
        // Runs after success and failure alike. A failed creation leaves null, which free accepts,
        // and a successful one must be released so that the run itself leaks nothing.
        tessel_image_document_free(d);
        return code;
      },
      [&](int) { EXPECT_EQ(d, nullptr); });
  EXPECT_EQ(allocations, 9);  // the record and a record plus data per plane
}

// A document with every optional block, for clone and release.
TesselImageDocument* full_document() {
  TesselImageDocument* d = nullptr;
  if (tessel_image_document_create(6, 7, 8, 3, TESSEL_MODE_RGB, &d) != TESSEL_OK) return nullptr;
  for (int i = 0; i < 3; ++i) {
    // The plane made by creation has to be freed before its slot is overwritten, because the
    // document holds the pointer that would be lost.
    tessel_vmarray_free(d->channel_arrays[i]);
    // Interleaves 3, 2, 1 match what creation gives an RGB document, so the replacement planes
    // keep the layout rule.
    d->channel_arrays[i] = random_plane(6, 7, 20 + i, 3 - i);
  }
  d->color_table[1][5] = 99;
  // Points are row then column and the bottom right is exclusive, so (1, 1) to (4, 5) covers 3
  // rows by 4 columns, the size of the mask and the float planes below.
  d->selection_top_left = pt(1, 1);
  d->selection_bottom_right = pt(4, 5);
  d->selection_mask = random_plane(3, 4, 30);
  // One slot is filled and its neighbours stay null, so clone and release have to cope with gaps
  // in the array instead of stopping at the first null.
  d->magic_channel_arrays[2] = random_plane(6, 7, 31);
  d->float_mask = random_plane(3, 4, 32);
  d->float_planes[1] = random_plane(3, 4, 33);
  d->float_below_planes[1] = random_plane(3, 4, 34);
  d->float_alpha = random_plane(6, 7, 35);
  d->float_active = 1;
  // Any non-null pointer would do here. It lets the clone and release tests see that the field is
  // cleared.
  d->float_command_owner = d;
  d->dirty = 1;
  d->file_format = 4;
  d->paste_controls.opacity = 40;
  d->has_paste_controls = 1;
  d->style.resolution = 0x00960000u;
  // This array dies when the function returns, yet the tests read the bytes back later, so the
  // setters have to store their own copies.
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  tessel_image_document_set_print_info(d, bytes, 5);
  tessel_image_document_set_style_spot_data(d, 3, bytes, 4);
  tessel_image_document_add_misc_resource(d, tessel_four_cc('S', 'T', 'R', ' '), 128, bytes, 3);
  // A resource with null data and length 0 is legal, and it is included so that clone must carry
  // an empty entry as well as a filled one.
  tessel_image_document_add_misc_resource(d, tessel_four_cc('T', 'E', 'X', 'T'), -5, nullptr, 0);
  return d;
}

// Compares plane contents, scalar fields and variable blocks between source and clone. Both guards
// free their own document, so a pointer shared between the two would be released twice.
TEST(RasterImageDocument, CloneCopiesEverythingButTheCommandOwner) {
  DocGuard src(full_document());
  ASSERT_NE(src.d, nullptr);
  DocGuard clone;
  ASSERT_EQ(tessel_image_document_clone(src.d, &clone.d), TESSEL_OK);
  const TesselImageDocument& a = *src.d;
  const TesselImageDocument& b = *clone.d;
  EXPECT_EQ(b.color_table[1][5], 99);
  EXPECT_EQ(b.selection_bottom_right, pt(4, 5));
  EXPECT_EQ(b.float_active, 1);
  // The source points at itself here. The clone gets null, so it does not refer to an owner that
  // belongs to the source.
  EXPECT_EQ(b.float_command_owner, nullptr);
  EXPECT_EQ(b.dirty, 1);
  EXPECT_EQ(b.file_format, 4);
  EXPECT_EQ(b.paste_controls.opacity, 40);
  EXPECT_EQ(b.style.resolution, 0x00960000u);
  // The shape of a screen with spot data holds the negated byte count, so the 4 bytes set in slot
  // 3 read back as -4.
  EXPECT_EQ(b.style.screens[3].shape, -4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plane_bytes(b.channel_arrays[i]), plane_bytes(a.channel_arrays[i]));
    EXPECT_EQ(b.channel_arrays[i]->interleave, 3 - i);
  }
  EXPECT_EQ(plane_bytes(b.selection_mask), plane_bytes(a.selection_mask));
  // Equal bytes at different addresses show a deep copy.
  EXPECT_NE(b.selection_mask, a.selection_mask);
  EXPECT_EQ(plane_bytes(b.magic_channel_arrays[2]), plane_bytes(a.magic_channel_arrays[2]));
  EXPECT_EQ(b.magic_channel_arrays[1], nullptr);
  EXPECT_EQ(plane_bytes(b.float_planes[1]), plane_bytes(a.float_planes[1]));
  EXPECT_EQ(b.float_planes[0], nullptr);
  EXPECT_EQ(plane_bytes(b.float_alpha), plane_bytes(a.float_alpha));
  ASSERT_EQ(b.print_info_length, 5u);
  EXPECT_EQ(b.print_info[4], 5);
  ASSERT_EQ(b.misc_resource_count, 2u);
  EXPECT_EQ(b.misc_resources[0].id, 128);
  // The empty resource stays null in the clone, which keeps the rule that null data goes with
  // length 0.
  EXPECT_EQ(b.misc_resources[1].data, nullptr);
  EXPECT_EQ(b.spot_data_length[3], 4u);

  // A selection mask and no float: the clone's float planes are null.
  DocGuard plain;
  ASSERT_EQ(tessel_image_document_create(4, 4, 8, 1, TESSEL_MODE_MONOCHROME, &plain.d), TESSEL_OK);
  plain.d->selection_bottom_right = pt(2, 2);
  plain.d->selection_mask = random_plane(2, 2, 3);
  DocGuard plain_clone;
  ASSERT_EQ(tessel_image_document_clone(plain.d, &plain_clone.d), TESSEL_OK);
  EXPECT_EQ(plane_bytes(plain_clone.d->selection_mask), plane_bytes(plain.d->selection_mask));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(plain_clone.d->float_planes[i], nullptr);
}

// A clone that fails halfway must free what it had built, return null and leave the source byte
// for byte as it was. The second half covers sources that are refused before any result is
// returned.
TEST(RasterImageDocument, CloneFailuresLeaveTheSourceAndLeakNothing) {
  DocGuard src(full_document());
  // Taken once before the loop, because no run, failing or successful, may alter the source.
  const auto before = snapshot(src.d);
  TesselImageDocument* out = nullptr;
  raster_test::for_each_allocation_failure(
      [&] {
        const TesselError code = tessel_image_document_clone(src.d, &out);
        tessel_image_document_free(out);
        return code;
      },
      [&](int) {
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(snapshot(src.d) == before);
      });
  // The pointer is non-null before the refused calls, so the null check further down proves that
  // clone clears it.
  out = reinterpret_cast<TesselImageDocument*>(0x10);
  src.d->depth = 2;  // fails the validity rule
  EXPECT_EQ(tessel_image_document_clone(src.d, &out), TESSEL_ERROR_INVALID_ARGUMENT);
  // Depth is restored before the next checks, otherwise they could be refused for the bad depth
  // and prove nothing about their own argument.
  src.d->depth = 8;
  EXPECT_EQ(tessel_image_document_clone(src.d, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  // A print length without its block is refused.
  src.d->print_info_length = 9;
  // Keeps the only pointer to the block while the field is nulled. It must go back together with
  // its length of 5, or the guard would not free the block.
  std::uint8_t* kept = src.d->print_info;
  src.d->print_info = nullptr;
  EXPECT_EQ(tessel_image_document_clone(src.d, &out), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(out, nullptr);
  src.d->print_info = kept;
  src.d->print_info_length = 5;
}

// Release frees what the record owns but not the record itself, which suits a record stored inside
// another object. The record stays usable afterwards, and freeing it remains a separate step.
TEST(RasterImageDocument, ReleaseEmptiesAnEmbeddedRecord) {
  TesselImageDocument* d = full_document();
  ASSERT_NE(d, nullptr);
  d->rows = 6;
  // A value different from rows makes the reset visible: after release saved_rows must be 6 again,
  // the current row count.
  d->saved_rows = 99;
  tessel_image_document_release_owned_arrays(d);
  for (int i = 0; i < TESSEL_MAX_CHANNELS; ++i) {
    EXPECT_EQ(d->channel_arrays[i], nullptr);
    EXPECT_EQ(d->magic_channel_arrays[i], nullptr);
  }
  EXPECT_EQ(d->saved_rows, 6);
  EXPECT_EQ(d->selection_mask, nullptr);
  EXPECT_EQ(d->float_mask, nullptr);
  EXPECT_EQ(d->float_planes[1], nullptr);
  EXPECT_EQ(d->float_alpha, nullptr);
  EXPECT_EQ(d->float_command_owner, nullptr);
  EXPECT_EQ(d->has_paste_controls, 0);
  // Paste controls return to their creation default of 100 and are not zeroed; the document had
  // 40.
  EXPECT_EQ(d->paste_controls.opacity, 100);
  EXPECT_EQ(d->print_info, nullptr);
  EXPECT_EQ(d->print_info_length, 0u);
  EXPECT_EQ(d->misc_resource_count, 0u);
  EXPECT_EQ(d->spot_data[3], nullptr);
  // The shape is reset along with the spot block. Leaving -4 behind would describe 4 bytes that no
  // longer exist.
  EXPECT_EQ(d->style.screens[3].shape, 0);
  // Kept: selection rectangle, float flags, file state, style.
  EXPECT_EQ(d->selection_bottom_right, pt(4, 5));
  EXPECT_EQ(d->float_active, 1);
  EXPECT_EQ(d->file_format, 4);
  EXPECT_EQ(d->style.resolution, 0x00960000u);
  tessel_image_document_release_owned_arrays(d);  // twice is harmless
  tessel_image_document_release_owned_arrays(nullptr);
  tessel_image_document_free(d);
  tessel_image_document_free(nullptr);
}

// Covers copying of file state, the exchange of planes with a caller's array, and the rectangle
// queries, using two documents of the same geometry.
TEST(RasterImageDocument, FileStateSwapAndGeometryQueries) {
  DocGuard a, b;
  ASSERT_EQ(tessel_image_document_create(5, 8, 8, 2, TESSEL_MODE_MULTICHANNEL, &a.d), TESSEL_OK);
  ASSERT_EQ(tessel_image_document_create(5, 8, 8, 2, TESSEL_MODE_MULTICHANNEL, &b.d), TESSEL_OK);
  a.d->file_format = 3;
  a.d->file_type = 7;
  a.d->save_resource_fork = 0;
  a.d->dirty = 1;
  EXPECT_EQ(tessel_image_document_copy_file_state(b.d, a.d), b.d);
  EXPECT_EQ(b.d->file_format, 3);
  EXPECT_EQ(b.d->file_type, 7u);
  EXPECT_EQ(b.d->save_resource_fork, 0);
  // The dirty flag is not part of the file state: the source is dirty, but the destination keeps
  // its own 0.
  EXPECT_EQ(b.d->dirty, 0);
  EXPECT_EQ(tessel_image_document_copy_file_state(nullptr, a.d), nullptr);

  TesselVMArray* buffers[TESSEL_MAX_CHANNELS] = {};
  // The count matches the two channels, but the entries are still null, so the swap is refused.
  EXPECT_EQ(tessel_image_document_swap_all_channel_buffers(a.d, buffers, 2), TESSEL_ERROR_INVALID_ARGUMENT);
  buffers[0] = random_plane(5, 8, 1);
  buffers[1] = random_plane(5, 8, 2);
  // Both buffers are valid now, but a count of 1 does not cover the document's 2 channels. A
  // partial swap is refused.
  EXPECT_EQ(tessel_image_document_swap_all_channel_buffers(a.d, buffers, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  // Remembers both sides of the exchange, since the swap moves pointers and copies no pixels.
  TesselVMArray* old0 = a.d->channel_arrays[0];
  TesselVMArray* new1 = buffers[1];
  EXPECT_EQ(tessel_image_document_swap_all_channel_buffers(a.d, buffers, 2), TESSEL_OK);
  EXPECT_EQ(buffers[0], old0);
  EXPECT_EQ(a.d->channel_arrays[1], new1);
  // After the swap the array holds the document's former planes, and the caller is the one who has
  // to free them.
  tessel_vmarray_free_all_channel_buffers(buffers);

  const TesselRect bounds = tessel_image_document_bounds_rect(a.d);
  EXPECT_EQ(bounds.bottom_right, pt(5, 8));
  // Each edge is clipped on its own against rows 0 to 5 and columns 0 to 8: top -3 becomes 0, left
  // 2 stays, bottom 9 becomes 5 and right 20 becomes 8.
  const TesselRect sect = tessel_image_document_sect_bounds_rect(a.d, pt(-3, 2), pt(9, 20));
  EXPECT_EQ(sect.top_left, pt(0, 2));
  EXPECT_EQ(sect.bottom_right, pt(5, 8));
  EXPECT_EQ(tessel_image_document_sect_bounds_rect(nullptr, pt(0, 0), pt(1, 1)).bottom_right, 0u);
  a.d->selection_top_left = pt(1, 1);
  a.d->selection_bottom_right = pt(3, 3);
  // A rectangle alone counts as a selection. The mask is a separate, optional part, so the next
  // query still answers 0.
  EXPECT_EQ(tessel_image_document_has_selection(a.d), 1);
  EXPECT_EQ(tessel_image_document_has_selection_mask(a.d), 0);
  EXPECT_EQ(tessel_image_document_selection_rect(a.d).bottom_right, pt(3, 3));
  EXPECT_EQ(tessel_image_document_has_selection(nullptr), 0);
}

// Follows the print block through set, copy, failed replacement and clearing. Null bytes are
// refused with a non-zero length, while null with length 0 is the way to clear the block.
TEST(RasterImageDocument, PrintRecord) {
  DocGuard g;
  ASSERT_EQ(tessel_image_document_create(1, 1, 8, 1, 1, &g.d), TESSEL_OK);
  const std::uint8_t bytes[] = {9, 8, 7, 6};
  EXPECT_EQ(tessel_image_document_set_print_info(g.d, nullptr, 3), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_set_print_info(g.d, bytes, 4), TESSEL_OK);
  EXPECT_EQ(tessel_image_document_print_info_length(g.d), 4u);
  std::uint8_t buffer[4] = {};
  // Starts at a value no call would report, so the 0 after the refused copy shows that the length
  // is reset on failure.
  std::uint64_t length = 77;
  // Three bytes of room for a 4-byte block: the copy is refused as a whole and not truncated.
  EXPECT_EQ(tessel_image_document_copy_print_info(g.d, buffer, 3, &length), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(tessel_image_document_copy_print_info(g.d, buffer, 4, &length), TESSEL_OK);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(buffer[3], 6);
  EXPECT_EQ(tessel_image_document_copy_print_info(g.d, buffer, 4, nullptr), TESSEL_ERROR_INVALID_ARGUMENT);
  // A failed replacement keeps the old block.
  tessel_alloc_fail_nth(1);
  // The new bytes differ in both content and length from the old ones, so a partly applied
  // replacement would show in the checks that follow. The new block must be allocated before the
  // old one is given up.
  EXPECT_EQ(tessel_image_document_set_print_info(g.d, bytes + 1, 2), TESSEL_ERROR_ALLOCATION_FAILED);
  EXPECT_EQ(tessel_image_document_print_info_length(g.d), 4u);
  EXPECT_EQ(g.d->print_info[0], 9);
  EXPECT_EQ(tessel_image_document_set_print_info(g.d, nullptr, 0), TESSEL_OK);
  EXPECT_EQ(g.d->print_info, nullptr);
  // With nothing stored, a null buffer of size 0 is accepted and the length comes back as 0.
  EXPECT_EQ(tessel_image_document_copy_print_info(g.d, nullptr, 0, &length), TESSEL_OK);
  EXPECT_EQ(length, 0u);
  tessel_image_document_release_print_info(nullptr);
}

// Each spot block is tied to the shape field of its screen, and the calls here must keep the two
// in step: shape is minus the length, or 0 when there is no block.
TEST(RasterImageDocument, StyleSpotData) {
  DocGuard a, b;
  ASSERT_EQ(tessel_image_document_create(1, 1, 8, 1, 1, &a.d), TESSEL_OK);
  ASSERT_EQ(tessel_image_document_create(1, 1, 8, 1, 1, &b.d), TESSEL_OK);
  // Large enough to back the 32768-byte request below, so that request is refused for its length
  // and not for a short source.
  std::vector<std::uint8_t> spot(32768, 3);
  EXPECT_EQ(tessel_image_document_set_style_spot_data(a.d, 2, spot.data(), 20), TESSEL_OK);
  EXPECT_EQ(a.d->style.screens[2].shape, -20);
  EXPECT_EQ(tessel_image_document_style_spot_length(a.d, 2), 20u);
  EXPECT_EQ(tessel_image_document_set_style_spot_data(a.d, 2, spot.data(), 32768), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_set_style_spot_data(a.d, 5, spot.data(), 1), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_set_style_spot_data(a.d, 1, nullptr, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  std::uint8_t buffer[20] = {};
  std::uint64_t length = 5;
  EXPECT_EQ(tessel_image_document_copy_style_spot_data(a.d, 2, buffer, 19, &length), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(tessel_image_document_copy_style_spot_data(a.d, 2, buffer, 20, &length), TESSEL_OK);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(tessel_image_document_copy_style_spot_data(a.d, 1, nullptr, 0, &length), TESSEL_OK);
  EXPECT_EQ(length, 0u);
  // The same empty slot is refused when a null buffer claims room for 4 bytes. Null goes only with
  // capacity 0, even if nothing would be written.
  EXPECT_EQ(tessel_image_document_copy_style_spot_data(a.d, 1, nullptr, 4, &length), TESSEL_ERROR_INVALID_ARGUMENT);

  // A plain style field is changed as well, so the copy has to bring over the record and not just
  // the spot blocks.
  a.d->style.width_unit = 4;
  EXPECT_EQ(tessel_image_document_copy_style_info_from_document(b.d, a.d), TESSEL_OK);
  EXPECT_EQ(b.d->style.width_unit, 4);
  EXPECT_EQ(b.d->style.screens[2].shape, -20);
  EXPECT_EQ(b.d->spot_data_length[2], 20u);
  EXPECT_NE(b.d->spot_data[2], a.d->spot_data[2]);
  // Copying a document's style onto itself succeeds. The data must survive it, because the failing
  // copy below needs a spot block in the source to allocate for.
  EXPECT_EQ(tessel_image_document_copy_style_info_from_document(a.d, a.d), TESSEL_OK);
  EXPECT_EQ(tessel_image_document_copy_style_info_from_document(nullptr, a.d), TESSEL_ERROR_INVALID_ARGUMENT);
  tessel_alloc_fail_nth(1);
  EXPECT_EQ(tessel_image_document_copy_style_info_from_document(b.d, a.d), TESSEL_ERROR_ALLOCATION_FAILED);
  // Unlike a failed print replacement, a failed style copy does not keep the old spot data. The
  // destination ends with an empty slot and a shape of 0, which still agree with each other.
  EXPECT_EQ(b.d->spot_data[2], nullptr);
  EXPECT_EQ(b.d->style.screens[2].shape, 0);

  EXPECT_EQ(tessel_image_document_set_style_spot_data(a.d, 2, nullptr, 0), TESSEL_OK);
  EXPECT_EQ(a.d->style.screens[2].shape, 0);
  EXPECT_EQ(a.d->spot_data[2], nullptr);
  tessel_image_document_set_style_spot_data(a.d, 0, spot.data(), 7);
  tessel_image_document_clear_style_spots(a.d);
  EXPECT_EQ(a.d->style.screens[0].shape, 0);
  EXPECT_EQ(tessel_image_document_style_spot_length(a.d, 0), 0u);
  EXPECT_EQ(tessel_image_document_style_spot_length(nullptr, 0), 0u);
}

// Exercises the growing resource list. Adding is all or nothing, while copying from another
// document replaces the destination's list and leaves it empty on failure.
TEST(RasterImageDocument, MiscellaneousResources) {
  DocGuard a, b;
  ASSERT_EQ(tessel_image_document_create(1, 1, 8, 1, 1, &a.d), TESSEL_OK);
  ASSERT_EQ(tessel_image_document_create(1, 1, 8, 1, 1, &b.d), TESSEL_OK);
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(tessel_image_document_add_misc_resource(a.d, 1, 2, nullptr, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tessel_image_document_add_misc_resource(a.d, 10 + i, static_cast<std::int16_t>(i), bytes, 3), TESSEL_OK);
  EXPECT_EQ(tessel_image_document_misc_resource_count(a.d), 5u);
  // Types were given as 10 + i, so the entry at index 4 must read 14. This shows that earlier
  // growth kept the order.
  EXPECT_EQ(a.d->misc_resources[4].type, 14u);
  EXPECT_EQ(a.d->misc_resources[4].reserved, 0);
  // A failing growth frees the copy and keeps the list.
  tessel_alloc_fail_nth(2);
  EXPECT_EQ(tessel_image_document_add_misc_resource(a.d, 99, 1, bytes, 3), TESSEL_ERROR_ALLOCATION_FAILED);
  EXPECT_EQ(tessel_image_document_misc_resource_count(a.d), 5u);

  // The destination starts with one resource of type 50. A count of 5 with type 10 in front then
  // proves that the copy replaces and does not append.
  ASSERT_EQ(tessel_image_document_add_misc_resource(b.d, 50, 1, bytes, 2), TESSEL_OK);
  EXPECT_EQ(tessel_image_document_copy_misc_resources_from_document(b.d, a.d), TESSEL_OK);
  ASSERT_EQ(b.d->misc_resource_count, 5u);
  EXPECT_EQ(b.d->misc_resources[0].type, 10u);
  // The old list is already gone when an allocation fails, so a caller that wants to keep it must
  // save it first.
  raster_test::for_each_allocation_failure(
      [&] { return tessel_image_document_copy_misc_resources_from_document(b.d, a.d); },
      [&](int) { EXPECT_EQ(b.d->misc_resource_count, 0u); });
  // A source that breaks the list invariant is refused.
  std::uint8_t* kept = a.d->misc_resources[1].data;
  // The entry now claims 3 bytes but has no data, a combination that the add function refuses too.
  a.d->misc_resources[1].data = nullptr;
  EXPECT_EQ(tessel_image_document_copy_misc_resources_from_document(b.d, a.d), TESSEL_ERROR_INVALID_ARGUMENT);
  // The pointer goes back before the list is cleared, so that the block is freed with it.
  a.d->misc_resources[1].data = kept;
  tessel_image_document_clear_misc_resources(a.d);
  EXPECT_EQ(a.d->misc_resources, nullptr);
  EXPECT_EQ(tessel_image_document_misc_resource_count(nullptr), 0u);
}

// Refused calls and failed allocations of the block setters change not one
// byte of the document (record, planes or blocks).
TEST(RasterImageDocument, RefusalsAndAllocationFailuresChangeNothing) {
  DocGuard g(full_document());
  ASSERT_NE(g.d, nullptr);
  TesselImageDocument* d = g.d;
  const std::uint8_t bytes[] = {4, 5, 6};
  std::vector<std::uint8_t> big(40000, 1);
  // All entries are null, which makes both swap rows below invalid whatever count they pass.
  TesselVMArray* buffers[TESSEL_MAX_CHANNELS] = {};
  struct Refusal {
    const char* name;
    std::function<TesselError()> call;
  };
  // Every call breaks one argument rule, and the last passes a null source document. The shared
  // document is reused from row to row, which works because none of them may change it.
  const Refusal refusals[] = {
      {"print null bytes", [&] { return tessel_image_document_set_print_info(d, nullptr, 2); }},
      {"spot slot 5", [&] { return tessel_image_document_set_style_spot_data(d, 5, bytes, 3); }},
      {"spot too long", [&] { return tessel_image_document_set_style_spot_data(d, 1, big.data(), 32768); }},
      {"spot null bytes", [&] { return tessel_image_document_set_style_spot_data(d, 1, nullptr, 3); }},
      {"resource null bytes", [&] { return tessel_image_document_add_misc_resource(d, 1, 1, nullptr, 3); }},
      {"swap without buffers", [&] { return tessel_image_document_swap_all_channel_buffers(d, buffers, 3); }},
      {"swap short count", [&] { return tessel_image_document_swap_all_channel_buffers(d, buffers, 2); }},
      {"copy resources to self", [&] { return tessel_image_document_copy_misc_resources_from_document(d, nullptr); }},
  };
  const auto before = raster_test::snapshot(d);
  for (const Refusal& r : refusals) {
    EXPECT_EQ(r.call(), TESSEL_ERROR_INVALID_ARGUMENT) << r.name;
    EXPECT_TRUE(raster_test::snapshot(d) == before) << r.name;
  }
  const Refusal allocating[] = {
      {"print", [&] { return tessel_image_document_set_print_info(d, bytes, 3); }},
      {"spot", [&] { return tessel_image_document_set_style_spot_data(d, 1, bytes, 3); }},
      {"resource", [&] { return tessel_image_document_add_misc_resource(d, 2, 2, bytes, 3); }},
  };
  for (const Refusal& r : allocating) {
    // Taken again for each setter, since the previous one ended with a successful call.
    const auto unchanged = raster_test::snapshot(d);  // the run that succeeds changes the document
    for (int n = 1; n <= 3; ++n) {
      tessel_alloc_fail_nth(static_cast<std::uint64_t>(n));
      const TesselError code = r.call();
      // The flag tells an injected failure from a call that needed fewer than n allocations. It is
      // read before the next line resets the countdown, and the reset keeps an unused countdown
      // from hitting a later call.
      const bool fired = tessel_alloc_failure_fired() != 0;
      tessel_alloc_fail_nth(0);
      // The call ran to its end without reaching allocation n, so it has changed the document and
      // the comparison below no longer applies.
      if (!fired) break;
      EXPECT_EQ(code, TESSEL_ERROR_ALLOCATION_FAILED) << r.name;
      EXPECT_TRUE(raster_test::snapshot(d) == unchanged) << r.name << " allocation " << n;
    }
  }
}

}  // namespace
