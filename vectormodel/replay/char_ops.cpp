// Replay rows: character options, tracking reset and Change Case.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the character rows, which take the selected keys first and wrap the model's answer
// directly in JSON.
void add_char_ops(OpTable& t) {
  // The options go through as raw JSON, so this row does not check their shape; only the keys are
  // converted here.
  t.push_back({"masterSetTextChar:opts:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetTextChar(arg_keys(a, 0), arg(a, 1)));
               }});
  t.push_back({"masterResetTextTracking:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterResetTextTracking(arg_keys(a, 0)));
               }});
  t.push_back({"masterSetTextCase:mode:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetTextCase(arg_keys(a, 0), arg_text(a, 1)));
               }});
}

}  // namespace vectormodel::replay
