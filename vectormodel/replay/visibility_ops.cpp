// Replay rows: hiding, showing, locking, unlocking and the key lookups.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds table rows for hiding, showing, locking and looking up keys, where a lambda takes its
// arguments by position, calls the model method and wraps the result as Json. The rows that act on
// the whole document ignore the argument list.
void add_visibility_ops(OpTable& t) {
  t.push_back({"masterHideSelection:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterHideSelection(arg_keys(a, 0)));
               }});
  t.push_back({"masterShowAll", [](NorvSkiaModel& m, const Json&) { return Json(m.masterShowAll()); }});
  t.push_back({"masterSetElementsVisible:visible:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetElementsVisible(arg_keys(a, 0), arg_flag(a, 1)));
               }});
  t.push_back({"masterLockSelection:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterLockSelection(arg_keys(a, 0)));
               }});
  t.push_back({"masterUnlockAll", [](NorvSkiaModel& m, const Json&) { return Json(m.masterUnlockAll()); }});
  t.push_back({"masterSetElementsLocked:locked:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetElementsLocked(arg_keys(a, 0), arg_flag(a, 1)));
               }});
  t.push_back({"masterSelectAllNids:", [](NorvSkiaModel& m, const Json& a) {
                 // Position 0 is a single text here, unlike the key lists taken by the
                 // neighbouring rows.
                 return Json(m.masterSelectAllNids(arg_text(a, 0)));
               }});
  t.push_back({"masterNidsForElementIds:", [](NorvSkiaModel& m, const Json& a) {
                 // The element ids travel in the same list form as keys, so arg_keys reads them
                 // although they are not node keys yet.
                 return Json(m.masterNidsForElementIds(arg_keys(a, 0)));
               }});
}

}  // namespace vectormodel::replay
