#pragma once
// The one rule for script names, and the title a script file is shown by.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace scripting {

// The name a user or a model proposed, cleaned: trimmed, a ".jsx" or ".js"
// ending (any letter case) dropped, trimmed of blanks again. None unless
// what is left is 1 to 64 ASCII letters, digits, spaces, "_" and "-", so a
// name is always a safe file name of the Scripts folder.
std::optional<std::string> normalizedScriptName(std::string_view proposed);

// "01_draw-grid.jsx" is shown as "Draw Grid": the file name without its
// extension, a leading number with "-" or "_" dropped, "-" and "_" as
// spaces, each word capitalised.
std::string script_display_title(const std::filesystem::path& file);

// ASCII letters in lower case, every other byte as it is: script names,
// extensions and header words are compared this way.
std::string asciiLowercased(std::string_view text);

}  // namespace scripting
