#pragma once
// One script of the library, the library's order, and the text a finished
// run leaves in the output pane.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/editor_engine.h"

namespace scripting {

struct NorvScript {
  std::filesystem::path url;  // the script file
  bool builtin = false;       // a demo that ships with the program: read-only

  bool operator==(const NorvScript&) const = default;
};

// By file name (extension included) the way file managers order them:
// letter case ignored, digit runs by their value ("Script 9" before
// "Script 10"). Stable, so of two equal names the one listed first (the
// demo) stays first.
void sortScriptsByFileName(std::vector<NorvScript>& scripts);

inline constexpr const char* kScriptDoneText = "\u2713 Done.";
inline constexpr const char* kScriptFailedText = "\u274c The script reported a failure.";

// What the run printed, then "❌ " and its error, or "✓ Done." when it
// succeeded. A run that failed without an error or output says so rather
// than showing "✓ Done.".
std::string scriptRunOutputText(const engine::NorvScriptResult& result);

}  // namespace scripting
