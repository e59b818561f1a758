// One script run: context, `__scene`, logger and dialog host, the
// object-model files, the user's source through `AI_runJsx`, then one
// transaction "Run script" committed when it holds changes.
#include "scripting/host/run_jsx.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "scene/structure/image/script_context.h"
#include "scene/structure/layers.h"
#include "scripting/host/run_ctx.h"
#include "scripting/host/scene_object.h"

namespace svgscene {

namespace {

// Process-wide configuration shared by every run. The setters write it and run_jsx copies it out,
// both under `mutex`, so no handler is ever called with the lock held and a handler may itself
// call a setter.
struct Settings {
  std::mutex mutex;
  std::string asset_root;
  std::string shim_path;
  DialogHandler dialog;
  ProgressHandler progress;
};

Settings& settings() {
  static Settings* s = new Settings;  // never destroyed: runs may outlive exit
  return *s;
}

// The run on this thread, for the logger and dialog functions and to refuse
// a run started from inside another (a dialog's event loop).
struct ActiveRun {
  // Both pointers refer to locals of run_jsx, which sets them once the transaction is open and
  // clears them after the script context is gone. A non-null `ctx` is what marks this thread as
  // busy.
  RunCtx* ctx = nullptr;
  const DialogHandler* dialog = nullptr;
};
thread_local ActiveRun t_active;

// None when the file cannot be opened. An empty file still gives an empty string, so callers can
// tell the two apart.
std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

// A missing, undefined or null argument gives empty text, so `alert()` shows an empty message
// instead of the word "undefined". An exception thrown by the conversion ends in `ignored` and is
// not passed on to the script.
std::string arg_text(JSContextRef ctx, std::size_t argc, const JSValueRef argv[], std::size_t i) {
  if (i >= argc || JSValueIsUndefined(ctx, argv[i]) || JSValueIsNull(ctx, argv[i])) return {};
  JSValueRef ignored = nullptr;
  return to_utf8(ctx, argv[i], &ignored);
}

JSValueRef logger_log(JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t argc, const JSValueRef argv[],
                      JSValueRef*) {
  // Undefined logs nothing, whereas null logs an empty text, because arg_text maps it to one. An
  // empty `log` has to be skipped here: calling an empty std::function throws, and that would
  // unwind through JavaScriptCore's frames.
  if (argc >= 1 && t_active.ctx && t_active.ctx->log && !JSValueIsUndefined(ctx, argv[0]))
    t_active.ctx->log(arg_text(ctx, argc, argv, 0));
  return JSValueMakeUndefined(ctx);
}

// Uses the copy of the handler that run_jsx took at the start, so replacing the handler during a
// run affects later runs only. Without one the default response makes confirm answer false and
// prompt answer null.
DialogResponse ask(std::int32_t kind, std::string message, std::string default_text) {
  if (!t_active.dialog || !*t_active.dialog) return {};
  return (*t_active.dialog)(DialogRequest{kind, std::move(message), std::move(default_text)});
}

JSValueRef host_alert(JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t argc, const JSValueRef argv[],
                      JSValueRef*) {
  ask(0, arg_text(ctx, argc, argv, 0), {});
  return JSValueMakeUndefined(ctx);
}

JSValueRef host_confirm(JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t argc, const JSValueRef argv[],
                        JSValueRef*) {
  return JSValueMakeBoolean(ctx, ask(1, arg_text(ctx, argc, argv, 0), {}).accepted);
}

JSValueRef host_prompt(JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t argc, const JSValueRef argv[],
                       JSValueRef*) {
  const DialogResponse r = ask(2, arg_text(ctx, argc, argv, 0), arg_text(ctx, argc, argv, 1));
  // `has_text` separates an empty answer from none: the script gets "" for the first and null for
  // the second.
  return r.has_text ? make_js_string(ctx, r.text) : JSValueMakeNull(ctx);
}

JSObjectRef object_with(JSContextRef ctx,
                        std::initializer_list<std::pair<const char*, JSObjectCallAsFunctionCallback>> fns) {
  JSObjectRef o = JSObjectMake(ctx, nullptr, nullptr);
  for (const auto& [name, fn] : fns) {
    JSString key(name);
    JSObjectSetProperty(ctx, o, key.ref, JSObjectMakeFunctionWithCallback(ctx, key.ref, fn),
                        kJSPropertyAttributeNone, nullptr);
  }
  return o;
}

// The property as text, none when absent, undefined or null.
std::optional<std::string> text_property(ScriptRun& run, JSObjectRef o, const char* name) {
  JSString key(name);
  JSValueRef exception = nullptr;
  JSValueRef v = JSObjectGetProperty(run.ctx(), o, key.ref, &exception);
  run.record(exception);
  if (!v || JSValueIsUndefined(run.ctx(), v) || JSValueIsNull(run.ctx(), v)) return std::nullopt;
  // Cleared so that the second record sees only what the conversion to text throws, not the
  // property read's exception again.
  exception = nullptr;
  std::string s = to_utf8(run.ctx(), v, &exception);
  run.record(exception);
  return s;
}

// The first layer with the name wins when several share it. An empty or unknown name falls back to
// the last layer listed, and 0 means the document has no layers. With layers A, B, A, the name "A"
// gives the first and "C" the last.
std::uint64_t resolve_current_layer(const Scene& scene, const std::string& name) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  if (layers.empty()) return 0;
  if (!name.empty())
    for (const LayerInfo& l : layers)
      if (l.name == name) return l.nid;
  return layers.back().nid;
}

// Each key is the node id, a line break and the href, such as "12\nphoto.png". Both parts must
// match later, so an image whose href the script changes no longer counts as one present at the
// start.
void note_start_images(const Scene& scene, std::unordered_set<std::string>& out) {
  walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    if (n.is_element() && local_name(n.name.view()) == "image")
      out.insert(std::to_string(n.nid) + '\n' + href(n).str());
    return true;
  });
}

std::string seconds_text(double s) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, s);
  return ec == std::errc() ? std::string(buf, p) : std::string("?");
}

// Sets up the globals, loads the asset files, calls the entry function and unpacks its answer into
// `result`. It leaves the transaction alone: committing, and the messages for a timeout or
// cancellation, belong to run_jsx.
void run_in_context(ScriptRun& run, RunCtx& rc, const std::string& source, const std::string& asset_root,
                    const std::string& shim_path, const DialogHandler& dialog, JsxResult& result) {
  JSGlobalContextRef ctx = run.ctx();
  run.eval("var self=this; var window=this;", "prelude");
  run.set_global("__scene", make_scene_object(ctx, rc));
  run.set_global("ace_wk_logger", object_with(ctx, {{"log", &logger_log}}));
  if (dialog)
    run.set_global("__NORV_host",
                   object_with(ctx, {{"alert", &host_alert}, {"confirm", &host_confirm}, {"prompt", &host_prompt}}));

  std::string read_failure;
  bool loaded = true;
  // The files are evaluated in this order in one shared context. Only an unreadable file ends the
  // loop early; an exception raised by a file is noticed by the has_exception tests after it.
  for (const std::string& path : {shim_path, asset_root + "ai-dom.js", asset_root + "ai-runner.js"}) {
    std::optional<std::string> text = read_whole_file(path);
    if (!text) {
      read_failure = "cannot read " + path;
      loaded = false;
      break;
    }
    run.eval(*text, path.c_str());
  }
  // The hooks file is optional: when it is absent nothing happens, and when it throws the
  // exception is dropped. The has_exception test must come first, as clear_exception would
  // otherwise also wipe out a failure from the required files.
  if (loaded && !run.has_exception()) {
    const std::string hooks = asset_root + "test-hooks.js";
    if (std::optional<std::string> text = read_whole_file(hooks)) {
      run.eval(*text, hooks.c_str());
      run.clear_exception();
    }
  }
  if (!loaded || run.has_exception()) {
    // A recorded exception outranks the read failure. If the shim throws and ai-dom.js then cannot
    // be read, the shim's exception is reported, as the likelier cause.
    result.error = run.has_exception() ? run.exception() : read_failure;
    if (result.error.empty()) result.error = "load failed";
    return;
  }
  // The source travels as a string value and is not pasted into evaluated code, so quotes and line
  // breaks in it need no escaping.
  run.set_global("__NORV_src_in", make_js_string(ctx, source));
  JSValueRef entry = run.global("AI_runJsx");
  JSValueRef answer = nullptr;
  if (entry && JSValueIsObject(ctx, entry) && JSObjectIsFunction(ctx, const_cast<JSObjectRef>(entry))) {
    JSValueRef arg = run.global("__NORV_src_in");
    answer = run.call(const_cast<JSObjectRef>(entry), nullptr, 1, &arg);
  } else if (!run.has_exception()) {
    // Recorded like a script exception so that the last line of this function turns it into the
    // error text. An exception that is already there is kept instead.
    run.record(make_js_string(ctx, "TypeError: AI_runJsx is not a function"));
  }
  if (answer && !JSValueIsUndefined(ctx, answer) && !JSValueIsNull(ctx, answer)) {
    JSValueRef exception = nullptr;
    JSObjectRef o = JSValueToObject(ctx, answer, &exception);
    run.record(exception);
    if (o) {
      JSString ok_key("ok");
      exception = nullptr;
      JSValueRef ok = JSObjectGetProperty(ctx, o, ok_key.ref, &exception);
      run.record(exception);
      result.ok = ok && JSValueToBoolean(ctx, ok);
      if (auto v = text_property(run, o, "output")) result.output = *v;
      if (auto v = text_property(run, o, "value")) result.value = *v;
      if (auto v = text_property(run, o, "error")) result.error = *v;
    }
  }
  // An error text in the answer takes precedence; the recorded exception only fills an empty one.
  if (run.has_exception() && result.error.empty()) result.error = run.exception();
}

}  // namespace

void set_scripting_assets(const std::string& asset_root, const std::string& shim_path) {
  std::lock_guard lock(settings().mutex);
  settings().asset_root = asset_root;
  settings().shim_path = shim_path;
}

void set_dialog_handler(DialogHandler handler) {
  // Declared outside the locked block so that the previous handler is destroyed after the unlock.
  // Destroying what it captured can run foreign code, and a call from there back into a setter
  // would deadlock on the non-recursive mutex.
  DialogHandler old;
  {
    std::lock_guard lock(settings().mutex);
    old = std::exchange(settings().dialog, std::move(handler));
  }
}

void set_progress_handler(ProgressHandler handler) {
  // Outlives the lock for the same reason as in set_dialog_handler.
  ProgressHandler old;
  {
    std::lock_guard lock(settings().mutex);
    old = std::exchange(settings().progress, std::move(handler));
  }
}

// Every refusal returns before the transaction is opened, so a refused run leaves the scene
// untouched and `committed` false.
JsxResult run_jsx(const std::string& source, Scene& scene, std::function<void(const std::string&)> log,
                  const std::vector<std::uint64_t>& selection, const std::string& current_layer,
                  const RunOptions& options) {
  JsxResult result;
  std::string asset_root, shim_path;
  DialogHandler dialog;
  ProgressHandler progress;
  {
    std::lock_guard lock(settings().mutex);
    asset_root = settings().asset_root;
    shim_path = settings().shim_path;
    dialog = settings().dialog;
    progress = settings().progress;
  }
  if (asset_root.empty() || shim_path.empty()) {
    result.error = "scripting asset root not set";
    return result;
  }
  // Tested before the transaction check, so a script started from a dialog gets this message
  // whichever scene it is given. The state is per thread, so runs on other threads are not refused
  // here.
  if (t_active.ctx) {
    result.error = "another script is running";
    return result;
  }
  if (scene.inTransaction()) {
    result.error = "the document is being edited";
    return result;
  }

  RunCtx rc;
  rc.scene = &scene;
  // The id allocator walks the whole document: it is made on the first
  // nextId, which also lets it see ids the script wrote before asking.
  rc.log = std::move(log);
  if (const Node* root = scene_svg_root(scene)) rc.root_id = root->nid;
  rc.selection = selection;
  rc.current_layer_id = resolve_current_layer(scene, current_layer);
  rc.service = options.service;
  if (rc.service) note_start_images(scene, rc.start_images);

  Transaction tx(scene, "Run script", false);
  rc.transaction = &tx;
  t_active = ActiveRun{&rc, &dialog};

  // Set once the watch has fired, so a run too short to be reported gets no closing call either.
  // `last_elapsed` is the last time reported, not the full duration.
  bool shown = false;
  double last_elapsed = 0;
  ScriptRun::Watch watch;
  if (progress)
    watch = [&](double elapsed) {
      shown = true;
      last_elapsed = elapsed;
      return progress(elapsed, false);
    };
  {
    // The block destroys the script context while `rc`, `tx` and `t_active` are still valid, since
    // native callbacks reach the run through them.
    ScriptRun run(options.time_limit_seconds, std::move(watch));
    run.set_keep_stack(true);
    run_in_context(run, rc, source, asset_root, shim_path, dialog, result);
    // Overrides whatever the script answered, even a success. With a limit of 5 the text is
    // "script timed out after 5 s". Edits made up to that point remain pending and are committed
    // below.
    if (run.timed_out()) {
      result.ok = false;
      result.error = "script timed out after " + seconds_text(run.time_limit()) + " s";
    } else if (run.cancelled()) {
      result.ok = false;
      result.error = "script cancelled";
    }
    release_scene_object(rc);
  }
  t_active = ActiveRun{};
  // Sent before the commit or rollback, so the handler runs while the transaction is still open.
  if (shown && progress) progress(last_elapsed, true);

  // Whether to commit depends on this count alone, not on `ok`: a script that throws with 3
  // changes pending ends with `ok` false, `changes` 3 and `committed` true.
  result.changes = static_cast<std::int32_t>(tx.pending().size());
  if (result.changes == 0) {
    tx.rollback();
    result.committed = false;
  } else {
    tx.commit();
    result.committed = true;
  }
  rc.transaction = nullptr;
  return result;
}

}  // namespace svgscene
