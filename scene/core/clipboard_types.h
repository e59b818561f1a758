#pragma once
// Clipboard types of copied drawing content. The canvas and the edit engine
// read and write them apart and must agree on them.
#include <string_view>

namespace svgscene {

// The program's own type: SVG text of the copied elements.
inline constexpr std::string_view kMimeSvgElements = "application/x-norvane-svg-elements";
// The public SVG image type, for other applications.
inline constexpr std::string_view kMimeSvgImage = "image/svg+xml";
inline constexpr std::string_view kMimeText = "text/plain";

}  // namespace svgscene
