// Fuzz target: images opened as photo documents (native decode of every
// depth and colour model, then the document paths and orientation), with a
// small pixel cap so that inputs claiming large sizes are refused.
#include <cstddef>
#include <cstdint>

#include "gfx/codec.h"
#include "photodoc/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfx::DecodeOptions options;
  options.max_pixels = uint64_t{1} << 20;
  auto native = gfx::DecodeNative(std::span<const uint8_t>(data, size), options);
  if (!native.ok()) return 0;
  for (bool named : {true, false}) {
    std::string err;
    auto doc = photodoc::decode_image_source(&native.value(), &err, named);
    if (doc) {
      std::string why;
      if (!doc->validate(&why)) __builtin_trap();
    }
  }
  return 0;
}
