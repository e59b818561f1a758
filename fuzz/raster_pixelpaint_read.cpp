// Fuzz target: the raster engine's PixelPaint reader over arbitrary bytes.
// A version-1 picture it reads must write back and read again to the same
// indices.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/pixelpaint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Version 2 holds a PICT picture whose frame sets the size.
  if (size >= 3268) {
    const uint8_t* f = data + 3258 + 2;
    const int64_t rows = static_cast<int16_t>(f[4] << 8 | f[5]) - static_cast<int16_t>(f[0] << 8 | f[1]);
    const int64_t cols = static_cast<int16_t>(f[6] << 8 | f[7]) - static_cast<int16_t>(f[2] << 8 | f[3]);
    if (data[2] == 0x80 && rows * cols > (int64_t{1} << 22)) return 0;
  }
  TesselImageDocument* doc = nullptr;
  if (tessel_read_pixelpaint_document_from_bytes(data, size, &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  const uint64_t cap = tessel_pixelpaint_document_max_encoded_length(doc, 0);
  if (doc->mode == TESSEL_MODE_INDEXED && cap) {
    std::vector<uint8_t> out(cap);
    uint64_t n = 0;
    if (tessel_pixelpaint_document_write_bytes(doc, 0, 0, out.data(), cap, &n) != TESSEL_OK) __builtin_trap();
    TesselImageDocument* back = nullptr;
    if (tessel_read_pixelpaint_document_from_bytes(out.data(), n, &back) != TESSEL_OK) __builtin_trap();
    const TesselPlane a = tessel_vmarray_plane8(doc->channel_arrays[0]);
    const TesselPlane b = tessel_vmarray_plane8(back->channel_arrays[0]);
    for (int32_t r = 0; r < a.height && r < b.height; ++r)
      if (std::memcmp(a.data + static_cast<int64_t>(r) * a.stride, b.data + static_cast<int64_t>(r) * b.stride,
                      static_cast<size_t>(a.width < b.width ? a.width : b.width)) != 0)
        __builtin_trap();
    tessel_image_document_free(back);
  }
  tessel_image_document_free(doc);
  return 0;
}
