/*
 * Runs one script from the command line: fromArguments() sorts the arguments, scriptText() picks
 * the script, and perform() sends it through the given function and folds each kind of failure
 * into an "ERROR: " text. mcpDoScriptMain() supplies mcpBridgeSend() and derives the exit status
 * from that prefix alone.
 */
#include "mcp/do_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "mcp/mcp_text.h"
#include "util/file_io.h"
#include "util/string_ext.h"

namespace mcp {

// The last --file and the first other argument win: "--file a x y" gives file "a" and text "x",
// and "y" is ignored. A final "--file" with no path after it is taken as text.
NorvDoScriptCommand NorvDoScriptCommand::fromArguments(const std::vector<std::string>& args) {
  std::optional<std::string> direct;
  std::optional<std::string> file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--file" && i + 1 < args.size()) {
      file = args[++i];
    } else if (!direct) {
      direct = args[i];
    }
  }
  return NorvDoScriptCommand(std::move(direct), std::move(file));
}

kb::Result<std::string> NorvDoScriptCommand::scriptText() const {
  if (direct_ && !mcpTrim(*direct_).empty()) return *direct_;
  if (file_ && !file_->empty()) {
    std::string path = *file_;
    // Only the user's own home is expanded; "~name/x" is left as it stands, as is "~/" when HOME
    // is unset or empty.
    if (path == "~" || path.rfind("~/", 0) == 0)
      if (const char* home = std::getenv("HOME"); home && *home) path = std::string(home) + path.substr(1);
    auto text = kb::read_file(path);
    if (!text) return kb::make_error("could not read file '" + path + "': " + text.error().message);
    if (!kb::is_valid_utf8(*text))
      return kb::make_error("could not read file '" + path + "': the file is not UTF-8 text.");
    return std::move(text).value();
  }
  return kb::make_error("no script text and no 'file' path given.");
}

std::string NorvDoScriptCommand::perform(const std::function<NorvMCPBridgeAnswer(const std::string&)>& send) const {
  auto text = scriptText();
  if (!text) return "ERROR: " + text.error().message;
  NorvMCPBridgeAnswer answer = send(*text);
  if (auto* error = std::get_if<NorvMCPBridgeError>(&answer)) return "ERROR: " + error->message();
  return std::get<std::string>(answer);
}

int mcpDoScriptMain(const std::vector<std::string>& args) {
  const std::string reply =
      NorvDoScriptCommand::fromArguments(args).perform([](const std::string& s) { return mcpBridgeSend(s); });
  // Written by length, so a zero byte in the reply does not cut it short.
  std::fwrite(reply.data(), 1, reply.size(), stdout);
  if (reply.empty() || reply.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  return reply.rfind("ERROR: ", 0) == 0 ? 1 : 0;
}

}  // namespace mcp
