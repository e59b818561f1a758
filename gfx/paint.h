#pragma once
// Paint: how a drawing call colours its geometry (the SkPaint model).

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "gfx/blend_mode.h"
#include "gfx/color.h"
#include "gfx/shader.h"

namespace gfx {

class ImageFilter;  // gfx/filter/image_filter.h
using ImageFilterPtr = std::shared_ptr<const ImageFilter>;

// Dash pattern: on/off lengths and the phase (offset into the pattern).
struct DashEffect {
  std::vector<double> intervals;
  double phase = 0;
  // Null-like (nullopt) when the Skia model refuses the intervals: fewer than
  // two, an odd count, a negative or non-finite length, or a zero total.
  static std::optional<DashEffect> Make(std::span<const double> intervals, double phase);
};

// A colour filter that blends a constant colour over what is drawn with the
// given mode; only kSrcIn (recolour keeping coverage and alpha) is supported.
struct BlendColorFilter {
  Color color = kColorBlack;
  BlendMode mode = BlendMode::kSrcIn;
};

class Paint {
 public:
  enum class Style { kFill, kStroke, kStrokeAndFill };
  enum class Cap { kButt, kRound, kSquare };
  enum class Join { kMiter, kRound, kBevel };

  Paint() = default;
  explicit Paint(Color c) : color_(c) {}

  Color getColor() const { return color_; }
  void setColor(Color c) { color_ = c; }
  unsigned getAlpha() const { return ColorGetA(color_); }
  void setAlpha(unsigned a) { color_ = ColorSetA(color_, a > 255 ? 255 : a); }
  double getAlphaf() const { return getAlpha() / 255.0; }
  // Alpha from a fraction, clamped to [0, 1] and rounded to 8 bits.
  void setAlphaf(double a);

  Style getStyle() const { return style_; }
  void setStyle(Style s) { style_ = s; }
  // Stroke width in local units; 0 is a hairline (one device pixel).
  double getStrokeWidth() const { return stroke_width_; }
  void setStrokeWidth(double w) { stroke_width_ = w >= 0 ? w : stroke_width_; }
  Cap getStrokeCap() const { return cap_; }
  void setStrokeCap(Cap c) { cap_ = c; }
  Join getStrokeJoin() const { return join_; }
  void setStrokeJoin(Join j) { join_ = j; }
  double getStrokeMiter() const { return miter_; }
  void setStrokeMiter(double m) { miter_ = m >= 0 ? m : miter_; }
  const std::optional<DashEffect>& getDash() const { return dash_; }
  void setDash(std::optional<DashEffect> d) { dash_ = std::move(d); }

  bool isAntiAlias() const { return anti_alias_; }
  void setAntiAlias(bool aa) { anti_alias_ = aa; }
  BlendMode getBlendMode() const { return blend_; }
  void setBlendMode(BlendMode m) { blend_ = m; }
  const ShaderPtr& getShader() const { return shader_; }
  void setShader(ShaderPtr s) { shader_ = std::move(s); }
  const std::optional<BlendColorFilter>& getColorFilter() const { return color_filter_; }
  void setColorFilter(std::optional<BlendColorFilter> f) { color_filter_ = f; }
  // Only saveLayer uses it: the layer's content is filtered on restore.
  const ImageFilterPtr& getImageFilter() const { return image_filter_; }
  void setImageFilter(ImageFilterPtr f) { image_filter_ = std::move(f); }

 private:
  Color color_ = kColorBlack;
  Style style_ = Style::kFill;
  double stroke_width_ = 0;
  Cap cap_ = Cap::kButt;
  Join join_ = Join::kMiter;
  double miter_ = 4;
  std::optional<DashEffect> dash_;
  bool anti_alias_ = false;
  BlendMode blend_ = BlendMode::kSrcOver;
  ShaderPtr shader_;
  std::optional<BlendColorFilter> color_filter_;
  ImageFilterPtr image_filter_;
};

}  // namespace gfx
