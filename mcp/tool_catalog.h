#pragma once
// The MCP tools: read from the bundle's NorvMCPTools.json, called by the
// stdio server. A tool is a JavaScript body run in the editor inside a fixed
// wrapper (jsx), a guide the server answers itself (guideText), or code the
// client sends (rawJS). A jsx body "//!LV1 <name>" names a raster tool, sent
// as the marker line "//!LV1 {"tool":<name>,"args":{...}}".
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcp/bridge.h"
#include "util/json_io.h"

namespace mcp {

struct NorvMCPTool {
  enum class KindTag { jsx, guideText, rawJS };
  struct Kind {
    KindTag tag = KindTag::jsx;
    std::string body;                           // jsx
    std::map<std::string, std::string> guides;  // guideText: topic to text
    std::string guideDefault;                   // guideText
  };
  std::string name;
  std::string description;
  kb::Json inputSchema;
  Kind kind;
};

inline constexpr std::string_view kRasterMarker = "//!LV1";

// The tools of a catalog text, in order; an empty list for anything unusable.
std::vector<NorvMCPTool> mcpParseToolCatalog(std::string_view text);
// The catalog file of the main bundle's resources (empty when missing).
std::vector<NorvMCPTool> loadMCPToolCatalog();
// The process-wide catalog, loaded on first use and kept.
const std::vector<NorvMCPTool>& mcpToolCatalog();

const NorvMCPTool* findMCPTool(const std::vector<NorvMCPTool>& catalog, std::string_view name);

// {"content":[{"type":"text","text":text}],"isError":isError}
kb::Json mcpToolResult(std::string text, bool isError);
// The request text of a jsx tool.
std::string mcpToolScript(std::string_view body, const kb::Json& args);
std::string mcpRasterMarkerScript(std::string_view name, const kb::Json& args);
// The text of a jsx answer as the client gets it, and whether it is an error.
std::pair<std::string, bool> mcpClassifyScriptOutput(std::string_view answer);

// What a call needs besides its params; tests replace each piece.
struct NorvMCPCallContext {
  const std::vector<NorvMCPTool>* catalog = nullptr;
  std::function<bool()> externalControlEnabled;
  std::function<NorvMCPBridgeAnswer(const std::string&)> send;

  // The process catalog, the shared settings (read afresh on each call) and
  // the real bridge.
  static NorvMCPCallContext process();
};

// The result object of "tools/call".
kb::Json mcpCallTool(const kb::Json& params, const NorvMCPCallContext& ctx);

}  // namespace mcp
