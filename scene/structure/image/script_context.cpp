#include "scene/structure/image/script_context.h"

#include <algorithm>
#include <vector>

#include "scene/core/text_codecs.h"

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

// How often the engine calls back while a limited or watched script runs,
// and how often the watch is asked (from 100 ms on).
constexpr double kTickSeconds = 0.05;
constexpr double kWatchPeriodSeconds = 0.1;

void append_utf16_of(std::vector<JSChar>& out, std::string_view s) {
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c < 0xE0 && cont(1)) {
      cp = (char32_t(c & 0x1F) << 6) | (p[i + 1] & 0x3F);
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) {
      cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
    } else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
      cp = (char32_t(c & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) | (char32_t(p[i + 2] & 0x3F) << 6) |
           (p[i + 3] & 0x3F);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<JSChar>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<JSChar>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<JSChar>(cp));
    }
  }
}

}  // namespace

JSString::JSString(std::string_view text) {
  std::vector<JSChar> u16;
  append_utf16_of(u16, text);
  ref = JSStringCreateWithCharacters(u16.data(), u16.size());
}

std::string js_string_utf8(JSStringRef s) {
  std::string out;
  if (!s) return out;
  const JSChar* p = JSStringGetCharactersPtr(s);
  const std::size_t n = JSStringGetLength(s);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = p[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

std::string to_utf8(JSContextRef ctx, JSValueRef value, JSValueRef* exception) {
  JSValueRef local = nullptr;
  JSStringRef s = JSValueToStringCopy(ctx, value, exception ? exception : &local);
  if (!s) return "(exception while converting a value to text)";
  std::string out = js_string_utf8(s);
  JSStringRelease(s);
  return out;
}

JSValueRef make_js_string(JSContextRef ctx, std::string_view text) {
  JSString s(text);
  return JSValueMakeString(ctx, s.ref);
}

ScriptRun::ScriptRun(double time_limit_seconds, Watch watch)
    : lock_(g_group_mutex), limit_(time_limit_seconds > 0 ? time_limit_seconds : 0), watch_(std::move(watch)) {
  group_ = shared_group();
  start_ = std::chrono::steady_clock::now();
  if (watch_ || limit_ > 0) {
    JSContextGroupSetExecutionTimeLimit(group_, watch_ ? kTickSeconds : std::min(limit_, kTickSeconds),
                                        &ScriptRun::on_tick, this);
  } else {
    JSContextGroupClearExecutionTimeLimit(group_);
  }
  ctx_ = JSGlobalContextCreateInGroup(group_, nullptr);
}

ScriptRun::~ScriptRun() {
  JSGlobalContextRelease(ctx_);
  JSContextGroupClearExecutionTimeLimit(group_);
}

// Called by the engine each time its period has passed while the script
// runs. The engine does not arm itself again when the answer is "go on",
// so the next period is set here.
bool ScriptRun::on_tick(JSContextRef, void* self) {
  auto* run = static_cast<ScriptRun*>(self);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - run->start_).count();
  if (run->limit_ > 0 && elapsed >= run->limit_) {
    run->timed_out_ = true;
    return true;
  }
  if (run->watch_ && elapsed >= run->next_watch_) {
    run->next_watch_ = elapsed + kWatchPeriodSeconds;
    if (run->watch_(elapsed)) {
      run->cancelled_ = true;
      return true;
    }
  }
  double next = kTickSeconds;
  if (run->limit_ > 0) next = std::max(0.001, std::min(next, run->limit_ - elapsed));
  JSContextGroupSetExecutionTimeLimit(run->group_, next, &ScriptRun::on_tick, run);
  return false;
}

void ScriptRun::record(JSValueRef exception) {
  if (!exception || has_exception_) return;
  has_exception_ = true;
  JSValueRef ignored = nullptr;
  exception_ = to_utf8(ctx_, exception, &ignored);
  if (keep_stack_ && JSValueIsObject(ctx_, exception)) {
    JSObjectRef obj = JSValueToObject(ctx_, exception, &ignored);
    JSString key("stack");
    JSValueRef stack = obj ? JSObjectGetProperty(ctx_, obj, key.ref, &ignored) : nullptr;
    if (stack && !JSValueIsUndefined(ctx_, stack)) exception_ += " | " + to_utf8(ctx_, stack, &ignored);
  }
}

JSValueRef ScriptRun::eval(const std::string& source, const char* name) {
  JSString script(source);
  JSString url(name);
  JSValueRef exception = nullptr;
  JSValueRef v = JSEvaluateScript(ctx_, script.ref, nullptr, url.ref, 1, &exception);
  record(exception);
  return exception ? nullptr : v;
}

JSValueRef ScriptRun::call(JSObjectRef function, JSObjectRef self, std::size_t argc, const JSValueRef argv[]) {
  JSValueRef exception = nullptr;
  JSValueRef v = JSObjectCallAsFunction(ctx_, function, self, argc, argv, &exception);
  record(exception);
  return exception ? nullptr : v;
}

void ScriptRun::set_global(const char* name, JSValueRef value) {
  JSString key(name);
  JSValueRef exception = nullptr;
  JSObjectSetProperty(ctx_, JSContextGetGlobalObject(ctx_), key.ref, value, kJSPropertyAttributeNone, &exception);
  record(exception);
}

JSValueRef ScriptRun::global(const char* name) {
  JSString key(name);
  JSValueRef exception = nullptr;
  JSValueRef v = JSObjectGetProperty(ctx_, JSContextGetGlobalObject(ctx_), key.ref, &exception);
  record(exception);
  return v;
}

}  // namespace svgscene
