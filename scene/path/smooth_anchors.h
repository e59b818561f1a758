#pragma once
// Making selected anchors of a path smooth: at each anchor both handles are
// laid along the chord between its neighbouring anchors, each one third as
// long as the distance to its neighbour; the two segments meeting there become
// cubics.
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/path/edit_path.h"

namespace svgscene {

// Per-segment start and end points, indexed like the segment list.
struct SegmentEndpoints {
  std::vector<double> start_x;  // end of the previous segment; 0 for segment 0
  std::vector<double> start_y;
  std::vector<double> end_x;    // last two numbers; a Z ends at its subpath's M point
  std::vector<double> end_y;
  std::vector<int> subpath_start;  // most recent M at or before; -1 before the first M
};

SegmentEndpoints segment_endpoints(const EditSegList& segs);

// Rewrites segment `index` as a C with the same start (sx, sy) and end point:
// L with handles at the thirds of the chord, Q and T by degree elevation, S
// with its reflected first control point. C, A, M and Z are left alone, and
// so is a Q or T whose control point cannot be found.
void segment_to_cubic(EditSegList& segs, int index, double sx, double sy);

// The control point of a Q or T segment; a T reflects the control point of
// the Q or T before it about its start point (its own start when none).
// False when the index is out of range or the segment is neither Q nor T.
bool quad_control_point(const EditSegList& segs, int index, const SegmentEndpoints& ends, Point& out);

// Smooths the selected anchors of `d`. Returns the new text in the normal
// form, or the empty text when nothing qualifies or nothing changed.
// `out_selection`, when given, is emptied and receives the result's anchor
// indices for the selection (shifted where an explicit closing line had to
// be inserted), also when the result is empty.
std::string smooth_anchors(std::string_view d, const std::vector<int>& selected,
                           std::vector<int>* out_selection = nullptr);

}  // namespace svgscene
