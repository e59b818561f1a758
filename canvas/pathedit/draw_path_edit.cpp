// The path-edit chrome: the anchor marquee, the hairlines through a dragged
// grip, a brush spine's outline, handle lines, grips of the edited path and
// of its companions, the move grip and the ghost of a whole-path move.
#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

using svgscene::Mat3;

namespace {

constexpr std::uint32_t kPeHairline = 0x964F80FF;
constexpr std::uint32_t kPeWhite = 0xFFFFFFFF;

double pe_flatten_tolerance(const Mat3& camera) { return camera.a > 1e-6 ? 0.5 / camera.a : 0.5; }

void pe_square(gfx::Canvas* c, gfx::Point at, double side, bool filled, const gfx::Paint& outline) {
  const gfx::Rect sq = square_at(at, side);
  c->drawRect(sq, fill_paint(filled ? kAccentBlue : kPeWhite, false));
  c->drawRect(sq, outline);
}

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
  if (handles)
    for (const PELine& l : pe_.lines) c->drawLine(map_dev(M, l.x1, l.y1), map_dev(M, l.x2, l.y2), aaLine);
  // 6. Grips of the edited path.
  const double side = 5 * s;
  for (const PEGrip& g : pe_.grips) {
    const gfx::Point d = map_dev(M, g.x, g.y);
    if (g.ctrl) {
      if (!handles) continue;
      const gfx::Rect r = square_at(d, side);
      c->drawOval(r, fill_paint(kPeWhite, false));
      c->drawOval(r, line);
    } else {
      const bool sel = std::find(pe_.selected.begin(), pe_.selected.end(), g.seg) != pe_.selected.end();
      pe_square(c, d, side, sel, line);
    }
  }
  // 7. Companion anchors.
  for (const PECompanion& co : pe_.co) {
    const Mat3 CM = svgscene::mat_mul(camera, co.abs);
    for (const PEGrip& g : co.grips) {
      if (g.ctrl) continue;
      const bool sel = std::find(co.selected.begin(), co.selected.end(), g.seg) != co.selected.end();
      pe_square(c, map_dev(CM, g.x, g.y), side, sel, line);
    }
  }
  // 8. The move grip.
  if (svgscene::Point mg; peMoveGripLocal(&mg)) pe_square(c, map_dev(M, mg.x, mg.y), side, false, line);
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
