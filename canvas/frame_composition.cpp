// One frame of the canvas view in scene mode: page furniture, the document,
// the chrome and the tool previews, in one fixed order, into the frame
// surface, then presented.
//
// The content part of a frame (clear, checker, page, grid, document, border
// and margin) depends only on the document picture, the camera, the drawable
// size and the display switches. It is drawn into a raster of its own and
// kept with those values as its key; a frame with the same key (a hover, a
// caret blink, a marquee, a guide drag) copies that raster instead of
// replaying the document.
#include <chrono>
#include <cmath>
#include <cstring>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/render/scene_renderer.h"

namespace canvas {

using svgscene::Mat3;

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Copies the pixels of one surface into another of the same size.
void copy_pixels(gfx::Surface& from, gfx::Surface& to) {
  const std::uint32_t* src = from.pixels();
  std::uint32_t* dst = to.pixels();
  const std::size_t rb = from.rowBytes();
  if (rb == to.rowBytes()) {
    std::memcpy(dst, src, rb * static_cast<std::size_t>(from.height()));
    return;
  }
  const std::size_t row = static_cast<std::size_t>(from.width()) * 4;
  for (int y = 0; y < from.height(); ++y)
    std::memcpy(reinterpret_cast<char*>(dst) + y * to.rowBytes(),
                reinterpret_cast<const char*>(src) + y * rb, row);
}

}  // namespace

bool NorvSkiaView::contentMayBeCached() const {
  // A live move draws the moving pictures at a new offset every frame.
  if (dragMoved_ && scene_ && !moveSelPics_.empty()) return false;
  // Without a picture the renderer draws the scene directly each time.
  if (scene_ && renderer_ && !docPicture_ && !(pixelPreview_ && ppImage_)) return false;
  return true;
}

NorvSkiaView::BaseKey NorvSkiaView::currentBaseKey(const Mat3& M, bool hasDoc, int w, int h) const {
  BaseKey k;
  k.epoch = docPictureEpoch_;
  k.outlineEpoch = wireframe_ ? outlinePicEpoch_ : 0;
  k.ppEpoch = pixelPreview_ ? ppImageEpoch_ : 0;
  k.lutEpoch = lutPreviewOn_ && lutPreviewFilter_ ? lutPreviewEpoch_ : 0;
  k.M = M;
  k.w = w;
  k.h = h;
  k.hasDoc = hasDoc;
  k.showTransparency = showTransparency_;
  k.showGrid = showGrid_;
  k.wireframe = wireframe_;
  k.pixelPreview = pixelPreview_;
  k.artboardHidden = artboardHidden_;
  k.tilingHidden = tilingHidden_;
  k.gridOriginMargin = gridOriginMargin_;
  k.gridStep = gridStep_;
  k.gridMargin = gridMargin_;
  k.pageMargin = pageMargin_;
  k.subX = gridSubdivX_;
  k.subY = gridSubdivY_;
  k.wx = wx_;
  k.wy = wy_;
  k.ww = ww_;
  k.wh = wh_;
  k.scale = backingScale();
  k.docPicture = docPicture_.get();
  k.ppImage = pixelPreview_ ? ppImage_.get() : nullptr;
  return k;
}

void NorvSkiaView::drawFrameContent(gfx::Surface& surface, const Mat3& M, bool hasDoc) {
  // With the colour-lookup preview, everything after the white clear is
  // drawn on transparent, run through the table and then laid over white, as
  // a layer carrying the lookup would be.
  const bool lut = lutPreviewOn_ && lutPreviewFilter_;
  gfx::Canvas* c = surface.getCanvas();
  c->resetMatrix();
  c->drawColor(lut ? 0x00000000 : 0xFFFFFFFF, gfx::BlendMode::kSrc);
  drawFrameContentLayer(c, M, hasDoc);
  if (lut) {
    c->resetMatrix();
    gfx::apply_color_lookup(surface, *lutPreviewFilter_, 0xFFFFFFFF);
  }
}

void NorvSkiaView::drawFrameContentLayer(gfx::Canvas* c, const Mat3& M, bool hasDoc) {
  const bool underDoc = partialPart_ != 2, overDoc = partialPart_ != 1;
  if (showTransparency_ && underDoc) drawTransparencyChecker(c, M);
  if (!hasDoc) return;
  if (underDoc) {
    drawPageShadow(c, M);
    if (!showTransparency_) {
      gfx::AutoCanvasRestore r(c, true);
      c->concat(to_gfx(M));
      c->drawRect(gfx::Rect::MakeLTRB(wx_, wy_, wx_ + ww_, wy_ + wh_), gfx::Paint(0xFFFFFFFF));
    }
    if (showGrid_) drawGrid(c, M);
  }
  {
    gfx::AutoCanvasRestore r(c, true);
    c->concat(to_gfx(M));
    if (pixelPreview_) {
      ensurePixelPreviewImage();
      if (ppImage_) {
        c->drawImageRect(ppImage_, gfx::Rect::MakeWH(ppImage_->width(), ppImage_->height()),
                         gfx::Rect::MakeXYWH(wx_, wy_, ww_, wh_), gfx::SamplingOptions::Nearest(),
                         nullptr, gfx::Canvas::SrcRectConstraint::kFast);
      } else if (renderer_) {
        renderer_->render(c, svgscene::Rect{});
      }
    } else if (wireframe_) {
      replayOutlinePicture(c);
    } else if (dragMoved_ && (ensureMovePreviewPictures(), !moveSelPics_.empty())) {
      for (std::size_t i = 0; i < moveSelPics_.size(); ++i) {
        if (i < moveRestPics_.size() && moveRestPics_[i]) c->drawPicture(moveRestPics_[i]);
        if (!moveSelPics_[i]) continue;
        if (moveDuplicating_) c->drawPicture(moveSelPics_[i]);
        gfx::AutoCanvasRestore moved(c, true);
        c->translate(ghostDelta_.x, ghostDelta_.y);
        c->drawPicture(moveSelPics_[i]);
      }
      if (moveRestPics_.size() == moveSelPics_.size() + 1 && moveRestPics_.back())
        c->drawPicture(moveRestPics_.back());
    } else if (partialViewport_) {
      // A partial redraw: the scene itself, within the redrawn area.
      const double u = nonScalingStrokeUnit();
      renderer_->stroke_unit_ = std::isfinite(u) && u > 0 ? u : 1;
      if (partialPart_ == 0) {
        renderer_->render(c, partialWorld_);
      } else {
        if (!partial_.order)
          partial_.order = std::make_shared<const svgscene::PaintRangeMap>(renderer_->paint_order());
        const svgscene::PaintRangeMap& order = *partial_.order;
        if (partialPart_ == 1)
          renderer_->render_subset(c, nullptr, 0, partialWorld_, &order, 0, partialFrom_);
        else
          renderer_->render_subset(c, nullptr, 0, partialWorld_, &order, partialFrom_, 2147483647);
      }
    } else {
      ensureDocPicture();
      if (docPicture_)
        c->drawPicture(docPicture_);
      else if (renderer_)
        renderer_->render(c, svgscene::Rect{});
    }
  }
  if (!overDoc) return;
  drawPageBorder(c, M);
  drawPageMargin(c, M);
}

void NorvSkiaView::renderSceneIncremental(const svgscene::Rect&) {
  const int W = static_cast<int>(drawableW_), H = static_cast<int>(drawableH_);
  if (!canPresentFrame() || W < 1 || H < 1) return;
  updateAntsTimer();
  const bool hasDoc = scene_ && renderer_;
  const Mat3 M = hasDoc ? cameraMatrix() : Mat3{};
  const auto t0 = std::chrono::steady_clock::now();

  std::shared_ptr<gfx::Surface> surface = acquireFrameSurface(W, H);
  const double acquireMs = ms_since(t0);
  if (!surface) {
    renderFrameDropped();
    return;
  }
  gfx::Canvas* c = surface->getCanvas();

  // Content: from the stored raster when nothing it depends on changed.
  const auto tDoc = std::chrono::steady_clock::now();
  if (tiledContentApplies(hasDoc) && drawTiledContent(*surface, M, W, H)) {
    // Nothing kept for the whole-frame path stands for these pixels.
    baseKey_.reset();
    partial_.valid = false;
  } else if (drawPartialContent(M, hasDoc, W, H)) {
    copy_pixels(*baseRaster_, *surface);
  } else {
    if (hasDoc) {
      // Bring the pictures up to date first so that the key sees their epochs.
      if (pixelPreview_)
        ensurePixelPreviewImage();
      else
        ensureDocPicture();
      if (dragMoved_) ensureMovePreviewPictures();
    }
    const BaseKey key = currentBaseKey(M, hasDoc, W, H);
    const bool cacheable = contentMayBeCached();
    if (cacheable && baseRaster_ && baseKey_ && *baseKey_ == key && baseRaster_->width() == W &&
        baseRaster_->height() == H) {
      copy_pixels(*baseRaster_, *surface);
    } else if (cacheable) {
      if (!baseRaster_ || baseRaster_->width() != W || baseRaster_->height() != H)
        baseRaster_ = std::shared_ptr<gfx::Surface>(gfx::Surface::MakeRaster(W, H));
      if (baseRaster_) {
        drawFrameContent(*baseRaster_, M, hasDoc);
        baseKey_ = std::make_unique<BaseKey>(currentBaseKey(M, hasDoc, W, H));
        contentRedrawnWhole();
        copy_pixels(*baseRaster_, *surface);
      } else {
        drawFrameContent(*surface, M, hasDoc);
        partial_.valid = false;
      }
      ++contentRasterizations_;
    } else {
      drawFrameContent(*surface, M, hasDoc);
      baseKey_.reset();
      partial_.valid = false;
      ++contentRasterizations_;
    }
  }
  const double docMs = ms_since(tDoc);
  c->resetMatrix();

  if (hasDoc) drawGuides(c, M);
  drawChrome(c);
  if (hasDoc) drawAreaOverflowChrome(c, M);
  if (hasDoc) drawTextPathChrome(c);
  if (pathEdit_) drawPathEdit(c);
  if (textEdit_) drawTextEdit(c);
  if (toolIsCreation() || stroke_.active || textToolArmed_ || threadLoadDrag_) drawCreatePreview(c);
  if (activeTool_ == "eraser" || activeTool_ == "spray") drawEraserBrushCursor(c);
  if (pen_.active) drawPenPreview(c);
  if (shape_.measureActive || shape_.measureHasLine) drawMeasureOverlay(c);
  if (dragMoved_) {
    drawGhost(c);
    drawSmartGuides(c, M);
    drawPointSnap(c, M);
  } else if (gestureGhost_) {
    drawTransformGhost(c);
  }

  const double beforePresentMs = ms_since(t0);
  ++framesDrawn_;
  presentFrameSurface(surface);
  renderFramePresented();
  cacheDirtyFull_ = false;

  const double total = ms_since(t0);
  static const bool perFrame = [] {
    const char* v = std::getenv("NORV_PHOTO_PERF_FRAMES");
    return v && v[0] == '1';
  }();
  if (DebugLogs::shared().photoPerfEnabled() && (total > 20 || perFrame)) {
    NorvPhotoPerfLog("FRAME %.2f ms  %s  %dx%d  zoom %.4f  [acquire %.2f  doc %.2f  chrome %.2f  present %.2f]",
                     total, "vector", W, H, zoom_, acquireMs, docMs, beforePresentMs - acquireMs - docMs,
                     total - beforePresentMs);
  }
}

double NorvSkiaView::measureIncremental(const svgscene::Rect& world, const Mat3& M) {
  if (!ensureCache()) return 0;
  const auto t0 = std::chrono::steady_clock::now();
  gfx::Canvas* c = docCache_->getCanvas();
  gfx::Rect dev = to_gfx(M).mapRect(gfx::Rect::MakeLTRB(world.xmin, world.ymin, world.xmax, world.ymax));
  dev.outset(2, 2);
  {
    gfx::AutoCanvasRestore r(c, true);
    c->resetMatrix();
    c->clipRect(dev, false);
    c->drawRect(dev, gfx::Paint(0xFFFFFFFF));
    c->concat(to_gfx(M));
    c->drawRect(gfx::Rect::MakeLTRB(wx_, wy_, wx_ + ww_, wy_ + wh_), gfx::Paint(0xFFFFFFFF));
    if (renderer_) renderer_->render(c, world);
  }
  docCache_->pixels();
  return ms_since(t0);
}

}  // namespace canvas
