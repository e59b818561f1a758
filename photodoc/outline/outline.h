#pragma once
// A selection as vector outlines and vector path data back as coverage: the
// tracer follows the pixel edges between selected (mask byte 128 or more)
// and unselected pixels and returns closed integer polygons, selected
// regions clockwise on screen and holes the other way.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/paint.h"
#include "gfx/path.h"
#include "photodoc/document.h"

namespace photodoc {

// Pixel-corner coordinates: pixel (column j, row i) spans (j, i)..(j+1, i+1).
struct OutlinePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const OutlinePoint&) const = default;
};
using OutlinePolygon = std::vector<OutlinePoint>;  // closed implicitly

std::vector<OutlinePolygon> trace_mask_outline(const Plane8& mask, std::int32_t x0, std::int32_t y0);
gfx::Path selection_outline_path(const Selection& selection);
std::string simplified_outline_path_data(const Selection& selection, double tolerance);
std::string selection_path_data(const Selection& selection);
// Douglas–Peucker between points first and last, marking kept points.
// Iterative: a long outline cannot exhaust the stack.
void simplify_polyline(const OutlinePolygon& points, std::size_t first, std::size_t last, std::vector<bool>& kept,
                       double tolerance);
std::string path_to_svg_data(const gfx::Path& path);
bool rasterize_path_fill(std::string_view path_data, std::int32_t rows, std::int32_t cols, bool anti_alias,
                         Plane8& out);
bool rasterize_path_stroke(std::string_view path_data, std::int32_t rows, std::int32_t cols, bool anti_alias,
                           Plane8& out, double stroke_width);
bool rasterize_path(const gfx::Path& path, std::int32_t rows, std::int32_t cols, const gfx::Paint& paint, Plane8& out);

}  // namespace photodoc
