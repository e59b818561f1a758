#pragma once
// Helpers shared by the raster engine tests: planes built in code, a deep
// snapshot of a document (record bytes plus every block it owns) for the
// "bad input leaves the document byte-identical" checks, and a loop that
// fails each allocation of an operation in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "raster/document/alloc.h"
#include "raster/document/image_document.h"
#include "raster/document/simd.h"
#include "raster/document/vmarray.h"

namespace raster_test {

inline TesselPoint pt(std::int32_t v, std::int32_t h) { return tessel_point_make(v, h); }

// Frees its document at the end of the scope.
struct DocGuard {
  TesselImageDocument* d = nullptr;
  DocGuard() = default;
  explicit DocGuard(TesselImageDocument* doc) : d(doc) {}
  DocGuard(const DocGuard&) = delete;
  DocGuard& operator=(const DocGuard&) = delete;
  ~DocGuard() { tessel_image_document_free(d); }
};

// A plane of the given size filled with pseudo-random bytes (padding too, so
// that kernels that read padding show up as differences).
inline TesselVMArray* random_plane(std::int32_t rows, std::int32_t row_bytes, std::uint32_t seed,
                                   std::int32_t interleave = 1) {
  TesselVMArray* a = nullptr;
  if (tessel_vmarray_create(rows, row_bytes, interleave, &a) != TESSEL_OK) return nullptr;
  std::mt19937 rng(seed);
  const std::size_t total = static_cast<std::size_t>(a->rows) * static_cast<std::size_t>(a->row_stride);
  for (std::size_t i = 0; i < total; ++i) a->data[i] = static_cast<std::uint8_t>(rng());
  return a;
}

// The used bytes of every row, packed.
inline std::vector<std::uint8_t> plane_bytes(const TesselVMArray* a) {
  std::vector<std::uint8_t> out;
  if (!a || !a->data) return out;
  for (std::int32_t r = 0; r < a->rows; ++r) {
    const std::uint8_t* p = a->data + static_cast<std::ptrdiff_t>(r) * a->row_stride;
    out.insert(out.end(), p, p + a->row_bytes);
  }
  return out;
}

// All bytes of a plane including row padding.
inline std::vector<std::uint8_t> plane_storage(const TesselVMArray* a) {
  if (!a || !a->data) return {};
  return std::vector<std::uint8_t>(a->data, a->data + static_cast<std::size_t>(a->rows) * a->row_stride);
}

inline std::uint8_t at(const TesselVMArray* a, std::int32_t row, std::int32_t col) {
  return a->data[static_cast<std::ptrdiff_t>(row) * a->row_stride + col];
}
inline void put(TesselVMArray* a, std::int32_t row, std::int32_t col, std::uint8_t v) {
  a->data[static_cast<std::ptrdiff_t>(row) * a->row_stride + col] = v;
}

// A document as bytes: the record itself (so every pointer and scalar) and
// the full storage of every plane and block it owns.
struct DocumentSnapshot {
  std::vector<std::uint8_t> record;
  std::vector<std::vector<std::uint8_t>> blocks;

  bool operator==(const DocumentSnapshot&) const = default;
};

inline void snapshot_plane(DocumentSnapshot& s, const TesselVMArray* a) {
  if (!a) {
    s.blocks.emplace_back();
    return;
  }
  std::vector<std::uint8_t> header(reinterpret_cast<const std::uint8_t*>(a),
                                   reinterpret_cast<const std::uint8_t*>(a) + sizeof *a);
  s.blocks.push_back(header);
  s.blocks.push_back(plane_storage(a));
}

inline DocumentSnapshot snapshot(const TesselImageDocument* d) {
  DocumentSnapshot s;
  if (!d) return s;
  s.record.assign(reinterpret_cast<const std::uint8_t*>(d), reinterpret_cast<const std::uint8_t*>(d) + sizeof *d);
  for (const TesselVMArray* a : d->channel_arrays) snapshot_plane(s, a);
  for (const TesselVMArray* a : d->magic_channel_arrays) snapshot_plane(s, a);
  snapshot_plane(s, d->selection_mask);
  snapshot_plane(s, d->float_mask);
  for (int i = 0; i < TESSEL_FLOAT_PLANES; ++i) {
    snapshot_plane(s, d->float_planes[i]);
    snapshot_plane(s, d->float_below_planes[i]);
  }
  snapshot_plane(s, d->float_alpha);
  if (d->print_info) s.blocks.emplace_back(d->print_info, d->print_info + d->print_info_length);
  for (int i = 0; i < TESSEL_SPOT_SLOTS; ++i) {
    if (d->spot_data[i]) s.blocks.emplace_back(d->spot_data[i], d->spot_data[i] + d->spot_data_length[i]);
  }
  if (d->misc_resources) {
    for (std::uint64_t i = 0; i < d->misc_resource_count; ++i) {
      const TesselMiscResource& r = d->misc_resources[i];
      if (r.data) s.blocks.emplace_back(r.data, r.data + r.length);
    }
  }
  return s;
}

// Runs `attempt` with its 1st, 2nd, ... allocation failing until a run makes
// no failing allocation. `attempt` returns the operation's code and must
// itself undo what a successful run did (free the result) so that the next
// run starts from the same state; `on_failure` checks the state after a
// failed run (document unchanged, out pointer null). Returns the number of
// allocations the successful run made.
inline int for_each_allocation_failure(const std::function<TesselError()>& attempt,
                                       const std::function<void(int n)>& on_failure = {}) {
  for (int n = 1; n < 10000; ++n) {
    tessel_alloc_fail_nth(static_cast<std::uint64_t>(n));
    const TesselError code = attempt();
    const bool fired = tessel_alloc_failure_fired() != 0;
    tessel_alloc_fail_nth(0);
    if (!fired) {
      EXPECT_EQ(code, TESSEL_OK) << "run without a failing allocation";
      return n - 1;
    }
    EXPECT_EQ(code, TESSEL_ERROR_ALLOCATION_FAILED) << "allocation " << n << " failed";
    if (on_failure) on_failure(n);
  }
  ADD_FAILURE() << "operation never finished without a failing allocation";
  return -1;
}

// Restores the kernel level when a test that walks the levels ends.
struct SimdLevelGuard {
  ~SimdLevelGuard() { tessel_simd_set_max_level(-1); }
};

// The levels this processor can run, scalar first.
inline std::vector<int> available_simd_levels() {
  std::vector<int> levels;
  for (int level = TESSEL_SIMD_SCALAR; level <= tessel_simd_detected_level(); ++level) levels.push_back(level);
  return levels;
}

}  // namespace raster_test
