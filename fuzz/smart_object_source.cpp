// Fuzz target: a placed file probed as every smart-object kind (content
// tests, embedded source SVG, SVG geometry, PDF pages converted to SVG).
#include <cstddef>
#include <cstdint>
#include <string>

#include "photodoc/smart_object/pdf_to_svg.h"
#include "photodoc/smart_object/smart_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace photodoc::smart_object;
  const Bytes bytes(data, size);
  for (const char* name : {"placed.svg", "placed.pdf", "placed.ai"}) {
    SourceInfo info;
    std::string err;
    (void)probe(bytes, name, info, &err);
  }
  std::string embedded;
  if (extract_embedded_svg(bytes, embedded)) (void)strip_guides_layer(embedded);
  const PdfToSvgResult r = pdf_page_to_svg(data, size, 1);
  if (r.ok) {
    SvgGeometry g;
    if (!parse_svg_geometry(r.svg, g, nullptr)) __builtin_trap();  // the converter always writes an svg root
  }
  clear_decoded_images();
  clear_converted_pages();
  return 0;
}
