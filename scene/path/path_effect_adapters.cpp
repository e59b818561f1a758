/*
 * Each effect adapter runs the same course: it checks its parameters, turns the PathData into a
 * gfx path, binds the parameters to one gfx effect in a lambda and lets apply_path_effect run it
 * and read the result back. A parameter that can't be used ends the call before the effect runs,
 * and the caller sees the same empty PathData as for an effect without a result. The two measuring
 * functions bypass apply_path_effect and report lengths instead. Nothing is kept between calls.
 */
#include "scene/path/path_effect_adapters.h"

#include <cmath>

#include "gfx/path_effects.h"
#include "scene/core/gfx_bridge.h"

namespace svgscene {

namespace {

// NaN already fails v > 0, so isfinite is left to catch infinity.
bool positive_finite(double v) { return v > 0 && std::isfinite(v); }

}  // namespace

PathData apply_path_effect(const PathEffectFn& effect, const gfx::Path& path) {
  if (!effect || path.isEmpty()) return {};
  gfx::Path out;
  if (!effect(path, &out) || out.isEmpty()) return {};
  return from_sk_path(out);
}

PathData roughen_path(const PathData& path, std::uint32_t seed, double segment_length, double deviation) {
  if (path.segs.empty() || !positive_finite(segment_length) || !positive_finite(deviation)) return {};
  if (segment_length <= 1.0 / 4096) return {};
  return apply_path_effect(
      [&](const gfx::Path& src, gfx::Path* dst) { return gfx::DiscretePath(src, segment_length, deviation, seed, dst); },
      to_sk_path(path, 0));
}

PathData round_corners_path(const PathData& path, double radius) {
  if (path.segs.empty() || !positive_finite(radius)) return {};
  return apply_path_effect([&](const gfx::Path& src, gfx::Path* dst) { return gfx::CornerPath(src, radius, dst); },
                           to_sk_path(path, 0));
}

PathData trim_path(const PathData& path, bool inverted, double start, double stop) {
  if (path.segs.empty() || !std::isfinite(start) || !std::isfinite(stop)) return {};
  // Clamping comes before the comparison: -0.5 to 0.3 becomes 0 to 0.3, while 1.2 to 1.5 becomes
  // 1.2 to 1 and gives nothing.
  stop = std::min(stop, 1.0);
  start = std::max(start, 0.0);
  if (stop <= start) return {};
  // An inverted trim of the full range isn't stopped here and goes on to the effect.
  if (!inverted && start <= 0 && stop >= 1) return {};
  return apply_path_effect(
      [&](const gfx::Path& src, gfx::Path* dst) { return gfx::TrimPath(src, start, stop, inverted, dst); },
      to_sk_path(path, 0));
}

PathData hatch_path(const PathData& path, bool evenodd, double angle_deg, double spacing) {
  if (path.segs.empty() || !positive_finite(spacing) || !std::isfinite(angle_deg)) return {};
  // The lattice: scale by 0.25 along x and the spacing along y, then rotate.
  const gfx::Matrix lattice = gfx::Matrix::Concat(gfx::Matrix::RotateDeg(angle_deg), gfx::Matrix::Scale(0.25, spacing));
  // The hatch depends on which areas count as inside, so the fill rule goes into the conversion
  // here, where the outline effects pass 0.
  return apply_path_effect([&](const gfx::Path& src, gfx::Path* dst) { return gfx::Line2DPath(src, lattice, dst); },
                           to_sk_path(path, evenodd ? 1 : 0));
}

PathData pattern_along_path(const PathData& spine, const PathData& stamp, int style, bool evenodd, double advance,
                            double phase) {
  if (spine.segs.empty() || stamp.segs.empty() || !positive_finite(advance) || !std::isfinite(phase)) return {};
  const gfx::Path stamp_path = to_sk_path(stamp, 0);
  if (stamp_path.isEmpty()) return {};
  const gfx::Path1DStyle s =
      style == 1 ? gfx::Path1DStyle::rotate : style == 2 ? gfx::Path1DStyle::morph : gfx::Path1DStyle::translate;
  return apply_path_effect(
      [&](const gfx::Path& src, gfx::Path* dst) { return gfx::Path1DPath(src, stamp_path, advance, phase, s, dst); },
      to_sk_path(spine, evenodd ? 1 : 0));
}

std::vector<ContourSpan> measure_contours(const PathData& path, double& total) {
  total = 0;
  std::vector<ContourSpan> out;
  if (path.segs.empty()) return out;
  gfx::ContourMeasureIter it(to_sk_path(path, 0), false, 64);
  while (std::shared_ptr<gfx::ContourMeasure> c = it.next()) {
    const double len = c->length();
    // The negated test also skips a NaN length. A skipped contour adds nothing to total, so the
    // next span starts at the same distance.
    if (!(len > 0) || !std::isfinite(len)) continue;
    // Lengths 10 and 5 give starts 0 and 10 and a total of 15.
    out.push_back({c, total});
    total += len;
  }
  // Each length is finite, but their sum can still overflow.
  if (!std::isfinite(total)) {
    out.clear();
    total = 0;
  }
  return out;
}

double path_length(const PathData& path) {
  if (path.segs.empty()) return 0;
  const double len = gfx::PathLength(to_sk_path(path, 0), 64);
  return std::isfinite(len) ? len : 0;
}

}  // namespace svgscene
