// Replay rows: compound paths, blends, crop marks, groups, clipping masks and
// symbol creation.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the rows that build and take apart compound paths, blends, crop marks, groups and clipping
// masks, and that create symbols. Most pass a list of keys and return the model's answer unchanged
// as JSON. The rows ending in Caps ask the model about the given keys, and the clipping one has to
// gather its answer from out-parameters.
void add_structure_ops(OpTable& t) {
  t.push_back({"masterCompoundMake:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCompoundMake(arg_keys(a, 0)));
               }});
  t.push_back({"masterCompoundRelease:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCompoundRelease(arg_keys(a, 0)));
               }});
  // The step count is read as a whole number and handed on without a range check here.
  t.push_back({"masterBlendMake:steps:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterBlendMake(arg_keys(a, 0), arg_integer(a, 1)));
               }});
  t.push_back({"masterBlendSetSteps:steps:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterBlendSetSteps(arg_keys(a, 0), arg_integer(a, 1)));
               }});
  t.push_back({"masterBlendRelease:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterBlendRelease(arg_keys(a, 0)));
               }});
  t.push_back({"masterBlendCaps:", [](NorvSkiaModel& m, const Json& a) { return Json(m.masterBlendCaps(arg_keys(a, 0))); }});
  t.push_back({"masterCropMarksMake:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCropMarksMake(arg_keys(a, 0)));
               }});
  // Unlike the compound, blend and clip releases, this one takes no keys, so its name has no colon
  // and the arguments are ignored.
  t.push_back({"masterCropMarksRelease", [](NorvSkiaModel& m, const Json&) { return Json(m.masterCropMarksRelease()); }});
  t.push_back({"masterCropMarksCaps:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCropMarksCaps(arg_keys(a, 0)));
               }});
  // The layer is passed along with the keys, while ungrouping needs the keys alone.
  t.push_back({"masterGroup:currentLayer:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterGroup(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterUngroup:", [](NorvSkiaModel& m, const Json& a) { return Json(m.masterUngroup(arg_keys(a, 0))); }});
  t.push_back({"masterClipMake:", [](NorvSkiaModel& m, const Json& a) { return Json(m.masterClipMake(arg_keys(a, 0))); }});
  t.push_back({"masterClipRelease:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterClipRelease(arg_keys(a, 0)));
               }});
  // The two out-flags come back as {"make", "release"}.
  t.push_back({"masterClipCaps:make:release:", [](NorvSkiaModel& m, const Json& a) {
                 // Both flags start as false, so one that the model leaves unwritten is reported
                 // as false and not as an indeterminate value.
                 bool make = false;
                 bool release = false;
                 // The model writes through these pointers during the call, so the answer can be
                 // built only afterwards. The two flags are locals, so their addresses are valid
                 // only until the lambda returns.
                 m.masterClipCaps(arg_keys(a, 0), &make, &release);
                 return Json{{"make", make}, {"release", release}};
               }});
  t.push_back({"masterSymbolCreate:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSymbolCreate(arg_keys(a, 0)));
               }});
}

}  // namespace vectormodel::replay
