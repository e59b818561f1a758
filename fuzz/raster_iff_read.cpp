// Fuzz target: the raster engine's IFF ILBM reader over arbitrary bytes.
// What it reads as indexed must write back and read again; when its colour
// table leaves room for white and black, every pixel keeps its colour.
#include <cstddef>
#include <cstdint>
#include <set>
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
    std::set<uint32_t> colours;
    for (int i = 0; i < 256; ++i)
      colours.insert(uint32_t{doc->color_table[0][i]} | uint32_t{doc->color_table[1][i]} << 8 |
                     uint32_t{doc->color_table[2][i]} << 16);
    if (colours.size() <= 254) {
      const TesselPlane a = tessel_vmarray_plane8(doc->channel_arrays[0]);
      const TesselPlane b = tessel_vmarray_plane8(back->channel_arrays[0]);
      for (int32_t r = 0; r < a.height; ++r)
        for (int32_t c = 0; c < doc->cols; ++c) {
          const uint8_t i = a.data[static_cast<int64_t>(r) * a.stride + c];
          const uint8_t j = b.data[static_cast<int64_t>(r) * b.stride + c];
          for (int k = 0; k < 3; ++k)
            if (doc->color_table[k][i] != back->color_table[k][j]) __builtin_trap();
        }
    }
    tessel_image_document_free(back);
  }
  tessel_image_document_free(doc);
  return 0;
}
