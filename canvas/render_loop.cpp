// The render loop of the canvas view: coalesced requests on the main queue,
// retries of dropped frames, surfaces and presentation, the SVG display
// mode, and the document pictures with their invalidation keys.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/render/scene_renderer.h"
#include "util/klogger.h"

namespace canvas {

namespace {
// Recording bounds shared by the document and outline pictures: ten million units each way from
// the origin.
const gfx::Rect kCull = gfx::Rect::MakeLTRB(-1e7, -1e7, 1e7, 1e7);
}

// Any number of requests before the queued task runs end in one frame.
void NorvSkiaView::setNeedsRender() {
  if (renderScheduled_) return;
  renderScheduled_ = true;
  postWeak([](NorvSkiaView& v) {
    // Cleared before drawing, so that a request made during renderNow queues another frame and is
    // not lost.
    v.renderScheduled_ = false;
    v.renderNow();
  });
}

void NorvSkiaView::renderFrameDropped() {
  if (renderRetryArmed_) return;
  if (!platform_ || !platform_->hasWindow() || !platform_->windowVisible()) return;
  const std::int32_t n = renderRetryCount_;
  renderRetryCount_ = n + 1;
  if (n >= 40) return;
  renderRetryDelay_ = renderRetryDelay_ <= 0 ? 0.033 : std::min(renderRetryDelay_ * 2, 0.5);
  renderRetryArmed_ = true;
  postDelayedWeak(renderRetryDelay_, [](NorvSkiaView& v) {
    v.renderRetryArmed_ = false;
    v.setNeedsRender();
  });
}

// A frame that got through gives the next run of drops the full count of retries, starting from
// the shortest delay.
void NorvSkiaView::renderFramePresented() {
  renderRetryDelay_ = 0;
  renderRetryCount_ = 0;
}

bool NorvSkiaView::canPresentFrame() const { return cpuLayer_ != nullptr; }

void NorvSkiaView::renderNow() {
  // Runs before the early returns, so a selection change is reported even when no frame can be
  // drawn.
  teEmitSelChangeIfNeeded();
  if (!canPresentFrame()) return;
  if (masterModel_ && !ensureBoundToActiveScene()) return;
  if (sceneMode_)
    renderSceneIncremental(svgscene::Rect{});
  else
    renderDOM();
}

// Reuses the surface only at exactly the same size. The layer holds this same surface as its
// contents, so drawing into a reused one changes what the layer refers to.
std::shared_ptr<gfx::Surface> NorvSkiaView::acquireFrameSurface(int width, int height) {
  if (cpuSurface_ && cpuW_ == width && cpuH_ == height) return cpuSurface_;
  std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRaster(width, height);
  cpuSurface_ = std::shared_ptr<gfx::Surface>(std::move(s));
  if (!cpuSurface_) {
    // Zero sizes go with the missing surface, and the next call tries the allocation again.
    cpuW_ = cpuH_ = 0;
    return nullptr;
  }
  cpuW_ = width;
  cpuH_ = height;
  return cpuSurface_;
}

void NorvSkiaView::presentFrameSurface(std::shared_ptr<gfx::Surface>& surface) { presentCPUFrame(surface); }

void NorvSkiaView::presentCPUFrame(const std::shared_ptr<gfx::Surface>& surface) {
  if (!surface || !cpuLayer_) return;
  // The layer shows the surface itself: the widget reads its pixels when it
  // paints, on this same thread, so no copy is made.
  surface->pixels();  // finishes pending drawing
  cpuLayer_->contents = surface;
  ++cpuLayer_->presentedFrames;
  // Told last, when the layer already holds the new contents.
  if (platform_) platform_->layerContentsChanged();
}

void NorvSkiaView::renderDOM() {
  const int W = static_cast<int>(drawableW_), H = static_cast<int>(drawableH_);
  if (W < 1 || H < 1) return;
  std::shared_ptr<gfx::Surface> surface = acquireFrameSurface(W, H);
  if (!surface) {
    renderFrameDropped();
    return;
  }
  gfx::Canvas* c = surface->getCanvas();
  c->resetMatrix();
  // The surface may still hold the previous frame; kSrc replaces its pixels outright.
  c->drawColor(0xFFFFFFFF, gfx::BlendMode::kSrc);
  if (dom_ && docW_ > 0 && docH_ > 0) {
    gfx::AutoCanvasRestore restore(c, true);
    const double s = backingScale();
    // Puts the document's centre at the surface's centre, moved by the pan scaled to pixels. At
    // zoom 1 without pan, a 400 by 400 document on an 800 by 600 surface gets k = min(1.5, 2) =
    // 1.5 and covers x 100 to 700 and the full height.
    c->translate(W / 2.0 + s * pan_.x, H / 2.0 + s * pan_.y);
    const double k = zoom_ * std::min(H / docH_, W / docW_);
    c->scale(k, k);
    c->translate(-docW_ / 2, -docH_ / 2);
    c->drawRect(gfx::Rect::MakeWH(docW_, docH_), gfx::Paint(0xFFFFFFFF));
    dom_->renderer->render(c, svgscene::Rect{});
  }
  ++framesDrawn_;
  presentFrameSurface(surface);
  renderFramePresented();
}

// True when a cache of the drawable's size exists. A new one has nothing drawn in it yet, so it is
// marked fully dirty; after a failed allocation the null pointer makes the next call try again.
bool NorvSkiaView::ensureCache() {
  const int W = static_cast<int>(drawableW_), H = static_cast<int>(drawableH_);
  if (W < 1 || H < 1) return false;
  if (docCache_ && cacheW_ == W && cacheH_ == H) return true;
  docCache_ = std::shared_ptr<gfx::Surface>(gfx::Surface::MakeRaster(W, H));
  cacheW_ = W;
  cacheH_ = H;
  cacheDirtyFull_ = true;
  if (docCache_) {
    char line[120];
    std::snprintf(line, sizeof line, "[SkiaProto] doc cache %dx%d on CPU raster backend", W, H);
    ALog().log_info(line);
    NorvSkiaProtoLog("%s", line);
  }
  return docCache_ != nullptr;
}

// The document length that the camera scale turns into backingScale(): with a backing scale of 2
// and a camera scale of 4 it is 0.5. A scale that is zero or not a number counts as 1.
double NorvSkiaView::nonScalingStrokeUnit() const {
  if (pixelPreview_) return 1;
  const svgscene::Mat3 M = cameraMatrix();
  double s = std::hypot(M.a, M.b);
  if (!(s > 0)) s = 1;
  const double u = backingScale() / s;
  return std::isfinite(u) && u > 0 ? u : 1;
}

void NorvSkiaView::ensureDocPicture() {
  if (!scene_ || !renderer_) return;
  const double u = nonScalingStrokeUnit();
  if (docPicture_) {
    // Zooming changes the unit, but only strokes that do not scale depend on it, so a picture
    // without them is kept at every zoom.
    if (!docPicHasNS_ || u == docPicNSUnit_) return;
    docPicture_.reset();
  }
  gfx::PictureRecorder rec;
  gfx::Canvas* c = rec.beginRecording(kCull);
  renderer_->stroke_unit_ = std::isfinite(u) && u > 0 ? u : 1;
  const svgscene::RenderStats stats = renderer_->render(c, svgscene::Rect{});
  docPicture_ = rec.finishRecordingAsPicture();
  docPicNSUnit_ = u;
  docPicHasNS_ = stats.nonscaling_strokes > 0;
  unsupportedCount_ = stats.unresolved_total;
  // The outline picture is keyed on this epoch, so a new recording here makes it stale.
  ++docPictureEpoch_;
}

void NorvSkiaView::replayOutlinePicture(gfx::Canvas* canvas) {
  // Must come before the epoch is compared below, since it may record a new document picture and
  // raise the epoch.
  ensureDocPicture();
  const svgscene::Mat3 M = cameraMatrix();
  const double w = backingScale() / (M.a != 0 ? M.a : 1);
  if (!(outlinePic_ && outlinePicEpoch_ == docPictureEpoch_ && outlinePicOW_ == w)) {
    if (!renderer_) return;
    gfx::PictureRecorder rec;
    gfx::Canvas* c = rec.beginRecording(kCull);
    renderer_->outline_ = true;
    renderer_->outline_width_ = w;
    renderer_->render(c, svgscene::Rect{});
    // The same renderer records the document picture, so both settings go back; otherwise the next
    // recording there would come out as outlines.
    renderer_->outline_ = false;
    renderer_->outline_width_ = 1;
    outlinePic_ = rec.finishRecordingAsPicture();
    outlinePicEpoch_ = docPictureEpoch_;
    outlinePicOW_ = w;
  }
  if (outlinePic_) canvas->drawPicture(outlinePic_);
}

void NorvSkiaView::teEmitSelChangeIfNeeded() {
  if (!callbacks.onNativeTextEditSelChanged || !textEdit_ || !te_.editor || !te_.editor->editable_) return;
  const svgscene::TextEditor& ed = *te_.editor;
  const bool has = ed.caret_.anchor != ed.caret_.focus;
  const std::uint64_t len = ed.graphemeCount();
  // A selection dragged backwards, anchor 7 and focus 3, is reported as 3 to 7.
  const std::uint64_t start = std::min(ed.caret_.anchor, ed.caret_.focus);
  const std::uint64_t end = std::max(ed.caret_.anchor, ed.caret_.focus);
  if (teSelSigValid_ && te_.selSigHas == has && te_.selSigLen == len && te_.selSigStart == start &&
      te_.selSigEnd == end)
    return;
  te_.selSigHas = has;
  te_.selSigLen = len;
  te_.selSigStart = start;
  te_.selSigEnd = end;
  // The signature is stored before the callback runs, so a callback that leads back here with the
  // same selection is not called again.
  teSelSigValid_ = true;
  callbacks.onNativeTextEditSelChanged(has, static_cast<std::int64_t>(len), static_cast<std::int64_t>(start),
                                       static_cast<std::int64_t>(end));
}

}  // namespace canvas
