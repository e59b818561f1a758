#pragma once
// The configuration texts that register `tavelle --mcp-stdio` with an AI
// client, shown by the settings window's MCP pane for the user to copy.
#include <optional>
#include <string>
#include <string_view>

namespace mcp {

enum class NorvMCPClientKind { codex, claude, vscode, antigravity };

inline constexpr NorvMCPClientKind kAllMCPClientKinds[] = {NorvMCPClientKind::codex, NorvMCPClientKind::claude,
                                                           NorvMCPClientKind::vscode, NorvMCPClientKind::antigravity};

std::string_view raw_value(NorvMCPClientKind kind);
// The kind whose raw value is exactly raw ("Claude" is none).
std::optional<NorvMCPClientKind> mcpClientKindFromRaw(std::string_view raw);

// The path of the running executable; argv0 when it cannot be found, else
// "Tavelle".
std::string mcpServerCommandPath(std::string_view argv0 = {});
// A string body both TOML and JSON read back as text: quote, backslash, tab
// and line feed escaped by letter, every other control character as \u00XX.
std::string mcpConfigEscape(std::string_view text);
std::string mcpConfigSnippet(NorvMCPClientKind kind, std::string_view commandPath);

}  // namespace mcp
