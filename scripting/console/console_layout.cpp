/*
 * Works out the size and position of script consoles and the wording of the close prompt. A size
 * is written by consoleSizeText and read back by consoleContentSize, a small parser whose helpers
 * move one shared cursor and which returns the default as soon as a piece doesn't match.
 */
#include "scripting/console/console_layout.h"

#include <algorithm>
#include <charconv>

namespace scripting {

namespace {

std::string consoleNumberText(double v) {
  char buf[64];
  // to_chars writes no terminating zero, so the string's end comes from res.ptr. It picks the
  // shortest form that reads back to the same value.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

void skipConsoleBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

bool readConsoleNumber(std::string_view s, std::size_t& i, double& out) {
  skipConsoleBlanks(s, i);
  // from_chars accepts neither leading blanks nor a plus sign, so both are skipped beforehand.
  if (i < s.size() && s[i] == '+') ++i;
  auto res = std::from_chars(s.data() + i, s.data() + s.size(), out);
  if (res.ec != std::errc()) return false;
  i = static_cast<std::size_t>(res.ptr - s.data());
  return true;
}

bool expectConsoleChar(std::string_view s, std::size_t& i, char c) {
  skipConsoleBlanks(s, i);
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

}  // namespace

std::string consoleSizeText(NorvConsoleSize size) {
  std::string text = "{";
  text.append(consoleNumberText(size.width)).append(", ").append(consoleNumberText(size.height)).push_back('}');
  return text;
}

NorvConsoleSize consoleContentSize(const std::optional<std::string>& saved) {
  if (!saved) return kScriptConsoleDefaultSize;
  const std::string_view s = *saved;
  std::size_t i = 0;
  NorvConsoleSize size;
  if (!expectConsoleChar(s, i, '{') || !readConsoleNumber(s, i, size.width) || !expectConsoleChar(s, i, ',') ||
      !readConsoleNumber(s, i, size.height) || !expectConsoleChar(s, i, '}'))
    return kScriptConsoleDefaultSize;
  skipConsoleBlanks(s, i);
  // Text after the closing brace makes the whole setting invalid.
  if (i != s.size()) return kScriptConsoleDefaultSize;
  // NaN fails both tests too.
  if (!(size.width > 300) || !(size.height > 260)) return kScriptConsoleDefaultSize;
  return size;
}

std::optional<NorvConsolePoint> consolePlacement(const std::optional<NorvConsoleRect>& visibleArea,
                                                 NorvConsoleSize windowSize, std::int64_t index) {
  if (!visibleArea) return std::nullopt;
  const NorvConsoleRect& v = *visibleArea;
  // The second modulo keeps negative indexes within 0 to 7: -1 gives 7.
  const std::int64_t step = ((index % 8) + 8) % 8;
  const double d = static_cast<double>(step) * 26;
  // For a 1440 by 900 area at the origin and a 620 by 520 window, index 1 gives x = 720 - 310 + 26
  // = 436 and y = 40 + 26 = 66.
  double x = v.x + v.width / 2 - windowSize.width / 2 + d;
  x = std::min(x, v.x + v.width - windowSize.width - 8);
  double y = v.y + 40 + d;
  y = std::min(y, v.y + v.height - windowSize.height - 8);
  return NorvConsolePoint{x, y};
}

NorvConsoleClosePrompt consoleClosePrompt(std::string_view fileName, bool builtin) {
  NorvConsoleClosePrompt p;
  p.message = "Save the changes to \xE2\x80\x9C" + std::string(fileName) + "\xE2\x80\x9D?";
  p.informative = "Your edits will be lost if you don't save them.";
  p.buttons = {builtin ? "Save a Copy" : "Save", "Don't Save", "Cancel"};
  return p;
}

}  // namespace scripting
