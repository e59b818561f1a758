/*
 * Turns the callback's verdict on each target into edits, counts and a selection list. The
 * callback may edit through the open transaction itself or hand back a node for the loop to
 * insert. Whether anything changed then decides between rollback and commit.
 */
#include "scene/core/rewrite_each.h"

#include <utility>

#include "scene/core/scene.h"
#include "scene/core/transaction.h"

namespace svgscene {

RewriteStep RewriteStep::replaced_by(std::uint64_t fresh) {
  RewriteStep step = of(Kind::replaced_by, true, false);
  step.fresh = fresh;
  return step;
}

RewriteStep RewriteStep::replace_at(std::uint64_t parent, std::size_t index, Node node) {
  RewriteStep step = of(Kind::replace_at, true, false);
  step.parent = parent;
  step.index = index;
  step.replacement = std::move(node);
  return step;
}

CommandResult rewrite_each_node(Scene& scene, std::string label, const std::vector<std::uint64_t>& targets,
                                const RewriteFn& rewrite) {
  CommandResult result;
  result.label = label;
  Transaction tx(scene, std::move(label));
  for (std::uint64_t nid : targets) {
    // Looked up afresh for each target, since rewriting an earlier one may have moved or removed
    // this node.
    const Node* element = scene.findNode(nid);
    if (element != nullptr && !element->is_element()) element = nullptr;
    RewriteStep step = rewrite(nid, element, tx);
    switch (step.kind) {
      case RewriteStep::Kind::unchanged:
        if (step.count_skipped) ++result.skipped;
        if (step.selected) result.nids.push_back(nid);
        break;
      case RewriteStep::Kind::edited:
        ++result.changed;
        result.nids.push_back(nid);
        break;
      case RewriteStep::Kind::replaced_by:
        ++result.changed;
        result.nids.push_back(step.fresh);
        break;
      case RewriteStep::Kind::replace_at: {
        const std::uint64_t fresh = tx.insertNode(step.parent, step.index, std::move(*step.replacement));
        if (fresh == 0) break;  // no place for it: the target stays as it is
        // Inserting first pushes a target at index 2 to 3; removal goes by id, so the shift does
        // no harm.
        tx.removeNode(nid);
        ++result.changed;
        result.nids.push_back(fresh);
        break;
      }
    }
  }
  if (result.changed == 0) {
    tx.rollback();
    // Targets kept selected without a change may be listed here; the skipped count stays for the
    // caller.
    result.nids.clear();
    return result;
  }
  tx.setSelection(result.nids);
  tx.commit();
  result.ok = true;
  return result;
}

}  // namespace svgscene
