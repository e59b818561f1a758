// Replay rows: flat colours, gradient stop colours (committed and live),
// the fill/stroke switch and the eyedropper.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the rows that recolour objects: flat colours, single gradient stops, the fill/stroke switch
// and the eyedropper. Each lambda converts its arguments before the model call runs, then wraps
// the model's answer as JSON. The order of keys and text differs between rows, so an index can't
// be copied from one to another.
void add_paint_ops(OpTable& t) {
  t.push_back({"masterSetColor:target:value:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetColor(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2)));
               }});
  t.push_back({"masterSetGradientStopColor:target:stopIndex:value:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetGradientStopColor(arg_keys(a, 0), arg_text(a, 1), arg_integer(a, 2),
                                                          arg_text(a, 3)));
               }});
  // Takes the same four arguments in the same order as the committed row, so only the name decides
  // which model call runs.
  t.push_back({"masterSetGradientStopColorPreview:target:stopIndex:value:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetGradientStopColorPreview(arg_keys(a, 0), arg_text(a, 1), arg_integer(a, 2),
                                                                 arg_text(a, 3)));
               }});
  t.push_back({"masterSwitchPaint:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSwitchPaint(arg_keys(a, 0)));
               }});
  // The source comes first as a single text and the receiving keys second, the reverse of the
  // colour rows above.
  t.push_back({"masterEyedropperApply:toNids:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterEyedropperApply(arg_text(a, 0), arg_keys(a, 1)));
               }});
  t.push_back({"masterEyedropperApplyBackgroundFill:toNids:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterEyedropperApplyBackgroundFill(arg_text(a, 0), arg_keys(a, 1)));
               }});
}

}  // namespace vectormodel::replay
