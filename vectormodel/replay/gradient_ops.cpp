// Replay rows: gradients applied at once or as a live preview, the preview's
// commit and clear, and the gradient report.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the gradient rows, which either apply a gradient at once or go through a preview that is
// then committed or cleared. The direct and preview setters take the same seven arguments in the
// same order, so a recorded call can switch between them by its selector alone.
void add_gradient_ops(OpTable& t) {
  // Stops and params pass as raw JSON, unchecked here; the other arguments are converted first.
  t.push_back({"masterSetGradient:target:kind:angle:spread:stops:params:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetGradient(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2), arg_number(a, 3),
                                                 arg_text(a, 4), arg(a, 5), arg(a, 6)));
               }});
  t.push_back({"masterSetGradientPreview:target:kind:angle:spread:stops:params:",
               [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetGradientPreview(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2),
                                                        arg_number(a, 3), arg_text(a, 4), arg(a, 5), arg(a, 6)));
               }});
  t.push_back({"masterCommitGradientPreview:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCommitGradientPreview(arg_text(a, 0)));
               }});
  t.push_back({"masterClearGradientPreview", [](NorvSkiaModel& m, const Json&) {
                 m.masterClearGradientPreview();
                 return Json();
               }});
  t.push_back({"masterGetGradient:target:", [](NorvSkiaModel& m, const Json& a) {
                 // An absent optional becomes null, which keeps no gradient report apart from an
                 // empty object.
                 const std::optional<Dict> info = m.masterGetGradient(arg_keys(a, 0), arg_text(a, 1));
                 return info ? *info : Json();
               }});
}

}  // namespace vectormodel::replay
