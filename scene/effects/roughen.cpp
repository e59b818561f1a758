#include "scene/effects/roughen.h"

#include <algorithm>
#include <cmath>

#include "scene/path/path_effect_adapters.h"

namespace svgscene {

namespace {

// The discrete effect refuses segment lengths at or below this.
constexpr double kMinSegLength = 1.0 / 4096;
// Contours shorter than this many segment lengths keep their shape: there is
// not enough outline to jitter.
constexpr double kMinSegmentsToRoughen = 3;
// Points placed on one contour at most; a longer contour gets longer pieces.
constexpr double kMaxPointsPerContour = 100000;

PathSeg close_seg() {
  PathSeg z;
  z.type = SegType::close;
  return z;
}

// The outline cut into subpaths, each starting with a move and ending with a
// close: roughening works on the filled outline, so an open subpath is
// measured and jittered along its closing edge too. A drawing command after
// a close starts at the closed subpath's start, as in SVG.
std::vector<PathData> closed_subpaths(const PathData& outline) {
  std::vector<PathData> out;
  PathData cur;
  Point start, pen;
  bool drawn = false;
  auto finish = [&] {
    if (drawn) {
      cur.segs.push_back(close_seg());
      out.push_back(std::move(cur));
    }
    cur = PathData{};
    drawn = false;
  };
  for (const PathSeg& s : outline.segs) {
    if (s.type == SegType::move) {
      finish();
      cur.segs.push_back(s);
      start = pen = s.p1;
      continue;
    }
    if (s.type == SegType::close) {
      finish();
      pen = start;
      continue;
    }
    if (cur.segs.empty()) {
      PathSeg m;
      m.type = SegType::move;
      m.p1 = pen;
      cur.segs.push_back(m);
      start = pen;
    }
    cur.segs.push_back(s);
    drawn = true;
    pen = segment_end(s);
  }
  finish();
  return out;
}

}  // namespace

PathData roughen_outline(const PathData& outline, double seg_length, double deviation, unsigned seed) {
  if (!(seg_length > kMinSegLength) || !std::isfinite(seg_length) || !(deviation > 0) || !std::isfinite(deviation))
    return {};
  PathData out;
  for (const PathData& sub : closed_subpaths(outline)) {
    const double length = path_length(sub);
    if (!(length >= kMinSegmentsToRoughen * seg_length)) {
      out.segs.insert(out.segs.end(), sub.segs.begin(), sub.segs.end());
      continue;
    }
    // Pieces = round(length / step): capping the step keeps the count at
    // the limit for very long contours instead of refusing them.
    const double step = std::max(seg_length, length / kMaxPointsPerContour);
    const PathData rough = roughen_path(sub, seed, step, deviation);
    if (rough.segs.empty()) return {};
    out.segs.insert(out.segs.end(), rough.segs.begin(), rough.segs.end());
  }
  return out;
}

EffectResult roughen_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double seg_length,
                               double deviation, unsigned seed, const IdGenerator& /*next_id*/) {
  if (!(seg_length > 0) || !(deviation > 0)) return {};
  return apply_path_effect(scene, nids, "Roughen", [&](const PathData& pd, const Node&) {
    return roughen_outline(pd, seg_length, deviation, seed);
  });
}

}  // namespace svgscene
