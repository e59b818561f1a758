#pragma once
// Resizing by baking the scale into geometry.
//
// A resize by factors (sx, sy) about a world anchor (ax, ay) becomes new
// coordinates and sizes of paths, rectangles, images, circles, ellipses, lines,
// polylines and polygons, wherever that is exact: only for elements that carry
// no transform at all (neither their own nor an ancestor's), so that world and
// local coordinates coincide. Everything else is handed back in `fallback` and
// the caller scales it through `transform`.
//
// Two process-wide options complete a resize: scaling stroke widths (on at
// start) and transforming user-space pattern tiles (off at start).
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/transaction.h"
#include "scene/path/rewrite_result.h"

namespace svgscene {

// The resize matrix T(ax, ay) · S(sx, sy) · T(−ax, −ay).
Mat3 resize_matrix(double sx, double sy, double ax, double ay);

RewriteResult scale_node(Node& root, Transaction& tx, std::uint64_t id, double sx, double sy, double ax,
                         double ay);

// Multiplies the stroke widths of the elements that have their own stroke or
// stroke-width by `factor` (nothing for a factor within 1e-6 of 1, or not
// finite; non-scaling strokes keep their width).
void scale_stroke_widths(Node& root, Transaction& tx, const std::vector<std::uint64_t>& ids, double factor);

// Applies `m` after the patternTransform of every user-space pattern that the
// elements' `fill` names, once per pattern.
void transform_user_space_patterns(Node& root, Transaction& tx, const std::vector<std::uint64_t>& ids,
                                   const Mat3& m);

// The first `pattern` element at or below `node` whose id equals `id`.
const Node* find_pattern_by_id(const Node& node, std::string_view id);

void set_scale_strokes(bool on);
bool scale_strokes_enabled();
void set_transform_pattern_tiles(bool on);
bool transform_pattern_tiles_enabled();

}  // namespace svgscene
