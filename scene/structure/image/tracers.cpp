#include "scene/structure/image/tracers.h"

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <mutex>

#include "scene/render/image_loading.h"
#include "scene/structure/image/image_decode.h"
#include "scene/structure/image/raster_tracer.h"

// Exported by the library but left out of its public headers.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

#if defined(__SANITIZE_ADDRESS__)
// The script engine keeps small per-thread allocations for the life of the
// process and never frees them; they are the engine's, not ours, so the
// leak checker of instrumented builds is told to look past them. The same
// holds for fontconfig patterns that Qt's font database keeps while the
// application lives (widget tests keep theirs until the process ends).
// One list for the process: the leak checker reads only one.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk\nleak:libfontconfig\n"; }
#endif

namespace svgscene {

namespace {

TraceOutput failed(std::string text) {
  TraceOutput out;
  out.error = std::move(text);
  return out;
}

// The pixel buffer must hold what width and height promise.
bool rgba_fits(const std::string& rgba, std::int32_t width, std::int32_t height) {
  if (rgba.empty() || width <= 0 || height <= 0) return false;
  const std::uint64_t need = std::uint64_t(width) * std::uint64_t(height) * 4;
  return rgba.size() >= need;
}

struct JSString {
  JSStringRef ref;
  explicit JSString(const char* text) : ref(JSStringCreateWithUTF8CString(text)) {}
  explicit JSString(const std::string& text) : JSString(text.c_str()) {}
  ~JSString() { JSStringRelease(ref); }
  JSString(const JSString&) = delete;
  JSString& operator=(const JSString&) = delete;
};

std::string to_utf8(JSContextRef ctx, JSValueRef value) {
  JSStringRef s = JSValueToStringCopy(ctx, value, nullptr);
  if (!s) return "(exception while converting a value to text)";
  const std::size_t cap = JSStringGetMaximumUTF8CStringSize(s);
  std::string out(cap, '\0');
  const std::size_t n = JSStringGetUTF8CString(s, out.data(), cap);
  JSStringRelease(s);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

// One process-wide context group, made on first use and never destroyed.
// Each trace still gets a fresh global context of its own, so nothing a
// script defines survives into the next trace. The group itself is kept
// because tearing down a JavaScriptCore VM inside an instrumented test
// binary trips the undefined-behaviour sanitizer's type check on the
// engine's own objects (the engine is built without RTTI), and keeping one
// VM also spares every trace the engine's start-up.
std::mutex g_group_mutex;

JSContextGroupRef shared_group() {
  static JSContextGroupRef group = JSContextGroupCreate();
  return group;
}

// One script context and the first exception seen in it. Traces run one at
// a time: the time limit belongs to the shared group.
class ScriptRun {
 public:
  explicit ScriptRun(double time_limit_seconds) : lock_(g_group_mutex) {
    group_ = shared_group();
    if (time_limit_seconds > 0) {
      JSContextGroupSetExecutionTimeLimit(group_, time_limit_seconds, &ScriptRun::stop, nullptr);
    } else {
      JSContextGroupClearExecutionTimeLimit(group_);
    }
    ctx_ = JSGlobalContextCreateInGroup(group_, nullptr);
  }
  ~ScriptRun() {
    JSGlobalContextRelease(ctx_);
    JSContextGroupClearExecutionTimeLimit(group_);
  }
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  JSValueRef eval(const std::string& source, const char* name) {
    JSString script(source);
    JSString url(name);
    JSValueRef exception = nullptr;
    JSValueRef v = JSEvaluateScript(ctx_, script.ref, nullptr, url.ref, 1, &exception);
    if (exception && !has_exception_) {
      has_exception_ = true;
      exception_ = to_utf8(ctx_, exception);
    }
    return exception ? nullptr : v;
  }

  void set_global(const char* name, JSValueRef value) {
    JSString key(name);
    JSObjectSetProperty(ctx_, JSContextGetGlobalObject(ctx_), key.ref, value, kJSPropertyAttributeNone, nullptr);
  }

  JSGlobalContextRef ctx() const { return ctx_; }
  bool has_exception() const { return has_exception_; }
  const std::string& exception() const { return exception_; }

 private:
  static bool stop(JSContextRef, void*) { return true; }
  std::lock_guard<std::mutex> lock_;
  JSContextGroupRef group_ = nullptr;
  JSGlobalContextRef ctx_ = nullptr;
  bool has_exception_ = false;
  std::string exception_;
};

}  // namespace

std::string tracer_library_script_path(const std::string& resource_dir) {
  return resource_dir + "/pallum/js/lib/imagetracer.js";
}

std::string tracer_driver_script_path(const std::string& resource_dir) {
  return resource_dir + "/pallum/js/lib/trace_driver.js";
}

TraceOutput trace_rgba_script(const std::string& rgba, std::int32_t width, std::int32_t height,
                              const TraceOptions& options, const std::string& library_path,
                              const std::string& driver_path, double time_limit_seconds) {
  if (!rgba_fits(rgba, width, height)) return failed("empty RGBA");
  const std::string library = read_file_bytes(library_path);
  if (library.empty()) return failed("cannot read " + library_path);
  const std::string driver = read_file_bytes(driver_path);
  if (driver.empty()) return failed("cannot read " + driver_path);

  ScriptRun run(time_limit_seconds);
  run.eval("var self=this;", "prelude");
  run.eval(library, "imagetracer.js");
  run.eval(driver, "trace_driver.js");
  if (run.has_exception()) return failed("load: " + run.exception());

  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  {
    JSString b64(encode_base64(std::string_view(rgba).substr(0, bytes)));
    run.set_global("__b64", JSValueMakeString(run.ctx(), b64.ref));
  }
  run.set_global("__w", JSValueMakeNumber(run.ctx(), width));
  run.set_global("__h", JSValueMakeNumber(run.ctx(), height));
  {
    JSString spec(trace_options_json(options));
    run.set_global("__spec", JSValueMakeString(run.ctx(), spec.ref));
  }
  JSValueRef value = run.eval("NORV_TRACE.run(ImageTracer, __w, __h, __b64, JSON.parse(__spec))", "trace");
  if (run.has_exception()) return failed("run: " + run.exception());
  if (!value || JSValueIsUndefined(run.ctx(), value) || JSValueIsNull(run.ctx(), value)) {
    return failed("tracer returned nothing");
  }
  TraceOutput out;
  out.ok = true;
  out.svg = to_utf8(run.ctx(), value);
  return out;
}

TraceOutput trace_rgba_native(const std::string& rgba, std::int32_t width, std::int32_t height,
                              const TraceOptions& options) {
  if (!rgba_fits(rgba, width, height)) return failed("empty RGBA");
  const tracer_options record = make_tracer_options(options);
  char* text = tracer_trace_rgba(reinterpret_cast<const std::uint8_t*>(rgba.data()), width, height, &record);
  if (!text) return failed("raster tracer failed");
  TraceOutput out;
  out.svg = text;
  tracer_free_string(text);
  if (out.svg.empty()) return failed("raster tracer produced empty SVG");
  out.ok = true;
  return out;
}

}  // namespace svgscene
