// Replay rows: the live text attribute preview.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

void add_text_preview_ops(OpTable& t) {
  t.push_back({"masterSetTextAttrPreview:attr:value:textOnly:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(
                     m.masterSetTextAttrPreview(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2), arg_flag(a, 3)));
               }});
}

}  // namespace vectormodel::replay
