// Replay rows: layers and the current layer.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the layer rows. Layers are addressed by a text in argument 0, not by a position, so a
// call recorded after a rename must use the text that is valid at that point. Edits return the
// model's answer as JSON, and the queries for the current layer and the layer list return text or
// null.
void add_layer_ops(OpTable& t) {
  t.push_back({"masterLayerCreate:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterLayerCreate(arg_text(a, 0))); }});
  t.push_back({"masterLayerDelete:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterLayerDelete(arg_text(a, 0))); }});
  t.push_back({"masterLayerRename:to:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterLayerRename(arg_text(a, 0), arg_text(a, 1)));
               }});
  // The flag gives the wanted state and does not toggle, so replaying the same call twice asks for
  // the same state.
  t.push_back({"masterLayerSetVisible:visible:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterLayerSetVisible(arg_text(a, 0), arg_flag(a, 1)));
               }});
  t.push_back({"masterLayerSetLocked:locked:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterLayerSetLocked(arg_text(a, 0), arg_flag(a, 1)));
               }});
  // The delta is read as an integer and is relative, so unlike the flag setters a repeated call
  // asks for a further move.
  t.push_back({"masterLayerMove:delta:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterLayerMove(arg_text(a, 0), arg_integer(a, 1)));
               }});
  t.push_back({"masterSetCurrentLayer:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterSetCurrentLayer(arg_text(a, 0))); }});
  t.push_back({"masterCurrentLayerName",
               [](NorvSkiaModel& m, const Json&) { return text_or_null(m.masterCurrentLayerName()); }});
  t.push_back({"masterLayerSetColor:hex:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterLayerSetColor(arg_text(a, 0), arg_text(a, 1)));
               }});
  // Sets name, colour, visibility and lock in one model call, where the single rows need four. All
  // five values are passed every time, so the caller must supply those it wants to keep.
  t.push_back({"masterLayerSetOptions:newName:hex:visible:locked:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterLayerSetOptions(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2), arg_flag(a, 3),
                                                     arg_flag(a, 4)));
               }});
  t.push_back({"masterLayerClone:as:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterLayerClone(arg_text(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterLayerMergeDown:",
               [](NorvSkiaModel& m, const Json& a) { return Json(m.masterLayerMergeDown(arg_text(a, 0))); }});
  t.push_back({"masterLayerMergeAll", [](NorvSkiaModel& m, const Json&) { return Json(m.masterLayerMergeAll()); }});
  t.push_back({"masterLayersReverse", [](NorvSkiaModel& m, const Json&) { return Json(m.masterLayersReverse()); }});
  // The current layer comes from the call's argument; this row does not read it from
  // masterCurrentLayerName.
  t.push_back({"masterLayersJSONWithCurrentLayer:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterLayersJSONWithCurrentLayer(arg_text(a, 0)));
               }});
  // Differs from the row above only in the missing master prefix, and calls a separate model
  // method.
  t.push_back({"layersJSONWithCurrentLayer:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.layersJSONWithCurrentLayer(arg_text(a, 0)));
               }});
}

}  // namespace vectormodel::replay
