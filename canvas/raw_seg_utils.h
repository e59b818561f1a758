#pragma once
// Small helpers shared by the path tools and text styling: setting the end
// point of a raw path segment and looking a key up in a character-style map.
#include <map>
#include <string>
#include <vector>

namespace canvas {

// One path-data command as written: its letter (lower case for relative
// commands) and its numbers in path-data order.
struct RawSeg {
  char cmd = 'M';
  std::vector<double> v;
  friend bool operator==(const RawSeg&, const RawSeg&) = default;
};

// Sets the segment's end point (in the segment's own convention: relative
// values for a relative command) and returns its command in upper case.
// Control points never move; a segment with too few numbers is unchanged.
char norv_seg_set_end(RawSeg& seg, double x, double y);

// The stored value of `key`, or null when the key is absent or its value empty.
const std::string* norv_style_value(const std::map<std::string, std::string>& styles, const std::string& key);

}  // namespace canvas
