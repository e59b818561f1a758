// Replay rows: text and paint reports.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds table rows for read-outs about text and paint, in which a lambda takes its single argument
// from position 0, asks the model and turns the answer into Json.
void add_text_report_ops(OpTable& t) {
  t.push_back({"masterIsAreaTextWithFrame:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterIsAreaTextWithFrame(arg_text(a, 0)));
               }});
  t.push_back({"masterAreaTextBox:", [](NorvSkiaModel& m, const Json& a) {
                 // This answer goes through text_or_null instead of the Json constructor used by
                 // the other rows here.
                 return text_or_null(m.masterAreaTextBox(arg_text(a, 0)));
               }});
  t.push_back({"currentPaintForFamily:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.currentPaintForFamily(arg_text(a, 0)));
               }});
  // This row and the next take a key list, while the three above take one text.
  t.push_back({"masterTextAttrs:", [](NorvSkiaModel& m, const Json& a) { return Json(m.masterTextAttrs(arg_keys(a, 0))); }});
  t.push_back({"masterTextCharReport:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterTextCharReport(arg_keys(a, 0)));
               }});
}

}  // namespace vectormodel::replay
