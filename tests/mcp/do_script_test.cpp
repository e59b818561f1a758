/*
 * Covers the command that sends one script to the editor. The script comes either from direct text
 * or from a file, scriptText settles which, and perform passes the result to a send function and
 * turns the answer into one reply string. The tests supply lambdas as the send function, so no
 * bridge or editor is needed.
 */
#include "mcp/do_script.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_support.h"

namespace {

using mcp::NorvDoScriptCommand;

// Direct text wins unless it is blank, and only then is the file read. Text that is used keeps its
// surrounding newlines, and an empty file is a valid, empty script rather than an error.
TEST(McpDoScript, ScriptTextRules) {
  tavelle::test::TempDir tmp;
  tavelle::test::write_bytes(tmp / "s.jsx", "from file");
  tavelle::test::write_bytes(tmp / "empty.jsx", "");
  const std::string file = (tmp / "s.jsx").string();
  struct Case {
    std::optional<std::string> direct;
    std::optional<std::string> file;
    std::string want;  // "!" + message for a failure
  } cases[] = {
      {std::string("  \n "), file, "from file"},
      {std::string("direct"), file, "direct"},
      {std::string("\n\nkeep()\n\n"), std::nullopt, "\n\nkeep()\n\n"},
      {std::nullopt, (tmp / "empty.jsx").string(), ""},  // the runner answers "empty script."
      {std::nullopt, std::nullopt, "!no script text and no 'file' path given."},
      {std::string(" "), std::string(""), "!no script text and no 'file' path given."},
  };
  for (const Case& c : cases) {
    auto got = NorvDoScriptCommand(c.direct, c.file).scriptText();
    if (c.want.rfind("!", 0) == 0) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, c.want.substr(1));
    } else {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, c.want);
    }
  }
  auto missing = NorvDoScriptCommand(std::nullopt, (tmp / "gone.jsx").string()).scriptText();
  ASSERT_FALSE(missing);
  // Only the start of the message is compared, because the reason after the colon comes from the
  // system.
  EXPECT_EQ(missing.error().message.rfind("could not read file '" + (tmp / "gone.jsx").string() + "': ", 0), 0u);
}

TEST(McpDoScript, TildeIsTheHomeFolder) {
  tavelle::test::TempDir home;
  tavelle::test::write_bytes(home / "t.jsx", "home script");
  const char* old = std::getenv("HOME");
  // Copied at once, since the pointer from getenv may no longer be valid after setenv.
  const std::string saved = old ? old : "";
  setenv("HOME", home.path().c_str(), 1);
  auto got = NorvDoScriptCommand(std::nullopt, std::string("~/t.jsx")).scriptText();
  // HOME is put back before the assertions, because a failing ASSERT leaves the test early and
  // would pass the changed value on to later tests.
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "home script");
}

TEST(McpDoScript, ArgumentsAndReplies) {
  std::vector<std::string> sent;
  auto send_ok = [&](const std::string& s) -> mcp::NorvMCPBridgeAnswer {
    sent.push_back(s);
    return std::string("OK");
  };
  // The file does not exist, but direct text is given, so the path is never read and causes no
  // error.
  EXPECT_EQ(NorvDoScriptCommand::fromArguments({"--file", "/no/such", "run()"}).perform(send_ok), "OK");
  EXPECT_EQ(sent, std::vector<std::string>{"run()"});
  EXPECT_EQ(NorvDoScriptCommand::fromArguments({}).perform(send_ok),
            "ERROR: no script text and no 'file' path given.");
  // Still one entry: a command without a script is answered locally and never reaches send.
  EXPECT_EQ(sent.size(), 1u);
  auto down = [](const std::string&) -> mcp::NorvMCPBridgeAnswer { return mcp::NorvMCPBridgeError::notRunning(); };
  EXPECT_EQ(NorvDoScriptCommand::fromArguments({"1"}).perform(down).rfind("ERROR: Tavelle is not running.", 0), 0u);
}

}  // namespace
