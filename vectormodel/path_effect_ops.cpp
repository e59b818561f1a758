// Path effects and distortions on the objects the caller names. Each
// operation hands its parameters to one command of the path-effects engine,
// which checks and clamps them, opens and labels its own transaction and
// reports the elements it processed; only the two codes of pattern along a
// path are settled here.
#include <cstdint>
#include <source_location>
#include <vector>

#include "scene/core/scene.h"
#include "scene/effects/distortions.h"
#include "scene/effects/effect_frame.h"
#include "scene/effects/hatch_fill.h"
#include "scene/effects/pattern_along_path.h"
#include "scene/effects/round_corners.h"
#include "scene/effects/roughen.h"
#include "scene/effects/trim_path.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// The selection an effect left; a refusal's reason goes to the log with the
// operation that asked for the effect.
CommandNids effect_nids(svgscene::EffectResult r, const std::source_location& where) {
  if (!norv_command_ok(r, where)) return std::nullopt;
  return CommandNids(std::move(r.nids));
}

// Runs `effect(scene, nids, next_id)` in the frame of one scene command.
template <class Effect>
Keys run_effect(NorvSkiaModel& model, const Keys& keys, Effect&& effect,
                const std::source_location where = std::source_location::current()) {
  return norv_command_frame(model, keys, 1,
                            [&](svgscene::Scene& scene, const NodeIds& nids, const svgscene::IdGenerator& next_id) {
                              return effect_nids(effect(scene, nids, next_id), where);
                            });
}

// Codes the engine does not know become its defaults (dot, upright).
svgscene::PatternStamp stamp_code(std::int32_t stamp) {
  return stamp >= 1 && stamp <= 3 ? static_cast<svgscene::PatternStamp>(stamp) : svgscene::PatternStamp::dot;
}

svgscene::StampStyle style_code(std::int32_t style) {
  return style == 1 || style == 2 ? static_cast<svgscene::StampStyle>(style) : svgscene::StampStyle::upright;
}

}  // namespace

Keys NorvSkiaModel::masterRoundCorners(const Keys& keys, double radius) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator& id) {
    return svgscene::round_corners_selection(s, n, radius, id);
  });
}

Keys NorvSkiaModel::masterRoughen(const Keys& keys, double segLength, double deviation, std::uint32_t seed) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator& id) {
    return svgscene::roughen_selection(s, n, segLength, deviation, seed, id);
  });
}

Keys NorvSkiaModel::masterTrimPath(const Keys& keys, double start, double stop, bool complement) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator& id) {
    return svgscene::trim_selection(s, n, start, stop, complement, id);
  });
}

Keys NorvSkiaModel::masterHatchFill(const Keys& keys, double angle, double spacing, double lineWidth) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator& id) {
    return svgscene::hatch_selection(s, n, angle, spacing, lineWidth, id);
  });
}

Keys NorvSkiaModel::masterPatternAlongPath(const Keys& keys, std::int32_t stamp, double size, double spacing,
                                           double phase, std::int32_t style) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator& id) {
    return svgscene::pattern_along_selection(s, n, stamp_code(stamp), size, spacing, phase, style_code(style), id);
  });
}

Keys NorvSkiaModel::masterPunkBloat(const Keys& keys, double amount) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator&) {
    return svgscene::punk_bloat_selection(s, n, amount);
  });
}

Keys NorvSkiaModel::masterTwirl(const Keys& keys, double angle) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator&) {
    return svgscene::twirl_selection(s, n, angle);
  });
}

Keys NorvSkiaModel::masterZigZag(const Keys& keys, double size, std::int32_t ridges, bool smooth) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator&) {
    return svgscene::zigzag_selection(s, n, size, ridges, smooth);
  });
}

Keys NorvSkiaModel::masterTweak(const Keys& keys, double h, double v, bool anchors, bool inCtrl, bool outCtrl,
                                std::uint32_t seed) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator&) {
    return svgscene::tweak_selection(s, n, h, v, anchors, inCtrl, outCtrl, seed);
  });
}

Keys NorvSkiaModel::masterFreeDistort(const Keys& keys, double dx0, double dy0, double dx1, double dy1, double dx2,
                                      double dy2, double dx3, double dy3) {
  return run_effect(*this, keys, [&](svgscene::Scene& s, const NodeIds& n, const svgscene::IdGenerator&) {
    return svgscene::free_distort_selection(s, n, dx0, dy0, dx1, dy1, dx2, dy2, dx3, dy3);
  });
}

}  // namespace vectormodel
