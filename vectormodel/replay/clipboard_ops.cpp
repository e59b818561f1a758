// Replay rows: copy, cut and paste as SVG markup.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the clipboard rows. Copy and cut turn a key list into SVG text or null, and that text
// has the form that the paste row reads as its first argument.
void add_clipboard_ops(OpTable& t) {
  t.push_back({"masterCopySelectionSVG:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCopySelectionSVG(arg_keys(a, 0)));
               }});
  t.push_back({"masterCutSelectionSVG:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCutSelectionSVG(arg_keys(a, 0)));
               }});
  // Six arguments match the six colons of the selector; only centerAt, at index 4, is read as a
  // point.
  t.push_back({"masterPasteSVG:currentLayer:place:anchorNid:centerAt:label:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterPasteSVG(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2), arg_text(a, 3),
                                              arg_point(a, 4), arg_text(a, 5)));
               }});
}

}  // namespace vectormodel::replay
