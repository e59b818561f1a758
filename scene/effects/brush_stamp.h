#pragma once
// Placing brush stamps along a spine: one transform per copy of the brush
// artwork (spine point, optional turn and size, anchor shift), its opacity
// and the artwork it shows. Placement is deterministic: the random jitter
// comes from a generator seeded afresh at every call.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/effects/arc_sampler.h"
#include "scene/effects/brush_def.h"

namespace svgscene {

// The artwork's box in its own coordinates.
struct BrushBBox {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

// Drawing speed along a hand-drawn stroke: `positions` are ascending
// fractions of its length, `values` the normalised speed there (0 slow to 1
// fast). Usable only with at least two positions and as many values.
struct VelocityProfile {
  std::vector<double> positions;
  std::vector<double> values;
};

struct BrushStamp {
  std::string transform;  // SVG transform text carrying the artwork onto the spine
  double opacity = 1;     // 0..1, three decimals; 1 writes no opacity
  std::int32_t artwork = -1;  // index of the artwork shown, -1 for all
};

// Stamp opacities are kept to three decimals, halves rounding up.
double round_stamp_opacity(double x);

// The most stamps a fixed or count spacing may place. Fixed spacing makes
// about 2L + 1 stamps for a spine of length L at the smallest step, so a
// long spine or a huge count would otherwise build an unbounded tree; as many
// as the fit spacings can place (100000 gaps) is far more than any drawn
// stroke needs.
inline constexpr std::size_t kMaxBrushStamps = 100001;

// The message of a placement refused for exceeding kMaxBrushStamps.
std::string too_many_stamps_message();

// The stamps in spine order; empty for a spine without length, a box of zero
// width and height, or (with `error` set to too_many_stamps_message()) a
// fixed or count spacing that would place more than kMaxBrushStamps stamps.
// Calls only length() and pointAt() of the sampler.
std::vector<BrushStamp> place_brush_stamps(const ArcSampler& sampler, const BrushBBox& box, const BrushDef& def,
                                           const VelocityProfile* profile = nullptr, std::string* error = nullptr);

// The same placement without a profile, transforms only.
std::vector<std::string> brush_stamp_transforms(const ArcSampler& sampler, const BrushBBox& box,
                                                const BrushDef& def);

// The profile's value at fraction t (linear between positions, ends as
// stored); 0 for an unusable profile.
double velocity_profile_value(const VelocityProfile& profile, double t);

// The 32-bit xorshift generator (shifts 13, 17, 5) behind brush stamping and
// Scribble and Tweak. Seed 0 means 2654435769.
class XorShift32 {
 public:
  explicit XorShift32(std::uint32_t seed) : s_(seed == 0 ? 2654435769u : seed) {}
  // In [0, 1).
  double next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<double>(s_) / 4294967296.0;
  }
  // In [-1, 1).
  double nextSigned() { return 2.0 * next() - 1.0; }
  std::uint32_t state() const { return s_; }

 private:
  std::uint32_t s_;
};

}  // namespace svgscene
