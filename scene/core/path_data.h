#pragma once
// The engine's geometry form of an outline: a list of absolute segments read
// from `d` text or made from the basic shapes, and written back as `d` text
// with absolute commands and "%.6g" numbers.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace svgscene {

enum class SegType : std::uint8_t { move = 0, line = 1, quad = 2, cubic = 3, arc = 4, close = 5 };

// One absolute segment. Which fields are used depends on the type:
//   move, line: p1 = end point
//   quad:       p1 = control point, p2 = end point
//   cubic:      p1, p2 = control points, p3 = end point
//   arc:        p1 = end point; rx, ry as written (may be negative), rotation
//               in degrees, the two flags
//   close:      nothing
// Unused fields stay zero / false.
struct PathSeg {
  SegType type = SegType::move;
  Point p1;
  Point p2;
  Point p3;
  double rx = 0;
  double ry = 0;
  double rotation = 0;
  bool large_arc = false;
  bool sweep = false;

  friend bool operator==(const PathSeg&, const PathSeg&) = default;
};

// A segment of `type` through the given points, arc fields at their defaults.
inline PathSeg make_path_seg(SegType type, Point p1 = {}, Point p2 = {}, Point p3 = {}) {
  PathSeg s;
  s.type = type;
  s.p1 = p1;
  s.p2 = p2;
  s.p3 = p3;
  return s;
}

struct PathData {
  std::vector<PathSeg> segs;
  bool ok = true;              // false when reading stopped at an error
  std::size_t error_pos = 0;   // byte offset of the error, 0 otherwise
  bool spare_flag = true;      // set by every producer; nothing reads it

  friend bool operator==(const PathData&, const PathData&) = default;
};

// Reads `d` text. On an error, keeps the segments read before it (what an SVG
// renderer draws) with ok = false and error_pos set. Never throws.
PathData parse_path_data(std::string_view d);

// Numbers of a `points` value in pairs until one cannot be read; a lone last
// number is dropped.
std::vector<Point> parse_points(std::string_view text);

// `d` text with absolute commands separated by blanks ("M 10 20 L 30.5 40 Z").
std::string path_data_to_string(const PathData& pd);

// Appends one command: a blank first when `out` is not empty, the letter, then
// each number after a blank in "%.6g" (independent of the process locale;
// negative zero prints as "0").
void append_command(std::string& out, char letter, std::span<const double> numbers);
void append_command(std::string& out, char letter, std::initializer_list<double> numbers);

// Appends one number as "%.6g" would print it in the C locale, with -0 as "0".
// Non-finite values, which no reader can take back, print as the nearest
// finite text: ±infinity as ±1.79769e+308, not-a-number as 0.
void append_number_g6(std::string& out, double v);

// End point of a segment; (0, 0) for close.
Point segment_end(const PathSeg& seg);

// ---------------------------------------------------------------------------
// Outlines of the basic shapes

// Empty when width or height ≤ 0. Radii ≤ 0 count as not given; one given
// radius serves for both; each is limited to half the side.
PathData rect_path(double x, double y, double width, double height, double rx, double ry);
// Empty when a radius ≤ 0; otherwise two half-ellipse arcs and a close.
PathData ellipse_path(double cx, double cy, double rx, double ry);
PathData circle_path(double cx, double cy, double r);
PathData line_path(double x1, double y1, double x2, double y2);
PathData poly_path(const std::vector<Point>& points, bool closed);

// The outline of an element from its geometry attributes: path (its `d`),
// rect, circle, ellipse, line, polyline, polygon and image (its box). Empty
// for any other element and for non-elements.
PathData shape_path_data(const Node& node);

}  // namespace svgscene
