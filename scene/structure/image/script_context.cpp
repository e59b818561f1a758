#include "scene/structure/image/script_context.h"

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

// One process-wide context group, made on first use and never destroyed.
// Each run still gets a fresh global context of its own, so nothing a
// script defines survives into the next run. The group itself is kept
// because tearing down a JavaScriptCore VM inside an instrumented test
// binary trips the undefined-behaviour sanitizer's type check on the
// engine's own objects (the engine is built without RTTI), and keeping one
// VM also spares every run the engine's start-up.
std::mutex g_group_mutex;

JSContextGroupRef shared_group() {
  static JSContextGroupRef group = JSContextGroupCreate();
  return group;
}

bool stop_script(JSContextRef, void*) { return true; }

}  // namespace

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

ScriptRun::ScriptRun(double time_limit_seconds) : lock_(g_group_mutex) {
  group_ = shared_group();
  if (time_limit_seconds > 0) {
    JSContextGroupSetExecutionTimeLimit(group_, time_limit_seconds, &stop_script, nullptr);
  } else {
    JSContextGroupClearExecutionTimeLimit(group_);
  }
  ctx_ = JSGlobalContextCreateInGroup(group_, nullptr);
}

ScriptRun::~ScriptRun() {
  JSGlobalContextRelease(ctx_);
  JSContextGroupClearExecutionTimeLimit(group_);
}

JSValueRef ScriptRun::eval(const std::string& source, const char* name) {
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

void ScriptRun::set_global(const char* name, JSValueRef value) {
  JSString key(name);
  JSObjectSetProperty(ctx_, JSContextGetGlobalObject(ctx_), key.ref, value, kJSPropertyAttributeNone, nullptr);
}

}  // namespace svgscene
