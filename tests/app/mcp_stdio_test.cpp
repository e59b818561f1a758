/*
 * Exercises the line-based JSON-RPC server at two levels. The first test gives single lines to
 * reply_for_line and checks the error code, the echoed id or the absence of a reply. The second
 * runs serve_lines over real pipes until its input ends, then counts the replies it wrote.
 */
#include "mcp/stdio_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "util/json_io.h"

namespace {

kb::Json reply(std::string_view line) {
  auto r = mcp::reply_for_line(line);
  // No reply becomes a null value here, so the checks for silence call reply_for_line directly.
  if (!r) return kb::Json();
  auto j = kb::parse_json(*r);
  EXPECT_TRUE(j.ok()) << *r;
  return j ? *j : kb::Json();
}

TEST(McpStdio, RepliesByKindOfLine) {
  kb::Json r = reply(R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
  EXPECT_EQ(r["id"], 7);
  // In JSON-RPC, -32601 is an unknown method, -32700 text that does not parse and -32600 JSON that
  // is not a valid request.
  EXPECT_EQ(r["error"]["code"], -32601);
  EXPECT_EQ(reply(R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{}})")["id"], "a");
  EXPECT_EQ(reply("{not json")["error"]["code"], -32700);
  EXPECT_TRUE(reply("{not json")["id"].is_null());
  EXPECT_EQ(reply("[1,2]")["error"]["code"], -32600);
  EXPECT_EQ(reply(R"({"id":1,"method":5})")["error"]["code"], -32600);
  EXPECT_EQ(reply(R"({"id":{"x":1},"method":"m"})")["error"]["code"], -32600);
  EXPECT_FALSE(mcp::reply_for_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  EXPECT_FALSE(mcp::reply_for_line(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
  EXPECT_FALSE(mcp::reply_for_line("   \r"));
  // Deep nesting is refused, not recursed into.
  EXPECT_EQ(reply(std::string(100000, '[') + std::string(100000, ']'))["error"]["code"], -32700);
}

TEST(McpStdio, ServesLinesToTheEndOfInput) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  std::thread writer([&] {
    const std::string input =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"a\"}\n\n{\"jsonrpc\":\"2.0\",\"method\":\"n\"}\nbroken\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"b\"}";  // no final line feed
    ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Closing the write end is what gives serve_lines its end of input.
    close(in[1]);
  });
  EXPECT_EQ(mcp::serve_lines(in[0], out[1]), 0);
  writer.join();
  // The read loop below ends only when no write end is open.
  close(out[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(in[0]);
  close(out[0]);
  // Three lines are answered: id 1, the broken one and the unterminated id 2. The blank line and
  // the notification get nothing.
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 3) << got;
  EXPECT_NE(got.find("\"id\":1"), std::string::npos);
  EXPECT_NE(got.find("-32700"), std::string::npos);
  EXPECT_NE(got.find("\"id\":2"), std::string::npos);
}

}  // namespace
