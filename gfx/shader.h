#pragma once
// Shaders: what a paint fills with when it is not a plain colour. Linear,
// radial and two-point conical gradients map onto cairo gradient patterns; the
// sweep gradient is our own pixel code; image and picture shaders tile an image
// or a recorded picture. Shaders are immutable and shared.

#include <memory>
#include <span>
#include <vector>

#include "gfx/cairo_fwd.h"
#include "gfx/color.h"
#include "gfx/image.h"
#include "gfx/path.h"
#include "gfx/sampling.h"

namespace gfx {

class Picture;
using PicturePtr = std::shared_ptr<const Picture>;
class Shader;
using ShaderPtr = std::shared_ptr<const Shader>;

struct GradientStop {
  double pos = 0;
  Color color = 0;  // unpremultiplied
};

class Shader {
 public:
  enum class Kind { kLinear, kRadial, kTwoPointConical, kSweep, kImage, kPicture };

  // Gradients. `pos` is empty (stops spread evenly) or one position per colour;
  // positions are clamped to [0, 1] and made non-decreasing, and stops at 0 and
  // 1 are added with the end colours when missing. Colours are interpolated
  // unpremultiplied. Null for no colours, a count mismatch or non-finite input.
  // A degenerate geometry (equal points, zero radius) paints like the Skia
  // model: the last colour for clamp, the average colour for repeat and
  // mirror, nothing for decal.
  static ShaderPtr MakeLinear(Point p0, Point p1, std::span<const Color> colors, std::span<const float> pos,
                              TileMode mode, const Matrix* local = nullptr);
  static ShaderPtr MakeRadial(Point center, double radius, std::span<const Color> colors,
                              std::span<const float> pos, TileMode mode, const Matrix* local = nullptr);
  static ShaderPtr MakeTwoPointConical(Point start, double start_radius, Point end, double end_radius,
                                       std::span<const Color> colors, std::span<const float> pos, TileMode mode,
                                       const Matrix* local = nullptr);
  // Angular gradient around `center`. The angle of a point is measured in
  // degrees in [0, 360) from +x towards +y; t = (angle - start) / (end - start)
  // and the tile mode applies to t. Null unless start < end.
  static ShaderPtr MakeSweep(Point center, double start_deg, double end_deg, std::span<const Color> colors,
                             std::span<const float> pos, TileMode mode, const Matrix* local = nullptr);
  // Tiles an image; the two tile modes must agree except that clamp may pair
  // with anything (the back end has one extend mode per pattern: the x mode wins).
  static ShaderPtr MakeImage(ImagePtr image, TileMode tile_x, TileMode tile_y, SamplingOptions sampling,
                             const Matrix* local = nullptr);
  // Tiles a recorded picture. `tile` defaults to the picture's cull rect.
  static ShaderPtr MakePicture(PicturePtr picture, TileMode tile_x, TileMode tile_y, FilterMode filter,
                               const Matrix* local = nullptr, const Rect* tile = nullptr);

  Kind kind() const { return kind_; }
  const Matrix& localMatrix() const { return local_; }
  TileMode tileMode() const { return tile_; }
  const std::vector<GradientStop>& stops() const { return stops_; }

  // A copy with `m` applied after the current local matrix (the shader's
  // space is mapped by local, then by m).
  ShaderPtr makeWithLocalMatrix(const Matrix& m) const;

  // For gfx/ internals: a cairo pattern drawing this shader in the user space
  // of `cr` as it is now. `device_bounds` is the device-space area that will
  // be drawn (used by shaders rasterised at device resolution). The caller
  // owns the returned reference; null when nothing is to be drawn.
  cairo_pattern_t* makePattern(cairo_t* cr, const Rect& device_bounds) const;

 private:
  Shader() = default;
  static ShaderPtr MakeGradient(Kind kind, std::span<const Color> colors, std::span<const float> pos,
                                TileMode mode, const Matrix* local);
  cairo_pattern_t* makeGradientPattern() const;
  cairo_pattern_t* makeSweepPattern(cairo_t* cr, const Rect& device_bounds) const;
  cairo_pattern_t* makeImagePattern() const;
  cairo_pattern_t* makePicturePattern(cairo_t* cr) const;
  // Solid colour stand-in for degenerate gradients; nullopt = draw nothing.
  bool degenerate() const;
  Color degenerateColor(bool* draw_nothing) const;

  Kind kind_ = Kind::kLinear;
  Matrix local_;
  TileMode tile_ = TileMode::kClamp;
  TileMode tile_y_ = TileMode::kClamp;
  std::vector<GradientStop> stops_;
  Point p0_, p1_;
  double r0_ = 0, r1_ = 0;
  double start_deg_ = 0, end_deg_ = 360;
  ImagePtr image_;
  SamplingOptions sampling_;
  PicturePtr picture_;
  Rect tile_rect_;
};

// Colour of a gradient's stop list at t (after the tile mode), unpremultiplied
// interpolation. Exposed for the sweep rasteriser and tests.
Color GradientColorAt(const std::vector<GradientStop>& stops, double t, TileMode mode, bool* outside_decal = nullptr);

}  // namespace gfx
