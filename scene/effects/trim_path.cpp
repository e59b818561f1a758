/*
 * Checks the range, then trims each target's outline through the shared path effect routine.
 */
#include "scene/effects/trim_path.h"

#include "scene/path/path_effect_adapters.h"

namespace svgscene {

EffectResult trim_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double start, double stop,
                            bool complement, const IdGenerator& /*next_id*/) {
  if (!(start < stop)) return {};
  // With complement set, the full range is not stopped here and goes on to trim_path.
  if (stop >= 1 && start <= 0 && !complement) return {};
  return apply_path_effect(scene, nids, "Trim Path", [&](const PathData& pd, const Node&) {
    return trim_path(pd, complement, start, stop);
  });
}

}  // namespace svgscene
