// Replay rows: align.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends a single row pairing a selector string with a captureless lambda that unpacks positional
// arguments and wraps the result as Json.
void add_align_ops(OpTable& t) {
  t.push_back({"masterAlign:code:relativeTo:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterAlign(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2)));
               }});
}

}  // namespace vectormodel::replay
