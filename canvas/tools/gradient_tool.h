#pragma once
// The gradient tool: dragging the handles of the linear or radial gradient
// that paints the first selected object, or dragging a new linear gradient
// across an object (or several shapes) that has none.
//
// Gradient coordinates are the numbers a gradient element holds. They reach
// the world through the gradient's own transform, the painted element's
// box (bounding-box units only) and the element's accumulated transform, and
// come back through the inverses, so handles sit where the gradient paints
// even inside transformed groups.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/paint/gradient_tool.h"

namespace canvas::tools {

// The gradient tool's fields of the view.
struct GradientState {
  bool active = false;         // a gesture is running
  bool pendingCreate = false;  // it creates a new linear gradient
  bool freshAxis = false;      // the press hit no handle: a linear gradient gets a new axis
  bool haveP1 = false;         // the fresh axis' start is latched in p1Frac
  std::uint64_t elem = 0;      // the painted object
  std::uint64_t def = 0;       // the gradient element
  int type = 0;                // 0 linear, 1 radial
  std::string target;          // "fill" or "stroke"
  std::string key;             // "p1", "p2", "c", "r" or "f"
  std::string startColor;      // first stop of a gradient to create
  svgscene::Point startFrac{}, p1Frac{}, curFrac{};  // gradient coordinates
  bool moved = false;
  bool defHadFocal = false;       // fx or fy was set at the press
  bool userSpace = false;         // coordinates in user space (else box fractions)
  bool convertUserSpace = false;  // the commit switches to user space without a transform
  std::vector<std::uint64_t> targets;  // shape leaves of a multi-object creation

  // Clears the gesture; the three points are only ever overwritten.
  void reset();
};

// The gradient painting an object: fill first, then stroke.
struct ObjectGradient {
  std::uint64_t def = 0;
  int type = 0;  // 0 linear, 1 radial
  std::string target;
};
std::optional<ObjectGradient> find_object_gradient(const svgscene::Node& root, const svgscene::Node& element);

// The first stop colour of a new gradient: the object's own "#rgb" or
// "#rrggbb" fill, else "#808080".
std::string gradient_start_color(const svgscene::Node& element);

// The handle positions' attributes with their defaults (fx, fy default to
// cx, cy).
struct GradientValues {
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
  double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5;
};
GradientValues read_gradient_values(const svgscene::Node& def);

// gradientUnits is exactly "userSpaceOnUse".
bool gradient_units_user_space(const svgscene::Node& def);

// Gradient coordinates to world and back for one painted element. `ok` is
// false when bounding-box units meet an element without a box.
struct GradientFrame {
  bool ok = false;
  svgscene::Mat3 toWorld, toCoord;
  svgscene::Point world(svgscene::Point p) const { return svgscene::map_point(toWorld, p); }
  svgscene::Point coord(svgscene::Point p) const { return svgscene::map_point(toCoord, p); }
};
// `def` may be null (a gradient still to be made: no transform of its own);
// `withTransform` false leaves the gradient's transform out (a fresh axis
// that the commit writes without one).
GradientFrame gradient_frame(const svgscene::Node& root, const svgscene::Node& element, const svgscene::Node* def,
                             bool userSpace, bool withTransform);

// Keeps the distance from `anchor` and rounds the direction to 45 degrees.
svgscene::Point snap_about_45(svgscene::Point p, svgscene::Point anchor);

// The handle under a world point within `tol` world units, "" when none;
// on equal distance the later handle wins ("p2" over "p1"; "f" over "r"
// over "c").
std::string gradient_hit_handle(const GradientValues& v, int type, const GradientFrame& frame, svgscene::Point world,
                                double tol);

// The edit that puts the dragged handle at `q` (gradient coordinates).
// Latches the fresh axis' start on its first call.
svgscene::GradientEdit gradient_edit_for(GradientState& st, const svgscene::Node& def, svgscene::Point q, bool shift);

// Whether the edit would change any attribute text of the gradient.
bool gradient_edit_differs(const svgscene::GradientEdit& edit, const svgscene::Node& def);

// The shape leaves of a selection, depth first (duplicates kept).
std::vector<std::uint64_t> gradient_shape_leaves(const svgscene::Node& root,
                                                 const std::vector<std::uint64_t>& selection);

}  // namespace canvas::tools
