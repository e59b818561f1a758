// Channel calculations: the row kernels (every vector level against the
// scalar rule), their edge values, and the document operations and commands.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "raster/colour/calc_kernels.h"
#include "raster/colour/calculations.h"
#include "raster/document/channels.h"
#include "raster/selection/selection_commands.h"
#include "tests/raster/raster_test_support.h"
#include "tests/raster/selection_test_support.h"

namespace calculation_checks {

using raster_test::at;
using raster_test::put;
using sel_test::channel;
using sel_test::make_doc;
using sel_test::P;
using sel_test::pattern;

// Runs a kernel at one level and at the scalar level on the same random
// runs, for widths 1..67 and a few long ones, at 32 start offsets, and checks
// every byte of the buffers (guards included).
void expect_level_matches_scalar(
    int level, const char* name,
    const std::function<void(const TesselCalcKernels*, std::uint8_t*, std::uint8_t*, std::uint8_t*, std::size_t)>&
        run) {
  // The scalar table is the reference, so each level is judged against whatever the scalar code
  // does rather than against expected values written here.
  const TesselCalcKernels* scalar = tessel_calc_kernels_at(TESSEL_SIMD_SCALAR);
  const TesselCalcKernels* k = tessel_calc_kernels_at(level);
  // A fatal assertion ends only this helper, not the calling test, so the caller goes on to its
  // next kernel after a failure.
  ASSERT_NE(k, nullptr);
  // The seed is fixed, so each call draws the same bytes and a failing width and start can be
  // reproduced.
  std::mt19937 rng(99);
  std::vector<std::size_t> widths;
  // Widths 1 to 67 include runs just below, at and just above 16, 32 and 64 bytes, where a vector
  // loop hands over to its leftover bytes. The longer ones add a multiple of 32 (96) and two odd
  // lengths.
  for (std::size_t w = 1; w <= 67; ++w) widths.push_back(w);
  for (std::size_t w : {96, 255, 1001}) widths.push_back(w);
  for (std::size_t w : widths) {
    for (std::size_t align = 0; align < 32; ++align) {
      // The 96 spare bytes are guards: 32 before the run, and 64 minus the start offset after it.
      // With w = 1 and align = 31 the run sits at index 63 of 97, which still leaves 33 bytes
      // behind it.
      const std::size_t size = w + 96;
      std::vector<std::uint8_t> a(size), b(size), c(size);
      for (std::size_t i = 0; i < size; ++i) {
        a[i] = static_cast<std::uint8_t>(rng());
        // About one byte in seven is forced to 0 or 255. This buffer is the destination of the
        // two-input kernels and the mask of the composite, so the extreme values turn up often at
        // random positions.
        b[i] = static_cast<std::uint8_t>(rng() % 7 == 0 ? (rng() & 1) * 255 : rng());
        c[i] = static_cast<std::uint8_t>(rng());
      }
      // The copies must be taken before the first run, because the kernels write their result into
      // one of the buffers they read.
      auto a2 = a, b2 = b, c2 = c;
      run(scalar, a.data() + 32 + align, b.data() + 32 + align, c.data() + 32 + align, w);
      run(k, a2.data() + 32 + align, b2.data() + 32 + align, c2.data() + 32 + align, w);
      // Whole buffers are compared, not just the run, so a write past either end or into a source
      // also fails unless the scalar kernel made the same one.
      ASSERT_TRUE(a == a2 && b == b2 && c == c2) << name << " level " << level << " width " << w << " start " << align;
    }
  }
}

TEST(RasterCalculations, VectorKernelsEqualTheScalarRule) {
  raster_test::SimdLevelGuard guard;
  std::uint8_t m1[256], m2[256];
  // Weight 37 gives the two inputs unequal shares, so a kernel that swapped the two maps would not
  // go unnoticed.
  ASSERT_EQ(tessel_calculate_make_blend_maps_u8(m1, m2, 37), TESSEL_OK);
  std::uint8_t odd1[256], odd2[256];
  for (int i = 0; i < 256; ++i) {
    // Since 73 is odd, this takes each byte value exactly once but in no smooth order: 0 gives 95,
    // 1 gives 20, 2 gives 205. A vector kernel that assumed the map was a straight ramp would
    // differ from the scalar lookup.
    odd1[i] = static_cast<std::uint8_t>((i * 73 + 5) ^ 0x5A);
    odd2[i] = m2[i];
  }
  // Flipping the lowest bit moves this entry by exactly 1. A kernel that rebuilt the weighted map
  // from a few of its entries would miss it, whereas a true table lookup does not.
  odd2[200] ^= 1;  // one entry off the weighted map
  // A level outside this list could have no kernel table, and the helper's null check would then
  // fail.
  for (int level : raster_test::available_simd_levels()) {
    using K = const TesselCalcKernels*;
    expect_level_matches_scalar(level, "blend", [&](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
      k->blend(s, d, n, m1, m2);
    });
    expect_level_matches_scalar(level, "blend through other maps",
                                [&](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
                                  k->blend(s, d, n, odd1, odd2);
                                });
    // The scale is in thousandths: 1000 divides by 1 and 2000 by 2. 1001, 1337 and 1999 have no
    // such simple divisor, so they exercise the rounding. The offsets reach both accepted ends,
    // -255 and 255, and force results out of byte range: at scale 1000 and offset -255, a sum of
    // 100 becomes -155 before clamping.
    for (auto [scale, offset] : {std::pair{1000, 0}, {1000, -255}, {2000, 17}, {1337, 255}, {1999, -100}, {1001, 0}}) {
      expect_level_matches_scalar(level, "add", [&](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
        k->add(s, d, n, scale, offset);
      });
      expect_level_matches_scalar(level, "subtract",
                                  [&](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
                                    k->subtract(s, d, n, scale, offset);
                                  });
    }
    expect_level_matches_scalar(level, "multiply", [](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
      k->multiply(s, d, n);
    });
    expect_level_matches_scalar(level, "screen", [](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
      k->screen(s, d, n);
    });
    expect_level_matches_scalar(level, "difference",
                                [](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
                                  k->difference(s, d, n);
                                });
    expect_level_matches_scalar(level, "lighter", [](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
      k->lighter(s, d, n);
    });
    expect_level_matches_scalar(level, "darker", [](K k, std::uint8_t* s, std::uint8_t* d, std::uint8_t*, std::size_t n) {
      k->darker(s, d, n);
    });
    // The argument order changes here. The helper's middle buffer, the one rich in 0 and 255, goes
    // in as the mask, and the third buffer is the second source. The kernel overwrites the mask
    // with the result.
    expect_level_matches_scalar(level, "composite",
                                [](K k, std::uint8_t* f, std::uint8_t* m, std::uint8_t* s, std::size_t n) {
                                  k->composite(f, s, m, n);
                                });
  }
}

TEST(RasterCalculations, KernelValues) {
  std::uint8_t m1[256], m2[256];
  ASSERT_EQ(tessel_calculate_make_blend_maps_u8(m1, m2, 50), TESSEL_OK);
  // Half of 255 is 127.5, and the maps split it as 128 and 127 so that the pair adds up to 255.
  // Rounding both up would give 256, and blending white with white would no longer stay white,
  // which the blend below checks.
  EXPECT_EQ(m1[255], 128);
  EXPECT_EQ(m2[255], 127);
  // Weights 0 and 100 are both refused. The blend that follows still uses m1 and m2, so a refused
  // call must leave the maps for 50 as they were.
  EXPECT_EQ(tessel_calculate_make_blend_maps_u8(m1, m2, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_calculate_make_blend_maps_u8(m1, m2, 100), TESSEL_ERROR_INVALID_ARGUMENT);
  std::uint8_t s[1] = {255}, d[1] = {255};
  tessel_calculate_blend_bytes_u8(s, d, 1, m1, m2);
  EXPECT_EQ(d[0], 255);

  // The kernels take the source first and the destination second, and replace the destination. The
  // values in a case are listed the other way round: destination, source, wanted result.
  struct Case {
    const char* what;
    std::function<void(const std::uint8_t*, std::uint8_t*, std::int32_t)> run;
    std::uint8_t dest, src, want;
  };
  // Worked values: the mean is (10 + 15) / 2 = 12.5, cut to 12. 200 + 100 + 10 = 310 clamps to
  // 255. Subtract takes the source from the destination, so "centred" is 10 - 20 + 128 = 118. In
  // the halving case -3 / 2 becomes -1 and the offset is added afterwards, giving 99; rounding
  // down would give 98. Scale 999 and offset 256 are out of range, so the destination keeps its 10
  // instead of becoming 30.
  const Case cases[] = {
      {"mean", [](auto a, auto b, auto n) { tessel_calculate_add_bytes_u8(a, b, n, 2000, 0); }, 10, 15, 12},
      {"add clamps", [](auto a, auto b, auto n) { tessel_calculate_add_bytes_u8(a, b, n, 1000, 10); }, 200, 100, 255},
      {"add scale 999", [](auto a, auto b, auto n) { tessel_calculate_add_bytes_u8(a, b, n, 999, 0); }, 10, 20, 10},
      {"add offset 256", [](auto a, auto b, auto n) { tessel_calculate_add_bytes_u8(a, b, n, 1000, 256); }, 10, 20, 10},
      {"centred", [](auto a, auto b, auto n) { tessel_calculate_subtract_bytes_u8(a, b, n, 1000, 128); }, 10, 20, 118},
      {"subtract halves toward zero", [](auto a, auto b, auto n) { tessel_calculate_subtract_bytes_u8(a, b, n, 2000, 100); },
       10, 13, 99},
      {"multiply by 255", [](auto a, auto b, auto n) { tessel_calculate_multiply_bytes_u8(a, b, n); }, 77, 255, 77},
      {"screen with 0", [](auto a, auto b, auto n) { tessel_calculate_screen_bytes_u8(a, b, n); }, 77, 0, 77},
      {"difference 10 20", [](auto a, auto b, auto n) { tessel_calculate_difference_bytes_u8(a, b, n); }, 10, 20, 10},
      {"difference 20 10", [](auto a, auto b, auto n) { tessel_calculate_difference_bytes_u8(a, b, n); }, 20, 10, 10},
      {"difference 0 255", [](auto a, auto b, auto n) { tessel_calculate_difference_bytes_u8(a, b, n); }, 0, 255, 255},
      {"lighter", [](auto a, auto b, auto n) { tessel_calculate_lighter_bytes_u8(a, b, n); }, 3, 9, 9},
      {"darker", [](auto a, auto b, auto n) { tessel_calculate_darker_bytes_u8(a, b, n); }, 3, 9, 3},
  };
  // Each row holds one repeated value, so a wrong index shows whether the error lies in the first
  // 32 bytes or in the 8 left over.
  for (const Case& c : cases) {
    std::uint8_t src[40], dst[40];
    for (int i = 0; i < 40; ++i) {  // long enough for the vector bodies
      src[i] = c.src;
      dst[i] = c.dest;
    }
    c.run(src, dst, 40);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(dst[i], c.want) << c.what << " at " << i;
  }
  // At 33 bytes a 32-byte step leaves one over. The largest value in first is 32 * 7 = 224, so
  // nothing wraps, and the two sources are equal only at i = 25, where both are 175.
  std::uint8_t first[33], second[33], mask[33];
  for (int i = 0; i < 33; ++i) {
    first[i] = static_cast<std::uint8_t>(i * 7);
    second[i] = static_cast<std::uint8_t>(200 - i);
    mask[i] = i % 2 ? 255 : 0;
  }
  tessel_calculate_composite_bytes_u8(first, second, mask, 33);
  // The result replaces the mask: 255 took the first source and 0 the second. The expected values
  // can be read from first and second because the call does not change them.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(mask[i], i % 2 ? first[i] : second[i]) << i;
}

TEST(RasterCalculations, BinaryAndCompositeIntoChannels) {
  auto doc = make_doc(4, 21, 3, TESSEL_MODE_RGB);
  auto grey = make_doc(4, 21, 2, TESSEL_MODE_MULTICHANNEL);
  // The zero scale is accepted because this operation does not use it. The same kind of value is
  // refused for an add, as the 999 case below shows.
  const TesselCalculateSpec lighter{TESSEL_CALC_LIGHTER, 0, 0, 0};
  // The destination comes first, then the two sources. Both sources hold pattern 0, as the fill
  // depends on the channel number and not on the document, so the lighter of the two is pattern 0
  // again and replaces pattern 1 in the destination.
  ASSERT_EQ(tessel_image_document_calculate_binary_channel(grey.get(), 1, doc.get(), 0, grey.get(), 0, lighter),
            TESSEL_OK);
  for (int c = 0; c < 21; ++c) {
    EXPECT_EQ(at(grey->channel_arrays[1], 3, c), std::max(pattern(0, 3, c), pattern(0, 3, c)));
  }
  // Composite destination with single-channel sources is refused, and so is a
  // single destination with a composite source.
  const auto before = raster_test::snapshot(doc.get());
  EXPECT_EQ(tessel_image_document_calculate_binary_channel(doc.get(), -1, grey.get(), 0, grey.get(), 1, lighter),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_calculate_binary_channel(doc.get(), 0, doc.get(), -1, grey.get(), 1, lighter),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_image_document_calculate_binary_channel(doc.get(), 0, doc.get(), 1, grey.get(), 1,
                                                           TesselCalculateSpec{TESSEL_CALC_ADD, 0, 999, 0}),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(before == raster_test::snapshot(doc.get()));

  // A new channel as the destination.
  ASSERT_EQ(tessel_image_document_calculate_binary_channel(grey.get(), 2, grey.get(), 0, grey.get(), 1,
                                                           TesselCalculateSpec{TESSEL_CALC_DIFFERENCE, 0, 0, 0}),
            TESSEL_OK);
  EXPECT_EQ(grey->channels, 3);
  EXPECT_EQ(at(grey->channel_arrays[2], 0, 0), 0);

  // The selection as the composite's mask: inside the first source, outside the second.
  ASSERT_EQ(tessel_image_document_select_rect(doc.get(), P(1, 2), P(3, 9)), TESSEL_OK);
  // The arguments run destination, first source, mask, second source, and channel -2 stands for
  // the selection.
  ASSERT_EQ(tessel_image_document_calculate_composite_channel(doc.get(), 2, doc.get(), 0, doc.get(), -2, doc.get(), 1),
            TESSEL_OK);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 21; ++c) {
      const bool inside = r >= 1 && r < 3 && c >= 2 && c < 9;
      ASSERT_EQ(at(doc->channel_arrays[2], r, c), inside ? pattern(0, r, c) : pattern(1, r, c)) << r << "," << c;
    }
  }
}

TEST(RasterCalculations, DuplicateConstantAndDocuments) {
  auto doc = make_doc(3, 17, 1, TESSEL_MODE_MONOCHROME);
  const auto before = raster_test::snapshot(doc.get());
  // Copying a channel onto itself is refused when it is not inverted, since it would change
  // nothing. With the last argument at 1 the same pair is accepted, and the plane is inverted in
  // place.
  EXPECT_EQ(tessel_image_document_calculate_duplicate_channel(doc.get(), 0, doc.get(), 0, 0),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(before == raster_test::snapshot(doc.get()));
  ASSERT_EQ(tessel_image_document_calculate_duplicate_channel(doc.get(), 0, doc.get(), 0, 1), TESSEL_OK);
  EXPECT_EQ(at(doc->channel_arrays[0], 2, 16), 255 - pattern(0, 2, 16));
  EXPECT_TRUE(doc->dirty);

  // Duplicating into the selection makes it the selection.
  tessel_vmarray_set_u8(doc->channel_arrays[0], 0);
  put(doc->channel_arrays[0], 1, 4, 255);
  ASSERT_EQ(tessel_image_document_calculate_duplicate_channel(doc.get(), -2, doc.get(), 0, 0), TESSEL_OK);
  EXPECT_TRUE(tessel_image_document_has_selection(doc.get()));
  // Coverage is laid out row by row at the document's width of 17, so row 1, column 4 is entry 21.
  EXPECT_EQ(sel_test::selection_coverage(doc.get())[1 * 17 + 4], 255);

  // Channel 1 is one past the only channel, so this adds a plane filled with 42. The mean further
  // down relies on it.
  ASSERT_EQ(tessel_image_document_calculate_constant_channel(doc.get(), 1, 42), TESSEL_OK);
  EXPECT_EQ(doc->channels, 2);
  EXPECT_EQ(at(doc->channel_arrays[1], 2, 3), 42);
  EXPECT_EQ(tessel_image_document_calculate_constant_channel(doc.get(), 0, 256), TESSEL_ERROR_INVALID_ARGUMENT);

  // The dummy address shows that the call really stores a result. It must never be followed, so
  // the success check has to end the test before the guard takes the pointer.
  TesselImageDocument* out = reinterpret_cast<TesselImageDocument*>(1);
  ASSERT_EQ(tessel_image_document_calculate_constant_document(doc.get(), 1, 9, &out), TESSEL_OK);
  raster_test::DocGuard g(out);
  EXPECT_EQ(out->mode, TESSEL_MODE_RGB);
  EXPECT_EQ(at(out->channel_arrays[2], 0, 0), 9);
  EXPECT_TRUE(out->dirty);
  TesselImageDocument* none = reinterpret_cast<TesselImageDocument*>(1);
  // The composite of this two-channel document cannot be duplicated. A refused call must also set
  // the output to null, not leave the dummy address there.
  EXPECT_EQ(tessel_image_document_calculate_duplicate_document(doc.get(), doc.get(), -1, 0, &none),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(none, nullptr);
  TesselImageDocument* mean = nullptr;
  ASSERT_EQ(tessel_image_document_calculate_binary_document(doc.get(), doc.get(), 0, doc.get(), 1,
                                                            TesselCalculateSpec{TESSEL_CALC_ADD, 0, 2000, 0}, &mean),
            TESSEL_OK);
  raster_test::DocGuard g2(mean);
  EXPECT_EQ(mean->channels, 1);
  // At this pixel channel 0 holds the 255 put there earlier and channel 1 the constant 42, so the
  // mean is 297 / 2 = 148.5, cut to 148.
  EXPECT_EQ(at(mean->channel_arrays[0], 1, 4), (255 + 42) / 2);
}

TEST(RasterCalculations, CommandsSwapPlanesAndSetDirty) {
  auto doc = make_doc(5, 19, 3, TESSEL_MODE_RGB);
  const std::vector<std::uint8_t> original[3] = {channel(doc.get(), 0), channel(doc.get(), 1), channel(doc.get(), 2)};
  TesselCalculateCommand* cmd = nullptr;
  // Channel -1 is the composite, so both sources and the destination are the same three planes.
  ASSERT_EQ(tessel_image_document_perform_calculate_binary_command(doc.get(), -1, doc.get(), -1, doc.get(), -1,
                                                                   TesselCalculateSpec{TESSEL_CALC_SCREEN, 0, 0, 0},
                                                                   &cmd),
            TESSEL_OK);
  const std::vector<std::uint8_t> done[3] = {channel(doc.get(), 0), channel(doc.get(), 1), channel(doc.get(), 2)};
  // Without a visible change here, the undo check below would pass even if undo did nothing.
  EXPECT_NE(done[0], original[0]);
  // Clearing the flag before undo, and again before redo, makes each of them prove that it sets
  // the flag itself.
  doc->dirty = 0;
  ASSERT_EQ(tessel_calculate_command_undo(cmd), TESSEL_OK);
  EXPECT_TRUE(doc->dirty);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(channel(doc.get(), i), original[i]);
  doc->dirty = 0;
  ASSERT_EQ(tessel_calculate_command_redo(cmd), TESSEL_OK);
  EXPECT_TRUE(doc->dirty);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(channel(doc.get(), i), done[i]);
  // Freeing the command after a redo leaves the new planes with the document, which goes on being
  // used below.
  tessel_calculate_command_free(cmd);

  // A new-channel destination makes no command; refusals leave the document.
  const auto before = raster_test::snapshot(doc.get());
  cmd = reinterpret_cast<TesselCalculateCommand*>(1);
  // Channel 3 is one past the last. The plain calculation takes that as a new channel, but the
  // undoable command refuses it and sets the output to null.
  EXPECT_EQ(tessel_image_document_perform_calculate_constant_command(doc.get(), 3, 7, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(tessel_image_document_perform_calculate_duplicate_command(doc.get(), 1, doc.get(), 1, 0, &cmd),
            TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(before == raster_test::snapshot(doc.get()));

  const auto unchanged = sel_test::content(doc.get());
  raster_test::for_each_allocation_failure(
      [&] {
        // A successful attempt is undone and freed at once, so that the document is back to its
        // starting pixels for the next one.
        const TesselError rc = tessel_image_document_perform_calculate_duplicate_command(doc.get(), 1, doc.get(), 0, 1, &cmd);
        if (rc == TESSEL_OK) {
          tessel_calculate_command_undo(cmd);
          tessel_calculate_command_free(cmd);
          // The pointer is shared by all attempts, so it is cleared here to keep a freed command
          // from reaching the null check below.
          cmd = nullptr;
        }
        return rc;
      },
      [&](int n) {
        EXPECT_EQ(cmd, nullptr);
        EXPECT_TRUE(unchanged == sel_test::content(doc.get())) << n;
      });
}

TEST(RasterChannels, AddAndDeleteChannels) {
  auto rgb = make_doc(3, 5, 4, TESSEL_MODE_RGB);
  TesselChannelCommand* cmd = nullptr;
  // Losing a colour plane ends RGB mode even though three planes remain. The later planes move
  // down by one, so channel 0 now holds the old channel 1. Undo has to restore both the mode and
  // the plane's place.
  ASSERT_EQ(tessel_image_document_perform_delete_channel_command(rgb.get(), 0, &cmd), TESSEL_OK);
  EXPECT_EQ(rgb->mode, TESSEL_MODE_MULTICHANNEL);
  EXPECT_EQ(rgb->channels, 3);
  EXPECT_EQ(channel(rgb.get(), 0)[0], pattern(1, 0, 0));
  ASSERT_EQ(tessel_channel_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(rgb->mode, TESSEL_MODE_RGB);
  EXPECT_EQ(channel(rgb.get(), 0)[0], pattern(0, 0, 0));
  ASSERT_EQ(tessel_channel_command_redo(cmd), TESSEL_OK);
  EXPECT_EQ(rgb->channels, 3);
  tessel_channel_command_free(cmd);

  // Channel 3 is an extra beyond the three colours, so deleting it keeps RGB mode.
  auto four = make_doc(3, 5, 4, TESSEL_MODE_RGB);
  ASSERT_EQ(tessel_image_document_delete_channel(four.get(), 3), TESSEL_OK);
  EXPECT_EQ(four->mode, TESSEL_MODE_RGB);
  auto two = make_doc(3, 5, 2, TESSEL_MODE_MULTICHANNEL);
  // Going from two channels to one turns a multichannel document into a monochrome one, and the
  // last channel cannot be deleted.
  ASSERT_EQ(tessel_image_document_delete_channel(two.get(), 1), TESSEL_OK);
  EXPECT_EQ(two->mode, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(tessel_image_document_delete_channel(two.get(), 0), TESSEL_ERROR_INVALID_ARGUMENT);

  auto mono = make_doc(3, 5, 1, TESSEL_MODE_MONOCHROME);
  // The starting 7 is neither of the values expected later, so both the 1 on success and the -1 on
  // refusal must have been stored by the calls.
  std::int32_t index = 7;
  ASSERT_EQ(tessel_image_document_perform_new_channel_command(mono.get(), 33, &index, &cmd), TESSEL_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(mono->mode, TESSEL_MODE_MULTICHANNEL);
  EXPECT_EQ(at(mono->channel_arrays[1], 2, 4), 33);
  ASSERT_EQ(tessel_channel_command_undo(cmd), TESSEL_OK);
  EXPECT_EQ(mono->channels, 1);
  EXPECT_EQ(mono->mode, TESSEL_MODE_MONOCHROME);
  EXPECT_EQ(tessel_channel_command_undo(cmd), TESSEL_ERROR_INVALID_ARGUMENT);  // undo twice
  // The refused second undo must not harm the command, which can still be redone.
  ASSERT_EQ(tessel_channel_command_redo(cmd), TESSEL_OK);
  EXPECT_EQ(mono->channels, 2);
  tessel_channel_command_free(cmd);

  TesselImageDocument* indexed = nullptr;
  ASSERT_EQ(tessel_image_document_create(2, 2, 8, 1, TESSEL_MODE_INDEXED, &indexed), TESSEL_OK);
  raster_test::DocGuard g(indexed);
  // Indexed documents take no extra channel. The index still held 1 from the call above, so the -1
  // shows that a refusal resets it.
  EXPECT_EQ(tessel_image_document_new_channel(indexed, 0, &index), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(index, -1);
}

}  // namespace calculation_checks
