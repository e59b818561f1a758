// Replay rows: area text and text threads.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends rows whose lambdas read arguments by position, so the indexes must follow the order of
// the labels in the selector string.
void add_area_text_ops(OpTable& t) {
  // The four numbers and the flag are required, since their readers throw on null; only the text
  // at index 5 may be absent. An empty result becomes JSON null.
  t.push_back({"masterCreateAreaTextAtX:y:w:h:paragraphEngine:currentLayer:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreateAreaTextAtX(arg_number(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                               arg_number(a, 3), arg_flag(a, 4), arg_text(a, 5)));
               }});
  // The text comes first here, which shifts x, y, w and h to indexes 1 to 4.
  t.push_back({"masterThreadNewAreaBoxFromNid:x:y:w:h:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterThreadNewAreaBoxFromNid(arg_text(a, 0), arg_number(a, 1),
                                                                     arg_number(a, 2), arg_number(a, 3),
                                                                     arg_number(a, 4)));
               }});
  t.push_back({"masterThreadLinkFromNid:toNid:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterThreadLinkFromNid(arg_text(a, 0), arg_text(a, 1)));
               }});
}

}  // namespace vectormodel::replay
