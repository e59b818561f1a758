// Fuzz target: the raster engine's colour side files over arbitrary bytes:
// 8BTF transfer functions (each spec that reads is solved, and writing then
// reading gives the same specs) and 8BCT colour tables (reading and writing
// back gives the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/colour/color_table.h"
#include "raster/colour/transfer.h"
#include "raster/document/image_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TesselTransferSpec specs[4];
  if (tessel_transfer_specs_read_8btf(data, size, specs, 4) == TESSEL_OK) {
    int32_t samples[21];
    for (const TesselTransferSpec& s : specs) {
      if (tessel_transfer_spec_solve(&s, samples, 21) == TESSEL_OK) {
        for (int32_t v : samples)
          if (v < 0 || v > 1000) __builtin_trap();
      }
    }
    uint8_t out[42];
    uint64_t written = 0;
    if (tessel_transfer_specs_write_8btf(specs, 4, out, sizeof out, &written) != TESSEL_OK || written != 42)
      __builtin_trap();
    TesselTransferSpec back[4];
    if (tessel_transfer_specs_read_8btf(out, written, back, 4) != TESSEL_OK) __builtin_trap();
    if (std::memcmp(back, specs, sizeof specs) != 0) __builtin_trap();
  }
  uint8_t table[768];
  if (tessel_indexed_color_table_read_8bct(data, size, table) == TESSEL_OK) {
    uint8_t out[768];
    uint64_t written = 0;
    if (tessel_indexed_color_table_write_8bct(table, out, sizeof out, &written) != TESSEL_OK || written != 768 ||
        std::memcmp(out, data, 768) != 0)
      __builtin_trap();
  }
  return 0;
}
