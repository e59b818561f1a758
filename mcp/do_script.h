#pragma once
// `tavelle --do-script [--file PATH] [TEXT]`: runs a script in the running
// editor's front document from a shell, the way scripting clients do on
// other systems. TEXT wins when it is not blank; else the file is read. The
// reply is printed; the exit status is 1 when it is a failure ("ERROR: ...").
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mcp/bridge.h"
#include "util/result.h"

namespace mcp {

class NorvDoScriptCommand {
 public:
  NorvDoScriptCommand(std::optional<std::string> directParameter, std::optional<std::string> file)
      : direct_(std::move(directParameter)), file_(std::move(file)) {}
  // The arguments after "--do-script".
  static NorvDoScriptCommand fromArguments(const std::vector<std::string>& args);

  // The script: the direct parameter as given when it is not blank, else the
  // named file's text (a leading "~/" is the home folder); the error message
  // otherwise.
  kb::Result<std::string> scriptText() const;

  // The reply text: the editor's answer, or "ERROR: " and why there is none.
  std::string perform(const std::function<NorvMCPBridgeAnswer(const std::string&)>& send) const;

 private:
  std::optional<std::string> direct_;
  std::optional<std::string> file_;
};

// The command-line entry: prints the reply, returns the exit status.
int mcpDoScriptMain(const std::vector<std::string>& args);

}  // namespace mcp
