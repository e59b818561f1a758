// Replay rows: a path from path data, pencil, spray and eraser strokes.
// Points are [x, y] pairs; times are numbers or null.
#include <optional>
#include <vector>

#include "scene/core/geometry.h"
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

namespace {

// Turns recorded pointer strokes and path data into model calls. The local readers convert whole
// JSON lists and throw ArgError at the first entry of the wrong shape, so a stroke is never
// applied in part. A null or missing point list becomes an empty one, and the model decides what
// that means. A point needs exactly two numbers: [10, 20.5] is accepted, [10, 20, 1] is not.
std::vector<svgscene::Point> arg_points(const Json& args, std::size_t i) {
  const Json& a = arg(args, i);
  std::vector<svgscene::Point> points;
  if (a.is_null()) return points;
  if (!a.is_array()) throw ArgError("points");
  for (const Json& p : a) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) throw ArgError("point");
    points.push_back({p[0].get<double>(), p[1].get<double>()});
  }
  return points;
}

// Null means no times at all and gives nullopt, while [] gives a present but empty list, so the
// model can tell them apart. A null inside the list is an error. The length is not compared with
// that of the points here.
std::optional<std::vector<double>> arg_times(const Json& args, std::size_t i) {
  const Json& a = arg(args, i);
  if (a.is_null()) return std::nullopt;
  if (!a.is_array()) throw ArgError("times");
  std::vector<double> times;
  for (const Json& t : a) {
    if (!t.is_number()) throw ArgError("time");
    times.push_back(t.get<double>());
  }
  return times;
}

// Null or a missing argument counts as an empty set of parameters; only the outer object type is
// checked, not the entries.
Dict arg_params(const Json& args, std::size_t i) {
  const Json& a = arg(args, i);
  if (a.is_null()) return Dict();
  if (!a.is_object()) throw ArgError("params");
  return a;
}

}  // namespace

void add_freehand_ops(OpTable& t) {
  t.push_back({"masterCreatePath:currentLayer:select:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreatePath(arg_text(a, 0), arg_text(a, 1), arg_flag(a, 2)));
               }});
  t.push_back({"masterPencilStroke:times:currentLayer:zoom:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(
                     m.masterPencilStroke(arg_points(a, 0), arg_times(a, 1), arg_text(a, 2), arg_number(a, 3)));
               }});
  t.push_back({"masterSprayStroke:currentLayer:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterSprayStroke(arg_points(a, 0), arg_text(a, 1)));
               }});
  // The three spray rows differ in their last selector part, which picks the overload: none, a
  // number for width, or an object for params.
  t.push_back({"masterSprayStroke:currentLayer:width:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterSprayStroke(arg_points(a, 0), arg_text(a, 1), arg_number(a, 2)));
               }});
  t.push_back({"masterSprayStroke:currentLayer:params:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterSprayStroke(arg_points(a, 0), arg_text(a, 1), arg_params(a, 2)));
               }});
  t.push_back({"masterEraseStroke:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterEraseStroke(arg_points(a, 0)));
               }});
  t.push_back({"masterEraseStroke:width:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterEraseStroke(arg_points(a, 0), arg_number(a, 1)));
               }});
}

}  // namespace vectormodel::replay
