// Replay rows: selection geometry, layer boxes and font axes reports.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the report rows. The boxes and the ink halo come back as text or null, while the font
// axes come back as a JSON array.
void add_geometry_report_ops(OpTable& t) {
  t.push_back({"masterSelectionPageBox:",
               [](NorvSkiaModel& m, const Json& a) { return text_or_null(m.masterSelectionPageBox(arg_keys(a, 0))); }});
  t.push_back({"masterSelectionInkHalo:",
               [](NorvSkiaModel& m, const Json& a) { return text_or_null(m.masterSelectionInkHalo(arg_keys(a, 0))); }});
  t.push_back({"masterLayerBBoxesJSON",
               [](NorvSkiaModel& m, const Json&) { return text_or_null(m.masterLayerBBoxesJSON()); }});
  // Static call, so the model goes unused and no document is needed. Starting from an array makes
  // a font without axes give [] and not null.
  t.push_back({"fontVariationAxes:", [](NorvSkiaModel&, const Json& a) {
                 Json out = Json::array();
                 for (const Dict& axis : NorvSkiaModel::fontVariationAxes(arg_text(a, 0))) out.push_back(axis);
                 return out;
               }});
}

}  // namespace vectormodel::replay
