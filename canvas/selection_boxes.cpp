// Boxes of the selection on the canvas: the geometric world box (text
// measured), the ink box grown by strokes, the cached cage box, and the
// local boxes of elements without shape geometry.
#include <algorithm>
#include <cmath>
#include <set>

#include "canvas/linked_elements.h"
#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/text_boxes.h"
#include "canvas/view_internal.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/structure/align.h"
#include "scene/text/text_engine.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

// Looks the box up by nid before asking the text engine, and remembers failures as well as boxes.
// `box` is written only on success, so a caller's value survives a false return.
bool NorvSkiaView::textLocalBoxFor(const Node& node, Rect& box) {
  if (!scene_ || node.tag != svgscene::ElementKind::text) return false;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!engine) return false;
  // Clicks and marquees measure every text of the document; the answers
  // hold until the scene changes (a step, an undo, a new picture).
  const TextBoxCacheKey key{scene_, scene_->undoCursor(), scene_->history().size(), docPictureEpoch_,
                            docPicture_ != nullptr};
  // A difference in one part of the key drops the whole cache, since a change elsewhere in the
  // document may affect a text's measurement.
  if (!(key == textBoxCacheKey_)) {
    textBoxCache_.clear();
    textBoxCacheKey_ = key;
  }
  // Nodes with nid 0 would all share one cache slot, so they are measured on each call and not
  // stored.
  if (node.nid != 0)
    if (auto it = textBoxCache_.find(node.nid); it != textBoxCache_.end()) {
      // An entry without a value records that measuring failed, which saves trying again under the
      // same key.
      if (!it->second) return false;
      box = *it->second;
      return true;
    }
  Rect measured;
  const bool ok = text_local_box(*engine, scene_->root(), node, measured);
  if (node.nid != 0) textBoxCache_[node.nid] = ok ? std::optional<Rect>(measured) : std::nullopt;
  if (ok) box = measured;
  return ok;
}

bool NorvSkiaView::textWorldBBoxFor(const Node& node, Rect& box) {
  Rect local;
  // Success here also means that `scene_` is set, which the next line relies on.
  if (!textLocalBoxFor(node, local)) return false;
  const Mat3 m = svgscene::accumulated_transform(scene_->root(), node.nid);
  Rect out;
  for (svgscene::Point p : {svgscene::Point{local.xmin, local.ymin}, svgscene::Point{local.xmax, local.ymin},
                            svgscene::Point{local.xmax, local.ymax}, svgscene::Point{local.xmin, local.ymax}})
    out.add_point(svgscene::map_point(m, p));
  box = out;
  return true;
}

// A `use` element gets a box only from its own positive width and height; x and y default to 0.
// With x 5, width 40 and height 20 the box is 5, 0, 45, 20. The result is in local coordinates,
// before the element's transform.
bool NorvSkiaView::edgesFallbackLocalBoxFor(const Node& node, Rect& box) {
  if (!node.is_element()) return false;
  if (node.tag == svgscene::ElementKind::use) {
    const double w = svgscene::attr_number(node, "width", 0), h = svgscene::attr_number(node, "height", 0);
    if (!(w > 0) || !(h > 0)) return false;
    const double x = svgscene::attr_number(node, "x", 0), y = svgscene::attr_number(node, "y", 0);
    box = {x, y, x + w, y + h};
    return true;
  }
  if (node.tag == svgscene::ElementKind::text) return textLocalBoxFor(node, box);
  return false;
}

// Joins two passes: shape geometry from one walk of the tree, then measured text found inside each
// selected node. Both only enlarge the box, so a text reached through a selected group and again
// through its own selection does no harm. Ids that no longer resolve are skipped.
Rect NorvSkiaView::selectionWorldBBox() {
  Rect box;
  if (!scene_ || selection_.empty()) return box;
  const Node& root = scene_->root();
  const std::set<std::uint64_t> selected(selection_.begin(), selection_.end());
  norv_selection_shape_bounds(root, Mat3{}, selected, box);
  for (std::uint64_t id : selection_) {
    const Node* n = svgscene::find_node(root, id);
    if (!n) continue;
    svgscene::walk_preorder(*n, [&](const Node& x, std::size_t) {
      if (x.is_element() && x.tag == svgscene::ElementKind::text) {
        Rect t;
        if (textWorldBBoxFor(x, t)) box.add_rect(t);
      }
      return true;
    });
  }
  return box;
}

// Starts from the geometric box and adds, for stroked shapes, their mapped box grown on all four
// sides. Shapes without a stroke and texts keep the extent they already have.
Rect NorvSkiaView::selectionWorldInkBBox() {
  Rect box = selectionWorldBBox();
  if (!scene_) return box;
  const Node& root = scene_->root();
  for (std::uint64_t id : selection_) {
    const Node* top = svgscene::find_node(root, id);
    if (!top) continue;
    norv_walk_world(*top, svgscene::accumulated_transform(root, id), [&](const Node& n, const Mat3& m) {
      if (!n.is_element() || norv_is_guides_layer(n)) return false;
      const auto& stroke = svgscene::get_attr(n, "stroke");
      // Returns true, not false, so that the children of an unstroked group are still visited.
      if (stroke.empty() || stroke == "none") return true;
      const svgscene::PathData pd = svgscene::shape_path_data(n);
      const Rect local = pd.segs.empty() ? Rect{} : svgscene::path_bbox(pd);
      if (local.empty()) return true;
      Rect mapped;
      for (svgscene::Point p : {svgscene::Point{local.xmin, local.ymin}, svgscene::Point{local.xmax, local.ymin},
                                svgscene::Point{local.xmax, local.ymax}, svgscene::Point{local.xmin, local.ymax}})
        mapped.add_point(svgscene::map_point(m, p));
      // The determinant is the area factor of the matrix, and its root serves as one length scale
      // for both axes: scales of 2 and 8 give 16 and so 4. A singular matrix falls back to 1.
      const double det = m.a * m.d - m.b * m.c;
      const double scale = det == 0 ? 1 : std::sqrt(std::fabs(det));
      const double o = svgscene::norvStrokeInkOutset(n, scale);
      box.add_rect({mapped.xmin - o, mapped.ymin - o, mapped.xmax + o, mapped.ymax + o});
      return true;
    });
  }
  return box;
}

Rect NorvSkiaView::selectionCageBoxWorld() {
  if (!scene_ || selection_.empty()) return Rect{};
  // The box holds while the document picture does; drawn through tiles,
  // while no change was told (previews and sessions draw whole frames).
  const bool tiled = !docPicture_ && tiledContentApplies(true);
  // Tiled drawing has no document picture whose epoch could mark a change, so the scene's change
  // count takes that role.
  const std::uint64_t epoch = tiled ? sceneChangeCount() : docPictureEpoch_;
  // A hit needs the same epoch and the same selection, and one of the two drawing modes must still
  // apply now, not just when the box was stored.
  if (cageInkValid_ && (docPicture_ || tiled) && cageInkEpoch_ == epoch && cageInkSel_ == selection_)
    return cageInkBox_;
  const Rect box = selectionWorldInkBBox();
  // An empty result is not kept, so the next call measures again.
  if (box.empty()) {
    cageInkValid_ = false;
    return box;
  }
  cageInkBox_ = box;
  cageInkSel_ = selection_;
  cageInkEpoch_ = epoch;
  // With neither a picture nor tiles nothing marks the box as outdated, so it stays invalid and is
  // computed on each call.
  cageInkValid_ = docPicture_ != nullptr || tiled;
  return box;
}

}  // namespace canvas

// ---------------------------------------------------------------------------
// Text hits
// ---------------------------------------------------------------------------

namespace canvas {

namespace {

// The point in an element's own coordinates (identity for a singular map).
svgscene::Point local_point_of(const Node& root, const Node& n, svgscene::Point world) {
  return svgscene::map_point(inverse_or_identity(svgscene::accumulated_transform(root, n.nid)), world);
}

}  // namespace

// The walk does not stop at the first match: later elements overwrite `hit`, so of overlapping
// texts the one painted last wins.
std::uint64_t NorvSkiaView::textHitAtWorld(svgscene::Point world) {
  if (!scene_ || !textMeasureEngine()) return 0;
  const Node& root = scene_->root();
  std::uint64_t hit = 0;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (!n.is_element() || n.tag != svgscene::ElementKind::text) return true;
    Rect box;
    if (!textLocalBoxFor(n, box)) return true;
    const svgscene::Point p = local_point_of(root, n, world);
    // Testing in local coordinates follows rotated text more closely than a world box would. The
    // margin of 3 is local too, so at scale 2 it spans 6 world units.
    if (p.x >= box.xmin - 3 && p.x <= box.xmax + 3 && p.y >= box.ymin - 3 && p.y <= box.ymax + 3) hit = n.nid;
    return true;
  });
  return hit;
}

// Finds area frames whose text is gone: a rect qualifies only if its reference leads to no partner
// and its id names no text element. The last match in document order wins.
std::uint64_t NorvSkiaView::orphanAreaFrameHitAtWorld(svgscene::Point world) {
  if (!scene_) return 0;
  const Node& root = scene_->root();
  std::uint64_t hit = 0;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (!n.is_element() || n.tag != svgscene::ElementKind::rect) return true;
    const auto& ref = svgscene::get_attr(n, "data-norv-area-text");
    // The reference needs a # and at least one character after it.
    if (ref.size() < 2 || ref.front() != '#') return true;
    if (area_text_partner(root, n) != 0) return true;
    const Node* named = norv_find_by_id(root, std::string_view(ref).substr(1));
    if (named && named->is_element() && named->tag == svgscene::ElementKind::text) return true;
    const double w = svgscene::attr_number(n, "width", 0), h = svgscene::attr_number(n, "height", 0);
    if (!(w > 0) || !(h > 0)) return true;
    const double x = svgscene::attr_number(n, "x", 0), y = svgscene::attr_number(n, "y", 0);
    const svgscene::Point p = local_point_of(root, n, world);
    // The frame takes hits across its whole interior plus 3 local units: x 0 and width 100 accept
    // -3 to 103.
    if (p.x >= x - 3 && p.x <= x + w + 3 && p.y >= y - 3 && p.y <= y + h + 3) hit = n.nid;
    return true;
  });
  return hit;
}

// Adds to `into` without clearing it and skips ids already there, so it can follow another
// collector. Hidden state travels down with each stack entry, which excludes texts inside a hidden
// group.
void NorvSkiaView::appendTextNodesInWorldRect(const Rect& rect, std::vector<std::uint64_t>& into) {
  if (!scene_ || !textMeasureEngine()) return;
  const Node& root = scene_->root();
  std::vector<std::pair<const Node*, bool>> stack{{&root, false}};
  while (!stack.empty()) {
    auto [n, parentHidden] = stack.back();
    stack.pop_back();
    bool hidden = parentHidden;
    if (n->is_element()) {
      const auto& vis = svgscene::get_attr(*n, "visibility");
      hidden = hidden || svgscene::get_attr(*n, "display") == "none" || vis == "hidden" || vis == "collapse";
      if (!hidden && n->tag == svgscene::ElementKind::text) {
        Rect box;
        // The comparisons include equality, so boxes that merely touch count: a text from 10 to 30
        // meets a rectangle ending at 10. Rotated text is tested by its enclosing world box.
        if (textWorldBBoxFor(*n, box) && box.xmin <= rect.xmax && box.xmax >= rect.xmin && box.ymin <= rect.ymax &&
            box.ymax >= rect.ymin && std::find(into.begin(), into.end(), n->nid) == into.end())
          into.push_back(n->nid);
      }
    }
    // Pushed in reverse so that they pop, and their ids are appended, in document order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (it->is_element()) stack.push_back({&*it, hidden});
  }
}

}  // namespace canvas
