// Replay rows: the document swatch library, tombstones, links, recolouring,
// usage and automatic creation.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the rows that read and replace the swatch library and the tombstones, apply, update and
// unlink swatches, and report usage. The library and the tombstones are handed to the model as
// text, with no parsing in between. Rows that only fetch, and automatic creation, take no
// arguments.
void add_swatch_ops(OpTable& t) {
  t.push_back({"masterSwatchGetLibrary", [](NorvSkiaModel& m, const Json&) { return Json(m.masterSwatchGetLibrary()); }});
  // The one-argument form leaves the undoable choice to the model; the row below states it.
  t.push_back({"masterSwatchSetLibrary:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSwatchSetLibrary(arg_text(a, 0)));
               }});
  t.push_back({"masterSwatchSetLibrary:undoable:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSwatchSetLibrary(arg_text(a, 0), arg_flag(a, 1)));
               }});
  t.push_back({"masterSwatchGetTombs", [](NorvSkiaModel& m, const Json&) { return Json(m.masterSwatchGetTombs()); }});
  t.push_back({"masterSwatchSetTombs:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSwatchSetTombs(arg_text(a, 0)));
               }});
  // After the keys come three texts in a row: target, id and hex. Swapping two of them would still
  // compile, so their order needs care.
  t.push_back({"masterSwatchApply:target:id:hex:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSwatchApply(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2), arg_text(a, 3)));
               }});
  // The swatch is named by its text at index 0 and no object keys are passed.
  t.push_back({"masterSwatchUpdate:hex:undoable:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSwatchUpdate(arg_text(a, 0), arg_text(a, 1), arg_flag(a, 2)));
               }});
  t.push_back({"masterSwatchDeleteRefs:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSwatchDeleteRefs(arg_text(a, 0)));
               }});
  t.push_back({"masterSwatchUsage", [](NorvSkiaModel& m, const Json&) { return Json(m.masterSwatchUsage()); }});
  t.push_back({"masterSwatchAutocreate", [](NorvSkiaModel& m, const Json&) { return Json(m.masterSwatchAutocreate()); }});
}

}  // namespace vectormodel::replay
