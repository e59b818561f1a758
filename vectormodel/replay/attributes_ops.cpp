// Replay rows: attribute setters (number, opacity, stroke attributes, stroke
// alignment, blend mode, knockout).
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends setter rows that share a key list at argument 0 and differ in how the new value is read:
// as a number, a text or a flag. That choice decides whether the value may be left out, because a
// null text is passed on as absent while a null number or flag throws.
void add_attribute_ops(OpTable& t) {
  t.push_back({"masterChangeAttribute:name:number:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterChangeAttribute(arg_keys(a, 0), arg_text(a, 1), arg_number(a, 2)));
               }});
  t.push_back({"masterSetOpacity:percent:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetOpacity(arg_keys(a, 0), arg_number(a, 1)));
               }});
  // The value is read as text even when it looks numeric: "2" is accepted, the JSON number 2
  // throws.
  t.push_back({"masterSetStrokeAttr:attr:value:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetStrokeAttr(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2)));
               }});
  t.push_back({"masterSetStrokeAlign:mode:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetStrokeAlign(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterSetBlendMode:mode:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetBlendMode(arg_keys(a, 0), arg_text(a, 1)));
               }});
  // Accepts true, false, 1 or 0.
  t.push_back({"masterSetKnockout:on:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetKnockout(arg_keys(a, 0), arg_flag(a, 1)));
               }});
}

}  // namespace vectormodel::replay
