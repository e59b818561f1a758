#pragma once
// Stroke markers: arrowheads and dots at the start, middle vertices or end
// of paths. Each shape gets its own `marker` element in defs per shape kind
// and position; its size follows the stroke width, scaled by a percentage
// the shape keeps in data-norv-marker-scale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"

namespace svgscene {

enum class MarkerPosition : std::int32_t { start = 0, mid = 1, end = 2 };
enum class MarkerShape : std::int32_t { arrow = 0, circle = 1 };

std::string_view marker_position_name(MarkerPosition pos);
std::string_view marker_shape_name(MarkerShape shape);

struct MarkerSpec {
  MarkerShape shape = MarkerShape::arrow;
  std::string color;    // empty: the shape's stroke, else "#000000"
  double scale = -1.0;  // percent; negative or NaN: the shape's stored scale
};

// `nids`: the marker elements set, one per end they were set on.
struct [[nodiscard]] MarkerResult : CommandResult {
  std::int32_t markers_set = 0;
  std::int32_t markers_removed = 0;
};

// "%.3f" with trailing zeros and point removed; "-0" gives "0".
std::string format_marker_number(double x);

// The ids naming path, line, polyline or polygon elements, in order.
std::vector<std::uint64_t> marker_eligible_nids(const Scene& scene, const std::vector<std::uint64_t>& nids);

// Places (spec) or removes (no spec) the marker at `pos` on every eligible
// shape, as one undo step.
MarkerResult set_marker(Scene& scene, const std::vector<std::uint64_t>& nids, MarkerPosition pos,
                        const std::optional<MarkerSpec>& spec);

// Resizes the markers the eligible shapes reference (percent limited to
// 10..1000) and stores the percentage on the shapes.
MarkerResult set_marker_scale(Scene& scene, const std::vector<std::uint64_t>& nids, double percent);

}  // namespace svgscene
