// The scissor tool: the nearest outline point under the pointer, its hover
// chrome, the cut and the lock on the pieces of an opened outline.
#include "canvas/tools/scissors.h"

#include <algorithm>
#include <cmath>

#include "canvas/chrome_paint.h"
#include "canvas/cursor_factories.h"
#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "scene/core/id_allocator.h"
#include "scene/path/nearest_point.h"
#include "scene/path/scissor_command.h"
#include "scene/path/shape_outline.h"
#include "scene/render/scene_renderer.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

namespace tools {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;

// Walks the tree with an explicit stack and brings the pointer into the local space of the tested
// outlines. Each hit is mapped back to world and then device pixels, so distances compare at one
// scale whatever the nodes' own transforms.
OutlinePick pick_outline_point(const Node& root, const Mat3& camera, Point world, double reach,
                               const std::vector<std::uint64_t>& only, bool spine) {
  OutlinePick best;
  const Point q = svgscene::map_point(camera, world);
  // Starting the best distance at `reach` makes it the cutoff too: with reach 10 a hit at exactly
  // 10 is accepted, one at 10.1 is not.
  double bestD = reach;
  struct Item {
    const Node* node;
    Mat3 m;
    bool skip;
  };
  std::vector<Item> stack{{&root, svgscene::node_transform(root), false}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const Node& n = *it.node;
    // The flag is inherited through the stack, so a shape nested several groups deep in a
    // definition container is skipped as well.
    const bool skip = it.skip || (n.is_element() && norv_is_defs_like(n.name));
    // Children go on in reverse so that they come off in document order; the tie rule below
    // depends on this. They are pushed before the filters, so a node listed in `only` is still
    // reached through an unlisted parent.
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c)
      stack.push_back({&*c, svgscene::mat_mul(it.m, svgscene::node_transform(*c)), skip});
    if (skip || !n.is_element()) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), n.nid) == only.end()) continue;
    std::string d;
    if (svgscene::local_name(n.name) == "path")
      d = std::string(svgscene::get_attr(n, "d"));
    else
      d = spine ? svgscene::node_path_d(n) : svgscene::shape_to_path_d(n);
    if (d.empty()) continue;
    // A matrix without an inverse falls back to identity, which leaves the pointer in world units
    // for the search.
    const auto inv = svgscene::invert_matrix(it.m);
    const Point local = svgscene::map_point(inv ? *inv : Mat3{}, world);
    const svgscene::PathHit hit = svgscene::nearest_path_point(d, local.x, local.y);
    if (!hit.found) continue;
    const Point w = svgscene::map_point(it.m, {hit.x, hit.y});
    const Point dq = svgscene::map_point(camera, w);
    const double dist = std::hypot(dq.x - q.x, dq.y - q.y);
    if (dist <= bestD) {  // later nodes (drawn on top) win ties
      bestD = dist;
      best = {true, n.nid, hit.segment, hit.t, w};
    }
  }
  return best;
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;

// The camera maps to device pixels, so dividing by the backing scale leaves the zoom in view
// points: a = 4 on a 2x display gives 2. A zoom that is zero, tiny or negative is reported as 1.
double NorvSkiaView::scissorZoom() const {
  const double z = cameraMatrix().a / std::max(backingScale(), 1e-6);
  return z > 1e-6 ? z : 1;
}

// The arrow is restored only if the hover had set the crosshair, so a cursor chosen elsewhere is
// left alone. The old hit fields stay in place, which is harmless to drawing because that tests
// hoverValid first. Repainting is left to the caller.
void NorvSkiaView::clearScissorHover() {
  scissor_.hoverValid = false;
  scissor_.hoverNode = 0;
  if (scissor_.cursorSet) {
    scissor_.cursorSet = false;
    currentCursor_ = cursors::system(SystemCursor::arrow);
    if (platform_) platform_->setCursor(currentCursor_);
  }
}

void NorvSkiaView::clearScissorLock() { scissor_.lockNodes.clear(); }

// Not a plain query: it first drops locked ids that are no longer in the scene, for example after
// the pieces were deleted. Once none is left, the lock is over and picking covers the whole scene
// again.
bool NorvSkiaView::scissorLockActive() {
  if (scissor_.lockNodes.empty() || !scene_) return false;
  auto& v = scissor_.lockNodes;
  v.erase(std::remove_if(v.begin(), v.end(), [&](std::uint64_t id) { return !svgscene::find_node(scene_->root(), id); }),
          v.end());
  return !v.empty();
}

// The reach is 10 view points, so 20 device pixels at a backing scale of 2. An empty list means no
// restriction, which is why kAll stays empty.
tools::OutlinePick NorvSkiaView::scissorPickAt(Point world, bool spine) {
  if (!scene_) return {};
  const bool lock = scissorLockActive();
  static const std::vector<std::uint64_t> kAll;
  return tools::pick_outline_point(scene_->root(), cameraMatrix(), world, 10 * backingScale(),
                                   lock ? scissor_.lockNodes : kAll, spine);
}

void NorvSkiaView::refreshScissorHoverAt(Point world) {
  const tools::OutlinePick p = scissorPickAt(world, false);
  if (!p.found) {
    clearScissorHover();
    return;
  }
  scissor_.hoverValid = true;
  scissor_.hoverNode = p.node;
  scissor_.hitIdx = p.segment;
  scissor_.hitT = p.t;
  scissor_.cutWorld = p.world;
  if (!scissor_.cursorSet) {
    scissor_.cursorSet = true;
    currentCursor_ = cursors::system(SystemCursor::crosshair);
    if (platform_) platform_->setCursor(currentCursor_);
  }
}

void NorvSkiaView::updateScissorHover(Point world) {
  refreshScissorHoverAt(world);
  presentFromCache();
}

// False means the press is not for this tool. True means it was consumed, even when nothing was
// hit or the cut failed.
bool NorvSkiaView::beginScissorAt(Point world) {
  if (!toolIsScissor() || !isSkiaMaster() || !scene_) return false;
  const tools::OutlinePick p = scissorPickAt(world, false);
  if (!p.found) {
    // A miss while locked spends the press on releasing the lock; the hover is then picked afresh
    // among all outlines.
    if (scissorLockActive()) {
      clearScissorLock();
      refreshScissorHoverAt(world);
      presentFromCache();
    }
    return true;
  }
  // The hover names a node and segment that the cut is about to change, so it is dropped first and
  // picked again at the end.
  clearScissorHover();
  auto alloc = std::make_shared<svgscene::IdAllocator>(*scene_);
  const svgscene::CutPathResult r =
      svgscene::cut_path_at(*scene_, p.node, p.segment, [alloc] { return alloc->next(); }, p.t, scissorZoom());
  if (r.ok) {
    // The cut leaves its selection in the scene; the view copies it before listeners are told of
    // the change.
    selection_ = scene_->selection_;
    releaseDocPicture();
    cacheDirtyFull_ = true;
    if (renderer_) {
      renderer_->invalidate_node(p.node);
      for (std::uint64_t id : r.nids) renderer_->invalidate_node(id);
    }
    if (masterModel_) masterModel_->masterSeedUnmarkedNids();
    fireMasterCommit();
    emitSelectionChanged();
    // The next pick is held to the resulting pieces if no second id was reported, or if the first
    // listed piece is that second one. Other results end an earlier lock.
    if (r.second == 0 || (!r.nids.empty() && r.nids.front() == r.second))
      scissor_.lockNodes = r.nids;
    else
      clearScissorLock();
  }
  // Also runs after a failed cut, bringing back the hover cleared above.
  refreshScissorHoverAt(world);
  renderNow();
  return true;
}

void NorvSkiaView::drawScissorHover(gfx::Canvas* c) {
  if (!toolIsScissor() || !isSkiaMaster() || !scene_ || !scissor_.hoverValid) return;
  const Node* n = svgscene::find_node(scene_->root(), scissor_.hoverNode);
  if (!n) return;
  const double bs = backingScale();
  const Mat3 C = cameraMatrix();
  const Mat3 m = svgscene::mat_mul(C, svgscene::accumulated_transform(scene_->root(), n->nid));
  gfx::Path outline;
  // Half a device pixel expressed in world units: at a = 4 the tolerance is 0.125, so curves stay
  // smooth when zoomed in.
  append_flattened(outline, m, svgscene::shape_path_data(*n), C.a > 1e-6 ? 0.5 / C.a : 0.5);
  if (!outline.isEmpty()) c->drawPath(outline, stroke_paint(kAccentBlue, 1.5 * bs, true));
  if (svgscene::local_name(n->name) == "path") {
    const svgscene::PathData pd = svgscene::parse_path_data(svgscene::get_attr(*n, "d"));
    for (const svgscene::PathSeg& s : pd.segs) {
      // A close segment adds no end point of its own, so it gets no anchor square. For the others
      // the end is p3 of a cubic, p2 of a quadratic and p1 otherwise.
      if (s.type == svgscene::SegType::close) continue;
      const Point end = s.type == svgscene::SegType::cubic ? s.p3 : s.type == svgscene::SegType::quad ? s.p2 : s.p1;
      const gfx::Rect sq = square_at(map_dev(m, end.x, end.y), 4 * bs);
      c->drawRect(sq, fill_paint(0xFFFFFFFF, false));
      c->drawRect(sq, stroke_paint(kAccentBlue, bs, false));
    }
  }
  // cutWorld is already in world units, so the camera alone maps it; using m would apply the
  // node's transform twice.
  const gfx::Rect cut = square_at(map_dev(C, scissor_.cutWorld.x, scissor_.cutWorld.y), 6 * bs);
  c->drawRect(cut, fill_paint(0xFFFFFFFF, false));
  c->drawRect(cut, stroke_paint(kAccentBlue, 1.5 * bs, false));
}

// Returns a default box if there is no scene or no such node.
svgscene::Rect NorvSkiaView::worldBBoxForNode(std::uint64_t id) {
  svgscene::Rect box;
  if (!scene_) return box;
  const Node& root = scene_->root();
  const Node* n = svgscene::find_node(root, id);
  if (!n) return box;
  const std::set<std::uint64_t> only{id};
  norv_selection_shape_bounds(root, Mat3{}, only, box);
  // Text boxes are measured separately and joined to the shape bounds, for text elements inside a
  // group too.
  norv_walk_world(*n, Mat3{}, [&](const Node& e, const Mat3&) {
    if (e.is_element() && e.tag == svgscene::ElementKind::text)
      if (svgscene::Rect t; textWorldBBoxFor(e, t)) box.add_rect(t);
    return true;
  });
  return box;
}

}  // namespace canvas
