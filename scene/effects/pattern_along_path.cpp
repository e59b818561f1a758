/*
 * Places copies of a small closed outline along each target's outline and adds the result as new
 * paths. The target geometry is measured first, so that a request for too many copies is refused
 * before add_effect_paths runs. The stamp is then built once and shared by all targets through the
 * callback.
 */
#include "scene/effects/pattern_along_path.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "scene/effects/hatch_fill.h"
#include "scene/path/path_effect_adapters.h"

namespace svgscene {

namespace {

// The end points lie 2 * radius apart, so the arc is exactly half a circle. Both halves turn the
// same way and therefore bulge to opposite sides: size 10 goes from (-5,0) to (5,0) and back.
PathSeg half_circle_to(double x, double radius) {
  PathSeg s = make_path_seg(SegType::arc, {x, 0});
  s.rx = s.ry = radius;
  s.large_arc = true;
  s.sweep = false;
  return s;
}

PathData polygon(std::initializer_list<Point> pts) {
  PathData pd;
  bool first = true;
  for (Point p : pts) {
    pd.segs.push_back(make_path_seg(first ? SegType::move : SegType::line, p));
    first = false;
  }
  pd.segs.push_back(make_path_seg(SegType::close));
  return pd;
}

// Copies along one outline: every contour gets one per spacing plus the one
// at its start.
double stamp_count(const PathData& outline, double spacing) {
  double contours = 0;
  for (const PathSeg& s : outline.segs) contours += s.type == SegType::move;
  // A single contour 100 long at spacing 10 counts as 11. An outline without any move still counts
  // as one contour.
  return path_length(outline) / spacing + std::max(contours, 1.0);
}

}  // namespace

PathData pattern_stamp_path(PatternStamp stamp, double size) {
  const double d = size / 2;
  switch (stamp) {
    case PatternStamp::square: return polygon({{-d, -d}, {d, -d}, {d, d}, {-d, d}});
    case PatternStamp::triangle: return polygon({{0, -d}, {d, d}, {-d, d}});
    case PatternStamp::dash: {
      // The floor applies below size 0.6: size 12 gives a dash 4 thick, size 0.3 one 0.2 thick.
      const double h = std::max(size / 6, 0.1);
      return polygon({{-d, -h}, {d, -h}, {d, h}, {-d, h}});
    }
    default: {
      PathData pd;
      pd.segs.push_back(make_path_seg(SegType::move, {-d, 0}));
      pd.segs.push_back(half_circle_to(d, d));
      pd.segs.push_back(half_circle_to(-d, d));
      pd.segs.push_back(make_path_seg(SegType::close));
      return pd;
    }
  }
}

EffectResult pattern_along_selection(Scene& scene, const std::vector<std::uint64_t>& nids, PatternStamp stamp,
                                     double size, double spacing, double phase, StampStyle style,
                                     const IdGenerator& next_id) {
  // Written as negated comparisons so that NaN is rejected as well.
  if (!(size > 0) || !(spacing > 0)) return {};
  double copies = 0;
  for (std::uint64_t nid : collect_effect_targets(scene, nids))
    if (const Node* n = scene.findNode(nid)) copies += stamp_count(effect_geometry(*n, true), spacing);
  // The sum runs over all targets; exactly 100000 passes, while an infinite or NaN count is
  // refused.
  if (!(copies <= kMaxPatternStamps)) {
    EffectResult refused;
    refused.error = std::string(kPatternTooDenseMessage);
    return refused;
  }
  const PathData stamp_pd = pattern_stamp_path(stamp, size);
  const int style_value = static_cast<int>(style);
  return add_effect_paths(
      scene, nids, "Pattern Along Path",
      [&](const PathData& pd, const Node& el) {
        return pattern_along_path(pd, stamp_pd, style_value, is_evenodd_fill(el), spacing, phase);
      },
      [](const Node& el) {
        return std::vector<AttrPair>{
            {"fill", paint_or_fallback(el, "stroke", "fill")}, {"stroke", "none"}, {"fill-rule", "nonzero"}};
      },
      next_id);
}

}  // namespace svgscene
