// Replay rows: advanced selection.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the advanced selection row, which takes a text and the current keys.
void add_select_ops(OpTable& t) {
  t.push_back({"masterSelectAdvanced:currentNids:", [](NorvSkiaModel& m, const Json& a) {
                 const std::optional<Keys> keys = m.masterSelectAdvanced(arg_text(a, 0), arg_keys(a, 1));
                 // An empty list and no result stay distinct: the first answers [], the second
                 // null.
                 return keys ? Json(*keys) : Json();
               }});
}

}  // namespace vectormodel::replay
