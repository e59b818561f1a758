// Replay rows: text attribute setters (text or number value).
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds two rows that set a text attribute on the given keys and differ only in whether the value
// is read as text or as a number.
void add_text_attr_ops(OpTable& t) {
  t.push_back({"masterSetTextAttr:attr:value:textOnly:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetTextAttr(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2), arg_flag(a, 3)));
               }});
  // It has a name of its own, so the caller chooses the value's type, not the JSON.
  t.push_back({"masterSetTextAttrNum:attr:number:textOnly:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(
                     m.masterSetTextAttrNum(arg_keys(a, 0), arg_text(a, 1), arg_number(a, 2), arg_flag(a, 3)));
               }});
}

}  // namespace vectormodel::replay
