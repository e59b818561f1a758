// Colour-lookup side files: both readers on the same bytes. A table either
// reader accepts is valid and can be applied to pixels.
#include <cstddef>
#include <cstdint>

#include "gfx/color_lookup_3d.h"
#include "photodoc/color_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  for (const char* ext : {"cube", "3dl"}) {
    photodoc::ColorLookup rec;
    std::string error;
    if (!photodoc::load_color_lookup(bytes, size, ext, rec, &error)) {
      if (error.empty()) __builtin_trap();  // every refusal names its fault
      continue;
    }
    if (!rec.valid()) __builtin_trap();
    auto lut = photodoc::lut_color_filter(rec);
    if (!lut) __builtin_trap();
    std::uint32_t px[4] = {0xFF000000u, 0xFFFFFFFFu, 0x80402010u, 0};
    gfx::apply_color_lookup(px, 4, 1, sizeof px, *lut, 0xFFFFFFFFu);
    for (std::uint32_t p : px)
      if ((p >> 24) != 0xFF) __builtin_trap();
  }
  return 0;
}
