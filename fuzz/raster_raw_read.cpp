// Fuzz target: the raster engine's raw reader. The first 8 bytes choose the
// description (rows, columns, channels, header length, layout, mode); the
// rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "raster/document/image_document.h"
#include "raster/formats/raw.h"
#include "raster/formats/read_options.h"

// Splits the input into an 8-byte description and a file body, stores the body in a temporary file
// and has the raw reader open it by path. The result must either be refused without a document or
// have the described size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // The offsets let bad values through too: rows and columns run from -8 to 65527, channels from
  // -1 to 18.
  TesselReadOptions o{9,
                      static_cast<int32_t>(data[0] | data[1] << 8) - 8,
                      static_cast<int32_t>(data[2] | data[3] << 8) - 8,
                      static_cast<int32_t>(data[4] % 20) - 1,
                      static_cast<int32_t>(data[5]) - 8,
                      static_cast<uint8_t>(data[6] % 3),
                      static_cast<int32_t>(data[7] % 10) - 1};
  char path[] = "/tmp/fuzz-raw-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data + 8, size - 8) == static_cast<ssize_t>(size - 8);
  close(fd);
  TesselImageDocument* doc = nullptr;
  const int rc = written ? tessel_read_raw_document(path, &o, &doc) : TESSEL_ERROR_IO;
  // Removed before the result is checked, so neither the early return nor a trap leaves the file
  // behind.
  unlink(path);
  if (rc != TESSEL_OK) {
    if (doc) __builtin_trap();
    return 0;
  }
  if (doc->rows != o.rows || doc->cols != o.cols || doc->channels != o.channels) __builtin_trap();
  tessel_image_document_free(doc);
  return 0;
}
