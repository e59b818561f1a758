#pragma once
// What the hit index needs to know about one element: its painting (resolved
// from its own declarations and those inherited), whether it is hidden, locked
// or non-rendering, its pick geometry and whether a document point hits it.
//
// The rules are deliberately simpler than CSS: five painting properties, only
// attributes hide, and clipping, masks, opacity and pointer-events play no part.
// Everything here is a pure function of the tree and its arguments.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/non_rendering.h"
#include "scene/core/path_data.h"

namespace svgscene {

// Outcome of a pick. The numbers are part of the canvas's diagnostics.
enum HitKind : std::int32_t {
  hit_none = 0,
  hit_fill = 1,
  hit_stroke = 2,
  hit_bbox = 3,   // a box entry (image, use) contains the point
  hit_area = 4,   // inside the outline of a closed, stroked, unfilled shape
};

// "none", "fill", "stroke", "bbox", "area"; "?" for anything else.
const char* hit_kind_name(int kind);

struct PickGeometry {
  bool box = false;        // picked by its box alone (images, use elements)
  bool filled = false;     // interior counts as a hit
  bool closed = false;     // the path has a close segment
  bool evenOdd = false;    // interior rule
  bool stroked = false;    // outline counts as a hit
  double halfWidth = 0;    // half stroke width, local units
  Mat3 world;              // local -> document
  Mat3 inverse;            // document -> local (identity when singular)
  double scale = 1;        // sqrt(|det world|), |det| raised to 1e-12 first
  Rect worldBox;           // document box used by the tree and rectangle queries
  PathData path;           // empty for box entries
  std::vector<std::vector<Point>> polylines;  // `path` flattened at 0.1
};

// is_non_rendering (elements whose content is never drawn where it stands)
// comes from scene/core/non_rendering.h.

namespace hit {

// Painting state carried down the tree.
struct Paint {
  bool fillNone = false;
  bool evenOdd = false;
  bool stroked = false;
  double strokeWidth = 1;
  bool nonScalingStroke = false;
};

using StyleDeclarations = std::map<std::string, std::string, std::less<>>;

// The declarations of the element's `style` attribute: names trimmed and
// lower-cased, values trimmed with their case kept; a later one wins.
StyleDeclarations style_declarations(const Node& element);

// A declared value, else the value of an attribute of that local name that has
// "=" after its name; nothing otherwise.
std::optional<std::string> style_property(const StyleDeclarations& decls, const Node& element,
                                          std::string_view name);

Paint resolve_paint(const Paint& inherited, const Node& element);

// Attributes only: display="none", visibility="hidden" or "collapse".
bool is_hidden(const Node& element);
// locked="1" (any prefix), data-norv-locked="true" or data-locked="true".
bool is_locked(const Node& element);
// The layer form: only data-norv-locked or data-locked "true".
bool is_layer_locked(const Node& element);

// Bounds of the four corners of `box` mapped by `m`; an empty box stays empty.
Rect map_box(const Rect& box, const Mat3& m);

// Geometry of a path/rect/circle/ellipse/line/polyline/polygon; nothing when
// its outline or bounds are empty.
std::optional<PickGeometry> shape_geometry(const Node& element, const Mat3& world, const Paint& paint);
// A geometry picked by its box alone. `local` must not be empty.
PickGeometry box_geometry(const Rect& local, const Mat3& world);
// An image's box; nothing without positive width and height.
std::optional<PickGeometry> image_geometry(const Node& element, const Mat3& world);

// The caller has already found `p` inside `g.worldBox`. Returns 0..3.
int hit_test_entry(const PickGeometry& g, Point p, double zoom, double tolerance, bool strokes);
bool area_hit(const PickGeometry& g, Point p);
// Crossing rule on a ray towards +x; every polyline is closed implicitly.
bool point_in_polylines(const std::vector<std::vector<Point>>& polylines, Point p, bool evenOdd);

}  // namespace hit
}  // namespace svgscene
