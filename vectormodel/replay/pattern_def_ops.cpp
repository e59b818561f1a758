// Replay rows: pattern and hatch definitions, hatches applied, removed and
// read back.
#include <optional>

#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the rows that define patterns and hatches from objects, and that apply, remove and read
// back hatches. Definitions come back through text_or_null, while applying and removing answer
// with a list of keys or null, so a caller has to expect two kinds of result.
void add_pattern_def_ops(OpTable& t) {
  t.push_back({"masterDefinePatternJSON:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterDefinePatternJSON(arg_keys(a, 0)));
               }});
  t.push_back({"masterDefineHatchJSON:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterDefineHatchJSON(arg_keys(a, 0)));
               }});
  // The hatch definition is passed on as text and is not parsed here.
  t.push_back({"masterApplyHatchToSelection:hatchJSON:", [](NorvSkiaModel& m, const Json& a) {
                 return keys_or_null(m.masterApplyHatchToSelection(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterRemoveHatchFromSelection:", [](NorvSkiaModel& m, const Json& a) {
                 return keys_or_null(m.masterRemoveHatchFromSelection(arg_keys(a, 0)));
               }});
  t.push_back({"masterHatchDefForSelection:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterHatchDefForSelection(arg_keys(a, 0)));
               }});
}

}  // namespace vectormodel::replay
