// The path-edit chrome: the anchor marquee, the hairlines through a dragged
// grip, a brush spine's outline, handle lines, grips of the edited path and
// of its companions, the move grip and the ghost of a whole-path move.
#include <unordered_set>

#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

using svgscene::Mat3;

namespace {

constexpr std::uint32_t kPeHairline = 0x964F80FF;
constexpr std::uint32_t kPeWhite = 0xFFFFFFFF;

double pe_flatten_tolerance(const Mat3& camera) { return camera.a > 1e-6 ? 0.5 / camera.a : 0.5; }

// The grips drawn one by one (a path of many overlapping squares fills far
// more slowly than the squares do alone); those outside the frame are left
// out, which is most of them on a long path seen up close.
struct PeGripBatch {
  gfx::Canvas* c = nullptr;
  gfx::Paint line, white, blue;
  double side = 5, w = 0, h = 0;
  bool visible(gfx::Point p) const { return p.x >= -side && p.y >= -side && p.x <= w + side && p.y <= h + side; }
  void square(gfx::Point at, bool filled) {
    if (!visible(at)) return;
    const gfx::Rect sq = square_at(at, side);
    c->drawRect(sq, filled ? blue : white);
    c->drawRect(sq, line);
  }
  void oval(gfx::Point at) {
    if (!visible(at)) return;
    const gfx::Rect r = square_at(at, side);
    c->drawOval(r, white);
    c->drawOval(r, line);
  }
};

}  // namespace

void NorvSkiaView::drawPathEdit(gfx::Canvas* c) {
  if (!pathEdit_ || !scene_) return;
  const double s = backingScale();
  const Mat3 camera = cameraMatrix();
  const Mat3 M = svgscene::mat_mul(camera, pe_.abs);
  const gfx::Paint line = stroke_paint(kAccentBlue, s, false);
  const gfx::Paint aaLine = stroke_paint(kAccentBlue, s, true);

  // 1. The anchor marquee, marching.
  if (peMarquee_) {
    const gfx::Rect dev = device_bounds(camera, std::min(pe_.marqStart.x, pe_.marqCur.x),
                                        std::min(pe_.marqStart.y, pe_.marqCur.y), std::max(pe_.marqStart.x, pe_.marqCur.x),
                                        std::max(pe_.marqStart.y, pe_.marqCur.y));
    gfx::Paint p = line;
    const double dash[2] = {3 * s, 2 * s};
    p.setDash(gfx::DashEffect::Make(dash, antsPhaseForCycle(5)));
    c->drawRect(dev, p);
  }
  // 2. Hairlines through the dragged grip.
  if (peDragging_) {
    for (const PEGrip& g : pe_.grips) {
      if (g.ctrl != pe_.dragCtrl || g.seg != pe_.dragSeg || (g.ctrl && g.num != pe_.dragCtrlNum)) continue;
      const gfx::Point d = map_dev(M, g.x, g.y);
      const gfx::Paint hair = stroke_paint(kPeHairline, s, false);
      c->drawLine({0, d.y}, {drawableW_, d.y}, hair);
      c->drawLine({d.x, 0}, {d.x, drawableH_}, hair);
      break;
    }
  }
  // 3.
  if (edgesHidden_) return;
  // 4. A brush spine's outline.
  const double tol = pe_flatten_tolerance(camera);
  if (pe_.spineGroup) {
    const std::vector<RawSeg>& segs = peDragging_ && !pe_.draft.empty() ? pe_.draft : pe_.raw;
    gfx::Path path;
    append_flattened(path, M, svgscene::parse_path_data(writeRawSegs(segs)), tol);
    if (!path.isEmpty()) c->drawPath(path, aaLine);
  }
  // 5. Handle lines.
  const bool handles = peHandlesVisible();
  if (handles && !pe_.lines.empty()) {
    gfx::Path lines;
    for (const PELine& l : pe_.lines) {
      lines.moveTo(map_dev(M, l.x1, l.y1));
      lines.lineTo(map_dev(M, l.x2, l.y2));
    }
    c->drawPath(lines, aaLine);
  }
  // 6. Grips of the edited path: handles as circles (only while shown),
  // anchors as squares, filled blue when selected.
  std::unordered_set<std::int32_t> selected(pe_.selected.begin(), pe_.selected.end());
  PeGripBatch grips{c, line, fill_paint(kPeWhite, false), fill_paint(kAccentBlue, false)};
  grips.side = 5 * s;
  grips.w = drawableW_;
  grips.h = drawableH_;
  for (const PEGrip& g : pe_.grips) {
    const gfx::Point d = map_dev(M, g.x, g.y);
    if (g.ctrl) {
      if (handles) grips.oval(d);
    } else {
      grips.square(d, selected.count(g.seg) != 0);
    }
  }
  // 7. Companion anchors (their handles are not shown).
  for (const PECompanion& co : pe_.co) {
    const Mat3 CM = svgscene::mat_mul(camera, co.abs);
    std::unordered_set<std::int32_t> coSel(co.selected.begin(), co.selected.end());
    for (const PEGrip& g : co.grips)
      if (!g.ctrl) grips.square(map_dev(CM, g.x, g.y), coSel.count(g.seg) != 0);
  }
  // 8. The move grip.
  if (svgscene::Point mg; peMoveGripLocal(&mg)) grips.square(map_dev(M, mg.x, mg.y), false);
  // 9. The ghost of a whole-path move.
  if (peMoveAll_ && (pe_.moveAllDelta.x != 0 || pe_.moveAllDelta.y != 0)) {
    svgscene::PathData pd;
    if (pe_.spineGroup) {
      pd = svgscene::parse_path_data(writeRawSegs(pe_.raw));
    } else {
      const svgscene::Node* n = svgscene::find_node(scene_->root(), pathEditNode_);
      if (!n) return;
      pd = svgscene::shape_path_data(*n);
    }
    const Mat3 moved = svgscene::mat_mul(
        camera, svgscene::mat_mul(Mat3{1, 0, 0, 1, pe_.moveAllDelta.x, pe_.moveAllDelta.y}, pe_.abs));
    gfx::Path path;
    append_flattened(path, moved, pd, tol);
    if (!path.isEmpty()) c->drawPath(path, aaLine);
  }
}

}  // namespace canvas
