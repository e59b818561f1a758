#pragma once
// The thin layer between PathData and the gfx path effects and contour
// measures: each adapter validates its parameters, runs the effect and reads
// the result back. An empty PathData means the effect gave nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gfx/contour_measure.h"
#include "gfx/path.h"
#include "scene/core/path_data.h"

namespace svgscene {

// One measured contour and the distance along the whole path where it starts.
struct ContourSpan {
  std::shared_ptr<gfx::ContourMeasure> contour;
  double start = 0;
};

// An effect as a function from a path to its result (false: no result).
using PathEffectFn = std::function<bool(const gfx::Path& src, gfx::Path* dst)>;

// Runs the effect; empty when it is missing, the path is empty, or the effect
// fails or gives an empty path.
PathData apply_path_effect(const PathEffectFn& effect, const gfx::Path& path);

PathData roughen_path(const PathData& path, std::uint32_t seed, double segment_length, double deviation);
PathData round_corners_path(const PathData& path, double radius);
// Keeps [start, stop] of the total length (or, inverted, the rest). Empty when
// nothing or, in normal mode, everything would be kept.
PathData trim_path(const PathData& path, bool inverted, double start, double stop);
// Parallel lines `spacing` apart at `angle_deg` filling the path's area.
PathData hatch_path(const PathData& path, bool evenodd, double angle_deg, double spacing);
// Style 1 rotates each stamp to the path, 2 bends it, others translate it.
PathData pattern_along_path(const PathData& spine, const PathData& stamp, int style, bool evenodd, double advance,
                            double phase);

// The contours of positive length with their start distances; total length
// in `total` (0 and no spans when the sum is not finite).
std::vector<ContourSpan> measure_contours(const PathData& path, double& total);
double path_length(const PathData& path);

}  // namespace svgscene
