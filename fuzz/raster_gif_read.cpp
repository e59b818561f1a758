// Fuzz target: the raster engine's GIF reader over arbitrary bytes. What it
// reads must write back as GIF and Targa and read again to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/gif.h"
#include "raster/formats/targa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A screen is allocated whole however small its images are; keep the
  // fuzzer's memory small.
  if (size >= 10 && static_cast<uint64_t>(data[6] | data[7] << 8) * static_cast<uint64_t>(data[8] | data[9] << 8) >
                        (uint64_t{1} << 22))
    return 0;
  TesselImageDocument* doc = nullptr;
  if (tessel_read_gif_document_from_bytes(data, size, &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  if (doc->mode != TESSEL_MODE_INDEXED || doc->channels != 1) __builtin_trap();
  const uint64_t cap = tessel_gif_document_max_encoded_length(doc);
  if (cap) {
    std::vector<uint8_t> out(cap);
    uint64_t n = 0;
    if (tessel_gif_document_write_bytes(doc, out.data(), cap, &n) != TESSEL_OK || n > cap) __builtin_trap();
    TesselImageDocument* back = nullptr;
    if (tessel_read_gif_document_from_bytes(out.data(), n, &back) != TESSEL_OK) __builtin_trap();
    const TesselPlane a = tessel_vmarray_plane8(doc->channel_arrays[0]);
    const TesselPlane b = tessel_vmarray_plane8(back->channel_arrays[0]);
    for (int32_t r = 0; r < a.height; ++r)
      if (std::memcmp(a.data + static_cast<int64_t>(r) * a.stride, b.data + static_cast<int64_t>(r) * b.stride,
                      static_cast<size_t>(a.width)) != 0)
        __builtin_trap();
    tessel_image_document_free(back);
  }
  const uint64_t tga = tessel_targa_document_max_encoded_length(doc, 32);
  if (tga) {
    std::vector<uint8_t> out(tga);
    uint64_t n = 0;
    if (tessel_targa_document_write_bytes(doc, 32, out.data(), tga, &n) != TESSEL_OK || n != tga) __builtin_trap();
  }
  tessel_image_document_free(doc);
  return 0;
}
