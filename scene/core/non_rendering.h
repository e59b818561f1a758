#pragma once
// The one test for "an element that draws nothing where it stands": drawing,
// picking and bounds all skip the same elements (with their content), so
// what the user sees, what a click finds and what alignment measures agree.
#include "scene/core/node.h"

namespace svgscene {

// True for definitions and paint servers, which draw only through a
// reference (defs, gradients and their stops, mesh gradients, patterns, clip paths, filters
// and their primitives, masks, markers, symbols), and for descriptive,
// editor and foreign elements that never draw (title, desc, metadata, style,
// script, RDF, Inkscape's namedview and guides, SVG 1.2 flowRoot, the test
// suite's annotations, font descriptions). Local names of other elements are
// compared without regard to case.
bool is_non_rendering(const Node& element);

}  // namespace svgscene
