#pragma once
// The document's CMYK swatches, read from the SVG text: the colours the CMYK
// PDF export sets as process CMYK instead of RGB. Only swatches the document
// uses count.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace svgexport {

// Fractions (the swatch's percentages / 100, not clamped).
struct Cmyk {
  double c = 0;
  double m = 0;
  double y = 0;
  double k = 0;
  friend bool operator==(const Cmyk&, const Cmyk&) = default;
};

// Key: 24-bit RGB (red in bits 16-23, green 8-15, blue 0-7).
using CmykSwatchMap = std::map<std::uint32_t, Cmyk>;

// From the first se:swatches="..." attribute (JSON, or Base64 of JSON);
// empty when there is none or it is malformed.
CmykSwatchMap read_cmyk_swatches(std::string_view svg);

// From swatch-list bytes (JSON text): every well-formed CMYK swatch for which
// `used(id, lower-case hex)` is true; empty when the list is malformed. With
// no predicate every CMYK swatch counts as used.
CmykSwatchMap cmyk_swatches_from_json(std::string_view json,
                                      const std::function<bool(const std::string& id, const std::string& hex)>& used = {});

// True when the document is meant for CMYK output: data-norv-color-mode says
// "cmyk" (in any case); "rgb" says no; otherwise whether it has CMYK swatches.
bool svg_prefers_cmyk(std::string_view svg);

}  // namespace svgexport
