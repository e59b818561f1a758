#pragma once
// The MCP server mode on standard input and output: one JSON-RPC 2.0 message
// per line in, at most one compact reply per line out. Tool calls that need
// the editor travel over the request-file bridge. Runs without any window
// system.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/tool_catalog.h"
#include "util/json_io.h"

namespace mcp {

// Lines longer than this are answered with a parse error and skipped.
constexpr std::size_t kMaxLineBytes = 64u << 20;

// The protocol versions a client may ask for; the first is also the answer
// to any other request.
inline constexpr std::string_view mcpSupportedProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

kb::Json mcpInitializeResult(const kb::Json& params);
kb::Json mcpToolList(const std::vector<NorvMCPTool>& catalog);

// The reply to one input line (without its line feed); none when the line
// needs no reply (blank lines, notifications, responses).
std::optional<std::string> mcpHandleLine(std::string_view line, const NorvMCPCallContext& ctx);
// The same against the process's catalog and bridge.
std::optional<std::string> reply_for_line(std::string_view line);

// Reads in_fd to its end, writing replies to out_fd. Returns 0.
int serve_lines(int in_fd, int out_fd, const NorvMCPCallContext& ctx);
int serve_lines(int in_fd, int out_fd);

// One line "[norvane-mcp] message" to standard error.
void mcpLog(std::string_view message);

// The server mode: keeps a duplicate of standard output for replies, points
// standard output at standard error (so stray prints cannot corrupt the
// protocol), serves standard input to its end and returns 0.
int run_stdio_server();

}  // namespace mcp
