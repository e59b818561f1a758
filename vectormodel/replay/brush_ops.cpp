// Replay rows: the active brush, brush definitions and brushes applied to,
// updated on and removed from objects.
#include <optional>

#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the brush rows to the table, each pairing a selector with a lambda that reads the JSON
// arguments by position, calls one model method and wraps its answer. Setting the active brush
// gives no answer, so that row returns null. The definition and markup rows return text or null,
// and the rows that act on a selection return keys or null.
void add_brush_ops(OpTable& t) {
  t.push_back({"setActiveBrushJSON:", [](NorvSkiaModel& m, const Json& a) {
                 m.setActiveBrushJSON(arg_text(a, 0));
                 return Json();
               }});
  t.push_back({"masterDefineBrushJSON:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterDefineBrushJSON(arg_keys(a, 0)));
               }});
  t.push_back({"masterDefsMarkupForMarkup:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterDefsMarkupForMarkup(arg_text(a, 0)));
               }});
  // The brush travels as JSON text inside a string argument, not as a nested object, and follows
  // the key list.
  t.push_back({"masterApplyBrushToSelection:brushJSON:", [](NorvSkiaModel& m, const Json& a) {
                 return keys_or_null(m.masterApplyBrushToSelection(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterUpdateBrushOnSelection:brushJSON:", [](NorvSkiaModel& m, const Json& a) {
                 return keys_or_null(m.masterUpdateBrushOnSelection(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterRemoveBrushFromSelection:", [](NorvSkiaModel& m, const Json& a) {
                 return keys_or_null(m.masterRemoveBrushFromSelection(arg_keys(a, 0)));
               }});
}

}  // namespace vectormodel::replay
