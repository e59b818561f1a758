// Replay rows: the pathfinder's single-result and piece operations and its
// operand count.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

void add_pathfinder_ops(OpTable& t) {
  t.push_back({"masterPathfinder:op:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterPathfinder(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterPathfinderEx:op:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterPathfinderEx(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterPathfinderOperands", [](NorvSkiaModel& m, const Json&) { return m.masterPathfinderOperands(); }});
}

}  // namespace vectormodel::replay
