#pragma once
// Subdivide: doubling the anchors of a path.
#include <string>
#include <string_view>

namespace svgscene {

// Splits every drawing segment of `d` at its middle into two segments of the
// same kind (an arc with a zero radius into two lines) and gives every closing
// line that has length an anchor at its middle. S and T come back as C and Q
// with explicit control points. Returns the normal form, or the empty text
// when the data is unusable or nothing was split.
std::string subdivide_path_d(std::string_view d);

}  // namespace svgscene
