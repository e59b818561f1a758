#pragma once
// Path data of the regular polygons and stars the master model creates
// (shape_ops.cpp), for the creators and their tests.
#include <cstdint>
#include <string>

namespace vectormodel {

// The most sides of a polygon, or points of a star, a creator accepts.
// Larger counts are refused: past this the shape cannot be told from a
// circle, and each vertex costs path text.
inline constexpr std::int64_t kMaxShapeVertexCount = 10000;

// "M x,y L x,y ... Z" of n vertices (n raised to 3, capped at
// kMaxShapeVertexCount) on the circle of radius r about (cx, cy), the first
// at angle rot (radians; clockwise on screen); coordinates rounded to
// thousandths, no blanks. Empty when a vertex is not a finite number.
std::string norv_polygon_path_d(int n, double cx, double cy, double r, double rot);

// The same for a star of n points (2n vertices alternating between the
// outer and the inner radius, the first an outer point at angle rot).
std::string norv_star_path_d(int n, double cx, double cy, double outer, double inner, double rot);

}  // namespace vectormodel
