// Entering and leaving path edit, turning a basic shape into a path that
// looks the same, companions, and the anchor selection (clicks, marquee,
// ordinals).
#include <algorithm>
#include <array>
#include <cinttypes>
#include <string_view>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/pathedit/spines.h"
#include "canvas/view_internal.h"
#include "scene/core/id_allocator.h"
#include "scene/core/transaction.h"
#include "scene/hit/hit_index.h"
#include "scene/path/shape_outline.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::ElementKind;
using svgscene::Node;
using svgscene::Point;
using svgscene::Rect;

namespace {

// Plain paths are left out on purpose: callers test for path separately, because a path is edited
// as it stands while these shapes are first converted.
bool pe_is_basic_shape(ElementKind k) {
  return k == ElementKind::rect || k == ElementKind::circle || k == ElementKind::ellipse || k == ElementKind::line ||
         k == ElementKind::polyline || k == ElementKind::polygon;
}

// The presentation attributes a converted shape carries over first, in this
// order; every other attribute but its geometry follows in document order.
constexpr std::array<std::string_view, 16> kConvertStyleAttrs = {
    "fill",      "fill-opacity", "stroke", "stroke-width", "stroke-dasharray", "stroke-linejoin",
    "stroke-linecap", "stroke-opacity", "opacity", "style", "class", "marker-start",
    "marker-mid", "marker-end", "filter", "clip-path"};

// The attributes that only describe a basic shape's geometry (the outline
// now lives in "d"), and those the conversion writes itself.
bool pe_is_geometry_attr(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kGeometry = {
      "x", "y", "width", "height", "rx", "ry", "cx", "cy", "r", "x1", "y1", "x2", "y2"};
  // Callers pass the name without its namespace prefix. The outline attributes "points" and "d"
  // count as geometry too, so an old "d" can't be copied beside the one the conversion writes.
  return std::find(kGeometry.begin(), kGeometry.end(), name) != kGeometry.end() || name == "points" || name == "d";
}

svgscene::Attr pe_new_attr(std::string_view name, std::string_view value) {
  svgscene::Attr a;
  a.set_lead(" ");
  a.name = name;
  a.value = value;
  a.has_value = true;
  a.quote = '"';
  a.dirty = true;
  return a;
}

// Keeps the order in which anchors were added. The marquee relies on the duplicate test, since an
// anchor may already be in the selection it starts from.
void pe_append_unique(std::vector<std::int32_t>& v, std::int32_t x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// The result holds segment indices in grip order, with control handles left out.
// peSelectAnchorOrdinal indexes into this list, so its order has to agree with the count made in
// peAnchorOrdinalOfSeg.
std::vector<std::int32_t> pe_all_anchors(const std::vector<PEGrip>& grips) {
  std::vector<std::int32_t> out;
  for (const PEGrip& g : grips)
    if (!g.ctrl) out.push_back(g.seg);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entering
// ---------------------------------------------------------------------------

svgscene::Mat3 NorvSkiaView::peAccumulated(std::uint64_t node) const {
  return scene_ ? svgscene::accumulated_transform(scene_->root(), node) : svgscene::Mat3{};
}

// Does nothing for node 0 or without a renderer, so callers don't have to check either.
void NorvSkiaView::peForgetNode(std::uint64_t node) {
  if (renderer_ && node) renderer_->invalidate_node(node);
}

void NorvSkiaView::rebuildPEGripsFrom(const std::vector<RawSeg>& segs) { buildPEGrips(segs, pe_.grips, pe_.lines); }

// Clears the state of a gesture, and the companions with it. The selected anchors, raw and draft
// stay, which is why peShowEntered can choose its anchor before calling this.
void NorvSkiaView::peResetGesture() {
  peDragging_ = peMoveAll_ = peMarquee_ = false;
  pe_.dragCtrl = pe_.linked = pe_.symmetric = pe_.downAlt = pe_.downPlainAnchor = false;
  pe_.dragSeg = pe_.downAnchorSeg = -1;
  pe_.dragCtrlNum = 0;
  pe_.moveAllDelta = {0, 0};
  pe_.marqBase.clear();
  pe_.marqCoBase.clear();
  pe_.co.clear();
}

// Needs a scene. The selection is not touched here, so a caller that reloads a changed path must
// filter the old segment indices itself, as peResyncAfterSceneChange does.
void NorvSkiaView::peLoadPrimary(std::uint64_t node) {
  const Node* n = svgscene::find_node(scene_->root(), node);
  // The exact text is kept so that peResyncAfterSceneChange can tell a foreign change from the
  // view's own commit by comparing strings.
  pe_.knownD = n ? svgscene::get_attr(*n, "d").str() : std::string();
  pe_.raw = parseRawSegs(pe_.knownD);
  pe_.draft = pe_.raw;
  pe_.abs = peAccumulated(node);
  // Pointer positions arrive in world coordinates while segments are stored in the path's own. The
  // inverse is kept beside abs so that drags can map both ways.
  pe_.inv = inverse_or_identity(pe_.abs);
  rebuildPEGripsFrom(pe_.raw);
}

// Reports nothing back: on a missing or unsuitable node it returns with the state as it was.
// Callers that need to know compare pathEdit_ and pathEditNode_ afterwards. A node inside a spine
// group opens the whole group instead.
void NorvSkiaView::enterPathEditNode(std::uint64_t node) {
  if (!scene_) return;
  if (const std::uint64_t g = pathedit::findSpineGroup(*scene_, node)) {
    enterSpineEditGroup(g);
    return;
  }
  const Node* n = svgscene::find_node(scene_->root(), node);
  if (!n || !n->is_element() || n->tag != ElementKind::path) return;
  // Must come before peLoadPrimary. An open preview has draft text in "d", which would otherwise
  // be loaded as the committed outline.
  rollbackPreview();
  pathEdit_ = true;
  pathEditNode_ = node;
  // peSetEditedD looks at the group before the node, so a group left over here would send this
  // path's edits to the wrong place.
  pe_.spineGroup = 0;
  peLoadPrimary(node);
  peShowEntered("node", node);
}

// Entering path edit selects the first anchor and hands the selection from
// objects to anchors.
void NorvSkiaView::peShowEntered(const char* what, std::uint64_t id) {
  pe_.selected.clear();
  for (const PEGrip& g : pe_.grips)
    if (!g.ctrl) {
      // The first grip may be a handle, so the loop looks for the first real anchor. A path
      // without anchors starts with an empty selection.
      pe_.selected.push_back(g.seg);
      break;
    }
  peResetGesture();
  selection_.clear();
  syncSceneSelection();
  cacheDirtyFull_ = true;
  emitSelectionChanged();
  NorvSkiaProtoLine("[SkiaProto][pathedit] enter %s=%" PRIu64 " segs=%zu grips=%zu", what, id, pe_.raw.size(),
                    pe_.grips.size());
  renderNow();
}

// Enters path edit and prepares the drag that follows the same press. A press on an anchor seeds a
// drag of that anchor, a press on a handle just enters, and a press elsewhere arms a move of the
// whole path. False means that path edit was not entered for this leaf.
bool NorvSkiaView::dsEnterPathEditArmingMoveOnLeaf(std::uint64_t leaf, Point world, Point view) {
  if (!isSkiaMaster() || !scene_) return false;
  std::uint64_t target = 0;
  if (const std::uint64_t g = pathedit::findSpineGroup(*scene_, leaf)) {
    enterSpineEditGroup(g);
    // The enter call returns nothing, so success is read from the state it leaves behind.
    if (!pathEdit_ || pe_.spineGroup != g) return false;
    target = g;
  } else {
    const Node* n = svgscene::find_node(scene_->root(), leaf);
    if (!n || !n->is_element()) return false;
    std::uint64_t path = leaf;
    if (pe_is_basic_shape(n->tag)) {
      // The conversion commits as an undo step of its own before any move starts. It also gives
      // the element a new node id, so the leaf id must not be used after this.
      path = convertLeafToPathStylePreserving(leaf);
      if (path == 0) return false;
    } else if (n->tag != ElementKind::path) {
      return false;
    }
    enterPathEditNode(path);
    if (!pathEdit_ || pathEditNode_ != path) return false;
    target = path;
  }
  std::int32_t seg = -1, num = 0;
  bool ctrl = false;
  // The grips exist only once the path has been loaded, so the hit test has to follow the enter
  // calls above.
  if (peGripHitAtView(view, &seg, &ctrl, &num)) {
    if (!ctrl) peSeedAnchorDragSeg(seg, world);
    renderNow();
    return true;
  }
  // peSelectAllAnchorsOfNode matches on the edited node's id, and target is a group id here, so a
  // spine group takes its anchors straight from the grips.
  if (pe_.spineGroup)
    pe_.selected = pe_all_anchors(pe_.grips);
  else
    peSelectAllAnchorsOfNode(target, true);
  peMoveAll_ = true;
  // The start stays in world coordinates, unsnapped. peMoveAllSnappedDeltaTo snaps it together
  // with the pointer to get the offset.
  pe_.moveAllStart = world;
  pe_.moveAllDelta = {0, 0};
  renderNow();
  return true;
}

// Replaces a shape with a path at the same place among its siblings and returns the new node id,
// or 0 on failure. Everything that can be refused early is checked before the transaction opens,
// so those exits leave the document unchanged.
std::uint64_t NorvSkiaView::convertLeafToPathStylePreserving(std::uint64_t leaf) {
  if (!isSkiaMaster() || !scene_) return 0;
  const Node* n = svgscene::find_node(scene_->root(), leaf);
  if (!n || !n->is_element()) return 0;
  std::string d = svgscene::shape_to_path_d(*n);
  // A second way to get an outline, tried when the shape conversion has none to offer. With
  // neither, there is nothing to draw and the leaf stays as it is.
  if (d.empty()) d = svgscene::node_path_d(*n);
  if (d.empty()) return 0;
  const Node* parent = scene_->findParent(leaf);
  if (!parent) return 0;
  // Sibling order is paint order, so the index must be exact. For the third child it is 2: the
  // path goes in at 2, the leaf moves to 3 and is then removed, which leaves the path in the old
  // slot.
  std::uint64_t index = 0;
  bool listed = false;
  for (const Node& c : parent->children) {
    if (c.nid == leaf) {
      listed = true;
      break;
    }
    ++index;
  }
  if (!listed) return 0;

  Node path;
  path.kind = svgscene::NodeKind::element;
  path.tag = ElementKind::path;
  path.name = "path";
  path.self_closing = true;
  path.tail = "/>";
  path.attrs.push_back(pe_new_attr("d", d));
  // The id is carried over so that references to the shape still resolve. Only a shape without one
  // gets a fresh id.
  std::string id = svgscene::get_attr(*n, "id").str();
  if (id.empty()) id = svgscene::IdAllocator(*scene_).next();
  path.attrs.push_back(pe_new_attr("id", id));
  // The outline is in the shape's own coordinates, so the path needs the same transform to land in
  // the same spot.
  if (const auto& t = svgscene::get_attr(*n, "transform"); !t.empty()) path.attrs.push_back(pe_new_attr("transform", t));
  for (std::string_view name : kConvertStyleAttrs)
    if (const auto& v = svgscene::get_attr(*n, name); !v.empty()) path.attrs.push_back(pe_new_attr(name, v));
  // Everything else keeps the look too (fill-rule, masks, dashes, data-*),
  // except the shape's geometry and its node key, which the new element
  // gets afresh.
  for (const svgscene::Attr& a : n->attrs) {
    const std::string_view name = a.name;
    const std::string_view local = svgscene::local_name(name);
    // Geometry is matched on the local name, the other names in full. A copied node key would give
    // the new element the identity of the one being removed.
    if (pe_is_geometry_attr(local) || name == "id" || name == "transform" || name == "data-norv-nid") continue;
    if (std::find(kConvertStyleAttrs.begin(), kConvertStyleAttrs.end(), name) != kConvertStyleAttrs.end()) continue;
    bool dup = false;
    // Guards against a name that the path already carries, since an element may not hold the same
    // attribute twice.
    for (const svgscene::Attr& have : path.attrs) dup = dup || std::string_view(have.name) == name;
    if (!dup) path.attrs.push_back(pe_new_attr(name, a.value));
  }

  // Insertion, removal and selection share one transaction, so a single undo brings the shape
  // back.
  svgscene::Transaction tx(*scene_, "Convert to Path");
  const std::uint64_t created = tx.insertNode(parent->nid, index, std::move(path));
  if (created == 0) {
    tx.rollback();
    return 0;
  }
  tx.removeNode(leaf);
  tx.setSelection({created});
  tx.commit();
  // The path was built without a node key, so the model is asked to seed it before the commit is
  // announced below.
  if (masterModel_) masterModel_->masterSeedUnmarkedNids();
  releaseDocPicture();
  cacheDirtyFull_ = true;
  peForgetNode(leaf);
  peForgetNode(created);
  fireMasterCommit();
  return created;
}

// May change the document: a basic shape is converted and the new id returned, while a path gives
// back its own id. Members of a spine group yield 0, as do other elements.
std::uint64_t NorvSkiaView::peEditableLeafToPath(std::uint64_t node) {
  if (!scene_) return 0;
  const Node* n = svgscene::find_node(scene_->root(), node);
  if (!n || !n->is_element() || pathedit::findSpineGroup(*scene_, node)) return 0;
  if (n->tag == ElementKind::path) return node;
  if (pe_is_basic_shape(n->tag)) return convertLeafToPathStylePreserving(node);
  return 0;
}

// Lists candidates without converting them. Spine members are not filtered out here;
// peEditableLeafToPath is what turns them down.
std::vector<std::uint64_t> NorvSkiaView::peEditableLeavesInWorldRect(const Rect& rect) {
  std::vector<std::uint64_t> out;
  if (!hit_ || !scene_) return out;
  for (std::uint64_t id : hit_->queryRect(rect, svgscene::hit_rect_touching, 0)) {
    const Node* n = svgscene::find_node(scene_->root(), id);
    if (n && n->is_element() && (n->tag == ElementKind::path || pe_is_basic_shape(n->tag))) out.push_back(id);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Companions
// ---------------------------------------------------------------------------

bool NorvSkiaView::peAddCompanionNode(std::uint64_t node) {
  // Returns false for the path already being edited and for a companion already listed. A node
  // held twice would have its anchors counted and moved twice.
  if (node == 0 || !scene_) return false;
  if (pathEdit_ && node == pathEditNode_) return false;
  for (const PECompanion& c : pe_.co)
    if (c.nid == node) return false;
  const Node* n = svgscene::find_node(scene_->root(), node);
  if (!n || !n->is_element() || n->tag != ElementKind::path) return false;
  PECompanion c;
  c.nid = node;
  // No copy of the "d" text is kept for a companion, so peResyncAfterSceneChange parses companions
  // again without comparing.
  c.raw = parseRawSegs(svgscene::get_attr(*n, "d").str());
  c.draft = c.raw;
  c.abs = peAccumulated(node);
  c.inv = inverse_or_identity(c.abs);
  buildPEGrips(c.raw, c.grips, c.lines);
  pe_.co.push_back(std::move(c));
  return true;
}

// Swaps a companion with the edited path, selections included. The old primary is saved in full
// before pe_ is overwritten, and takes the companion's slot at the end, so the list keeps its
// length and order.
bool NorvSkiaView::pePromoteCompanionNode(std::uint64_t node) {
  if (!pathEdit_) return false;
  auto it = std::find_if(pe_.co.begin(), pe_.co.end(), [&](const PECompanion& c) { return c.nid == node; });
  if (it == pe_.co.end()) return false;
  PECompanion was;
  was.nid = pathEditNode_;
  was.raw = pe_.raw;
  // Both sides go back to their raw segments, so a draft that was not committed does not survive
  // the swap.
  was.draft = pe_.raw;
  was.grips = std::move(pe_.grips);
  was.lines = std::move(pe_.lines);
  was.abs = pe_.abs;
  was.inv = pe_.inv;
  was.selected = std::move(pe_.selected);
  pathEditNode_ = it->nid;
  pe_.raw = it->raw;
  pe_.draft = it->raw;
  pe_.grips = std::move(it->grips);
  pe_.lines = std::move(it->lines);
  pe_.abs = it->abs;
  pe_.inv = it->inv;
  pe_.selected = std::move(it->selected);
  const Node* n = scene_ ? svgscene::find_node(scene_->root(), pathEditNode_) : nullptr;
  // A companion has no known text to hand over, so it is read from the scene. A stale value would
  // make the next resync reload the path.
  pe_.knownD = n ? svgscene::get_attr(*n, "d").str() : std::string();
  *it = std::move(was);
  return true;
}

// ---------------------------------------------------------------------------
// Anchor selection
// ---------------------------------------------------------------------------

std::int64_t NorvSkiaView::peSelectedPointTotal() const {
  std::int64_t total = pathEdit_ ? static_cast<std::int64_t>(pe_.selected.size()) : 0;
  for (const PECompanion& c : pe_.co) total += static_cast<std::int64_t>(c.selected.size());
  return total;
}

// With shift the press toggles one anchor and leaves the rest alone, companions included. Without
// it, a press on one of several selected anchors keeps them all, so that the drag can move them
// together.
void NorvSkiaView::peAnchorPressSelect(std::int32_t seg, bool shift) {
  auto& sel = pe_.selected;
  const bool present = std::find(sel.begin(), sel.end(), seg) != sel.end();
  if (shift) {
    if (present)
      sel.erase(std::remove(sel.begin(), sel.end(), seg), sel.end());
    else
      sel.push_back(seg);
    return;
  }
  // With three anchors selected, pressing one of them skips this and keeps three. Pressing a
  // fourth clears them all, and the line below selects just that one.
  if (peSelectedPointTotal() < 2 || !present) {
    sel.clear();
    for (PECompanion& c : pe_.co) c.selected.clear();
  }
  pe_append_unique(sel, seg);
}

// With exclusive set, the other paths lose their selection even when node matches none of them and
// the result is false.
bool NorvSkiaView::peSelectAllAnchorsOfNode(std::uint64_t node, bool exclusive) {
  if (node == 0 || !pathEdit_) return false;
  bool found = false;
  if (node == pathEditNode_) {
    pe_.selected = pe_all_anchors(pe_.grips);
    found = true;
  } else if (exclusive) {
    pe_.selected.clear();
  }
  for (PECompanion& c : pe_.co) {
    if (c.nid == node) {
      c.selected = pe_all_anchors(c.grips);
      found = true;
    } else if (exclusive) {
      c.selected.clear();
    }
  }
  return found;
}

void NorvSkiaView::peSelectAnchorsInWorldRect(const Rect& rect, bool additive) {
  // Anchors are stored in their own path's coordinates, so each is mapped to world with that
  // path's matrix before the test. The edges count as inside: x = 10 is caught by a rectangle from
  // 0 to 10.
  auto inside = [&](const svgscene::Mat3& m, const PEGrip& g) {
    const Point w = svgscene::map_point(m, {g.x, g.y});
    return w.x >= rect.xmin && w.x <= rect.xmax && w.y >= rect.ymin && w.y <= rect.ymax;
  };
  if (pathEdit_) {
    if (!additive) pe_.selected.clear();
    for (const PEGrip& g : pe_.grips)
      if (!g.ctrl && inside(pe_.abs, g)) pe_append_unique(pe_.selected, g.seg);
  }
  for (PECompanion& c : pe_.co) {
    if (!additive) c.selected.clear();
    for (const PEGrip& g : c.grips)
      if (!g.ctrl && inside(c.abs, g)) pe_append_unique(c.selected, g.seg);
  }
}

void NorvSkiaView::updatePathEditMarquee() {
  // Starts again from the selection held at the press, not from the last update. An anchor the
  // marquee covered a moment ago is therefore dropped when the rectangle shrinks away from it.
  pe_.selected = pe_.marqBase;
  for (std::size_t i = 0; i < pe_.co.size(); ++i)
    pe_.co[i].selected = i < pe_.marqCoBase.size() ? pe_.marqCoBase[i] : std::vector<std::int32_t>{};
  // Adding both corners as points gives a proper rectangle whichever way the pointer was dragged.
  Rect r;
  r.add_point(pe_.marqStart);
  r.add_point(pe_.marqCur);
  peSelectAnchorsInWorldRect(r, true);
}

// Counts anchors and skips handles. With anchors on segments 0, 1 and 3, segment 3 has ordinal 2
// and segment 2 gives -1.
std::int32_t NorvSkiaView::peAnchorOrdinalOfSeg(std::int32_t seg) const {
  std::int32_t ordinal = 0;
  for (const PEGrip& g : pe_.grips) {
    if (g.ctrl) continue;
    if (g.seg == seg) return ordinal;
    ++ordinal;
  }
  return -1;
}

void NorvSkiaView::peSelectAnchorOrdinal(std::int32_t ordinal) {
  if (ordinal < 0 || !pathEdit_) return;
  const std::vector<std::int32_t> anchors = pe_all_anchors(pe_.grips);
  if (anchors.empty()) return;
  // An ordinal past the end picks the last anchor: with five anchors, 9 selects the one at
  // position 4. This helps when a path has lost anchors since the ordinal was taken.
  pe_.selected = {anchors[std::min<std::size_t>(static_cast<std::size_t>(ordinal), anchors.size() - 1)]};
}

// ---------------------------------------------------------------------------
// Leaving
// ---------------------------------------------------------------------------

void NorvSkiaView::exitPathEditReselect(bool reselect) {
  if (!pathEdit_) return;
  rollbackPreview();
  // The ids must be copied now, because the resets below wipe the group, the node and the
  // companions.
  const std::uint64_t edited = pe_.spineGroup ? pe_.spineGroup : pathEditNode_;
  std::vector<std::uint64_t> companions;
  for (const PECompanion& c : pe_.co) companions.push_back(c.nid);
  pathEdit_ = false;
  pathEditNode_ = 0;
  // The drag flags live outside pe_, so replacing pe_ below would not clear them.
  peResetGesture();
  penConvert_ = false;
  pe_ = pathedit::PathEditState{};
  xform_.pts = false;
  releaseDocPicture();
  selection_.clear();
  if (reselect && scene_) {
    // An undo or a deletion may have removed an element in the meantime, so each id is looked up
    // before it goes back into the selection.
    auto exists = [&](std::uint64_t id) { return id && svgscene::find_node(scene_->root(), id) != nullptr; };
    if (exists(edited)) selection_.push_back(edited);
    for (std::uint64_t id : companions)
      if (exists(id) && std::find(selection_.begin(), selection_.end(), id) == selection_.end())
        selection_.push_back(id);
  }
  syncSceneSelection();
  cacheDirtyFull_ = true;
  NorvSkiaProtoLine("[SkiaProto][pathedit] exit");
  forceNextSelEmit_ = true;
  emitSelectionChanged();
  renderNow();
}

void NorvSkiaView::exitPathEdit() { exitPathEditReselect(true); }

// pathEdit_ can also be set in proto mode, so it is not enough on its own to answer this.
bool NorvSkiaView::pathEditActive() const { return isSkiaMaster() && pathEdit_ && scene_ != nullptr; }

// Companions may hold selected anchors while path edit is off. They are reported as 0 then, unlike
// in peSelectedPointTotal.
std::int64_t NorvSkiaView::pathEditSelectedCount() const { return pathEdit_ ? peSelectedPointTotal() : 0; }

std::uint64_t NorvSkiaView::findMasterElementById(const std::string& id) const {
  if (!scene_ || id.empty()) return 0;
  const Node* n = scene_->findById(id);
  return n ? n->nid : 0;
}

// An undo or redo (or any change not made by path edit) may have rewritten
// the edited path: read it again, keeping the selected anchors that still
// exist. A path that went away ends path edit.
void NorvSkiaView::peResyncAfterSceneChange() {
  // While a drag or a preview is open the scene holds draft text that differs from knownD.
  // Reloading then would take the draft for a committed outline and break the gesture.
  if (!pathEdit_ || !scene_ || peDragging_ || penConvert_ || xform_.pts || previewTx_.engaged()) return;
  // A spine group has no single "d" to compare, so the check here is whether the group still
  // exists.
  if (pe_.spineGroup) {
    if (!svgscene::find_node(scene_->root(), pe_.spineGroup)) exitPathEditReselect(false);
    return;
  }
  const Node* n = svgscene::find_node(scene_->root(), pathEditNode_);
  if (!n || n->tag != ElementKind::path) {
    exitPathEditReselect(false);
    return;
  }
  if (svgscene::get_attr(*n, "d").str() != pe_.knownD) {
    peLoadPrimary(pathEditNode_);
    // The selection is held by segment index, so indices without an anchor in the new outline have
    // to go.
    pe_.selected = keepAnchorSegs(pe_.selected, pe_.grips);
  }
  for (auto it = pe_.co.begin(); it != pe_.co.end();) {
    const Node* c = svgscene::find_node(scene_->root(), it->nid);
    if (!c || c->tag != ElementKind::path) {
      // erase already returns the next companion, so the loop skips its own increment here.
      it = pe_.co.erase(it);
      continue;
    }
    it->raw = parseRawSegs(svgscene::get_attr(*c, "d").str());
    it->draft = it->raw;
    buildPEGrips(it->raw, it->grips, it->lines);
    it->selected = keepAnchorSegs(it->selected, it->grips);
    ++it;
  }
}

}  // namespace canvas
