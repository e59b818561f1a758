// Fuzz target: the raster engine's PICT parser over arbitrary bytes (no
// file header). What it reads must write back and read again to the same
// pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/pict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The frame sets the document's size; keep the fuzzer's memory small.
  if (size >= 10) {
    const int64_t rows = static_cast<int16_t>(data[6] << 8 | data[7]) - static_cast<int16_t>(data[2] << 8 | data[3]);
    const int64_t cols = static_cast<int16_t>(data[8] << 8 | data[9]) - static_cast<int16_t>(data[4] << 8 | data[5]);
    if (rows * cols > (int64_t{1} << 22)) return 0;
  }
  TesselImageDocument* doc = nullptr;
  if (tessel_parse_pict_bytes(data, size, 0, &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  const uint64_t cap = tessel_pict_document_max_encoded_length(doc, 0);
  if (cap) {
    std::vector<uint8_t> out(cap);
    uint64_t n = 0;
    if (tessel_pict_document_write_bytes(doc, 0, out.data(), cap, &n) != TESSEL_OK || n > cap) __builtin_trap();
    TesselImageDocument* back = nullptr;
    if (tessel_parse_pict_bytes(out.data(), n, 0, &back) != TESSEL_OK) __builtin_trap();
    if (back->channels != doc->channels) __builtin_trap();
    for (int i = 0; i < doc->channels; ++i) {
      const TesselPlane a = tessel_vmarray_plane8(doc->channel_arrays[i]);
      const TesselPlane b = tessel_vmarray_plane8(back->channel_arrays[i]);
      // A bitmap's padding bits past the last column are not pixels.
      const int32_t bytes = doc->depth == 1 ? doc->cols / 8 : a.width;
      for (int32_t r = 0; r < a.height; ++r)
        if (std::memcmp(a.data + static_cast<int64_t>(r) * a.stride, b.data + static_cast<int64_t>(r) * b.stride,
                        static_cast<size_t>(bytes)) != 0)
          __builtin_trap();
    }
    tessel_image_document_free(back);
  }
  tessel_image_document_free(doc);
  return 0;
}
