#pragma once
// The frame of the commands that rewrite each selected element: one labelled
// transaction; each target rewritten in place or replaced by a new node at
// its place; nothing kept when no target changed; otherwise the changed (and
// the kept) targets selected and the step committed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"

namespace svgscene {

class Scene;
class Transaction;

// What the rewrite did with one target.
struct RewriteStep {
  enum class Kind { unchanged, edited, replaced_by, replace_at };
  Kind kind = Kind::unchanged;
  bool selected = false;       // an unchanged target stays in the selection
  bool count_skipped = false;  // an unchanged target counts as skipped
  std::uint64_t fresh = 0;     // replaced_by: the node that took its place
  std::uint64_t parent = 0;    // replace_at: where the replacement goes
  std::size_t index = 0;
  std::optional<Node> replacement;

  // Passed over and counted as skipped; left out of the selection.
  static RewriteStep skip() { return of(Kind::unchanged, false, true); }
  // Passed over and counted as skipped; stays selected.
  static RewriteStep skip_selected() { return of(Kind::unchanged, true, true); }
  // Neither changed nor counted; `selected` says whether it stays selected.
  static RewriteStep leave(bool selected) { return of(Kind::unchanged, selected, false); }
  // Rewritten in place through the transaction; stays selected.
  static RewriteStep edited() { return of(Kind::edited, true, false); }
  // Already replaced through the transaction by the node `fresh`.
  static RewriteStep replaced_by(std::uint64_t fresh);
  // To be replaced by `node`, inserted as child `index` of `parent` (the
  // target's own place), the target removed. When the replacement cannot be
  // inserted the target stays, unchanged and unselected.
  static RewriteStep replace_at(std::uint64_t parent, std::size_t index, Node node);

 private:
  static RewriteStep of(Kind kind, bool selected, bool count_skipped) {
    RewriteStep step;
    step.kind = kind;
    step.selected = selected;
    step.count_skipped = count_skipped;
    return step;
  }
};

// Called once per target in the given order with the element (null when the
// id is gone or names no element) and the open transaction.
using RewriteFn = std::function<RewriteStep(std::uint64_t nid, const Node* element, Transaction& tx)>;

// Runs `rewrite` over `targets` in one transaction labelled `label`. When no
// target changed the transaction is rolled back and the result is not ok;
// otherwise the selection (changed targets, their replacements and the kept
// ones, in target order) is set and the step committed.
CommandResult rewrite_each_node(Scene& scene, std::string label, const std::vector<std::uint64_t>& targets,
                                const RewriteFn& rewrite);

}  // namespace svgscene
