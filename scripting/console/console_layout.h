#pragma once
// Where script consoles open, how big, and what closing one with unsaved
// edits asks. Screen coordinates have y growing downwards (top-left origin).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scripting {

struct NorvConsoleSize {
  double width = 0;
  double height = 0;
  bool operator==(const NorvConsoleSize&) const = default;
};

struct NorvConsoleRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct NorvConsolePoint {
  double x = 0, y = 0;
  bool operator==(const NorvConsolePoint&) const = default;
};

// The setting that remembers the last console's size, as "{width, height}".
inline constexpr const char* kScriptConsoleSizeKey = "norv_script_console_size";
inline constexpr NorvConsoleSize kScriptConsoleDefaultSize{620, 520};
inline constexpr NorvConsoleSize kScriptConsoleMinimumSize{460, 360};

// "{620, 520}".
std::string consoleSizeText(NorvConsoleSize size);
// The size stored under the setting when it reads as "{w, h}" with w above
// 300 and h above 260; otherwise 620 x 520.
NorvConsoleSize consoleContentSize(const std::optional<std::string>& saved);

// The top-left corner of the console made `index`-th since launch, in the
// screen's visible area: centred across, 40 points under the top, each one
// 26 points further right and down, the ninth back where the first was;
// kept 8 points from the right and bottom edges. None without a screen
// (the window is then centred).
std::optional<NorvConsolePoint> consolePlacement(const std::optional<NorvConsoleRect>& visibleArea,
                                                 NorvConsoleSize windowSize, std::int64_t index);

// The question asked before a console with unsaved edits closes.
struct NorvConsoleClosePrompt {
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;  // save, don't save, cancel
};
NorvConsoleClosePrompt consoleClosePrompt(std::string_view fileName, bool builtin);

}  // namespace scripting
