// The render back end of the canvas view. There is no GPU here: the GPU
// set-up reports that no device exists and the CPU raster back end draws
// every frame into an ARGB32 premultiplied surface that becomes the contents
// of the view's layer. Extended dynamic range needs the GPU layer, so it
// stays off.
#include <cmath>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "gfx/font_manager.h"
#include "util/klogger.h"

namespace canvas {

void NorvSkiaView::setupRenderBackend() {
  gpuPresent_ = setupMetal();
  if (!gpuPresent_) {
    ALog().log_info("[NORV-1310] GPU backend unavailable — falling back to the CPU raster canvas");
    setupCPURaster();
  }
  if (!fontMgr_) {
    if (auto platform = gfx::FontManager::RefDefault())
      fontMgr_ = std::make_shared<norvfont::WebKitCompatFontMgr>(std::move(platform));
  }
  updateDrawableSize();
  const std::string name = renderBackendName();
  ALog().log_info("[NORV-1310] Skia raster backend now: " + name);
  ALog().log_info("[SkiaProto] Skia raster backend now: " + name);
  NorvSkiaProtoLog("[SkiaProto] Skia raster backend now: %s", name.c_str());
}

bool NorvSkiaView::setupMetal() {
  ALog().log_info("[NorvSkiaView] no MTLDevice");
  return false;
}

void NorvSkiaView::setupCPURaster() {
  cpuLayer_ = std::make_unique<CpuLayer>();
  cpuLayer_->opaque = true;
  cpuLayer_->background = 0xFFFFFFFF;
}

void NorvSkiaView::teardownRenderBackend() {
  docCache_.reset();
  cacheW_ = cacheH_ = 0;
  ppImage_.reset();
  ppImageEpoch_ = 0;
  ppImageW_ = ppImageH_ = 0;
  releaseDocPicture();
  outlinePic_.reset();
  outlinePicEpoch_ = 0;
  outlinePicOW_ = 0;
  clearMovePreviewPictures();
  cpuSurface_.reset();
  cpuW_ = cpuH_ = 0;
  baseRaster_.reset();
  baseKey_.reset();
  photoEDRActive_ = false;
  photoEDRHeadroomRequested_ = 1;
  // The layer keeps showing its last frame until a set-up installs a new one.
  cpuLayer_.reset();
  cacheDirtyFull_ = true;
}

void NorvSkiaView::rasterBackendDidChange() {
  // Without a GPU the only change is a rebuild of the CPU canvas.
  ALog().log_info("[NORV-1310] switching Skia raster backend: " + renderBackendName() +
                      " → GPU (Metal) (rebuilding the canvas)");
  teardownRenderBackend();
  setupRenderBackend();
  setNeedsRender();
}

std::string NorvSkiaView::renderBackendName() const { return gpuPresent_ ? "GPU (Metal)" : "CPU (raster)"; }

double NorvSkiaView::backingScale() const {
  if (!platform_ || !platform_->hasWindow()) return 2.0;
  const double s = platform_->windowBackingScale();
  return s > 0 && std::isfinite(s) ? s : 1.0;
}

void NorvSkiaView::updateDrawableSize() {
  const double s = backingScale();
  drawableW_ = std::max(s * boundsW_, 1.0);
  drawableH_ = std::max(s * boundsH_, 1.0);
  if (!cpuLayer_) return;
  cpuLayer_->contentsScale = s;
  if (static_cast<int>(drawableW_) != cpuW_ || static_cast<int>(drawableH_) != cpuH_) {
    cpuSurface_.reset();
    cpuW_ = cpuH_ = 0;
  }
  cacheDirtyFull_ = true;
}

void NorvSkiaView::applyPhotoEDRToLayer() { photoEDRActive_ = false; }

void NorvSkiaView::photoEDRConditionsChanged() {
  // Only a GPU layer can show extended dynamic range.
}

void NorvSkiaView::setFrameSize(double width, double height) {
  boundsW_ = std::max(width, 0.0);
  boundsH_ = std::max(height, 0.0);
  updateDrawableSize();
  notifyCameraChanged();
  renderNow();
}

void NorvSkiaView::viewWillStartLiveResize() {
  // Keeping the screen scale through a live resize is for photo documents,
  // which this canvas does not show.
}

void NorvSkiaView::viewDidEndLiveResize() {
  photoResizeAnchorPPU_ = 0;
  setNeedsRender();
}

void NorvSkiaView::viewDidMoveToWindow() {
  updateDrawableSize();
  photoEDRConditionsChanged();
  setNeedsRender();
}

void NorvSkiaView::viewDidChangeBackingProperties() {
  updateDrawableSize();
  notifyCameraChanged();
  setNeedsRender();
}

void NorvSkiaView::viewDidChangeEffectiveAppearance() {
  if (textEdit_) setNeedsRender();
}

void NorvSkiaView::norvSystemColorsDidChange() {
  if (textEdit_) setNeedsRender();
}

void NorvSkiaView::norvCanvasMayBeStale() {
  if (!platform_ || !platform_->hasWindow() || !platform_->windowVisible()) return;
  renderRetryDelay_ = 0;
  renderRetryCount_ = 0;
  // Linked image files may have changed on disk while the window was hidden.
  if (renderer_) renderer_->drop_linked_images();
  releaseDocPicture();
  cacheDirtyFull_ = true;
  setNeedsRender();
}

void NorvSkiaView::setSceneMode(bool on) {
  if (on == sceneMode_) return;
  sceneMode_ = on;
  if (lastSVG_.empty())
    loadSVGString(std::nullopt);
  else
    loadSVGString(std::string(lastSVG_));
}

}  // namespace canvas
