#pragma once
// The external-control switch ("Allow external control (MCP / AppleScript)"),
// read the same way by the editor and by the MCP server process, which
// share the settings file.
#include <string_view>

#include "util/defaults.h"

namespace mcp {

inline constexpr std::string_view kExternalControlKey = "NorvMCPExternalControl";

// On when the key is absent; otherwise the stored value read as a bool.
bool externalControlEnabled(const kb::Defaults& defaults);
// The shared settings.
bool externalControlEnabled();

}  // namespace mcp
