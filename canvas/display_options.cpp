// Display switches of the canvas view, the pixel preview image, the
// recolour preview, the marching-ants clock and the guide hit test.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "scene/paint/color_commands.h"
#include "scene/render/scene_renderer.h"

namespace canvas {

using svgscene::Point;

// Generates a setter that does nothing when the value is unchanged, so a repeated call asks for no
// frame. A real change stores the field and requests a frame without releasing the kept document
// picture, since these setters touch neither it nor cacheDirtyFull_.
#define NORV_SWITCH(setter, field)      \
  void NorvSkiaView::setter(bool v) {   \
    if (field == v) return;             \
    field = v;                          \
    setNeedsRender();                   \
  }
NORV_SWITCH(setArtboardHidden, artboardHidden_)
NORV_SWITCH(setGridVisible, showGrid_)
NORV_SWITCH(setPageTilingHidden, tilingHidden_)
NORV_SWITCH(setTransparencyVisible, showTransparency_)
NORV_SWITCH(setBoundingBoxHidden, bboxHidden_)
NORV_SWITCH(setGuidesHidden, guidesHidden_)
NORV_SWITCH(setSelectionEdgesHidden, edgesHidden_)
#undef NORV_SWITCH

void NorvSkiaView::setGridConfigStep(double step, std::int32_t subdivX, std::int32_t subdivY, bool originMargin,
                                     double margin) {
  // Written as a negated comparison so that NaN is caught as well: NaN > 0 is false, and the step
  // becomes 10 just as for zero or a negative step. The margin test further down works the same
  // way and gives 0.
  if (!(step > 0)) step = 10;
  subdivX = std::clamp(subdivX, 1, 100);
  subdivY = std::clamp(subdivY, 1, 100);
  if (!(margin >= 0)) margin = 0;
  // Compares the corrected values, not the raw arguments: a subdivision of 500 while 100 is stored
  // is clamped to 100 first and counts as no change.
  if (step == gridStep_ && subdivX == gridSubdivX_ && subdivY == gridSubdivY_ && originMargin == gridOriginMargin_ &&
      margin == gridMargin_)
    return;
  gridStep_ = step;
  gridSubdivX_ = subdivX;
  gridSubdivY_ = subdivY;
  gridOriginMargin_ = originMargin;
  gridMargin_ = margin;
  // While the grid is hidden the new values are just stored; setGridVisible(true) asks for the
  // frame that shows them.
  if (showGrid_) setNeedsRender();
}

void NorvSkiaView::setPageMargin(double margin) {
  if (!(margin >= 0)) margin = 0;
  if (margin == pageMargin_) return;
  pageMargin_ = margin;
  setNeedsRender();
}

void NorvSkiaView::setWireframe(bool v) {
  if (wireframe_ == v) return;
  wireframe_ = v;
  // The outline picture serves the wireframe view, so it is dropped on leaving that view.
  if (!v) outlinePic_.reset();
  setNeedsRender();
}

void NorvSkiaView::setDisplayQuality(std::int64_t level) {
  // Levels run from 0 to 2; anything outside falls back to the middle level, so 7 and -1 both
  // become 1.
  if (level < 0 || level > 2) level = 1;
  // With no scene bound there is nothing to redraw. The level is kept, and make_renderer hands it
  // to the next renderer.
  if (!renderer_) {
    displayQuality_ = level;
    return;
  }
  // Both copies must agree before the call is skipped: a renderer that holds another level still
  // gets the stored one applied.
  if (displayQuality_ == level && renderer_->quality_ == level) return;
  displayQuality_ = level;
  applyDisplayQualityToRenderer();
  // What was recorded or rasterised at the old level would otherwise be shown again, so the
  // document picture, the outline picture and the pixel preview image all go before the frame is
  // requested.
  releaseDocPicture();
  outlinePic_.reset();
  ppImage_.reset();
  cacheDirtyFull_ = true;
  setNeedsRender();
}

void NorvSkiaView::applyDisplayQualityToRenderer() {
  if (!renderer_) return;
  renderer_->quality_ = displayQuality_ == 0 ? 0 : displayQuality_ == 2 ? 2 : 1;
}

namespace {

// The hue, saturation and lightness adjustment of the colour commands on a
// 32-bit ARGB colour; alpha kept, channels rounded and clamped.
std::uint32_t recolor_argb(std::uint32_t c, double hue, double sat, double bri) {
  // Splits the packed colour into channels from 0 to 255: 0xFF336699 gives 51, 102 and 153. Alpha
  // takes no part in the adjustment and is copied from the input at the end.
  svgscene::RGB in{static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF),
                   static_cast<double>(c & 0xFF)};
  const svgscene::RGB out = svgscene::adjust_hsl(in, {hue, sat, bri});
  // Rounds to the nearest integer and clamps before packing, because a value outside 0 to 255
  // would spill into the neighbouring channel's bits: 255.6 rounds to 256 and is held at 255.
  auto ch = [](double v) {
    return static_cast<std::uint32_t>(std::clamp(static_cast<long>(std::lround(v)), 0L, 255L));
  };
  return (c & 0xFF000000u) | (ch(out.r) << 16) | (ch(out.g) << 8) | ch(out.b);
}

}  // namespace

std::uint32_t recolorPreviewColor(std::uint32_t argb, double hue, double saturation, double brightness) {
  return recolor_argb(argb, hue, saturation, brightness);
}

// Shows the adjusted colours on the selected elements through the renderer, leaving the scene
// itself unedited here. An empty selection ends a running preview and returns false. The three
// amounts are captured by value, so the colour function does not depend on this call's arguments
// staying alive.
bool NorvSkiaView::setRecolorPreviewHue(double hue, double saturation, double brightness) {
  if (!renderer_) return false;
  if (selection_.empty()) {
    clearRecolorPreview();
    return false;
  }
  svgscene::NidSet ids(selection_.begin(), selection_.end());
  renderer_->set_recolor_preview(ids, [hue, saturation, brightness](std::uint32_t c) {
    return recolor_argb(c, hue, saturation, brightness);
  });
  recolorActive_ = true;
  releaseDocPicture();
  cacheDirtyFull_ = true;
  setNeedsRender();
  return true;
}

void NorvSkiaView::clearRecolorPreview() {
  // The flag keeps this from discarding the document picture when no preview is running.
  // makeSceneHelpers also clears it, because a newly made renderer starts without a preview.
  if (!renderer_ || !recolorActive_) return;
  renderer_->set_recolor_preview({}, {});
  recolorActive_ = false;
  releaseDocPicture();
  cacheDirtyFull_ = true;
  setNeedsRender();
}

void NorvSkiaView::setPixelPreview(bool v) {
  if (pixelPreview_ == v) return;
  pixelPreview_ = v;
  if (!v) ppImage_.reset();
  setNeedsRender();
}

// Keeps a raster of the page at one pixel per user unit. It is redrawn when the document picture's
// epoch or the pixel size differs from those of the kept image, which is why the picture is
// brought up to date before the comparison.
void NorvSkiaView::ensurePixelPreviewImage() {
  if (!scene_ || !renderer_) {
    ppImage_.reset();
    return;
  }
  ensureDocPicture();
  // Rounds up so that a fractional edge still gets a pixel, and never goes below 1: a page 793.7
  // units wide gives 794 pixels.
  const int w = std::max(static_cast<int>(std::ceil(ww_)), 1);
  const int h = std::max(static_cast<int>(std::ceil(wh_)), 1);
  if (ppImage_ && ppImageEpoch_ == docPictureEpoch_ && ppImageW_ == w && ppImageH_ == h) return;
  // No GPU here, so the document surface is always a CPU raster.
  auto surface = gfx::Surface::MakeRaster(w, h);
  if (!surface) {
    ppImage_.reset();
    return;
  }
  gfx::Canvas* c = surface->getCanvas();
  c->clear(0x00000000);
  // Moves the page's corner to pixel (0, 0): with a page at (10, 20), the user point (15, 20)
  // lands on pixel (5, 0).
  c->translate(-wx_, -wy_);
  if (docPicture_)
    c->drawPicture(docPicture_);
  else
    renderer_->render(c, svgscene::Rect{});
  ppImage_ = surface->makeImageSnapshot();
  ppImageEpoch_ = docPictureEpoch_;
  ppImageW_ = w;
  ppImageH_ = h;
}

void NorvSkiaView::setSmartGuides(bool v) {
  smartGuides_ = v;
  if (!v) sgHasGuideX_ = sgHasGuideY_ = false;
}

void NorvSkiaView::setSnapToPoint(bool v) {
  snapPoint_ = v;
  if (!v) spHasHit_ = false;
}

bool NorvSkiaView::antsActive() const {
  return marquee_ || zoomMarquee_ || peMarquee_ || shape_.measureActive || shape_.measureHasLine;
}

float NorvSkiaView::antsPhaseForCycle(double cycle) const {
  // The fraction of twice the time runs from 0 to 1 every half second. At t = 10.3 it is that of
  // 20.6, so 0.6; a cycle of 8 at scale 2 then gives a phase of 9.6 device pixels.
  const double t = std::chrono::duration<double>(clock_->now().time_since_epoch()).count();
  const double two_t = 2 * t;
  return static_cast<float>(backingScale() * cycle * (two_t - std::floor(two_t)));
}

// Brings the clock in line with antsActive(). When both already agree nothing happens, so it can
// be called after any change to the marquees or the measuring state without starting a second
// clock.
void NorvSkiaView::updateAntsTimer() {
  const bool running = antsTimerRunning();
  if (antsActive() && !running) {
    // A repeating 1/30 s clock made of one-shot posts, each re-arming the next.
    struct Tick {
      static void arm(NorvSkiaView& v) {
        v.antsTimer_ = v.postDelayedWeak(1.0 / 30, [](NorvSkiaView& view) {
          if (view.antsActive()) {
            view.setNeedsRender();
            arm(view);
          } else {
            view.antsTimer_ = kb::PostToken();
          }
        });
      }
    };
    Tick::arm(*this);
  } else if (!antsActive() && running) {
    antsTimer_.cancel();
    antsTimer_ = kb::PostToken();
  }
}

bool NorvSkiaView::guideHitAtView(Point view, std::string* id, std::string* kind, double* coord) const {
  if (!scene_ || guidesLocked_) return false;
  const svgscene::Node* layer = norv_find_guides_layer(scene_->root());
  if (!layer || svgscene::get_attr(*layer, "display") == "none") return false;
  // Takes guide coordinates through the layer's accumulated transform and then the camera into
  // device pixels. The division by the backing scale below brings them to view units, in which the
  // pointer and the tolerance of 5 are given.
  const svgscene::Mat3 M = svgscene::mat_mul(cameraMatrix(), svgscene::accumulated_transform(scene_->root(), layer->nid));
  const double s = backingScale();
  bool hit = false;
  double best = 5;
  for (const svgscene::Node& g : layer->children) {
    if (!g.is_element()) continue;
    const auto& gkind = svgscene::get_attr(g, "data-norv-guide");
    const auto& gid = svgscene::get_attr(g, "id");
    if (gkind.empty() || gid.empty()) continue;
    auto num = [&](std::string_view n) {
      double v = svgscene::attr_number(g, n, 0);
      return std::isfinite(v) ? v : 0.0;
    };
    Point a = svgscene::map_point(M, {num("x1"), num("y1")});
    Point b = svgscene::map_point(M, {num("x2"), num("y2")});
    a = {a.x / s, a.y / s};
    b = {b.x / s, b.y / s};
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = 0;
    // Finds the nearest point on the segment between the guide's ends; the clamp keeps it from
    // running past either end. A guide whose ends coincide has no direction to divide by, so t
    // stays 0 and the distance is measured to its first end.
    if (len2 > 1e-12) t = std::clamp(((view.x - a.x) * dx + (view.y - a.y) * dy) / len2, 0.0, 1.0);
    const double d = std::hypot(view.x - (a.x + t * dx), view.y - (a.y + t * dy));
    // The nearest guide wins, and at equal distance the later one: distances of 3, 4 and 3 pick
    // the third. The outputs may be null and are left untouched when nothing is hit.
    if (d <= 5 && d <= best) {
      best = d;
      hit = true;
      if (id) *id = gid;
      if (kind) *kind = gkind;
      // Reports the guide's own attribute value in the layer's units, not the mapped view
      // position: x1 for a kind of "v", y1 for any other kind.
      if (coord) *coord = gkind == "v" ? num("x1") : num("y1");
    }
  }
  return hit;
}

}  // namespace canvas
