#pragma once
// A fresh JavaScriptCore context for one script run, in the process's one
// context group, with an optional time limit, a watch that may stop the run,
// and the first exception the run met. Runs take turns: the time limit
// belongs to the shared group.
//
// The engine's C interface has no exception handler: every evaluation and
// call made through this class hands its exception out-parameter to one
// slot, which keeps the first text (message, " | ", stack) and drops later
// ones. Texts cross the boundary as UTF-16 with their length, so a NUL or
// any code point survives both ways.
#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace svgscene {

// A script-engine string made from UTF-8 text (invalid bytes become
// U+FFFD), released with its owner.
struct JSString {
  JSStringRef ref;
  explicit JSString(std::string_view text);
  explicit JSString(const char* text) : JSString(std::string_view(text ? text : "")) {}
  explicit JSString(const std::string& text) : JSString(std::string_view(text)) {}
  ~JSString() { JSStringRelease(ref); }
  JSString(const JSString&) = delete;
  JSString& operator=(const JSString&) = delete;
};

// UTF-16 of an engine string as UTF-8 (lone surrogates become U+FFFD).
std::string js_string_utf8(JSStringRef s);
// A value as text (what the script's String() gives). A conversion that
// throws gives the fallback text below, or its exception through `exception`.
std::string to_utf8(JSContextRef ctx, JSValueRef value, JSValueRef* exception = nullptr);
// A string value holding the UTF-8 text.
JSValueRef make_js_string(JSContextRef ctx, std::string_view text);

class ScriptRun {
 public:
  // Asked every 100 ms while the script runs with the seconds it has run;
  // true stops it ("cancelled").
  using Watch = std::function<bool(double elapsed_seconds)>;

  // A limit not above 0 lets the script run as long as it takes (or until
  // the watch stops it).
  explicit ScriptRun(double time_limit_seconds, Watch watch = {});
  ~ScriptRun();
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  // The script's completion value, or null when it threw (or was stopped).
  JSValueRef eval(const std::string& source, const char* name);
  // The function's result, or null when it threw (or was stopped).
  JSValueRef call(JSObjectRef function, JSObjectRef self, std::size_t argc, const JSValueRef argv[]);
  void set_global(const char* name, JSValueRef value);
  JSValueRef global(const char* name);

  // Keeps the exception's text unless one is kept already; with
  // keep_stack, followed by " | " and its stack when it has one.
  void record(JSValueRef exception);
  void set_keep_stack(bool on) { keep_stack_ = on; }
  void clear_exception() {
    has_exception_ = false;
    exception_.clear();
  }

  JSGlobalContextRef ctx() const { return ctx_; }
  bool has_exception() const { return has_exception_; }
  const std::string& exception() const { return exception_; }
  // Why the run was stopped, when it was.
  bool timed_out() const { return timed_out_; }
  bool cancelled() const { return cancelled_; }
  double time_limit() const { return limit_; }

 private:
  static bool on_tick(JSContextRef ctx, void* self);

  std::unique_lock<std::mutex> lock_;
  JSContextGroupRef group_ = nullptr;
  JSGlobalContextRef ctx_ = nullptr;
  double limit_ = 0;
  Watch watch_;
  std::chrono::steady_clock::time_point start_;
  double next_watch_ = 0.1;  // seconds into the run of the next watch call
  bool timed_out_ = false;
  bool cancelled_ = false;
  bool has_exception_ = false;
  bool keep_stack_ = false;
  std::string exception_;
};

}  // namespace svgscene
