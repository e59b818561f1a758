// Fuzz target: the engine's own document reader with arbitrary resource-fork
// bytes (in the AppleDouble companion) over a fixed data fork of 64 bytes.
// What it reads must write back and read again to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/format_file.h"
#include "raster/formats/internal_document.h"
#include "raster/formats/resource_fork.h"

// Sends each input through two files in one temporary folder. The fuzzer's bytes become the
// resource fork of "input", the reader builds a document from it, and that document is written to
// "copy", read again and compared plane by plane. An input that cannot be stored or read ends the
// run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made on the first call only; later calls in this process reuse the folder and both file names.
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz-own-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  const std::string path = folder + "/input";
  std::vector<uint8_t> pixels(64);
  // The cast keeps the low 8 bits, so i = 7 gives 259 - 256 = 3. As 37 is odd, all 64 values
  // differ and a shifted row shows.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
  if (tessel_write_file_bytes(path.c_str(), pixels.data(), pixels.size()) != TESSEL_OK) return 0;
  if (size == 0 || tessel_write_internal_resource_fork(path.c_str(), data, size) != TESSEL_OK) return 0;
  TesselImageDocument* doc = nullptr;
  if (tessel_read_internal_document(path.c_str(), &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  const std::string copy = folder + "/copy";
  // A refused write is accepted, but a file that was written has to read back.
  if (tessel_internal_document_write_file(copy.c_str(), doc) == TESSEL_OK) {
    TesselImageDocument* back = nullptr;
    if (tessel_read_internal_document(copy.c_str(), &back) != TESSEL_OK) __builtin_trap();
    for (int i = 0; i < doc->channels; ++i) {
      const TesselPlane a = tessel_vmarray_plane8(doc->channel_arrays[i]);
      const TesselPlane b = tessel_vmarray_plane8(back->channel_arrays[i]);
      // Rows are compared one by one because the two planes may differ in stride; bytes past the
      // width are ignored.
      for (int32_t r = 0; r < a.height; ++r)
        if (std::memcmp(a.data + static_cast<int64_t>(r) * a.stride, b.data + static_cast<int64_t>(r) * b.stride,
                        static_cast<size_t>(a.width)) != 0)
          __builtin_trap();
    }
    tessel_image_document_free(back);
  }
  tessel_image_document_free(doc);
  return 0;
}
