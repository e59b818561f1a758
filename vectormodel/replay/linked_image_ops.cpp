// Replay rows: linked image attributes.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

namespace {

// A flag that may be absent (null).
std::optional<bool> arg_optional_flag(const Json& args, std::size_t i) {
  // Tested before arg_flag so that null, or an argument left off the end, stays distinct from
  // false.
  if (arg(args, i).is_null()) return std::nullopt;
  return arg_flag(args, i);
}

}  // namespace

// Appends the image rows, which find their image by element id and not by a list of selected keys.
void add_linked_image_ops(OpTable& t) {
  t.push_back({"masterEmbedImageWithElementId:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterEmbedImageWithElementId(arg_text(a, 0)));
               }});
  // Eight arguments in selector order, with flags at 4, 5 and 7. Only the last keeps three states:
  // a call with seven arguments passes nullopt for preview, while an explicit false passes false.
  t.push_back({"masterUpdateImageWithElementId:href:link:name:proxy:restore:orig:preview:",
               [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterUpdateImageWithElementId(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2),
                                                              arg_text(a, 3), arg_flag(a, 4), arg_flag(a, 5),
                                                              arg_text(a, 6), arg_optional_flag(a, 7)));
               }});
  t.push_back({"masterExtractImageWithElementId:link:name:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterExtractImageWithElementId(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2)));
               }});
}

}  // namespace vectormodel::replay
