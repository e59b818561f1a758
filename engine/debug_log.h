#pragma once
// The tagged debug log of the edit engine and the document manager: one
// line per event ("[commit] Move step=3 sel=1"), a line repeated within one
// second dropped. Lines go to the logger at debug level and to a bounded
// in-process list that tests and the debug palette read.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

void norv_debug_log(std::string_view tag, std::string_view message);

struct DebugLine {
  std::string tag;
  std::string message;
};
std::vector<DebugLine> recentDebugLines();
void clearDebugLines();

}  // namespace engine
