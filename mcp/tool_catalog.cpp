/*
 * Loads the tool catalog and carries out tool calls. The bundle's JSON text becomes a list of
 * tools once per process; mcpCallTool then finds a tool by name and either answers a guide from
 * memory or builds a script, sends it through the context's send function and turns the answer
 * into a result object. Failures along the way become results with isError set, not exceptions
 * thrown by this code on purpose. The control switch is asked before a script is built, and guides
 * skip both switch and bridge.
 */
#include "mcp/tool_catalog.h"

#include "mcp/external_control.h"
#include "mcp/mcp_text.h"
#include "util/base64.h"
#include "util/bundle.h"
#include "util/file_io.h"

namespace mcp {

namespace {

// An entry that yields nothing here is left out by mcpParseToolCatalog, while the rest of the
// catalog stays usable.
std::optional<NorvMCPTool> tool_from(const kb::Json& o) {
  if (!o.is_object()) return std::nullopt;
  auto name = o.find("name");
  auto description = o.find("description");
  if (name == o.end() || !name->is_string() || description == o.end() || !description->is_string())
    return std::nullopt;
  NorvMCPTool t;
  t.name = name->get<std::string>();
  t.description = description->get<std::string>();
  if (auto schema = o.find("input_schema"); schema != o.end() && schema->is_object())
    t.inputSchema = *schema;
  else
    t.inputSchema = {{"type", "object"}, {"properties", kb::Json::object()}};
  // A text body decides the kind before "kind" is looked at, so an entry with both is a jsx tool.
  if (auto body = o.find("body"); body != o.end() && body->is_string()) {
    t.kind.tag = NorvMCPTool::KindTag::jsx;
    t.kind.body = body->get<std::string>();
    return t;
  }
  auto kind = o.find("kind");
  if (kind == o.end() || !kind->is_string()) return std::nullopt;
  if (*kind == "raw_js") {
    t.kind.tag = NorvMCPTool::KindTag::rawJS;
    return t;
  }
  if (*kind != "guide") return std::nullopt;
  t.kind.tag = NorvMCPTool::KindTag::guideText;
  if (auto guides = o.find("guides"); guides != o.end() && guides->is_object()) {
    // Guides are taken whole or not at all: a single topic whose value is not text leaves the map
    // empty.
    bool all_text = true;
    for (const auto& [topic, text] : guides->items()) all_text = all_text && text.is_string();
    if (all_text)
      for (const auto& [topic, text] : guides->items()) t.kind.guides.emplace(topic, text.get<std::string>());
  }
  auto def = o.find("guide_default");
  t.kind.guideDefault = def != o.end() && def->is_string() ? def->get<std::string>() : "quickstart";
  return t;
}

// The same ok/error shape the script wrapper returns, so the client reads a refusal and a failed
// script alike.
std::string failure_text(const std::string& message) {
  kb::Json o = kb::Json::object();
  o["ok"] = false;
  o["error"] = message;
  return mcpCompact(o);
}

// substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The wrapper a jsx body runs in: A is the arguments, M the web editor page
// (null under the native host), R the result the body leaves.
constexpr std::string_view kWrapperHead = R"JS((function(){
function __b64d(s){
  if (typeof atob === 'function') { try { return decodeURIComponent(escape(atob(s))); } catch (e) {} }
  var T = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var bytes = [], acc = 0, bits = 0, i, v;
  for (i = 0; i < s.length; i++) {
    v = T.indexOf(s.charAt(i));
    if (v < 0) continue;
    acc = (acc << 6) | v; bits += 6;
    if (bits >= 8) { bits -= 8; bytes.push((acc >> bits) & 255); acc &= (1 << bits) - 1; }
  }
  var out = '', j = 0, n = bytes.length, b, cp;
  while (j < n) {
    b = bytes[j++];
    if (b < 0x80) cp = b;
    else if (b >= 0xF0) { cp = ((b & 7) << 18) | ((bytes[j] & 63) << 12) | ((bytes[j + 1] & 63) << 6) | (bytes[j + 2] & 63); j += 3; }
    else if (b >= 0xE0) { cp = ((b & 15) << 12) | ((bytes[j] & 63) << 6) | (bytes[j + 1] & 63); j += 2; }
    else if (b >= 0xC0) { cp = ((b & 31) << 6) | (bytes[j] & 63); j += 1; }
    else cp = 0xFFFD;
    if (cp > 0xFFFF) { cp -= 0x10000; out += String.fromCharCode(0xD800 + (cp >> 10), 0xDC00 + (cp & 1023)); }
    else out += String.fromCharCode(cp);
  }
  return out;
}
var A = {};
try { A = JSON.parse(__b64d(')JS";

// Closes the quoted argument text. Arguments that cannot be decoded end the script here, before
// the body runs.
constexpr std::string_view kWrapperArgsEnd = R"JS(')); } catch (e) { return JSON.stringify({ok:false, error:'bad args: ' + e}); }
var M = (typeof main !== 'undefined') ? main : null;
var R = null;
try {
)JS";

// The leading line break matters: without it, a body ending in a // comment would swallow the
// closing brace. A body that leaves R null counts as failed, and a result whose ok is not exactly
// false is marked ok.
constexpr std::string_view kWrapperTail = R"JS(
} catch (e) { R = {ok:false, error: String((e && e.message) ? e.message : e)}; }
if (!R) R = {ok:false, error:'tool produced no result'};
if (R.ok !== false) {
  R.ok = true;
  try { if (M && M.js_selection_count) R.selection_count = Number(M.js_selection_count()) || 0; } catch (e) {}
  try { R.engine = M ? 'webview' : 'native'; } catch (e) {}
}
var S = JSON.stringify(R);
if (!M && typeof $ !== 'undefined' && $ && typeof $.writeln === 'function') $.writeln(S);
return S;
})())JS";

}  // namespace

std::vector<NorvMCPTool> mcpParseToolCatalog(std::string_view text) {
  std::vector<NorvMCPTool> tools;
  auto parsed = kb::parse_json(text);
  if (!parsed || !parsed->is_object()) return tools;
  auto list = parsed->find("tools");
  if (list == parsed->end() || !list->is_array()) return tools;
  // An entry that is no object makes the whole catalog unusable, unlike an object with missing
  // fields, which is just skipped. Checking first means no partial list is built.
  for (const kb::Json& o : *list)
    if (!o.is_object()) return {};
  for (const kb::Json& o : *list) {
    auto t = tool_from(o);
    // On duplicate names the first entry wins.
    if (!t || findMCPTool(tools, t->name)) continue;
    tools.push_back(std::move(*t));
  }
  return tools;
}

std::vector<NorvMCPTool> loadMCPToolCatalog() {
  auto path = kb::Bundle::main().resourcePath("NorvMCPTools.json");
  if (!path) return {};
  auto text = kb::read_file(*path);
  if (!text) return {};
  return mcpParseToolCatalog(*text);
}

// The list is never changed after loading, so pointers from findMCPTool into it stay valid for the
// life of the process. A changed catalog file is seen after a restart.
const std::vector<NorvMCPTool>& mcpToolCatalog() {
  static const std::vector<NorvMCPTool> catalog = loadMCPToolCatalog();
  return catalog;
}

const NorvMCPTool* findMCPTool(const std::vector<NorvMCPTool>& catalog, std::string_view name) {
  for (const NorvMCPTool& t : catalog)
    if (t.name == name) return &t;
  return nullptr;
}

kb::Json mcpToolResult(std::string text, bool isError) {
  kb::Json item = kb::Json::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  kb::Json r = kb::Json::object();
  r["content"] = kb::Json::array({std::move(item)});
  r["isError"] = isError;
  return r;
}

// The text is one line starting with //, so to a JavaScript engine it is a mere comment; the
// receiver has to recognise the marker.
std::string mcpRasterMarkerScript(std::string_view name, const kb::Json& args) {
  kb::Json o = kb::Json::object();
  o["tool"] = std::string(name);
  o["args"] = args;
  return std::string(kRasterMarker) + " " + mcpCompact(o);
}

std::string mcpToolScript(std::string_view body, const kb::Json& args) {
  // A body "//!LV1 abc" gives the name "abc"; the wrapper is not used for it.
  if (starts_with(body, kRasterMarker)) return mcpRasterMarkerScript(mcpTrim(body.substr(kRasterMarker.size())), args);
  // Base64 has no quotes, backslashes or line breaks, so argument text cannot break the quoted
  // literal it is placed in.
  const std::string encoded = kb::base64_encode(mcpCompact(args));
  std::string s;
  s.reserve(kWrapperHead.size() + encoded.size() + kWrapperArgsEnd.size() + body.size() + kWrapperTail.size());
  s.append(kWrapperHead).append(encoded).append(kWrapperArgsEnd).append(body).append(kWrapperTail);
  return s;
}

// Three cases: "ERROR: no document" becomes {"error":"no document"} and is an error; a JSON object
// passes unchanged; other text such as 42 becomes {"value":"42"}.
std::pair<std::string, bool> mcpClassifyScriptOutput(std::string_view answer) {
  constexpr std::string_view kError = "ERROR:";
  if (starts_with(answer, kError)) {
    kb::Json o = kb::Json::object();
    o["error"] = std::string(mcpTrim(answer.substr(kError.size())));
    return {mcpCompact(o), true};
  }
  if (auto parsed = kb::parse_json(answer); parsed && parsed->is_object()) {
    auto ok = parsed->find("ok");
    // Only a boolean false in ok marks an error; a missing ok or one of another type does not.
    return {std::string(answer), ok != parsed->end() && ok->is_boolean() && !ok->get<bool>()};
  }
  kb::Json o = kb::Json::object();
  o["value"] = std::string(answer);
  return {mcpCompact(o), false};
}

NorvMCPCallContext NorvMCPCallContext::process() {
  NorvMCPCallContext ctx;
  ctx.catalog = &mcpToolCatalog();
  ctx.externalControlEnabled = [] {
    // The editor may have flipped the switch since this server started.
    auto defaults = kb::Defaults::standard();
    defaults->reload();
    return mcp::externalControlEnabled(*defaults);
  };
  ctx.send = [](const std::string& script) { return mcpBridgeSend(script); };
  return ctx;
}

// Missing or mistyped fields fall back to an empty name and empty arguments, so a call without a
// name ends as "unknown tool: ".
kb::Json mcpCallTool(const kb::Json& params, const NorvMCPCallContext& ctx) {
  std::string name;
  kb::Json args = kb::Json::object();
  if (params.is_object()) {
    if (auto n = params.find("name"); n != params.end() && n->is_string()) name = n->get<std::string>();
    if (auto a = params.find("arguments"); a != params.end() && a->is_object()) args = *a;
  }
  static const std::vector<NorvMCPTool> kNoTools;
  const NorvMCPTool* tool = findMCPTool(ctx.catalog ? *ctx.catalog : kNoTools, name);
  if (!tool) return mcpToolResult(failure_text("unknown tool: " + name), true);
  // Handled before the switch and the bridge, so guides can be read with external control off or
  // the editor closed.
  if (tool->kind.tag == NorvMCPTool::KindTag::guideText) {
    const auto& guides = tool->kind.guides;
    std::string topic = tool->kind.guideDefault;
    if (auto t = args.find("topic"); t != args.end() && t->is_string()) topic = t->get<std::string>();
    auto it = guides.find(topic);
    // An unknown topic gets the default guide; if that is absent too, the answer is empty text and
    // not an error.
    if (it == guides.end()) it = guides.find(tool->kind.guideDefault);
    return mcpToolResult(it == guides.end() ? std::string() : it->second, false);
  }
  // A context without this function counts as enabled.
  if (ctx.externalControlEnabled && !ctx.externalControlEnabled())
    return mcpToolResult(failure_text("external control is disabled in Tavelle ▸ Settings ▸ MCP Server."), true);
  std::string script;
  const bool raw = tool->kind.tag == NorvMCPTool::KindTag::rawJS;
  if (raw) {
    auto code = args.find("code");
    if (code == args.end() || !code->is_string() || code->get_ref<const std::string&>().empty())
      return mcpToolResult(failure_text("code is required"), true);
    script = code->get<std::string>();
  } else {
    script = mcpToolScript(tool->kind.body, args);
  }
  if (!ctx.send) return mcpToolResult(failure_text(NorvMCPBridgeError::notRunning().message()), true);
  NorvMCPBridgeAnswer answer = ctx.send(script);
  if (auto* error = std::get_if<NorvMCPBridgeError>(&answer)) return mcpToolResult(failure_text(error->message()), true);
  std::string& text = std::get<std::string>(answer);
  if (raw) {
    // Worked out before the next line moves the text away. Raw answers go to the client unwrapped,
    // so the prefix is the sole error sign.
    const bool is_error = starts_with(text, "ERROR:");
    return mcpToolResult(std::move(text), is_error);
  }
  auto [shown, is_error] = mcpClassifyScriptOutput(text);
  return mcpToolResult(std::move(shown), is_error);
}

}  // namespace mcp
