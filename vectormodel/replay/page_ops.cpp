// Replay rows: page settings and page to selection.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends one row per page operation to the table: its name, and a lambda that reads the JSON
// arguments by position, calls the model and turns the result back into JSON. Each colon in a name
// stands for one argument, numbered from 0, so the name, the indices and the call have to change
// together. Names without a colon leave the argument array unread.
void add_page_ops(OpTable& t) {
  t.push_back({"masterSetColorMode:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterSetColorMode(arg_text(a, 0))); }});
  t.push_back({"masterChangeColorMode:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterChangeColorMode(arg_text(a, 0))); }});
  t.push_back({"masterColorMode", [](NorvSkiaModel& m, const Json&) { return text_or_null(m.masterColorMode()); }});
  t.push_back({"masterSetResolution:height:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetResolution(arg_number(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterSetRulerOrigin:y:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetRulerOrigin(arg_number(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterRulerOrigin", [](NorvSkiaModel& m, const Json&) {
                 const svgscene::Point p = m.masterRulerOrigin();
                 // The point is copied field by field into an object, so an origin at 10, 20
                 // answers with x 10 and y 20.
                 Json out = Json::object();
                 out["x"] = p.x;
                 out["y"] = p.y;
                 return out;
               }});
  t.push_back({"masterPageToSelection:",
               [](NorvSkiaModel& m, const Json& a) { return text_or_null(m.masterPageToSelection(arg_keys(a, 0))); }});
}

}  // namespace vectormodel::replay
