#pragma once
// What the raster format fuzz targets share: comparing a document with the
// one read back from its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/document/image_document.h"

// Whether the first `channels` planes of the two documents hold the same
// bytes, `row_bytes` of each row (the first document's width when
// negative), over the rows both have.
inline bool fuzz_same_plane_rows(const TesselImageDocument* a, const TesselImageDocument* b, int channels,
                                 int32_t row_bytes = -1) {
  for (int i = 0; i < channels && i < a->channels && i < b->channels; ++i) {
    const TesselPlane p = tessel_vmarray_plane8(a->channel_arrays[i]);
    const TesselPlane q = tessel_vmarray_plane8(b->channel_arrays[i]);
    const int32_t width = row_bytes < 0 ? p.width : row_bytes;
    for (int32_t r = 0; r < p.height && r < q.height; ++r)
      if (std::memcmp(p.data + static_cast<int64_t>(r) * p.stride, q.data + static_cast<int64_t>(r) * q.stride,
                      static_cast<size_t>(width)) != 0)
        return false;
  }
  return true;
}
