#include "scene/effects/roughen.h"

#include "scene/path/path_effect_adapters.h"

namespace svgscene {

PathData roughen_outline(const PathData& outline, double seg_length, double deviation, unsigned seed) {
  // Roughening works on the filled outline: close every open subpath so its
  // closing edge is measured and roughened too.
  PathData closed;
  closed.segs.reserve(outline.segs.size() + 4);
  bool open = false;
  PathSeg z;
  z.type = SegType::close;
  for (const PathSeg& s : outline.segs) {
    if (s.type == SegType::move) {
      if (open) closed.segs.push_back(z);
      open = false;
    } else if (s.type == SegType::close) {
      open = false;
      closed.segs.push_back(s);
      continue;
    } else {
      open = true;
    }
    closed.segs.push_back(s);
  }
  if (open) closed.segs.push_back(z);
  return roughen_path(closed, seed, seg_length, deviation);
}

EffectResult roughen_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double seg_length,
                               double deviation, unsigned seed, const IdGenerator& /*next_id*/) {
  if (!(seg_length > 0) || !(deviation > 0)) return {};
  return apply_path_effect(scene, nids, "Roughen", [&](const PathData& pd, const Node&) {
    return roughen_outline(pd, seg_length, deviation, seed);
  });
}

}  // namespace svgscene
