#pragma once
// A fresh JavaScriptCore context for one script run, in the process's one
// context group, with an optional time limit and the first exception the
// run met. Runs take turns: the time limit belongs to the shared group.
#include <JavaScriptCore/JavaScript.h>

#include <mutex>
#include <string>

namespace svgscene {

// A script-engine string made from UTF-8 text, released with its owner.
struct JSString {
  JSStringRef ref;
  explicit JSString(const char* text) : ref(JSStringCreateWithUTF8CString(text)) {}
  explicit JSString(const std::string& text) : JSString(text.c_str()) {}
  ~JSString() { JSStringRelease(ref); }
  JSString(const JSString&) = delete;
  JSString& operator=(const JSString&) = delete;
};

// A value as text (what the script's String() gives).
std::string to_utf8(JSContextRef ctx, JSValueRef value);

class ScriptRun {
 public:
  // A limit not above 0 lets the script run as long as it takes.
  explicit ScriptRun(double time_limit_seconds);
  ~ScriptRun();
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  // The script's completion value, or null when it threw (or was stopped).
  JSValueRef eval(const std::string& source, const char* name);
  void set_global(const char* name, JSValueRef value);

  JSGlobalContextRef ctx() const { return ctx_; }
  bool has_exception() const { return has_exception_; }
  const std::string& exception() const { return exception_; }

 private:
  std::unique_lock<std::mutex> lock_;
  JSContextGroupRef group_ = nullptr;
  JSGlobalContextRef ctx_ = nullptr;
  bool has_exception_ = false;
  std::string exception_;
};

}  // namespace svgscene
