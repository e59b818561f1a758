// Replay rows: stacking order and distribution.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the stacking and distribution rows. Arguments are converted before the model method
// runs, so a value of the wrong type throws without reaching the model.
void add_arrange_ops(OpTable& t) {
  t.push_back({"masterZOrder:op:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterZOrder(arg_keys(a, 0), arg_text(a, 1)));
               }});
  // The step count goes through arg_integer: 2 and 2.0 both give 2, while 2.5 or a missing count
  // throws.
  t.push_back({"masterReorder:up:steps:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterReorder(arg_keys(a, 0), arg_flag(a, 1), arg_integer(a, 2)));
               }});
  // Takes one text instead of a key list; null arrives as an empty optional.
  t.push_back({"masterReorderElementId:up:steps:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterReorderElementId(arg_text(a, 0), arg_flag(a, 1), arg_integer(a, 2)));
               }});
  t.push_back({"masterDistribute:type:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterDistribute(arg_keys(a, 0), arg_text(a, 1)));
               }});
}

}  // namespace vectormodel::replay
