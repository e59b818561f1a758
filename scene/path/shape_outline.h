#pragma once
// Outlines of the basic shapes written directly as `d` text from their
// geometry attributes (in the element's own user space, transform not
// applied), and the two number-to-text rules the shape-rebuilding commands
// write coordinates with.
#include <string>

#include "scene/core/node.h"
#include "scene/core/path_data.h"

namespace svgscene {

// The shortest decimal text that reads back as exactly x: whole numbers below
// 1e21 in plain digits, otherwise the first "%.{1..17}g" form that
// round-trips. -0 and non-finite values give "0". Locale-independent.
std::string shortest_number_text(double x);

// x rounded to three decimals, then written by shortest_number_text
// (44.4771525 -> "44.477", -0.0001 -> "0").
std::string rounded_number_text(double x);

// The outline of a path (its `d` unchanged), rect, circle, ellipse, polyline
// or polygon as `d` text; empty for other elements, for a `line` (see
// node_path_d) and for degenerate geometry. Tags compare by local name,
// case-sensitively.
std::string shape_to_path_d(const Node& element);

// Like shape_to_path_d, but a `line` gives "M x1,y1 L x2,y2" (empty when its
// ends coincide) and a node that is not an element gives the empty text.
std::string node_path_d(const Node& node);

// PathData as absolute commands separated by blanks ("M 10 20 L 30.5 40 Z"),
// like path_data_to_string but each number in its shortest exact text, so
// baked coordinates keep their precision (1000000.5 stays 1000000.5).
std::string path_data_to_exact_string(const PathData& pd);

}  // namespace svgscene
