/*
 * Answers JSON-RPC messages read line by line from a descriptor. run_stdio_server first moves the
 * reply channel away from standard output, then serve_lines cuts the input into lines and hands
 * each to mcpHandleLine, which returns a reply or nothing. Lines are handled one after another on
 * the calling thread, so a slow tool call holds up the lines behind it and replies keep the order
 * of their requests. What a call needs, the catalog, the control switch and the bridge, comes in
 * through the context.
 */
#include "mcp/stdio_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "mcp/mcp_text.h"
#include "util/bundle.h"

namespace mcp {
namespace {

// Error codes defined by JSON-RPC 2.0; clients compare the numbers, so they are part of the
// protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;

// The id goes back with its JSON type unchanged, so a request "7" is not answered as 7. The line
// feed is added by serve_lines.
std::string result_reply(const kb::Json& id, kb::Json result) {
  kb::Json r = kb::Json::object();
  r["jsonrpc"] = "2.0";
  r["result"] = std::move(result);
  r["id"] = id;
  return mcpCompact(r);
}

std::string error_reply(const kb::Json& id, int code, std::string message) {
  kb::Json r = kb::Json::object();
  r["jsonrpc"] = "2.0";
  r["error"] = {{"code", code}, {"message", std::move(message)}};
  r["id"] = id;
  return mcpCompact(r);
}

// write may take just part of the bytes, so the rest is offered again until none is left. With
// SIGPIPE ignored, a closed pipe shows up here as false.
bool write_all_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string version_text() {
  const kb::Bundle b = kb::Bundle::main();
  return b.string("CFBundleShortVersionString").value_or("0") + " (" + b.string("CFBundleVersion").value_or("0") + ")";
}

}  // namespace

// A listed version is echoed and another gets the newest: "2024-11-05" stays, "1999-01-01" becomes
// "2025-06-18".
kb::Json mcpInitializeResult(const kb::Json& params) {
  std::string version(mcpSupportedProtocolVersions[0]);
  if (params.is_object())
    if (auto v = params.find("protocolVersion"); v != params.end() && v->is_string())
      for (std::string_view known : mcpSupportedProtocolVersions)
        if (v->get_ref<const std::string&>() == known) version = known;
  kb::Json r = kb::Json::object();
  r["protocolVersion"] = version;
  r["capabilities"] = {{"tools", {{"listChanged", false}}}};
  r["serverInfo"] = {{"name", "tavelle"}, {"title", "Tavelle"}, {"version", version_text()}};
  r["instructions"] =
      "These tools drive the RUNNING Tavelle app on this computer: they draw into the front document window and you "
      "can see the result on screen. Open the app with a document before calling a tool. Call svg_guide first when "
      "the drawing is non-trivial.";
  return r;
}

// Kind and body stay on the server; the client sees name, description and schema.
kb::Json mcpToolList(const std::vector<NorvMCPTool>& catalog) {
  kb::Json list = kb::Json::array();
  for (const NorvMCPTool& t : catalog) {
    kb::Json o = kb::Json::object();
    o["name"] = t.name;
    o["description"] = t.description;
    o["inputSchema"] = t.inputSchema;
    list.push_back(std::move(o));
  }
  return list;
}

std::optional<std::string> mcpHandleLine(std::string_view line, const NorvMCPCallContext& ctx) {
  line = mcpTrim(line);
  if (line.empty()) return std::nullopt;
  auto parsed = kb::parse_json(line);
  // A bare value or an array (a batch, which MCP does not use) is no request.
  if (!parsed || !parsed->is_object()) return error_reply(nullptr, kParseError, "Parse error");
  const kb::Json& msg = *parsed;
  auto id_it = msg.find("id");
  // A null id counts as no id, so such a message is treated as a notification further down.
  const bool has_id = id_it != msg.end() && !id_it->is_null();
  // Only strings and numbers name a request; anything else is refused rather
  // than echoed back into a reply the client cannot match.
  if (has_id && !id_it->is_string() && !id_it->is_number())
    return error_reply(nullptr, kInvalidRequest, "Invalid Request");
  const kb::Json id = has_id ? *id_it : kb::Json(nullptr);
  auto method = msg.find("method");
  if (method == msg.end() || !method->is_string()) {
    // A response to a request of ours (we send none): nothing to answer.
    if (method == msg.end() && (msg.contains("result") || msg.contains("error"))) return std::nullopt;
    // A request the client waits for must be answered, even a broken one.
    return error_reply(id, kInvalidRequest, "Invalid Request");
  }
  // This comes before the dispatch, so a tools/call without an id runs nothing.
  if (!has_id) return std::nullopt;  // a notification
  const std::string& name = method->get_ref<const std::string&>();
  kb::Json params = kb::Json::object();
  if (auto p = msg.find("params"); p != msg.end() && p->is_object()) params = *p;
  // Static, because catalog below is a reference and needs something that lives on when the
  // context has no catalog.
  static const std::vector<NorvMCPTool> kNoTools;
  const std::vector<NorvMCPTool>& catalog = ctx.catalog ? *ctx.catalog : kNoTools;
  if (name == "initialize") return result_reply(id, mcpInitializeResult(params));
  if (name == "ping") return result_reply(id, kb::Json::object());
  if (name == "tools/list") return result_reply(id, {{"tools", mcpToolList(catalog)}});
  // A tool that fails still gives a result reply, with isError set inside it; error_reply is kept
  // for faults in the message itself.
  if (name == "tools/call") return result_reply(id, mcpCallTool(params, ctx));
  // Clients that ask for resources or prompts get an empty list instead of "Method not found".
  if (name == "resources/list") return result_reply(id, {{"resources", kb::Json::array()}});
  if (name == "resources/templates/list") return result_reply(id, {{"resourceTemplates", kb::Json::array()}});
  if (name == "prompts/list") return result_reply(id, {{"prompts", kb::Json::array()}});
  return error_reply(id, kMethodNotFound, "Method not found: " + name);
}

std::optional<std::string> reply_for_line(std::string_view line) {
  return mcpHandleLine(line, NorvMCPCallContext::process());
}

// pending carries an unfinished line from one read to the next: "ab\ncd" answers "ab" and keeps
// "cd", and a following "ef\n" completes "cdef".
int serve_lines(int in_fd, int out_fd, const NorvMCPCallContext& ctx) {
  std::string pending;
  bool skipping = false;  // inside an over-long line
  char buf[65536];
  auto answer = [&](std::string_view line) {
    if (auto reply = mcpHandleLine(line, ctx)) {
      reply->push_back('\n');
      write_all_fd(out_fd, *reply);
    }
  };
  auto overlong = [&] {
    std::string reply = error_reply(nullptr, kParseError, "Parse error") + "\n";
    write_all_fd(out_fd, reply);
  };
  for (;;) {
    ssize_t n = ::read(in_fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      const std::string_view part = chunk.substr(0, nl);
      if (!skipping) {
        // Tested before appending, so pending never grows past the limit; a line of exactly
        // kMaxLineBytes still passes. The error goes out at once, and the rest of the line is
        // dropped up to its line feed.
        if (pending.size() + part.size() > kMaxLineBytes) {
          overlong();
          pending.clear();
          skipping = true;
        } else {
          pending.append(part);
        }
      }
      if (nl == std::string_view::npos) break;
      if (!skipping) answer(pending);
      pending.clear();
      skipping = false;
      chunk.remove_prefix(nl + 1);
    }
  }
  // A last line without a line feed is still answered; an over-long one has had its error already.
  if (!skipping && !pending.empty()) answer(pending);
  return 0;
}

int serve_lines(int in_fd, int out_fd) { return serve_lines(in_fd, out_fd, NorvMCPCallContext::process()); }

void mcpLog(std::string_view message) {
  std::string line = "[norvane-mcp] ";
  line.append(message).push_back('\n');
  write_all_fd(STDERR_FILENO, line);
}

int run_stdio_server() {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up ends the replies, not the process
  // Starting at 3 keeps the duplicate off the standard descriptors, and close-on-exec keeps
  // started programs from holding the client's pipe open.
  int replies = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (replies >= 0)
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  else
    replies = STDOUT_FILENO;  // no duplicate: reply on standard output as it is
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Built after the redirection, so anything printed to standard output while the catalog loads
  // lands on standard error.
  const NorvMCPCallContext ctx = NorvMCPCallContext::process();
  if (ctx.catalog->empty())
    mcpLog("WARNING: the tool catalog (NorvMCPTools.json) is missing from the bundle; no tools will be exposed.");
  mcpLog("Tavelle MCP server (stdio) ready — " + std::to_string(ctx.catalog->size()) + " tools.");
  const int status = serve_lines(STDIN_FILENO, replies, ctx);
  if (replies != STDOUT_FILENO) ::close(replies);
  return status;
}

}  // namespace mcp
