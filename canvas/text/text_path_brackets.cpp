// The three brackets of a text on a path (start, centre, end): where they
// stand, which one the pointer is on, dragging one with a live preview, and
// the one undo step a drag ends in.
#include <cmath>
#include <nlohmann/json.hpp>

#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "canvas/text/text_fonts.h"
#include "scene/core/number_text.h"
#include "scene/render/scene_renderer.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::Node;
using svgscene::Point;

namespace {

// Places, hit-tests, drags and draws the three handles of a text that runs along a path. Drawing
// and hit-testing take their points from textPathBracketDeviceGeom, so a handle is grabbed where
// it is seen. A drag starts in beginTextPathHandleAt, which stores the original offsets in tpBrk_;
// each move replaces the preview held in previewTx_. The drag ends in commitTextPathHandle, which
// drops the preview and makes the real edit through the model, or in cancelTextPathHandle, which
// only drops it.
bool has_text_path_child(const Node& n) {
  for (const Node& c : n.children)
    if (c.is_element()) {
      const std::string_view ln = svgscene::local_name(std::string_view(c.name));
      if (ln == "textPath" || ln == "textpath") return true;
    }
  return false;
}

std::string hundredths(double v) { return svgscene::shortest_exact_text(std::round(v * 100) / 100); }

// `t` is how far along the segment the nearest point lies, clamped so that beyond an end the
// distance is taken to that end. From (0,0) to (10,0), the point (13,4) gives t 1.3, clamped to 1,
// and distance 5. A segment without length uses t 0 to avoid dividing by zero.
double segment_distance(gfx::Point p, gfx::Point a, gfx::Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

std::uint64_t NorvSkiaView::textPathBracketSelection() const {
  if (!isSkiaMaster() || !scene_ || selection_.size() != 1) return 0;
  // No active tool counts as the select tool.
  const std::string& t = activeTool_.empty() ? std::string("select") : activeTool_;
  if (t != "select" && t != "multiselect" && t != "directselect") return 0;
  const Node* n = svgscene::find_node(scene_->root(), selection_[0]);
  if (!n || n->tag != svgscene::ElementKind::text || !has_text_path_child(*n)) return 0;
  return n->nid;
}

bool NorvSkiaView::textPathBracketsFor(std::uint64_t text, svgscene::TextPathBrackets* out, svgscene::Mat3* abs) {
  if (!scene_ || text == 0 || !out) return false;
  svgscene::TextPathGeom geom;
  svgscene::TextChunk chunk;
  svgscene::TextPathOpts opts;
  std::string content;
  svgscene::TextFont font;
  if (!textPathRunFor(text, nullptr, geom, chunk, opts, content, font)) return false;
  *out = svgscene::text_path_brackets(*textMeasureEngine(), chunk, geom, opts);
  if (!out->valid) return false;
  if (abs) *abs = svgscene::accumulated_transform(scene_->root(), text);
  return true;
}

bool NorvSkiaView::textPathBracketDeviceGeom(std::uint64_t text, gfx::Point root[3], gfx::Point tip[3]) {
  svgscene::TextPathBrackets b;
  svgscene::Mat3 abs;
  if (!textPathBracketsFor(text, &b, &abs)) return false;
  const svgscene::Mat3 M = svgscene::mat_mul(cameraMatrix(), abs);
  const double s = backingScale();
  const double xs[3] = {b.start_x, b.middle_x, b.end_x}, ys[3] = {b.start_y, b.middle_y, b.end_y},
               as[3] = {b.start_angle, b.middle_angle, b.end_angle};
  for (int i = 0; i < 3; ++i) {
    root[i] = map_dev(M, xs[i], ys[i]);
    // A second point, one unit off the path along its normal, goes through the same matrix, so the
    // stem follows any rotation of the text or camera. At angle 0 it is (x, y - 1). Only its
    // direction is used: the length is fixed at 15 times the backing scale, so brackets keep their
    // size at every zoom.
    const gfx::Point up = map_dev(M, xs[i] + std::sin(as[i]), ys[i] - std::cos(as[i]));
    double dx = up.x - root[i].x, dy = up.y - root[i].y;
    const double len = std::hypot(dx, dy);
    // A transform that squeezes the normal to nothing leaves no direction, so the stem points
    // straight up.
    if (len <= 1e-6) {
      dx = 0;
      dy = -1;
    } else {
      dx /= len;
      dy /= len;
    }
    tip[i] = {root[i].x + 15 * s * dx, root[i].y + 15 * s * dy};
  }
  return true;
}

int NorvSkiaView::textPathBracketHitAtView(Point view) {
  const std::uint64_t text = textPathBracketSelection();
  if (!text) return -1;
  gfx::Point root[3], tip[3];
  if (!textPathBracketDeviceGeom(text, root, tip)) return -1;
  const double s = backingScale();
  const gfx::Point p{view.x * s, view.y * s};
  int best = -1;
  // The reach is 6 view units, which is 12 device pixels at a backing scale of 2.
  double bestD = 6 * s;
  for (int i = 0; i < 3; ++i) {
    const double dx = tip[i].x - root[i].x, dy = tip[i].y - root[i].y, len = std::hypot(dx, dy);
    if (len <= 1e-6) continue;
    const gfx::Point back{root[i].x - 4 * s * dx / len, root[i].y - 4 * s * dy / len};
    const double d = segment_distance(p, back, tip[i]);
    // On equal distances the earlier bracket stays, except that the centre one takes over from the
    // start. Where all three coincide, the centre is grabbed.
    if (d < bestD || (d <= bestD && i == 1)) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

void NorvSkiaView::resetTextPathHandleState() {
  tpBrkActive_ = false;
  tpBrk_ = textedit::TextPathDrag{};
}

bool NorvSkiaView::beginTextPathHandleAt(Point view, Point) {
  if (!isSkiaMaster() || !scene_) return false;
  const std::uint64_t text = textPathBracketSelection();
  if (!text) return false;
  // The cage's resize and centre grips win over a bracket beneath them.
  if (selCageGripsVisible() && (gripHitAtView(view, nullptr) == 1 || selCenterGripHitAtView(view))) return false;
  const int kind = textPathBracketHitAtView(view);
  if (kind < 0) return false;
  const Node* n = svgscene::find_node(scene_->root(), text);
  const Node* tp = nullptr;
  if (n)
    for (const Node& c : n->children)
      if (c.is_element() && (svgscene::local_name(std::string_view(c.name)) == "textPath" ||
                             svgscene::local_name(std::string_view(c.name)) == "textpath")) {
        tp = &c;
        break;
      }
  svgscene::TextPathBrackets b;
  if (!tp || !textPathBracketsFor(text, &b, nullptr)) return false;
  resetTextPathHandleState();
  tpBrkActive_ = true;
  tpBrk_.kind = kind;
  tpBrk_.text = text;
  tpBrk_.textPath = tp->nid;
  // Current and original values start out equal, so a press without a real move compares as
  // unchanged at commit.
  tpBrk_.start = tpBrk_.origStart = b.start_offset;
  tpBrk_.end = tpBrk_.origEnd = b.end_limit;
  tpBrk_.flip = tpBrk_.origFlip = b.flip;
  return true;
}

void NorvSkiaView::textPathHandleMoveTo(Point world, bool noFlip) {
  if (!tpBrkActive_ || !scene_) return;
  // The last preview is undone before measuring, so every move is worked out from the stored text
  // and the offsets at the start of the drag. Otherwise the shifts would add up from move to move.
  previewTx_.rollback();
  svgscene::TextPathGeom geom;
  svgscene::TextChunk chunk;
  svgscene::TextPathOpts opts;
  std::string content;
  svgscene::TextFont font;
  if (!textPathRunFor(tpBrk_.text, nullptr, geom, chunk, opts, content, font)) return;
  const svgscene::TextPathBrackets b = svgscene::text_path_brackets(*textMeasureEngine(), chunk, geom, opts);
  if (!b.valid) return;
  const Point local = svgscene::map_point(inverse_or_identity(svgscene::accumulated_transform(scene_->root(), tpBrk_.text)), world);
  const svgscene::TextPathNearest near = svgscene::text_path_nearest_length(geom, local.x, local.y);
  if (!near.ok) return;
  const double L = b.path_length, s = near.length;
  const double runStart = b.start_offset + b.anchor_shift;
  double start = tpBrk_.origStart, end = tpBrk_.origEnd;
  bool flip = tpBrk_.origFlip;
  if (tpBrk_.kind == 2) {
    // On flipped text, lengths count from the other end of the path: with a path of 200, a pointer
    // at 50 stands at 150.
    double sp = tpBrk_.origFlip ? L - s : s;
    sp = std::max(sp, runStart);
    // The end cannot pass in front of the run's start, and a limit that cuts nothing off is
    // dropped as -1. With the run starting at 20 and 100 long, 60 stays 60 while 125 gives -1.
    end = sp >= runStart + b.advance - 1e-6 ? -1 : sp;
  } else {
    if (tpBrk_.kind == 1 && !noFlip) {
      // The cross product of the path's direction and the pointer's offset from it tells the side.
      // At angle 0, a pointer 5 below the path gives 5 and flips the text. Exactly on the path
      // there is no side, so the original one stays.
      const double side = std::cos(near.angle) * (local.y - near.y) - std::sin(near.angle) * (local.x - near.x);
      if (std::fabs(side) > 1e-9) flip = side > 0;
    }
    // Turns the pointer's place into a start offset. The centre bracket stands half the visible
    // text after the run's start, so that half is taken off: pointer 100, half 30 and no anchor
    // shift give 70.
    double ns = (flip ? L - s : s) - (tpBrk_.kind == 1 ? b.half_visible : 0) - b.anchor_shift;
    // The start may lie before the path by at most the run's own length, and not beyond the path's
    // end.
    ns = std::max(ns, -b.advance);
    if (L > 0 && L < ns) ns = L;
    // An explicit end moves by the same distance as the start, so the visible stretch keeps its
    // length: start 10 to 25 takes end 80 to 95.
    if (tpBrk_.origEnd >= 0) end = tpBrk_.origEnd + (ns - tpBrk_.origStart);
    start = ns;
  }
  tpBrk_.start = start;
  tpBrk_.end = end;
  tpBrk_.flip = flip;
  tpBrk_.moved = true;
  svgscene::Transaction& tx = previewTx_.begin(*scene_, "textpath-bracket-preview");
  const double startR = std::round(start * 100) / 100;
  // A start that rounds to 0 removes the attribute instead of writing a zero.
  tx.setAttr(tpBrk_.textPath, "startOffset",
             startR == 0 ? std::nullopt : std::optional<std::string_view>(hundredths(start)));
  const std::string endText = hundredths(end);
  // The end is written only when it falls inside the path; otherwise the attribute is removed and
  // the text has no limit.
  tx.setAttr(tpBrk_.textPath, "data-norv-tp-end",
             end >= 0 && (!(L > 0) || end < L) ? std::optional<std::string_view>(endText) : std::nullopt);
  tx.setAttr(tpBrk_.textPath, "data-norv-tp-flip", flip ? std::optional<std::string_view>("1") : std::nullopt);
  releaseDocPicture();
  cacheDirtyFull_ = true;
  if (renderer_) renderer_->invalidate_node(tpBrk_.text);
  renderNow();
}

void NorvSkiaView::commitTextPathHandle() {
  // The preview goes before the model is called, so the undo step is built on the original
  // attributes and not on temporary ones.
  previewTx_.rollback();
  // Copied because the reset below wipes tpBrk_.
  const textedit::TextPathDrag d = tpBrk_;
  const bool was = tpBrkActive_;
  resetTextPathHandleState();
  releaseDocPicture();
  cacheDirtyFull_ = true;
  const std::string nid = was ? nidTextOf(d.text) : std::string();
  // Offsets are stored in hundredths; a drag back to where it began lands
  // within the projection's error of the old value and changes nothing.
  auto r2 = [](double v) { return std::round(v * 100) / 100; };
  const bool changed = std::fabs(r2(d.start) - r2(d.origStart)) > 1e-6 || std::fabs(r2(d.end) - r2(d.origEnd)) > 1e-6 ||
                       d.flip != d.origFlip;
  if (was && d.moved && !nid.empty() && changed && masterModel_) {
    nlohmann::ordered_json o;
    if (d.kind == 2) {
      o["endOffset"] = d.end;
      o["label"] = "Type on a Path End";
    } else {
      o["startOffset"] = d.start;
      o["allowOverhang"] = true;
      // The end is sent along only if it moved with the start, so a text without a limit does not
      // gain one.
      if (std::fabs(r2(d.end) - r2(d.origEnd)) > 1e-6) o["endOffset"] = d.end;
      if (d.flip != d.origFlip) {
        o["flip"] = d.flip;
        o["label"] = "Flip Type on a Path";
      } else {
        o["label"] = "Move Type on a Path";
      }
    }
    masterModel_->masterSetTextOnPathOptions({nid}, o);
    if (renderer_) renderer_->invalidate_node(d.text);
    fireMasterCommit();
  }
  renderNow();
}

void NorvSkiaView::cancelTextPathHandle() {
  previewTx_.rollback();
  resetTextPathHandleState();
  releaseDocPicture();
  cacheDirtyFull_ = true;
  setNeedsRender();
}

void NorvSkiaView::drawTextPathChrome(gfx::Canvas* c) {
  // During a drag the text comes from the drag record, so its brackets stay visible even if the
  // selection changes or the bounding box is hidden.
  const std::uint64_t text = tpBrkActive_ ? tpBrk_.text : textPathBracketSelection();
  if (!text || (bboxHidden_ && !tpBrkActive_)) return;
  gfx::Point root[3], tip[3];
  if (!textPathBracketDeviceGeom(text, root, tip)) return;
  const double s = backingScale();
  const gfx::Paint line = stroke_paint(kAccentBlue, 1.5 * s, true);
  for (int i = 0; i < 3; ++i) {
    const double dx = tip[i].x - root[i].x, dy = tip[i].y - root[i].y, len = std::hypot(dx, dy);
    if (len <= 1e-6) continue;
    // The stem begins 4 units behind the root, the same span that textPathBracketHitAtView tests;
    // change both together.
    c->drawLine({root[i].x - 4 * s * dx / len, root[i].y - 4 * s * dy / len}, tip[i], line);
    const gfx::Rect sq = square_at(root[i], (i == 1 ? 6 : 5) * s);
    c->drawRect(sq, fill_paint(i == 1 ? kAccentBlue : 0xFFFFFFFF, true));
    c->drawRect(sq, line);
  }
}

}  // namespace canvas
