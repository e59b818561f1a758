// The link ports of selected area texts (in-port, out-port, the red
// overflow square), the overflow marker while editing, and thread loading:
// clicking an overflow square, then another area text (link) or empty
// canvas (a new frame that continues the thread).
#include <algorithm>
#include <cmath>

#include "canvas/chrome_paint.h"
#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "canvas/scene_queries.h"
#include "canvas/text/text_fonts.h"
#include "scene/text/area/area_measure.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::Node;
using svgscene::Point;

namespace {

constexpr std::uint32_t kPortBlue = 0xFF4DA6FF;
constexpr std::uint32_t kOverflowRed = 0xFFD60000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// The frame's top left corner carries the in-port and its bottom right corner the out-port.
struct FrameCorners {
  Point in, out;  // world
};

// Maps the frame's own two corners through all ancestor transforms, so on a rotated frame the
// ports stay on its corners and not on those of its bounding box. `fc` is left alone when the text
// has no frame size.
bool frame_corners(const Node& root, const Node& text, FrameCorners& fc) {
  double w = 0, h = 0;
  if (!norv_area_frame_size(text, w, h)) return false;
  const double x = svgscene::attr_number(text, "x", 0), y = svgscene::attr_number(text, "y", 0);
  const svgscene::Mat3 m = svgscene::accumulated_transform(root, text.nid);
  fc.in = svgscene::map_point(m, {x, y});
  fc.out = svgscene::map_point(m, {x + w, y + h});
  return true;
}

}  // namespace

// Rebuilds the port list only when the document epoch or the selection has changed, or when the
// cache was marked invalid. Drawing and hit testing both call it first, so they work from the same
// list.
void NorvSkiaView::refreshAreaPortCache() {
  if (!scene_) return;
  if (areaOverflowValid_ && areaOverflowEpoch_ == docPictureEpoch_ && areaOverflowSel_ == selection_) return;
  areaPorts_.clear();
  std::vector<std::uint64_t> seen;
  for (std::uint64_t id : selection_) {
    const Node* n = svgscene::find_node(scene_->root(), id);
    // A selected element that is not a text stands for its partner area text, if it has one.
    // Selecting both leads to the same node, which is why `seen` is checked below.
    if (n && n->tag != svgscene::ElementKind::text)
      if (const std::uint64_t p = areaTextPartner(id)) n = svgscene::find_node(scene_->root(), p);
    if (!norv_is_area_text_element(n)) continue;
    double w = 0, h = 0;
    if (!norv_area_frame_size(*n, w, h)) continue;
    if (std::find(seen.begin(), seen.end(), n->nid) != seen.end()) continue;
    seen.push_back(n->nid);
    AreaPort port;
    port.node = n->nid;
    port.hasNext = norv_thread_next_id(scene_->root(), *n) != 0;
    port.hasPrev = norv_thread_prev_id(scene_->root(), *n) != 0;
    // Overflow is measured only for a frame with no successor, since text that does not fit in a
    // linked frame runs on into the next.
    if (!port.hasNext) {
      svgscene::TextEditor editor(*scene_, n->nid);
      if (!editor.editable_ || !editor.area_) continue;
      editor.areaMeasure_ = areaMeasureFn();
      port.overflow = svgscene::areaOverflows(editor);
      // A lone frame whose text fits has nothing to show and gets no entry.
      if (!port.overflow && !port.hasPrev) continue;
    }
    areaPorts_.push_back(port);
  }
  areaOverflowSel_ = selection_;
  areaOverflowEpoch_ = docPictureEpoch_;
  areaOverflowValid_ = true;
}

// `d` is in device pixels, so every size is multiplied by the backing scale: the square is 12 view
// units wide, or 24 pixels at scale 2.
void NorvSkiaView::drawAreaOverflowSquare(gfx::Canvas* c, gfx::Point d) {
  const double s = backingScale();
  const double size = 12 * s;
  const gfx::Rect sq = square_at(d, size);
  c->drawRect(sq, fill_paint(kWhite, true));
  c->drawRect(sq, stroke_paint(kOverflowRed, s, true));
  const gfx::Paint plus = stroke_paint(kOverflowRed, 2 * s, true);
  const double arm = 0.28 * size;
  c->drawLine({d.x - arm, d.y}, {d.x + arm, d.y}, plus);
  c->drawLine({d.x, d.y - arm}, {d.x, d.y + arm}, plus);
}

// The arrow is a triangle pointing right, half as wide as the square; without it the port is an
// empty box.
void NorvSkiaView::drawAreaLinkPort(gfx::Canvas* c, gfx::Point d, bool arrow) {
  const double s = backingScale();
  const double side = 12 * s;
  const gfx::Rect sq = square_at(d, side);
  c->drawRect(sq, fill_paint(kWhite, true));
  c->drawRect(sq, stroke_paint(kPortBlue, s, true));
  if (arrow) {
    const double q = side / 4;
    gfx::Path tri;
    tri.moveTo(d.x - q, d.y - q);
    tri.lineTo(d.x + q, d.y);
    tri.lineTo(d.x - q, d.y + q);
    tri.close();
    c->drawPath(tri, fill_paint(kPortBlue, true));
  }
}

// Nothing is drawn while a drag or ghost is in progress, or with a tool outside the selection and
// text tools.
void NorvSkiaView::drawAreaOverflowChrome(gfx::Canvas* c, const svgscene::Mat3& M) {
  if (!scene_ || selection_.empty() || dragMoved_ || gestureGhost_) return;
  const std::string& t = activeTool_;
  if (!(t == "select" || t == "multiselect" || t == "directselect" || t == "areatext" || t == "text")) return;
  refreshAreaPortCache();
  for (const AreaPort& p : areaPorts_) {
    // The frame being edited is left to drawAreaOverflowMarker, which uses the live editing state
    // instead of the cache.
    if (textEdit_ && p.node == te_.node) continue;
    const Node* n = svgscene::find_node(scene_->root(), p.node);
    FrameCorners fc;
    if (!n || !frame_corners(scene_->root(), *n, fc)) continue;
    const gfx::Point out = map_dev(M, fc.out.x, fc.out.y), in = map_dev(M, fc.in.x, fc.in.y);
    if (p.hasNext)
      drawAreaLinkPort(c, out, true);
    else if (p.overflow)
      drawAreaOverflowSquare(c, out);
    // The in-port shows on any linked frame, with an arrow only when text arrives from a previous
    // one. A lone overflowing frame has just the red square.
    if (p.hasPrev || p.hasNext) drawAreaLinkPort(c, in, p.hasPrev);
  }
}

// Draws the red square for the frame being edited, provided it is the last of its thread.
void NorvSkiaView::drawAreaOverflowMarker(gfx::Canvas* c) {
  if (!textEdit_ || !te_.area || !te_.editor || !scene_) return;
  const Node* n = svgscene::find_node(scene_->root(), te_.node);
  if (!n || norv_thread_next_id(scene_->root(), *n) != 0 || !te_.areaOverflow) return;
  FrameCorners fc;
  if (!frame_corners(scene_->root(), *n, fc)) return;
  const svgscene::Mat3 M = cameraMatrix();
  drawAreaOverflowSquare(c, map_dev(M, fc.out.x, fc.out.y));
}

// Finds the overflow square under a view position; link ports do not respond. `text` may be null
// when only the yes or no matters.
bool NorvSkiaView::areaOutPortHitAtView(Point view, std::uint64_t* text) {
  if (!scene_ || selection_.empty() || textEdit_ || pathEdit_) return false;
  refreshAreaPortCache();
  const double s = backingScale() > 0 ? backingScale() : 1;
  const svgscene::Mat3 M = cameraMatrix();
  for (const AreaPort& p : areaPorts_) {
    if (!p.overflow || p.hasNext) continue;
    const Node* n = svgscene::find_node(scene_->root(), p.node);
    FrameCorners fc;
    if (!n || !frame_corners(scene_->root(), *n, fc)) continue;
    const gfx::Point d = map_dev(M, fc.out.x, fc.out.y);
    // Device coordinates are divided by the backing scale to compare with the view point. The
    // reach of 7 is one more than half the drawn square: a port at device x 200 and scale 2 is hit
    // from 93 to 107.
    if (std::fabs(d.x / s - view.x) <= 7 && std::fabs(d.y / s - view.y) <= 7) {
      if (text) *text = p.node;
      return true;
    }
  }
  return false;
}

// `text` becomes the loaded frame; an id of 0 would mean that nothing is loaded.
void NorvSkiaView::enterThreadLoadFrom(std::uint64_t text) {
  threadLoadFrom_ = text;
  threadLoadDrag_ = threadLoadMoved_ = false;
  norvApplyCursorNow();
  renderNow();
}

void NorvSkiaView::exitThreadLoadMode() {
  // Returning early when nothing is loaded saves a cursor update and a redraw.
  if (threadLoadFrom_ == 0 && !threadLoadDrag_) return;
  threadLoadFrom_ = 0;
  threadLoadDrag_ = threadLoadMoved_ = false;
  norvApplyCursorNow();
  renderNow();
}

// Returns true when the press belongs to thread loading. If the loaded frame is gone or is no
// longer an area text, the mode ends and the result is false.
bool NorvSkiaView::threadLoadPressAtWorld(Point world, Point view) {
  if (!scene_) return false;
  const Node* loaded = svgscene::find_node(scene_->root(), threadLoadFrom_);
  if (!norv_is_area_text_element(loaded)) {
    exitThreadLoadMode();
    return false;
  }
  const std::uint64_t under = areaBoxAtWorld(world);
  // A press on empty canvas or on the loaded frame itself starts a new frame; nothing is created
  // yet, only the start point is kept.
  if (under == 0 || under == threadLoadFrom_) {
    threadLoadDrag_ = true;
    threadLoadMoved_ = false;
    threadLoadStart_ = threadLoadCur_ = world;
    downView_ = view;
    return true;
  }
  const std::string from = nidTextOf(threadLoadFrom_), to = nidTextOf(under);
  if (!from.empty() && !to.empty() && masterModel_ && masterModel_->masterThreadLinkFromNid(from, to)) {
    // The model has changed the scene and its selection, so the view copies the selection and
    // drops its cached picture and ports before telling the listeners.
    selection_ = scene_->selection_;
    releaseDocPicture();
    areaOverflowValid_ = false;
    fireMasterCommit();
    emitSelectionChanged();
  }
  // The mode ends whether or not the link was made.
  exitThreadLoadMode();
  return true;
}

// Must run before exitThreadLoadMode, which clears both the loaded id and the moved flag read
// here.
void NorvSkiaView::threadLoadCommitFrom(Point from, Point to) {
  if (!scene_ || !masterModel_) return;
  const Node* loaded = svgscene::find_node(scene_->root(), threadLoadFrom_);
  const std::string nid = nidTextOf(threadLoadFrom_);
  if (!loaded || nid.empty()) return;
  if (!threadLoadMoved_) {
    // A click makes a frame the size of the loaded one.
    double w = 0, h = 0;
    if (!norv_area_frame_size(*loaded, w, h)) return;
    to = {from.x + w, from.y + h};
  }
  // The drag may go in any direction: from (50, 80) to (20, 30) gives a frame at (20, 30), 30 wide
  // and 50 high.
  const double x = std::min(from.x, to.x), y = std::min(from.y, to.y);
  const double w = std::fabs(to.x - from.x), h = std::fabs(to.y - from.y);
  // A drag thinner than one unit either way creates nothing.
  if (w < 1 || h < 1) return;
  const std::optional<std::string> made = masterModel_->masterThreadNewAreaBoxFromNid(nid, x, y, w, h);
  if (!made || made->empty()) return;
  selection_ = scene_->selection_;
  releaseDocPicture();
  areaOverflowValid_ = false;
  NorvSkiaProtoLog("[SkiaProto] thread new box %.1fx%.1f from nid=%s", w, h, nid.c_str());
  fireMasterCommit();
  emitSelectionChanged();
  renderNow();
}

}  // namespace canvas
