#pragma once
// The transform ghost: the outline of every selected element as the running
// resize, rotate or transform-tool gesture will leave it, the pivot marker
// and the reflection axis; the move ghost of a selection drag draws the same
// outlines shifted. Drawn every frame from outlines kept between frames, so
// a drag never re-renders the document.
#include <cstdint>
#include <functional>
#include <vector>

#include "canvas/tools/pivot_tools.h"
#include "canvas/tools/scale_handles.h"
#include "gfx/canvas.h"
#include "gfx/path.h"
#include "gfx/thin_lines.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace canvas::tools {

// The world-to-world matrix of the running gesture: the transform tool's,
// else the handle resize's, else the corner rotation's, else the identity.
svgscene::Mat3 gesture_ghost_matrix(const ResizeState& resize, const RotateState& rotate, const PivotState& xform);

// Half a device pixel in world units: the flattening tolerance.
double ghost_tolerance(const svgscene::Mat3& camera);

// The local box of an element without shape geometry (a text, for the move
// ghost also a sized `use`), when the view can give one.
using LocalBoxFn = std::function<bool(const svgscene::Node&, svgscene::Rect&)>;

// The selection's outlines in world units: each shape flattened and each
// text box mapped through the element's accumulated transform, so that only
// the gesture's and the camera's matrices are left to apply. Flattening is
// most of a ghost frame's cost and a drag changes neither the scene nor the
// selection, so the view keeps these between frames.
struct GhostOutlines {
  std::vector<svgscene::Point> points;
  std::vector<std::uint32_t> starts;  // the first point of each polyline

  void clear() {
    points.clear();
    starts.clear();
  }
};

// Fills `out` with the outlines of the selected elements and all their
// descendants; `tolerance` is in world units. Shapes are flattened; other
// elements give the box `box` gives them, if any; other nodes give nothing
// but their children are visited.
void build_ghost_outlines(GhostOutlines& out, const svgscene::Node& root, const std::vector<std::uint64_t>& selection,
                          double tolerance, const LocalBoxFn& box);

// The outlines' line segments mapped by `m` (world to device pixels).
std::vector<gfx::ThinSegment> ghost_device_segments(const GhostOutlines& outlines, const svgscene::Mat3& m);

// The outlines kept by the view, with what they were built from: the scene
// (and the count of its changes the view was told about), the selection,
// the tolerance and which ghost asked (the move ghost boxes more elements).
struct GhostOutlineCache {
  bool moving = false;
  const void* scene = nullptr;
  const void* counter = nullptr;
  std::uint64_t changes = 0;
  std::vector<std::uint64_t> selection;
  double tolerance = 0;
  bool valid = false;
  GhostOutlines outlines;
};

// Appends to `path` (device pixels) the outlines of the selected elements
// and all their descendants, each through its accumulated transform, then
// `ghost`, then `camera`. Shapes are flattened; texts draw their box;
// other nodes draw nothing but their children are still visited.
void append_ghost_outlines(gfx::Path& path, const svgscene::Node& root, const std::vector<std::uint64_t>& selection,
                           const svgscene::Mat3& camera, const svgscene::Mat3& ghost, const LocalBoxFn& textBox);

// The pivot marker: a cross of arms 5 points long and a circle of radius 2
// points at a device position, 1 point wide, in the accent blue.
void draw_pivot_marker(gfx::Canvas* canvas, gfx::Point device, double backingScale);

// The reflection axis through the pivot (device position) at `degrees` in
// world space, dashed 4 on 3 points, reaching past a drawable of the size.
void draw_reflection_axis(gfx::Canvas* canvas, const svgscene::Mat3& camera, svgscene::Point pivot, double degrees,
                          double drawableW, double drawableH, double backingScale);

}  // namespace canvas::tools
