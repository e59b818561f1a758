// Moves, duplicates and clones of the selection: the commits that end a move
// drag (and the copy variants of the transform gestures) as one undo step.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "canvas/debug_logs.h"
#include "canvas/linked_elements.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/core/id_allocator.h"
#include "scene/core/non_rendering.h"
#include "scene/core/transaction.h"
#include "scene/path/element_builders.h"
#include "scene/path/move_geometry.h"
#include "scene/path/paint_servers.h"
#include "util/klogger.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {

using svgscene::Node;

// Turns the offset of a finished drag into document changes, either by moving the selected
// elements or by inserting shifted copies. origTransforms_ lists the elements of the gesture with
// their transform text and has to be rebuilt when the selection changes. commitMove extends that
// list by linked frames, texts and paths, rewrites coordinates where it can and falls back to a
// transform elsewhere. commitDuplicateMove goes through commitCloneSelectionWithLabel, which
// copies everything before it inserts anything. Each commit is one transaction, after which the
// cached document picture is released.
std::uint64_t NorvSkiaView::areaTextPartner(std::uint64_t id) const {
  if (!scene_ || id == 0) return 0;
  const Node* n = svgscene::find_node(scene_->root(), id);
  return n ? area_text_partner(scene_->root(), *n) : 0;
}

// Returns 0 when there is no scene, the id is 0 or the node is gone, so callers can treat 0 as
// "nothing linked".
std::uint64_t NorvSkiaView::textPathTarget(std::uint64_t id) const {
  if (!scene_ || id == 0) return 0;
  const Node* n = svgscene::find_node(scene_->root(), id);
  return n ? text_path_target(scene_->root(), *n) : 0;
}

std::vector<std::pair<std::uint64_t, std::string>> NorvSkiaView::areaExpandedOrigTransforms() const {
  std::vector<std::pair<std::uint64_t, std::string>> out = origTransforms_;
  if (!scene_) return out;
  std::unordered_set<std::uint64_t> listed;
  for (const auto& e : out) listed.insert(e.first);
  // The count is fixed before the loop because the list grows inside it; partners added here are
  // not expanded in turn.
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t p = areaTextPartner(out[i].first);
    // The insert does two jobs: it marks the partner as listed and skips it if it was already
    // there, as when text and frame are both selected.
    if (p == 0 || !listed.insert(p).second) continue;
    const Node* pn = svgscene::find_node(scene_->root(), p);
    out.push_back({p, pn ? svgscene::get_attr(*pn, "transform").str() : std::string()});
  }
  return out;
}

// Keeps the order of the selection and skips ids that no longer have a node. commitMove works from
// this list, not from selection_, so a stale list would move the wrong elements.
void NorvSkiaView::rebuildOrigTransforms() {
  origTransforms_.clear();
  if (!scene_) return;
  for (std::uint64_t id : selection_)
    if (const Node* n = svgscene::find_node(scene_->root(), id))
      origTransforms_.push_back({id, svgscene::get_attr(*n, "transform")});
}

namespace {

// Puts translate(world offset taken below the node's parent) in front of
// `previous`, the node's transform text.
void write_translation(svgscene::Transaction& tx, const Node& root, std::uint64_t id, const std::string& previous,
                       double dx, double dy) {
  // Stays at its default when the parent is missing or has id 0, in which case there is no parent
  // transform to undo.
  svgscene::Mat3 parentM;
  if (const Node* parent = svgscene::find_parent(root, id); parent && parent->nid != 0)
    parentM = svgscene::accumulated_transform(root, parent->nid);
  // The offset is converted to the parent's coordinates: below a parent scaled by 2, a world
  // offset of 10 is 5 local units.
  const svgscene::Point t = local_offset_in(parentM, dx, dy);
  // Being in front, the translation applies after the node's own transform, so a rotation of the
  // node does not turn the direction of the move.
  const std::string value = prepend_transform(transform_translate_text(t.x, t.y), previous);
  tx.setAttr(id, "transform", std::string_view(value));
}

// True when an ancestor of `id` below `top` (exclusive of `id`, inclusive of
// `top`) is in `set`.
bool ancestor_in(const Node& root, std::uint64_t id, std::uint64_t top, const std::unordered_set<std::uint64_t>& set) {
  std::uint64_t cur = id;
  while (cur != top) {
    const Node* parent = svgscene::find_parent(root, cur);
    if (!parent) return false;
    cur = parent->nid;
    if (set.count(cur)) return true;
  }
  return false;
}

}  // namespace

// Applies ghostDelta_ to the gesture's elements and what is linked to them, as one "Move" step,
// and then reports it. A master canvas fires its commit; in mirror mode the move goes to the other
// editor along with expected geometry signatures.
void NorvSkiaView::commitMove() {
  if (!scene_) return;
  const double dx = ghostDelta_.x, dy = ghostDelta_.y;
  svgscene::Transaction tx(*scene_, "Move");
  Node& root = scene_->root();

  // The gesture's elements, then the frame of each area text (or text of
  // each frame) and the path of each text on a path, each once.
  std::vector<std::pair<std::uint64_t, std::string>> list = origTransforms_;
  std::unordered_set<std::uint64_t> listed;
  for (const auto& e : list) listed.insert(e.first);
  // Only the original entries are searched for links; a frame or path added by the loop is not
  // followed further.
  const std::size_t selected = list.size();
  for (std::size_t i = 0; i < selected; ++i) {
    if (!svgscene::find_node(root, list[i].first)) continue;
    for (std::uint64_t linked : {areaTextPartner(list[i].first), textPathTarget(list[i].first)}) {
      if (linked == 0 || !listed.insert(linked).second) continue;
      const Node* ln = svgscene::find_node(root, linked);
      list.push_back({linked, ln ? svgscene::get_attr(*ln, "transform").str() : std::string()});
    }
  }

  // A zero offset moves nothing, so the step is empty and is not recorded.
  if (dx != 0 || dy != 0) {
    std::vector<std::uint64_t> rewritten;
    for (const auto& [id, previous] : list) {
      if (!svgscene::find_node(root, id)) continue;
      const svgscene::RewriteResult r = svgscene::translate_node(root, tx, id, dx, dy);
      rewritten.insert(rewritten.end(), r.rewritten.begin(), r.rewritten.end());
      // Nothing inside the node could be rewritten, so the node as a whole takes the translation.
      // If the fallback list is empty too, nothing is written.
      if (r.rewritten.empty()) {
        if (!r.fallback.empty()) write_translation(tx, root, id, previous, dx, dy);
        continue;
      }
      // Members of a group that could not be rewritten (a clipped member,
      // an element of an unknown kind) must not stay behind while their
      // siblings move: each outermost one that draws gets the translation.
      const std::unordered_set<std::uint64_t> left(r.fallback.begin(), r.fallback.end());
      for (std::uint64_t f : r.fallback) {
        // The node itself is skipped because a translation on it would move the rewritten members
        // twice. A member below another listed one is skipped too: if b and its child c are both
        // listed, only b is translated and c follows.
        if (f == id || ancestor_in(root, f, id, left)) continue;
        const Node* fn = svgscene::find_node(root, f);
        if (!fn || !fn->is_element() || svgscene::is_non_rendering(*fn)) continue;
        write_translation(tx, root, f, svgscene::get_attr(*fn, "transform"), dx, dy);
      }
    }
    // Runs once for all rewritten nodes, whose coordinates changed under their gradients and
    // patterns. Nodes moved by a transform are left out, since their paint moves with them.
    svgscene::translate_paint_servers(root, tx, rewritten, dx, dy);
  }
  tx.setSelection(selection_);
  tx.commit();
  releaseDocPicture();

  const auto& hist = scene_->history();
  const std::string label = hist.index() > 0 ? hist.step(hist.index() - 1).label_ : std::string();
  const double ram = physicalFootprintMB();
  NorvSkiaProtoLine("[SkiaProto] commit '%s' (undo depth now %zu)  RAM %.0f MB", label.c_str(),
                    static_cast<std::size_t>(hist.index()), ram);

  if (isSkiaMaster()) {
    // The last argument tells a move from a copy: false here, true in commitDuplicateMove. A zero
    // offset is not recorded.
    if (callbacks.onRecordGestureMove && (dx != 0 || dy != 0)) callbacks.onRecordGestureMove(dx, dy, false);
    fireMasterCommit();
    return;
  }
  NidList nids;
  expectedSig_.clear();
  // An empty attribute list makes the later check compare geometry, matching the signatures stored
  // below.
  checkAttrs_.clear();
  // Only the gesture's own elements are sent. A linked frame or path moved above is included only
  // if it was in the gesture itself.
  for (const auto& [id, previous] : origTransforms_) {
    const Node* n = svgscene::find_node(root, id);
    if (!n) continue;
    const auto& nid = svgscene::get_attr(*n, "data-norv-nid");
    if (nid.empty()) {
      NorvSkiaProtoLine("[SkiaProto][write-back] node %" PRIu64 " not seeded (no data-norv-nid) — move stays LOCAL",
                        id);
      continue;
    }
    nids.push_back(nid);
    expectedSig_[nid] = nodeGeometrySignature(*n);
  }
  if (callbacks.onNativeMove && !nids.empty()) {
    checksumPending_ = true;
    NorvSkiaProtoLine("[SkiaProto][write-back] move -> JS: %lu nid(s) delta=(%.3f,%.3f)",
                      static_cast<unsigned long>(nids.size()), dx, dy);
    callbacks.onNativeMove(nids, dx, dy);
  }
}

namespace {

// Gives a copy fresh names: node ids 0, a new "id" for every element that
// had one (recorded in `ids`), and no node keys.
void reidentify_copy(Node& copy, svgscene::IdAllocator& alloc, std::unordered_map<std::string, std::string>& ids) {
  // Pointers into the children can wait on the stack because the walk changes attributes but never
  // adds or removes a child.
  std::vector<Node*> stack{&copy};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    n->nid = 0;
    if (n->is_element()) {
      if (const auto& old = svgscene::get_attr(*n, "id"); !old.empty()) {
        const std::string fresh = alloc.next();
        // Must come before the value is overwritten, because `old` refers to the attribute's own
        // text.
        ids[old] = fresh;
        if (svgscene::Attr* a = svgscene::find_attr(*n, "id")) {
          a->value = fresh;
          a->clear_raw();
          a->dirty = true;
        }
      }
      // A kept key would make two nodes answer to the same one, and a lookup by key stops at the
      // first.
      n->attrs.erase(
          std::remove_if(n->attrs.begin(), n->attrs.end(),
                         [](const svgscene::Attr& a) { return svgscene::local_name(a.name) == "data-norv-nid"; }),
          n->attrs.end());
    }
    for (Node& ch : n->children) stack.push_back(&ch);
  }
}

// Points the area-text and thread links of a copy at the copies of their
// targets; a link to an element that was not copied is dropped.
void relink_copy(Node& copy, const std::unordered_map<std::string, std::string>& ids) {
  std::vector<Node*> stack{&copy};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      for (std::string_view name : {"data-norv-area-shape", "data-norv-area-text", "data-norv-thread-next"}) {
        svgscene::Attr* a = svgscene::find_attr(*n, name);
        if (!a || a->value.empty()) continue;
        std::string_view v = a->value;
        // Links are accepted with or without "#" and written back with it: if a7 was copied as
        // n12, both "#a7" and "a7" become "#n12".
        if (v.front() == '#') v.remove_prefix(1);
        if (auto it = ids.find(std::string(v)); it != ids.end()) {
          a->value = "#" + it->second;
          a->clear_raw();
          a->dirty = true;
        } else {
          // A link left in place would tie the copy to the original's frame or thread.
          svgscene::remove_attr(*n, a->name);
        }
      }
    }
    for (Node& ch : n->children) stack.push_back(&ch);
  }
}

}  // namespace

// Copies the selected nodes in place, each just after its source, and selects the copies.
// transformFn receives the source, its parent's id and its transform text; an empty result leaves
// the copy's transform alone. Returns false, with the transaction rolled back, when no selected
// node could be copied.
bool NorvSkiaView::commitCloneSelectionWithLabel(
    const std::optional<std::string>& label,
    const std::function<std::string(const Node&, std::uint64_t, const std::string&)>& transformFn) {
  if (!scene_ || selection_.empty()) return false;
  const std::string name = label ? *label : std::string("Duplicate");
  svgscene::Transaction tx(*scene_, name);
  svgscene::IdAllocator alloc(*scene_);
  Node& root = scene_->root();

  // Groups: an area text and its frame under one parent are cloned together.
  std::vector<std::vector<std::uint64_t>> groups;
  std::unordered_set<std::uint64_t> grouped;
  for (std::uint64_t id : selection_) {
    // Skips a node that already came in as the partner of an earlier one, so that it is not copied
    // twice.
    if (id == 0 || grouped.count(id)) continue;
    const Node* n = svgscene::find_node(root, id);
    const std::uint64_t partner = n ? areaTextPartner(id) : 0;
    const Node* np = n ? svgscene::find_parent(root, id) : nullptr;
    const Node* pp = partner ? svgscene::find_parent(root, partner) : nullptr;
    // The pair is joined only below a common parent, because a group is inserted as one run at a
    // single place.
    if (partner && !grouped.count(partner) && np && pp && np->nid == pp->nid) {
      const bool textFirst = svgscene::local_name(n->name) == "text";
      // The frame goes first and the text last, so the copied text paints above its frame and the
      // text's position decides where the pair is inserted.
      groups.push_back(textFirst ? std::vector<std::uint64_t>{partner, id} : std::vector<std::uint64_t>{id, partner});
      grouped.insert(id);
      grouped.insert(partner);
    } else {
      groups.push_back({id});
      grouped.insert(id);
    }
  }

  const std::unordered_set<std::uint64_t> selected(selection_.begin(), selection_.end());
  std::unordered_map<std::string, std::string> idMap;  // shared by all groups
  struct Copy {
    Node node;
    // False for a partner that was only brought along, whose copy is inserted but not selected.
    bool sourceSelected;
  };
  // All copies are made before the first insertion. That keeps the source pointers valid while
  // copying, and it completes idMap before relink_copy needs it, even for links between groups.
  std::vector<std::vector<Copy>> copies(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::uint64_t id : groups[g]) {
      const Node* src = svgscene::find_node(root, id);
      const Node* parent = src ? svgscene::find_parent(root, id) : nullptr;
      if (!src || !parent) continue;
      Node copy(*src);
      reidentify_copy(copy, alloc, idMap);
      const auto& previous = svgscene::get_attr(*src, "transform");
      if (transformFn) {
        const std::string t = transformFn(*src, parent->nid, previous);
        if (!t.empty()) svgscene::set_attr_value(copy, "transform", t);
      }
      copies[g].push_back({std::move(copy), selected.count(id) != 0});
    }
  }

  std::vector<std::uint64_t> collected;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (copies[g].empty()) continue;
    std::uint64_t parentId = 0;
    std::size_t index = 0;
    // Looked up afresh for each group, because insertions for earlier groups may have shifted the
    // index.
    if (!svgscene::parent_and_index(*scene_, groups[g].back(), parentId, index)) continue;
    // Copies follow the last member of the group: with a frame at 3 and its text at 4, they go to
    // 5 and 6.
    std::uint64_t at = index + 1;
    for (Copy& c : copies[g]) {
      relink_copy(c.node, idMap);
      const std::uint64_t nid = tx.insertNode(parentId, at++, std::move(c.node));
      // An id of 0 means the node was not inserted, so it cannot be selected.
      if (nid && c.sourceSelected) collected.push_back(nid);
    }
  }
  if (collected.empty()) {
    tx.rollback();
    return false;
  }
  tx.setSelection(collected);
  tx.commit();
  // The copies lost their node keys in reidentify_copy, so this has to follow the insertion.
  if (masterModel_) masterModel_->masterSeedUnmarkedNids();
  // The view takes over the selection as the scene holds it after the commit, and the stored
  // transforms are then rebuilt for the copies.
  selection_ = scene_->selection_;
  rebuildOrigTransforms();
  releaseDocPicture();
  const std::size_t depth = static_cast<std::size_t>(scene_->history().index());
  NorvSkiaProtoLine("[SkiaProto] commit '%s' (clone-in-place, %zu copy) undo depth now %zu", name.c_str(),
                    collected.size(), depth);
  if (isSkiaMaster()) fireMasterCommit();
  emitSelectionChanged();
  return true;
}

// Leaves the originals where they are and shifts only the copies, by the same parent-relative
// translation that write_translation uses. The gesture is recorded only if the clone succeeded.
void NorvSkiaView::commitDuplicateMove() {
  if (!scene_) return;
  const double dx = ghostDelta_.x, dy = ghostDelta_.y;
  const Node& root = scene_->root();
  const bool ok = commitCloneSelectionWithLabel(
      std::string("Duplicate"), [&](const Node&, std::uint64_t parentId, const std::string& previous) {
        svgscene::Mat3 m;
        if (parentId != 0) m = svgscene::accumulated_transform(root, parentId);
        const svgscene::Point t = local_offset_in(m, dx, dy);
        return prepend_transform(transform_translate_text(t.x, t.y), previous);
      });
  if (ok && callbacks.onRecordGestureMove) callbacks.onRecordGestureMove(dx, dy, true);
}

}  // namespace canvas
