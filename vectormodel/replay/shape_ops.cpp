// Replay rows: rectangles, ellipses, rounded rectangles, lines, polygons and
// stars. The answer is the new element's key, or null.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the rows that create basic shapes, each starting with a text argument and ending in
// numbers. Polygons and stars have two rows apiece under different full names; both call the same
// model method name, and the number of arguments passed picks the overload. Dropping or adding an
// argument in a lambda can therefore select the other form or stop it compiling.
void add_shape_ops(OpTable& t) {
  // The layer is an argument of its own here, so the geometry starts at index 2, not at 1 as in
  // the other rows.
  t.push_back({"masterCreateShape:currentLayer:x:y:w:h:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreateShape(arg_text(a, 0), arg_text(a, 1), arg_number(a, 2),
                                                         arg_number(a, 3), arg_number(a, 4), arg_number(a, 5)));
               }});
  t.push_back({"masterCreateRoundedRect:x:y:w:h:rx:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreateRoundedRect(arg_text(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                               arg_number(a, 3), arg_number(a, 4), arg_number(a, 5)));
               }});
  t.push_back({"masterCreateLine:x1:y1:x2:y2:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreateLine(arg_text(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                        arg_number(a, 3), arg_number(a, 4)));
               }});
  // The short form passes five arguments, with the rotation at index 4 and no side count.
  t.push_back({"masterCreatePolygon:cx:cy:r:rot:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreatePolygon(arg_text(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                           arg_number(a, 3), arg_number(a, 4)));
               }});
  // The side count takes index 4 and pushes the rotation to 5. It is read as a whole number,
  // unlike its neighbours.
  t.push_back({"masterCreatePolygon:cx:cy:r:sides:rot:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreatePolygon(arg_text(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                           arg_number(a, 3), arg_integer(a, 4), arg_number(a, 5)));
               }});
  t.push_back({"masterCreateStar:cx:cy:r:rot:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreateStar(arg_text(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                        arg_number(a, 3), arg_number(a, 4)));
               }});
  // Two radii and a point count make seven arguments: r1 and r2 at 3 and 4, points at 5 as a whole
  // number, and the rotation at 6.
  t.push_back({"masterCreateStar:cx:cy:r1:r2:points:rot:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreateStar(arg_text(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                        arg_number(a, 3), arg_number(a, 4), arg_integer(a, 5),
                                                        arg_number(a, 6)));
               }});
}

}  // namespace vectormodel::replay
