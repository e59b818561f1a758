#pragma once
// Stroke outlines built directly from straight polylines: each polyline is
// offset by half the stroke width to both sides with mitred joins; an open
// polyline gets caps and becomes one closed contour, a closed one becomes an
// outer and an inner ring to be filled with the even-odd rule. No miter
// limit, no dashes, no markers.
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"

namespace svgscene {

// x,y with each coordinate written by rounded_number_text.
std::string point_text(Point p);

// One point per input point, moved by d along the mitred normals (a closed
// polyline is oriented so that a positive d moves it outwards). Turns sharper
// than about 148 degrees move along the incoming normal only.
std::vector<Point> offset_polyline(const std::vector<Point>& points, bool closed, double d);

// "M..L..[Z]" of the polyline simplified with a 0.6 Douglas-Peucker
// tolerance (both ends kept); empty for fewer than two points.
std::string polyline_d(const std::vector<Point>& points, bool closed);

// The outline of the polyline stroked with width 2r and the cap style
// ("round", "square", anything else butt).
std::string polyline_stroke_d(const std::vector<Point>& points, bool closed, std::string_view cap, double r);

}  // namespace svgscene
