/*
 * Builds the text a user pastes into a client's configuration. The path from
 * mcpServerCommandPath() goes to mcpConfigSnippet(), which escapes it and sets it into a fixed
 * TOML or JSON frame chosen by kind. Kinds and their raw names are converted both ways through one
 * table.
 */
#include "mcp/config_snippet.h"

#include <filesystem>
#include <system_error>

namespace mcp {

namespace {

struct KindName {
  NorvMCPClientKind kind;
  std::string_view raw;
};
// A kind without a row here has an empty raw value and cannot be found by name.
constexpr KindName kKindNames[] = {{NorvMCPClientKind::codex, "codex"},
                                   {NorvMCPClientKind::claude, "claude"},
                                   {NorvMCPClientKind::vscode, "vscode"},
                                   {NorvMCPClientKind::antigravity, "antigravity"}};

}  // namespace

std::string_view raw_value(NorvMCPClientKind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.raw;
  return {};
}

std::optional<NorvMCPClientKind> mcpClientKindFromRaw(std::string_view raw) {
  for (const KindName& k : kKindNames)
    if (k.raw == raw) return k.kind;
  return std::nullopt;
}

std::string mcpServerCommandPath(std::string_view argv0) {
  std::error_code ec;
  // The link gives the full path even when the program was started by a bare name; the error_code
  // form reports failure without throwing.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) return exe.string();
  if (!argv0.empty()) return std::string(argv0);
  return "Tavelle";
}

std::string mcpConfigEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the < 0x20 test and
    // be escaped by mistake.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        // A raw carriage return or other control character ends a TOML basic
        // string and is not allowed in a JSON one.
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

std::string mcpConfigSnippet(NorvMCPClientKind kind, std::string_view commandPath) {
  // Pass the path unescaped; escaping it twice would double its backslashes.
  const std::string p = mcpConfigEscape(commandPath);
  switch (kind) {
    case NorvMCPClientKind::codex:
      return "[mcp_servers.tavelle]\ncommand = \"" + p + "\"\nargs = [\"--mcp-stdio\"]";
    case NorvMCPClientKind::vscode:
      return "{\n  \"servers\": {\n    \"tavelle\": {\n      \"type\": \"stdio\",\n      \"command\": \"" + p +
             "\",\n      \"args\": [\"--mcp-stdio\"]\n    }\n  }\n}";
    // Both share the "mcpServers" form returned after the switch.
    case NorvMCPClientKind::claude:
    case NorvMCPClientKind::antigravity:
      break;
  }
  return "{\n  \"mcpServers\": {\n    \"tavelle\": {\n      \"command\": \"" + p +
         "\",\n      \"args\": [\"--mcp-stdio\"]\n    }\n  }\n}";
}

}  // namespace mcp
