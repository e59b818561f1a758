#pragma once
// The one rule by which geometry edits write numbers into attributes, and the
// "matrix(...)" text of a transform built on it.
#include <string>

#include "scene/core/geometry.h"

namespace svgscene {

// The fixed-point text with the fewest decimals that reads back as exactly the
// same double; the shortest exact "%g" form only below 1e-6, from 1e16 up, or
// when no fixed text reproduces the value. Zero (also -0), infinities and NaN
// give "0". Independent of the process locale.
std::string format_number(double x);

// "matrix(a,b,c,d,e,f)" with each component through format_number.
std::string matrix_text(const Mat3& m);

}  // namespace svgscene
