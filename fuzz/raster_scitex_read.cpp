// Fuzz target: the raster engine's Scitex CT reader over arbitrary bytes. What it
// reads must write back and read again to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/scitex.h"
#include "fuzz/raster_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TesselImageDocument* doc = nullptr;
  if (tessel_read_scitex_document_from_bytes(data, size, &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  const uint64_t cap = tessel_scitex_document_max_encoded_length(doc);
  if (cap) {
    std::vector<uint8_t> out(cap);
    uint64_t n = 0;
    if (tessel_scitex_document_write_bytes(doc, "", out.data(), cap, &n) != TESSEL_OK || n > cap) __builtin_trap();
    TesselImageDocument* back = nullptr;
    if (tessel_read_scitex_document_from_bytes(out.data(), n, &back) != TESSEL_OK) __builtin_trap();
    if (!fuzz_same_plane_rows(doc, back, doc->channels)) __builtin_trap();
    tessel_image_document_free(back);
  }
  tessel_image_document_free(doc);
  return 0;
}
