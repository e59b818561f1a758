#pragma once
// Path refit: tidying path data produced by geometric operations (boolean
// results, eraser pieces). Zero-length segments are dropped, each subpath is
// cut at its corners, and each run of smoothly joined segments is replaced by
// fewer cubics when a fit stays within a distance tolerance, or a run of
// nearly collinear lines by one line.
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"

namespace svgscene {

struct RefitSegment {
  bool is_line = true;
  Point control1;  // (0, 0) for a line
  Point control2;
  Point end;
};

struct RefitSubpath {
  Point start;
  std::vector<RefitSegment> segments;
  bool closed = false;
};

struct RefitTangent {
  Point unit;         // zero when the length is below 1e-12
  double length = 0;
};

// Direction arriving at the segment's end: end - second control point,
// falling back to the first control point and then to the start when a
// candidate is no longer than 1e-9.
RefitTangent end_tangent(const RefitSegment& seg, Point start);

// Direction leaving the start: first control point - start, then the second
// control point, then the end.
RefitTangent start_tangent(const RefitSegment& seg, Point start);

// Appends the refit of one run of segments from `start` to `end`.
void refit_run(Point start, const std::vector<RefitSegment>& segments, Point end, std::vector<RefitSegment>& out,
               double tolerance);

// Refits absolute path data made of M, L, C, Q and Z (separated by blanks or
// commas). Numbers are written rounded to thousandths. Data it cannot read
// (other or relative commands, numbers glued to letters, missing numbers) is
// returned unchanged. A tolerance that is not positive counts as 1e-9.
std::string refit_path_d(std::string_view d, double tolerance);

}  // namespace svgscene
