#pragma once
// The two recursive steps of the mesh rasteriser, exposed for tests: a tensor
// patch is split along its columns until its rows lie under a third of a
// pixel apart, and each row is plotted point by point. Buffers are
// unpremultiplied RGBA bytes, width x height, rows top to bottom.
#include <array>
#include <cstdint>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/render/render_parts.h"

namespace svgscene {

// P[row][column] in buffer pixels; c0 top-left, c1 top-right, c2 bottom-left,
// c3 bottom-right (r g b a on 0..255).
void fill_tensor_patch(std::vector<std::uint8_t>& rgba, int width, int height, const Point P[4][4],
                       const std::array<double, 4>& c0, const std::array<double, 4>& c1,
                       const std::array<double, 4>& c2, const std::array<double, 4>& c3);
void plot_mesh_curve(std::vector<std::uint8_t>& rgba, int width, int height, const Point Q[4],
                     const std::array<double, 4>& a, const std::array<double, 4>& b);

}  // namespace svgscene
