// Replay rows: loading, ingesting, round trips and serialising.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the rows that bring SVG text into the model and read it back. Loading and ingesting
// return the model's answer as JSON, while the serialising rows return text or null.
void add_document_ops(OpTable& t) {
  t.push_back(
      {"roundTripSVG:", [](NorvSkiaModel& m, const Json& a) { return text_or_null(m.roundTripSVG(arg_text(a, 0))); }});
  t.push_back({"ingestSVG:", [](NorvSkiaModel& m, const Json& a) { return Json(m.ingestSVG(arg_text(a, 0))); }});
  t.push_back(
      {"loadMasterSVG:", [](NorvSkiaModel& m, const Json& a) { return Json(m.loadMasterSVG(arg_text(a, 0))); }});
  // A selector without a colon takes no arguments: the lambda leaves its JSON parameter unnamed,
  // so extra entries in the array are ignored and not reported.
  t.push_back({"hasMaster", [](NorvSkiaModel& m, const Json&) { return Json(m.hasMaster()); }});
  t.push_back({"discardMaster", [](NorvSkiaModel& m, const Json&) {
                 m.discardMaster();
                 return Json();
               }});
  t.push_back({"serializeMaster", [](NorvSkiaModel& m, const Json&) { return text_or_null(m.serializeMaster()); }});
  t.push_back({"serializeMasterForSave",
               [](NorvSkiaModel& m, const Json&) { return text_or_null(m.serializeMasterForSave()); }});
  t.push_back({"masterMeshPreviewsJSON",
               [](NorvSkiaModel& m, const Json&) { return text_or_null(m.masterMeshPreviewsJSON()); }});
}

}  // namespace vectormodel::replay
