/*
 * Checks the configuration text offered to each kind of MCP client. Raw names must map back to
 * their kind exactly, the snippets are compared character by character, and the escaping is then
 * proved by letting Python's TOML and JSON parsers read awkward paths back. The exact comparisons
 * catch layout changes, while the round trip catches text that looks right but parses differently.
 */
#include "mcp/config_snippet.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/test_support.h"

namespace {

using mcp::NorvMCPClientKind;

TEST(McpSnippets, KindsByExactRawValue) {
  for (NorvMCPClientKind k : mcp::kAllMCPClientKinds) EXPECT_EQ(mcp::mcpClientKindFromRaw(mcp::raw_value(k)), k);
  EXPECT_EQ(mcp::mcpClientKindFromRaw("vscode"), NorvMCPClientKind::vscode);
  // Matching allows no other case, no empty name and no trailing space.
  for (const char* none : {"Claude", "", "claude "}) EXPECT_FALSE(mcp::mcpClientKindFromRaw(none)) << none;
}

TEST(McpSnippets, ExactTexts) {
  EXPECT_EQ(mcp::mcpConfigSnippet(NorvMCPClientKind::codex, "/opt/t"),
            "[mcp_servers.tavelle]\ncommand = \"/opt/t\"\nargs = [\"--mcp-stdio\"]");
  EXPECT_EQ(mcp::mcpConfigSnippet(NorvMCPClientKind::vscode, "/opt/t"),
            "{\n  \"servers\": {\n    \"tavelle\": {\n      \"type\": \"stdio\",\n      \"command\": \"/opt/t\",\n"
            "      \"args\": [\"--mcp-stdio\"]\n    }\n  }\n}");
  EXPECT_EQ(mcp::mcpConfigSnippet(NorvMCPClientKind::claude, "/opt/t"),
            "{\n  \"mcpServers\": {\n    \"tavelle\": {\n      \"command\": \"/opt/t\",\n"
            "      \"args\": [\"--mcp-stdio\"]\n    }\n  }\n}");
  // The quote in the path makes this comparison cover the escaping as well as the shared layout.
  EXPECT_EQ(mcp::mcpConfigSnippet(NorvMCPClientKind::antigravity, "/a\"b"),
            mcp::mcpConfigSnippet(NorvMCPClientKind::claude, "/a\"b"));
  EXPECT_EQ(mcp::mcpConfigEscape("a\"b\\c\td\ne\rf\x7Fg\x01h\xC3\xA9"),
            "a\\\"b\\\\c\\td\\ne\\u000Df\\u007Fg\\u0001h\xC3\xA9");
}

// Both readers the clients use get the path back exactly.
TEST(McpSnippets, AwkwardPathsParseBackInTomlAndJson) {
  // tomllib is part of Python's standard library only from 3.11 on, so an older interpreter skips
  // the test instead of failing it.
  if (std::system("python3 -c 'import tomllib' 2>/dev/null") != 0) GTEST_SKIP() << "python3 with tomllib is missing";
  tavelle::test::TempDir tmp;
  const std::string path = "/x/\"quoted\"/back\\slash/cr\rtab\tlf\ndel\x7F/\xC3\xA9\x01";
  tavelle::test::write_bytes(tmp / "toml", mcp::mcpConfigSnippet(NorvMCPClientKind::codex, path));
  tavelle::test::write_bytes(tmp / "claude", mcp::mcpConfigSnippet(NorvMCPClientKind::claude, path));
  tavelle::test::write_bytes(tmp / "vscode", mcp::mcpConfigSnippet(NorvMCPClientKind::vscode, path));
  // The expected path travels as raw bytes in a file, so neither the shell nor the script's own
  // quoting can alter it.
  tavelle::test::write_bytes(tmp / "want", path);
  const std::string script =
      "import json,sys,tomllib\n"
      "d=sys.argv[1]\n"
      "want=open(d+'/want','rb').read().decode()\n"
      "t=tomllib.load(open(d+'/toml','rb'))['mcp_servers']['tavelle']\n"
      "c=json.load(open(d+'/claude','rb'))['mcpServers']['tavelle']\n"
      "v=json.load(open(d+'/vscode','rb'))['servers']['tavelle']\n"
      "ok=t['command']==want and c['command']==want and v['command']==want and v['type']=='stdio'\n"
      "ok=ok and t['args']==c['args']==v['args']==['--mcp-stdio']\n"
      "sys.exit(0 if ok else 1)\n";
  tavelle::test::write_bytes(tmp / "check.py", script);
  const std::string cmd = "python3 '" + (tmp / "check.py").string() + "' '" + tmp.path().string() + "'";
  // The script exits with 0 only if all three files give back the path and the same argument list.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
