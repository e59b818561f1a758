#pragma once
// Image filters: a graph of raster effects evaluated over a layer's pixels
// when the layer is restored (the SkImageFilter model). A null input stands
// for the layer's own content (the source graphic). Geometry handed to the
// factories (crops, offsets, deviations, light positions) is in the local
// units of the canvas at the time the layer was saved; the canvas evaluates
// the graph in a pixel space that is that local space scaled, so lengths
// scale with the matrix.
//
// Pixels are evaluated as premultiplied RGBA floats in 0..1; colour filters
// and tables work on unpremultiplied values. All kernels are our own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/blend_mode.h"
#include "gfx/color.h"
#include "gfx/path.h"
#include "gfx/sampling.h"  // TileMode

namespace gfx {

class ImageFilter;
class Picture;
using PicturePtr = std::shared_ptr<const Picture>;
class Shader;
using ShaderPtr = std::shared_ptr<const Shader>;
using ImageFilterPtr = std::shared_ptr<const ImageFilter>;

// Integer pixel rectangle, half open.
struct IRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return !(left < right && top < bottom); }
  int64_t area() const { return isEmpty() ? 0 : int64_t{width()} * height(); }
  IRect intersect(const IRect& o) const;
  IRect join(const IRect& o) const;  // an empty side is ignored
  IRect outset(int d) const { return {left - d, top - d, right + d, bottom + d}; }
  bool operator==(const IRect&) const = default;
  // Smallest pixel rectangle covering `r`, clamped to a safe integer range.
  static IRect RoundOut(const Rect& r);
};

// Caps that keep hostile parameters from stalling or exhausting memory.
// Blur deviations are clamped to this many pixels (per axis).
inline constexpr double kMaxBlurSigma = 512.0;
// Turbulence octaves above this are clamped (finer octaves only alias).
inline constexpr int kMaxTurbulenceOctaves = 24;
// Convolution kernels larger than this per side are refused (no filter).
inline constexpr int kMaxConvolveOrder = 64;
// Morphology radii are clamped to this many pixels.
inline constexpr int kMaxMorphologyRadius = 1024;
// A filter layer larger than this many pixels is first reduced to the visible
// part; if that is still too large the layer is drawn unfiltered.
inline constexpr int64_t kMaxFilterPixels = int64_t{4096} * 4096;
// Graphs deeper than this many nodes are not evaluated (drawn unfiltered).
inline constexpr int kMaxFilterNodes = 4096;

enum class ColorChannel { kR, kG, kB, kA };
enum class NoiseType { kFractalNoise, kTurbulence };
enum class StylizeKind { kDuotone, kGrain, kHalftone };

struct Point3 {
  double x = 0, y = 0, z = 0;
};

struct Light {
  enum class Kind { kDistant, kPoint, kSpot };
  Kind kind = Kind::kDistant;
  Point3 direction;  // distant: unit vector towards the light
  Point3 location;   // point, spot
  Point3 target;     // spot: the point the light aims at
  double falloff = 1;       // spot: specular exponent of the cone
  double cutoff_deg = 180;  // spot: limiting cone angle
};

// Parameters of the stylising effects (colours unpremultiplied ARGB).
struct StylizeParams {
  Color shadow = kColorBlack;
  Color highlight = kColorWhite;
  double amount = 0.35;
  double seed = 0;
  double cell = 6;
  double angle_deg = 45;
  Color ink = kColorBlack;
};

struct FilterImage;
struct FilterEval;

class ImageFilter {
 public:
  virtual ~ImageFilter() = default;
  ImageFilter(const ImageFilter&) = delete;
  ImageFilter& operator=(const ImageFilter&) = delete;

  const std::vector<ImageFilterPtr>& inputs() const { return inputs_; }
  const std::optional<Rect>& crop() const { return crop_; }

  // --- for the evaluator ---
  // Distance in pixels (under `layer`, a scale-translate matrix) over which
  // an output pixel reads its inputs; infinity when any input pixel may
  // matter (tiling, displacement).
  virtual double reach(const Matrix& layer) const = 0;
  // Writes the output over out.rect (zero-filled on entry) from the inputs.
  virtual void compute(const FilterEval& ev, const std::vector<const FilterImage*>& in, FilterImage& out) const = 0;
  // Area of valid output given the inputs' valid areas (before the crop).
  virtual IRect validArea(const FilterEval& ev, const std::vector<const FilterImage*>& in) const;

 protected:
  ImageFilter(std::vector<ImageFilterPtr> inputs, const Rect* crop);

 private:
  std::vector<ImageFilterPtr> inputs_;
  std::optional<Rect> crop_;
};

// Factories (SkImageFilters-like). `crop` may be null (no crop).
namespace ImageFilters {
ImageFilterPtr Blur(double sigma_x, double sigma_y, ImageFilterPtr input, const Rect* crop);
ImageFilterPtr Offset(double dx, double dy, ImageFilterPtr input, const Rect* crop);
// A solid colour over the crop (everywhere without one).
ImageFilterPtr Flood(Color color, const Rect* crop);
// Perlin noise as in the SVG reference code; null for negative frequencies.
// `stitch_w`/`stitch_h` > 0 stitch tiles of that size.
ImageFilterPtr Noise(NoiseType type, double fx, double fy, int octaves, double seed, int stitch_w, int stitch_h,
                     const Rect* crop);
// Row-major 4x5 matrix on unpremultiplied colour; offsets in 0..1 units.
ImageFilterPtr ColorMatrix(const std::array<float, 20>& m, ImageFilterPtr input, const Rect* crop);
// Alpha = 0.2126 R + 0.7152 G + 0.0722 B of the premultiplied colour (the
// luminance weighted by coverage), colour cleared: the mask of a luminance
// mask's content.
ImageFilterPtr LuminanceToAlpha(ImageFilterPtr input);
// Per-channel 256-entry tables on unpremultiplied colour; null leaves a
// channel unchanged.
ImageFilterPtr Table(const std::array<uint8_t, 256>* a, const std::array<uint8_t, 256>* r,
                     const std::array<uint8_t, 256>* g, const std::array<uint8_t, 256>* b, ImageFilterPtr input,
                     const Rect* crop);
// Composition of `foreground` onto `background`: the Porter-Duff modes,
// plus, modulate and every blend mode of CSS compositing (source-over with
// the blend function).
ImageFilterPtr Blend(BlendMode mode, ImageFilterPtr background, ImageFilterPtr foreground, const Rect* crop);
// k1·fg·bg + k2·fg + k3·bg + k4 on premultiplied values.
ImageFilterPtr Arithmetic(double k1, double k2, double k3, double k4, bool enforce_premul, ImageFilterPtr background,
                          ImageFilterPtr foreground, const Rect* crop);
ImageFilterPtr Merge(std::vector<ImageFilterPtr> inputs, const Rect* crop);
// Repeats the input's content inside `src` over `dst`.
ImageFilterPtr Tile(const Rect& src, const Rect& dst, ImageFilterPtr input);
// `kernel` row-major, applied as sum k[cy·w + cx]·in(x + cx − tx, y + cy − ty);
// bias in 0..1 units. Null for an invalid size, kernel or target.
ImageFilterPtr MatrixConvolution(int w, int h, std::vector<double> kernel, double gain, double bias, int tx, int ty,
                                 TileMode edge, bool convolve_alpha, ImageFilterPtr input, const Rect* crop);
ImageFilterPtr DropShadow(double dx, double dy, double sigma_x, double sigma_y, Color color, ImageFilterPtr input,
                          const Rect* crop);
// Null for negative radii.
ImageFilterPtr Dilate(double rx, double ry, ImageFilterPtr input, const Rect* crop);
ImageFilterPtr Erode(double rx, double ry, ImageFilterPtr input, const Rect* crop);
ImageFilterPtr DisplacementMap(ColorChannel x, ColorChannel y, double scale, ImageFilterPtr displacement,
                               ImageFilterPtr color, const Rect* crop);
ImageFilterPtr DiffuseLighting(const Light& light, Color color, double surface_scale, double kd, ImageFilterPtr input,
                               const Rect* crop);
ImageFilterPtr SpecularLighting(const Light& light, Color color, double surface_scale, double ks, double shininess,
                                ImageFilterPtr input, const Rect* crop);
// sRGB transfer curve conversions on unpremultiplied colour.
ImageFilterPtr SRGBToLinear(ImageFilterPtr input);
ImageFilterPtr LinearToSRGB(ImageFilterPtr input);
// The picture drawn in the local units of the layer, as a source with no
// input (an image or element rendered into the filter).
ImageFilterPtr Picture(PicturePtr picture, const Rect* crop);
// The shader painted over the crop (everywhere without one) in the local
// units of the layer, as a source with no input; null for no shader.
ImageFilterPtr Shader(ShaderPtr shader, const Rect* crop);
// Duotone, film grain or halftone screen over the input (no crop).
ImageFilterPtr Stylize(StylizeKind kind, const StylizeParams& params, ImageFilterPtr input);
}  // namespace ImageFilters

// --- evaluation over a layer (used by the canvas) ---

// Pixel rectangle (layer space: `layer` maps local units to it, scale and
// translation only) the filter must be evaluated over so that its output is
// right inside `visible`; it may be empty. False when the graph is too large
// or the area cannot be kept within kMaxFilterPixels: draw unfiltered.
bool FilterLayerBounds(const ImageFilter& filter, const Matrix& layer, const IRect& visible, IRect* out);
// Replaces premultiplied ARGB32 pixels covering `rect` (layer space) by the
// filter's output. False (pixels untouched) when the graph cannot be
// evaluated within the caps.
bool ApplyImageFilter(const ImageFilter& filter, const Matrix& layer, const IRect& rect, uint32_t* pixels,
                      size_t row_bytes);

}  // namespace gfx
