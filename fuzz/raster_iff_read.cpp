// Fuzz target: the raster engine's IFF ILBM reader over arbitrary bytes.
// What it reads as indexed must write back and read again to the same
// indices.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/iff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TesselImageDocument* doc = nullptr;
  if (tessel_read_iff_document_from_bytes(data, size, &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  const uint64_t cap = tessel_iff_document_max_encoded_length(doc);
  if (doc->mode == TESSEL_MODE_INDEXED && cap) {
    std::vector<uint8_t> out(cap);
    uint64_t n = 0;
    if (tessel_iff_document_write_bytes(doc, out.data(), cap, &n) != TESSEL_OK || n > cap) __builtin_trap();
    TesselImageDocument* back = nullptr;
    if (tessel_read_iff_document_from_bytes(out.data(), n, &back) != TESSEL_OK) __builtin_trap();
    const TesselPlane a = tessel_vmarray_plane8(doc->channel_arrays[0]);
    const TesselPlane b = tessel_vmarray_plane8(back->channel_arrays[0]);
    for (int32_t r = 0; r < a.height; ++r)
      if (std::memcmp(a.data + static_cast<int64_t>(r) * a.stride, b.data + static_cast<int64_t>(r) * b.stride,
                      static_cast<size_t>(a.width)) != 0)
        __builtin_trap();
    tessel_image_document_free(back);
  }
  tessel_image_document_free(doc);
  return 0;
}
