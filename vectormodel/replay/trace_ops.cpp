// Replay rows: image trace and object mosaic.
#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

// Adds table rows that unpack a positional JSON argument list into the long parameter lists of the
// model's trace and mosaic methods, then wrap the outcome as Json.
void add_trace_ops(OpTable& t) {
  t.push_back({"masterTraceSelectedImage:mode:colors:pathomit:blur:ltres:qtres:engine:colorPrecision:filterSpeckle:"
               "cornerThreshold:",
               [](NorvSkiaModel& m, const Json& a) {
                 // Positions follow the parts of the row's name: 0 is the key list, 1 mode, 2
                 // colors, up to 10 for cornerThreshold. A parameter inserted in the middle shifts
                 // the indexes after it, and the compiler cannot notice a swap between two
                 // integers.
                 return Json(m.masterTraceSelectedImage(arg_keys(a, 0), arg_text(a, 1), arg_integer(a, 2),
                                                        arg_integer(a, 3), arg_integer(a, 4), arg_number(a, 5),
                                                        arg_number(a, 6), arg_text(a, 7), arg_integer(a, 8),
                                                        arg_integer(a, 9), arg_integer(a, 10)));
               }});
  t.push_back({"masterTraceImage:mode:colors:pathomit:blur:ltres:qtres:engine:colorPrecision:filterSpeckle:"
               "cornerThreshold:centerAt:",
               [](NorvSkiaModel& m, const Json& a) {
                 // Positions 1 to 10 match the row above; the differences are a text instead of a
                 // key list at 0 and the extra point at 11.
                 return Json(m.masterTraceImage(arg_text(a, 0), arg_text(a, 1), arg_integer(a, 2), arg_integer(a, 3),
                                                arg_integer(a, 4), arg_number(a, 5), arg_number(a, 6), arg_text(a, 7),
                                                arg_integer(a, 8), arg_integer(a, 9), arg_integer(a, 10),
                                                arg_point(a, 11)));
               }});
  t.push_back({"masterMosaicTarget:", [](NorvSkiaModel& m, const Json& a) {
                 const std::optional<Dict> d = m.masterMosaicTarget(arg_keys(a, 0));
                 // No target gives a default-built Json rather than an empty dictionary.
                 return d ? Json(*d) : Json();
               }});
  t.push_back({"masterObjectMosaic:tilesWide:tilesHigh:spacingX:spacingY:grayscale:deleteRaster:",
               [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterObjectMosaic(arg_keys(a, 0), arg_integer(a, 1), arg_integer(a, 2),
                                                  arg_number(a, 3), arg_number(a, 4), arg_flag(a, 5), arg_flag(a, 6)));
               }});
}

}  // namespace vectormodel::replay
