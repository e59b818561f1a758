#pragma once
// Checks and the document-wrapper loop shared by the filter sources.
#include <cstdint>

#include "raster/document/alloc.h"
#include "raster/document/bands.h"
#include "raster/document/conventions.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"

namespace tessel_filters {

struct Box {
  std::int32_t top, left, bottom, right;
  std::int32_t height() const { return bottom - top; }
  std::int32_t width() const { return right - left; }
  bool empty() const { return bottom <= top || right <= left; }
};

inline Box box_of(TesselPoint top_left, TesselPoint bottom_right) {
  return Box{tessel_point_v(top_left), tessel_point_h(top_left), tessel_point_v(bottom_right),
             tessel_point_h(bottom_right)};
}

inline std::uint8_t* row(TesselPlane p, std::int32_t r) {
  return p.data + static_cast<std::ptrdiff_t>(r) * p.stride;
}
inline const std::uint8_t* crow(TesselPlane p, std::int32_t r) {
  return p.data + static_cast<std::ptrdiff_t>(r) * p.stride;
}
inline std::int32_t clampi(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline std::uint8_t clamp_u8(std::int64_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The checks most plane filters share: both views valid, the rectangle valid
// for the source and non-empty, distinct pixel blocks, and a destination that
// holds (0,0)-(H,W).
inline bool plane_filter_args_ok(const TesselPlane& source, const TesselPlane& destination, TesselPoint top_left,
                                 TesselPoint bottom_right) {
  if (!tessel_core_plane_is_valid(&source) || !tessel_core_plane_is_valid(&destination)) return false;
  if (!tessel_core_rect_is_valid_for_plane(top_left, bottom_right, &source)) return false;
  const Box b = box_of(top_left, bottom_right);
  if (b.empty() || source.data == destination.data) return false;
  return destination.height >= b.height() && destination.width >= b.width();
}

inline TesselPlane plane_of(TesselVMArray* a) { return tessel_vmarray_plane8(a); }

// Runs filter(channel view, temporary view, channel index) for every channel
// of a document into H x W temporaries, and copies them back only when every
// channel succeeded; then sets `dirty`. Nothing in the document changes on a
// failure.
template <class Filter>
TesselError run_document_filter(TesselImageDocument* document, TesselPoint top_left, TesselPoint bottom_right,
                                Filter&& filter) {
  if (!document || !tessel_image_document_valid_size(document) || document->depth != 8) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const Box b = box_of(top_left, bottom_right);
  if (b.empty()) return TESSEL_ERROR_INVALID_ARGUMENT;
  const std::int32_t channels = document->channels;
  for (std::int32_t i = 0; i < channels; ++i) {
    const TesselVMArray* a = document->channel_arrays[i];
    if (!a || !a->data) return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselPlane view = tessel_vmarray_plane8(a);
    if (!tessel_core_rect_is_valid_for_plane(top_left, bottom_right, &view)) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselVMArray* temps[TESSEL_MAX_CHANNELS] = {};
  TesselError code = TESSEL_OK;
  for (std::int32_t i = 0; i < channels && code == TESSEL_OK; ++i) {
    code = tessel_vmarray_create(b.height(), b.width(), tessel_image_document_interleave(document, i), &temps[i]);
    if (code == TESSEL_OK) code = filter(tessel_vmarray_plane8(document->channel_arrays[i]), plane_of(temps[i]), i);
  }
  if (code == TESSEL_OK) {
    const TesselPoint origin = tessel_point_make(0, 0), size = tessel_point_make(b.height(), b.width());
    for (std::int32_t i = 0; i < channels && code == TESSEL_OK; ++i) {
      code = tessel_vmarray_move_u8_rect(temps[i], document->channel_arrays[i], origin, size, top_left,
                                         bottom_right);
    }
    if (code == TESSEL_OK) document->dirty = 1;
  }
  for (TesselVMArray*& t : temps) t = tessel_vmarray_free(t);
  return code;
}

// Runs a plane filter whose output rows each depend on the source plane
// alone (rows and columns clamped to the plane, never to the rectangle) over
// bands of the rectangle's rows: every band filters its own rows straight
// into its own rows of the destination, so one band or many give the same
// bytes. The caller has checked the arguments.
template <class Filter>
TesselError run_row_local_bands(TesselPlane source, TesselPlane destination, TesselPoint top_left,
                                TesselPoint bottom_right, const TesselBandRunner* runner, Filter&& filter) {
  const Box b = box_of(top_left, bottom_right);
  return tessel_run_row_bands(runner, b.height(), 1, [&](std::int32_t top, std::int32_t bottom) {
    const TesselPlane out{destination.data + static_cast<std::ptrdiff_t>(top) * destination.stride, destination.width,
                          destination.height - top, destination.stride};
    return filter(source, out, tessel_point_make(b.top + top, b.left), tessel_point_make(b.top + bottom, b.right));
  });
}

}  // namespace tessel_filters
