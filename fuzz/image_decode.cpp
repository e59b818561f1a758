// Fuzz target: every image decoder behind DecodeImage, with a small pixel cap
// so that inputs claiming large sizes are refused rather than allocated.
#include <cstddef>
#include <cstdint>

#include "gfx/codec.h"
#include "scene/structure/image/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfx::DecodeOptions options;
  options.max_pixels = uint64_t{1} << 22;
  auto result = gfx::DecodeImage(std::span<const uint8_t>(data, size), options);
  if (result.ok()) {
    const gfx::ImagePtr& img = *result;
    // Touch the corners so that a bad row pointer shows up under ASan.
    volatile uint32_t sink = img->pixel(0, 0) ^ img->pixel(img->width() - 1, img->height() - 1);
    (void)sink;
    // Encoding what was decoded must work too.
    auto png = gfx::EncodePng(*img, 1);
    (void)png;
  }
  // The straight-RGBA path used by tracing and sampling (only for data that
  // decoded under the small cap above, so no input allocates a lot here).
  if (result.ok()) {
    const svgscene::DecodedImage straight = svgscene::decode_image_bytes(data, size);
    if (!straight.ok || straight.rgba.size() != std::size_t{straight.width} * straight.height * 4) __builtin_trap();
  }
  return 0;
}
