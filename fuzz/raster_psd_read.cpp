// Fuzz target: the raster engine's PSD reader (merged image) over arbitrary
// bytes.
#include <cstddef>
#include <cstdint>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/psd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TesselImageDocument* doc = nullptr;
  if (tessel_read_psd_document_from_bytes(data, size, &doc) != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  // Touch the last sample of every plane so that a bad row shows under ASan.
  volatile uint32_t sink = 0;
  for (int i = 0; i < doc->channels; ++i) {
    const TesselPlane p = tessel_vmarray_plane8(doc->channel_arrays[i]);
    sink = sink + p.data[static_cast<int64_t>(p.height - 1) * p.stride + doc->cols - 1];
  }
  (void)sink;
  tessel_image_document_free(doc);
  return 0;
}
