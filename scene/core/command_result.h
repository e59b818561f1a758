#pragma once
// What an editing command on the scene tells its caller: whether it made an
// undo step, how many targets it changed or passed over, the selection it
// left, and, when it refused to run, why. Callers must look at it: a command
// that did nothing is not a success.
#include <cstdint>
#include <string>
#include <vector>

namespace svgscene {

struct [[nodiscard]] CommandResult {
  bool ok = false;                  // an undo step was committed
  std::int32_t changed = 0;         // targets rewritten or replaced
  std::int32_t skipped = 0;         // targets the command could not change
  std::vector<std::uint64_t> nids;  // the selection after the command; empty unless ok
  std::string error;                // why the command refused to run; empty for the outcomes above
};

}  // namespace svgscene
