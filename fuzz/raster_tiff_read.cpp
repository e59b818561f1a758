// Fuzz target: the raster engine's TIFF reader over arbitrary bytes. What it
// reads and can write must read back to the same planes, uncompressed and LZW.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/tiff.h"
#include "fuzz/raster_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TesselImageDocument* doc = nullptr;
  if (tessel_read_tiff_document_from_bytes(data, size, &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  // Large images proved by their data are fine for the reader, but the
  // round trip below would make the fuzzer slow.
  if (static_cast<uint64_t>(doc->rows) * static_cast<uint64_t>(doc->cols) <= (uint64_t{1} << 20)) {
    for (const int lzw : {0, 1}) {
      const uint64_t cap = tessel_tiff_document_max_encoded_length(doc, lzw);
      if (!cap) continue;
      std::vector<uint8_t> out(cap);
      uint64_t n = 0;
      if (tessel_tiff_document_write_bytes(doc, lzw, lzw, out.data(), cap, &n) != TESSEL_OK || n > cap)
        __builtin_trap();
      TesselImageDocument* back = nullptr;
      if (tessel_read_tiff_document_from_bytes(out.data(), n, &back) != TESSEL_OK) __builtin_trap();
      const int planes = doc->mode == TESSEL_MODE_RGB ? 3 : 1;
      const int32_t bytes = doc->mode == TESSEL_MODE_HALFTONE ? (doc->cols + 7) / 8 : doc->cols;
      if (!fuzz_same_plane_rows(doc, back, planes, bytes)) __builtin_trap();
      tessel_image_document_free(back);
    }
  }
  tessel_image_document_free(doc);
  return 0;
}
