#pragma once
// Drawing of path, rect, circle, ellipse, line, polyline and polygon
// elements: fill and stroke with paint servers, stroke alignment,
// non-scaling strokes, markers, outline view, and the mesh-gradient fill.
#include "gfx/paint.h"
#include "gfx/path.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"

namespace svgscene {

// The ARGB colour with its alpha multiplied by `fraction` (clamped to 0..1, NaN as 0).
std::uint32_t with_alpha(std::uint32_t argb, double fraction);

void draw_shape(Ctx& ctx, const Node& node, const ComputedStyle& style, const Mat3& world);
bool is_non_scaling_stroke(const Node& node);
// Replaces context-fill / context-stroke in `s` with the paints of the
// context element (none without one).
void resolve_context_paint(const Ctx& ctx, ComputedStyle& s);
// Box of the four transformed corners; an empty box stays empty.
Rect transform_bounds(const Rect& r, const Mat3& m);
// Applies the recolour preview to a plain-colour paint.
void apply_recolor(const Ctx& ctx, gfx::Paint& paint);
// Draws a mesh gradient clipped to `clip` over `box` (local units).
bool draw_mesh_fill(Ctx& ctx, const Node& mesh, const Rect& box, const gfx::Path& clip, double opacity);

}  // namespace svgscene
