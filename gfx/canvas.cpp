#include "gfx/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "util/cancel_token.h"

#include "gfx/cairo_util.h"
#include "gfx/contour_measure.h"
#include "gfx/coverage_raster.h"
#include "gfx/filter/image_filter.h"
#include "gfx/path_flatten.h"
#include "gfx/path_ops.h"
#include "gfx/picture.h"
#include "gfx/stroker.h"
#include "gfx/surface_budget.h"

namespace gfx {

// ---------------------------------------------------------------------------
// cairo helpers
// ---------------------------------------------------------------------------
namespace detail {

cairo_operator_t ToCairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::kClear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::kSrc: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::kDst: return CAIRO_OPERATOR_DEST;
    case BlendMode::kSrcOver: return CAIRO_OPERATOR_OVER;
    case BlendMode::kDstOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::kSrcIn: return CAIRO_OPERATOR_IN;
    case BlendMode::kDstIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::kSrcOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::kDstOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::kSrcATop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::kDstATop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::kXor: return CAIRO_OPERATOR_XOR;
    case BlendMode::kPlus: return CAIRO_OPERATOR_ADD;
    // cairo has no modulate operator; layers and fills composite it exactly
    // on raster targets (see compositeModulate), strokes and vector targets
    // use multiply, which differs only where either side is not opaque.
    case BlendMode::kModulate: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::kScreen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::kOverlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::kDarken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::kLighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::kColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::kColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::kHardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::kSoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::kDifference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::kExclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::kMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::kHue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::kSaturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::kColor: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::kLuminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
  }
  return CAIRO_OPERATOR_OVER;
}

Rect UserToDeviceRect(cairo_t* cr, double x1, double y1, double x2, double y2) {
  Point pts[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  for (auto& p : pts) cairo_user_to_device(cr, &p.x, &p.y);
  return Rect::Bounds(pts);
}

}  // namespace detail

namespace {

constexpr double kConicTolerance = 1e-3;

void AppendConic(cairo_t* cr, Point p0, Point p1, Point p2, double w, int depth) {
  // A conic within [0.5, 1] weight is close to its cubic with the control
  // points pulled in by 4w / (3 (1 + w)) (exact for w = 1, the standard
  // circle constant for a quarter circle); others are halved first.
  if ((w >= 0.5 && w <= 1.0 + kConicTolerance) || depth >= 5 || !std::isfinite(w) || w <= 0) {
    const double k = (std::isfinite(w) && w > 0) ? 4 * w / (3 * (1 + w)) : 2.0 / 3.0;
    const Point c1 = p0 + (p1 - p0) * k;
    const Point c2 = p2 + (p1 - p2) * k;
    cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p2.x, p2.y);
    return;
  }
  const double s = 1 / (1 + w);
  const Point a = (p0 + p1 * w) * s;
  const Point m = (p0 + p1 * (2 * w) + p2) * (0.5 * s);
  const Point b = (p1 * w + p2) * s;
  const double nw = std::sqrt(0.5 + w * 0.5);
  AppendConic(cr, p0, a, m, nw, depth + 1);
  AppendConic(cr, m, b, p2, nw, depth + 1);
}

cairo_fill_rule_t ToCairoFillRule(PathFillType ft) {
  return ConvertToNonInverse(ft) == PathFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

void SetAntialias(cairo_t* cr, bool aa) { cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE); }

bool IsImageSurface(cairo_surface_t* s) {
  return s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
}

}  // namespace

// ---------------------------------------------------------------------------
// Canvas
// ---------------------------------------------------------------------------
Canvas::Canvas(cairo_t* cr) : cr_(cairo_reference(cr)) {}

Canvas::~Canvas() {
  restoreToCount(1);
  cairo_destroy(cr_);
}

int Canvas::save() {
  record([](Canvas& c) { c.save(); });
  const int count = getSaveCount();
  cairo_save(cr_);
  stack_.push_back({});
  return count;
}

int Canvas::saveLayer(const Rect* bounds, const Paint* paint) {
  if (record_) {
    std::optional<Rect> b = bounds ? std::optional<Rect>(*bounds) : std::nullopt;
    std::optional<Paint> p = paint ? std::optional<Paint>(*paint) : std::nullopt;
    record([b, p](Canvas& c) { c.saveLayer(b ? &*b : nullptr, p ? &*p : nullptr); });
  }
  const int count = getSaveCount();
  SaveRec rec;
  rec.layer = true;
  if (paint) {
    rec.mode = paint->getBlendMode();
    rec.alpha = paint->getAlphaf();
  }
  // While recording, a filter layer is an ordinary layer for the state
  // queries; the filter runs when the picture is replayed.
  if (paint && paint->getImageFilter() && !record_ && saveFilterLayer(bounds, *paint, rec)) {
    stack_.push_back(rec);
    return count;
  }
  cairo_save(cr_);
  if (bounds && bounds->isFinite()) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, bounds->left, bounds->top, bounds->width(), bounds->height());
    SetAntialias(cr_, false);
    cairo_clip(cr_);
  }
  cairo_push_group(cr_);
  stack_.push_back(rec);
  return count;
}

int Canvas::saveLayerAlpha(const Rect* bounds, unsigned alpha) {
  Paint p;
  p.setAlpha(alpha);
  return saveLayer(bounds, &p);
}

int Canvas::saveLayerAlphaAround(const Rect& area, unsigned alpha) {
  if (record_) record([area, alpha](Canvas& c) { c.saveLayerAlphaAround(area, alpha); });
  const int count = getSaveCount();
  SaveRec rec;
  rec.layer = true;
  Paint p;
  p.setAlpha(alpha);
  rec.mode = p.getBlendMode();
  rec.alpha = p.getAlphaf();
  cairo_save(cr_);
  const Rect dev = detail::UserToDeviceRect(cr_, area.left, area.top, area.right, area.bottom);
  if (dev.isFinite() && !dev.isEmpty()) {
    // The clip goes on whole device pixels, so it never cuts a pixel the
    // area reaches.
    cairo_matrix_t saved;
    cairo_get_matrix(cr_, &saved);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    const double l = std::floor(dev.left) - 2, t = std::floor(dev.top) - 2;
    cairo_rectangle(cr_, l, t, std::ceil(dev.right) + 2 - l, std::ceil(dev.bottom) + 2 - t);
    SetAntialias(cr_, false);
    cairo_clip(cr_);
    cairo_set_matrix(cr_, &saved);
  }
  cairo_push_group(cr_);
  stack_.push_back(rec);
  return count;
}

void Canvas::restore() {
  if (stack_.empty()) return;
  record([](Canvas& c) { c.restore(); });
  SaveRec rec = stack_.back();
  stack_.pop_back();
  if (rec.outer) {
    restoreFilterLayer(rec);
    return;
  }
  if (rec.layer) {
    cairo_pattern_t* group = cairo_pop_group(cr_);
    compositeGroup(group, rec.mode, rec.alpha);
    cairo_pattern_destroy(group);
  }
  cairo_restore(cr_);
}

bool Canvas::saveFilterLayer(const Rect* bounds, const Paint& paint, SaveRec& rec) {
  cairo_matrix_t cm;
  cairo_get_matrix(cr_, &cm);
  const Matrix ctm = detail::FromCairo(cm);
  // The filter runs in a pixel space that is the local space scaled; any
  // rotation or skew of the matrix is applied to its result.
  Matrix layer = ctm;
  Matrix post;
  if (!ctm.isScaleTranslate()) {
    const double sx = std::hypot(ctm.sx, ctm.ky), sy = std::hypot(ctm.kx, ctm.sy);
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return false;
    layer = Matrix::Scale(sx, sy);
    post = Matrix::Concat(ctm, Matrix::Scale(1 / sx, 1 / sy));
  }
  const Rect dev = getDeviceClipBounds();
  std::optional<Matrix> inv_post;
  IRect visible, area;
  for (int attempt = 0;; ++attempt) {
    inv_post = post.invert();
    if (!inv_post) return false;
    visible = dev.isEmpty() ? IRect{} : IRect::RoundOut(inv_post->mapRect(dev));
    if (FilterLayerBounds(*paint.getImageFilter(), layer, visible, &area)) break;
    // Too many pixels at this resolution: run the filter on a coarser grid
    // and scale its result up, rather than dropping the effect.
    if (attempt == 4) return false;
    layer = Matrix::Concat(Matrix::Scale(0.5, 0.5), layer);
    post = Matrix::Concat(post, Matrix::Scale(2, 2));
  }
  if (area.isEmpty()) area = {visible.left, visible.top, visible.left + 1, visible.top + 1};
  // The layer, and the float images the filter works in (its source, its
  // result and one between them at least): beyond the render's surface
  // budget the content draws unfiltered.
  const uint64_t charged = static_cast<uint64_t>(area.area()) * (4 + 3 * 16);
  if (!ChargeSurfaceBytes(charged)) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width(), area.height());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    ReleaseSurfaceBytes(charged);
    return false;
  }
  cairo_surface_set_device_offset(s, -area.left, -area.top);
  cairo_t* cr = cairo_create(s);
  const cairo_matrix_t lm = detail::ToCairo(layer);
  cairo_set_matrix(cr, &lm);
  if (bounds && bounds->isFinite()) {
    cairo_new_path(cr);
    cairo_rectangle(cr, bounds->left, bounds->top, bounds->width(), bounds->height());
    SetAntialias(cr, false);
    cairo_clip(cr);
  }
  cairo_save(cr_);
  rec.filter = paint.getImageFilter();
  rec.outer = cr_;
  rec.raster = s;
  rec.layer_matrix = layer;
  rec.layer_to_device = post;
  rec.saved_replay_base = replay_base_;
  rec.raster_x = area.left;
  rec.raster_y = area.top;
  rec.charged = charged;
  // setMatrix inside the layer stays relative to the same base.
  replay_base_ = Matrix::Concat(*inv_post, replay_base_);
  cr_ = cr;
  return true;
}

void Canvas::restoreFilterLayer(SaveRec& rec) {
  cairo_destroy(cr_);
  cr_ = rec.outer;
  replay_base_ = rec.saved_replay_base;
  cairo_surface_t* s = rec.raster;
  cairo_surface_flush(s);
  const IRect area{rec.raster_x, rec.raster_y, rec.raster_x + cairo_image_surface_get_width(s),
                   rec.raster_y + cairo_image_surface_get_height(s)};
  // A graph that cannot be evaluated leaves the content unfiltered.
  ApplyImageFilter(*rec.filter, rec.layer_matrix, area, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                   static_cast<size_t>(cairo_image_surface_get_stride(s)));
  cairo_surface_mark_dirty(s);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
  const cairo_matrix_t m = detail::ToCairo(rec.layer_to_device);
  cairo_set_matrix(cr_, &m);
  if (!rec.layer_to_device.isIdentity()) cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
  compositeGroup(pat, rec.mode, rec.alpha);
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(s);
  ReleaseSurfaceBytes(rec.charged);
  cairo_restore(cr_);
}

void Canvas::restoreToCount(int count) {
  if (count < 1) count = 1;
  while (getSaveCount() > count) restore();
}

void Canvas::compositeGroup(cairo_pattern_t* group, BlendMode mode, double alpha) {
  if (mode == BlendMode::kModulate && compositeModulate(group, alpha)) return;
  cairo_set_source(cr_, group);
  cairo_set_operator(cr_, detail::ToCairoOperator(mode));
  if (alpha >= 1)
    cairo_paint(cr_);
  else
    cairo_paint_with_alpha(cr_, std::max(alpha, 0.0));
}

bool Canvas::compositeModulate(cairo_pattern_t* group, double alpha) {
  // Exact modulate (src * dst on every premultiplied channel) where both the
  // layer and its backdrop are raster; the result is blended into the
  // backdrop by the clip's coverage, as every draw is.
  cairo_surface_t* src = nullptr;
  cairo_surface_t* dst = cairo_get_group_target(cr_);
  if (cairo_pattern_get_surface(group, &src) != CAIRO_STATUS_SUCCESS || !IsImageSurface(src) || !IsImageSurface(dst))
    return false;
  // Coverage of the current clip over the same area.
  cairo_push_group(cr_);
  cairo_set_source_rgba(cr_, 1, 1, 1, 1);
  cairo_paint(cr_);
  cairo_pattern_t* cov_pat = cairo_pop_group(cr_);
  cairo_surface_t* cov = nullptr;
  if (cairo_pattern_get_surface(cov_pat, &cov) != CAIRO_STATUS_SUCCESS || !IsImageSurface(cov)) {
    cairo_pattern_destroy(cov_pat);
    return false;
  }
  cairo_surface_flush(src);
  cairo_surface_flush(cov);
  cairo_surface_flush(dst);
  struct View {
    unsigned char* data;
    int w, h, stride;
    double ox, oy;  // device offset: pixel = device + offset
  };
  auto view = [](cairo_surface_t* s) {
    View v{cairo_image_surface_get_data(s), cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
           cairo_image_surface_get_stride(s), 0, 0};
    cairo_surface_get_device_offset(s, &v.ox, &v.oy);
    return v;
  };
  const View sv = view(src), cv = view(cov), dv = view(dst);
  auto at = [](const View& v, int x, int y) -> uint32_t* {
    if (x < 0 || y < 0 || x >= v.w || y >= v.h) return nullptr;
    return reinterpret_cast<uint32_t*>(v.data + static_cast<ptrdiff_t>(v.stride) * y) + x;
  };
  const unsigned a8 = static_cast<unsigned>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
  // Walk the coverage surface: outside it nothing changes.
  for (int y = 0; y < cv.h; ++y) {
    for (int x = 0; x < cv.w; ++x) {
      const unsigned m = *at(cv, x, y) >> 24;
      if (m == 0) continue;
      const double devx = x - cv.ox, devy = y - cv.oy;
      uint32_t* d = at(dv, static_cast<int>(std::lround(devx + dv.ox)), static_cast<int>(std::lround(devy + dv.oy)));
      if (!d) continue;
      const uint32_t* sp = at(sv, static_cast<int>(std::lround(devx + sv.ox)), static_cast<int>(std::lround(devy + sv.oy)));
      const uint32_t s = sp ? *sp : 0;
      uint32_t out = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        unsigned sc = (s >> sh) & 0xFF;
        if (a8 != 255) sc = MulDiv255(sc, a8);
        const unsigned dc = (*d >> sh) & 0xFF;
        // layer alpha and clip coverage both fade from the backdrop to s*d
        const unsigned mod = MulDiv255(sc, dc);
        const unsigned full = a8 == 255 ? mod : mod + MulDiv255(dc, 255 - a8);
        const unsigned v = m == 255 ? full : MulDiv255(full, m) + MulDiv255(dc, 255 - m);
        out |= std::min(v, 255u) << sh;
      }
      *d = out;
    }
  }
  cairo_pattern_destroy(cov_pat);
  cairo_surface_mark_dirty(dst);
  return true;
}

// --- matrix ---
void Canvas::translate(double dx, double dy) { concat(Matrix::Translate(dx, dy)); }
void Canvas::scale(double sx, double sy) { concat(Matrix::Scale(sx, sy)); }
void Canvas::rotate(double degrees) { concat(Matrix::RotateDeg(degrees)); }

void Canvas::concat(const Matrix& m) {
  if (m.isIdentity()) return;
  record([m](Canvas& c) { c.concat(m); });
  if (!m.isFinite() || m.determinant() == 0 || !std::isfinite(m.determinant())) {
    // A singular matrix collapses everything drawn: clip everything away
    // instead of putting cairo into an error state.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
    return;
  }
  cairo_matrix_t c = detail::ToCairo(m);
  cairo_transform(cr_, &c);
}

void Canvas::setMatrix(const Matrix& local) {
  record([local](Canvas& c) { c.setMatrix(local); });
  const Matrix m = replay_base_.isIdentity() ? local : Matrix::Concat(replay_base_, local);
  if (!m.isFinite() || m.determinant() == 0 || !std::isfinite(m.determinant())) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
    return;
  }
  cairo_matrix_t c = detail::ToCairo(m);
  cairo_set_matrix(cr_, &c);
}

Matrix Canvas::getTotalMatrix() const {
  cairo_matrix_t c;
  cairo_get_matrix(cr_, &c);
  return detail::FromCairo(c);
}

// --- clip ---
void Canvas::clipRect(const Rect& r, ClipOp op, bool anti_alias) {
  // An aliased rectangle under a matrix without rotation or skew covers the
  // pixels whose centres it contains, an edge through a centre taking the
  // pixel below or to the right: its device edges round half up. (cairo
  // would round such an edge the other way.)
  if (!anti_alias && op == ClipOp::kIntersect && !record_) {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const Rect s = r.makeSorted();
    double x0 = s.left, y0 = s.top, x1 = s.right, y1 = s.bottom;
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    if (m.xy == 0 && m.yx == 0 && std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
        std::max(std::fabs(x0), std::fabs(x1)) < 1e9 && std::max(std::fabs(y0), std::fabs(y1)) < 1e9) {
      const double l = std::floor(std::min(x0, x1) + 0.5), t = std::floor(std::min(y0, y1) + 0.5);
      const double rr = std::floor(std::max(x0, x1) + 0.5), b = std::floor(std::max(y0, y1) + 0.5);
      cairo_new_path(cr_);
      cairo_identity_matrix(cr_);
      cairo_rectangle(cr_, l, t, std::max(rr - l, 0.0), std::max(b - t, 0.0));
      cairo_set_matrix(cr_, &m);
      SetAntialias(cr_, false);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr_);
      return;
    }
  }
  Path p;
  p.addRect(r.makeSorted());
  clipPath(p, op, anti_alias);
}

void Canvas::clipPath(const Path& p, ClipOp op, bool anti_alias) {
  record([p, op, anti_alias](Canvas& c) { c.clipPath(p, op, anti_alias); });
  if (p.isInverseFillType()) op = op == ClipOp::kIntersect ? ClipOp::kDifference : ClipOp::kIntersect;
  cairo_new_path(cr_);
  SetAntialias(cr_, anti_alias);
  if (op == ClipOp::kIntersect) {
    if (!p.isFinite()) {
      cairo_rectangle(cr_, 0, 0, 0, 0);
      cairo_clip(cr_);
      return;
    }
    appendPath(p);
    cairo_set_fill_rule(cr_, ToCairoFillRule(p.getFillType()));
    cairo_clip(cr_);
    return;
  }
  if (!p.isFinite()) return;  // removing nothing
  // Difference: the current clip's bounds with the path cut out, as an
  // even-odd area.
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  if (!(x2 > x1 && y2 > y1)) return;
  const Rect pb = p.getBounds();
  x1 = std::min(x1, pb.left) - 1;
  y1 = std::min(y1, pb.top) - 1;
  x2 = std::max(x2, pb.right) + 1;
  y2 = std::max(y2, pb.bottom) + 1;
  cairo_rectangle(cr_, x1, y1, x2 - x1, y2 - y1);
  // Under even-odd the outer rectangle minus the path is exact only when the
  // path's contours do not overlap; a winding path with several contours is
  // first rewritten as non-overlapping contours.
  Path simple;
  if (ConvertToNonInverse(p.getFillType()) == PathFillType::winding && p.countContours() > 1 &&
      Simplify(p, &simple)) {
    appendPath(simple);
  } else {
    appendPath(p);
  }
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr_);
}

Rect Canvas::getLocalClipBounds() const {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  if (!(x2 > x1 && y2 > y1)) return Rect::MakeEmpty();
  return Rect::MakeLTRB(x1, y1, x2, y2);
}

Rect Canvas::getDeviceClipBounds() const {
  const Rect l = getLocalClipBounds();
  if (l.isEmpty()) return l;
  return detail::UserToDeviceRect(cr_, l.left, l.top, l.right, l.bottom);
}

bool Canvas::isClipEmpty() const { return getLocalClipBounds().isEmpty(); }

// --- paths ---
void Canvas::appendPath(const Path& p) const {
  Path::Iter it(p);
  Point pts[4];
  for (;;) {
    const PathVerb v = it.next(pts);
    switch (v) {
      case PathVerb::move: cairo_move_to(cr_, pts[0].x, pts[0].y); break;
      case PathVerb::line: cairo_line_to(cr_, pts[1].x, pts[1].y); break;
      case PathVerb::quad: {
        const Point c1 = pts[0] + (pts[1] - pts[0]) * (2.0 / 3.0);
        const Point c2 = pts[2] + (pts[1] - pts[2]) * (2.0 / 3.0);
        cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, pts[2].x, pts[2].y);
        break;
      }
      case PathVerb::conic: AppendConic(cr_, pts[0], pts[1], pts[2], it.conicWeight(), 0); break;
      case PathVerb::cubic: cairo_curve_to(cr_, pts[1].x, pts[1].y, pts[2].x, pts[2].y, pts[3].x, pts[3].y); break;
      case PathVerb::close: cairo_close_path(cr_); break;
      case PathVerb::done: return;
    }
  }
}

bool Canvas::setSource(const Paint& paint, const Rect& device_bounds, double* alpha, cairo_pattern_t** mask) {
  *alpha = 1;
  *mask = nullptr;
  const auto& cf = paint.getColorFilter();
  const bool recolor = cf && cf->mode == BlendMode::kSrcIn;
  if (!paint.getShader()) {
    Color c = paint.getColor();
    if (recolor) c = ColorSetA(cf->color, MulDiv255(ColorGetA(cf->color), ColorGetA(c)));
    detail::SetSourceColor(cr_, c);
    return true;
  }
  cairo_pattern_t* pat = paint.getShader()->makePattern(cr_, device_bounds);
  if (!pat) return false;
  if (recolor) {
    // The shader only provides coverage and alpha; the colour comes from the filter.
    detail::SetSourceColor(cr_, ColorSetA(cf->color, MulDiv255(ColorGetA(cf->color), paint.getAlpha())));
    *mask = pat;
    return true;
  }
  cairo_set_source(cr_, pat);
  cairo_pattern_destroy(pat);
  *alpha = paint.getAlphaf();
  return true;
}

void Canvas::paintSource(const Paint& paint, double alpha, cairo_pattern_t* mask) {
  cairo_set_operator(cr_, detail::ToCairoOperator(paint.getBlendMode()));
  if (mask) {
    cairo_mask(cr_, mask);
    cairo_pattern_destroy(mask);
  } else if (alpha >= 1) {
    cairo_paint(cr_);
  } else {
    cairo_paint_with_alpha(cr_, std::max(alpha, 0.0));
  }
}

void Canvas::drawCurrentPath(const Paint& paint, PathFillType fill) {
  switch (paint.getStyle()) {
    case Paint::Style::kFill:
      fillCurrentPath(paint, fill);
      break;
    case Paint::Style::kStroke:
      strokeCurrentPath(paint);
      break;
    case Paint::Style::kStrokeAndFill: {
      cairo_path_t* copy = cairo_copy_path(cr_);
      fillCurrentPath(paint, fill);
      cairo_new_path(cr_);
      cairo_append_path(cr_, copy);
      cairo_path_destroy(copy);
      strokeCurrentPath(paint);
      break;
    }
  }
  cairo_new_path(cr_);
}

void Canvas::fillCurrentPath(const Paint& paint, PathFillType fill) {
  cairo_save(cr_);
  SetAntialias(cr_, paint.isAntiAlias());
  cairo_set_fill_rule(cr_, ToCairoFillRule(fill));
  Rect dev;
  if (paint.getShader() && paint.getShader()->kind() == Shader::Kind::kSweep) {
    double x1, y1, x2, y2;
    if (IsInverseFillType(fill))
      cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    else
      cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
    dev = detail::UserToDeviceRect(cr_, x1, y1, x2, y2);
    if (!dev.intersect(getDeviceClipBounds())) dev = Rect::MakeEmpty();
  }
  if (IsInverseFillType(fill)) {
    // Everything inside the clip except the path: paint all of it in a group,
    // then cut the path out of the group.
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    cairo_push_group(cr_);
    double alpha;
    cairo_pattern_t* mask;
    if (setSource(paint, dev, &alpha, &mask)) {
      if (mask) {
        cairo_mask(cr_, mask);
        cairo_pattern_destroy(mask);
      } else {
        cairo_paint(cr_);
      }
      cairo_append_path(cr_, path);
      cairo_set_operator(cr_, CAIRO_OPERATOR_DEST_OUT);
      cairo_set_source_rgba(cr_, 0, 0, 0, 1);
      cairo_fill(cr_);
    } else {
      alpha = 0;
    }
    cairo_path_destroy(path);
    cairo_pop_group_to_source(cr_);
    cairo_set_operator(cr_, detail::ToCairoOperator(paint.getBlendMode()));
    if (alpha > 0) cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    return;
  }
  double alpha;
  cairo_pattern_t* mask;
  if (!setSource(paint, dev, &alpha, &mask)) {
    cairo_restore(cr_);
    return;
  }
  if (!mask && alpha >= 1 && paint.getBlendMode() == BlendMode::kSrcOver) {
    cairo_fill(cr_);
  } else if (paint.getBlendMode() == BlendMode::kModulate) {
    // cairo has no modulate operator: paint the source into a layer inside the
    // shape's clip and composite that layer with our own modulate.
    cairo_clip(cr_);
    cairo_push_group(cr_);
    Paint over = paint;
    over.setBlendMode(BlendMode::kSrcOver);
    paintSource(over, alpha, mask);
    cairo_pattern_t* group = cairo_pop_group(cr_);
    compositeGroup(group, BlendMode::kModulate, 1);
    cairo_pattern_destroy(group);
  } else {
    // Clip to the shape and paint through the clip: keeps every blend mode
    // inside the shape's coverage.
    cairo_clip(cr_);
    paintSource(paint, alpha, mask);
  }
  cairo_restore(cr_);
}

namespace {

// cairo strokes a curve from tangents it samples along it, and loses the
// outline where a curve turns sharply within a stretch thinner than the
// stroke (an end control point almost on its end point): part of the stroke
// goes missing and a bulge appears elsewhere. Such curves are stroked as fine
// polylines instead, so that the turn gets an ordinary join; every other
// curve is left to cairo.
bool CurveTurnsWithinStroke(const Point p[4], double half_width) {
  // The handle from end point `e` to control point `c` is shorter than the
  // half width and bends by more than 60 degrees into the leg from `c` to
  // the other control point `o`.
  auto sharp_end = [&](Point e, Point c, Point o) {
    const Point h{c.x - e.x, c.y - e.y}, l{o.x - c.x, o.y - c.y};
    const double hn = std::hypot(h.x, h.y), ln = std::hypot(l.x, l.y);
    if (!(hn > 0) || !(hn < half_width) || !(ln > 0)) return false;
    return (h.x * l.x + h.y * l.y) < 0.5 * hn * ln;
  };
  return sharp_end(p[0], p[1], p[2]) || sharp_end(p[3], p[2], p[1]);
}

void FlattenSharpCurvesForStroke(cairo_t* cr, double width) {
  cairo_path_t* path = cairo_copy_path(cr);
  if (!path || path->status != CAIRO_STATUS_SUCCESS) {
    cairo_path_destroy(path);
    return;
  }
  bool any = false;
  {
    Point cur{0, 0};
    for (int i = 0; i < path->num_data && !any; i += path->data[i].header.length) {
      const cairo_path_data_t* d = &path->data[i];
      if (d->header.type == CAIRO_PATH_CURVE_TO) {
        const Point q[4] = {cur, {d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y}, {d[3].point.x, d[3].point.y}};
        any = CurveTurnsWithinStroke(q, width / 2);
        cur = q[3];
      } else if (d->header.type != CAIRO_PATH_CLOSE_PATH) {
        cur = {d[1].point.x, d[1].point.y};
      }
    }
  }
  if (!any) {
    cairo_path_destroy(path);
    return;
  }
  // A fiftieth of a device pixel, in user units.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double scale = std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
  const double tolerance = scale > 0 && std::isfinite(scale) ? 0.02 / scale : 0.02;
  cairo_new_path(cr);
  Point cur{0, 0}, start{0, 0};
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        cur = start = {d[1].point.x, d[1].point.y};
        cairo_move_to(cr, cur.x, cur.y);
        break;
      case CAIRO_PATH_LINE_TO:
        cur = {d[1].point.x, d[1].point.y};
        cairo_line_to(cr, cur.x, cur.y);
        break;
      case CAIRO_PATH_CURVE_TO: {
        const Point q[4] = {cur, {d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y}, {d[3].point.x, d[3].point.y}};
        if (CurveTurnsWithinStroke(q, width / 2)) {
          const int n = std::clamp(CubicSubdivisions(q, tolerance), 1, 4096);
          for (int k = 1; k < n; ++k) {
            const Point e = EvalCubic(q, static_cast<double>(k) / n);
            cairo_line_to(cr, e.x, e.y);
          }
          cairo_line_to(cr, q[3].x, q[3].y);
        } else {
          cairo_curve_to(cr, q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y);
        }
        cur = q[3];
        break;
      }
      case CAIRO_PATH_CLOSE_PATH:
        cairo_close_path(cr);
        cur = start;
        break;
    }
  }
  cairo_path_destroy(path);
}

}  // namespace

void Canvas::strokeCurrentPath(const Paint& paint) {
  cairo_save(cr_);
  SetAntialias(cr_, paint.isAntiAlias());
  switch (paint.getStrokeCap()) {
    case Paint::Cap::kButt: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT); break;
    case Paint::Cap::kRound: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND); break;
    case Paint::Cap::kSquare: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE); break;
  }
  switch (paint.getStrokeJoin()) {
    case Paint::Join::kMiter: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER); break;
    case Paint::Join::kRound: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND); break;
    case Paint::Join::kBevel: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL); break;
  }
  cairo_set_miter_limit(cr_, std::max(paint.getStrokeMiter(), 1.0));
  const double width = paint.getStrokeWidth();
  const bool hairline = width <= 0;
  if (!hairline) cairo_set_line_width(cr_, width);
  if (const auto& d = paint.getDash()) {
    // Dashes of zero length under butt caps have no area: a pattern whose
    // dashes are all empty paints nothing (cairo would still draw the joins
    // of the empty dashes that fall on corners).
    bool any_dash = paint.getStrokeCap() != Paint::Cap::kButt;
    for (std::size_t i = 0; i < d->intervals.size() && !any_dash; i += 2) any_dash = d->intervals[i] > 0;
    if (!any_dash) {
      cairo_restore(cr_);
      return;
    }
    cairo_set_dash(cr_, d->intervals.data(), static_cast<int>(d->intervals.size()), d->phase);
  } else {
    cairo_set_dash(cr_, nullptr, 0, 0);
  }
  Rect dev;
  if (paint.getShader() && paint.getShader()->kind() == Shader::Kind::kSweep) {
    double x1, y1, x2, y2;
    if (hairline)
      cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    else
      cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
    dev = detail::UserToDeviceRect(cr_, x1, y1, x2, y2);
    if (hairline) dev.outset(1, 1);
    if (!dev.intersect(getDeviceClipBounds())) dev = Rect::MakeEmpty();
  }
  // The source is set under the drawing matrix, so shaders keep their place
  // when a hairline drops the matrix below.
  double alpha;
  cairo_pattern_t* mask;
  if (!setSource(paint, dev, &alpha, &mask)) {
    cairo_restore(cr_);
    return;
  }
  if (!hairline) FlattenSharpCurvesForStroke(cr_, width);
  cairo_matrix_t drawing_matrix;
  cairo_get_matrix(cr_, &drawing_matrix);
  if (hairline) {
    // One device pixel whatever the matrix. The path is already in device
    // space inside cairo, so drop the matrix before stroking.
    cairo_identity_matrix(cr_);
    cairo_set_line_width(cr_, 1.0);
  }
  if (!mask && alpha >= 1 && paint.getBlendMode() == BlendMode::kSrcOver) {
    cairo_stroke(cr_);
  } else {
    // Stroke into a group at full strength, then composite the group.
    cairo_push_group(cr_);
    cairo_stroke(cr_);  // with a mask: coverage in the filter colour
    cairo_pattern_t* g = cairo_pop_group(cr_);
    cairo_set_matrix(cr_, &drawing_matrix);  // the mask pattern lives in drawing space
    if (mask) {
      // coverage of the stroke times the shader's alpha, in the filter colour
      cairo_push_group(cr_);
      cairo_set_source(cr_, g);
      cairo_mask(cr_, mask);
      cairo_pattern_destroy(mask);
      cairo_pattern_destroy(g);
      g = cairo_pop_group(cr_);
    }
    cairo_set_source(cr_, g);
    cairo_pattern_destroy(g);
    cairo_set_operator(cr_, detail::ToCairoOperator(paint.getBlendMode()));
    if (alpha >= 1)
      cairo_paint(cr_);
    else
      cairo_paint_with_alpha(cr_, std::max(alpha, 0.0));
  }
  cairo_restore(cr_);
}

bool Canvas::record(std::function<void(Canvas&)> cmd) {
  if (!record_) return false;
  record_->push_back(std::move(cmd));
  return true;
}

void Canvas::drawWithCairo(std::function<void(cairo_t*)> fn) {
  if (!fn) return;
  if (record_) {
    record_->push_back([fn](Canvas& c) { c.drawWithCairo(fn); });
    return;
  }
  cairo_save(cr_);
  cairo_new_path(cr_);
  fn(cr_);
  cairo_restore(cr_);
}

// --- drawing ---
void Canvas::clear(Color c) { drawColor(c, BlendMode::kSrc); }

void Canvas::drawColor(Color c, BlendMode mode) {
  Paint p(c);
  p.setBlendMode(mode);
  drawPaint(p);
}

void Canvas::drawPaint(const Paint& paint) {
  if (record([paint](Canvas& c) { c.drawPaint(paint); })) return;
  cairo_save(cr_);
  cairo_new_path(cr_);
  double alpha;
  cairo_pattern_t* mask;
  if (setSource(paint, getDeviceClipBounds(), &alpha, &mask)) paintSource(paint, alpha, mask);
  cairo_restore(cr_);
}

namespace {

// Points of the contours that draw but have no length (a move followed only
// by lines or a close back to the same point). cairo strokes none of them
// with square caps, where a square centred on the point is due.
std::vector<Point> CanvasZeroLengthContours(const Path& path) {
  std::vector<Point> out;
  const auto verbs = path.verbs();
  const auto pts = path.points();
  std::size_t pi = 0;
  bool open = false, draws = false, degenerate = true;
  Point start;
  auto finish = [&]() {
    if (open && draws && degenerate) out.push_back(start);
    open = draws = false;
    degenerate = true;
  };
  for (PathVerb v : verbs) {
    const int n = PathVerbPointCount(v);
    if (v == PathVerb::move) {
      finish();
      start = pts[pi];
      open = true;
    } else if (v == PathVerb::close) {
      draws = draws || open;
    } else {
      if (!open) {
        open = true;  // an implicit move at the last point
        start = pi > 0 ? pts[pi - 1] : Point{0, 0};
      }
      draws = true;
      for (int k = 0; k < n; ++k)
        if (pts[pi + static_cast<std::size_t>(k)].x != start.x || pts[pi + static_cast<std::size_t>(k)].y != start.y)
          degenerate = false;
    }
    pi += static_cast<std::size_t>(n);
  }
  finish();
  return out;
}

}  // namespace

namespace {

// Dashes that meet with no gap between them: the pattern has a gap of zero
// length and every dash has length. cairo carries the line on through such a
// gap (with the join at a corner); they are cut here instead.
bool CanvasDashesTouch(const DashEffect& d) {
  bool zero_gap = false;
  for (std::size_t i = 0; i + 1 < d.intervals.size(); i += 2) {
    if (!(d.intervals[i] > 0)) return false;
    if (d.intervals[i + 1] == 0) zero_gap = true;
  }
  return zero_gap;
}

// The dashes of `path` as open pieces, the pattern restarting on each
// contour at the phase. Nullopt when there would be too many to cut.
std::optional<Path> CanvasCutDashes(const Path& path, const DashEffect& d) {
  const std::size_t n = d.intervals.size();
  double total = 0;
  for (double v : d.intervals) total += v;
  if (n < 2 || !(total > 0) || !std::isfinite(total)) return std::nullopt;
  double phase = std::fmod(d.phase, total);
  if (phase < 0) phase += total;
  std::size_t first = 0;
  while (phase >= d.intervals[first]) {
    phase -= d.intervals[first];
    first = (first + 1) % n;
  }
  const double first_left = d.intervals[first] - phase;
  Path out;
  std::size_t pieces = 0;
  ContourMeasureIter iter(path, false, 1);
  while (std::shared_ptr<ContourMeasure> c = iter.next()) {
    const double len = c->length();
    if (len / total * double(n) > 200000) return std::nullopt;
    std::size_t i = first;
    double left = first_left;
    double at = 0;
    while (at < len) {
      const double end = std::min(at + left, len);
      if (i % 2 == 0 && end > at) {
        c->getSegment(at, end, &out, true);
        if (++pieces > 200000) return std::nullopt;
      }
      left -= end - at;
      at = end;
      if (left <= total * 1e-12) {
        i = (i + 1) % n;
        left = d.intervals[i];
      }
    }
  }
  return out;
}

}  // namespace

void Canvas::drawPath(const Path& path, const Paint& paint) {
  if (record([path, paint](Canvas& c) { c.drawPath(path, paint); })) return;
  if (!path.isFinite()) return;
  if (path.isEmpty() && !path.isInverseFillType()) return;
  if (paint.getStyle() == Paint::Style::kStroke && paint.getDash() && CanvasDashesTouch(*paint.getDash())) {
    if (std::optional<Path> dashes = CanvasCutDashes(path, *paint.getDash())) {
      Paint plain = paint;
      plain.setDash(std::nullopt);
      if (!dashes->isEmpty()) drawPath(*dashes, plain);
      return;
    }
  }
  if (!drawPathByCoverage(path, paint)) {
    cairo_new_path(cr_);
    appendPath(path);
    drawCurrentPath(paint, path.getFillType());
  }
  // Zero-length contours under square caps: a square of the stroke width,
  // aligned with the user space's x axis (the contour has no direction).
  const double w = paint.getStrokeWidth();
  if (paint.getStyle() != Paint::Style::kFill && paint.getStrokeCap() == Paint::Cap::kSquare && w > 0 &&
      !paint.getDash()) {
    const std::vector<Point> dots = CanvasZeroLengthContours(path);
    if (!dots.empty()) {
      Path squares;
      for (const Point& d : dots) squares.addRect(Rect::MakeXYWH(d.x - w / 2, d.y - w / 2, w, w));
      squares.setFillType(PathFillType::winding);
      Paint fill = paint;
      fill.setStyle(Paint::Style::kFill);
      cairo_new_path(cr_);
      appendPath(squares);
      drawCurrentPath(fill, squares.getFillType());
    }
  }
}

namespace {

// Operators under which painting through a coverage mask equals painting
// through the shape as a clip: those that leave the destination alone where
// the source is absent. The others (and modulate, which cairo lacks) stay
// with cairo's own fill.
bool CoverageMaskKeepsOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::kClear:
    case BlendMode::kSrc:
    case BlendMode::kSrcIn:
    case BlendMode::kSrcOut:
    case BlendMode::kDstIn:
    case BlendMode::kDstATop:
    case BlendMode::kModulate: return false;
    default: return true;
  }
}

// Strokes need this many times the threshold's segments to be drawn here.
constexpr long long kCoverageStrokeFactor = 16;
// Strokes up to this many segments draw from their united outline.
constexpr int kUnitedStrokeSegments = 256;

StrokeStyle CanvasStrokeStyle(const Paint& paint) {
  StrokeStyle st;
  st.width = paint.getStrokeWidth();
  st.miterLimit = std::max(paint.getStrokeMiter(), 1.0);
  switch (paint.getStrokeCap()) {
    case Paint::Cap::kButt: st.cap = StrokeCap::butt; break;
    case Paint::Cap::kRound: st.cap = StrokeCap::round; break;
    case Paint::Cap::kSquare: st.cap = StrokeCap::square; break;
  }
  switch (paint.getStrokeJoin()) {
    case Paint::Join::kMiter: st.join = StrokeJoin::miter; break;
    case Paint::Join::kRound: st.join = StrokeJoin::round; break;
    case Paint::Join::kBevel: st.join = StrokeJoin::bevel; break;
  }
  return st;
}

}  // namespace

bool Canvas::drawPathByCoverage(const Path& path, const Paint& paint) {
  // Strokes go later than fills: cairo strokes ordinary outlines (selection
  // chrome, maps) quickly and exactly, and the raw outline's seams differ
  // from its drawing by a few levels; only crossing-heavy strokes need this.
  const long long threshold = CoverageRasterThreshold();
  const bool stroked = paint.getStyle() != Paint::Style::kFill;
  if (path.countVerbs() <= (stroked ? threshold * kCoverageStrokeFactor : threshold)) return false;
  // Pixels only: vector targets (PDF, SVG) keep the path as a path.
  if (!IsImageSurface(cairo_get_group_target(cr_))) return false;
  if (!paint.isAntiAlias() || path.isInverseFillType() || !CoverageMaskKeepsOperator(paint.getBlendMode()))
    return false;
  const auto& cf = paint.getColorFilter();
  if (cf && cf->mode == BlendMode::kSrcIn) return false;  // the shader becomes a mask of its own
  const Paint::Style style = paint.getStyle();
  if (style == Paint::Style::kStrokeAndFill) return false;
  cairo_matrix_t cm;
  cairo_get_matrix(cr_, &cm);
  const Matrix to_device = Matrix::MakeAll(cm.xx, cm.xy, cm.x0, cm.yx, cm.yy, cm.y0);
  Path outline;
  const Path* shape = &path;
  CoverageRule rule = ConvertToNonInverse(path.getFillType()) == PathFillType::evenOdd ? CoverageRule::evenOdd
                                                                                        : CoverageRule::nonZero;
  if (style == Paint::Style::kStroke) {
    if (paint.getDash() || !(paint.getStrokeWidth() > 0)) return false;
    const double scale = std::max(std::hypot(cm.xx, cm.yx), std::hypot(cm.xy, cm.yy));
    const StrokeStyle st = CanvasStrokeStyle(paint);
    // Curves are followed to a tenth of a device pixel, as cairo's stroker
    // follows them (the outline's finer default shifts anti-aliased edges
    // by a few levels against what cairo draws below the threshold).
    const double res = (scale > 0 && std::isfinite(scale) ? scale : 1) *
                       std::clamp(st.width * 0.0005, std::min(0.01, st.width * 0.01), 0.05) / 0.1;
    // A stroke is its outline filled. The united outline is exact but its
    // union grows with the crossings (a second for a thousand random
    // segments), so only short strokes get it; longer ones fill the raw
    // outline under its signed rule, linear in the path, with anti-aliased
    // edges slightly darker where its pieces overlap inside a pixel.
    if (path.countVerbs() <= kUnitedStrokeSegments && PathOpRefusal(path).empty() &&
        StrokeToFill(path, st, &outline, res)) {
      rule = CoverageRule::nonZero;
    } else if (StrokeToRawOutline(path, st, &outline, res)) {
      // A mirroring matrix turns the outline's winding over.
      rule = to_device.determinant() < 0 ? CoverageRule::negative : CoverageRule::positive;
    } else {
      return kb::cancel_requested();  // cancelled: nothing more to draw; else cairo tries
    }
    shape = &outline;
  }
  const Rect clip = getDeviceClipBounds();
  if (clip.isEmpty()) return true;
  const DeviceBox box{static_cast<int>(std::floor(std::max(clip.left, -1e9))),
                      static_cast<int>(std::floor(std::max(clip.top, -1e9))),
                      static_cast<int>(std::ceil(std::min(clip.right, 1e9))),
                      static_cast<int>(std::ceil(std::min(clip.bottom, 1e9)))};
  CoverageMask mask;
  if (!RasterizePathCoverage(*shape, to_device, rule, box, &mask) || mask.empty()) return true;
  cairo_save(cr_);
  double alpha = 1;
  cairo_pattern_t* extra = nullptr;
  const Rect dev = Rect::MakeXYWH(mask.left, mask.top, mask.width, mask.height);
  if (!setSource(paint, dev, &alpha, &extra)) {
    cairo_restore(cr_);
    return true;
  }
  if (extra) cairo_pattern_destroy(extra);  // not reached: colour-filtered paints stay with cairo
  if (alpha < 1) {
    const unsigned a = static_cast<unsigned>(std::clamp(alpha, 0.0, 1.0) * 255 + 0.5);
    for (std::uint8_t& v : mask.alpha) v = static_cast<std::uint8_t>((v * a + 127) / 255);
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(mask.alpha.data(), CAIRO_FORMAT_A8, mask.width,
                                                                 mask.height, mask.stride);
  // The source stays locked to the drawing space it was set in; the mask
  // is placed in device pixels.
  cairo_identity_matrix(cr_);
  cairo_set_operator(cr_, detail::ToCairoOperator(paint.getBlendMode()));
  cairo_mask_surface(cr_, surface, mask.left, mask.top);
  cairo_surface_destroy(surface);
  cairo_restore(cr_);
  return true;
}

void Canvas::drawRect(const Rect& r, const Paint& paint) {
  Path p;
  p.addRect(r.makeSorted());
  drawPath(p, paint);
}

void Canvas::drawOval(const Rect& r, const Paint& paint) {
  Path p;
  p.addOval(r.makeSorted());
  drawPath(p, paint);
}

void Canvas::drawLine(Point a, Point b, const Paint& paint) {
  Path p;
  p.moveTo(a).lineTo(b);
  Paint s = paint;
  s.setStyle(Paint::Style::kStroke);
  drawPath(p, s);
}

void Canvas::drawImage(const ImagePtr& image, double x, double y, SamplingOptions sampling, const Paint* paint) {
  if (!image) return;
  drawImageRect(image, image->bounds(), Rect::MakeXYWH(x, y, image->width(), image->height()), sampling, paint,
                SrcRectConstraint::kFast);
}

void Canvas::drawImageRect(const ImagePtr& image, const Rect& dst, SamplingOptions sampling, const Paint* paint) {
  if (!image) return;
  drawImageRect(image, image->bounds(), dst, sampling, paint, SrcRectConstraint::kFast);
}

void Canvas::drawImageRect(const ImagePtr& image, const Rect& src_in, const Rect& dst_in, SamplingOptions sampling,
                           const Paint* paint, SrcRectConstraint constraint) {
  if (record_) {
    std::optional<Paint> p = paint ? std::optional<Paint>(*paint) : std::nullopt;
    record([=](Canvas& c) { c.drawImageRect(image, src_in, dst_in, sampling, p ? &*p : nullptr, constraint); });
    return;
  }
  if (!image || !src_in.isFinite() || !dst_in.isFinite()) return;
  Rect src = src_in.makeSorted(), dst = dst_in.makeSorted();
  if (src.isEmpty() || dst.isEmpty()) return;
  // Parts of src outside the image draw nothing: shrink both rectangles.
  Rect clipped = src;
  if (!clipped.intersect(image->bounds())) return;
  const double kx = dst.width() / src.width(), ky = dst.height() / src.height();
  dst = Rect::MakeLTRB(dst.left + (clipped.left - src.left) * kx, dst.top + (clipped.top - src.top) * ky,
                       dst.left + (clipped.right - src.left) * kx, dst.top + (clipped.bottom - src.top) * ky);
  src = clipped;

  cairo_surface_t* surf = image->cairoSurface();
  cairo_surface_t* sub = nullptr;
  double sub_x = 0, sub_y = 0;
  const bool integral = src.left == std::floor(src.left) && src.top == std::floor(src.top) &&
                        src.right == std::floor(src.right) && src.bottom == std::floor(src.bottom);
  if (constraint == SrcRectConstraint::kStrict && integral && src != image->bounds()) {
    // Sampling must not reach outside src: give cairo only those pixels.
    sub = cairo_surface_create_for_rectangle(surf, src.left, src.top, src.width(), src.height());
    sub_x = src.left;
    sub_y = src.top;
    surf = sub;
  }
  cairo_save(cr_);
  cairo_new_path(cr_);
  SetAntialias(cr_, paint && paint->isAntiAlias());
  cairo_rectangle(cr_, dst.left, dst.top, dst.width(), dst.height());
  cairo_clip(cr_);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(surf);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pat, detail::ToCairoFilter(sampling));
  // user (dst) -> image pixels
  const Matrix m = Matrix::Translate(src.left - sub_x, src.top - sub_y) *
                   Matrix::Scale(src.width() / dst.width(), src.height() / dst.height()) *
                   Matrix::Translate(-dst.left, -dst.top);
  cairo_matrix_t cm = detail::ToCairo(m);
  cairo_pattern_set_matrix(pat, &cm);
  const auto& cf = paint ? paint->getColorFilter() : std::nullopt;
  const double alpha = paint ? paint->getAlphaf() : 1.0;
  cairo_set_operator(cr_, detail::ToCairoOperator(paint ? paint->getBlendMode() : BlendMode::kSrcOver));
  if (cf && cf->mode == BlendMode::kSrcIn) {
    detail::SetSourceColor(cr_, ColorSetA(cf->color, static_cast<unsigned>(std::lround(ColorGetA(cf->color) * alpha))));
    cairo_mask(cr_, pat);
  } else {
    cairo_set_source(cr_, pat);
    if (alpha >= 1)
      cairo_paint(cr_);
    else
      cairo_paint_with_alpha(cr_, alpha);
  }
  cairo_pattern_destroy(pat);
  cairo_restore(cr_);
  if (sub) cairo_surface_destroy(sub);
}

void Canvas::drawPicture(const PicturePtr& picture, const Matrix* matrix, const Paint* paint) {
  if (!picture) return;
  if (record_) {
    std::optional<Matrix> m = matrix ? std::optional<Matrix>(*matrix) : std::nullopt;
    std::optional<Paint> p = paint ? std::optional<Paint>(*paint) : std::nullopt;
    record([picture, m, p](Canvas& c) { c.drawPicture(picture, m ? &*m : nullptr, p ? &*p : nullptr); });
    return;
  }
  AutoCanvasRestore guard(this, true);
  if (matrix) concat(*matrix);
  if (paint && (paint->getAlpha() < 255 || paint->getBlendMode() != BlendMode::kSrcOver)) {
    // A paint makes the picture one layer, composited as a whole.
    saveLayer(nullptr, paint);
  }
  picture->playback(this);
}

void Canvas::drawPatch(const std::array<Point, 12>& c, const std::array<Color, 4>& colors, BlendMode mode,
                       const Paint& paint) {
  if (record([c, colors, mode, paint](Canvas& cv) { cv.drawPatch(c, colors, mode, paint); })) return;
  for (const Point& p : c)
    if (!p.isFinite()) return;
  cairo_save(cr_);
  cairo_new_path(cr_);
  if (paint.getShader() && mode == BlendMode::kSrc) {
    // Only the shader shows: fill the patch outline with the paint.
    cairo_move_to(cr_, c[0].x, c[0].y);
    cairo_curve_to(cr_, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
    cairo_curve_to(cr_, c[4].x, c[4].y, c[5].x, c[5].y, c[6].x, c[6].y);
    cairo_curve_to(cr_, c[7].x, c[7].y, c[8].x, c[8].y, c[9].x, c[9].y);
    cairo_curve_to(cr_, c[10].x, c[10].y, c[11].x, c[11].y, c[0].x, c[0].y);
    cairo_close_path(cr_);
    Paint fill = paint;
    fill.setStyle(Paint::Style::kFill);
    drawCurrentPath(fill, PathFillType::winding);
    cairo_restore(cr_);
    return;
  }
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  cairo_mesh_pattern_begin_patch(mesh);
  cairo_mesh_pattern_move_to(mesh, c[0].x, c[0].y);
  cairo_mesh_pattern_curve_to(mesh, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
  cairo_mesh_pattern_curve_to(mesh, c[4].x, c[4].y, c[5].x, c[5].y, c[6].x, c[6].y);
  cairo_mesh_pattern_curve_to(mesh, c[7].x, c[7].y, c[8].x, c[8].y, c[9].x, c[9].y);
  cairo_mesh_pattern_curve_to(mesh, c[10].x, c[10].y, c[11].x, c[11].y, c[0].x, c[0].y);
  for (unsigned i = 0; i < 4; ++i) {
    const Color k = colors[i];
    cairo_mesh_pattern_set_corner_color_rgba(mesh, i, ColorGetR(k) / 255.0, ColorGetG(k) / 255.0,
                                             ColorGetB(k) / 255.0, ColorGetA(k) / 255.0);
  }
  cairo_mesh_pattern_end_patch(mesh);
  cairo_set_source(cr_, mesh);
  cairo_pattern_destroy(mesh);
  Paint p = paint;
  p.setShader(nullptr);
  paintSource(p, p.getAlphaf(), nullptr);
  cairo_restore(cr_);
}

}  // namespace gfx
