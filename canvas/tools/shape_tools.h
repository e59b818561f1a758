#pragma once
// The shape, line and measure tools: the state they keep in the view while a
// gesture runs, and the arithmetic that turns a press and a pointer position
// into the box, radius or line the host is asked to create.
//
// The canvas never creates the element itself: a finished drag is reported
// through the creation callbacks, a click asks the host for a size dialog,
// and the host selects what it made through selectCreatedNid.
#include <string>
#include <vector>

#include "canvas/tools/tool_geometry.h"
#include "scene/core/geometry.h"

namespace canvas::tools {

// The kind of shape a press starts, fixed at the press (none set: rectangle).
enum class ShapeKind { rect, roundedrect, ellipse, polygon, star };

// The kind for a tool id; rectangle for anything that is not another shape.
ShapeKind shape_kind_for_tool(const std::string& tool);
// "rect", "roundedrect", "ellipse", "polygon", "star".
const char* shape_kind_name(ShapeKind kind);

// The shape and line tools' fields of the view, and the measure tool's.
struct ShapeToolState {
  bool creating = false;     // a shape drag is armed (press to release)
  bool createMoved = false;  // the drag passed its threshold
  bool createEllipse = false, createRounded = false, createPolygon = false, createStar = false;
  svgscene::Point createStart{};  // corner, or centre for Option, polygons and stars
  svgscene::Rect createBox;       // empty when none
  double createPolyR = 0;         // polygon or star radius (world units)
  double createPolyRot = 0;       // rotation of the first vertex (radians)

  bool lineArmed = false;  // first point placed
  svgscene::Point lineFirst{}, lineCur{};
  bool lineMoved = false;  // a press-drag passed its threshold

  bool measureActive = false;   // a measure drag runs
  bool measureHasLine = false;  // a measurement is shown
  svgscene::Point measureStart{}, measureEnd{};

  std::string pendingCreatedNid;  // a created element waiting to be selected

  ShapeKind kind() const {
    return createStar      ? ShapeKind::star
           : createPolygon ? ShapeKind::polygon
           : createEllipse ? ShapeKind::ellipse
           : createRounded ? ShapeKind::roundedrect
                           : ShapeKind::rect;
  }
  void setKind(ShapeKind k) {
    createEllipse = k == ShapeKind::ellipse;
    createRounded = k == ShapeKind::roundedrect;
    createPolygon = k == ShapeKind::polygon;
    createStar = k == ShapeKind::star;
  }
  // A tool change abandons an armed shape or line.
  void abandonCreation() {
    creating = createMoved = lineArmed = lineMoved = false;
    createBox = svgscene::Rect{};
    createPolyR = 0;
  }
};

// The box (and for polygons and stars the radius and rotation) of a shape
// drag from `start` to `p`. Shift makes squares and circles (and points a
// polygon's first vertex up), Option works from the centre.
struct ShapeBox {
  svgscene::Rect box;  // empty when a polygon or star has no radius
  double polyR = 0;
  double polyRot = 0;
};
ShapeBox compute_shape_box(ShapeKind kind, svgscene::Point start, svgscene::Point p, bool shift, bool alt,
                           const GridSnap& grid);

// The vertices the preview and the box use: a star's ten (outer radius r on
// even indices, r/2 on odd ones) and a polygon's six, the first at `rot`.
std::vector<svgscene::Point> star_vertices(svgscene::Point centre, double r, double rot);
std::vector<svgscene::Point> polygon_vertices(svgscene::Point centre, double r, double rot);

// Where the second end of a line lands: grid-snapped, with Shift on a 45°
// direction from the first point. With Option the first point becomes the
// mirror of the end (the first click was the midpoint). False when the two
// ends are within 0.0001 of each other on both axes (the line stays armed).
struct LineEnds {
  svgscene::Point from, to;
};
bool line_ends_for_click(svgscene::Point first, svgscene::Point p, bool shift, bool alt, const GridSnap& grid,
                         LineEnds* out);

// The measure tool's report: distance and the angle in degrees, counter-
// clockwise with y up.
struct Measurement {
  double dx = 0, dy = 0, distance = 0, angleDeg = 0;
};
Measurement measure_between(svgscene::Point a, svgscene::Point b);

}  // namespace canvas::tools
