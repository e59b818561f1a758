// One line of the MCP server's input: any bytes get a reply or none, never a
// crash, and every reply is one line of JSON. Tool calls reach a bridge that
// answers at once, so a "tools/call" line never waits for an editor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mcp/stdio_server.h"
#include "util/json_io.h"

namespace {

const mcp::NorvMCPCallContext& fuzz_context() {
  static const std::vector<mcp::NorvMCPTool> tools = mcp::mcpParseToolCatalog(R"({"tools":[
    {"name":"g","description":"d","kind":"guide","guides":{"quickstart":"q"}},
    {"name":"r","description":"d","kind":"raw_js"},
    {"name":"j","description":"d","body":"R={};"},
    {"name":"l","description":"d","body":"//!LV1 lv_fill"}]})");
  static const mcp::NorvMCPCallContext ctx = [] {
    mcp::NorvMCPCallContext c;
    c.catalog = &tools;
    c.externalControlEnabled = [] { return true; };
    c.send = [](const std::string& script) -> mcp::NorvMCPBridgeAnswer { return script.substr(0, 64); };
    return c;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto reply = mcp::mcpHandleLine(line, fuzz_context())) {
    if (reply->find('\n') != std::string::npos) std::abort();
    if (!kb::parse_json(*reply)) std::abort();
  }
  return 0;
}
