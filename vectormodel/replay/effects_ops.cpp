// Replay rows: blur, drop shadow and image effects, and the image-effects
// report.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the effect rows. The setters take the keys followed by the effect's values, and the
// shadow and image filter end with a remove flag; the report row takes the keys alone.
void add_effect_ops(OpTable& t) {
  t.push_back({"masterSetBlur:stdDev:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetBlur(arg_keys(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterDropShadow:dx:dy:blur:color:opacity:remove:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterDropShadow(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2), arg_number(a, 3),
                                                arg_text(a, 4), arg_number(a, 5), arg_flag(a, 6)));
               }});
  // Argument order matters, as flags and numbers are read by index: 1 to 3 are flags, 4 to 7 are
  // numbers and 8 is the remove flag. A number at index 3, for example, lands on invert and not on
  // brightness.
  t.push_back({"masterImageFilter:grayscale:sepia:invert:brightness:contrast:saturation:blur:remove:",
               [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterImageFilter(arg_keys(a, 0), arg_flag(a, 1), arg_flag(a, 2), arg_flag(a, 3),
                                                 arg_number(a, 4), arg_number(a, 5), arg_number(a, 6),
                                                 arg_number(a, 7), arg_flag(a, 8)));
               }});
  t.push_back({"masterGetImageFilter:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterGetImageFilter(arg_keys(a, 0))); }});
}

}  // namespace vectormodel::replay
