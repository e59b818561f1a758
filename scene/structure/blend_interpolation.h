#pragma once
// The generated steps of a blend: intermediate `path` elements between each
// pair of neighbouring keys of a blend group, morphing outline and paint.
//
// A child of a blend group that carries a non-empty data-norv-blendobj-step
// is a step; every other element child is a key. Rebuilding deletes all steps
// and computes fresh ones from the keys, inside the caller's transaction.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/structure/layers.h"  // IdGenerator

namespace svgscene {

inline constexpr std::string_view kBlendStepAttr = "data-norv-blendobj-step";

// One flattened piece of a key's outline.
struct BlendContour {
  std::vector<Point> points;  // at least two, in drawing order
  bool closed = false;        // returns to its first point (not repeated here)
};

// A key as read for one rebuild; nothing of it is stored.
struct BlendKey {
  std::uint64_t nid = 0;
  PathData geometry;  // in the blend group's coordinates (own transform applied)
  std::vector<BlendContour> contours;
  std::string fill;
  std::string stroke;
  std::string fill_rule;
  std::string line_cap;
  std::string line_join;
  double stroke_width = 1;
  double opacity = 1;
  double fill_opacity = 1;
  double stroke_opacity = 1;
};

// True for an element child of a blend group that is a step.
bool is_blend_step(const Node& node);

// Deletes every step of the group and inserts fresh ones, `steps` per pair of
// neighbouring keys (the caller clamps it). Returns the number inserted; 0
// when the group is missing or holds fewer than two keys (the deletions stay
// in the transaction).
int blend_rebuild_steps(Scene& scene, Transaction& tx, std::uint64_t group_nid, int steps,
                        const IdGenerator& next_id);

// The element's own value of a paint property: the first declaration of that
// name in `style`, else the attribute, else the default ("#000000" for fill,
// "none" for stroke, "1" for stroke-width and the opacities, "" otherwise).
// Nothing is inherited.
std::string blend_paint_value(const Node& element, std::string_view property);

// Channel-wise mix of two colours ("#RRGGBB"); when either is no colour, `a`
// below t = 0.5 and `b` from there on.
std::string blend_mix_color(std::string_view a, std::string_view b, double t);

// `count` points spread evenly by length along the contour: a closed contour
// from its first point around the whole loop without repeating the start, an
// open one from its first to its last point.
std::vector<Point> resample_contour(const BlendContour& contour, int count);

}  // namespace svgscene
