/*
 * Tests the line-based MCP server at three depths: single lines through the line handler, a stream
 * of lines through a pair of pipes, and the whole server mode in a forked child. The first two
 * share a call context with an empty catalog, so what they see is the protocol layer alone.
 * Replies are compared as exact text except for initialize, which is parsed. The pipe tests depend
 * on the order in which ends are closed, since a reader sees the end of input only after the last
 * write end is gone.
 */
#include "mcp/stdio_server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "util/bundle.h"
#include "util/json_io.h"

namespace {

mcp::NorvMCPCallContext no_tools() {
  // Static because the context keeps only a pointer to the catalog; a local vector would be gone
  // by the time a line is handled.
  static const std::vector<mcp::NorvMCPTool> kNone;
  mcp::NorvMCPCallContext ctx;
  ctx.catalog = &kNone;
  return ctx;
}

// An empty optional means the line gets no reply, which the tests keep apart from a reply with
// empty text.
std::optional<std::string> handle(std::string_view line) { return mcp::mcpHandleLine(line, no_tools()); }

TEST(McpStdio, RepliesAreExactBytes) {
  const std::string parse_error = R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null})";
  const std::string invalid7 = R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":7})";
  const std::string invalid_null = R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":null})";
  struct Case {
    const char* line;
    std::optional<std::string> reply;
  } cases[] = {
      {"   {\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}  \t", R"({"jsonrpc":"2.0","result":{},"id":1})"},
      {"42", parse_error},
      {"[1,2]", parse_error},
      {"{oops", parse_error},
      {"\"text\"", parse_error},
      {R"({"jsonrpc":"2.0","id":7})", invalid7},
      {R"({"jsonrpc":"2.0","id":7,"method":3})", invalid7},
      // A request without a usable method and without an id still gets its error.
      {R"({"jsonrpc":"2.0","method":5})", invalid_null},
      // Ids that are neither text nor number are refused, not echoed.
      {R"({"jsonrpc":"2.0","id":{"x":1},"method":"ping"})", invalid_null},
      {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", invalid_null},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", invalid_null},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"x"}})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"m"}})", std::nullopt},
      {"", std::nullopt},
      {"    \r", std::nullopt},
      {R"({"jsonrpc":"2.0","id":"a","method":"foo"})",
       R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found: foo"},"id":"a"})"},
      {R"({"jsonrpc":"2.0","id":"x/y","method":"ping"})", R"({"jsonrpc":"2.0","result":{},"id":"x/y"})"},
      {R"({"id":2.5,"method":"ping"})", R"({"jsonrpc":"2.0","result":{},"id":2.5})"},
      {R"({"id":-4,"method":"prompts/list"})", R"({"jsonrpc":"2.0","result":{"prompts":[]},"id":-4})"},
      {R"({"id":4,"method":"resources/list"})", R"({"jsonrpc":"2.0","result":{"resources":[]},"id":4})"},
      {R"({"id":4,"method":"resources/templates/list"})",
       R"({"jsonrpc":"2.0","result":{"resourceTemplates":[]},"id":4})"},
      {R"({"id":5,"method":"tools/list"})", R"({"jsonrpc":"2.0","result":{"tools":[]},"id":5})"},
  };
  for (const Case& c : cases) EXPECT_EQ(handle(c.line), c.reply) << c.line;
  // Deep nesting is refused, not recursed into.
  EXPECT_EQ(handle(std::string(100000, '[') + std::string(100000, ']')), parse_error);
}

TEST(McpStdio, InitializeEchoesOnlyKnownVersions) {
  // The main bundle is shared state that the server reads its version from: 1.2 and 77 come back
  // as "1.2 (77)". It is replaced again at the end of the test so that these values do not linger.
  kb::Bundle::setMain(kb::Bundle(kb::Json{{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "77"}}));
  struct Case {
    const char* params;
    const char* version;
  } cases[] = {
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2099-01-01"})", "2025-06-18"},
      {R"({"protocolVersion":20241105})", "2025-06-18"},
      {nullptr, "2025-06-18"},
  };
  for (const Case& c : cases) {
    // The object is left open here so that params can be appended before the closing brace; a null
    // params leaves the member out altogether.
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"initialize")";
    if (c.params) line += std::string(",\"params\":") + c.params;
    line += "}";
    auto reply = handle(line);
    // Asserted rather than expected, because the optional is dereferenced next.
    ASSERT_TRUE(reply);
    auto j = kb::parse_json(*reply);
    ASSERT_TRUE(j);
    const kb::Json& r = (*j)["result"];
    EXPECT_EQ(r["protocolVersion"], c.version) << line;
    EXPECT_EQ(r["capabilities"], kb::Json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(r["serverInfo"]["name"], "tavelle");
    EXPECT_EQ(r["serverInfo"]["version"], "1.2 (77)");
    // The three members checked above plus one more, so an added or lost member fails here.
    EXPECT_EQ(r.size(), 4u);
  }
  // A bundle without version keys falls back to 0 for both parts.
  kb::Bundle::setMain(kb::Bundle());
  auto j = kb::parse_json(*handle(R"({"id":1,"method":"initialize"})"));
  EXPECT_EQ((*j)["result"]["serverInfo"]["version"], "0 (0)");
}

// Reads until the end of input, which comes only when no write end of the pipe is open in any
// process; callers close their own copies first or this blocks forever.
std::string read_all(int fd) {
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  return got;
}

TEST(McpStdio, ServesLinesToTheEndOfInput) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // Input is written from a second thread while serve_lines reads on this one. Closing the write
  // end afterwards is what ends the loop in serve_lines.
  std::thread writer([&] {
    const std::string input =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"a\"}\n\n{\"jsonrpc\":\"2.0\",\"method\":\"n\"}\nbroken\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"b\"}";  // no final line feed
    ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
  });
  // The replies wait in the output pipe until serve_lines has returned; that works because three
  // short lines fit in a pipe's buffer.
  EXPECT_EQ(mcp::serve_lines(in[0], out[1], no_tools()), 0);
  writer.join();
  close(out[1]);
  const std::string got = read_all(out[0]);
  close(in[0]);
  close(out[0]);
  // Five inputs give three replies: the blank line and the notification are silent, and request 2
  // is answered although its line feed is missing.
  EXPECT_EQ(got,
            "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32601,\"message\":\"Method not found: a\"},\"id\":1}\n"
            "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}\n"
            "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32601,\"message\":\"Method not found: b\"},\"id\":2}\n");
}

// The server mode in a child process: replies alone on the reply channel,
// anything the process prints on standard error, status 0 at the end of input.
TEST(McpStdio, StrayPrintsGoToStandardError) {
  // The go pipe lets the parent decide when the child prints.
  int in[2], out[2], err[2], go[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // If the child kept its copy of this write end, its own standard input would never reach the
    // end.
    close(in[1]);
    close(out[0]);
    close(err[0]);
    // Library code printing while the server runs.
    std::thread([fd = go[0]] {
      char c;
      // Blocks until the parent has seen the first reply, so the print falls while the server is
      // known to be running.
      if (read(fd, &c, 1) == 1) {
        std::printf("stray print\n");
        // Output to something other than a terminal is buffered, and _exit does not flush it.
        std::fflush(stdout);
      }
    }).detach();
    // Leaves without running the exit handlers and buffers inherited from the test process; the
    // server's return value becomes the exit status.
    _exit(mcp::run_stdio_server());
  }
  // The parent drops the child's ends, so that read_all ends when the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(go[0]);
  const std::string ping = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
  ASSERT_EQ(write(in[1], ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
  char first[64] = {};
  ASSERT_GT(read(out[0], first, sizeof first), 0);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  // Gives the stray print time to happen between the two replies, where it would split the
  // expected text if it went to the wrong channel.
  usleep(100 * 1000);
  ASSERT_EQ(write(in[1], ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
  close(in[1]);
  const std::string rest = read_all(out[0]);
  const std::string errors = read_all(err[0]);
  int status = -1;
  waitpid(child, &status, 0);
  // The buffer was zeroed and a reply is 37 bytes of its 64, so it reads as a terminated string.
  EXPECT_EQ(std::string(first) + rest,
            "{\"jsonrpc\":\"2.0\",\"result\":{},\"id\":1}\n{\"jsonrpc\":\"2.0\",\"result\":{},\"id\":1}\n");
  EXPECT_NE(errors.find("stray print"), std::string::npos) << errors;
  EXPECT_NE(errors.find("[norvane-mcp] Tavelle MCP server (stdio) ready — "), std::string::npos) << errors;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(out[0]);
  close(err[0]);
  close(go[1]);
}

}  // namespace
