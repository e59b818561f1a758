/*
 * Overwrites a path segment's end point at the place its letter keeps it, and looks up style
 * values that are present and not empty.
 */
#include "canvas/raw_seg_utils.h"

#include <cctype>

namespace canvas {

char norv_seg_set_end(RawSeg& seg, double x, double y) {
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(seg.cmd)));
  // Writes the pair at ix only if the segment holds at least need numbers. For C that is index 4
  // of 6, so the control points at 0 to 3 stay.
  auto set2 = [&](std::size_t ix, std::size_t need) {
    if (seg.v.size() < need) return;
    seg.v[ix] = x;
    seg.v[ix + 1] = y;
  };
  switch (up) {
    case 'M':
    case 'L':
    case 'T': set2(0, 2); break;
    case 'Q':
    case 'S': set2(2, 4); break;
    case 'C': set2(4, 6); break;
    case 'A': set2(5, 7); break;
    case 'H':
      if (!seg.v.empty()) seg.v[0] = x;
      break;
    case 'V':
      if (!seg.v.empty()) seg.v[0] = y;
      break;
    default: break;
  }
  return up;
}

const std::string* norv_style_value(const std::map<std::string, std::string>& styles, const std::string& key) {
  auto it = styles.find(key);
  if (it == styles.end() || it->second.empty()) return nullptr;
  return &it->second;
}

}  // namespace canvas
