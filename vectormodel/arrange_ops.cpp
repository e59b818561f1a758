// Arrange commands of the master model: Bring to Front, Send to Back, one
// step up or down, several steps, and Distribute. An area text and its frame
// always travel together; each command is one labelled undo step, and the
// flag says whether that step was added.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "scene/structure/align.h"
#include "scene/structure/stacking.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// Distribution codes and the values the distribute command takes.
struct DistributeCode {
  std::string_view code;
  int value;
};
constexpr std::array<DistributeCode, 8> kDistributeCodes = {{{"hl", 0},
                                                             {"hc", 1},
                                                             {"hr", 2},
                                                             {"vt", 3},
                                                             {"vm", 4},
                                                             {"vb", 5},
                                                             {"hg", svgscene::distribute_h_gap},
                                                             {"vg", svgscene::distribute_v_gap}}};

std::int32_t clamp_steps(std::int64_t steps) {
  // Steps stop at the first one that moves nothing, so a huge count is as
  // good as the largest the command takes.
  return steps > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                          : static_cast<std::int32_t>(steps);
}

}  // namespace

bool NorvSkiaModel::masterZOrder(const Keys& keys, const std::optional<std::string>& op) {
  if (!op || (*op != "top" && *op != "bottom" && *op != "up" && *op != "down")) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    NodeIds list = norv_with_area_partners(scene, nids);
    if (*op == "top") {
      // The command takes its list from the end, so the reversed list puts
      // the last given object on top and keeps the frame below its text.
      std::reverse(list.begin(), list.end());
      return svgscene::move_to_top(scene, list);
    }
    if (*op == "bottom") return svgscene::send_to_back(scene, list);
    if (*op == "up") return svgscene::move_up(scene, list);
    return svgscene::move_down(scene, list);
  });
}

bool NorvSkiaModel::masterReorder(const Keys& keys, bool up, std::int64_t steps) {
  if (steps < 1) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return svgscene::reorder_steps(scene, norv_with_area_partners(scene, nids), up, clamp_steps(steps));
  });
}

bool NorvSkiaModel::masterReorderElementId(const std::optional<std::string>& elementId, bool up, std::int64_t steps) {
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr || steps < 1 || !elementId || elementId->empty()) return false;
    // Only what the user could select: objects of hidden or locked layers
    // are not found.
    if (norv_find_selectable_by_id(_st->doc.master->root(), *elementId, true) == 0) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t nid = norv_find_selectable_by_id(scene->root(), *elementId, true);
    if (nid == 0) return false;
    return svgscene::reorder_steps(*scene, norv_with_area_partners(*scene, NodeIds{nid}), up, clamp_steps(steps));
  });
}

bool NorvSkiaModel::masterDistribute(const Keys& keys, const std::optional<std::string>& type) {
  if (!type) return false;
  const auto* code = std::find_if(kDistributeCodes.begin(), kDistributeCodes.end(),
                                  [&](const DistributeCode& c) { return c.code == *type; });
  if (code == kDistributeCodes.end()) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    return svgscene::distribute_groups(scene, norv_area_units(scene, nids), code->value);
  });
}

}  // namespace vectormodel
