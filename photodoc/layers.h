#pragma once
// Layers of a photo document: the common properties (blend, blend-if, effects,
// raster mask, vector mask) and the four kinds: pixel, group, smart object and
// adjustment. Code tells the kinds apart through kind() only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photodoc/planes.h"

namespace photodoc {

enum class LayerKind : std::int32_t { pixel = 0, group = 1, smart_object = 2, adjustment = 3 };

// The 4-character blend keys of the layered file formats, by blend index.
inline constexpr int kBlendKeyCount = 28;
const char* blend_key(std::uint8_t blend);

struct BlendIfRange {
  std::uint8_t lowA = 0, lowB = 0, highA = 255, highB = 255;
  bool operator==(const BlendIfRange&) const = default;
};

struct BlendIf {
  std::int32_t channel = 0;
  BlendIfRange thisLayer;
  BlendIfRange underlying;
  bool operator==(const BlendIf&) const = default;
};

struct DropShadowEffect {
  bool enabled = false;
  std::uint8_t r = 0, g = 0, b = 0, opacity = 128;
  float angle = 120, distance = 5, size = 5;
  bool operator==(const DropShadowEffect&) const = default;
};
struct OuterGlowEffect {
  bool enabled = false;
  std::uint8_t r = 255, g = 255, b = 190, opacity = 90;
  float size = 5;
  bool operator==(const OuterGlowEffect&) const = default;
};
struct StrokeEffect {
  bool enabled = false;
  std::uint8_t r = 0, g = 0, b = 0, opacity = 255;
  float size = 3;
  std::int32_t position = 1;  // 0..2
  bool operator==(const StrokeEffect&) const = default;
};
struct InnerShadowEffect {
  bool enabled = false;
  std::uint8_t r = 0, g = 0, b = 0, opacity = 128;
  float angle = 120, distance = 5, choke = 0, size = 5;
  bool operator==(const InnerShadowEffect&) const = default;
};
struct InnerGlowEffect {
  bool enabled = false;
  std::uint8_t r = 255, g = 255, b = 190, opacity = 90;
  float choke = 0, size = 5;
  std::int32_t source = 0;  // 0..1
  bool operator==(const InnerGlowEffect&) const = default;
};
struct BevelEmbossEffect {
  bool enabled = false;
  std::int32_t style = 1, technique = 0;
  float depth = 100;
  std::int32_t direction = 0;
  float size = 5, soften = 0, angle = 120, altitude = 30;
  std::uint8_t hiR = 255, hiG = 255, hiB = 255, hiOpacity = 128;
  std::uint8_t shR = 0, shG = 0, shB = 0, shOpacity = 128;
  bool operator==(const BevelEmbossEffect&) const = default;
};
struct SatinEffect {
  bool enabled = false;
  std::uint8_t r = 0, g = 0, b = 0, opacity = 128;
  float angle = 19, distance = 11, size = 14;
  bool invert = true;
  bool operator==(const SatinEffect&) const = default;
};
struct ColorOverlayEffect {
  bool enabled = false;
  std::uint8_t r = 255, g = 0, b = 0, opacity = 255;
  bool operator==(const ColorOverlayEffect&) const = default;
};
struct GradientOverlayEffect {
  bool enabled = false;
  std::uint8_t r1 = 0, g1 = 0, b1 = 0, r2 = 255, g2 = 255, b2 = 255, opacity = 255;
  float angle = 90;
  bool operator==(const GradientOverlayEffect&) const = default;
};
struct CornerRadiusEffect {
  bool enabled = false;
  float radius = 10;  // never negative
  bool operator==(const CornerRadiusEffect&) const = default;
};

struct LayerEffects {
  DropShadowEffect dropShadow;
  OuterGlowEffect outerGlow;
  StrokeEffect stroke;
  InnerShadowEffect innerShadow;
  InnerGlowEffect innerGlow;
  BevelEmbossEffect bevel;
  SatinEffect satin;
  ColorOverlayEffect colorOverlay;
  GradientOverlayEffect gradientOverlay;
  CornerRadiusEffect cornerRadius;
  // Field by field; floats by value.
  bool operator==(const LayerEffects&) const = default;
};

struct LayerMask {
  Plane8 plane;  // 255 shown, 0 hidden; bounds' height × width
  IRect bounds;  // canvas rectangle the plane covers
  bool enabled = true;
  bool linked = true;
  std::uint8_t outside = 255;  // mask value beyond bounds

  // Makes the mask cover r (no margin); false when it would exceed 30720
  // columns or memory runs out, with nothing changed.
  bool grow_to_cover(const IRect& r);
};

class Layer {
 public:
  Layer() = default;
  virtual ~Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  virtual LayerKind kind() const = 0;

  std::uint64_t id = 0;
  std::string name;
  bool visible = true;
  bool locked = false;
  bool clipToBelow = false;
  std::uint8_t opacity = 255;
  std::uint8_t blend = 0;
  BlendIf blendIf;
  LayerEffects effects;
  std::optional<LayerMask> mask;
  std::optional<std::string> vectorMaskPathId;
  bool vectorMaskEnabled = true;
};

using LayerPtr = std::unique_ptr<Layer>;

class GroupLayer final : public Layer {
 public:
  ~GroupLayer() override;
  LayerKind kind() const override { return LayerKind::group; }
  std::vector<LayerPtr> children;  // bottom first
  bool open = true;
  bool passThrough = true;
};

namespace smart_object {
enum Kind : std::int32_t { svg = 0, pdf = 1, ai = 2, tiff = 3 };
}

class SmartObjectLayer final : public Layer {
 public:
  LayerKind kind() const override { return LayerKind::smart_object; }
  std::string source_name;
  smart_object::Kind source_kind = smart_object::svg;
  std::vector<std::uint8_t> source;
  double placement[6] = {1, 0, 0, 1, 0, 0};
  std::string linked_temp_path;
  IRect bounds;
};

class AdjustmentLayer final : public Layer {
 public:
  LayerKind kind() const override { return LayerKind::adjustment; }
  std::string adjustment_kind;
  std::vector<std::uint8_t> params;
};

class PixelLayer final : public Layer {
 public:
  LayerKind kind() const override { return LayerKind::pixel; }

  IRect bounds;
  std::vector<Plane8> planes;
  std::optional<Plane8> transparency;
  bool is_background = false;
  std::vector<DeepPlane> deep_planes;
  std::optional<DeepPlane> deep_transparency;
  // Buffer addresses of the colour planes and then the transparency plane
  // (null when absent) as of the last derivation of the twins: an operation
  // that put a new engine array in place of a plane shows here.
  std::vector<const void*> deep_sources;

  bool has_transparency_data() const { return transparency && transparency->has_data(); }

  bool reset_planes(const IRect& r, int count, bool with_transparency, std::uint8_t colour_fill,
                    std::uint8_t transparency_fill);
  bool has_deep_planes() const;
  bool deep_planes_match() const;
  bool derive_deep_from_proxy();
  void derive_proxy_from_deep(const IRect& r);
  void update_deep_from_proxy(const IRect& r);
  void drop_deep_planes();
  void record_deep_sources();
  bool deep_sources_current() const;

  // Enlarges planes and twins to cover the canvas rectangle plus a 64-pixel
  // margin in one step; false (nothing changed) past 30720 columns, for a
  // layer without planes in a Multichannel document, or without memory.
  static bool grow_to_cover(PixelLayer& layer, const IRect& r, Mode mode);
};

inline PixelLayer* as_pixel(Layer* l) {
  return l && l->kind() == LayerKind::pixel ? static_cast<PixelLayer*>(l) : nullptr;
}
inline const PixelLayer* as_pixel(const Layer* l) {
  return l && l->kind() == LayerKind::pixel ? static_cast<const PixelLayer*>(l) : nullptr;
}
inline GroupLayer* as_group(Layer* l) {
  return l && l->kind() == LayerKind::group ? static_cast<GroupLayer*>(l) : nullptr;
}
inline const GroupLayer* as_group(const Layer* l) {
  return l && l->kind() == LayerKind::group ? static_cast<const GroupLayer*>(l) : nullptr;
}

}  // namespace photodoc
