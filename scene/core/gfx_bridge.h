#pragma once
// Conversion between the scene's PathData and gfx paths, which do the area
// arithmetic (booleans, stroking, measuring, path effects).
#include "gfx/path.h"
#include "scene/core/path_data.h"

namespace svgscene {

// PathData as a gfx path; fill_type 0 nonzero, 1 even-odd. Arcs become the
// gfx path's SVG arcs; a non-finite segment ends the path there.
gfx::Path to_sk_path(const PathData& pd, int fill_type);

// The gfx path back as PathData of move, line, quad, cubic and close
// segments. A closed contour whose last point is not its start gets an
// explicit line back before the close; conics become eight quadratics.
PathData from_sk_path(const gfx::Path& path);

}  // namespace svgscene
