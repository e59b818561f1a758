#pragma once
// Entry points of the drawing routines that live in their own files:
// gradients, patterns, markers, use / nested viewports / images, image
// loading, mesh gradients, and (further down) text, clip paths, masks and
// filters. Until a routine lands, a stand-in in render_parts_stubs.cpp or
// render_pending_stubs.cpp keeps the build linking; the file that implements
// a routine removes its stand-in.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/image.h"
#include "gfx/shader.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"

namespace svgscene {

// ---------------------------------------------------------------------------
// Gradients (linearGradient, radialGradient and the private sweep/conical kinds)

// Shader for a gradient element painting an element whose fill box (local
// units) is `box`; `opacity` multiplies the stop alphas. Null when nothing
// can be drawn with it (for example no stops). Counting is the caller's.
gfx::ShaderPtr make_gradient_shader(Ctx& ctx, const Node& gradient, const Rect& box, double opacity);
// Shader for a text paint referencing the gradient or pattern `id`, over the
// box of the text being drawn; null when unusable.
gfx::ShaderPtr make_text_paint_shader(Ctx& ctx, std::string_view id);

// ---------------------------------------------------------------------------
// Patterns

// Shader tiling the pattern element's content over `box`; null for nothing.
gfx::ShaderPtr make_pattern_shader(Ctx& ctx, const Node& pattern, const Rect& box);

// ---------------------------------------------------------------------------
// Markers

// Draws the markers of a shape after its fill and stroke. `pd` is the shape's
// geometry (local units), `world` its world matrix; each of the three marker
// elements may be null. Adds to the `markers` counter.
void draw_markers(Ctx& ctx, const Node& shape, const PathData& pd, const ComputedStyle& style, const Mat3& world,
                  const Node* marker_start, const Node* marker_mid, const Node* marker_end);

// ---------------------------------------------------------------------------
// Use elements, nested viewports, images

void draw_use(Ctx& ctx, const Node& use, const ComputedStyle& parent_style, const Mat3& world, int use_depth);
// viewBox / preserveAspectRatio mapping of an svg element into its viewport;
// the identity when it has none.
Mat3 viewport_transform(const Node& svg);
// A nested svg element: its viewport (lengths against the parent viewport,
// 100 % by default), overflow clip, viewBox and content.
void draw_nested_svg(Ctx& ctx, const Node& svg, const ComputedStyle& parent_style, const Mat3& world, int use_depth);
void draw_image(Ctx& ctx, const Node& image, const ComputedStyle& parent_style, const Mat3& world);

// ---------------------------------------------------------------------------
// Image loading

// Decodes a data URI or a file reference (relative ones against `base_url`,
// never the working directory); null on any failure.
gfx::ImagePtr load_image(const std::string& href, const std::string& base_url);
void register_image_codecs();

// ---------------------------------------------------------------------------
// Mesh gradients

struct MeshGrid {
  int rows = 0;  // R patch rows
  int cols = 0;  // C patch columns
  std::vector<Point> points;                   // (3R + 1) x (3C + 1), row-major
  std::vector<std::array<double, 4>> colors;   // (R + 1) x (C + 1) corners, r g b a on 0..255
  bool valid = false;
};

struct MeshPatch {
  std::array<Point, 12> points;                // Coons boundary in patch-drawing order
  std::array<std::array<double, 4>, 4> colors; // top-left, top-right, bottom-right, bottom-left; r g b a 0..255
};

struct MeshImage {
  gfx::ImagePtr image;
  int width = 0;
  int height = 0;
};

bool build_mesh(const Node& meshgradient, const Rect& box, MeshGrid& grid);
bool mesh_patches(const Node& meshgradient, const Rect& box, std::vector<MeshPatch>& out);
bool rasterize_mesh(const Node& meshgradient, const Rect& box, std::vector<std::uint8_t>& rgba, int& width,
                    int& height);
MeshImage mesh_image(const Node& meshgradient, const Rect& box);
std::string mesh_preview_data_uri(const Node& meshgradient, const Rect& box);

// ---------------------------------------------------------------------------
// Text (text_drawing.cpp)

void draw_text_element(Ctx& ctx, const Node& text, const ComputedStyle& parent_style, const Mat3& world);
// The box of a text element's glyph cells in its own user space (before its
// transform); empty when it lays out nothing. Counts nothing.
Rect text_element_box(Ctx& ctx, const Node& text, const ComputedStyle& parent_style);

// ---------------------------------------------------------------------------
// Clip paths and masks (clip_mask.cpp)

// The computed style of `node` as it inherits down from the document root
// (the node's own declarations included); content drawn by reference (clip
// paths, gradient stops) inherits this way, not from where it is used.
ComputedStyle inherited_style_of(const Node* root, const Node& node);

// Whether the element is displayed: its display (style declaration, else
// attribute) is not none (render_context.cpp).
bool displayed(const Node& node);

// The elements from `root` down to `target`, both included; empty when the
// target is not below the root (filter_sources.cpp).
std::vector<const Node*> path_to_node(const Node& root, const Node* target);

// Intersects the canvas clip with the clip path; the caller saved the canvas.
void applyClip(Ctx& ctx, const Node& clip_path, const Rect& box);

// clip-path given as a CSS basic shape (circle(), ellipse(), inset()) with an
// optional reference box (the stroke box by default): saves the canvas and
// intersects its clip with the shape; false, with nothing saved, when the
// value is not a usable basic shape.
bool apply_basic_shape_clip(Ctx& ctx, std::string_view value, const Rect& fill_box, const Rect& stroke_box);

struct MaskState {
  const Node* mask = nullptr;  // null when no mask is active
  float left = 0, top = 0, right = 0, bottom = 0;
  Rect box;
};
MaskState begin_mask(Ctx& ctx, const Node& node, const Rect& box);
void end_mask(Ctx& ctx, const MaskState& state);

// ---------------------------------------------------------------------------
// Filters (filter_chain.cpp, filter_primitives.cpp, shader_effects.cpp; types in
// filter_effects.h)

// An image filter chain built from a filter element (defined by the filter code).
struct FilterEffect;
using FilterEffectPtr = std::shared_ptr<const FilterEffect>;

// Builds the filter of `filter` for an element box; sets `unsupported` to 1
// when some content is not rendered as written. Null: draw unfiltered.
FilterEffectPtr build_filter(const Node& filter, const Rect& box, double viewport_w, double viewport_h,
                             std::uint8_t& unsupported);
// Saves a layer (no bounds) whose content is filtered on restore; false when
// it saved nothing.
bool save_filter_layer(Ctx& ctx, const FilterEffectPtr& filter);

}  // namespace svgscene
