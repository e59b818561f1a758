#pragma once
// The distortions: Punk & Bloat, Twirl, Zig Zag, Scribble and Tweak and Free
// Distort. Each bends the outlines of the selected shapes in place (a shape
// that is not a path becomes one) by turning them into cubic contours,
// moving points and turning the result back into path data. A parameter
// that is not a number fails the command like the other invalid values, and
// so does an infinite size, offset or corner move (it would send points to
// infinity); the clamped amount of Punk & Bloat and angle of Twirl take
// infinities as their limits.
#include <cstdint>
#include <vector>

#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/effects/effect_frame.h"

namespace svgscene {

// amount in percent: positive bloats (segment middles move away from the
// box centre), negative punks; clamped to -200 ... 200.
EffectResult punk_bloat_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double amount);
// angle in degrees (clamped to ±3600): strongest at the box centre, fading
// to nothing at half the box diagonal; positive turns clockwise on the page.
EffectResult twirl_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double angle);
// size in user units, ridges per segment (1 ... 100), smooth or corner points.
EffectResult zigzag_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double size, int ridges,
                              bool smooth);
// Moves anchors and/or handles by reproducible random offsets within ±h
// horizontally and ±v vertically; seed 0 means 2654435769.
EffectResult tweak_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double h, double v,
                             bool anchors, bool in_ctrl, bool out_ctrl, unsigned seed);
// Moves the four corners of the box (top left, top right, bottom right,
// bottom left) by fractions of its width and height and maps the outline
// through the perspective transform that does so.
EffectResult free_distort_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double dx0, double dy0,
                                    double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);

// The effects on one outline (empty path data when there is nothing to
// produce); the commands above check their parameters first.
PathData punk_bloat_path(const PathData& pd, double amount);
PathData twirl_path(const PathData& pd, double angle);
PathData zigzag_path(const PathData& pd, double size, int ridges, bool smooth);
PathData tweak_path(const PathData& pd, double h, double v, bool anchors, bool in_ctrl, bool out_ctrl,
                    unsigned seed);
PathData free_distort_path(const PathData& pd, const double (&moves)[8]);

// The generator of Scribble and Tweak: 32-bit xorshift with shifts 13, 17, 5.
std::uint32_t xorshift32(std::uint32_t x);

}  // namespace svgscene
