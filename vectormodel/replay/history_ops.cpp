// Replay rows: undo, redo and dirty state.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the undo, redo and dirty state rows. None of them takes arguments, and all work on the
// state kept in the model, so what they answer depends on the calls run earlier in the same
// session.
void add_history_ops(OpTable& t) {
  t.push_back({"undo", [](NorvSkiaModel& m, const Json&) { return Json(m.undo()); }});
  t.push_back({"redo", [](NorvSkiaModel& m, const Json&) { return Json(m.redo()); }});
  t.push_back({"canUndo", [](NorvSkiaModel& m, const Json&) { return Json(m.canUndo()); }});
  t.push_back({"canRedo", [](NorvSkiaModel& m, const Json&) { return Json(m.canRedo()); }});
  t.push_back({"undoLabel", [](NorvSkiaModel& m, const Json&) { return Json(m.undoLabel()); }});
  t.push_back({"redoLabel", [](NorvSkiaModel& m, const Json&) { return Json(m.redoLabel()); }});
  t.push_back({"undoCursor", [](NorvSkiaModel& m, const Json&) { return Json(m.undoCursor()); }});
  t.push_back({"isDirty", [](NorvSkiaModel& m, const Json&) { return Json(m.isDirty()); }});
  // The method returns nothing, so the row answers null; a following isDirty call is the way to
  // see its effect.
  t.push_back({"markClean", [](NorvSkiaModel& m, const Json&) {
                 m.markClean();
                 return Json();
               }});
  t.push_back({"resetUndo", [](NorvSkiaModel& m, const Json&) {
                 m.resetUndo();
                 return Json();
               }});
}

}  // namespace vectormodel::replay
