// Replay rows: the rasterize plan and replacing objects by an image.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the row that asks for a rasterize plan and the row that puts an image in place of objects.
void add_raster_plan_ops(OpTable& t) {
  t.push_back({"masterRasterizePlan:", [](NorvSkiaModel& m, const Json& a) {
                 const std::optional<Dict> plan = m.masterRasterizePlan(arg_keys(a, 0));
                 // The plan is dereferenced only when there is one; otherwise the answer is null.
                 return plan ? Json(*plan) : Json();
               }});
  // The image's href follows the keys, then x, y, width and height at indices 2 to 5.
  t.push_back({"masterReplaceSelectionWithImage:href:x:y:width:height:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterReplaceSelectionWithImage(arg_keys(a, 0), arg_text(a, 1), arg_number(a, 2),
                                                               arg_number(a, 3), arg_number(a, 4), arg_number(a, 5)));
               }});
}

}  // namespace vectormodel::replay
