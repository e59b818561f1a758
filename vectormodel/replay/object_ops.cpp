// Replay rows: the current paint and font for new objects.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

namespace {

// Sets and reads the paint, stroke width and font that the model holds for new objects. The
// setters change that state and answer null, and the getters let a calls file check it afterwards.
// An optional number that is absent becomes null, while a stored 0 is still printed as a number.
Json number_or_null(const std::optional<double>& v) { return v ? Json(*v) : Json(); }

}  // namespace

void add_object_ops(OpTable& t) {
  // Shape and text paint are set by separate model methods, each taking fill and then stroke as
  // text.
  t.push_back({"setCurrentShapePaintFill:stroke:", [](NorvSkiaModel& m, const Json& a) {
                 m.setCurrentShapePaintFill(arg_text(a, 0), arg_text(a, 1));
                 return Json();
               }});
  t.push_back({"setCurrentTextPaintFill:stroke:", [](NorvSkiaModel& m, const Json& a) {
                 m.setCurrentTextPaintFill(arg_text(a, 0), arg_text(a, 1));
                 return Json();
               }});
  t.push_back({"setCurrentShapeStrokeWidth:", [](NorvSkiaModel& m, const Json& a) {
                 m.setCurrentShapeStrokeWidth(arg_number(a, 0));
                 return Json();
               }});
  // Goes through number_or_null because the width may be unset; the font size getter does the
  // same.
  t.push_back({"currentShapeStrokeWidth",
               [](NorvSkiaModel& m, const Json&) { return number_or_null(m.currentShapeStrokeWidth()); }});
  t.push_back({"setCurrentTextFontFamily:", [](NorvSkiaModel& m, const Json& a) {
                 m.setCurrentTextFontFamily(arg_text(a, 0));
                 return Json();
               }});
  t.push_back({"setCurrentTextFontSize:", [](NorvSkiaModel& m, const Json& a) {
                 m.setCurrentTextFontSize(arg_number(a, 0));
                 return Json();
               }});
  t.push_back({"currentTextFontFamily", [](NorvSkiaModel& m, const Json&) { return Json(m.currentTextFontFamily()); }});
  t.push_back(
      {"currentTextFontSize", [](NorvSkiaModel& m, const Json&) { return number_or_null(m.currentTextFontSize()); }});
}

}  // namespace vectormodel::replay
