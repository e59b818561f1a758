#pragma once
// Absolute segment records: every segment of the edit segment list with its
// own points spelled out, for the geometric edits (scissor cut, nearest
// point, Subdivide, Smooth Paths). S and T are resolved into C and Q, and Z
// gets the point it returns to. Records are written back with numbers snapped
// to the screen grid of the current zoom.
#include <string>
#include <vector>

#include "scene/path/edit_path.h"

namespace svgscene {

// One record per segment, in list order (record index == segment index). The
// start point of a record is the end point of the record before it.
struct AbsSegment {
  char cmd = 'M';       // M, L, Q, C, A or Z (never S or T)
  double x = 0;         // end point; for Z the start of its subpath
  double y = 0;
  double x1 = 0;        // Q: control point; C: first control point
  double y1 = 0;
  double x2 = 0;        // C: second control point
  double y2 = 0;
  double rx = 0;        // A only
  double ry = 0;
  double rotation = 0;  // A only, degrees
  int large_arc = 0;    // A only: 1 when the large-arc number is not 0
  int sweep = 0;        // A only: 1 when the sweep number is not 0
};

// Converts the list. Fails (returning false, `out` untouched) when a segment
// other than M comes before the first M or a segment has a letter other than
// M L Q T S C A Z.
bool to_absolute_segments(const EditSegList& segs, std::vector<AbsSegment>& out);

// "M1,2", "L1,2", "Q1,2 3,4", "C1,2 3,4 5,6", "A5,5 30 1,0 10,0" or "Z", each
// number through grid_number_text; empty for any other command.
std::string segment_record_text(const AbsSegment& rec, double grid_scale);

// x truncated toward zero to a multiple of 1/s, in its shortest exact text
// (format_number): with s = 4, 2.3 gives 2.25 and -2.3 gives -2.25.
// Values that are not finite, or a scale that makes them so, give "0".
std::string grid_number_text(double x, double s);

}  // namespace svgscene
