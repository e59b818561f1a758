// Replay rows: text on a path and text queries.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds table rows that pair a selector-like name with a lambda, which reads its arguments from the
// JSON by position, calls the model method of the matching name and hands its result back as Json.
void add_text_path_ops(OpTable& t) {
  t.push_back({"masterFirstTextFontSize:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterFirstTextFontSize(arg_keys(a, 0)));
               }});
  t.push_back({"masterSelectionIsAreaText:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSelectionIsAreaText(arg_keys(a, 0)));
               }});
  t.push_back({"masterSelectionIsTextOnPath:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSelectionIsTextOnPath(arg_keys(a, 0)));
               }});
  t.push_back({"masterTextOnPathOptions:", [](NorvSkiaModel& m, const Json& a) {
                 const std::optional<Dict> opts = m.masterTextOnPathOptions(arg_keys(a, 0));
                 // A missing optional becomes a default-built Json, so a caller can tell "no
                 // options" from a dictionary with entries.
                 return opts ? *opts : Json();
               }});
  t.push_back({"masterSetTextOnPathOptions:opts:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetTextOnPathOptions(arg_keys(a, 0), arg(a, 1)));
               }});
}

}  // namespace vectormodel::replay
