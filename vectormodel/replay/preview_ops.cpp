// Replay rows: colour previews and the eyedropper options.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the rows for colour previews and the eyedropper options. Three of them call model methods
// whose result is not used and answer null, so null there means the call returned, not that it
// failed.
void add_preview_ops(OpTable& t) {
  t.push_back({"masterSetEyedropperOptionsFill:stroke:strokeWeight:opacity:", [](NorvSkiaModel& m, const Json& a) {
                 m.masterSetEyedropperOptionsFill(arg_flag(a, 0), arg_flag(a, 1), arg_flag(a, 2), arg_flag(a, 3));
                 return Json();
               }});
  // The one row here that passes back an answer from the model.
  t.push_back({"masterSetColorPreview:target:value:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetColorPreview(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2)));
               }});
  t.push_back({"masterClearColorPreview", [](NorvSkiaModel& m, const Json&) {
                 m.masterClearColorPreview();
                 return Json();
               }});
  t.push_back({"masterClearTextPreview", [](NorvSkiaModel& m, const Json&) {
                 m.masterClearTextPreview();
                 return Json();
               }});
}

}  // namespace vectormodel::replay
