// Fuzz target: the raster engine's EPS reader over arbitrary bytes (written
// to a private file, since plates are found beside it). What it reads must
// write back and read again to the same pixels.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/eps.h"
#include "raster/formats/format_file.h"
#include "fuzz/raster_fuzz_support.h"

namespace {

int read_eps(const std::string& path, const uint8_t* data, size_t size, TesselImageDocument** out) {
  if (tessel_write_file_bytes(path.c_str(), data, size) != TESSEL_OK) return TESSEL_ERROR_IO;
  return tessel_read_eps_document(path.c_str(), out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz-eps-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  const std::string path = folder + "/input.eps";
  TesselImageDocument* doc = nullptr;
  const int rc = read_eps(path, data, size, &doc);
  if (rc != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  // A document too large for the fuzzer's memory is not written back.
  if (static_cast<uint64_t>(doc->rows) * static_cast<uint64_t>(doc->cols) <= (uint64_t{1} << 20)) {
    for (int binary : {0, 1}) {
      const uint64_t cap = tessel_eps_document_max_encoded_length(doc, binary, 0);
      if (!cap) __builtin_trap();
      std::vector<uint8_t> out(cap);
      uint64_t n = 0;
      if (tessel_eps_document_write_bytes(doc, binary, 0, out.data(), cap, &n) != TESSEL_OK) __builtin_trap();
      TesselImageDocument* back = nullptr;
      if (read_eps(path, out.data(), n, &back) != TESSEL_OK || back->channels != doc->channels) __builtin_trap();
      if (!fuzz_same_plane_rows(doc, back, doc->channels)) __builtin_trap();
      tessel_image_document_free(back);
    }
  }
  tessel_image_document_free(doc);
  return 0;
}
