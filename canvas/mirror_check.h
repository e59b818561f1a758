#pragma once
// Mirror-mode checks: the signatures the canvas expects the other editor's
// next answer to carry after a write-back.
#include <string>
#include <vector>

namespace svgscene {
struct Node;
}

namespace canvas {

// For each name whose value is not empty: name "=" value "|". A value that
// reads completely as a number is written with three decimals, any other
// value in lower case.
std::string attrSignature(const svgscene::Node& element, const std::vector<std::string>& names);

}  // namespace canvas
