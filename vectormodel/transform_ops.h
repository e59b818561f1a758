#pragma once
// The pieces the master model's transform operations share: the ink box an
// object is measured by, the anchor point of a set of objects, the matrix
// text of one transform kind about that point, putting a matrix in front of
// objects' transforms, widening by area-text partners, and duplication in
// place (the copies the copy flag of a commit, a move or Transform Each asks
// for). The rasterise plan and the geometry reports measure with the same
// ink box.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

// ---------------------------------------------------------------------------
// Matrices as the transform operations compute them
// ---------------------------------------------------------------------------

// P·Q (Q first, then P) with each pair of products summed by one fused
// multiply-add, so matrix texts come out the same on every machine whatever
// the compiler contracts.
svgscene::Mat3 norv_mat_mul(const svgscene::Mat3& p, const svgscene::Mat3& q);
// The rotation (cos θ, sin θ, −sin θ, cos θ) with θ = degrees·π/180 taken as
// computed: a quarter turn keeps its 6.123233995736766e-17 terms.
svgscene::Mat3 norv_rotation(double degrees);
inline svgscene::Mat3 norv_translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
inline svgscene::Mat3 norv_scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
// "matrix(a,b,c,d,e,f)" with the numbers in shortest round-trip form
// (10 is written 1e+01).
std::string norv_matrix_text(const svgscene::Mat3& m);

// ---------------------------------------------------------------------------
// Measuring and anchoring
// ---------------------------------------------------------------------------

// The element's own box in document coordinates: its geometry (or, without
// geometry, its measured text box) through its accumulated transform, grown
// by its stroke's ink. Children are not included; empty without geometry.
svgscene::Rect norvWorldInkBox(const svgscene::Scene& scene, const svgscene::Node& element);

// A point of the union of the objects' ink boxes: codes 0..8 pick the 3 by 3
// grid row by row from the top left (y grows downward); any other code,
// negative ones included, the centre. False when the union is empty.
bool norvAnchorPoint(const svgscene::Scene& scene, const NodeIds& nids, std::int64_t anchor, double& x, double& y);

// The matrix text of a transform kind about (x, y): "scale" (sx, sy in
// percent), "rotate" (angle counter-clockwise on screen), "reflect" (axis
// "horizontal" mirrors top to bottom, "free" in the line at the angle, any
// other axis left to right), "shear" (axis "vertical" skews y, otherwise x).
// Empty for any other kind and for a transform that changes nothing.
std::string norvTransformMatrixText(std::string_view kind, std::string_view axis, double sx, double sy, double angle,
                                    double x, double y);

// Puts `matrix` in front of each object's transform ("matrix old"), in the
// parent's coordinates, through the open transaction. Missing nodes get the
// matrix alone, which the transaction ignores.
void norvPrependTransform(svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& nids,
                          std::string_view matrix);

// Appends, in order, the area-text partner of each member that is not yet in
// the list, so an area text and its frame move together.
void norvAddAreaPartners(const svgscene::Scene& scene, NodeIds& nids);

// ---------------------------------------------------------------------------
// Duplication in place
// ---------------------------------------------------------------------------

// The parent of the node with that id below `node` (the first in pre-order);
// null when no node below has it. On the document node it finds the parent of
// any element, the document node itself for a top-level one.
using ParentLookup = std::function<const svgscene::Node*(const svgscene::Node&, std::uint64_t)>;
ParentLookup norv_parent_lookup();

struct Duplication {
  NodeIds copies;     // every inserted copy, in the order of the widened list
  NodeIds selection;  // the copies of the given objects (all copies when none)
};

// Copies the objects and their area-text partners, each as the last child of
// its source's parent, with fresh element ids, re-pointed area and thread
// links and private copies of the clip paths and masks they use elsewhere;
// copies carry no keys. Nothing inserted: both lists empty (the caller rolls
// back).
Duplication norv_duplicate_in_place(svgscene::Scene& scene, svgscene::Transaction& tx, svgscene::IdAllocator& ids,
                                    const NodeIds& nids);

// The keys of the nodes that exist and carry a non-empty key, in order;
// nothing is written.
Keys norv_existing_keys(const svgscene::Scene& scene, const NodeIds& nids);

}  // namespace vectormodel
