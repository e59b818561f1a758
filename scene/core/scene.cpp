#include "scene/core/scene.h"

#include <algorithm>
#include <utility>

#include "scene/core/scene_internal.h"
#include "scene/core/tree_search.h"

namespace svgscene {

// ===========================================================================
// ChangeSet
// ===========================================================================

void ChangeSet::destroy_changes() noexcept {
  while (!changes_.empty()) changes_.pop_back();
}

ChangeSet::~ChangeSet() { destroy_changes(); }

ChangeSet& ChangeSet::operator=(ChangeSet&& other) noexcept {
  if (this != &other) {
    destroy_changes();
    changes_ = std::move(other.changes_);
    label_ = std::move(other.label_);
    sel_before_ = std::move(other.sel_before_);
    sel_after_ = std::move(other.sel_after_);
  }
  return *this;
}

void ChangeSet::redo(Node& root) {
  for (auto& c : changes_) c->redo(root);
}

void ChangeSet::undo(Node& root) {
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) (*it)->undo(root);
}

void ChangeSet::collectTouched(TouchedIds& out) const {
  for (const auto& c : changes_) c->collectTouched(out);
}

// ===========================================================================
// UndoHistory
// ===========================================================================

UndoHistory::~UndoHistory() { destroy_from(0); }

void UndoHistory::destroy_from(std::size_t first) {
  while (steps_.size() > first) steps_.pop_back();
}

// Drops the oldest d steps: the later ones move to the front in order and the
// freed tail is destroyed. The clean mark follows the shift or becomes
// unreachable; the cursor is the caller's business.
void UndoHistory::drop_oldest(std::uint64_t d) {
  if (d == 0) return;
  if (d > steps_.size()) d = steps_.size();
  std::move(steps_.begin() + static_cast<std::ptrdiff_t>(d), steps_.end(), steps_.begin());
  destroy_from(steps_.size() - static_cast<std::size_t>(d));
  const auto sd = static_cast<std::int64_t>(d);
  saved_ = (saved_ >= 0 && saved_ >= sd) ? saved_ - sd : -1;
}

ChangeSet& UndoHistory::push(ChangeSet step) {
  const std::size_t n = steps_.size();
  if (index_ < n) {
    // The redo tail is discarded; a clean mark inside it can never be reached.
    if (saved_ > static_cast<std::int64_t>(index_)) saved_ = -1;
    destroy_from(static_cast<std::size_t>(index_));
  }
  steps_.push_back(std::move(step));
  index_ = steps_.size();
  if (limit_ != 0 && steps_.size() > limit_) {
    const std::uint64_t d = steps_.size() - limit_;
    drop_oldest(d);
    index_ -= d;
  }
  return steps_.back();
}

void UndoHistory::setLimit(std::uint64_t limit) {
  limit_ = limit;
  if (limit_ != 0 && limit_ < steps_.size()) {
    const std::uint64_t d = steps_.size() - limit_;
    drop_oldest(d);
    index_ = index_ >= d ? index_ - d : 0;
  }
}

void UndoHistory::clear() {
  destroy_from(0);
  index_ = 0;
  saved_ = 0;
}

// ===========================================================================
// Scene
// ===========================================================================

Scene::Scene(Document doc) : doc_(std::move(doc)) {
  std::uint64_t largest = 0;
  walk_preorder(static_cast<const Node&>(doc_.root), [&](const Node& n, std::size_t) {
    largest = std::max(largest, n.nid);
    return true;
  });
  next_nid_ = largest + 1;
  if (next_nid_ == 0) next_nid_ = 1;  // wrapped: the tree already used every id
}

Scene::~Scene() = default;

void Scene::undo() {
  if (history_.index_ == 0) return;
  --history_.index_;
  ChangeSet& step = history_.steps_[static_cast<std::size_t>(history_.index_)];
  if (detail::may_link_texts(step)) linked_texts_absent_ = false;
  {
    detail::LookupScope scope(*this);
    step.undo(doc_.root);
  }
  selection_ = step.sel_before_;
  notify(step, direction_undo);
}

void Scene::redo() {
  if (history_.index_ >= history_.steps_.size()) return;
  ChangeSet& step = history_.steps_[static_cast<std::size_t>(history_.index_)];
  if (detail::may_link_texts(step)) linked_texts_absent_ = false;
  {
    detail::LookupScope scope(*this);
    step.redo(doc_.root);
  }
  ++history_.index_;
  selection_ = step.sel_after_;
  notify(step, direction_redo);
}

void Scene::resetUndo() {
  history_.clear();
  selection_.clear();
}

std::string Scene::undoLabel() const {
  if (history_.index_ == 0) return {};
  return history_.steps_[static_cast<std::size_t>(history_.index_ - 1)].label_;
}

std::string Scene::redoLabel() const {
  if (history_.index_ >= history_.steps_.size()) return {};
  return history_.steps_[static_cast<std::size_t>(history_.index_)].label_;
}

bool Scene::isDirty() const {
  return history_.saved_ < 0 || static_cast<std::uint64_t>(history_.saved_) != history_.index_;
}

void Scene::markClean() { history_.saved_ = static_cast<std::int64_t>(history_.index_); }

void Scene::notify(const Change& change, int direction) {
  if (observers_.empty()) return;
  TouchedIds touched;
  change.collectTouched(touched);
  // Indexed loop: an observer that (against the rules) edits the list while
  // being told cannot make this read past the end.
  for (std::size_t i = 0; i < observers_.size(); ++i) observers_[i]->onSceneChanged(change, direction, touched);
}

void Scene::addObserver(UndoObserver* observer) {
  if (observer) observers_.push_back(observer);
}

void Scene::removeObserver(UndoObserver* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
}

// ===========================================================================
// Indexed lookup
// ===========================================================================

void Scene::invalidateCaches() {
  places_.clear();
  places_built_ = false;
  linked_texts_absent_ = false;
}

void Scene::build_places() {
  places_.clear();
  search_preorder(static_cast<const Node&>(doc_.root), [&](const Node& n, const Node* parent) {
    if (parent && n.nid != 0)
      places_.emplace(n.nid, Place{parent->nid, static_cast<std::size_t>(&n - parent->children.data())});
    return Visit::descend;
  });
  places_built_ = true;
}

void Scene::note_inserted(const Node& parent, std::size_t index) {
  if (!places_built_ || index >= parent.children.size()) return;
  const Node& top = parent.children[index];
  if (top.nid != 0) places_.insert_or_assign(top.nid, Place{parent.nid, index});
  search_preorder(top, [&](const Node& n, const Node* p) {
    if (p && n.nid != 0)
      places_.insert_or_assign(n.nid, Place{p->nid, static_cast<std::size_t>(&n - p->children.data())});
    return Visit::descend;
  });
}

// Follows the recorded places up to the root, then walks down checking each
// step against the tree; nullptr as soon as anything does not match.
Node* Scene::lookup_places(std::uint64_t nid) {
  Node& root = doc_.root;
  if (!places_built_) build_places();
  chain_.clear();
  for (std::uint64_t cur = nid; cur != root.nid;) {
    auto it = places_.find(cur);
    if (it == places_.end() || chain_.size() > places_.size()) return nullptr;  // unknown, or a stale cycle
    chain_.emplace_back(it->second.index, cur);
    cur = it->second.parent;
  }
  Node* n = &root;
  for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
    if (it->first >= n->children.size() || n->children[it->first].nid != it->second) return nullptr;
    last_parent_ = n;
    n = &n->children[it->first];
  }
  return n;
}

Node* Scene::findNode(std::uint64_t nid) {
  Node& root = doc_.root;
  last_parent_ = nullptr;
  if (root.nid == nid) return &root;
  if (nid == 0) return find_node(root, nid);
  if (Node* n = lookup_places(nid)) return n;
  // Not indexed yet (inserted) or moved: walk, and remember where it is.
  Node* parent = find_parent(root, nid);
  if (!parent) return nullptr;
  for (std::size_t i = 0; i < parent->children.size(); ++i) {
    if (parent->children[i].nid == nid) {
      places_[nid] = Place{parent->nid, i};
      last_parent_ = parent;
      return &parent->children[i];
    }
  }
  return nullptr;
}

Node* Scene::findParent(std::uint64_t nid) {
  if (nid == doc_.root.nid) return find_parent(doc_.root, nid);  // only a duplicate id could have one
  return findNode(nid) ? last_parent_ : nullptr;
}

namespace detail {

namespace {
thread_local Scene* t_lookup_scene = nullptr;
}

LookupScope::LookupScope(Scene& scene) : previous_(t_lookup_scene) { t_lookup_scene = &scene; }
LookupScope::~LookupScope() { t_lookup_scene = previous_; }

Node* lookup_node(Node& root, std::uint64_t nid) {
  if (t_lookup_scene && &t_lookup_scene->root() == &root) return t_lookup_scene->findNode(nid);
  return find_node(root, nid);
}

}  // namespace detail

// ===========================================================================
// Lookups
// ===========================================================================

namespace {

template <class NodeT>
NodeT* find_node_impl(NodeT& start, std::uint64_t nid) {
  NodeT* found = nullptr;
  search_preorder(start, [&](NodeT& n, NodeT*) {
    if (n.nid != nid) return Visit::descend;
    found = &n;
    return Visit::stop;
  });
  return found;
}

template <class NodeT>
NodeT* find_parent_impl(NodeT& root, std::uint64_t nid) {
  NodeT* found = nullptr;
  search_preorder(root, [&](NodeT& n, NodeT* parent) {
    if (!parent || n.nid != nid) return Visit::descend;
    found = parent;
    return Visit::stop;
  });
  return found;
}

}  // namespace

Node* find_node(Node& node, std::uint64_t nid) { return find_node_impl(node, nid); }
const Node* find_node(const Node& node, std::uint64_t nid) { return find_node_impl(node, nid); }
Node* find_parent(Node& root, std::uint64_t nid) { return find_parent_impl(root, nid); }
const Node* find_parent(const Node& root, std::uint64_t nid) { return find_parent_impl(root, nid); }

}  // namespace svgscene
