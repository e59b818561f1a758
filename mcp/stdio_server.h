#pragma once
// The MCP server mode on standard input and output: one JSON-RPC 2.0 message
// per line in, one reply per line out. No tool is served yet: every request
// is answered with an error, notifications and responses get no reply, and a
// line that is not JSON gets a parse error. Runs without any window system.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mcp {

// Lines longer than this are answered with a parse error and skipped.
constexpr std::size_t kMaxLineBytes = 64u << 20;

// The reply to one input line (without its line feed); none when the line
// needs no reply (blank lines, notifications, responses).
std::optional<std::string> reply_for_line(std::string_view line);

// Reads in_fd to its end, writing replies to out_fd. Returns 0.
int serve_lines(int in_fd, int out_fd);

// The server mode: keeps a duplicate of standard output for replies, points
// standard output at standard error (so stray prints cannot corrupt the
// protocol), serves standard input to its end and returns 0.
int run_stdio_server();

}  // namespace mcp
