/*
 * Turns a brush definition and a spine into a list of stamps in two passes: the first plans
 * distances and size factors, the second builds each stamp's transform text, opacity and artwork
 * index. Both passes draw from one generator seeded from the definition, so the order of the draws
 * is part of the result; adding, skipping or moving one changes the random values of what follows.
 * A velocity profile, when usable, is read at the fraction d / L and can affect size, opacity and
 * fixed spacing.
 */
#include "scene/effects/brush_stamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/path/coord_format.h"

namespace svgscene {

namespace {

// The fit spacings divide the spine into at most this many gaps.
constexpr double kMaxFitGaps = 100000;

// Guarantees what velocity_profile_value relies on when it reads front(), back() and neighbouring
// entries of both lists.
bool usable_profile(const VelocityProfile* p) {
  return p != nullptr && p->positions.size() >= 2 && p->values.size() == p->positions.size();
}

// One planned stamp: its distance along the spine and its size factor.
struct Place {
  double d;
  // Multiplies the brush scale; differs from 1 only for the two scale spacings.
  double factor;
};

}  // namespace

// For example 0.0625 becomes floor(62.5 + 0.5) / 1000 = 0.063.
double round_stamp_opacity(double x) { return std::floor(x * 1000 + 0.5) / 1000; }

std::string too_many_stamps_message() {
  return "The brush would place more than " + std::to_string(kMaxBrushStamps) +
         " copies along this path; increase the spacing or lower the count.";
}

double velocity_profile_value(const VelocityProfile& profile, double t) {
  if (!usable_profile(&profile)) return 0;
  const std::vector<double>& pos = profile.positions;
  const std::vector<double>& val = profile.values;
  if (t <= pos.front()) return val.front();
  if (t >= pos.back()) return val.back();
  // k ends at the first position not below t, so k - 1 and k enclose it. With positions 0, 0.5, 1,
  // values 0, 1, 0.4 and t = 0.75, k is 2, f is 0.5 and the result 0.7.
  std::size_t k = 1;
  while (k + 1 < pos.size() && !(t <= pos[k])) ++k;
  const double span = pos[k] - pos[k - 1];
  // Two equal positions would divide by zero; the earlier value is taken instead.
  const double f = span > 0 ? (t - pos[k - 1]) / span : 0.0;
  return std::clamp(val[k - 1] + (val[k] - val[k - 1]) * f, 0.0, 1.0);
}

std::vector<BrushStamp> place_brush_stamps(const ArcSampler& sampler, const BrushBBox& box, const BrushDef& def,
                                           const VelocityProfile* profile, std::string* error) {
  std::vector<BrushStamp> stamps;
  const double L = sampler.length();
  // Written as !(L > 0) so that a NaN length is refused too.
  if (!(L > 0) || !std::isfinite(L)) return stamps;
  if (box.w == 0 && box.h == 0) return stamps;

  // --- derived values
  const double scale = def.scale > 0 ? def.scale : 1.0;
  // Without a positive spacing the step follows the scaled artwork: a 10 by 4 box at scale 2 gives
  // 2 * 10 * 1.25 = 25.
  const double base = def.spacing > 0 ? def.spacing : scale * std::max(box.w, box.h) * 1.25;
  // The lower bound also replaces NaN and infinite steps, and it keeps the fixed walk below
  // advancing.
  const double step = (base >= 0.5 && std::isfinite(base)) ? base : 0.5;
  const bool has_profile = usable_profile(profile);
  const bool size_effect = has_profile && def.sizeVelocity != 0;
  const bool opacity_effect = has_profile && def.opacityVelocity != 0;
  const bool spacing_effect = has_profile && def.spacingVelocity != 0;

  XorShift32 rng(def.seed);
  auto refuse = [&]() {
    if (error) *error = too_many_stamps_message();
    return std::vector<BrushStamp>{};
  };

  // --- distances along the spine and size factors
  std::vector<Place> places;
  switch (def.spaceType) {
    case brush_space_fit:
    case brush_space_scale:
    case brush_space_fit_rand:
    case brush_space_scale_rand: {
      double g = step * (1 + def.adjustFit / 100);
      if (!std::isfinite(g) || g < 0.5) g = 0.5;
      // Rounds to a whole number of gaps so that stamps sit on both ends: L = 100 and g = 30 give
      // 3 gaps and 4 stamps. The cap comes before the integer conversion, so a huge quotient is
      // never cast.
      const double gaps = std::min(std::max(std::floor(L / g + 0.5), 1.0), kMaxFitGaps);
      const std::size_t n = static_cast<std::size_t>(gaps);
      std::vector<double> gap(n, L / static_cast<double>(n));
      if (def.spaceType == brush_space_fit_rand || def.spaceType == brush_space_scale_rand) {
        double sum = 0;
        for (double& v : gap) {
          // Weights lie in [0.5, 1.5) and are then rescaled to add up to L, so no gap reaches
          // three times another, rounding aside.
          v = rng.next() + 0.5;
          sum += v;
        }
        for (double& v : gap) v = (v * L) / sum;
      }
      const bool scaled = def.spaceType == brush_space_scale || def.spaceType == brush_space_scale_rand;
      places.reserve(n + 1);
      double at = 0;
      for (std::size_t i = 0; i <= n; ++i) {
        // There are n + 1 stamps but n gaps, so the last stamp reuses the last gap for its size.
        const double factor = scaled ? gap[std::min(i, n - 1)] / step : 1.0;
        // The final stamp is pinned to L because the accumulated sum can miss it by rounding.
        places.push_back({i == n ? L : at, factor});
        if (i < n) at += gap[i];
      }
      break;
    }
    case brush_space_count: {
      const std::int32_t c = def.count;
      if (c >= 2) {
        if (static_cast<std::size_t>(c) > kMaxBrushStamps) return refuse();
        places.reserve(static_cast<std::size_t>(c));
        // Five stamps on a length of 100 land at 0, 25, 50, 75 and 100. The c >= 2 branch keeps
        // the divisor above zero.
        for (std::int32_t i = 0; i < c; ++i) places.push_back({L * i / (c - 1), 1.0});
      } else {
        places.push_back({0, 1.0});
      }
      break;
    }
    default: {
      // Fixed spacing: the distance is accumulated by repeated addition, so
      // the last stamp lands where a hand-stepped walk would put it.
      double d = 0;
      do {
        // Tested before adding, so exactly kMaxBrushStamps stamps are still allowed.
        if (places.size() == kMaxBrushStamps) return refuse();
        places.push_back({d, 1.0});
        if (spacing_effect) {
          const double v = velocity_profile_value(*profile, d / L);
          // The speed at the current stamp sets the gap after it: spacingVelocity 100 at speed 0.5
          // widens the step by half, a negative setting narrows it.
          double gap = step * (1 + def.spacingVelocity / 100 * v);
          if (!std::isfinite(gap) || gap < 0.5) gap = 0.5;
          d += gap;
        } else {
          d += step;
        }
      } while (d <= L);
      break;
    }
  }

  // --- values shared by all stamps
  const std::size_t m = brush_markup_list(def).size();
  const double ax = box.x + box.w * def.rotCenterX / 100;
  // rotCenterY is a percentage measured from the bottom edge of the box, since y grows downwards:
  // 0 gives box.y + box.h.
  const double ay = box.y + box.h * (1 - def.rotCenterY / 100);
  // The negated anchor, rounded to three decimals: 12.3456 becomes -12.346. Written last in the
  // transform, this shift acts first, so turning and scaling happen around the anchor.
  const double AX = std::floor(0.5 - 1000 * ax) / 1000;
  const double AY = std::floor(0.5 - 1000 * ay) / 1000;
  const std::string anchor_text =
      " translate(" + stroke_number_text(AX) + "," + stroke_number_text(AY) + ")";
  const double hw = std::max(step / 10, 0.5);
  const bool fading = def.fadeStart != 1 || def.fadeEnd != 1;
  constexpr double deg = 180 / std::numbers::pi;
  std::size_t cycle = 0;

  stamps.reserve(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    const double d = places[i].d;
    Point P = sampler.pointAt(d);
    const double v = (size_effect || opacity_effect) ? velocity_profile_value(*profile, d / L) : 0.0;

    bool have_theta = false;
    double theta = 0;
    // The direction is the chord between points hw before and after the stamp, cut off at the
    // spine's ends, where it becomes one-sided.
    auto direction = [&]() {
      const Point A = sampler.pointAt(std::max(d - hw, 0.0));
      const Point B = sampler.pointAt(d + hw < L ? d + hw : L);
      theta = std::atan2(B.y - A.y, B.x - A.x) * deg;
      have_theta = true;
    };

    if (def.offsetJitter != 0) {
      direction();
      const double o = rng.nextSigned() * def.offsetJitter;
      // Shifts along the spine's normal. theta comes from the spine itself, so the shift does not
      // alter the turn used below.
      P.x -= std::sin(theta / deg) * o;
      P.y += std::cos(theta / deg) * o;
    }

    BrushStamp stamp;
    std::string& t = stamp.transform;
    t.reserve(64);
    t += "translate(";
    t += format_rounded_number(P.x);
    t += ',';
    t += format_rounded_number(P.y);
    t += ')';

    double R = 0;
    if (def.follow) {
      if (!have_theta) direction();
      R = theta;
    }
    // This draw happens even when rotJitter is 0, whereas the other jitters draw nothing at 0.
    if (def.rotStyle == brush_rot_vibra) R += rng.nextSigned() * def.rotJitter;
    else if (def.rotStyle == brush_rot_rotate) R += def.rotStep * static_cast<double>(i);
    if (R != 0) {
      t += " rotate(";
      t += format_rounded_number(R);
      t += ')';
    }

    double phi = 1;
    if (fading) {
      const double tt = std::clamp(d / L, 0.0, 1.0);
      phi = std::clamp(def.fadeStart + (def.fadeEnd - def.fadeStart) * tt, 0.0, 1.0);
    }

    double S = scale * places[i].factor;
    // Fading shrinks the stamp as well, but to no less than 5 % of its size, while the opacity may
    // fall to 0.
    if (phi != 1) S = std::max(phi, 0.05) * S;
    if (def.scaleJitter != 0) S *= 1 + rng.nextSigned() * def.scaleJitter / 100;
    if (size_effect) S *= std::max(1 - def.sizeVelocity / 100 * v, 0.05);
    if (S != 1) {
      t += " scale(";
      t += format_rounded_number(S);
      t += ')';
    }

    double j = 0;
    if (def.opacityJitter != 0) j = rng.nextSigned() * def.opacityJitter / 100;

    t += anchor_text;

    if (fading || j != 0 || opacity_effect) {
      double a = phi;
      // With phi 0.8 and j -0.25 the opacity is 0.6; opacityVelocity 50 at full speed then halves
      // it to 0.3.
      if (j != 0) a = std::clamp(a * (1 + j), 0.0, 1.0);
      if (opacity_effect) a = std::clamp(a * (1 - def.opacityVelocity / 100 * v), 0.0, 1.0);
      stamp.opacity = round_stamp_opacity(a);
    }

    if (m >= 2) {
      if (def.cycleMode == brush_cycle_random) {
        // Truncation picks an index: a draw of 0.7 among 3 artworks gives 2.1, hence 2.
        const double k = std::trunc(rng.next() * static_cast<double>(m));
        stamp.artwork = static_cast<std::int32_t>(std::clamp(k, 0.0, static_cast<double>(m - 1)));
      } else if (def.cycleMode == brush_cycle_cycle) {
        stamp.artwork = static_cast<std::int32_t>(cycle);
      }
    }
    stamps.push_back(std::move(stamp));

    if (++cycle == m) cycle = 0;
  }
  return stamps;
}

// Passes no error target, so a refused placement looks the same as an empty one.
std::vector<std::string> brush_stamp_transforms(const ArcSampler& sampler, const BrushBBox& box,
                                                const BrushDef& def) {
  std::vector<std::string> out;
  for (BrushStamp& s : place_brush_stamps(sampler, box, def, nullptr, nullptr)) out.push_back(std::move(s.transform));
  return out;
}

}  // namespace svgscene
