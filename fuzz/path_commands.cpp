// Path command lists: whatever reads must write back into text that reads to
// the same commands and numbers (format_number is exact), and the shift and
// scale rewrites must produce readable text or nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/path/path_commands.h"

// Parses the text, writes the commands out, parses that again and compares both lists command by
// command. Text that fails to parse takes a short path that expects empty results. Text that
// parses must also survive a move and a scale.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const svgscene::PathCommandList list = svgscene::parse_path_commands(text);
  if (!list.ok) {
    if (!list.commands.empty()) __builtin_trap();
    if (!svgscene::translate_path_d(text, 1, 1).empty()) __builtin_trap();
    return 0;
  }
  const std::string written = svgscene::write_path_commands(list.commands);
  const svgscene::PathCommandList back = svgscene::parse_path_commands(written);
  // Equal counts are checked first because the loop indexes both lists with one counter.
  if (!back.ok || back.commands.size() != list.commands.size()) __builtin_trap();
  for (std::size_t i = 0; i < list.commands.size(); ++i) {
    const auto& a = list.commands[i];
    const auto& b = back.commands[i];
    if (a.command != b.command || a.coords.size() != b.coords.size()) __builtin_trap();
    const bool arc = a.command == svgscene::kPathArcAbs || a.command == svgscene::kPathArcRel;
    for (std::size_t k = 0; k < a.coords.size(); ++k) {
      // Coordinates 3 and 4 of an arc are its flags, which count only as zero or not, so a 5
      // written back as 1 still matches.
      if (arc && (k == 3 || k == 4)) {
        if ((a.coords[k] != 0) != (b.coords[k] != 0)) __builtin_trap();
      } else if (a.coords[k] != b.coords[k] && !(a.coords[k] == 0 && b.coords[k] == 0)) {
        __builtin_trap();
      }
    }
  }
  const std::string moved = svgscene::translate_path_d(text, 3.5, -2);
  // Empty is how a rewrite refuses, which is not allowed once the text has parsed.
  if (moved.empty() || !svgscene::parse_path_commands(moved).ok) __builtin_trap();
  const std::string scaled = svgscene::scale_path_d(text, svgscene::Mat3{-2, 0, 0, 0.5, 1, 1});
  if (scaled.empty() || !svgscene::parse_path_commands(scaled).ok) __builtin_trap();
  return 0;
}
