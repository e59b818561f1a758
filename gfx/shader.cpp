/*
 * Builds cairo patterns from immutable shader descriptions. The factories check their input and
 * return null when it is unusable; makePattern later turns a description into a pattern for the
 * current drawing context. Gradients and images map directly onto cairo patterns, while sweeps and
 * pictures are first drawn into a temporary surface sized for the device. Gradient stops are
 * normalised once, in MakeGradient, and the colour averaging depends on that.
 */
#include "gfx/shader.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "gfx/cairo_util.h"
#include "gfx/canvas.h"
#include "gfx/picture.h"

namespace gfx {

namespace {

constexpr double kNearlyZero = 1.0 / 4096;

bool AllFinite(std::initializer_list<double> v) {
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return true;
}

Color Lerp(Color a, Color b, double t) {
  // The difference is taken in double because unsigned subtraction would wrap when y is below x:
  // 200 to 100 at t = 0.25 gives 175.
  auto mix = [t](unsigned x, unsigned y) {
    return static_cast<unsigned>(std::lround(x + (static_cast<double>(y) - x) * t));
  };
  return ColorSetARGB(mix(ColorGetA(a), ColorGetA(b)), mix(ColorGetR(a), ColorGetR(b)),
                      mix(ColorGetG(a), ColorGetG(b)), mix(ColorGetB(a), ColorGetB(b)));
}

double TileT(double t, TileMode mode) {
  switch (mode) {
    case TileMode::kClamp:
    case TileMode::kDecal:
      return std::clamp(t, 0.0, 1.0);
    case TileMode::kRepeat:
      return t - std::floor(t);
    case TileMode::kMirror: {
      // The pattern has period 2: t = 1.25 stays 1.25 and folds back to 0.75, and t = -0.25
      // becomes 1.75 and folds to 0.25.
      double m = t - 2 * std::floor(t / 2);  // [0, 2)
      return m > 1 ? 2 - m : m;
    }
  }
  return t;
}

}  // namespace

Color GradientColorAt(const std::vector<GradientStop>& stops, double t, TileMode mode, bool* outside_decal) {
  if (outside_decal) *outside_decal = false;
  if (stops.empty() || std::isnan(t)) return 0;
  // Decal is decided on the raw t, since TileT would clamp it into range and hide that it lay
  // outside.
  if (mode == TileMode::kDecal && (t < 0 || t > 1)) {
    if (outside_decal) *outside_decal = true;
    return 0;
  }
  t = TileT(t, mode);
  // The search takes the first stop at or beyond t. Where two inner stops share position 0.5, t =
  // 0.5 gives the earlier colour and anything just above blends from the later one, which makes a
  // hard edge.
  if (t <= stops.front().pos) return stops.front().color;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].pos) {
      const double span = stops[i].pos - stops[i - 1].pos;
      if (span <= 0) return stops[i].color;
      return Lerp(stops[i - 1].color, stops[i].color, (t - stops[i - 1].pos) / span);
    }
  }
  return stops.back().color;
}

ShaderPtr Shader::MakeGradient(Kind kind, std::span<const Color> colors, std::span<const float> pos, TileMode mode,
                               const Matrix* local) {
  if (colors.empty() || (!pos.empty() && pos.size() != colors.size())) return nullptr;
  if (local && !local->isFinite()) return nullptr;
  auto s = std::shared_ptr<Shader>(new Shader());
  s->kind_ = kind;
  s->tile_ = s->tile_y_ = mode;
  if (local) s->local_ = *local;
  const size_t n = colors.size();
  double prev = 0;
  // Each position is raised to at least the one before, so the stops never go backwards: {0.5,
  // 0.2} becomes {0.5, 0.5}, and the steps after the loop add 0 and 1 around them.
  for (size_t i = 0; i < n; ++i) {
    double p = pos.empty() ? (n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1)) : pos[i];
    if (!std::isfinite(p)) return nullptr;
    p = std::clamp(p, 0.0, 1.0);
    p = std::max(p, prev);
    prev = p;
    s->stops_.push_back({p, colors[i]});
  }
  // After this step and the next the list spans exactly 0 to 1 and has at least two entries, even
  // for one colour.
  if (s->stops_.front().pos > 0) s->stops_.insert(s->stops_.begin(), {0.0, s->stops_.front().color});
  if (s->stops_.back().pos < 1) s->stops_.push_back({1.0, s->stops_.back().color});
  return s;
}

ShaderPtr Shader::MakeLinear(Point p0, Point p1, std::span<const Color> colors, std::span<const float> pos,
                             TileMode mode, const Matrix* local) {
  if (!p0.isFinite() || !p1.isFinite()) return nullptr;
  auto s = MakeGradient(Kind::kLinear, colors, pos, mode, local);
  if (!s) return nullptr;
  // The object was created non-const in MakeGradient and nobody else holds it yet, so filling in
  // the geometry through const_cast is well defined.
  auto* m = const_cast<Shader*>(s.get());
  m->p0_ = p0;
  m->p1_ = p1;
  return s;
}

ShaderPtr Shader::MakeRadial(Point center, double radius, std::span<const Color> colors, std::span<const float> pos,
                             TileMode mode, const Matrix* local) {
  if (!center.isFinite() || !std::isfinite(radius) || radius < 0) return nullptr;
  auto s = MakeGradient(Kind::kRadial, colors, pos, mode, local);
  if (!s) return nullptr;
  auto* m = const_cast<Shader*>(s.get());
  m->p0_ = m->p1_ = center;
  m->r0_ = 0;
  m->r1_ = radius;
  return s;
}

ShaderPtr Shader::MakeTwoPointConical(Point start, double start_radius, Point end, double end_radius,
                                      std::span<const Color> colors, std::span<const float> pos, TileMode mode,
                                      const Matrix* local) {
  if (!start.isFinite() || !end.isFinite() || !AllFinite({start_radius, end_radius}) || start_radius < 0 ||
      end_radius < 0)
    return nullptr;
  auto s = MakeGradient(Kind::kTwoPointConical, colors, pos, mode, local);
  if (!s) return nullptr;
  auto* m = const_cast<Shader*>(s.get());
  m->p0_ = start;
  m->p1_ = end;
  m->r0_ = start_radius;
  m->r1_ = end_radius;
  return s;
}

ShaderPtr Shader::MakeSweep(Point center, double start_deg, double end_deg, std::span<const Color> colors,
                            std::span<const float> pos, TileMode mode, const Matrix* local) {
  // The angle range must be positive because makeSweepPattern divides by it.
  if (!center.isFinite() || !AllFinite({start_deg, end_deg}) || !(start_deg < end_deg)) return nullptr;
  auto s = MakeGradient(Kind::kSweep, colors, pos, mode, local);
  if (!s) return nullptr;
  auto* m = const_cast<Shader*>(s.get());
  m->p0_ = center;
  m->start_deg_ = start_deg;
  m->end_deg_ = end_deg;
  return s;
}

ShaderPtr Shader::MakeImage(ImagePtr image, TileMode tile_x, TileMode tile_y, SamplingOptions sampling,
                            const Matrix* local) {
  if (!image || (local && !local->isFinite())) return nullptr;
  auto s = std::shared_ptr<Shader>(new Shader());
  s->kind_ = Kind::kImage;
  s->image_ = std::move(image);
  s->tile_ = tile_x;
  s->tile_y_ = tile_y;
  s->sampling_ = sampling;
  if (local) s->local_ = *local;
  return s;
}

ShaderPtr Shader::MakePicture(PicturePtr picture, TileMode tile_x, TileMode tile_y, FilterMode filter,
                              const Matrix* local, const Rect* tile) {
  if (!picture || (local && !local->isFinite())) return nullptr;
  const Rect t = tile ? *tile : picture->cullRect();
  // The width and height become divisors in makePicturePattern, so an empty tile is refused.
  if (t.isEmpty() || !t.isFinite()) return nullptr;
  auto s = std::shared_ptr<Shader>(new Shader());
  s->kind_ = Kind::kPicture;
  s->picture_ = std::move(picture);
  s->tile_ = tile_x;
  s->tile_y_ = tile_y;
  s->sampling_ = {filter, false};
  s->tile_rect_ = t;
  if (local) s->local_ = *local;
  return s;
}

ShaderPtr Shader::makeWithLocalMatrix(const Matrix& m) const {
  auto s = std::shared_ptr<Shader>(new Shader(*this));
  s->local_ = Matrix::Concat(m, local_);
  return s;
}

bool Shader::degenerate() const {
  switch (kind_) {
    case Kind::kLinear:
      return Point::Distance(p0_, p1_) < kNearlyZero;
    case Kind::kRadial:
      return r1_ < kNearlyZero;
    case Kind::kTwoPointConical:
      // Equal centres alone are not degenerate: radii 0 and 10 around one point still make an
      // ordinary radial gradient.
      return Point::Distance(p0_, p1_) < kNearlyZero && std::fabs(r0_ - r1_) < kNearlyZero;
    default:
      return false;
  }
}

Color Shader::degenerateColor(bool* draw_nothing) const {
  *draw_nothing = false;
  if (tile_ == TileMode::kDecal) {
    *draw_nothing = true;
    return 0;
  }
  if (tile_ == TileMode::kClamp) return stops_.back().color;
  // Average colour over [0, 1], each segment weighted by its length.
  double a = 0, r = 0, g = 0, b = 0;
  // Each segment gives half its length to each end colour, and the weights add up to 1 because
  // MakeGradient made the stops span 0 to 1. Black at 0 and white at 1 give 127.5 per colour
  // channel, which rounds to 128.
  for (size_t i = 1; i < stops_.size(); ++i) {
    const double w = (stops_[i].pos - stops_[i - 1].pos) / 2;
    for (const Color c : {stops_[i - 1].color, stops_[i].color}) {
      a += w * ColorGetA(c);
      r += w * ColorGetR(c);
      g += w * ColorGetG(c);
      b += w * ColorGetB(c);
    }
  }
  return ColorSetARGB(static_cast<unsigned>(std::lround(a)), static_cast<unsigned>(std::lround(r)),
                      static_cast<unsigned>(std::lround(g)), static_cast<unsigned>(std::lround(b)));
}

cairo_pattern_t* Shader::makePattern(cairo_t* cr, const Rect& device_bounds) const {
  switch (kind_) {
    case Kind::kLinear:
    case Kind::kRadial:
    case Kind::kTwoPointConical:
      return makeGradientPattern();
    case Kind::kSweep:
      return makeSweepPattern(cr, device_bounds);
    case Kind::kImage:
      return makeImagePattern();
    case Kind::kPicture:
      return makePicturePattern(cr);
  }
  return nullptr;
}

namespace {
// Pattern matrices map user space to pattern space: the inverse of the local matrix.
bool SetPatternMatrix(cairo_pattern_t* p, const Matrix& local) {
  auto inv = local.invert();
  if (!inv) return false;
  cairo_matrix_t m = detail::ToCairo(*inv);
  cairo_pattern_set_matrix(p, &m);
  return cairo_pattern_status(p) == CAIRO_STATUS_SUCCESS;
}
}  // namespace

cairo_pattern_t* Shader::makeGradientPattern() const {
  if (degenerate()) {
    bool nothing = false;
    const Color c = degenerateColor(&nothing);
    if (nothing) return nullptr;
    return cairo_pattern_create_rgba(ColorGetR(c) / 255.0, ColorGetG(c) / 255.0, ColorGetB(c) / 255.0,
                                     ColorGetA(c) / 255.0);
  }
  cairo_pattern_t* p = nullptr;
  if (kind_ == Kind::kLinear)
    p = cairo_pattern_create_linear(p0_.x, p0_.y, p1_.x, p1_.y);
  else
    p = cairo_pattern_create_radial(p0_.x, p0_.y, r0_, p1_.x, p1_.y, r1_);
  // cairo keeps stops with equal offsets in the order they were added, so hard edges depend on
  // this order.
  for (const auto& s : stops_) {
    cairo_pattern_add_color_stop_rgba(p, s.pos, ColorGetR(s.color) / 255.0, ColorGetG(s.color) / 255.0,
                                      ColorGetB(s.color) / 255.0, ColorGetA(s.color) / 255.0);
  }
  cairo_pattern_set_extend(p, detail::ToCairoExtend(tile_));
  if (!SetPatternMatrix(p, local_)) {
    cairo_pattern_destroy(p);
    return nullptr;
  }
  return p;
}

cairo_pattern_t* Shader::makeSweepPattern(cairo_t* cr, const Rect& device_bounds) const {
  // Rasterised at device resolution over the area about to be drawn: exact on
  // raster targets; recorded pictures keep the resolution of their recording.
  if (device_bounds.isEmpty() || !device_bounds.isFinite()) return nullptr;
  cairo_matrix_t ctm_c;
  cairo_get_matrix(cr, &ctm_c);
  const Matrix total = Matrix::Concat(detail::FromCairo(ctm_c), local_);
  const auto inv = total.invert();
  if (!inv) return nullptr;
  // The area grows outwards to whole pixels: left 10.3 and right 20.2 give an origin of 10 and a
  // width of 11.
  const double ox = std::floor(device_bounds.left), oy = std::floor(device_bounds.top);
  const double dw = std::ceil(device_bounds.right) - ox, dh = std::ceil(device_bounds.bottom) - oy;
  constexpr double kMaxSide = 4096;
  // The longer side is capped at kMaxSide: 8192 device pixels give a scale of 0.5 and an image
  // side of 4096.
  const double scale = std::min(1.0, kMaxSide / std::max(dw, dh));
  const int w = std::max(1, static_cast<int>(std::ceil(dw * scale)));
  const int h = std::max(1, static_cast<int>(std::ceil(dh * scale)));
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return nullptr;
  }
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  const double span = end_deg_ - start_deg_;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(stride) * y);
    for (int x = 0; x < w; ++x) {
      // Sampling is at pixel centres. With scale 0.5 and ox = 10, pixel 0 covers device 10 to 12
      // and is sampled at 11.
      const Point g = inv->mapXY(ox + (x + 0.5) / scale, oy + (y + 0.5) / scale);
      double a = std::atan2(g.y - p0_.y, g.x - p0_.x) * (180.0 / M_PI);
      // atan2 returns negative angles where y is negative; -90 becomes 270, so angles run from 0
      // up to 360.
      if (a < 0) a += 360;
      const Color c = GradientColorAt(stops_, (a - start_deg_) / span, tile_);
      row[x] = PremultiplyColor(c);
    }
  }
  cairo_surface_mark_dirty(img);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(img);
  cairo_surface_destroy(img);
  // At full scale image and device pixels line up one to one, so nearest copies them unchanged;
  // only a reduced image needs smoothing when it is stretched.
  cairo_pattern_set_filter(p, scale < 1 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  // user -> device (ctm) -> image pixels
  cairo_matrix_t m = ctm_c;
  cairo_matrix_t to_img;
  cairo_matrix_init(&to_img, scale, 0, 0, scale, -ox * scale, -oy * scale);
  // The local matrix is left out here because the pixel loop has already applied it; the image
  // lies in device space.
  cairo_matrix_multiply(&m, &m, &to_img);
  cairo_pattern_set_matrix(p, &m);
  return p;
}

cairo_pattern_t* Shader::makeImagePattern() const {
  cairo_pattern_t* p = cairo_pattern_create_for_surface(image_->cairoSurface());
  // One extend mode serves both axes: clamp in x with repeat in y repeats in both directions.
  cairo_pattern_set_extend(p, detail::ToCairoExtend(tile_ == TileMode::kClamp ? tile_y_ : tile_));
  cairo_pattern_set_filter(p, detail::ToCairoFilter(sampling_));
  if (!SetPatternMatrix(p, local_)) {
    cairo_pattern_destroy(p);
    return nullptr;
  }
  return p;
}

cairo_pattern_t* Shader::makePicturePattern(cairo_t* cr) const {
  // The tile is drawn once at about the device scale it is used at (cairo
  // rasterises repeating recording patterns at one pixel per pattern unit, so
  // a tile defined in small units would come out blurred).
  cairo_matrix_t ctm_c;
  cairo_get_matrix(cr, &ctm_c);
  const Matrix total = Matrix::Concat(detail::FromCairo(ctm_c), local_);
  double s = total.meanScale();
  if (!std::isfinite(s) || s <= 0) return nullptr;
  const Rect& t = tile_rect_;
  constexpr double kMaxSide = 4096;
  // A tile that spans a whole number of device pixels (up to float error in
  // its size) is drawn at exactly that many, so it repeats without being
  // resampled and its edges stay sharp.
  auto pixels = [&](double extent) {
    // For s = 1, an extent of 10.0004 gives 10 pixels and 10.3 gives 11; the result stays between
    // 1 and kMaxSide.
    const double n = extent * s;
    const double whole = std::round(n);
    return static_cast<int>(std::clamp(std::fabs(n - whole) < 1e-3 ? whole : std::ceil(n), 1.0, kMaxSide));
  };
  const int w = pixels(t.width());
  const int h = pixels(t.height());
  // Recomputed from the rounded counts so that the tile fills its surface exactly: 11 pixels for
  // an extent of 10.3 give about 1.068.
  const double sx = w / t.width(), sy = h / t.height();
  // Inside a cairo group the drawing goes to the group's surface, so that surface decides the kind
  // of tile. Image targets get pixels; others, such as PDF, get a recording that keeps the tile as
  // drawing commands.
  cairo_surface_t* target = cairo_get_group_target(cr);
  cairo_surface_t* tile = nullptr;
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
    tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  } else {
    cairo_rectangle_t ext{0, 0, static_cast<double>(w), static_cast<double>(h)};
    tile = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &ext);
  }
  if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(tile);
    return nullptr;
  }
  {
    cairo_t* tc = cairo_create(tile);
    Canvas tile_canvas(tc);
    cairo_destroy(tc);
    // Points are shifted first and then scaled, so the tile's top left corner lands on pixel (0,
    // 0). Playback takes this matrix as its base, so a setMatrix inside the picture stays relative
    // to it.
    tile_canvas.scale(sx, sy);
    tile_canvas.translate(-t.left, -t.top);
    picture_->playback(&tile_canvas);
  }
  cairo_surface_flush(tile);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(p, detail::ToCairoExtend(tile_ == TileMode::kClamp ? tile_y_ : tile_));
  cairo_pattern_set_filter(p, detail::ToCairoFilter(sampling_));
  auto inv = local_.invert();
  if (!inv) {
    cairo_pattern_destroy(p);
    return nullptr;
  }
  // Read from right to left: user space to shader space, then the same shift and scale that the
  // tile was drawn with. The two must match or the tile would repeat at the wrong size or place.
  Matrix m = Matrix::Scale(sx, sy) * Matrix::Translate(-t.left, -t.top) * *inv;
  cairo_matrix_t cm = detail::ToCairo(m);
  cairo_pattern_set_matrix(p, &cm);
  return p;
}

}  // namespace gfx
