#pragma once
// Plain geometry values shared by the scene engine, the model and the canvas,
// the SVG number scanner and the `transform` attribute reader.
//
// Angles in these interfaces are degrees. All values are doubles.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/text_chars.h"

namespace svgscene {

inline constexpr double kPi = 3.141592653589793;

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// An axis-aligned box. It is empty when xmin > xmax or ymin > ymax; a
// default-constructed Rect is the empty box (1, 1, 0, 0) that producers grow
// from. A box of one point (xmin == xmax) is not empty.
struct Rect {
  double xmin = 1;
  double ymin = 1;
  double xmax = 0;
  double ymax = 0;

  bool empty() const { return xmin > xmax || ymin > ymax; }
  // Grows the box to include (x, y); an empty box becomes (x, y, x, y).
  void add_xy(double x, double y);
  void add_point(Point p) { add_xy(p.x, p.y); }
  // Union: an empty `other` changes nothing, an empty receiver becomes `other`.
  void add_rect(const Rect& other);

  friend bool operator==(const Rect&, const Rect&) = default;
};

// The affine map x' = a·x + c·y + e, y' = b·x + d·y + f (SVG matrix(a b c d e f)).
struct Mat3 {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double e = 0;
  double f = 0;
  friend bool operator==(const Mat3&, const Mat3&) = default;
};

double vec_length(double x, double y);
inline double vec_length(Point v) { return vec_length(v.x, v.y); }
double point_distance(Point p, Point q);
// Lengths by std::hypot: no overflow or underflow in the squares, at some cost.
inline double vec_hypot(Point v) { return std::hypot(v.x, v.y); }
inline double hypot_distance(Point p, Point q) { return std::hypot(q.x - p.x, q.y - p.y); }

// Points as vectors.
inline Point point_add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point point_sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point point_scale(Point a, double k) { return {a.x * k, a.y * k}; }
// a + (b - a)·t
inline Point point_lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
inline Point point_mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// P·Q: applies Q first, then P.
Mat3 mat_mul(const Mat3& p, const Mat3& q);
// The inverse of an affine map; none when it is singular (|a·d − b·c| below
// 1e-12) or not finite.
std::optional<Mat3> invert_matrix(const Mat3& m);
// Exact comparison with (1, 0, 0, 1, 0, 0), no tolerance.
bool is_identity(const Mat3& m);
// The image of a point under the matrix.
Point map_point(const Mat3& m, Point p);

Mat3 rotation_matrix(double angle_deg);
Mat3 rotation_about(double angle_deg, double cx, double cy);
Mat3 skew_matrix(double angle_deg);    // skewX
Mat3 skew_y_matrix(double angle_deg);  // skewY

// is_blank (space, tab, CR, LF) comes from text_chars.h.

// Advances `pos` over blanks, then over one ',' and the blanks after it.
void skip_comma_wsp(std::string_view text, std::size_t& pos);

// Skips comma and blanks, then reads one SVG number (no hexadecimal or named
// values). On success stores the value, moves `pos` past the number and
// returns true. On failure returns false with `pos` just after the skipped
// separators. A dangling exponent ("1e") is not part of the number.
// Magnitudes beyond the double range read as ±infinity, tiny ones as ±0.
bool read_number(std::string_view text, std::size_t& pos, double& value);

// The matrix of an SVG transform list. Malformed text yields the product of
// the functions read before reading stopped (the identity at worst).
Mat3 parse_transform(std::string_view text);

// ---------------------------------------------------------------------------
// Transforms of tree nodes

// The node's own `transform`: the identity for a non-element or an empty value.
Mat3 node_transform(const Node& node);

// Depth-first search in document order below `node` (the node itself is not a
// candidate). On the first node whose nid matches, fills `chain` with the
// nodes from `node`'s child down to the match and returns true; otherwise
// leaves `chain` empty and returns false. Iterative, so any depth is safe.
bool find_path_to(const Node& node, std::uint64_t nid, std::vector<const Node*>& chain);

// Product of the transforms from the top of the tree down to the node with
// that nid, its own included; the identity when no such node is below `root`.
Mat3 accumulated_transform(const Node& root, std::uint64_t nid);

}  // namespace svgscene
