#pragma once
// Element effects shared by every drawing routine (blend mode, opacity,
// filter layer) and the drawing of containers, including knockout groups
// whose children erase what earlier children drew beneath them.
#include "gfx/blend_mode.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"

namespace svgscene {

// True when the element needs a blend layer; `mode` receives its mode.
bool resolve_blend_mode(const Node& node, gfx::BlendMode& mode);
// The element's own opacity in [0, 1] (never inherited).
double element_opacity(const Node& node);
// 1 when a filter layer was saved that the caller must restore, else 0.
// `style` gives currentColor to drop-shadow() (black without it).
int apply_filter(Ctx& ctx, const Node& node, const Rect& box, const ComputedStyle* style = nullptr);
// True when the element's own filter or mask (style property or attribute)
// is set to something other than none.
bool has_filter_or_mask(const Node& node);
// A clip-path reference naming a clipPath element: saves the canvas and
// clips to it. True when the caller must restore.
bool apply_clip_ref(Ctx& ctx, const Node& node, const Rect& box);
// True when the knockout switch is on for this element.
bool knockout_enabled(const Node& node);
// Draws a container (g, nested svg, unknown container elements) and its children.
// `only_child`, when given, is the one child drawn (a switch's choice).
void draw_group(Ctx& ctx, const Node& node, const ComputedStyle& style, const Mat3& world, int use_depth,
                const Node* only_child = nullptr);

// Bounds of the shape geometry of a subtree under `m` (the walk of
// SceneRenderer::subtree_world_bbox): shapes only, every child visited.
Rect subtree_geometry_bbox(const Node& node, const Mat3& m);
// The object bounding box of an element for its clip path, mask and filter:
// the shapes and text elements of its subtree (it may be one itself), under
// `m`. `parent_style` is the computed style its own is derived from.
Rect subtree_object_bbox(Ctx& ctx, const Node& node, const ComputedStyle& parent_style, const Mat3& m = Mat3{});

}  // namespace svgscene
