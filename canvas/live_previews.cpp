// Live previews of the selection tools: the pictures that let a move drag
// replay the document with the moving objects shifted, and the live metrics
// published to the host while a gesture runs.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/path/resize_geometry.h"
#include "scene/render/scene_renderer.h"

namespace canvas {

using svgscene::Rect;

// Measures the selection for the host during a gesture, decides when a held press goes live, and
// records the pictures a live move is drawn from. Boxes pass through publishLiveInfoBox, which
// drops repeats and limits the rate, until endLiveInfo sends one closing call and forgets the
// cached ink box. Move and resize share a single hold timer, so arming one cancels the other, and
// the timer's handler only sets a flag. ensureMovePreviewPictures splits the paint order into
// resting and moving stretches and records them once; the result stands until
// clearMovePreviewPictures.
bool NorvSkiaView::selectionIsAllImages() const {
  if (!scene_ || selection_.empty()) return false;
  for (std::uint64_t id : selection_) {
    const svgscene::Node* n = svgscene::find_node(scene_->root(), id);
    if (!n || svgscene::local_name(n->name) != "image") return false;
  }
  return true;
}

Rect NorvSkiaView::liveInfoGestureBox() const {
  // The gesture's own box follows the ghost matrix of the transform
  // gestures; without one the base box stands.
  Rect G;
  // All four corners are mapped, not just two, because a rotation or shear can make any of them
  // the extreme one.
  if (!gestureBaseBox_.empty()) {
    const svgscene::Mat3 g = gestureGhostMatrixWorld();
    const Rect& b = gestureBaseBox_;
    for (const svgscene::Point p : {svgscene::Point{b.xmin, b.ymin}, svgscene::Point{b.xmax, b.ymin},
                                    svgscene::Point{b.xmax, b.ymax}, svgscene::Point{b.xmin, b.ymax}})
      G.add_point(svgscene::map_point(g, p));
  }
  const Rect& base = gestureBaseBox_;
  const Rect& ink = gestureBaseInk_;
  if (G.empty() || base.empty() || ink.empty()) return G;
  double k = 1;
  const double prod = resize_.sx * resize_.sy;
  // Stroke margins grow by the geometric mean of the two factors: sx 4 and sy 1 give k = 2.
  // Without stroke scaling, or when a factor is zero, the margin keeps its original width.
  if (resize_.resizing && svgscene::scale_strokes_enabled() && prod != 0 && std::isfinite(prod))
    k = std::sqrt(std::fabs(prod));
  Rect out;
  // The ink overhang is measured on each side of the base box and added to the mapped box. With
  // base 0 to 100, ink -2 to 102 and k = 2, a box mapped to 0 to 200 becomes -4 to 204.
  out.add_xy(G.xmin - k * (base.xmin - ink.xmin), G.ymin - k * (base.ymin - ink.ymin));
  out.add_xy(G.xmax + k * (ink.xmax - base.xmax), G.ymax + k * (ink.ymax - base.ymax));
  return out;
}

void NorvSkiaView::publishLiveInfoBox(const Rect& box, double angle, bool hasAngle) {
  if (!callbacks.onLiveMetrics || box.empty()) return;
  const double x = box.xmin, y = box.ymin, w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  const kb::SteadyTime now = clock_->now();
  // The first box of a gesture skips both tests below, so the host hears of it at once.
  if (liveInfoActive_) {
    const bool same = std::fabs(x - liveInfoX_) < 1e-4 && std::fabs(y - liveInfoY_) < 1e-4 &&
                      std::fabs(w - liveInfoW_) < 1e-4 && std::fabs(h - liveInfoH_) < 1e-4 &&
                      hasAngle == liveInfoHasAngle_ && (!hasAngle || std::fabs(angle - liveInfoAngle_) < 1e-4);
    if (same) return;
    // A box dropped here is not stored, so the next call still compares against the last one the
    // host received and can send the change then.
    if (now - liveInfoLastT_ < std::chrono::duration<double>(1.0 / 60)) return;
  }
  liveInfoX_ = x;
  liveInfoY_ = y;
  liveInfoW_ = w;
  liveInfoH_ = h;
  liveInfoAngle_ = angle;
  liveInfoHasAngle_ = hasAngle;
  liveInfoLastT_ = now;
  liveInfoActive_ = true;
  callbacks.onLiveMetrics(true, x, y, w, h, angle, hasAngle);
}

void NorvSkiaView::endLiveInfo() {
  // Cleared before the early return, because the ink box may have been cached without anything
  // being published.
  liveInfoHaveBaseInk_ = false;
  if (!liveInfoActive_) return;
  liveInfoActive_ = false;
  liveInfoHasAngle_ = false;
  if (callbacks.onLiveMetrics) callbacks.onLiveMetrics(false, 0, 0, 0, 0, 0, false);
}

// Measures the ink box on the first call of a gesture and returns that same box until endLiveInfo,
// so the result does not follow the drag; the caller has to add the offset.
Rect NorvSkiaView::liveInfoMoveInkBox() {
  if (!liveInfoHaveBaseInk_) {
    liveInfoBaseInk_ = selectionWorldInkBBox();
    liveInfoHaveBaseInk_ = true;
  }
  return liveInfoBaseInk_;
}

// ---------------------------------------------------------------------------
// Holding to go live: a press held still for half a second makes the move
// (or resize) show the real objects instead of the outline.
// ---------------------------------------------------------------------------

void NorvSkiaView::invalidateHoldLiveTimer() {
  holdLiveTimer_.cancel();
  holdLiveTimer_ = {};
}

// Clears the armed flags of both move and resize, whichever of them started the shared timer.
void NorvSkiaView::cancelHoldLiveMove() {
  invalidateHoldLiveTimer();
  holdLiveArmed_ = false;
  resize_.holdLiveArmed = false;
}

void NorvSkiaView::armHoldLiveMove() {
  invalidateHoldLiveTimer();
  holdLiveArmed_ = false;
  if (pendingMove_) holdLiveTimer_ = postDelayedWeak(0.5, [](NorvSkiaView& v) { v.holdLiveMoveFired(); });
}

void NorvSkiaView::armHoldLiveResize() {
  invalidateHoldLiveTimer();
  resize_.holdLiveArmed = false;
  if (resize_.resizing) holdLiveTimer_ = postDelayedWeak(0.5, [](NorvSkiaView& v) { v.holdLiveResizeFired(); });
}

namespace {

// Asks the platform for the current pointer position, since the last event may be out of date, and
// falls back to that event's position. Up to and including 4 view units from the press counts as
// still: an offset of (3, 2) is about 3.6 and passes.
bool pointer_still(const CanvasPlatform* platform, svgscene::Point last, svgscene::Point down) {
  svgscene::Point now = last;
  if (platform)
    if (auto p = platform->currentMouseLocation()) now = *p;
  return std::hypot(now.x - down.x, now.y - down.y) <= 4;
}

}  // namespace

void NorvSkiaView::holdLiveMoveFired() {
  // The timer has run out, so its handle is dropped whether or not the move qualifies.
  holdLiveTimer_ = {};
  if (pendingMove_ && !dragMoved_ && leftMouseDown_ && platform_ && platform_->hasWindow() &&
      pointer_still(platform_, lastMouseView_, downView_))
    holdLiveArmed_ = true;
}

void NorvSkiaView::holdLiveResizeFired() {
  holdLiveTimer_ = {};
  if (resize_.resizing && !resize_.moved && leftMouseDown_ && platform_ && platform_->hasWindow() &&
      pointer_still(platform_, lastMouseView_, downView_))
    resize_.holdLiveArmed = true;
}

void NorvSkiaView::clearMovePreviewPictures() {
  moveRestPics_.clear();
  moveSelPics_.clear();
  movePreviewRecorded_ = false;
}

void NorvSkiaView::ensureMovePreviewPictures() {
  if (movePreviewRecorded_ || !scene_ || !renderer_ || selection_.empty() || !moveDragIsLive()) return;
  // Set before the work, so a selection that yields no pictures is not tried again on every frame.
  // Only clearMovePreviewPictures allows another recording.
  movePreviewRecorded_ = true;
  ensureDocPicture();
  // An area text and its frame move together.
  svgscene::NidSet moving(selection_.begin(), selection_.end());
  for (std::uint64_t id : selection_)
    if (const std::uint64_t partner = areaTextPartner(id)) moving.insert(partner);
  const svgscene::PaintRangeMap order = renderer_->paint_order();
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  for (std::uint64_t id : moving)
    if (auto it = order.find(id); it != order.end()) ranges.push_back({it->second.first, it->second.end});
  // Sorting by start lets one pass join stretches that overlap or touch, such as a group and its
  // selected child: {3,5}, {5,8}, {12,14} become {3,8}, {12,14}.
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<std::int32_t, std::int32_t>> sel;
  for (const auto& r : ranges) {
    if (!sel.empty() && r.first <= sel.back().second)
      sel.back().second = std::max(sel.back().second, r.second);
    else
      sel.push_back(r);
  }
  if (sel.empty()) return;
  std::vector<std::pair<std::int32_t, std::int32_t>> rest;
  if (sel.size() < 9) {
    // Fills the gaps below each moving stretch. For {3,8} and {12,14} the resting stretches are
    // {0,3} and {8,12}; the tail from 14 upward is recorded after the loop.
    std::int32_t prev = 0;
    for (const auto& s : sel) {
      rest.push_back({prev, s.first});
      prev = s.second;
    }
  } else {
    // Past eight stretches the stacking below the last one is given up for
    // speed.
    const std::int32_t E = sel.back().second;
    sel = {{0, E}};
    rest = {{0, E}};
  }
  const gfx::Rect cull = gfx::Rect::MakeLTRB(-1e7, -1e7, 1e7, 1e7);
  auto record = [&](std::pair<std::int32_t, std::int32_t> r, std::int32_t mode) -> gfx::PicturePtr {
    // An empty stretch gives a null picture instead of being skipped, so that index i still pairs
    // resting and moving pictures.
    if (!(r.first < r.second)) return nullptr;
    gfx::PictureRecorder rec;
    gfx::Canvas* c = rec.beginRecording(cull);
    renderer_->render_subset(c, &moving, mode, svgscene::Rect{}, &order, r.first, r.second);
    return rec.finishRecordingAsPicture();
  };
  for (std::size_t i = 0; i < sel.size(); ++i) {
    moveRestPics_.push_back(record(rest[i], 1));
    moveSelPics_.push_back(record(sel[i], 2));
  }
  // The resting list therefore has one entry more than the moving list: whatever paints above the
  // last moving stretch.
  moveRestPics_.push_back(record({sel.back().second, 2147483647}, 1));
  if (std::all_of(moveSelPics_.begin(), moveSelPics_.end(), [](const auto& p) { return !p; })) {
    moveRestPics_.clear();
    moveSelPics_.clear();
  }
}

}  // namespace canvas
