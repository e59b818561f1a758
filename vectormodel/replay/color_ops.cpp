// Replay rows: colour adjustments, inversion and grayscale, colour blends and
// their capabilities, markers and non-scaling strokes.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the rows for colour edits, markers and non-scaling strokes. The selected keys are always
// argument 0, and the settings follow in the order the selector names them. Each lambda converts
// its arguments before the model method runs, so one of the wrong type ends the call with the
// model untouched.
void add_color_ops(OpTable& t) {
  t.push_back({"masterAdjustColors:hue:sat:light:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(
                     m.masterAdjustColors(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2), arg_number(a, 3)));
               }});
  t.push_back({"masterFilterColors:invert:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterFilterColors(arg_keys(a, 0), arg_flag(a, 1)));
               }});
  t.push_back({"masterBlendColors:axis:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterBlendColors(arg_keys(a, 0), arg_text(a, 1)));
               }});
  // Takes the keys alone, without the axis that masterBlendColors:axis: needs, since it asks about
  // the selection as a whole.
  t.push_back({"masterBlendColorsCaps:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterBlendColorsCaps(arg_keys(a, 0))); }});
  t.push_back({"masterSetMarker:pos:type:scale:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetMarker(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2), arg_number(a, 3)));
               }});
  // Changes the scale by itself, so the caller need not repeat the position and type that
  // masterSetMarker:pos:type:scale: asks for.
  t.push_back({"masterSetMarkerScale:percent:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetMarkerScale(arg_keys(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterSetNonScalingStroke:on:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetNonScalingStroke(arg_keys(a, 0), arg_flag(a, 1)));
               }});
}

}  // namespace vectormodel::replay
