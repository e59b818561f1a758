// Replay rows: paragraph alignment and paragraph options.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the two paragraph rows, both of which take the object keys first and answer with the
// model's own result.
void add_paragraph_ops(OpTable& t) {
  t.push_back({"masterSetTextParaAlign:code:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetTextParaAlign(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterSetTextPara:opts:", [](NorvSkiaModel& m, const Json& a) {
                 // The options go through as raw JSON, so their fields are not checked at this
                 // point.
                 return Json(m.masterSetTextPara(arg_keys(a, 0), arg(a, 1)));
               }});
}

}  // namespace vectormodel::replay
