// Fuzz target for the CMYK rewrite of PDF bytes and content streams: any
// bytes come back either unchanged (count 0) or as a rewritten file (count
// above 0); the content-stream rewriter never reports a conversion without
// output.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "canvas/export/content_rewrite.h"
#include "canvas/export/pdf_cmyk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const svgexport::CmykSwatchMap swatches = {{0xFF0000, {0, 1, 1, 0}}, {0xFFFFFF, {0, 0, 0, 0}}};
  std::int32_t count = -1;
  const std::string out = svgexport::pdf_to_cmyk_with_swatches(bytes, swatches, &count);
  if (count < 0 || (count == 0 && out != bytes)) std::abort();
  std::string stream;
  std::int32_t n = -1;
  const svgexport::ColorSpaceResources resources = {{"/CS0", svgexport::ColorSpaceFamily::kRGB}};
  if (svgexport::rewrite_content_stream(bytes, swatches, stream, n, resources) && n <= 0) std::abort();
  std::string inflated;
  (void)svgexport::zlib_inflate(bytes, inflated);
  return 0;
}
