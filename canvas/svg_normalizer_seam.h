#pragma once
// The SVG normaliser the canvas runs over text handed to it before parsing.
// The normaliser lives in its own library; until the program installs it,
// text passes through unchanged.
#include <functional>
#include <string>
#include <string_view>

namespace canvas {

using SvgNormalizer = std::function<std::string(std::string_view)>;

// Installs the process-wide normaliser (an empty function restores the
// pass-through). Called at start-up, before any canvas loads text.
void setSvgNormalizer(SvgNormalizer fn);
std::string normalizeSvgForCanvas(std::string_view text);

}  // namespace canvas
