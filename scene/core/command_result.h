#pragma once
// What an editing command on the scene tells its caller: whether it made an
// undo step, how many targets it changed or passed over, the nodes it made or
// left selected, the undo label it used and, when it refused to run, why.
// Callers must look at it: a command that did nothing is not a success.
// A command with more to tell derives its own result from this one and adds
// only its own fields.
#include <cstdint>
#include <string>
#include <vector>

namespace svgscene {

struct [[nodiscard]] CommandResult {
  bool ok = false;                  // an undo step was committed
  std::int32_t changed = 0;         // targets rewritten or replaced
  std::int32_t skipped = 0;         // targets the command could not change
  std::vector<std::uint64_t> nids;  // the nodes made or selected, as the command says; empty unless ok
  std::string label;                // the undo label of the step, where the command chooses it
  std::string error;                // why the command refused to run; empty for the outcomes above
};

}  // namespace svgscene
