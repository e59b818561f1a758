#pragma once
// Thin anti-aliased strokes of very large outlines: the line segments of a
// path, each a capsule `width` device pixels wide (round caps and joins),
// painted in one colour straight into a raster target. A path of hundreds
// of thousands of segments draws in milliseconds, where the general stroker
// takes most of a second; where segments overlap the coverage is the
// largest of them, so joins do not darken.
//
// Curves are drawn as their end points joined by lines: flatten first. On a
// target that is not an ARGB32 raster (a recording, a PDF page) the path is
// stroked the general way with the same width, round caps and joins.
#include <vector>

#include "gfx/canvas.h"
#include "gfx/color.h"
#include "gfx/path.h"

namespace gfx {

void stroke_thin_lines(Canvas& canvas, const Path& path, Color color, double width);

// The same for line segments given as they are (user units). A segment
// whose start is the previous one's end continues its polyline; any other
// starts a new one. Callers that already hold their outline as points skip
// building a path.
struct ThinSegment {
  float ax, ay, bx, by;
};
void stroke_thin_segments(Canvas& canvas, std::vector<ThinSegment> segments, Color color, double width);

}  // namespace gfx
