// Replay rows: convert to path, reset bounding box, expand appearance,
// flatten transparency, outline stroke, offset path, expand and create
// outlines, with their capability queries.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Appends the conversion rows, which take the selected keys first and return the model's answer as
// JSON. Reset, expand appearance, flatten and outline stroke each come with a masterCan row that
// takes just the keys, so a calls file can ask before it acts. The action rows do not consult
// those queries themselves.
void add_convert_ops(OpTable& t) {
  t.push_back({"masterConvertToPath:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterConvertToPath(arg_keys(a, 0)));
               }});
  t.push_back({"masterResetBoundingBox:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterResetBoundingBox(arg_keys(a, 0)));
               }});
  t.push_back({"masterCanResetBoundingBox:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCanResetBoundingBox(arg_keys(a, 0)));
               }});
  t.push_back({"masterExpandAppearance:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterExpandAppearance(arg_keys(a, 0)));
               }});
  t.push_back({"masterCanExpandAppearance:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCanExpandAppearance(arg_keys(a, 0)));
               }});
  // The background is read as text, while the matching masterCanFlattenTransparency: query leaves
  // it out and takes the keys alone.
  t.push_back({"masterFlattenTransparency:background:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterFlattenTransparency(arg_keys(a, 0), arg_text(a, 1)));
               }});
  t.push_back({"masterCanFlattenTransparency:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCanFlattenTransparency(arg_keys(a, 0)));
               }});
  t.push_back({"masterOutlineStroke:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterOutlineStroke(arg_keys(a, 0)));
               }});
  t.push_back({"masterCanOutlineStroke:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCanOutlineStroke(arg_keys(a, 0)));
               }});
  // The distance is a number and the join a text, so a join given as a number is a bad argument.
  t.push_back({"masterOffsetPath:dist:join:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterOffsetPath(arg_keys(a, 0), arg_number(a, 1), arg_text(a, 2)));
               }});
  // The flag at index 1 is handed to the model, which makes this one operation with two modes and
  // not a shortcut for masterOutlineStroke:.
  t.push_back({"masterExpandSelection:outlineStroke:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterExpandSelection(arg_keys(a, 0), arg_flag(a, 1)));
               }});
  t.push_back({"masterCreateOutlines:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterCreateOutlines(arg_keys(a, 0)));
               }});
}

}  // namespace vectormodel::replay
