#pragma once
// The sampled nearest point of a path, as the scissor tool finds where to cut.
#include <string_view>

namespace svgscene {

struct PathHit {
  bool found = false;
  int segment = 0;  // index of the segment (of its Z for a closing line)
  double t = 0;     // curve parameter, strictly between 0 and 1
  double x = 0;
  double y = 0;
};

// Samples every drawing segment and closing line of `d` at u = k/36
// (k = 1..35) and returns the sample nearest to (x, y); equal distances keep
// the earlier sample. Segment end points are never returned, so a cut there
// never falls on an anchor. Not found for unreadable data, a path that does
// not start with M, or one without drawing segments.
PathHit nearest_path_point(std::string_view d, double x, double y);

}  // namespace svgscene
