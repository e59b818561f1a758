// Replay rows: node keys and element ids.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the rows for node keys and element ids. A session already seeds keys after loading, so
// the seeding row serves calls made later.
void add_key_ops(OpTable& t) {
  t.push_back({"masterSeedUnmarkedNids", [](NorvSkiaModel& m, const Json&) {
                 m.masterSeedUnmarkedNids();
                 return Json();
               }});
  t.push_back(
      {"masterEnsureElementIds", [](NorvSkiaModel& m, const Json&) { return Json(m.masterEnsureElementIds()); }});
}

}  // namespace vectormodel::replay
