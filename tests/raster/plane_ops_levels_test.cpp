// The public plane and mask operations give the same planes, padding
// included, whichever kernel level runs them: random planes, random
// rectangles, every operation that goes through the vector kernels.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "raster/colour/grey.h"
#include "raster/colour/lut.h"
#include "raster/document/selection_mask.h"
#include "raster/document/simd.h"
#include "raster/document/vmarray.h"
#include "tests/raster/raster_test_support.h"

namespace plane_ops_levels {

using raster_test::plane_storage;
using raster_test::pt;
using raster_test::random_plane;

// A trial holds numbers and no planes, because the operations change their planes in place. Each
// run rebuilds them from the seed, so every level starts from the same bytes. The rectangle is
// half open and never empty: 0 <= top < bottom <= rows, and likewise for the columns.
struct Trial {
  std::int32_t rows, cols, top, left, bottom, right;
  // Each operation takes what it needs from param by its own masks, shifts or remainders, so one
  // random word serves as flags, offsets, a threshold or a fill value.
  std::uint32_t seed, param;
};

// Runs one operation on fresh planes built from the trial and returns every
// byte of every plane it touched.
using Operation = std::function<std::vector<std::uint8_t>(const Trial&)>;

// The planes are laid end to end in the order given, so one vector comparison covers them all.
// Both runs have to list them in the same order.
std::vector<std::uint8_t> joined(std::initializer_list<const TesselVMArray*> planes) {
  std::vector<std::uint8_t> out;
  for (const TesselVMArray* p : planes) {
    const std::vector<std::uint8_t> bytes = plane_storage(p);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// The lambdas capture nothing and depend on the trial alone, which is what makes a repeated call
// at another level comparable. The names appear only in failure messages.
std::vector<std::pair<const char*, Operation>> operations() {
  std::vector<std::pair<const char*, Operation>> ops;
  ops.emplace_back("flip", [](const Trial& t) {
    TesselVMArray* a = random_plane(t.rows, t.cols, t.seed);
    TesselVMArray* b = nullptr;
    // Bit 0 of param picks the direction and bit 1 sets the flag: a param of 6 gives direction 0
    // with the flag true. The call creates the result plane, which is freed below.
    EXPECT_EQ(tessel_vmarray_flip_u8_new(a, 1, static_cast<int>(t.param & 1), (t.param & 2) != 0, &b), TESSEL_OK);
    auto out = joined({b});
    tessel_vmarray_free(a);
    tessel_vmarray_free(b);
    return out;
  });
  ops.emplace_back("transpose", [](const Trial& t) {
    TesselVMArray* a = random_plane(t.rows, t.cols, t.seed);
    // The target has rows and columns exchanged and is filled with other random bytes, so
    // positions the transpose leaves alone have known contents to compare.
    TesselVMArray* b = random_plane(t.cols, t.rows, t.seed + 1);
    EXPECT_EQ(tessel_vmarray_transpose_u8(a, b, (t.param & 1) != 0, (t.param & 2) != 0), TESSEL_OK);
    auto out = joined({b});
    tessel_vmarray_free(a);
    tessel_vmarray_free(b);
    return out;
  });
  ops.emplace_back("move within a plane", [](const Trial& t) {
    TesselVMArray* a = random_plane(t.rows, t.cols, t.seed);
    const std::int32_t h = t.bottom - t.top, w = t.right - t.left;
    // The remainder keeps the target inside the plane: with 10 rows and a height of 4, dv lies in
    // 0..6, and a param of 20 gives 6, so the target is rows 6 to 10. The divisor is at least 1
    // because the height never exceeds the rows.
    const std::int32_t dv = static_cast<std::int32_t>(t.param % static_cast<std::uint32_t>(t.rows - h + 1));
    // The column offset uses the bits above the lowest eight, so it does not simply follow the row
    // offset.
    const std::int32_t dh = static_cast<std::int32_t>((t.param >> 8) % static_cast<std::uint32_t>(t.cols - w + 1));
    EXPECT_EQ(tessel_vmarray_move_u8_rect(a, a, pt(t.top, t.left), pt(t.bottom, t.right), pt(dv, dh),
                                          pt(dv + h, dh + w)),
              TESSEL_OK);
    auto out = joined({a});
    tessel_vmarray_free(a);
    return out;
  });
  ops.emplace_back("copy and set rectangles", [](const Trial& t) {
    TesselVMArray* a = random_plane(t.rows, t.cols, t.seed);
    TesselVMArray* b = nullptr;
    TesselVMArray* c = random_plane(t.rows, t.cols, t.seed + 2);
    // The copy is taken before the rectangle is overwritten, so b holds the random bytes while c
    // later receives the plane with the filled rectangle.
    EXPECT_EQ(tessel_vmarray_copy_u8_rect_new(a, pt(t.top, t.left), pt(t.bottom, t.right), 1, &b), TESSEL_OK);
    EXPECT_EQ(tessel_vmarray_set_u8_rect(a, pt(t.top, t.left), pt(t.bottom, t.right), static_cast<std::int32_t>(t.param)),
              TESSEL_OK);
    EXPECT_EQ(tessel_vmarray_copy_all_u8(a, c), TESSEL_OK);
    auto out = joined({a, b, c});
    tessel_vmarray_free(a);
    tessel_vmarray_free(b);
    tessel_vmarray_free(c);
    return out;
  });
  ops.emplace_back("mask changes", [](const Trial& t) {
    TesselVMArray* a = random_plane(t.rows, t.cols, t.seed);
    // The second mask is exactly as large as the rectangle, and its first byte belongs to the
    // rectangle's top left corner, not the plane's.
    TesselVMArray* other = random_plane(t.bottom - t.top, t.right - t.left, t.seed + 3);
    const TesselPoint tl = pt(t.top, t.left), br = pt(t.bottom, t.right);
    // The five calls work on the same plane one after another, so each one takes the previous
    // result as its input and their order is part of the expected bytes.
    EXPECT_EQ(tessel_selection_vmarray_combine_existing_selection(a, tl, br, other, (t.param & 1) != 0), TESSEL_OK);
    EXPECT_EQ(tessel_selection_vmarray_subtract_u8_rect(a, other, tl, br), TESSEL_OK);
    EXPECT_EQ(tessel_selection_vmarray_invert_rect(a, tl, br), TESSEL_OK);
    // The threshold runs from 0 to 299, so values above 255, which no byte can reach, occur too: a
    // param of 556 gives 256.
    EXPECT_EQ(tessel_selection_vmarray_map_rect_inverse_threshold(a, tl, br, t.param % 300), TESSEL_OK);
    EXPECT_EQ(tessel_selection_vmarray_set_outside_rect(a, tl, br, 3), TESSEL_OK);
    auto out = joined({a, other});
    tessel_vmarray_free(a);
    tessel_vmarray_free(other);
    return out;
  });
  ops.emplace_back("taxi-cab spread", [](const Trial& t) {
    TesselVMArray* a = random_plane(t.rows, t.cols, t.seed);
    // Sparse seeds, so the spread has room to show.
    for (std::int32_t r = 0; r < a->rows; ++r) {
      for (std::int32_t c = 0; c < a->row_bytes; ++c) {
        std::uint8_t& v = a->data[static_cast<std::ptrdiff_t>(r) * a->row_stride + c];
        // Only multiples of 11 survive. That is 23 nonzero values of 256, or about one byte in
        // eleven.
        if (v % 11 != 0) v = 0;
      }
    }
    // The added 1 keeps the argument in 1..80, so zero is never passed.
    EXPECT_EQ(tessel_selection_vmarray_find_taxi_cab(a, pt(t.top, t.left), pt(t.bottom, t.right), 1 + t.param % 80),
              TESSEL_OK);
    auto out = joined({a});
    tessel_vmarray_free(a);
    return out;
  });
  ops.emplace_back("byte and grey rows", [](const Trial& t) {
    TesselVMArray* a = random_plane(t.rows, t.cols, t.seed);
    TesselVMArray* b = random_plane(t.rows, t.cols, t.seed + 4);
    TesselVMArray* c = random_plane(t.rows, t.cols, t.seed + 5);
    // The table is used below as three parts starting at 0, 256 and 512, one for each of the first
    // three rows given to the monochrome call.
    std::uint8_t grey[TESSEL_GRAY_LUT_BYTES];
    tessel_init_gray_lut(grey);
    std::vector<std::uint8_t> results;
    for (std::int32_t r = 0; r < t.rows; ++r) {
      std::uint8_t* pa = a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride + t.left;
      std::uint8_t* pb = b->data + static_cast<std::ptrdiff_t>(r) * b->row_stride + t.left;
      std::uint8_t* pc = c->data + static_cast<std::ptrdiff_t>(r) * c->row_stride + t.left;
      const std::int32_t n = t.right - t.left;
      // Both start at -1 in every run, so the stored results stay comparable even where a call
      // leaves them untouched.
      std::int32_t first = -1, last = -1;
      std::uint8_t found = 0, equal = 0;
      EXPECT_EQ(tessel_do_find_bounds_u8(pa, n, &first, &last, &found), TESSEL_OK);
      EXPECT_EQ(tessel_equal_bytes_u8(pa, pb, n, &equal), TESSEL_OK);
      // These answers are not stored in a plane, so they are kept separately. A run has at most
      // 140 bytes, so positions 0 to 139 fit a byte and -1 becomes 255, which no position can
      // equal.
      results.insert(results.end(), {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last), found, equal});
      EXPECT_EQ(tessel_do_max_bytes_u8(pa, pb, pc, n), TESSEL_OK);
      EXPECT_EQ(tessel_do_swap_bytes_u8(pa, pb, n), TESSEL_OK);
      // The same rows are passed more than once here and in the next call, so the row loops also
      // have to agree when their arguments alias.
      tessel_do_cmyk_to_gray_u8(pa, pb, pc, pa, pb, grey, n);
      tessel_do_make_monochrome_u8(pa, grey, pb, grey + 256, pc, grey + 512, pa, n);
    }
    auto out = joined({a, b, c});
    out.insert(out.end(), results.begin(), results.end());
    tessel_vmarray_free(a);
    tessel_vmarray_free(b);
    tessel_vmarray_free(c);
    return out;
  });
  return ops;
}

TEST(RasterPlaneOpsAcrossLevels, EveryLevelGivesTheScalarPlanes) {
  raster_test::SimdLevelGuard guard;
  std::mt19937 rng(2026);
  // The trials are drawn once before any operation runs, so all operations meet the same 40, and
  // adding an operation does not change them.
  std::vector<Trial> trials;
  for (int i = 0; i < 40; ++i) {
    Trial t{};
    t.rows = 1 + static_cast<std::int32_t>(rng() % 70);
    t.cols = 1 + static_cast<std::int32_t>(rng() % 140);
    t.top = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(t.rows));
    // With 10 rows and top 7 the remainder is taken by 3, so bottom is 8, 9 or 10: at least one
    // row, and never past the plane.
    t.bottom = t.top + 1 + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(t.rows - t.top));
    t.left = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(t.cols));
    t.right = t.left + 1 + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(t.cols - t.left));
    t.seed = rng();
    t.param = rng();
    trials.push_back(t);
  }
  for (const auto& [name, op] : operations()) {
    for (const Trial& t : trials) {
      // The loop over the levels leaves its last setting behind, so the scalar rule is forced
      // again before each expected result is made.
      tessel_simd_force_scalar(1);
      const std::vector<std::uint8_t> expected = op(t);
      for (int level : raster_test::available_simd_levels()) {
        tessel_simd_set_max_level(level);
        ASSERT_EQ(op(t), expected) << name << " level " << level << " on " << t.rows << "x" << t.cols << " rect ("
                                   << t.top << "," << t.left << ")-(" << t.bottom << "," << t.right << ")";
      }
    }
  }
}

}  // namespace plane_ops_levels
