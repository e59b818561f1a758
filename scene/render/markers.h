#pragma once
// Vertex list and orientation of markers, exposed for tests.
#include <string>
#include <vector>

#include "scene/core/path_data.h"

namespace svgscene {

// One vertex of a marked shape; angles in radians (atan2 of a direction).
struct MarkerVertex {
  double x = 0;
  double y = 0;
  double in_angle = 0;
  double out_angle = 0;
  bool has_in = false;
  bool has_out = false;
};

// Every vertex in geometry order with its incoming and outgoing direction.
std::vector<MarkerVertex> marker_vertices(const PathData& pd);
// Rotation of a marker at a vertex for an orient value (trimmed, lower-cased):
// "auto" bisects the two directions, "auto-start-reverse" turns the first
// vertex around, anything else is degrees.
double marker_angle(const MarkerVertex& v, const std::string& orient, bool first);

}  // namespace svgscene
