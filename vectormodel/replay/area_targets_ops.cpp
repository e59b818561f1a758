// Replay rows: paint targets of area text and its frame.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

void add_area_target_ops(OpTable& t) {
  t.push_back({"masterPaintTargetNids:family:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterPaintTargetNids(arg_keys(a, 0), arg_text(a, 1)));
               }});
}

}  // namespace vectormodel::replay
