#pragma once
// Smooth Paths: redrawing a whole path as smooth cubic curves that keep its
// sharp corners.
#include <string>
#include <string_view>

namespace svgscene {

// Flattens every subpath of `d`, resamples it to an even spacing and fits it
// again with cubics; spacing and tolerance scale with the size of the path
// (0.005 of its box diagonal, at least 1). Points are written with three
// decimals. Empty text when nothing could be fitted (unreadable data, a path
// not starting with M, only single points).
std::string smooth_path_data(std::string_view d);

}  // namespace svgscene
