// Replay rows: nudge, delete and duplicate.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the nudge, delete and duplicate rows, all of which take the selected keys as argument 0.
void add_edit_ops(OpTable& t) {
  t.push_back({"masterNudgeSelection:dx:dy:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterNudgeSelection(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2)));
               }});
  t.push_back({"masterDeleteSelection:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterDeleteSelection(arg_keys(a, 0)));
               }});
  t.push_back({"masterDuplicateSelection:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterDuplicateSelection(arg_keys(a, 0)));
               }});
  // Lookup compares the whole selector, so this row and the shorter one above stay distinct
  // although both call masterDuplicateSelection. The shorter form passes no offsets and leaves
  // them to the model.
  t.push_back({"masterDuplicateSelection:offsetX:offsetY:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterDuplicateSelection(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2)));
               }});
}

}  // namespace vectormodel::replay
