#pragma once
// The "matrix(...)" text of a transform, written with the rule by which
// geometry edits write numbers into attributes (format_number).
#include <string>

#include "scene/core/geometry.h"
#include "scene/core/number_text.h"

namespace svgscene {

// "matrix(a,b,c,d,e,f)" with each component through format_number.
std::string matrix_text(const Mat3& m);

}  // namespace svgscene
