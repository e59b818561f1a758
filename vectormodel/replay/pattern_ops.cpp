// Replay rows: pattern fills from built-in tiles and from caller shapes, and
// the markup of a built-in tile.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

void add_pattern_ops(OpTable& t) {
  t.push_back({"masterSetPattern:target:tile:color:background:size:href:imageWidth:imageHeight:",
               [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSetPattern(arg_keys(a, 0), arg_text(a, 1), arg_text(a, 2), arg_text(a, 3),
                                                arg_text(a, 4), arg_number(a, 5), arg_text(a, 6), arg_number(a, 7),
                                                arg_number(a, 8)));
               }});
  t.push_back({"masterSetPatternChildren:nids:target:cellW:cellH:patternTransform:",
               [](NorvSkiaModel& m, const Json& a) {
                 // The shape lists pass as they stand: a malformed entry is
                 // the operation's own refusal, not bad input.
                 return Json(m.masterSetPatternChildren(arg(a, 0), arg_keys(a, 1), arg_text(a, 2), arg_number(a, 3),
                                                        arg_number(a, 4), arg_text(a, 5)));
               }});
  t.push_back({"patternTileMarkup:color:background:size:", [](NorvSkiaModel&, const Json& a) {
                 return text_or_null(NorvSkiaModel::patternTileMarkup(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2),
                                                                      arg_number(a, 3)));
               }});
}

}  // namespace vectormodel::replay
