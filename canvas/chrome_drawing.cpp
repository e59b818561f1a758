// Chrome of the canvas view: page shadow, border and margin, the
// transparency checker, the grid, guides, the outlines of selected objects,
// the selection box with its handles, text baselines, the marquee and the
// move ghost. Everything here draws in device pixels; sizes are view points
// times the backing scale, so chrome keeps its size on screen at any zoom.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/text_boxes.h"
#include "canvas/chrome_paint.h"
#include "canvas/view_internal.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/text/text_engine.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;
using svgscene::Rect;

namespace {

// Outline points above which the move ghost takes the thin-line rasterizer.
constexpr std::size_t kMoveGhostThinPoints = 4096;

// Adds the outline of one element (and, recursively, of its subtree) to a
// device path: flattened shape geometry, or boxes in box mode, or the
// fallback box of elements without geometry.
struct EdgeBuilder {
  // Asked for a fallback box when an element has no path data of its own.
  NorvSkiaView& view;
  const Node& root;
  Mat3 camera;
  // Allowed flattening error; drawSelectionEdges passes half a device pixel divided by the camera
  // scale.
  double tolerance;
  bool boxes;
  // Refers to a path owned by the caller, which must outlive the builder. Successive add calls
  // append to it, so many elements end up in one draw.
  gfx::Path& path;

  void add_box(const Mat3& world, const Rect& b) { append_box(path, svgscene::mat_mul(camera, world), b); }

  // The walk starts from the accumulated transform of top, so an element nested in transformed
  // groups still lands in the right place. Each visited node comes with its own world matrix, and
  // the camera is multiplied in front of it.
  void add(const Node& top) {
    norv_walk_world(top, svgscene::accumulated_transform(root, top.nid), [&](const Node& n, const Mat3& world) {
      if (!n.is_element()) return false;
      const svgscene::PathData pd = svgscene::shape_path_data(n);
      if (!pd.segs.empty()) {
        if (boxes) {
          const Rect b = svgscene::path_bbox(pd);
          if (!b.empty()) add_box(world, b);
        } else {
          append_flattened(path, svgscene::mat_mul(camera, world), pd, tolerance);
        }
      } else {
        Rect b;
        // An element with neither path data nor a fallback box adds nothing.
        if (view.edgesFallbackLocalBoxFor(n, b)) add_box(world, b);
      }
      return true;
    });
  }
};

// Counts n itself along with its descendants, leaving out nodes that are not elements.
std::size_t count_elements(const Node& n) {
  std::size_t count = 0;
  svgscene::walk_preorder(n, [&](const Node& x, std::size_t) {
    if (x.is_element()) ++count;
    return true;
  });
  return count;
}

// The element that the first textPath child of `node` refers to.
const Node* text_path_target(const Node& root, const Node& node) {
  // The first textPath child decides: if its reference is empty the answer is null, even when a
  // later textPath has one. A leading # is stripped before the id lookup.
  for (const Node& ch : node.children) {
    if (!ch.is_element() || svgscene::local_name(ch.name) != "textPath") continue;
    std::string_view ref = svgscene::href(ch);
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    if (ref.empty()) return nullptr;
    return norv_find_by_id(root, ref);
  }
  return nullptr;
}

}  // namespace

// Later calls paint over earlier ones, so the object outlines lie under the selection box, and the
// marquee and tool chrome lie on top.
void NorvSkiaView::drawChrome(gfx::Canvas* c) {
  if (!scene_) return;
  const double bs = backingScale();
  drawSelectionEdges(c);
  const bool live = liveResizeInFlight();
  if (!bboxHidden_ && !toolIsCreation() && !toolIsDirectSelect() && !toolIsScissor() && !selection_.empty() &&
      !liveMoveInFlight()) {
    // During a live resize the box comes from the gesture itself. Otherwise it is the selection's
    // box, and once a drag has moved it is shifted by ghostDelta_, which is in world units and so
    // is added before the camera is applied.
    Rect b = live ? liveInfoGestureBox() : selectionCageBoxWorld();
    if (dragMoved_ && !b.empty()) b = {b.xmin + ghostDelta_.x, b.ymin + ghostDelta_.y, b.xmax + ghostDelta_.x,
                                       b.ymax + ghostDelta_.y};
    if (!b.empty()) {
      const Mat3 M = cameraMatrix();
      const gfx::Rect dev = device_bounds(M, b.xmin, b.ymin, b.xmax, b.ymax);
      const gfx::Paint line = stroke_paint(kAccentBlue, bs, false);
      c->drawRect(dev, line);
      // Handles and baselines are left out during a live resize, when the box alone is drawn.
      if (!live) {
        const double side = 5 * bs;
        const double xs[3] = {dev.left, dev.centerX(), dev.right};
        const double ys[3] = {dev.top, dev.centerY(), dev.bottom};
        for (int row = 0; row < 3; ++row)
          for (int col = 0; col < 3; ++col) {
            const gfx::Rect sq = square_at({xs[col], ys[row]}, side);
            // The centre square gets a white fill under its outline; the eight others are outlined
            // only, so the drawing shows through them.
            if (row == 1 && col == 1) c->drawRect(sq, fill_paint(0xFFFFFFFF, false));
            c->drawRect(sq, line);
          }
        drawTextBaselines(c, M);
      }
    }
  }
  if (marquee_ || zoomMarquee_) {
    // A drag can run in any direction, so the corners are sorted before they are mapped.
    const gfx::Rect dev = device_bounds(cameraMatrix(), std::min(marqStart_.x, marqCur_.x),
                                        std::min(marqStart_.y, marqCur_.y), std::max(marqStart_.x, marqCur_.x),
                                        std::max(marqStart_.y, marqCur_.y));
    gfx::Paint p = stroke_paint(kAccentBlue, bs, false);
    const double dash[2] = {3 * bs, 2 * bs};
    // The phase cycle of 5 equals one dash plus one gap, 3 + 2 points, so the animated pattern can
    // repeat without a jump.
    p.setDash(gfx::DashEffect::Make(dash, antsPhaseForCycle(5)));
    c->drawRect(dev, p);
  }
  // Tool chrome: the gradient handles, the scissor hover, the swatch drop
  // target and the pivot of the transform tools (text path and area
  // overflow join here in this order as their tools arrive).
  drawGradientChrome(c);
  drawScissorHover(c);
  drawSwatchDropTarget(c);
  drawXformPivotChrome(c);
}

void NorvSkiaView::drawSelectionEdges(gfx::Canvas* c) {
  if (!scene_ || edgesHidden_ || toolIsCreation() || dragMoved_ || gestureGhost_) return;
  std::vector<std::uint64_t> set = selection_;
  // Path editing can run without a selection, and the edited node is then outlined in its place.
  // The companions follow, each added once even if it is already selected.
  if (set.empty() && pathEdit_ && pathEditNode_) set.push_back(pathEditNode_);
  if (pathEdit_)
    for (const PECompanion& co : pe_.co)
      if (std::find(set.begin(), set.end(), co.nid) == set.end()) set.push_back(co.nid);
  // Once a move of the whole path has a non-zero offset, no outlines are drawn.
  if (set.empty() || (peMoveAll_ && (pe_.moveAllDelta.x != 0 || pe_.moveAllDelta.y != 0))) return;
  // A cheap test on the number of ids before any tree is walked. A few selected groups can pass it
  // and still be stopped by the element count further down.
  if (set.size() > kMaxSelectionOutlines) return;  // see below
  const Mat3 M = cameraMatrix();
  const double bs = backingScale();
  // The outlines hold while the document picture does; drawn through
  // tiles, while no change was told.
  const bool tiled = !docPicture_ && tiledContentApplies(true);
  // The change counter that dates the cached outlines depends on how the content is drawn: the
  // scene's own count with tiles, otherwise the epoch of the document picture.
  const std::uint64_t epoch = tiled ? sceneChangeCount() : docPictureEpoch_;
  // The cached paths are in device pixels, so any pan or zoom makes them stale. Comparing a, e and
  // f is enough because cameraMatrix sets b and c to 0 and d equal to a. The selection is compared
  // in order, so the same ids in another order cause a rebuild.
  if (selEdgeValid_ && (docPicture_ || tiled) && selEdgeEpoch_ == epoch && selEdgeSel_ == set &&
      selEdgeCamA_ == M.a && selEdgeCamE_ == M.e && selEdgeCamF_ == M.f) {
    for (const auto& [color, path] : selEdgeGroups_) c->drawPath(path, stroke_paint(color, bs, true));
    return;
  }
  const Node& root = scene_->root();
  std::size_t elements = 0;
  for (std::uint64_t id : set)
    if (const Node* n = svgscene::find_node(root, id)) elements += count_elements(*n);
  // Above 400 elements each shape is shown as its box instead of its flattened outline, which
  // keeps the path small.
  selEdgeBoxes_ = elements > 400;
  // A huge selection shows only its one box and handles: a box for each of
  // its objects would cover the drawing and cost a frame many times over.
  if (elements > kMaxSelectionOutlines) {
    selEdgeValid_ = false;
    return;
  }
  // Half a device pixel expressed in world units: at 4 pixels per unit the tolerance is 0.125. A
  // near-zero scale falls back to 0.5 instead of dividing by it.
  const double tol = M.a > 1e-6 ? 0.5 / M.a : 0.5;
  std::map<std::uint32_t, gfx::Path> groups;
  // The builder keeps a reference into the map. That holds while other colours are added, because
  // std::map does not move its elements.
  EdgeBuilder builder{*this, root, M, tol, selEdgeBoxes_, groups[kAccentBlue]};
  for (std::uint64_t id : set) {
    const Node* n = svgscene::find_node(root, id);
    if (!n) continue;
    builder.add(*n);
    // Text on a path also shows the path it follows, though that path is not selected itself.
    if (const Node* target = text_path_target(root, *n)) builder.add(*target);
  }
  selEdgeGroups_.clear();
  for (auto& [color, path] : groups)
    if (!path.isEmpty()) selEdgeGroups_.push_back({color, std::move(path)});
  for (const auto& [color, path] : selEdgeGroups_) c->drawPath(path, stroke_paint(color, bs, true));
  selEdgeEpoch_ = epoch;
  selEdgeSel_ = set;
  selEdgeCamA_ = M.a;
  selEdgeCamE_ = M.e;
  selEdgeCamF_ = M.f;
  // With neither a document picture nor tiles there is no epoch to trust, so the outlines are
  // rebuilt on the next call.
  selEdgeValid_ = docPicture_ != nullptr || tiled;
}

void NorvSkiaView::drawTextBaselines(gfx::Canvas* c, const Mat3& M) {
  if (!scene_ || selection_.empty() || edgesHidden_ || textEdit_ || dragMoved_ || gestureGhost_) return;
  // A huge selection shows its box and handles only (as its outlines).
  if (selection_.size() > kMaxSelectionOutlines) return;
  svgscene::TextEngine* engine = textMeasureEngine();
  // Line widths come from shaping the text, so without fonts or a shaper there is nothing to draw.
  if (!engine || !engine->font_manager() || !engine->has_shaper()) return;
  const Node& root = scene_->root();
  const double bs = backingScale();
  std::vector<std::uint64_t> done;
  for (std::uint64_t id : selection_) {
    const Node* n = svgscene::find_node(root, id);
    if (!n || n->tag != svgscene::ElementKind::text) continue;
    // An id listed twice would be drawn twice. The linear search stays affordable because the
    // selection size was limited above.
    if (std::find(done.begin(), done.end(), id) != done.end()) continue;
    done.push_back(id);
    std::vector<TextLine> lines;
    text_lines(*engine, root, *n, lines);
    const Mat3 m = svgscene::mat_mul(M, svgscene::accumulated_transform(root, id));
    bool drew = false;
    for (const TextLine& l : lines) {
      if (l.runs == 0 || !(l.width > 0)) continue;
      // Turns the anchor position into the left end of the line. For x = 100 and width 40, anchor
      // 1 starts at 80, anchor 2 at 60 and any other value at 100.
      const double start = l.anchor == 1 ? l.x - l.width / 2 : l.anchor == 2 ? l.x - l.width : l.x;
      c->drawLine(map_dev(m, start, l.y), map_dev(m, start + l.width, l.y), stroke_paint(kAccentBlue, bs, false));
      drew = true;
    }
    // The square marks the anchor point of the first line, not its left end, so it sits mid-line
    // for anchor 1. Text with the data-norv-area attribute gets none.
    if (drew && !svgscene::find_attr(*n, "data-norv-area") && !lines.empty())
      c->drawRect(square_at(map_dev(m, lines[0].x, lines[0].y), 5 * bs), fill_paint(kAccentBlue, false));
  }
}

void NorvSkiaView::drawTransparencyChecker(gfx::Canvas* c, const Mat3& M) {
  const double cell = 8 * backingScale();
  const double W = drawableW_, H = drawableH_;
  // A cell under one pixel would make the loops below extremely long, and a zero step would never
  // end.
  if (cell < 1 || W < 1 || H < 1) return;
  // The pattern is tied to the camera's translation, so it moves with the page when panning. It
  // repeats every two cells, so shifting by whole periods keeps the colours in place: with 16
  // pixel cells and M.f = 100, fmod gives 4 and the first row starts at -28, above the top edge.
  double y0 = std::fmod(M.f, 2 * cell);
  double x0 = std::fmod(M.e, 2 * cell);
  if (y0 > 0) y0 -= 2 * cell;
  if (x0 > 0) x0 -= 2 * cell;
  gfx::Path cells;
  int row = 0;
  for (double y = y0; y < H; y += cell, ++row) {
    int col = 0;
    for (double x = x0; x < W; x += cell, ++col)
      if ((row + col) % 2 == 0) cells.addRect(gfx::Rect::MakeXYWH(x, y, cell, cell));
  }
  // The grey cells go out as one path in a single draw; the others keep whatever is already behind
  // them.
  c->drawPath(cells, fill_paint(0xFFCCCCCC, false));
}

void NorvSkiaView::drawGrid(gfx::Canvas* c, const Mat3& M) {
  if (!scene_ || cropStraightenPreviewActive()) return;
  const double p = M.a * (gridStep_ > 0 ? gridStep_ : 10);
  // p is the line spacing in device pixels. Below 2 the lines would merge into a solid tint.
  if (p < 2 || p > 1e6) return;
  // The grid counts from the page corner, or from the corner of the margin when gridOriginMargin_
  // is set. A negative margin counts as 0.
  const double d = gridOriginMargin_ ? std::max(gridMargin_, 0.0) : 0;
  const gfx::Point origin = map_dev(M, wx_ + d, wy_ + d);
  const gfx::Point a = map_dev(M, wx_, wy_), b = map_dev(M, wx_ + ww_, wy_ + wh_);
  const gfx::Rect page = gfx::Rect::MakeLTRB(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                             std::max(a.y, b.y));
  // Restores the canvas on return, so the clip to the page does not reach later drawing.
  gfx::AutoCanvasRestore restore(c, true);
  c->clipRect(page, false);
  auto lines = [&](double spacing, bool vertical, gfx::Path& path) {
    const double o = vertical ? origin.x : origin.y;
    const double start = vertical ? page.left : page.top;
    const double end = vertical ? page.right : page.bottom;
    // k is the index of the first line at or after the page edge. With the origin at 130, the edge
    // at 100 and a spacing of 20, ceil(-1.5) = -1 gives 110. Each position is computed from k, so
    // rounding errors do not add up across the page.
    for (double k = std::ceil((start - o) / spacing);; k += 1) {
      const double pos = o + k * spacing;
      // The half pixel keeps a line that falls on the far edge but lands slightly past it through
      // rounding.
      if (pos > end + 0.5) break;
      if (vertical) {
        path.moveTo(pos, page.top);
        path.lineTo(pos, page.bottom);
      } else {
        path.moveTo(page.left, pos);
        path.lineTo(page.right, pos);
      }
    }
  };
  const double bs = backingScale();
  if (gridSubdivX_ > 1 || gridSubdivY_ > 1) {
    gfx::Path minor;
    // Each axis drops its minor lines on its own when they get closer than 2 pixels: p = 40 with 5
    // subdivisions gives 8 and is drawn, p = 8 gives 1.6 and is not.
    if (p / gridSubdivX_ >= 2) lines(p / gridSubdivX_, true, minor);
    if (p / gridSubdivY_ >= 2) lines(p / gridSubdivY_, false, minor);
    c->drawPath(minor, stroke_paint(0x264F80FF, bs, false));
  }
  gfx::Path major;
  // Drawn after the fainter minor lines, which also pass through these positions, so the major
  // lines stay on top.
  lines(p, true, major);
  lines(p, false, major);
  c->drawPath(major, stroke_paint(0x594F80FF, bs, false));
}

void NorvSkiaView::drawPageShadow(gfx::Canvas* c, const Mat3& M) {
  if (!scene_ || artboardHidden_ || cropStraightenPreviewActive()) return;
  const gfx::Rect r = device_bounds(M, wx_, wy_, wx_ + ww_, wy_ + wh_);
  const double s = 2 * backingScale();
  const gfx::Paint p = fill_paint(0xFF000000, false);
  // Two opaque strips, 2 points wide and shifted down and right, make the shadow. They overlap in
  // the bottom right corner, which does not show because the paint is opaque.
  c->drawRect(gfx::Rect::MakeLTRB(r.right, r.top + s, r.right + s, r.bottom + s), p);
  c->drawRect(gfx::Rect::MakeLTRB(r.left + s, r.bottom, r.right + s, r.bottom + s), p);
}

void NorvSkiaView::drawPageBorder(gfx::Canvas* c, const Mat3& M) {
  if (!scene_ || artboardHidden_) return;
  c->drawRect(device_bounds(M, wx_, wy_, wx_ + ww_, wy_ + wh_), stroke_paint(0xFF000000, backingScale(), false));
}

void NorvSkiaView::drawPageMargin(gfx::Canvas* c, const Mat3& M) {
  if (!scene_ || tilingHidden_) return;
  const double m = pageMargin_;
  // The inset must leave some area: a page 100 units wide with a margin of 50 draws nothing. The
  // negated tests also stop NaN.
  if (!(m > 0) || !(ww_ - 2 * m > 0) || !(wh_ - 2 * m > 0)) return;
  const double bs = backingScale();
  gfx::Paint p = stroke_paint(0xFF000000, bs, false);
  const double dash[2] = {1 * bs, 3 * bs};
  p.setDash(gfx::DashEffect::Make(dash, 0));
  c->drawRect(device_bounds(M, wx_ + m, wy_ + m, wx_ + ww_ - m, wy_ + wh_ - m), p);
}

void NorvSkiaView::drawGuides(gfx::Canvas* c, const Mat3& M) {
  if (!scene_ || guidesHidden_) return;
  const Node* layer = norv_find_guides_layer(scene_->root());
  if (!layer || svgscene::get_attr(*layer, "display") == "none") return;
  // Guide coordinates are local to the layer, so a transform on the layer or its parents has to be
  // applied before the camera.
  const Mat3 m = svgscene::mat_mul(M, svgscene::accumulated_transform(scene_->root(), layer->nid));
  gfx::Path lines;
  for (const Node& g : layer->children) {
    if (!g.is_element() || svgscene::get_attr(g, "data-norv-guide").empty()) continue;
    double x1 = svgscene::attr_number(g, "x1", 0), y1 = svgscene::attr_number(g, "y1", 0);
    double x2 = svgscene::attr_number(g, "x2", 0), y2 = svgscene::attr_number(g, "y2", 0);
    // The overridden guide is drawn at guideCoord_ in place of its stored coordinate, without
    // touching the document. Kind "v" replaces both x values, any other kind both y values.
    if (guideOverride_ && svgscene::get_attr(g, "id") == guideId_) {
      if (guideKind_ == "v")
        x1 = x2 = guideCoord_;
      else
        y1 = y2 = guideCoord_;
    }
    lines.moveTo(map_dev(m, x1, y1));
    lines.lineTo(map_dev(m, x2, y2));
  }
  c->drawPath(lines, stroke_paint(kGuideCyan, backingScale(), false));
}

void NorvSkiaView::drawPixelGrid(gfx::Canvas*, const Mat3&) {
  // Drawn over photo documents only, which this canvas does not bind yet;
  // draw_photo_pixel_grid is the drawing they will use.
}

void draw_photo_pixel_grid(gfx::Canvas* c, const Mat3& M, const Rect& page, double bs, int W, int H) {
  // Needs at least 8 view points per world unit: at backing scale 2 the grid appears from 16
  // device pixels per unit.
  if (!c || !(bs > 0) || M.a / bs < 8) return;
  const Mat3 inv = inverse_or_identity(M);
  // Maps the drawable's corners back to world units and cuts the result to the page, so the loops
  // run over visible lines rather than the whole picture.
  const Point a = svgscene::map_point(inv, {0, 0}), b = svgscene::map_point(inv, {double(W), double(H)});
  const double x0 = std::max(std::min(a.x, b.x), page.xmin), x1 = std::min(std::max(a.x, b.x), page.xmax);
  const double y0 = std::max(std::min(a.y, b.y), page.ymin), y1 = std::min(std::max(a.y, b.y), page.ymax);
  if (!(x0 <= x1) || !(y0 <= y1)) return;
  const double top = M.b * x0 + M.d * y0 + M.f, bottom = M.b * x1 + M.d * y1 + M.f;
  const double left = M.a * x0 + M.c * y0 + M.e, right = M.a * x1 + M.c * y1 + M.e;
  gfx::Path lines;
  for (double x = std::ceil(x0); x <= std::floor(x1); x += 1) {
    // Lines fall on whole world units. Rounding and adding a half puts the stroke on a pixel
    // centre, so a one-pixel line fills a single column instead of blurring over two.
    const double dx = std::round(M.a * x + M.c * y0 + M.e) + 0.5;
    lines.moveTo(dx, top);
    lines.lineTo(dx, bottom);
  }
  for (double y = std::ceil(y0); y <= std::floor(y1); y += 1) {
    const double dy = std::round(M.b * x0 + M.d * y + M.f) + 0.5;
    lines.moveTo(left, dy);
    lines.lineTo(right, dy);
  }
  c->drawPath(lines, stroke_paint(0x40808080, 1, false));
}

void NorvSkiaView::drawGhost(gfx::Canvas* c) {
  if (!scene_) return;
  const Mat3 M = cameraMatrix();
  const double bs = backingScale();
  // The drag offset is in world units, so it is applied before the camera and scales with the
  // zoom.
  const Mat3 shifted = svgscene::mat_mul(M, Mat3{1, 0, 0, 1, ghostDelta_.x, ghostDelta_.y});
  const gfx::Paint line = stroke_paint(kAccentBlue, bs, true);
  // A large selection's outlines are flattened once a drag and only shifted
  // each frame, and its hundreds of thousands of segments take the thin-line
  // rasterizer (round joins and ends, where the general stroker's are mitred
  // and cut): the general stroker would take most of a second a frame. The
  // everyday selection keeps the general stroker's look.
  const tools::GhostOutlines& outlines = ghostOutlines(true);
  if (outlines.points.size() > kMoveGhostThinPoints) {
    // The prepared outlines are independent of the offset, so the current shift and camera are
    // applied here.
    gfx::stroke_thin_segments(*c, tools::ghost_device_segments(outlines, shifted), kAccentBlue, bs);
  } else {
    const double tol = M.a > 1e-6 ? 0.5 / M.a : 0.5;
    const Node& root = scene_->root();
    for (std::uint64_t id : selection_) {
      const Node* top = svgscene::find_node(root, id);
      if (!top) continue;
      norv_walk_world(*top, svgscene::accumulated_transform(root, id), [&](const Node& n, const Mat3& world) {
        // The selected element itself is drawn whatever it is; below it only elements.
        if (&n != top && !n.is_element()) return false;
        gfx::Path path;
        const Mat3 m = svgscene::mat_mul(shifted, world);
        const svgscene::PathData pd = svgscene::shape_path_data(n);
        if (!pd.segs.empty()) {
          append_flattened(path, m, pd, tol);
        } else if (Rect b; edgesFallbackLocalBoxFor(n, b)) {
          append_box(path, m, b);
        }
        // Each element is stroked on its own in this branch, so overlapping outlines stay separate
        // draws.
        if (!path.isEmpty()) c->drawPath(path, line);
        return true;
      });
    }
  }
  const Rect b = selectionWorldBBox();
  if (b.empty()) return;
  // The box describes the selection before the move. Mapping its centre through the shifted matrix
  // makes the cross and circle follow the ghost.
  const gfx::Point ctr = map_dev(shifted, (b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2);
  const double arm = 5 * bs;
  c->drawLine({ctr.x - arm, ctr.y}, {ctr.x + arm, ctr.y}, line);
  c->drawLine({ctr.x, ctr.y - arm}, {ctr.x, ctr.y + arm}, line);
  gfx::Path circle;
  circle.addCircle(ctr.x, ctr.y, 2 * bs);
  c->drawPath(circle, line);
}

}  // namespace canvas
