// Replay rows: selection keys, node ids of keys and the selection panel
// report.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the rows that read the selection, map keys to node ids and fetch the panel report. The
// report has two forms: one takes only the path edit flag, the other names its objects.
void add_scene_access_ops(OpTable& t) {
  t.push_back({"masterSelectionNids", [](NorvSkiaModel& m, const Json&) { return Json(m.masterSelectionNids()); }});
  t.push_back({"masterNodeIdsForNids:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterNodeIdsForNids(arg_keys(a, 0))); }});
  t.push_back({"selectedPanelJSONWithPathEdit:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.selectedPanelJSONWithPathEdit(arg_flag(a, 0)));
               }});
  // The keys come first here, which moves the flag from index 0 to 1.
  t.push_back({"selectedPanelJSONForNids:pathEdit:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.selectedPanelJSONForNids(arg_keys(a, 0), arg_flag(a, 1)));
               }});
}

}  // namespace vectormodel::replay
