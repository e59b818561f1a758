// Fuzz target: the raster engine's Targa reader over arbitrary bytes (given
// to it as a memory stream). What it reads must write back and read again to
// the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/targa.h"
#include "fuzz/raster_fuzz_support.h"

namespace {

int read_targa(const uint8_t* data, size_t size, TesselImageDocument** out) {
  std::FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr;
  if (!f) return TESSEL_ERROR_IO;
  const int rc = tessel_read_targa_document_from_stream(f, out);
  std::fclose(f);
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Width x height, capped for the fuzzer's memory (the reader itself checks
  // them against the data before allocating).
  if (size >= 16 && static_cast<uint64_t>(data[12] | data[13] << 8) * static_cast<uint64_t>(data[14] | data[15] << 8) >
                        (uint64_t{1} << 22))
    return 0;
  TesselImageDocument* doc = nullptr;
  if (read_targa(data, size, &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  const int bits = doc->mode == TESSEL_MODE_RGB ? 24 : 8;
  const uint64_t cap = tessel_targa_document_max_encoded_length(doc, bits);
  if (!cap) __builtin_trap();
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  if (tessel_targa_document_write_bytes(doc, bits, out.data(), cap, &n) != TESSEL_OK) __builtin_trap();
  TesselImageDocument* back = nullptr;
  if (read_targa(out.data(), n, &back) != TESSEL_OK) __builtin_trap();
  if (!fuzz_same_plane_rows(doc, back, doc->channels)) __builtin_trap();
  tessel_image_document_free(back);
  tessel_image_document_free(doc);
  return 0;
}
