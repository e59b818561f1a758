#pragma once
// `__scene`: the native functions scripts reach the document through, bound
// to one run's context.
#include <JavaScriptCore/JavaScript.h>

#include "scripting/host/run_ctx.h"

namespace svgscene {

// The object with the 33 functions, each acting on `run` (which must
// outlive every call: the run's context ends with the run).
JSObjectRef make_scene_object(JSContextRef ctx, RunCtx& run);

}  // namespace svgscene

namespace svgscene {
// The run is over: the functions of its object do nothing from now on.
void release_scene_object(RunCtx& run);
}  // namespace svgscene
