// Replay rows: mesh gradients (apply, report, seed colour, corner colour).
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

void add_mesh_ops(OpTable& t) {
  t.push_back({"masterApplyMesh:target:rows:cols:colors:", [](NorvSkiaModel& m, const Json& a) {
                 // The corner colours pass as they stand: a list of the
                 // wrong shape is the operation's own case, not bad input.
                 return Json(m.masterApplyMesh(arg_keys(a, 0), arg_text(a, 1), arg_integer(a, 2), arg_integer(a, 3),
                                               arg(a, 4)));
               }});
  t.push_back({"masterGetMesh:target:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterGetMesh(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterMeshSeedFill:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterMeshSeedFill(arg_keys(a, 0)));
               }});
  t.push_back({"masterSetMeshCorner:target:row:col:css:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetMeshCorner(arg_keys(a, 0), arg_text(a, 1), arg_integer(a, 2),
                                                   arg_integer(a, 3), arg_text(a, 4)));
               }});
}

}  // namespace vectormodel::replay
