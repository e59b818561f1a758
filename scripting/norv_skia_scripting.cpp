/*
 * Runs a script in a JavaScriptCore context that offers it a `document` object, with the selected
 * ids and an `svg` function, and a global `print`. Each runJSX overload passes run_script a
 * callback that serialises its own kind of document, and a time limit; run_script evaluates the
 * script and packs the printed text with its value or error. The native functions reach the state
 * of their run through a ScriptDocument pointer stored in the function object, so that struct has
 * to outlive the context.
 */
#include "scripting/norv_skia_scripting.h"

#include <functional>

#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/structure/image/script_context.h"
#include "vectormodel/norv_skia_model.h"

namespace scripting {

namespace {

using svgscene::JSString;

// What the script's functions reach while it runs.
struct ScriptDocument {
  // Called each time the script calls svg(), so a script that never asks costs no serialising.
  std::function<std::string()> svg;
  std::string output;
};

ScriptDocument* script_document(JSObjectRef function) {
  return static_cast<ScriptDocument*>(JSObjectGetPrivate(function));
}

JSValueRef script_print(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                        JSValueRef*) {
  if (ScriptDocument* doc = script_document(function)) {
    for (size_t i = 0; i < argc; ++i) {
      // print("a", 1) adds "a 1" and a line feed; without arguments it adds just the line feed.
      if (i) doc->output += ' ';
      doc->output += svgscene::to_utf8(ctx, argv[i]);
    }
    doc->output += '\n';
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef script_svg(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  ScriptDocument* doc = script_document(function);
  JSString text(doc && doc->svg ? doc->svg() : std::string());
  return JSValueMakeString(ctx, text.ref);
}

// A function object that carries the run's document as its private data.
JSObjectRef bound_function(JSContextRef ctx, const char* name, JSObjectCallAsFunctionCallback call,
                           ScriptDocument* doc) {
  // JavaScriptCore stores private data only in objects of a custom class, so each function gets a
  // class of its own.
  JSClassDefinition def = kJSClassDefinitionEmpty;
  def.className = name;
  def.callAsFunction = call;
  JSClassRef cls = JSClassCreate(&def);
  JSObjectRef fn = JSObjectMake(ctx, cls, doc);
  // The object keeps its class alive, so the reference from JSClassCreate can go.
  JSClassRelease(cls);
  return fn;
}

void set_property(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
  JSString key(name);
  // The script cannot replace or delete the property, though the contents of the selection array
  // can still change.
  JSObjectSetProperty(ctx, object, key.ref, value, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete,
                      nullptr);
}

engine::NorvSkiaScriptResult run_script(const std::string& script, const std::vector<std::string>& selection,
                                        std::function<std::string()> svg, double time_limit) {
  // Declared before `run` so that it is destroyed after it; both native functions hold its
  // address.
  ScriptDocument doc{std::move(svg), {}};
  svgscene::ScriptRun run(time_limit);
  JSGlobalContextRef ctx = run.ctx();
  JSObjectRef document = JSObjectMake(ctx, nullptr, nullptr);
  std::vector<JSValueRef> ids;
  ids.reserve(selection.size());
  for (const std::string& id : selection) {
    JSString s(id);
    ids.push_back(JSValueMakeString(ctx, s.ref));
  }
  set_property(ctx, document, "selection", JSObjectMakeArray(ctx, ids.size(), ids.data(), nullptr));
  set_property(ctx, document, "svg", bound_function(ctx, "svg", &script_svg, &doc));
  run.set_global("document", document);
  run.set_global("print", bound_function(ctx, "print", &script_print, &doc));

  JSValueRef value = run.eval(script, "script.jsx");
  engine::NorvSkiaScriptResult result;
  // Taken before the outcome is checked, so a script that fails still returns what it printed
  // until then.
  result.output = std::move(doc.output);
  if (run.has_exception() || !value) {
    // A missing value without an exception is reported as a stopped script.
    result.errorMessage = run.has_exception() ? run.exception() : std::string("the script was stopped");
    return result;
  }
  result.ok = true;
  // A script that ends in undefined or null succeeds with no value set.
  if (!JSValueIsUndefined(ctx, value) && !JSValueIsNull(ctx, value)) result.value = svgscene::to_utf8(ctx, value);
  return result;
}

}  // namespace

double NorvSkiaScripting::time_limit(engine::NorvScriptOrigin origin) const {
  switch (origin) {
    case engine::NorvScriptOrigin::service: return service_limit_;
    case engine::NorvScriptOrigin::external: return kExternalScriptTimeLimitSeconds;
    case engine::NorvScriptOrigin::user: break;
  }
  return 0;
}

std::optional<engine::NorvSkiaScriptResult> NorvSkiaScripting::runJSX(const std::string& script,
                                                                      vectormodel::NorvSkiaModel& model,
                                                                      const std::vector<std::string>& selectionNids,
                                                                      engine::NorvScriptOrigin origin) {
  // None means the script was not run; a script that ran and failed gives a result with an error
  // message.
  if (!model.hasMaster()) return std::nullopt;
  return run_script(
      script, selectionNids, [&model] { return model.serializeMaster().value_or(std::string()); },
      time_limit(origin));
}

std::optional<engine::NorvSkiaScriptResult> NorvSkiaScripting::runJSX(const std::string& script,
                                                                      svgscene::Scene& scene,
                                                                      engine::NorvScriptOrigin origin) {
  // A scene run has no selection, so `document.selection` is an empty array.
  return run_script(
      script, {}, [&scene] { return svgscene::serialize_document(scene.document()); },
      time_limit(origin));
}

}  // namespace scripting
