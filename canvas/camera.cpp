// The camera of the canvas view: a zoom and a pan about the page rectangle,
// mapping world units to device pixels, and the zoom and fit commands.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Point;
using svgscene::Rect;

namespace {

constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 256;
// std::clamp hands NaN back unchanged, which is why setZoomAnchored tests for a finite zoom first.
double clamp_zoom(double z) { return std::clamp(z, kMinZoom, kMaxZoom); }

}  // namespace

// Zoom 1 makes the page just fit the drawable on its tighter axis. A 500 x 200 page in a 1000 x
// 800 drawable gives f = min(4, 2) = 2, so zoom 0.9 draws 1.8 device pixels per unit. The pan is
// kept in view points and is scaled to pixels here. A page size that is not positive counts as 1
// to avoid dividing by zero.
Mat3 NorvSkiaView::cameraMatrix() const {
  const double W = drawableW_, H = drawableH_, s = backingScale();
  const double w = ww_ > 0 ? ww_ : 1, h = wh_ > 0 ? wh_ : 1;
  const double f = std::min(H / h, W / w);
  const double cx = wx_ + w / 2, cy = wy_ + h / 2;
  const double k = zoom_ * f;
  // T(W/2 + s·pan) · S(k) · T(−c)
  return Mat3{k, 0, 0, k, W / 2 + s * pan_.x - k * cx, H / 2 + s * pan_.y - k * cy};
}

Point NorvSkiaView::worldFromView(Point v) const {
  const double s = backingScale();
  return svgscene::map_point(inverse_or_identity(cameraMatrix()), {v.x * s, v.y * s});
}

// The other zoom commands end here, so the clamp, the cache invalidation, the callback and the
// redraw request stay together. panByViewDelta repeats the last three steps itself.
void NorvSkiaView::setZoom(double zoom, Point pan) {
  zoom_ = clamp_zoom(zoom);
  pan_ = pan;
  cacheDirtyFull_ = true;
  notifyCameraChanged();
  setNeedsRender();
}

void NorvSkiaView::panByViewDelta(Point d) {
  pan_.x += d.x;
  pan_.y += d.y;
  cacheDirtyFull_ = true;
  notifyCameraChanged();
  setNeedsRender();
}

void NorvSkiaView::fitPage() { setZoom(0.9, {0, 0}); }

namespace {

// Zoom and pan that make `b` fill `share` of the view on its tighter axis,
// centred. False when nothing can be computed.
bool fit_box(const Rect& b, double share, double W, double H, double s, double wx, double wy, double ww, double wh,
             double& z, Point& pan) {
  const double w = ww > 0 ? ww : 1, h = wh > 0 ? wh : 1;
  const double f = std::min(H / h, W / w);
  if (!(W > 0) || !(H > 0) || !(s > 0) || !(f > 0)) return false;
  double wb = b.xmax - b.xmin, hb = b.ymax - b.ymin;
  // A horizontal or vertical line has no extent on one axis. A tenth of the page stands in for it,
  // which avoids a division by zero and a needless jump to the largest zoom.
  if (wb < 1e-6) wb = w * 0.1;
  if (hb < 1e-6) hb = h * 0.1;
  // Dividing by f turns pixels per unit into a zoom relative to the page fit. With a 1000 x 800
  // drawable, f = 2, a 100 x 100 box and share 0.9, this is min(8, 10) * 0.9 / 2 = 3.6.
  z = clamp_zoom(std::min(H / hb, W / wb) * share / f);
  const double cx = wx + w / 2, cy = wy + h / 2;
  // Uses the clamped zoom, so the box stays centred even when the limit keeps it from filling its
  // share.
  pan = {-z * f * ((b.xmin + b.xmax) / 2 - cx) / s, -z * f * ((b.ymin + b.ymax) / 2 - cy) / s};
  return true;
}

}  // namespace

void NorvSkiaView::fitSelection() {
  if (!sceneMode_ || !scene_ || selection_.empty()) return;
  const Rect b = selectionWorldBBox();
  if (b.empty()) return;
  double z = 0;
  Point pan;
  if (!fit_box(b, 0.9, drawableW_, drawableH_, backingScale(), wx_, wy_, ww_, wh_, z, pan)) return;
  setZoom(z, pan);
}

void NorvSkiaView::zoomToWorldRect(const Rect& r) {
  // The negated comparisons also reject NaN. Unlike fitSelection, a rectangle that is too thin on
  // either axis is ignored here.
  if (!(r.xmax - r.xmin >= 1e-6) || !(r.ymax - r.ymin >= 1e-6)) return;
  double z = 0;
  Point pan;
  if (!fit_box(r, 0.85, drawableW_, drawableH_, backingScale(), wx_, wy_, ww_, wh_, z, pan)) return;
  setZoom(z, pan);
}

void NorvSkiaView::setZoomAnchored(double zoom, Point p, Point v) {
  const double W = drawableW_, H = drawableH_, s = backingScale();
  const double w = ww_ > 0 ? ww_ : 1, h = wh_ > 0 ? wh_ : 1;
  const double f = std::min(H / h, W / w);
  if (!(W > 0) || !(H > 0) || !(s > 0) || !(f > 0) || !std::isfinite(zoom)) return;
  const double z = clamp_zoom(zoom);
  const double cx = wx_ + w / 2, cy = wy_ + h / 2;
  // Solves the camera equation for the pan that puts world point p under view point v. It must use
  // the clamped zoom, or p would drift away from v at the zoom limits.
  setZoom(z, {(v.x * s - W / 2 - z * f * (p.x - cx)) / s, (v.y * s - H / 2 - z * f * (p.y - cy)) / s});
}

void NorvSkiaView::zoomActualSize() {
  const double f = fitPointsPerUnit();
  setZoom(f > 0 ? 1 / f : 1, {0, 0});
}

void NorvSkiaView::zoomInStep() { zoomAroundView(viewCentrePoint(), 1.25); }
void NorvSkiaView::zoomOutStep() { zoomAroundView(viewCentrePoint(), 0.75); }
void NorvSkiaView::zoomToolClickOut(bool out) { zoomToolClickOut(out, viewCentrePoint()); }
void NorvSkiaView::zoomToolClickOut(bool out, Point v) { zoomAroundView(v, out ? 0.5 : 2.0); }

void NorvSkiaView::zoomAroundView(Point v, double factor) {
  // Taken with the old camera, before the zoom changes: this is the world point that has to stay
  // under v.
  const Point w = worldFromView(v);
  const double z = clamp_zoom(zoom_ * factor);
  if (z == zoom_) return;
  const double ww = ww_ > 0 ? ww_ : 1, wh = wh_ > 0 ? wh_ : 1;
  const double k = std::min(drawableH_ / wh, drawableW_ / ww);
  const double b = backingScale();
  Point pan = pan_;
  if (k > 0 && b > 0) {
    // The point's offset from the page centre grows by (z - zoom_) * k pixels, so the pan takes
    // back the same amount, converted to view points.
    pan.x += (zoom_ - z) * k * (w.x - (wx_ + ww / 2)) / b;
    pan.y += (zoom_ - z) * k * (w.y - (wy_ + wh / 2)) / b;
  }
  setZoom(z, pan);
}

double NorvSkiaView::zoomPercent() const {
  double z = 0;
  if (rulerZoom(&z, nullptr, nullptr) && z > 0) return z * 100;
  return 100;
}

void NorvSkiaView::setZoomPercent(double percent) {
  const double f1 = fitPointsPerUnit();
  if (!(percent > 0) || !(f1 > 0)) return;
  // percent / 100 / f1 is the wanted zoom, and dividing by the current one gives the factor. With
  // f1 = 2 and zoom 0.9, 100 percent needs 0.5, a factor of about 0.56.
  if (zoom_ > 0)
    zoomAroundView(viewCentrePoint(), percent / 100 / f1 / zoom_);
  else
    setZoom(percent / 100 / f1, pan_);
}

double NorvSkiaView::fitPointsPerUnit() const {
  const double s = backingScale(), W = drawableW_, H = drawableH_;
  if (!(s > 0) || !(W > 0) || !(H > 0)) return 0;
  const double w = ww_ > 0 ? ww_ : 1, h = wh_ > 0 ? wh_ : 1;
  return std::min(H / h, W / w) / s;
}

void NorvSkiaView::notifyCameraChanged() {
  if (callbacks.onCameraChanged) callbacks.onCameraChanged();
}

// Gives view points per world unit and the view position of the world origin. Null outputs are
// skipped, and on false nothing is written. Unlike cameraMatrix, it refuses a page without a
// positive size.
bool NorvSkiaView::rulerZoom(double* zoom, double* originX, double* originY) const {
  const double s = backingScale();
  if (!(sceneMode_ && scene_) || !(ww_ > 0) || !(wh_ > 0) || !(s > 0)) return false;
  const Mat3 M = cameraMatrix();
  if (!(M.a > 0)) return false;
  if (zoom) *zoom = M.a / s;
  if (originX) *originX = M.e / s;
  if (originY) *originY = M.f / s;
  return true;
}

bool NorvSkiaView::navigatorPageRect(Rect* page, Rect* visible, double* pointsPerUnit) const {
  double z = 0, ox = 0, oy = 0;
  if (!rulerZoom(&z, &ox, &oy) || !(z > 0)) return false;
  if (!(boundsW_ > 0) || !(boundsH_ > 0) || !(ww_ > 0) || !(wh_ > 0)) return false;
  if (page) *page = {wx_, wy_, wx_ + ww_, wy_ + wh_};
  // Inverts view = origin + z * world at the two view edges. With ox = 100, z = 2 and a view 800
  // points wide, the visible x range is -50 to 350.
  if (visible) *visible = {-ox / z, -oy / z, -ox / z + boundsW_ / z, -oy / z + boundsH_ / z};
  if (pointsPerUnit) *pointsPerUnit = z;
  return true;
}

}  // namespace canvas
