#pragma once
// Fallback markup for consumers that cannot draw mesh gradients: for every
// shape painted with a mesh, a group in document coordinates holding a clip
// path shaped like the shape and an image of the rasterised mesh clipped by
// it, collected into one JSON object keyed by shape id. Reads only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/paint/json_text.h"  // json_escape

namespace svgscene {

// Given the `meshgradient` element and the shape's own box, the value for the
// fallback image's href; empty when no image can be made.
using MeshPreviewRenderer = std::function<std::string(const Node& mesh, const Rect& box)>;

// The previews JSON: {"<shape id>":"<fragment>",...} in document order of the
// shapes, no white space; "{}" when no shape is painted with a mesh (or no
// renderer is given).
std::string mesh_previews_json(const Node& root, const MeshPreviewRenderer& render);

// Appends path, rect, circle, ellipse, line, polyline, polygon and text
// elements of the subtree (the node first, document order), wherever they
// sit (defs, clip paths, patterns and symbols included).
void collect_shape_elements(const Node& node, std::vector<const Node*>& out);

// "matrix(a b c d e f)" with single blanks, each number the shortest text
// that reads back exactly. (The `transform` writer elsewhere separates with
// commas; fallback markup uses blanks.)
std::string format_matrix_blanks(const Mat3& m);

// Largest side, in pixels, of a preview image. The image is drawn at one
// pixel per user unit up to this size; a larger shape gets a proportionally
// scaled-down image (its markup still spans the whole box), so a huge shape
// cannot demand gigabytes.
inline constexpr int kMeshPreviewMaxSide = 2048;

// The PNG data URI of the mesh over the box ("data:image/png;base64,..."),
// at one pixel per user unit when both sides of the box (rounded up) fit in
// max_side, else scaled down uniformly to fit; empty when the mesh cannot be
// evaluated.
std::string mesh_preview_image(const Node& mesh, const Rect& box, int max_side = kMeshPreviewMaxSide);

// The renderer the model hands to mesh_previews_json: mesh_preview_image with
// the default size cap.
MeshPreviewRenderer mesh_preview_renderer();

}  // namespace svgscene
