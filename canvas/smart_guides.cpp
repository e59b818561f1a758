// Smart guides and point snapping: while the selection moves, its edges and
// centre lines snap to the page's and other objects' lines, and its points to
// other objects' anchors; magenta marks show what caught. Candidates are
// gathered once per drag and bounded, so each drag event costs the same on
// any document.
#include <cmath>
#include <unordered_set>

#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;
using svgscene::Rect;

namespace {

constexpr std::uint32_t kSnapMagenta = 0xFFFF3AC9;
// Together the two limits bound spApplySnap to 64 times 4000, or 256,000, distance tests for each
// drag event.
constexpr std::size_t kMaxSelectionSnapPoints = 64;
constexpr std::size_t kMaxSnapCandidates = 4000;

// Guide lines and the canvas's own helpers never serve as snap targets.
bool is_auxiliary(const Node& n) {
  return !svgscene::get_attr(n, "data-norv-guide").empty() || svgscene::get_attr(n, "id").rfind("norv_", 0) == 0;
}

// Appends nine points: the four corners, the four edge midpoints and the centre.
void box_points(const Rect& b, std::vector<Point>& out) {
  const double cx = (b.xmin + b.xmax) / 2, cy = (b.ymin + b.ymax) / 2;
  for (double y : {b.ymin, cy, b.ymax})
    for (double x : {b.xmin, cx, b.xmax}) out.push_back({x, y});
}

// Walks the elements below `root` outside definition containers, passing
// each non-auxiliary element with its world transform and whether it lies
// inside one of `inside` (or below it).
template <class Fn>
void walk_snap_elements(const Node& root, const std::unordered_set<std::uint64_t>& inside, Fn&& fn) {
  struct Frame {
    const Node* n;
    Mat3 m;
    bool in;
  };
  // An explicit stack avoids deep recursion on nested documents. The root starts with the
  // identity, so its own transform is not applied.
  std::vector<Frame> stack{{&root, Mat3{}, false}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const bool in = f.in || inside.count(f.n->nid) != 0;
    if (f.n->is_element()) {
      // A definition container drops its whole subtree, whereas an auxiliary element is only
      // withheld from fn and its children are still visited. When fn returns false the entire walk
      // stops.
      if (norv_is_defs_like(f.n->name)) continue;
      if (!is_auxiliary(*f.n) && !fn(*f.n, f.m, in)) return;
    }
    // Children are pushed last to first so that they pop in document order. This decides which
    // points are kept when a limit is reached.
    for (auto it = f.n->children.rbegin(); it != f.n->children.rend(); ++it)
      if (it->is_element()) stack.push_back({&*it, svgscene::mat_mul(f.m, svgscene::node_transform(*it)), in});
  }
}

}  // namespace

// Only stores the settings; moveDrag reads them on each event. With a step that is not positive,
// snapGridDelta leaves the movement unsnapped.
void NorvSkiaView::setSnapConfigEnabled(bool enabled, double step, double origin) {
  snapEnabled_ = enabled;
  snapStep_ = step;
  snapOrigin_ = origin;
}

// Must run before sgApplySnap, which does nothing until sgPrepared_ is set. Old lines are cleared
// first, so a drag with smart guides off keeps none from the previous one.
void NorvSkiaView::sgPrepare() {
  sgPrepared_ = true;
  sgXs_.clear();
  sgYs_.clear();
  sgHasGuideX_ = sgHasGuideY_ = false;
  if (!smartGuides_ || !scene_) return;
  if (ww_ > 0 && wh_ > 0) {
    sgXs_.insert(sgXs_.end(), {wx_, wx_ + ww_ / 2, wx_ + ww_});
    sgYs_.insert(sgYs_.end(), {wy_, wy_ + wh_ / 2, wy_ + wh_});
  }
  Node& root = scene_->root();
  if (masterModel_) {
    const std::unordered_set<std::uint64_t> selected(selection_.begin(), selection_.end());
    for (const std::string& key : masterModel_->masterSelectAllNids(std::nullopt)) {
      const Node* n = scene_->findByKey(key);
      // Selected objects are left out, since their lines at the starting position would hold the
      // selection in place.
      if (!n || selected.count(n->nid)) continue;
      Rect box;
      norv_subtree_shape_bounds(*n, svgscene::accumulated_transform(root, n->nid), box);
      // Text may have no shape bounds, so its measured box stands in. Objects without either box
      // offer no lines.
      if (box.empty()) {
        Rect t;
        if (n->tag == svgscene::ElementKind::text && textWorldBBoxFor(*n, t)) box = t;
      }
      if (box.empty()) continue;
      sgXs_.insert(sgXs_.end(), {box.xmin, (box.xmin + box.xmax) / 2, box.xmax});
      sgYs_.insert(sgYs_.end(), {box.ymin, (box.ymin + box.ymax) / 2, box.ymax});
    }
  }
  if (!guidesHidden_) {
    const Node* layer = norv_find_guides_layer(root);
    if (layer && svgscene::get_attr(*layer, "display") != "none") {
      const Mat3 m = svgscene::accumulated_transform(root, layer->nid);
      for (const Node& g : layer->children) {
        if (!g.is_element() || svgscene::get_attr(g, "data-norv-guide").empty()) continue;
        const Point p1 = svgscene::map_point(m, {svgscene::attr_number(g, "x1", 0), svgscene::attr_number(g, "y1", 0)});
        const Point p2 = svgscene::map_point(m, {svgscene::attr_number(g, "x2", 0), svgscene::attr_number(g, "y2", 0)});
        // The guide's direction is judged after mapping its ends to the world. Ends at (50, 0) and
        // (50, 800) give the vertical line x = 50; otherwise the first end's y is used.
        if (std::fabs(p1.y - p2.y) > std::fabs(p1.x - p2.x))
          sgXs_.push_back(p1.x);
        else
          sgYs_.push_back(p1.y);
      }
    }
  }
}

void NorvSkiaView::sgApplySnap() {
  sgHasGuideX_ = sgHasGuideY_ = false;
  if (!sgPrepared_ || (sgXs_.empty() && sgYs_.empty())) return;
  const Rect B = selectionWorldBBox();
  if (B.empty()) return;
  double a = cameraMatrix().a;
  if (a <= 1e-6) a = 1;
  // Dividing by the zoom keeps the pull constant on screen: a sgTol_ of 6 at zoom 2 reaches 3
  // world units. The guard above avoids dividing by a zoom near zero.
  const double t = sgTol_ / a;
  // The first line within tolerance wins unless a later one is nearer by
  // more than 1e-9; references are tested min, centre, max in turn.
  auto snapAxis = [t](const std::vector<double>& lines, double lo, double hi, double& delta, bool& caught,
                      double& line) {
    // With lo 10, hi 30 and delta 4 the references are 14, 24 and 34. A line at 25 within
    // tolerance gives a best of 1, so delta becomes 5 and the centre sits on the line.
    const double refs[3] = {lo + delta, (lo + hi) / 2 + delta, hi + delta};
    bool taken = false;
    double best = 0, bestLine = 0;
    for (double ref : refs)
      for (double l : lines) {
        const double d = l - ref;
        if (std::fabs(d) > t) continue;
        if (!taken || std::fabs(d) < std::fabs(best) - 1e-9) {
          taken = true;
          best = d;
          bestLine = l;
        }
      }
    if (taken) {
      delta += best;
      caught = true;
      line = bestLine;
    }
  };
  // The axes snap independently, so one event may catch a vertical line, a horizontal line, both
  // or neither.
  snapAxis(sgXs_, B.xmin, B.xmax, ghostDelta_.x, sgHasGuideX_, sgGuideX_);
  snapAxis(sgYs_, B.ymin, B.ymax, ghostDelta_.y, sgHasGuideY_, sgGuideY_);
}

void NorvSkiaView::drawSmartGuides(gfx::Canvas* c, const Mat3& M) {
  if (!smartGuides_ || (!sgHasGuideX_ && !sgHasGuideY_)) return;
  gfx::Paint p(kSnapMagenta);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(backingScale());
  p.setAntiAlias(false);
  // The mark spans the page rectangle, not the whole view.
  if (sgHasGuideX_) c->drawLine(map_dev(M, sgGuideX_, wy_), map_dev(M, sgGuideX_, wy_ + wh_), p);
  if (sgHasGuideY_) c->drawLine(map_dev(M, wx_, sgGuideY_), map_dev(M, wx_ + ww_, sgGuideY_), p);
}

// Collects the points spApplySnap compares. It must run before the selection moves, because the
// points are stored at their starting place and ghostDelta_ is added later.
void NorvSkiaView::spPrepare() {
  spPrepared_ = true;
  spCand_.clear();
  spSelPts_.clear();
  spHasHit_ = false;
  if (!snapPoint_ || !scene_) return;
  const std::unordered_set<std::uint64_t> selected(selection_.begin(), selection_.end());
  std::vector<Point> selPts;
  walk_snap_elements(scene_->root(), selected, [&](const Node& el, const Mat3& m, bool inSel) {
    std::vector<Point>& into = inSel ? selPts : spCand_;
    // Each list has its own limit, and a full one ignores further points while the walk goes on to
    // fill the other.
    const std::size_t cap = inSel ? kMaxSelectionSnapPoints : kMaxSnapCandidates;
    for (const Point& p : norv_snap_points(el)) {
      if (into.size() >= cap) break;
      into.push_back(svgscene::map_point(m, p));
    }
    return true;
  });
  if (spCand_.empty()) return;
  // The press point comes first, then the nine box points, then the selection's anchors. With a
  // box present, at most 54 anchors fit under the limit of 64.
  spSelPts_.push_back(downWorld_);
  const Rect b = selectionWorldBBox();
  if (!b.empty()) box_points(b, spSelPts_);
  for (const Point& p : selPts) {
    if (spSelPts_.size() >= kMaxSelectionSnapPoints) break;
    spSelPts_.push_back(p);
  }
}

void NorvSkiaView::spApplySnap() {
  spHasHit_ = false;
  if (!snapPoint_ || !spPrepared_ || spCand_.empty() || spSelPts_.empty()) return;
  double a = cameraMatrix().a;
  if (a <= 1e-6) a = 1;
  const double t = spTol_ * backingScale() / a;
  // Squared distances spare a square root for each pair. The comparison is strict, so a point
  // exactly at the tolerance is not caught.
  double best = t * t;
  bool taken = false;
  Point offset{}, hit{};
  for (const Point& s : spSelPts_)
    for (const Point& c : spCand_) {
      // A selection point at (10, 10) with delta (5, 0) stands at (15, 10). A candidate at (16,
      // 12) gives the offset (1, 2), and the delta ends as (6, 2).
      const Point o{c.x - (s.x + ghostDelta_.x), c.y - (s.y + ghostDelta_.y)};
      const double d2 = o.x * o.x + o.y * o.y;
      if (d2 < best) {
        best = d2;
        taken = true;
        offset = o;
        hit = c;
      }
    }
  if (!taken) return;
  ghostDelta_.x += offset.x;
  ghostDelta_.y += offset.y;
  spHasHit_ = true;
  spHit_ = hit;
}

void NorvSkiaView::drawPointSnap(gfx::Canvas* c, const Mat3& M) {
  if (!snapPoint_ || !spHasHit_) return;
  const double bs = backingScale();
  gfx::Paint p(kSnapMagenta);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(1.5 * bs);
  p.setAntiAlias(false);
  const gfx::Point d = map_dev(M, spHit_.x, spHit_.y);
  const double h = 4 * bs;
  c->drawRect(gfx::Rect::MakeLTRB(d.x - h, d.y - h, d.x + h, d.y + h), p);
}

// Walks the scene afresh on each call, with no limit on points and with selected objects included.
// The output is written only when something is within reach.
bool NorvSkiaView::measureSnapWorld(Point world, Point* snapped) {
  if (!scene_) return false;
  const Mat3 M = cameraMatrix();
  const gfx::Point P = map_dev(M, world.x, world.y);
  double best = 8 * backingScale();
  bool found = false;
  walk_snap_elements(scene_->root(), {}, [&](const Node& el, const Mat3& m, bool) {
    for (const Point& q : norv_snap_points(el)) {
      const Point w = svgscene::map_point(m, q);
      const gfx::Point d = map_dev(M, w.x, w.y);
      const double dist = std::hypot(d.x - P.x, d.y - P.y);
      // Equal distances go to the later point, which in this walk belongs to the element later in
      // the document.
      if (dist <= best) {
        best = dist;
        found = true;
        if (snapped) *snapped = w;
      }
    }
    return true;
  });
  return found;
}

// Considers only the selected objects' own points and the box stored in gestureBaseBox_, within 8
// view points of the pointer.
bool NorvSkiaView::pivotSnapWorld(Point world, Point* snapped) {
  if (!scene_ || (selection_.empty() && !pathEdit_)) return false;
  const Mat3 M = cameraMatrix();
  const gfx::Point P = map_dev(M, world.x, world.y);
  double best = 8 * backingScale();
  bool found = false;
  auto consider = [&](Point w, bool strict) {
    const gfx::Point d = map_dev(M, w.x, w.y);
    const double dist = std::hypot(d.x - P.x, d.y - P.y);
    if (strict ? dist < best : dist <= best) {
      best = dist;
      found = true;
      if (snapped) *snapped = w;
    }
  };
  const Node& root = scene_->root();
  for (std::uint64_t id : selection_) {
    const Node* top = svgscene::find_node(root, id);
    if (!top) continue;
    // Starting from the accumulated transform puts the points of nested objects in world
    // coordinates.
    std::vector<std::pair<const Node*, Mat3>> stack{{top, svgscene::accumulated_transform(root, id)}};
    while (!stack.empty()) {
      auto [n, m] = stack.back();
      stack.pop_back();
      if (n->is_element() && !norv_is_defs_like(n->name))
        for (const Point& q : norv_snap_points(*n)) consider(svgscene::map_point(m, q), false);
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
        if (it->is_element()) stack.push_back({&*it, svgscene::mat_mul(m, svgscene::node_transform(*it))});
    }
  }
  // (The anchors of an edited path join the candidates once path edit exists.)
  if (!gestureBaseBox_.empty()) {
    std::vector<Point> pts;
    box_points(gestureBaseBox_, pts);
    // The strict comparison lets an object's own point win a tie against a box point at the same
    // place.
    for (const Point& p : pts) consider(p, true);
  }
  return found;
}

}  // namespace canvas
