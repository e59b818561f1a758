/*
 * Turns layer effect parameters into graphs of image filters, along with the blur widths, offsets
 * and outer margin that go with them. A null filter input stands for the layer itself, so most
 * graphs start there, shape a coverage area by moving, growing, shrinking or blurring it, and then
 * tint it with the effect's colour. Effects meant to stay inside the layer are clipped to its
 * alpha last, because blurring spreads them past the edge. Some builders return null when there is
 * nothing to draw. The margin must be kept in step with the offsets and blurs used in the
 * builders.
 */
#include "photodoc/composite/effects.h"

#include <algorithm>
#include <cmath>

#include "gfx/shader.h"

namespace photodoc {

namespace F = gfx::ImageFilters;
using gfx::ImageFilterPtr;

namespace {
constexpr float kPi = 3.1415927f;
float theta(float angle) { return angle * kPi / 180.f; }
std::uint32_t argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}
// A sigma of zero or less returns the input untouched, which gives hard edges; a null input then
// stays null and still means the layer.
ImageFilterPtr blur(float sigma, ImageFilterPtr in) {
  return sigma > 0 ? F::Blur(sigma, sigma, std::move(in), nullptr) : in;
}
ImageFilterPtr offset(float dx, float dy, ImageFilterPtr in) { return F::Offset(dx, dy, std::move(in), nullptr); }
}  // namespace

// A Gaussian fades out at about three sigma, so a third of the size makes the blur reach roughly
// that size: 12 gives sigma 4.
float effect_sigma(float x) { return x > 0 ? x / 3.f : 0.f; }

// Tests only the enabled flags; an enabled effect with zero size or opacity still counts.
bool effects_present(const LayerEffects& e) {
  return e.dropShadow.enabled || e.outerGlow.enabled || e.stroke.enabled || e.innerShadow.enabled ||
         e.innerGlow.enabled || e.bevel.enabled || e.satin.enabled || e.colorOverlay.enabled ||
         e.gradientOverlay.enabled || e.cornerRadius.enabled;
}

// Takes the largest reach, not the sum, since each effect starts from the layer itself. A shadow
// at distance 10 with size 6 needs 10 + 6 + 1 = 17 pixels. Effects clipped to the layer add
// nothing.
float effects_outset(const LayerEffects& e) {
  float k = 0;
  if (e.dropShadow.enabled) k = std::max(k, std::max(0.f, e.dropShadow.distance + std::max(e.dropShadow.size, 0.f) + 1));
  if (e.outerGlow.enabled) k = std::max(k, std::max(e.outerGlow.size, 0.f) + 1);
  if (e.stroke.enabled) k = std::max(k, e.stroke.size + 1);
  // Style 1 is clipped to the layer, so it needs no margin. Otherwise both possible blurs count at
  // three sigma: size 9, soften 6 and technique 2 give t = 2 + 1.5 and a reach of 9 + 10.5 + 1 =
  // 20.5.
  if (e.bevel.enabled && e.bevel.style != 1) {
    float t = effect_sigma(e.bevel.soften);
    if (e.bevel.technique == 2) t += std::max(effect_sigma(e.bevel.size) / 2, 1.f);
    k = std::max(k, e.bevel.size + 3 * t + 1);
  }
  return k;
}

// The angle points to the light, counterclockwise with y growing downwards, and the shadow falls
// the other way. At 90 degrees and distance 10 the offset is about (0, 10), straight down.
void drop_shadow_offset(const DropShadowEffect& e, float& dx, float& dy) {
  const float t = theta(e.angle);
  dx = -std::cos(t) * e.distance;
  dy = std::sin(t) * e.distance;
}

// A percentage held between 0.01 and 10: depth 250 gives 2.5.
float bevel_depth_factor(float depth) { return depth < 1 ? 0.01f : std::min(depth, 1000.f) / 100.f; }

// Keeps only the input's alpha and replaces its colours. The alpha of the flood colour multiplies
// in, which is how effect opacity is applied.
ImageFilterPtr tint_filter(std::uint32_t colour, ImageFilterPtr input) {
  return F::Blend(gfx::BlendMode::kSrcIn, std::move(input), F::Flood(colour, nullptr), nullptr);
}

// The null background is the layer, so f survives in proportion to the layer's alpha.
ImageFilterPtr clip_to_layer_alpha(ImageFilterPtr f) {
  return F::Blend(gfx::BlendMode::kSrcIn, nullptr, std::move(f), nullptr);
}

// Leaves the foreground where the background is transparent; a null on either side is the layer.
ImageFilterPtr subtract_filter(ImageFilterPtr foreground, ImageFilterPtr background) {
  return F::Blend(gfx::BlendMode::kSrcOut, std::move(background), std::move(foreground), nullptr);
}

ImageFilterPtr make_drop_shadow_filter(const DropShadowEffect& e) {
  float dx, dy;
  drop_shadow_offset(e, dx, dy);
  return tint_filter(argb(e.opacity, e.r, e.g, e.b), blur(effect_sigma(e.size), offset(dx, dy, nullptr)));
}

ImageFilterPtr make_outer_glow_filter(const OuterGlowEffect& e) {
  return tint_filter(argb(e.opacity, e.r, e.g, e.b), blur(effect_sigma(e.size), nullptr));
}

ImageFilterPtr make_gradient_overlay_filter(const GradientOverlayEffect& e, const IRect& bounds) {
  // A linear ramp across the layer bounds along the angle, its ends where
  // the line through the centre leaves the bounds, kept where the layer is.
  const float t = theta(e.angle), c = std::cos(t), s = std::sin(t);
  const double w = bounds.width(), h = bounds.height();
  // Half the box's extent along the ramp, so the end colours land on the extreme corners. A 200 by
  // 100 box gives 100 at 0 degrees, 50 at 90 and about 106 at 45.
  const double d = (std::fabs(c) * w + std::fabs(s) * h) / 2;
  const gfx::Point centre{bounds.left + w / 2, bounds.top + h / 2};
  const gfx::Point p0{centre.x - d * c, centre.y + d * s};
  const gfx::Point p1{centre.x + d * c, centre.y - d * s};
  const gfx::Color colours[2] = {gfx::ColorSetARGB(e.opacity, e.r1, e.g1, e.b1),
                                 gfx::ColorSetARGB(e.opacity, e.r2, e.g2, e.b2)};
  gfx::ShaderPtr ramp = gfx::Shader::MakeLinear(p0, p1, colours, {}, gfx::TileMode::kClamp);
  if (!ramp) return nullptr;
  return clip_to_layer_alpha(F::Shader(std::move(ramp), nullptr));
}

ImageFilterPtr make_color_overlay_filter(const ColorOverlayEffect& e) {
  return tint_filter(argb(e.opacity, e.r, e.g, e.b), nullptr);
}

ImageFilterPtr make_satin_filter(const SatinEffect& e) {
  const float t = theta(e.angle), c = std::cos(t), s = std::sin(t);
  ImageFilterPtr a = offset(c * e.distance, -s * e.distance, nullptr);
  ImageFilterPtr b = offset(-c * e.distance, s * e.distance, nullptr);
  const float sigma = effect_sigma(e.size);
  a = blur(sigma, a);
  b = blur(sigma, b);
  // Xor keeps what just one of the two opposite copies covers. At distance 0 they coincide and an
  // opaque area cancels out.
  ImageFilterPtr x = F::Blend(gfx::BlendMode::kXor, b, a, nullptr);
  // Inverting takes the xor shape away from the layer, not from the whole plane.
  if (e.invert) x = subtract_filter(nullptr, x);
  return clip_to_layer_alpha(tint_filter(argb(e.opacity, e.r, e.g, e.b), x));
}

ImageFilterPtr make_inner_glow_filter(const InnerGlowEffect& e) {
  if (e.size <= 0) return nullptr;
  const float c = std::clamp(e.choke, 0.f, 100.f) / 100.f;
  // Source 1 glows from the centre, using the shrunken layer; otherwise the base is the band
  // between the layer's edge and its eroded copy. Choke trades blur for a solid area: size 10 at
  // choke 30 erodes the centre form by 3 and blurs with sigma 7 / 3.
  ImageFilterPtr base = e.source == 1 ? F::Erode(std::max(e.size * c, 1.f), std::max(e.size * c, 1.f), nullptr, nullptr)
                                      : subtract_filter(nullptr, F::Erode(e.size, e.size, nullptr, nullptr));
  base = blur(effect_sigma(e.size * (1 - c)), base);
  return clip_to_layer_alpha(tint_filter(argb(e.opacity, e.r, e.g, e.b), base));
}

ImageFilterPtr make_inner_shadow_filter(const InnerShadowEffect& e) {
  const float t = theta(e.angle);
  // The copy moves away from the light and the part of the layer it uncovers becomes the shadow.
  // At 90 degrees and distance 10 that is a strip along the top. Choke shrinks the copy first,
  // widening the strip.
  ImageFilterPtr o = offset(-std::cos(t) * e.distance, std::sin(t) * e.distance, nullptr);
  const float c = std::clamp(e.choke, 0.f, 100.f) / 100.f;
  if (e.size * c > 0) o = F::Erode(e.size * c, e.size * c, o, nullptr);
  ImageFilterPtr h = subtract_filter(nullptr, o);
  h = blur(effect_sigma((1 - c) * e.size), h);
  return clip_to_layer_alpha(tint_filter(argb(e.opacity, e.r, e.g, e.b), h));
}

ImageFilterPtr make_stroke_filter(const StrokeEffect& e) {
  if (e.size <= 0) return nullptr;
  ImageFilterPtr band;
  // Position 2 straddles the edge, so size 6 reaches 3 pixels each way. Position 0 lies wholly
  // outside and other values wholly inside.
  if (e.position == 2) {
    const float h = e.size / 2;
    band = subtract_filter(F::Dilate(h, h, nullptr, nullptr), F::Erode(h, h, nullptr, nullptr));
  } else if (e.position == 0) {
    band = subtract_filter(F::Dilate(e.size, e.size, nullptr, nullptr), nullptr);
  } else {
    band = subtract_filter(nullptr, F::Erode(e.size, e.size, nullptr, nullptr));
  }
  return tint_filter(argb(e.opacity, e.r, e.g, e.b), band);
}

BevelFilters make_bevel_filters(const BevelEmbossEffect& e) {
  BevelFilters out;
  if (e.size <= 0) return out;
  const float t = theta(e.angle);
  const float vx = -std::cos(t) * e.size, vy = std::sin(t) * e.size;
  // Style 2 moves two copies in opposite directions, so each goes half as far.
  const float scale = e.style == 2 ? 0.5f : 1.f;
  // Sign 1 gives the band on the side facing the light and -1 the opposite one. Style 2 straddles
  // the edge, style 1 stays inside and other styles lie outside.
  auto step = [&](float sign, float f) -> ImageFilterPtr {
    const float wx = f * sign * scale * vx, wy = f * sign * scale * vy;
    if (e.style == 2) return subtract_filter(offset(-wx, -wy, nullptr), offset(wx, wy, nullptr));
    if (e.style == 1) return clip_to_layer_alpha(subtract_filter(nullptr, offset(wx, wy, nullptr)));
    return subtract_filter(offset(-wx, -wy, nullptr), nullptr);
  };
  auto relief = [&](float sign) -> ImageFilterPtr {
    if (e.technique == 1 || e.technique == 2) {
      ImageFilterPtr sum;
      for (float f : {0.25f, 0.5f, 0.75f, 1.f}) {
        // Four bands of growing width are added at alpha 63 each, so the slope rises from 63 at
        // the far end to 252 at the edge without saturating.
        ImageFilterPtr s = tint_filter(0x3FFFFFFFu, step(sign, f));
        sum = sum ? F::Blend(gfx::BlendMode::kPlus, sum, s, nullptr) : s;
      }
      return sum;
    }
    return step(sign, 1.f);
  };
  ImageFilterPtr a = relief(1.f), s = relief(-1.f);
  if (e.technique == 2) {
    // effects_outset repeats this sigma; change both together.
    const float sg = std::max(effect_sigma(e.size) / 2, 1.f);
    a = blur(sg, a);
    s = blur(sg, s);
    // The blur has spread past the edge, so style 1 has to be clipped again, here and after
    // softening.
    if (e.style == 1) a = clip_to_layer_alpha(a), s = clip_to_layer_alpha(s);
  }
  if (effect_sigma(e.soften) > 0) {
    a = blur(effect_sigma(e.soften), a);
    s = blur(effect_sigma(e.soften), s);
    if (e.style == 1) a = clip_to_layer_alpha(a), s = clip_to_layer_alpha(s);
  }
  const float k = bevel_depth_factor(e.depth);
  auto alpha = [&](std::uint8_t op) {
    // Depth scales the opacity, rounded and capped: opacity 75 at depth 50 gives 38.
    return static_cast<std::uint8_t>(std::clamp(std::floor(k * op + 0.5f), 0.f, 255.f));
  };
  std::uint32_t hi = argb(alpha(e.hiOpacity), e.hiR, e.hiG, e.hiB);
  std::uint32_t sh = argb(alpha(e.shOpacity), e.shR, e.shG, e.shB);
  // Swapping the colours with their opacities reverses the relief while the two shapes stay where
  // they are, so first still covers the side facing the light.
  if (e.direction == 1) std::swap(hi, sh);
  out.highlight = hi;
  out.shadow = sh;
  out.first = tint_filter(hi, a);
  out.second = tint_filter(sh, s);
  return out;
}

}  // namespace photodoc
