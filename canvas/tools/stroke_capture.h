#pragma once
// The free-hand tools (pencil "fhpath", "spray", "eraser", "textpencil"):
// the points and times captured while the button is down, the spray's timed
// emission, the brush sizes and the scatter of the spray preview.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "util/main_queue.h"

namespace canvas::tools {

// The spray adds the pointer's position this often while the button is held.
inline constexpr double kSprayEmitInterval = 1.0 / 18.0;
inline constexpr double kDefaultSprayDiameter = 10;
inline constexpr double kDefaultEraserDiameter = 20;

// The capture tools' fields of the view.
struct StrokeCaptureState {
  bool active = false;                  // a stroke is being captured
  std::vector<svgscene::Point> points;  // world points in order
  std::vector<double> times;            // one per point, seconds
  kb::PostToken sprayTimer;             // the next emission; none when stopped
  bool sprayTimerRunning = false;
  svgscene::Point sprayCursorWorld{};
  double sprayBrushWidth = 0;   // 0 selects the default
  double eraserBrushWidth = 0;  // 0 selects the default
  svgscene::Point eraserHoverView{};
  bool eraserHoverValid = false;
};

// Whether the tool captures strokes.
bool is_stroke_tool(const std::string& tool);

// A brush width as stored: the value when positive and finite, else 0.
double sanitized_brush_width(double width);
// The diameter of a tool's brush in world units: the spray's or eraser's
// width, or its default when not positive; 0 for other tools.
double brush_diameter(const StrokeCaptureState& s, const std::string& tool);
// The ring's size in view points: diameter × camera scale / backing scale;
// 0 when that is not finite, below 3 or above 124 view points.
double brush_ring_points(double diameter, double cameraScale, double backingScale);

// The dots of the spray preview around point i: eight offsets (unit-free
// direction times distance factor), from a generator seeded by the index, so
// a stroke's preview is stable from frame to frame.
struct SprayDot {
  double angle = 0;   // radians
  double factor = 0;  // 0..1, times the scatter radius
};
void spray_scatter(std::size_t index, SprayDot out[8]);

}  // namespace canvas::tools
