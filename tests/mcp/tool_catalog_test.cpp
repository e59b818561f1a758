/*
 * Checks the path of a tool from catalog text to answer: parsing entries, turning a body and its
 * arguments into a script, sending that through a bridge and classifying what comes back. A fake
 * bridge records the scripts and returns a preset answer, so calls are tested without an editor.
 * The generated wrapper is then run in real JavaScriptCore contexts, one made and released for
 * each case so that no global carries over. The shipped catalog goes through the same parser and
 * script builder as the small ones written here.
 */
#include "mcp/tool_catalog.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <set>

#include "tests/support/test_support.h"
#include "util/base64.h"

// JavaScriptCore keeps caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk\n"; }

namespace {

using mcp::NorvMCPTool;

// One group for the whole run: destroying a group's VM trips the sanitizer's
// type checks inside the library.
JSGlobalContextRef new_context() {
  static JSContextGroupRef group = JSContextGroupCreate();
  return JSGlobalContextCreateInGroup(group, nullptr);
}
// Collected before release, so nothing the context made outlives the test.
void release_context(JSGlobalContextRef ctx) {
  JSGarbageCollect(ctx);
  JSGlobalContextRelease(ctx);
}

TEST(McpCatalog, EntriesBecomeToolsOrAreDropped) {
  const auto tools = mcp::mcpParseToolCatalog(R"({"tools":[
    {"name":"a","description":"d","kind":"guide","body":"R={};"},
    {"name":"b","description":"d","kind":"guide","guides":{"quickstart":"Q","more":"M"}},
    {"name":"c","description":"d","kind":"raw_js","input_schema":{"type":"object","properties":{"code":{}}}},
    {"name":"d","description":"d","kind":"other"},
    {"name":"e","kind":"raw_js"},
    {"name":"f","description":"d","kind":"guide","guides":{"x":"X","y":3},"guide_default":"x"},
    {"name":"a","description":"second a","kind":"raw_js"}
  ]})");
  // a, b, c and f remain: d has an unknown kind, e has no description, and the second a repeats a
  // name already taken.
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[0].name, "a");
  EXPECT_EQ(tools[0].kind.tag, NorvMCPTool::KindTag::jsx);  // a body wins over the kind
  EXPECT_EQ(tools[0].description, "d");                      // the first of two names
  // An entry without a schema gets an empty object schema.
  EXPECT_EQ(tools[0].inputSchema, kb::Json::parse(R"({"type":"object","properties":{}})"));
  EXPECT_EQ(tools[1].kind.tag, NorvMCPTool::KindTag::guideText);
  // The entry names no default topic, so quickstart is filled in.
  EXPECT_EQ(tools[1].kind.guideDefault, "quickstart");
  EXPECT_EQ(tools[1].kind.guides.size(), 2u);
  EXPECT_EQ(tools[2].kind.tag, NorvMCPTool::KindTag::rawJS);
  EXPECT_TRUE(tools[2].inputSchema["properties"].contains("code"));
  // The number under y empties the whole set of guides, not just that topic, while the tool itself
  // stays in the catalog.
  EXPECT_TRUE(tools[3].kind.guides.empty());  // one value is not text
  // Empty text, a wrong shape, an entry that is not an object and broken JSON give an empty
  // catalog instead of a failure.
  for (const char* bad : {"", "[]", R"({"tools":{}})", R"({"tools":[1]})", "{"})
    EXPECT_TRUE(mcp::mcpParseToolCatalog(bad).empty()) << bad;
}

// The catalog the program ships: every schema is an object (clients drop the
// whole list otherwise), the guide exists, every raster tool is reachable
// and every body is a script JavaScriptCore accepts.
TEST(McpCatalog, ShippedCatalogIsComplete) {
  const std::string text = tavelle::test::read_bytes(tavelle::test::source_path("resources/NorvMCPTools.json"));
  const auto tools = mcp::mcpParseToolCatalog(text);
  ASSERT_FALSE(tools.empty());
  // The parser drops bad and repeated entries silently, so comparing the counts is what brings a
  // loss to light.
  EXPECT_EQ(kb::Json::parse(text)["tools"].size(), tools.size()) << "an entry was dropped";
  std::set<std::string> raster;
  bool guide = false;
  JSGlobalContextRef ctx = new_context();
  for (const NorvMCPTool& t : tools) {
    EXPECT_EQ(t.inputSchema.value("type", ""), "object") << t.name;
    // Stays false both when the guide is absent and when it parses to another kind.
    if (t.name == "svg_guide") guide = t.kind.tag == NorvMCPTool::KindTag::guideText;
    if (t.kind.tag != NorvMCPTool::KindTag::jsx) continue;
    const std::string script = mcp::mcpToolScript(t.kind.body, kb::Json::object());
    // The marker with its space is 7 characters long, so substr(7) leaves the JSON object. Such a
    // line is an instruction rather than a script, and the syntax check is skipped for it.
    if (script.rfind("//!LV1 ", 0) == 0) {
      raster.insert(kb::Json::parse(script.substr(7))["tool"].get<std::string>());
      continue;
    }
    JSStringRef src = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    // Only parses the script; nothing in the shipped bodies is run here.
    EXPECT_TRUE(JSCheckScriptSyntax(ctx, src, nullptr, 0, &exception)) << t.name;
    JSStringRelease(src);
  }
  release_context(ctx);
  EXPECT_TRUE(guide);
  for (const char* name :
       {"lv_new_document", "lv_open", "lv_get_document_info", "lv_save_tiff", "lv_export", "lv_screenshot", "lv_place",
        "lv_layers", "lv_select", "lv_fill", "lv_clear", "lv_adjust", "lv_filter_list", "lv_filter", "lv_mode",
        "lv_image_size", "lv_canvas_size", "lv_rotate_flip", "lv_crop", "lv_undo", "lv_redo", "lv_pixel",
        "lv_brush_stroke", "lv_layer_effects", "lv_adjustment_layer", "lv_text", "lv_layer_mask", "lv_clipboard",
        "lv_channels"})
    EXPECT_TRUE(raster.count(name)) << name;
}

TEST(McpCatalog, RasterBodiesBecomeMarkerLines) {
  // Blanks around the tool name are trimmed and the arguments are embedded as JSON; the next case
  // shows the same for line feeds.
  EXPECT_EQ(mcp::mcpToolScript("//!LV1  lv_fill ", kb::Json{{"color", "#ff0000"}}),
            R"(//!LV1 {"tool":"lv_fill","args":{"color":"#ff0000"}})");
  EXPECT_EQ(mcp::mcpToolScript("//!LV1\nlv_clear\n", kb::Json::object()), R"(//!LV1 {"tool":"lv_clear","args":{}})");
}

TEST(McpCatalog, AnswersAreClassified) {
  struct Case {
    const char* answer;
    const char* text;
    bool error;
  } cases[] = {
      {"ERROR: no active document.", R"({"error":"no active document."})", true},
      {"ERROR:\n  spaced  \n", R"({"error":"spaced"})", true},
      {"hello", R"({"value":"hello"})", false},
      {R"({"ok":false,"error":"x"})", R"({"ok":false,"error":"x"})", true},
      {R"({"ok":"no"})", R"({"ok":"no"})", false},
      {R"({"ok":true,"id":"r1"})", R"({"ok":true,"id":"r1"})", false},
      {"[1]", R"({"value":"[1]"})", false},
  };
  for (const Case& c : cases) {
    // Text starting with ERROR: becomes an error object with the rest trimmed. A JSON object
    // passes through as it is and counts as an error only when ok is the boolean false, so the
    // text "no" does not. Other answers, the array included, are wrapped as a value.
    auto [text, error] = mcp::mcpClassifyScriptOutput(c.answer);
    EXPECT_EQ(text, c.text) << c.answer;
    EXPECT_EQ(error, c.error) << c.answer;
  }
}

// Stands in for the editor. The context it hands out points to its tools and captures this, so the
// object must stay in place and outlive the call.
struct FakeBridge {
  std::vector<std::string> sent;
  // Holds either the script's text or a bridge error; tests assign it between calls.
  mcp::NorvMCPBridgeAnswer answer = std::string("OK");
  bool enabled = true;
  // One tool for each path a call can take: guide with and without topics, raw code, a script body
  // and a raster body.
  std::vector<NorvMCPTool> tools = mcp::mcpParseToolCatalog(R"({"tools":[
    {"name":"guide","description":"d","kind":"guide","guides":{"quickstart":"Q","shapes":"S"}},
    {"name":"bare_guide","description":"d","kind":"guide"},
    {"name":"raw","description":"d","kind":"raw_js"},
    {"name":"draw","description":"d","body":"R = {n: A.n};"},
    {"name":"fill","description":"d","body":"//!LV1 lv_fill"}]})");

  mcp::NorvMCPCallContext ctx() {
    mcp::NorvMCPCallContext c;
    c.catalog = &tools;
    // Read at the time of the call, so flipping enabled takes effect without building anything
    // anew.
    c.externalControlEnabled = [this] { return enabled; };
    c.send = [this](const std::string& s) {
      sent.push_back(s);
      return answer;
    };
    return c;
  }
  kb::Json call(const char* name, kb::Json args = kb::Json::object()) {
    return mcp::mcpCallTool(kb::Json{{"name", name}, {"arguments", std::move(args)}}, ctx());
  }
};

std::string text_of(const kb::Json& r) { return r["content"][0]["text"].get<std::string>(); }

TEST(McpCatalog, CallsByKind) {
  FakeBridge b;
  struct Case {
    const char* name;
    kb::Json args;
    const char* text;
    bool error;
  } cases[] = {
      {"guide", kb::Json{{"topic", "shapes"}}, "S", false},
      {"guide", kb::Json{{"topic", "nothing"}}, "Q", false},
      {"guide", kb::Json{{"topic", 3}}, "Q", false},
      {"bare_guide", kb::Json::object(), "", false},
      {"raw", kb::Json{{"code", ""}}, R"({"ok":false,"error":"code is required"})", true},
      {"raw", kb::Json::object(), R"({"ok":false,"error":"code is required"})", true},
      {"nope", kb::Json::object(), R"({"ok":false,"error":"unknown tool: nope"})", true},
      {"", kb::Json::object(), R"({"ok":false,"error":"unknown tool: "})", true},
  };
  // An unknown topic, or one that is not text, falls back to quickstart, and a guide with no
  // topics answers with empty text that is still no error.
  for (const Case& c : cases) {
    kb::Json r = b.call(c.name, c.args);
    EXPECT_EQ(text_of(r), c.text) << c.name;
    EXPECT_EQ(r["isError"], c.error) << c.name;
  }
  // Guides are answered from the catalog, and missing code or an unknown name is refused before
  // the bridge is reached.
  EXPECT_TRUE(b.sent.empty());

  b.answer = std::string("ERROR: boom");
  kb::Json raw = b.call("raw", kb::Json{{"code", "1+1"}});
  // Raw code goes out without the wrapper, and its answer comes back as written. The draw tool
  // below gets the same answer but has it classified, so there the ERROR: text turns into JSON.
  EXPECT_EQ(b.sent.back(), "1+1");
  EXPECT_EQ(text_of(raw), "ERROR: boom");  // passed on unchanged
  EXPECT_EQ(raw["isError"], true);
  kb::Json drawn = b.call("draw", kb::Json{{"n", 1}});
  EXPECT_EQ(text_of(drawn), R"({"error":"boom"})");
  // The number of seconds given here reappears in the message.
  b.answer = mcp::NorvMCPBridgeError::timeout(90);
  EXPECT_EQ(text_of(b.call("fill")), R"({"ok":false,"error":"the editor did not answer within 90s."})");
  // The script was sent before the bridge timed out, so it is on record even though the call
  // failed.
  EXPECT_EQ(b.sent.back(), R"(//!LV1 {"tool":"lv_fill","args":{}})");
  // A call without params at all is an unknown tool, not a crash.
  EXPECT_EQ(text_of(mcp::mcpCallTool(kb::Json(), b.ctx())), R"({"ok":false,"error":"unknown tool: "})");
}

TEST(McpCatalog, SwitchOffSendsNothingButGuidesAnswer) {
  FakeBridge b;
  b.enabled = false;
  const char* disabled = R"({"ok":false,"error":"external control is disabled in Tavelle ▸ Settings ▸ MCP Server."})";
  for (const char* name : {"raw", "draw", "fill"}) {
    // Code is passed so that raw cannot be refused for lacking it, which would hide the check of
    // the switch.
    kb::Json r = b.call(name, kb::Json{{"code", "1"}});
    EXPECT_EQ(text_of(r), disabled) << name;
    EXPECT_EQ(r["isError"], true);
  }
  EXPECT_EQ(text_of(b.call("guide")), "Q");
  EXPECT_TRUE(b.sent.empty());
}

// --- the wrapper under JavaScriptCore ---------------------------------------

std::string js_string(JSContextRef ctx, JSValueRef v) {
  JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
  std::string out(JSStringGetMaximumUTF8CStringSize(s), '\0');
  // The call returns the bytes written with the terminating zero, hence the minus one: "ok"
  // returns 3 and keeps 2.
  out.resize(JSStringGetUTF8CString(s, out.data(), out.size()) - 1);
  JSStringRelease(s);
  return out;
}

// Gives the script's result as text, or the exception's text behind THREW, so that a failing
// script shows up in the comparison itself.
std::string eval(JSGlobalContextRef ctx, const std::string& script) {
  JSStringRef src = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef exception = nullptr;
  JSStringRef url = JSStringCreateWithUTF8CString("tool.jsx");
  JSValueRef v = JSEvaluateScript(ctx, src, nullptr, url, 1, &exception);
  JSStringRelease(url);
  JSStringRelease(src);
  // Tested before the result is used, because a script that threw leaves no value to convert.
  if (exception) return "THREW " + js_string(ctx, exception);
  return js_string(ctx, v);
}

// A plain atob over the standard alphabet, as page contexts have it.
constexpr const char* kAtob = R"JS(
var atob = function (s) {
  var T = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/', o = '', a = 0, b = 0, i, v;
  for (i = 0; i < s.length; i++) { v = T.indexOf(s.charAt(i)); if (v < 0) continue;
    a = (a << 6) | v; b += 6; if (b >= 8) { b -= 8; o += String.fromCharCode((a >> b) & 255); a &= (1 << b) - 1; } }
  return o;
};)JS";

TEST(McpCatalog, WrapperHandsArgumentsOverUnchanged) {
  // Latin, CJK, an emoji and a musical symbol beyond the Basic Multilingual Plane.
  const std::string text = "caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E \"'\\</script>";
  const kb::Json args{{"s", text}, {"n", 2.5}};
  const std::string script = mcp::mcpToolScript("R = {s: A.s, n: A.n, len: A.s.length};", args);
  // A bare JavaScriptCore context has no atob, so the first round runs the wrapper without one and
  // the second with the function defined above; both must decode to the same text.
  for (bool with_atob : {false, true}) {
    JSGlobalContextRef ctx = new_context();
    if (with_atob) eval(ctx, kAtob);
    const std::string out = eval(ctx, script);
    // The result has been copied into a std::string, so the context can go before it is parsed.
    release_context(ctx);
    auto r = kb::parse_json(out);
    ASSERT_TRUE(r) << out;
    EXPECT_EQ((*r)["s"], text) << "atob " << with_atob;
    EXPECT_EQ((*r)["n"], 2.5);
    // The count is 4 for the Latin word, 2 for CJK, 4 for the two pairs, 4 spaces, 3 for quotes
    // and backslash and 9 for the closing tag.
    EXPECT_EQ((*r)["len"], 26);  // UTF-16 units: each astral character is a pair
    EXPECT_EQ((*r)["ok"], true);
    EXPECT_EQ((*r)["engine"], "native");
  }
}

TEST(McpCatalog, WrapperReportsBodyFailures) {
  struct Case {
    const char* body;
    const char* expect;
  } cases[] = {
      {"throw new Error('bad thing');", R"({"ok":false,"error":"bad thing"})"},
      {"throw 'plain';", R"({"ok":false,"error":"plain"})"},
      {"", R"({"ok":false,"error":"tool produced no result"})"},
      {"R = {ok:false, error:'mine'};", R"({"ok":false,"error":"mine"})"},
      {"R = {ok:'yes'};", R"({"ok":true,"engine":"native"})"},
  };
  // A thrown Error gives its message and a thrown string its text; an ok that is not a boolean is
  // replaced by true.
  for (const Case& c : cases) {
    JSGlobalContextRef ctx = new_context();
    EXPECT_EQ(eval(ctx, mcp::mcpToolScript(c.body, kb::Json::object())), c.expect) << c.body;
    release_context(ctx);
  }
  // The native host passes what a script writes: the wrapper writes its JSON.
  JSGlobalContextRef ctx = new_context();
  // A minimal host object that collects what is written, which is read back below through a second
  // script in the same context.
  eval(ctx, "var written = ''; var $ = {writeln: function (s) { written += s; }};");
  eval(ctx, mcp::mcpToolScript("R = {v: 1};", kb::Json::object()));
  EXPECT_EQ(eval(ctx, "written"), R"({"v":1,"ok":true,"engine":"native"})");
  release_context(ctx);
}

}  // namespace
