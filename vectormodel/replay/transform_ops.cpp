// Replay rows: transform previews and commits, the scale options, moves,
// Transform Each, the rotation angle and Reset Transformation.
#include <cstdint>
#include <optional>

#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

namespace {

// Transform Each's optional seed (argument 8): absent for the system's
// random device, else a whole number from 0 to 2^32 − 1.
std::optional<std::uint32_t> opt_arg_seed(const Json& a, std::size_t i) {
  // The null test has to come first: null is the valid way to ask for no seed, and it must not
  // reach the integer read below.
  if (arg(a, i).is_null()) return std::nullopt;
  const std::int64_t v = arg_integer(a, i);
  // The range is checked while the value is still 64 bits wide. Cast directly, -1 would turn into
  // 4294967295 and 4294967296 into 0, and the run would use a seed nobody gave.
  if (v < 0 || v > 0xFFFFFFFFLL) throw ArgError("seed out of range");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Appends the transform rows to the table. Lambdas read arguments by position, in the order of the
// name's parts; those wrapping a method without a result call it first and then answer a
// default-built Json. The two getters and the clear row ignore their argument list.
void add_transform_ops(OpTable& t) {
  t.push_back({"masterTransformPreview:kind:sx:sy:angle:axis:anchor:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterTransformPreview(arg_keys(a, 0), arg_text(a, 1), arg_number(a, 2),
                                                      arg_number(a, 3), arg_number(a, 4), arg_text(a, 5),
                                                      arg_integer(a, 6)));
               }});
  t.push_back({"masterMovePreview:dx:dy:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterMovePreview(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2)));
               }});
  t.push_back({"masterTransformClearPreview", [](NorvSkiaModel& m, const Json&) {
                 m.masterTransformClearPreview();
                 return Json();
               }});
  // Two rows share the method name masterTransformCommit and differ by the rest of the selector.
  // This one carries a pivot at 7 and 8 with its hasPivot flag at 9, so copy and label move to 10
  // and 11.
  t.push_back({"masterTransformCommit:kind:sx:sy:angle:axis:anchor:pivotX:pivotY:hasPivot:copy:label:",
               [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterTransformCommit(arg_keys(a, 0), arg_text(a, 1), arg_number(a, 2),
                                                     arg_number(a, 3), arg_number(a, 4), arg_text(a, 5),
                                                     arg_integer(a, 6), arg_number(a, 7), arg_number(a, 8),
                                                     arg_flag(a, 9), arg_flag(a, 10), arg_text(a, 11)));
               }});
  t.push_back({"masterTransformCommit:kind:sx:sy:angle:axis:anchor:copy:label:", [](NorvSkiaModel& m, const Json& a) {
                 // Without the pivot, copy sits at 7 and label at 8. The call has nine arguments
                 // instead of twelve, and that count picks the other overload.
                 return Json(m.masterTransformCommit(arg_keys(a, 0), arg_text(a, 1), arg_number(a, 2),
                                                     arg_number(a, 3), arg_number(a, 4), arg_text(a, 5),
                                                     arg_integer(a, 6), arg_flag(a, 7), arg_text(a, 8)));
               }});
  t.push_back({"masterSetScaleStrokes:", [](NorvSkiaModel& m, const Json& a) {
                 // The switch is kept by the model, not by this table, so it can be read back
                 // through the masterGetScaleStrokes row below.
                 m.masterSetScaleStrokes(arg_flag(a, 0));
                 return Json();
               }});
  t.push_back({"masterGetScaleStrokes", [](NorvSkiaModel& m, const Json&) { return Json(m.masterGetScaleStrokes()); }});
  t.push_back({"masterSetTransformPatternTiles:", [](NorvSkiaModel& m, const Json& a) {
                 m.masterSetTransformPatternTiles(arg_flag(a, 0));
                 return Json();
               }});
  t.push_back({"masterGetTransformPatternTiles", [](NorvSkiaModel& m, const Json&) {
                 return Json(m.masterGetTransformPatternTiles());
               }});
  t.push_back({"masterMoveSelection:dx:dy:copy:label:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterMoveSelection(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2), arg_flag(a, 3),
                                                   arg_text(a, 4)));
               }});
  // A ninth argument, when given, seeds the generator so a run repeats.
  t.push_back({"masterTransformEach:scaleH:scaleV:moveH:moveV:angle:random:copy:", [](NorvSkiaModel& m, const Json& a) {
                 // The name has eight parts, positions 0 to 7, so the seed at 8 does not show in
                 // it. Without a seed the model receives an empty optional, which differs from a
                 // seed of 0.
                 return Json(m.masterTransformEach(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                   arg_number(a, 3), arg_number(a, 4), arg_number(a, 5),
                                                   arg_flag(a, 6), arg_flag(a, 7), opt_arg_seed(a, 8)));
               }});
  t.push_back({"masterSetRotationAngle:angle:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetRotationAngle(arg_keys(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterResetTransform:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterResetTransform(arg_keys(a, 0)));
               }});
}

}  // namespace vectormodel::replay
