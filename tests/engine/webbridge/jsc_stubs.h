#pragma once
// Runs page scripts in a bare JavaScriptCore context whose page objects
// (main, svgCanvas, editor, wkutil) are stubs: every call is recorded with
// its arguments as JSON, and wkutil.b64DecodeUnicode really decodes, so a
// test sees the values the page would have received.
#include <JavaScriptCore/JavaScript.h>

#include <string>

#include <nlohmann/json.hpp>

namespace engine::test {

class JscStubPage {
 public:
    // Contexts live in one group that is never released: tearing down a
  // JavaScriptCore VM inside a sanitised process trips UBSan on the VM's own
  // objects, and the group keeps the VM alive.
  JscStubPage() : ctx_(JSGlobalContextCreateInGroup(group(), nullptr)) { run_ok(kStubs); }
  ~JscStubPage() { JSGlobalContextRelease(ctx_); }
  JscStubPage(const JscStubPage&) = delete;
  JscStubPage& operator=(const JscStubPage&) = delete;

  // Runs the script; empty text when it ran, else the exception's text.
  std::string run(const std::string& script) {
    JSStringRef s = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    JSEvaluateScript(ctx_, s, nullptr, nullptr, 1, &exception);
    JSStringRelease(s);
    return exception ? text_of(exception) : std::string();
  }
  // The calls made so far: [{"fn": "main.js_x", "args": [...]}, ...].
  nlohmann::json calls() {
    JSStringRef s = JSStringCreateWithUTF8CString("JSON.stringify(__calls)");
    JSValueRef v = JSEvaluateScript(ctx_, s, nullptr, nullptr, 1, nullptr);
    JSStringRelease(s);
    return nlohmann::json::parse(text_of(v));
  }
  void clear() { run_ok("__calls = [];"); }

 private:
  static JSContextGroupRef group() {
    static JSContextGroupRef g = JSContextGroupCreate();
    return g;
  }
  void run_ok(const char* script) { (void)run(script); }
  std::string text_of(JSValueRef v) {
    JSStringRef s = JSValueToStringCopy(ctx_, v, nullptr);
    if (!s) return "?";
    std::string out(JSStringGetMaximumUTF8CStringSize(s), '\0');
    out.resize(JSStringGetUTF8CString(s, out.data(), out.size()) - 1);
    JSStringRelease(s);
    return out;
  }

  static constexpr const char* kStubs = R"JS(
var window = this;
var __calls = [];
function __stub(name) {
  return new Proxy(function () {}, {
    get: function (t, key) {
      if (typeof key !== 'string') return undefined;
      return function () {
        __calls.push({fn: name + '.' + key, args: Array.prototype.slice.call(arguments)});
        return undefined;
      };
    }
  });
}
var main = __stub('main');
var svgCanvas = __stub('svgCanvas');
var editor = __stub('editor');
var __b64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
var wkutil = {
  b64DecodeUnicode: function (s) {
    if (s.length % 4 !== 0) throw new Error('bad base64');
    var bytes = [];
    for (var i = 0; i < s.length; i += 4) {
      var n = 0, pad = 0;
      for (var j = 0; j < 4; j++) {
        var c = s.charAt(i + j);
        if (c === '=') { pad++; n <<= 6; continue; }
        var k = __b64.indexOf(c);
        if (k < 0) throw new Error('bad base64');
        n = (n << 6) | k;
      }
      bytes.push((n >> 16) & 255);
      if (pad < 2) bytes.push((n >> 8) & 255);
      if (pad < 1) bytes.push(n & 255);
    }
    var out = '';
    for (var b = 0; b < bytes.length; b++) out += '%' + ('0' + bytes[b].toString(16)).slice(-2);
    return decodeURIComponent(out);
  }
};
)JS";

  JSGlobalContextRef ctx_;
};

}  // namespace engine::test
