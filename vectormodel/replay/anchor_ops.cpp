// Replay rows: joining, smoothing, adding anchors and subdividing.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends four rows of one shape: argument 0 is read as a key list and the model's result is
// wrapped as Json. A null or missing argument 0 becomes an empty list, so the model is still
// called; a non-text entry throws before that.
void add_anchor_ops(OpTable& t) {
  t.push_back({"masterJoinPaths:", [](NorvSkiaModel& m, const Json& a) { return Json(m.masterJoinPaths(arg_keys(a, 0))); }});
  t.push_back({"masterSmoothPaths:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSmoothPaths(arg_keys(a, 0)));
               }});
  t.push_back({"masterAddAnchorPoints:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterAddAnchorPoints(arg_keys(a, 0)));
               }});
  t.push_back({"masterSubdividePaths:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSubdividePaths(arg_keys(a, 0)));
               }});
}

}  // namespace vectormodel::replay
