// Construction, destruction and the small view behaviours of the canvas
// view, the text-bounds provider it gives the scene engine, and the one-time
// paragraph engine check.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/tile_cache.h"
#include "canvas/text_boxes.h"
#include "canvas/view_internal.h"
#include "scene/core/path_geometry.h"
#include "scene/hit/hit_index.h"
#include "scene/render/scene_renderer.h"
#include "scene/text/area/paragraph_engine.h"
#include "scene/text/text_engine.h"
#include "util/klogger.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

NorvSkiaView::NorvSkiaView(double width, double height, std::shared_ptr<kb::MainQueue> queue,
                           std::shared_ptr<kb::Clock> clock)
    : queue_(queue ? std::move(queue) : kb::MainQueue::current()),
      clock_(clock ? std::move(clock) : kb::Clock::system()),
      self_(std::make_shared<NorvSkiaView*>(this)),
      boundsW_(std::max(width, 0.0)),
      boundsH_(std::max(height, 0.0)),
      toolStates_(std::make_unique<NorvViewToolStates>()),
      previewTx_(toolStates_->previewTx),
      ghostCache_(toolStates_->ghostCache),
      resize_(toolStates_->resize),
      rotate_(toolStates_->rotate),
      xform_(toolStates_->xform),
      grad_(toolStates_->grad),
      scissor_(toolStates_->scissor),
      pe_(toolStates_->pe),
      te_(toolStates_->te),
      tpBrk_(toolStates_->tpBrk),
      tpen_(toolStates_->tpen),
      tpenState_(toolStates_->tpenState),
      shape_(toolStates_->shape),
      stroke_(toolStates_->stroke),
      pen_(toolStates_->pen),
      drop_(toolStates_->drop) {
  // The scene engine measures text through the canvas from the first view on.
  registerTextBBoxProvider();
  setupRenderBackend();
}

NorvSkiaView::~NorvSkiaView() {
  // Posted work holds the view weakly: once this pointer is gone it does nothing.
  self_.reset();
  antsTimer_.cancel();
  // The bound scene belongs to its owner; only the view's own observers leave it.
  unbindSceneObservers();
  // An editing session ends while its scene still lives: the editor commits
  // what was typed (a local scene goes below).
  te_.clear();
  textMeasureEngine_.reset();
  moveRestPics_.clear();
  moveSelPics_.clear();
  masterRepaint_.reset();
  renderer_.reset();
  hit_.reset();
  localScene_.reset();
  dom_.reset();
}

void NorvSkiaView::setPlatform(CanvasPlatform* platform) { platform_ = platform; }

bool NorvSkiaView::hasDocument() const { return sceneMode_ ? scene_ != nullptr : dom_ != nullptr; }

void NorvSkiaView::postWeak(std::function<void(NorvSkiaView&)> fn) {
  std::weak_ptr<NorvSkiaView*> weak = self_;
  queue_->post([weak, fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(**self);
  });
}

kb::PostToken NorvSkiaView::postDelayedWeak(double seconds, std::function<void(NorvSkiaView&)> fn) {
  std::weak_ptr<NorvSkiaView*> weak = self_;
  auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
  return queue_->postDelayed(delay, [weak, fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(**self);
  });
}

void NorvSkiaView::unbindSceneObservers() {
  // The tiles show the scene being left.
  std::unique_ptr<TileFrames> tiles = std::move(tiles_);
  if (!scene_) return;
  // A master scene that the model has replaced since is gone, observers
  // and all.
  if (sceneMasterGeneration_) {
    auto model = sceneMasterModel_.lock();
    if (!model || model->masterGeneration() != *sceneMasterGeneration_) return;
  }
  // A preview belongs to the scene it was made in.
  previewTx_.rollback();
  // Every occurrence of each, by identity, in this order.
  for (svgscene::UndoObserver* o : {static_cast<svgscene::UndoObserver*>(renderer_.get()),
                                    static_cast<svgscene::UndoObserver*>(hit_.get()),
                                    static_cast<svgscene::UndoObserver*>(masterRepaint_.get()),
                                    static_cast<svgscene::UndoObserver*>(tiles.get())}) {
    if (!o) continue;
    while (std::find(scene_->observers().begin(), scene_->observers().end(), o) != scene_->observers().end())
      scene_->removeObserver(o);
  }
}

svgscene::TextEngine* NorvSkiaView::textMeasureEngine() {
  if (!textMeasureEngine_) {
    textMeasureEngine_ = fontMgr_ ? std::make_unique<svgscene::TextEngine>(fontMgr_->platform())
                                  : std::make_unique<svgscene::TextEngine>();
  }
  return textMeasureEngine_.get();
}

bool NorvSkiaView::toolIsCreation() const {
  return activeTool_ == "rect" || activeTool_ == "ellipse" || activeTool_ == "roundedrect" ||
         activeTool_ == "polygon" || activeTool_ == "star" || activeTool_ == "line";
}

bool NorvSkiaView::toolIsXform() const { return tools::tool_is_xform(activeTool_); }

// ---------------------------------------------------------------------------
// Text-bounds provider

namespace {

std::mutex& provider_mutex() {
  static std::mutex m;
  return m;
}

bool provide_text_bbox(const svgscene::Node& root, const svgscene::Node& text, svgscene::Rect& out) {
  std::lock_guard lock(provider_mutex());
  // One engine for every caller, kept for the process's life.
  static svgscene::TextEngine* engine = new svgscene::TextEngine();
  if (!engine->font_manager() || !engine->has_shaper()) return false;
  svgscene::Rect box;
  if (!text_local_box(*engine, root, text, box)) return false;
  return normalized_finite_box(box, out);
}

}  // namespace

bool normalized_finite_box(const svgscene::Rect& box, svgscene::Rect& out) {
  if (!std::isfinite(box.xmin) || !std::isfinite(box.ymin) || !std::isfinite(box.xmax) || !std::isfinite(box.ymax))
    return false;
  out = {std::min(box.xmin, box.xmax), std::min(box.ymin, box.ymax), std::max(box.xmin, box.xmax),
         std::max(box.ymin, box.ymax)};
  return true;
}

void registerTextBBoxProvider() {
  static std::once_flag once;
  std::call_once(once, [] { svgscene::set_text_bbox_provider(provide_text_bbox); });
}

void norv_log_paragraph_engine_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!svgscene::paragraph_engine_available()) {
      ALog().log_info(
          "[NORV-1314] skparagraph unavailable (no font collection / SkUnicode) — the Skia Paragraph tool's boxes "
          "will fall back to the standard area layout.");
      return;
    }
    svgscene::install_paragraph_engine();
    ALog().log_info(
        "[NORV-1314] Area-text Paragraph engine (skparagraph) available; used only by boxes carrying "
        "data-norv-para-engine=\"skia\".");
  });
}

// ---------------------------------------------------------------------------
// Accessors of the tools' states
// ---------------------------------------------------------------------------

std::uint64_t NorvSkiaView::textEditNode() const { return te_.node; }
svgscene::TextEditor* NorvSkiaView::textEditor() { return te_.editor ? &*te_.editor : nullptr; }
bool NorvSkiaView::caretVisible() const { return te_.caretVisible; }
bool NorvSkiaView::hasMarkedText() const { return te_.hasMarked && !te_.marked.empty(); }
std::uint64_t NorvSkiaView::textPencilCursor() const { return tpenState_.cursor; }
tools::GridSnap NorvSkiaView::gridSnap() const { return {snapEnabled_, snapStep_, snapOrigin_}; }
bool NorvSkiaView::liveResizeInFlight() const { return resize_.resizing && previewTx_.engaged() && !gestureGhost_; }
bool NorvSkiaView::previewEngaged() const { return previewTx_.engaged(); }
bool NorvSkiaView::resizeDragIsLive() const { return resize_.holdLiveArmed || selectionIsAllImages(); }

}  // namespace canvas
