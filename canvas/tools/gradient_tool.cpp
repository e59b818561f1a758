// The gradient tool: handle drags on the gradient of the first selected
// object with live previews in the scratch transaction, new linear
// gradients dragged across objects, and the handles drawn over the canvas.
#include "canvas/tools/gradient_tool.h"

#include <cmath>

#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "scene/core/id_allocator.h"
#include "scene/core/transaction.h"
#include "scene/paint/paint_defs.h"
#include "scene/render/scene_renderer.h"

namespace canvas {

namespace tools {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;

// The three points can stay stale: haveP1 going false makes gradient_edit_for latch p1Frac again,
// and startFrac is read only for a creation, which beginGradientAt gives a new start point.
void GradientState::reset() {
  active = pendingCreate = freshAxis = haveP1 = moved = defHadFocal = userSpace = convertUserSpace = false;
  elem = def = 0;
  type = 0;
  target.clear();
  key.clear();
  startColor.clear();
  targets.clear();
}

// A fill that names something other than a gradient does not end the search; the loop goes on to
// the stroke. The result holds the node's id rather than a pointer, so callers look the node up
// again after scene changes.
std::optional<ObjectGradient> find_object_gradient(const Node& root, const Node& element) {
  for (const char* attr : {"fill", "stroke"}) {
    const std::string_view v = svgscene::get_attr(element, attr);
    if (v.substr(0, 4) != "url(") continue;
    const std::size_t hash = v.find('#');
    if (hash == std::string_view::npos) continue;
    // For "url(#g1)" hash is 4 and close is 7, so the id is the 2 characters from position 5,
    // "g1". The empty reference "url(#)" has close == hash + 1 and is skipped.
    const std::size_t close = v.find(')', hash);
    if (close == std::string_view::npos || close == hash + 1) continue;
    const Node* def = norv_find_by_id(root, v.substr(hash + 1, close - hash - 1));
    if (!def || !def->is_element()) continue;
    if (def->tag == svgscene::ElementKind::linearGradient) return ObjectGradient{def->nid, 0, attr};
    if (def->tag == svgscene::ElementKind::radialGradient) return ObjectGradient{def->nid, 1, attr};
  }
  return std::nullopt;
}

std::string gradient_start_color(const Node& element) {
  const std::string_view f = svgscene::get_attr(element, "fill");
  // The length test comes first, so f[0] is never read from an empty fill. Names, "none" and url()
  // paints fail the test and give the grey.
  if ((f.size() == 4 || f.size() == 7) && f[0] == '#' &&
      f.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string_view::npos)
    return std::string(f);
  return "#808080";
}

namespace {

// The attribute as a finite number, else the fallback.
double grad_number(const Node& n, std::string_view name, double fallback) {
  const double v = svgscene::attr_number(n, name, fallback);
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

GradientValues read_gradient_values(const Node& def) {
  GradientValues v;
  v.x1 = grad_number(def, "x1", 0);
  v.y1 = grad_number(def, "y1", 0);
  v.x2 = grad_number(def, "x2", 1);
  v.y2 = grad_number(def, "y2", 0);
  v.cx = grad_number(def, "cx", 0.5);
  v.cy = grad_number(def, "cy", 0.5);
  v.r = grad_number(def, "r", 0.5);
  // cx and cy must be read before this, since a missing focal coordinate takes the centre just
  // read and not the 0.5 default.
  v.fx = grad_number(def, "fx", v.cx);
  v.fy = grad_number(def, "fy", v.cy);
  return v;
}

bool gradient_units_user_space(const Node& def) { return svgscene::get_attr(def, "gradientUnits") == "userSpaceOnUse"; }

// Builds the matrix from the outside in: element to world, then box to element, then the
// gradient's own transform. A gradient coordinate therefore passes through them in the reverse
// order. `ok` is set last, once the inverse exists, so a frame that is ok can be used in both
// directions.
GradientFrame gradient_frame(const Node& root, const Node& element, const Node* def, bool userSpace,
                             bool withTransform) {
  GradientFrame f;
  Mat3 m = svgscene::accumulated_transform(root, element.nid);
  if (!userSpace) {
    svgscene::Rect box;
    if (!norv_shape_box(element, box)) return f;
    // Maps fractions onto the box: with x from 10 to 30 and y from 5 to 15 the matrix is {20, 0,
    // 0, 10, 10, 5}, and (0.5, 0.5) lands on (20, 10).
    m = svgscene::mat_mul(
        m, Mat3{box.xmax - box.xmin, 0, 0, box.ymax - box.ymin, box.xmin, box.ymin});
  }
  if (def && withTransform) m = svgscene::mat_mul(m, svgscene::parse_transform(svgscene::get_attr(*def, "gradientTransform")));
  // A singular matrix, such as one from a box of zero width, has no inverse, and the frame stays
  // not ok.
  const auto inv = svgscene::invert_matrix(m);
  if (!inv) return f;
  f.ok = true;
  f.toWorld = m;
  f.toCoord = *inv;
  return f;
}

// With the anchor at the origin, (3, 4) has length 5 and direction 53.1 degrees, which rounds to
// 45 and gives about (3.54, 3.54). The angle is taken in the coordinates passed in: in box
// fractions, the diagonal of a 200 by 100 box counts as 45 degrees.
Point snap_about_45(Point p, Point a) {
  const double dx = p.x - a.x, dy = p.y - a.y;
  const double d = std::hypot(dx, dy), step = svgscene::kPi / 4;
  const double ang = std::round(std::atan2(dy, dx) / step) * step;
  return {a.x + d * std::cos(ang), a.y + d * std::sin(ang)};
}

// Distances are compared in world units, after mapping each handle through the frame, so the reach
// is the same however the gradient is stretched. A radial gradient without fx and fy has "c" and
// "f" on one spot, and a press there picks "f".
std::string gradient_hit_handle(const GradientValues& v, int type, const GradientFrame& frame, Point world,
                                double tol) {
  if (!frame.ok) return "";
  struct Handle {
    const char* key;
    Point p;
  };
  std::vector<Handle> handles;
  if (type == 0)
    handles = {{"p1", {v.x1, v.y1}}, {"p2", {v.x2, v.y2}}};
  else
    handles = {{"c", {v.cx, v.cy}}, {"r", {v.cx + v.r, v.cy}}, {"f", {v.fx, v.fy}}};
  std::string best;
  double bestD = tol;
  for (const Handle& h : handles) {
    const Point w = frame.world(h.p);
    const double d = std::hypot(w.x - world.x, w.y - world.y);
    if (d <= bestD) {  // later handles win ties
      bestD = d;
      best = h.key;
    }
  }
  return best;
}

// Sets only the fields the dragged handle changes; the others stay empty and their attributes are
// left alone. Previews and the commit both come through here, so they agree on the result. It
// takes the state by mutable reference because of the latch.
svgscene::GradientEdit gradient_edit_for(GradientState& st, const Node& def, Point q, bool shift) {
  svgscene::GradientEdit e;
  const GradientValues v = read_gradient_values(def);
  if (st.type != 0) {
    if (st.key == "c") {
      e.cx = q.x;
      e.cy = q.y;
      // An explicit focal point keeps its offset from the centre: with cx 0.5, fx 0.6 and q.x 0.7,
      // fx becomes 0.8. An unset one needs no edit because it follows the centre by default.
      if (st.defHadFocal) {
        e.fx = q.x - v.cx + v.fx;
        e.fy = q.y - v.cy + v.fy;
      }
    } else if (st.key == "r") {
      // Only the distance counts, not the direction: dragging to (0.5, 0.9) around a centre of
      // (0.5, 0.5) gives r 0.4, and the handle is then drawn at (0.9, 0.5). The lower limit keeps
      // the radius above zero when the pointer reaches the centre.
      e.r = std::max(std::hypot(q.x - v.cx, q.y - v.cy), 0.001);
    } else {
      e.fx = q.x;
      e.fy = q.y;
    }
    return e;
  }
  if (st.freshAxis) {
    if (!st.haveP1) {
      st.p1Frac = q;
      st.haveP1 = true;
    }
    if (shift) q = snap_about_45(q, st.p1Frac);
    e.x1 = st.p1Frac.x;
    e.y1 = st.p1Frac.y;
    e.x2 = q.x;
    e.y2 = q.y;
    // The two edits belong together. The axis was measured in a frame without the gradient's
    // transform, so a transform left in place would move it away from the pointer.
    if (st.convertUserSpace) {
      e.units = "userSpaceOnUse";
      e.clear_transform = true;
    }
  } else if (st.key == "p1") {
    if (shift) q = snap_about_45(q, {v.x2, v.y2});
    e.x1 = q.x;
    e.y1 = q.y;
  } else {
    if (shift) q = snap_about_45(q, {v.x1, v.y1});
    e.x2 = q.x;
    e.y2 = q.y;
  }
  return e;
}

// Compares the text that would be written, not the numbers, so a missing attribute counts as a
// change even when the edit equals its default.
bool gradient_edit_differs(const svgscene::GradientEdit& e, const Node& def) {
  if (e.units && *e.units != std::string_view(svgscene::get_attr(def, "gradientUnits"))) return true;
  if (e.clear_transform && !svgscene::get_attr(def, "gradientTransform").empty()) return true;
  // gradientMoveTo has the same table for its preview. A coordinate listed only there would show
  // while dragging, but an edit of it alone would not be committed.
  const std::pair<const char*, const std::optional<double>*> values[] = {
      {"x1", &e.x1}, {"y1", &e.y1}, {"x2", &e.x2}, {"y2", &e.y2}, {"cx", &e.cx},
      {"cy", &e.cy}, {"r", &e.r},   {"fx", &e.fx}, {"fy", &e.fy}};
  for (const auto& [name, v] : values)
    if (v->has_value() && svgscene::format_fixed5(**v) != std::string_view(svgscene::get_attr(def, name)))
      return true;
  return false;
}

// Order matters to the caller: the first leaf supplies the coordinate system of a shared gradient
// in gradFrame.
std::vector<std::uint64_t> gradient_shape_leaves(const Node& root, const std::vector<std::uint64_t>& selection) {
  std::vector<std::uint64_t> out;
  const auto is_shape = [](const Node& n) {
    using K = svgscene::ElementKind;
    return n.is_element() && (n.tag == K::path || n.tag == K::rect || n.tag == K::circle || n.tag == K::ellipse ||
                              n.tag == K::line || n.tag == K::polyline || n.tag == K::polygon);
  };
  for (std::uint64_t id : selection) {
    if (id == 0) continue;
    const Node* n = svgscene::find_node(root, id);
    if (!n) continue;
    std::vector<const Node*> stack{n};
    while (!stack.empty()) {
      const Node* cur = stack.back();
      stack.pop_back();
      if (is_shape(*cur)) out.push_back(cur->nid);
      // Children are pushed in reverse so that they are popped in document order: for a group of A
      // and B, B goes on first and A comes off first.
      for (auto it = cur->children.rbegin(); it != cur->children.rend(); ++it)
        if (it->is_element()) stack.push_back(&*it);
    }
  }
  return out;
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Point;

std::uint64_t NorvSkiaView::gradToolElem() const {
  for (std::uint64_t id : selection_)
    if (id != 0) return id;
  return 0;
}

tools::GradientFrame NorvSkiaView::gradFrame(bool userSpace) const {
  if (!scene_) return {};
  // A gradient shared by several shapes reads its user space in the first
  // shape's coordinates.
  std::uint64_t id = grad_.elem;
  // elem can be a group here, while the first target is always one of the shape leaves.
  if (grad_.pendingCreate && grad_.targets.size() > 1) id = grad_.targets.front();
  const Node* elem = svgscene::find_node(scene_->root(), id);
  if (!elem) return {};
  const Node* def = grad_.def ? svgscene::find_node(scene_->root(), grad_.def) : nullptr;
  // While a box-unit gradient is being converted, its own transform is left out, matching the edit
  // that clears it.
  return tools::gradient_frame(scene_->root(), *elem, def, userSpace, !grad_.convertUserSpace);
}

// Returns false only when the tool, the view mode or the scene rules a gesture out. True means the
// press was handled, even if it started nothing, as with no selected object or an object without a
// usable box.
bool NorvSkiaView::beginGradientAt(Point world) {
  if (!toolIsGradient() || !isSkiaMaster() || !scene_) return false;
  // This comes before any node is read, so that the handles are tested against the stored gradient
  // and not a leftover preview.
  rollbackPreview();
  grad_.reset();
  const std::uint64_t e = gradToolElem();
  const Node& root = scene_->root();
  const Node* elem = e ? svgscene::find_node(root, e) : nullptr;
  if (!elem) return true;
  grad_.elem = e;
  if (const auto g = tools::find_object_gradient(root, *elem)) {
    const Node* def = svgscene::find_node(root, g->def);
    grad_.userSpace = tools::gradient_units_user_space(*def);
    const double a = cameraMatrix().a;
    // Nine points expressed in world units: at a backing scale of 2 and a camera scale of 4 this
    // is 18 / 4 = 4.5. The lower limit avoids dividing by zero.
    const double tol = 9 * backingScale() / std::max(a, 1e-6);
    grad_.def = g->def;
    grad_.type = g->type;
    grad_.target = g->target;
    const tools::GradientValues v = tools::read_gradient_values(*def);
    // gradFrame reads elem and def from grad_, so both must be set before this call.
    const std::string key = tools::gradient_hit_handle(v, g->type, gradFrame(grad_.userSpace), world, tol);
    grad_.active = true;
    grad_.key = !key.empty() ? key : g->type == 1 ? "c" : "p2";
    grad_.defHadFocal = !svgscene::get_attr(*def, "fx").empty() || !svgscene::get_attr(*def, "fy").empty();
    // After a miss, a linear gradient gets a fresh axis, switched to user space if it used box
    // units. For a radial one gradient_edit_for ignores freshAxis, and the fallback key "c" moves
    // the centre to the pointer.
    if (key.empty()) {
      grad_.freshAxis = true;
      if (g->type == 0 && !grad_.userSpace) grad_.userSpace = grad_.convertUserSpace = true;
    }
    grad_.curFrac = {v.x2, v.y2};
    return true;
  }
  const std::vector<std::uint64_t> leaves = tools::gradient_shape_leaves(root, selection_);
  if (leaves.size() <= 1) {
    const tools::GradientFrame f = tools::gradient_frame(root, *elem, nullptr, false, false);
    if (!f.ok) return true;
    grad_.startFrac = grad_.curFrac = f.coord(world);
  } else {
    grad_.userSpace = true;
    grad_.targets = leaves;
    // Set ahead of the gradFrame call below, which picks the first target only when pendingCreate
    // is on and there are several targets. Otherwise the start point would be measured in the
    // first selected object's coordinates.
    grad_.pendingCreate = true;
    grad_.startFrac = grad_.curFrac = gradFrame(true).coord(world);
  }
  grad_.active = grad_.pendingCreate = true;
  grad_.type = 0;
  grad_.target = "fill";
  grad_.key = "p2";
  grad_.startColor = tools::gradient_start_color(*elem);
  return true;
}

void NorvSkiaView::gradientMoveTo(Point world, bool shift) {
  if (!grad_.active || !scene_ || !svgscene::find_node(scene_->root(), grad_.elem)) return;
  const tools::GradientFrame f = gradFrame(grad_.userSpace);
  if (!f.ok) return;
  Point q = f.coord(world);
  if (grad_.pendingCreate && shift) q = tools::snap_about_45(q, grad_.startFrac);
  grad_.curFrac = q;
  grad_.moved = true;
  // A gradient being created exists only in grad_ until the commit, so there is no scene preview
  // to make, only the line from drawGradientChrome.
  if (grad_.pendingCreate) {
    presentFromCache();
    return;
  }
  const Node* def = svgscene::find_node(scene_->root(), grad_.def);
  if (!def) return;
  // Worked out before the timing check, so that even a skipped preview latches a fresh axis' start
  // at the first move. Skipping loses nothing at the end, since commitGradient computes the edit
  // again from the release point.
  const svgscene::GradientEdit e = tools::gradient_edit_for(grad_, *def, q, shift);
  const double now = mediaTimeSeconds();
  if (!previewTx_.due(now)) return;
  rollbackPreview();
  svgscene::Transaction& tx = previewTx_.begin(*scene_, "gradtool-preview");
  const std::pair<const char*, const std::optional<double>*> values[] = {
      {"x1", &e.x1}, {"y1", &e.y1}, {"x2", &e.x2}, {"y2", &e.y2}, {"cx", &e.cx},
      {"cy", &e.cy}, {"r", &e.r},   {"fx", &e.fx}, {"fy", &e.fy}};
  for (const auto& [name, v] : values)
    if (v->has_value()) tx.setAttr(grad_.def, name, svgscene::format_fixed5(**v));
  if (e.units) tx.setAttr(grad_.def, "gradientUnits", *e.units);
  if (e.clear_transform) tx.setAttr(grad_.def, "gradientTransform", std::nullopt);
  previewTx_.stamp(now);
  if (renderer_) {
    for (std::uint64_t id : previewTx_.touched()) renderer_->invalidate_node(id);
    // The transaction touches the gradient element, not the object painted with it, so the object
    // is invalidated separately.
    renderer_->invalidate_node(grad_.elem);
  }
  // Only the objects painted with the gradient change: the frame redraws
  // their boxes, not the whole document.
  std::vector<std::uint64_t> painted;
  // Fills `painted`, which the next line reads, so the two calls must stay in this order.
  const auto boxes = paintServerUserBoxes(grad_.def, &painted);
  notePreviewWorldBoxes(boxes, boxes ? paintStartBelow(painted) : std::nullopt);
  cacheDirtyFull_ = true;
  renderNow();
}

void NorvSkiaView::commitGradient(Point world, bool shift) {
  // Undone first so that the edit is compared with, and applied to, the stored gradient. Left in
  // place, the preview would already hold nearly the same values and gradient_edit_differs could
  // report no change.
  rollbackPreview();
  bool ok = false;
  const Node* elem = scene_ && grad_.active ? svgscene::find_node(scene_->root(), grad_.elem) : nullptr;
  const tools::GradientFrame f = elem ? gradFrame(grad_.userSpace) : tools::GradientFrame{};
  // A press and release without a move creates and edits nothing, but the cleanup below still
  // runs.
  if (elem && grad_.moved && f.ok) {
    Point q = f.coord(world);
    if (grad_.pendingCreate) {
      if (shift) q = tools::snap_about_45(q, grad_.startFrac);
      svgscene::IdAllocator ids(*scene_);
      const std::string id = ids.next();
      svgscene::PaintCommandResult r;
      if (grad_.userSpace && grad_.targets.size() > 1)
        r = svgscene::gradient_tool_apply_multi(*scene_, grad_.targets, svgscene::PaintTarget::fill,
                                                grad_.startColor, id, grad_.startFrac.x, grad_.startFrac.y, q.x, q.y);
      else
        r = svgscene::gradient_tool_apply(*scene_, grad_.elem, svgscene::PaintTarget::fill, grad_.startColor, id,
                                          grad_.startFrac.x, grad_.startFrac.y, q.x, q.y);
      ok = r.ok;
    } else if (const Node* def = svgscene::find_node(scene_->root(), grad_.def)) {
      const svgscene::GradientEdit e = tools::gradient_edit_for(grad_, *def, q, shift);
      if (tools::gradient_edit_differs(e, *def)) ok = svgscene::gradient_tool_edit(*scene_, grad_.def, e);
    }
  }
  // Must come before the reset, which sets elem to 0.
  if (renderer_ && grad_.elem) renderer_->invalidate_node(grad_.elem);
  grad_.reset();
  releaseDocPicture();
  cacheDirtyFull_ = true;
  // Fires only when a command reported success; a drag that ends on the same attribute text leaves
  // ok false.
  if (ok) fireMasterCommit();
  renderNow();
}

// Drops the gesture without firing a commit. The cached picture is released as in commitGradient,
// because previews were rendered during the drag.
void NorvSkiaView::cancelGradient() {
  rollbackPreview();
  grad_.reset();
  releaseDocPicture();
  cacheDirtyFull_ = true;
  setNeedsRender();
}

namespace {

// The ring is centred on the disc's edge and drawn over it: at a backing scale of 2 a radius of 5
// points is 10 pixels, and the 3 pixel ring reaches out to 11.5.
void draw_grad_handle(gfx::Canvas* c, gfx::Point p, double radius, std::uint32_t fill, std::uint32_t ring, double bs) {
  gfx::Path disc;
  disc.addCircle(p.x, p.y, radius);
  c->drawPath(disc, fill_paint(fill, true));
  c->drawPath(disc, stroke_paint(ring, 1.5 * bs, true));
}

constexpr std::uint32_t kGradBlue = 0xFF3B82F6;
constexpr std::uint32_t kGradWhite = 0xFFFFFFFF;
constexpr std::uint32_t kGradAmber = 0xFFF59E0B;

}  // namespace

void NorvSkiaView::drawGradientChrome(gfx::Canvas* c) {
  if (!toolIsGradient() || !isSkiaMaster() || !scene_) return;
  // During a gesture the object chosen at the press is used, whatever the selection has become
  // since.
  const std::uint64_t id = grad_.active ? grad_.elem : gradToolElem();
  const Node* elem = id ? svgscene::find_node(scene_->root(), id) : nullptr;
  if (!elem) return;
  const double bs = backingScale();
  const Mat3 C = cameraMatrix();
  const auto dev = [&](Point w) { return map_dev(C, w.x, w.y); };
  const auto start = [&](gfx::Point p) { draw_grad_handle(c, p, 5 * bs, kGradWhite, kGradBlue, bs); };
  const auto end = [&](gfx::Point p) { draw_grad_handle(c, p, 5 * bs, kGradBlue, kGradWhite, bs); };
  const gfx::Paint axis = stroke_paint(kGradBlue, 1.5 * bs, true);
  if (grad_.active && grad_.pendingCreate) {
    // No line appears for a plain press, which would not create a gradient either.
    if (!grad_.moved) return;
    const tools::GradientFrame f = gradFrame(grad_.userSpace);
    if (!f.ok) return;
    const gfx::Point a = dev(f.world(grad_.startFrac)), b = dev(f.world(grad_.curFrac));
    c->drawLine(a, b, axis);
    start(a);
    end(b);
    return;
  }
  const auto g = tools::find_object_gradient(scene_->root(), *elem);
  if (!g) return;
  const Node* def = svgscene::find_node(scene_->root(), g->def);
  const bool userSpace = grad_.active ? grad_.userSpace : tools::gradient_units_user_space(*def);
  tools::GradientFrame f;
  if (grad_.active) {
    f = gradFrame(userSpace);
  } else {
    f = tools::gradient_frame(scene_->root(), *elem, def, userSpace, true);
  }
  if (!f.ok) return;
  const tools::GradientValues v = tools::read_gradient_values(*def);
  if (g->type == 0) {
    const gfx::Point a = dev(f.world({v.x1, v.y1})), b = dev(f.world({v.x2, v.y2}));
    c->drawLine(a, b, axis);
    start(a);
    end(b);
    return;
  }
  const gfx::Point ctr = dev(f.world({v.cx, v.cy})), rad = dev(f.world({v.cx + v.r, v.cy}));
  gfx::Paint dashed = axis;
  const double dash[2] = {4 * bs, 3 * bs};
  dashed.setDash(gfx::DashEffect::Make(dash, 0));
  gfx::Path ring;
  // The radius is the device distance between the two mapped handles, so the ring passes through
  // the "r" handle; it is at least 1 pixel.
  ring.addCircle(ctr.x, ctr.y, std::max(std::hypot(rad.x - ctr.x, rad.y - ctr.y), 1.0));
  c->drawPath(ring, dashed);
  c->drawLine(ctr, rad, axis);
  start(ctr);
  end(rad);
  // Drawn last, so it lies on top where handles coincide, just as "f" wins ties in
  // gradient_hit_handle. Being smaller, it leaves the centre handle's edge visible.
  draw_grad_handle(c, dev(f.world({v.fx, v.fy})), 4 * bs, kGradAmber, kGradWhite, bs);
}

}  // namespace canvas
