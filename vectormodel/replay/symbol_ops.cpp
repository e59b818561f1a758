// Replay rows: document symbols and library placement.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds the rows that delete, duplicate, rename and unlink symbols and that place shapes and
// library symbols. Symbols are addressed by a text argument, while breaking a link works on object
// keys.
void add_symbol_ops(OpTable& t) {
  t.push_back({"masterSymbolDelete:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSymbolDelete(arg_text(a, 0)));
               }});
  // Duplicating goes through text_or_null, so it can answer null, whereas renaming takes the same
  // two texts and returns the model's answer directly.
  t.push_back({"masterSymbolDuplicate:title:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterSymbolDuplicate(arg_text(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterSymbolRename:title:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterSymbolRename(arg_text(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterBreakLinkToSymbol:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterBreakLinkToSymbol(arg_keys(a, 0)));
               }});
  // The three numbers, size, page width and page height, sit between the path text and the layer.
  t.push_back({"masterPlaceShapePath:size:pageWidth:pageHeight:currentLayer:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterPlaceShapePath(arg_text(a, 0), arg_number(a, 1), arg_number(a, 2),
                                                            arg_number(a, 3), arg_text(a, 4)));
               }});
  // Seven arguments: three texts, then the same three numbers at indices 3 to 5, then the layer at
  // 6. The symbol id and title account for the shift of two against the row above.
  t.push_back({"masterPlaceLibrarySymbol:symbolId:title:size:pageWidth:pageHeight:currentLayer:",
               [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterPlaceLibrarySymbol(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2),
                                                        arg_number(a, 3), arg_number(a, 4), arg_number(a, 5),
                                                        arg_text(a, 6)));
               }});
}

}  // namespace vectormodel::replay
