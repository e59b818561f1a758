// Replay rows: ruler guides.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the ruler guide rows. Creating and moving take a text followed by a coordinate; for
// moving, the text is the id of the guide.
void add_guide_ops(OpTable& t) {
  t.push_back({"masterCreateGuide:coord:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCreateGuide(arg_text(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterMoveGuideId:coord:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterMoveGuideId(arg_text(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterMakeGuidesFromSelection:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterMakeGuidesFromSelection(arg_keys(a, 0)));
               }});
  // Takes no arguments and returns the model's answer, so it prints a result where other clearing
  // rows give null.
  t.push_back({"masterClearGuides", [](NorvSkiaModel& m, const Json&) { return Json(m.masterClearGuides()); }});
}

}  // namespace vectormodel::replay
