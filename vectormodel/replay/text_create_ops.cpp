// Replay rows: point text, text on a path and pencil text.
#include <vector>

#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

namespace {

// An array of numbers; null is the empty list.
std::vector<double> arg_numbers(const Json& args, std::size_t i) {
  const Json& v = arg(args, i);
  std::vector<double> out;
  // Null is accepted before the array test, which would otherwise refuse it.
  if (v.is_null()) return out;
  if (!v.is_array()) throw ArgError("argument " + std::to_string(i) + " must be an array of numbers");
  for (const Json& n : v) {
    // One wrong entry refuses the whole list: [1, "a"] throws after 1 was stored, and the partial
    // list is dropped.
    if (!n.is_number()) throw ArgError("argument " + std::to_string(i) + " must be an array of numbers");
    out.push_back(n.get<double>());
  }
  return out;
}

}  // namespace

// Adds the rows that create point text, text on a path and pencil text, each answering through
// text_or_null. The layer is the last argument in all three.
void add_text_create_ops(OpTable& t) {
  t.push_back({"masterCreateTextAtX:y:currentLayer:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreateTextAtX(arg_number(a, 0), arg_number(a, 1), arg_text(a, 2)));
               }});
  t.push_back({"masterCreateTextOnPathForNid:currentLayer:", [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterCreateTextOnPathForNid(arg_text(a, 0), arg_text(a, 1)));
               }});
  // The two adjacent literals join into one name with ten colons, matching arguments 0 to 9. The
  // run texts and run fills are read with arg_keys, and only the scales between them need
  // arg_numbers. The lengths of the three lists are not compared here.
  t.push_back({"masterTextPencilStroke:text:runTexts:runScales:runFills:fontFamily:fontSize:letterSpacing:fill:"
               "currentLayer:",
               [](NorvSkiaModel& m, const Json& a) {
                 return text_or_null(m.masterTextPencilStroke(arg_text(a, 0), arg_text(a, 1), arg_keys(a, 2),
                                                              arg_numbers(a, 3), arg_keys(a, 4), arg_text(a, 5),
                                                              arg_number(a, 6), arg_number(a, 7), arg_text(a, 8),
                                                              arg_text(a, 9)));
               }});
}

}  // namespace vectormodel::replay
