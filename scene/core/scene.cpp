#include "scene/core/scene.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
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

// The records (some of them in the record blocks) and the blocks move
// together; the set moved from is left empty.
ChangeSet::ChangeSet(ChangeSet&& other) noexcept
    : changes_(std::exchange(other.changes_, {})),
      label_(std::move(other.label_)),
      sel_before_(std::move(other.sel_before_)),
      sel_after_(std::move(other.sel_after_)),
      record_blocks_(std::exchange(other.record_blocks_, {})),
      record_block_used_(std::exchange(other.record_block_used_, 0)),
      record_block_size_(std::exchange(other.record_block_size_, 0)) {}

ChangeSet& ChangeSet::operator=(ChangeSet&& other) noexcept {
  if (this != &other) {
    // The records go before the blocks some of them live in.
    destroy_changes();
    changes_ = std::exchange(other.changes_, {});
    label_ = std::move(other.label_);
    sel_before_ = std::move(other.sel_before_);
    sel_after_ = std::move(other.sel_after_);
    record_blocks_ = std::exchange(other.record_blocks_, {});
    record_block_used_ = std::exchange(other.record_block_used_, 0);
    record_block_size_ = std::exchange(other.record_block_size_, 0);
  }
  return *this;
}

// Blocks double from 1 KiB to 4 KiB: a step of one edit keeps little, a step
// of a hundred thousand costs one allocation per score of records, and
// blocks this small reuse memory freed before (larger fresh ones would each
// be faulted in anew, which cost more than the allocations saved).
void* ChangeSet::allocate_record(std::size_t size, std::size_t align) {
  std::size_t at = (record_block_used_ + align - 1) / align * align;
  if (record_blocks_.empty() || at + size > record_block_size_) {
    const std::size_t next = record_block_size_ == 0 ? std::size_t{1} << 10
                                                     : std::min(record_block_size_ * 2, std::size_t{1} << 12);
    record_block_size_ = std::max(next, size);
    record_blocks_.emplace_back(new std::byte[record_block_size_]);
    at = 0;
  }
  record_block_used_ = at + size;
  return record_blocks_.back().get() + at;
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
  // One walk for the largest id and for whether any text is linked to a
  // frame (data-norv-area), so the first edit need not walk the document.
  std::uint64_t largest = 0;
  bool linked = false;
  walk_preorder(static_cast<const Node&>(doc_.root), [&](const Node& n, std::size_t) {
    largest = std::max(largest, n.nid);
    if (!linked && n.is_element() && n.tag == ElementKind::text && find_attr(n, "data-norv-area") != nullptr)
      linked = true;
    return true;
  });
  linked_texts_absent_ = !linked;
  next_nid_ = largest + 1;
  if (next_nid_ == 0) next_nid_ = 1;  // wrapped: the tree already used every id
  register_scene();
}

Scene::~Scene() { unregister_scene(); }

void Scene::undo() {
  if (history_.index_ == 0) return;
  --history_.index_;
  ChangeSet& step = history_.steps_[static_cast<std::size_t>(history_.index_)];
  if (detail::may_link_texts(step)) linked_texts_absent_ = false;
  claimThread();
  {
    detail::LookupScope scope(*this);
    step.undo(doc_.root);
  }
  check_indexes();
  selection_ = step.sel_before_;
  notify(step, direction_undo);
}

void Scene::redo() {
  if (history_.index_ >= history_.steps_.size()) return;
  ChangeSet& step = history_.steps_[static_cast<std::size_t>(history_.index_)];
  if (detail::may_link_texts(step)) linked_texts_absent_ = false;
  claimThread();
  {
    detail::LookupScope scope(*this);
    step.redo(doc_.root);
  }
  check_indexes();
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
// Indexes
// ===========================================================================

namespace detail {

void NameMap::emplace(std::size_t hash, std::uint64_t nid) {
  if (nid == 0 || nid > std::numeric_limits<std::uint32_t>::max()) {
    wide_.emplace_back(hash, nid);
    return;
  }
  // At most three quarters full, so probe runs stay short.
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  const std::uint32_t tag = tag_of(hash);
  std::size_t i = home(tag);
  while (slots_[i].nid != 0) i = (i + 1) & mask();
  slots_[i] = Slot{tag, static_cast<std::uint32_t>(nid)};
  ++count_;
}

bool NameMap::contains(std::size_t hash, std::uint64_t nid) const {
  const std::uint32_t tag = tag_of(hash);
  if (nid != 0 && nid <= std::numeric_limits<std::uint32_t>::max()) {
    if (slots_.empty()) return false;
    for (std::size_t i = home(tag);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.nid == 0) return false;
      if (s.tag == tag && s.nid == nid) return true;
    }
  }
  for (const auto& [h, n] : wide_)
    if (tag_of(h) == tag && n == nid) return true;
  return false;
}

bool NameMap::erase(std::size_t hash, std::uint64_t nid) {
  const std::uint32_t tag = tag_of(hash);
  if (nid == 0 || nid > std::numeric_limits<std::uint32_t>::max()) {
    for (auto it = wide_.begin(); it != wide_.end(); ++it) {
      if (tag_of(it->first) == tag && it->second == nid) {
        wide_.erase(it);
        return true;
      }
    }
    return false;
  }
  if (slots_.empty()) return false;
  std::size_t i = home(tag);
  for (;; i = (i + 1) & mask()) {
    if (slots_[i].nid == 0) return false;
    if (slots_[i].tag == tag && slots_[i].nid == nid) break;
  }
  // Backward shift: later entries of the run that may sit in the hole move
  // into it, so no run is broken and no tombstone is left.
  for (std::size_t j = (i + 1) & mask(); slots_[j].nid != 0; j = (j + 1) & mask()) {
    const std::size_t k = home(slots_[j].tag);
    const bool movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
    if (movable) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = Slot{0, 0};
  --count_;
  return true;
}

void NameMap::clear() {
  std::vector<Slot>().swap(slots_);
  count_ = 0;
  wide_.clear();
}

void NameMap::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{0, 0});
  for (const Slot& s : old) {
    if (s.nid == 0) continue;
    std::size_t i = home(s.tag);
    while (slots_[i].nid != 0) i = (i + 1) & mask();
    slots_[i] = s;
  }
}

}  // namespace detail

namespace {

// Live scenes by root address, so that lookups handed a scene's root can use
// its indexes. Never destroyed: scenes may outlive static destruction order.
std::mutex& scene_registry_mutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<const Node*, Scene*>& scene_registry() {
  static auto* registry = new std::unordered_map<const Node*, Scene*>();
  return *registry;
}

const SmallString* name_value(const Node& n, std::string_view local) {
  if (!n.is_element()) return nullptr;
  const Attr* a = find_attr(n, local);
  return a ? &a->value : nullptr;
}

using detail::NameMap;

std::size_t name_hash(std::string_view name) { return std::hash<std::string_view>()(name); }

bool has_name_entry(const NameMap& map, std::string_view value, std::uint64_t nid) {
  return map.contains(name_hash(value), nid);
}

void add_name(NameMap& map, const SmallString* value, std::uint64_t nid, bool check) {
  if (value == nullptr || value->empty()) return;
  if (check && has_name_entry(map, *value, nid)) return;
  map.emplace(name_hash(*value), nid);
}

// A node key's value as a decimal number, when it is one.
std::optional<std::int64_t> key_number(const SmallString* v) {
  if (v == nullptr || v->empty()) return std::nullopt;
  std::int64_t number = 0;
  const char* last = v->data() + v->size();
  const auto res = std::from_chars(v->data(), last, number, 10);
  if (res.ec != std::errc{} || res.ptr != last) return std::nullopt;
  return number;
}

void drop_name(NameMap& map, std::string_view value, std::uint64_t nid) { map.erase(name_hash(value), nid); }

template <class NodeT>
NodeT* walk_find_node(NodeT& start, std::uint64_t nid) {
  NodeT* found = nullptr;
  search_preorder(start, [&](NodeT& n, NodeT*) {
    if (n.nid != nid) return Visit::descend;
    found = &n;
    return Visit::stop;
  });
  return found;
}

template <class NodeT>
NodeT* walk_find_parent(NodeT& root, std::uint64_t nid) {
  NodeT* found = nullptr;
  search_preorder(root, [&](NodeT& n, NodeT* parent) {
    if (!parent || n.nid != nid) return Visit::descend;
    found = parent;
    return Visit::stop;
  });
  return found;
}

const Node* walk_find_named(const Node& root, std::string_view local, std::string_view value) {
  const Node* found = nullptr;
  search_preorder(root, [&](const Node& n, const Node*) {
    const SmallString* v = name_value(n, local);
    if (v == nullptr || *v != value) return Visit::descend;
    found = &n;
    return Visit::stop;
  });
  return found;
}

}  // namespace

void Scene::register_scene() {
  owner_.store(std::this_thread::get_id());
  std::lock_guard<std::mutex> lock(scene_registry_mutex());
  scene_registry()[&doc_.root] = this;
}

void Scene::unregister_scene() {
  std::lock_guard<std::mutex> lock(scene_registry_mutex());
  scene_registry().erase(&doc_.root);
}

Scene* Scene::owning(const Node& root) {
  if (root.kind != NodeKind::document) return nullptr;  // only a document node roots a scene
  Scene* scene = nullptr;
  {
    std::lock_guard<std::mutex> lock(scene_registry_mutex());
    auto& registry = scene_registry();
    if (registry.empty()) return nullptr;
    auto it = registry.find(&root);
    if (it == registry.end()) return nullptr;
    scene = it->second;
  }
  return scene->owner_.load() == std::this_thread::get_id() ? scene : nullptr;
}

void Scene::claimThread() { owner_.store(std::this_thread::get_id()); }

void Scene::invalidateCaches() {
  places_.clear();
  keys_.clear();
  ids_.clear();
  indexes_built_ = false;
  linked_texts_absent_ = false;
}

std::optional<Scene::Place> Scene::PlaceTable::find(std::uint64_t nid) const {
  if (nid < dense_.size()) {
    const Slot& s = dense_[nid];
    if (s.index == kAbsent) return std::nullopt;
    if (s.index != kInMap) return Place{s.parent, s.index};
  }
  auto it = sparse_.find(nid);
  if (it == sparse_.end()) return std::nullopt;
  return it->second;
}

bool Scene::PlaceTable::put(std::uint64_t nid, const Place& place) {
  Slot& s = dense_[nid];
  const bool fresh = s.index == kAbsent;
  if (place.parent <= std::numeric_limits<std::uint32_t>::max() && place.index < kInMap) {
    if (s.index == kInMap) sparse_.erase(nid);
    s = Slot{static_cast<std::uint32_t>(place.parent), static_cast<std::uint32_t>(place.index)};
  } else {
    s.index = kInMap;
    sparse_.insert_or_assign(nid, place);
  }
  return fresh;
}

void Scene::PlaceTable::set(std::uint64_t nid, Place place) {
  if (nid >= dense_.size() && nid <= 2 * dense_.size() + 4096) {
    // Entries kept in the map move over as the table grows past them. Within
    // the reserved room it grows only as far as the id: every entry added
    // is written, and room never written costs no memory.
    const std::size_t old_size = dense_.size();
    const std::size_t grown = nid < dense_.capacity()
                                  ? nid + 1
                                  : std::max<std::size_t>(nid + 1, dense_.size() + dense_.size() / 2);
    dense_.resize(grown, Slot{0, kAbsent});
    if (!sparse_.empty()) {
      std::vector<std::pair<std::uint64_t, Place>> covered;
      for (const auto& [id, p] : sparse_)
        if (id >= old_size && id < dense_.size()) covered.emplace_back(id, p);
      for (const auto& [id, p] : covered) {
        sparse_.erase(id);
        put(id, p);
      }
    }
  }
  if (nid < dense_.size()) {
    if (put(nid, place)) ++count_;
    return;
  }
  if (sparse_.insert_or_assign(nid, place).second) ++count_;
}

void Scene::PlaceTable::erase(std::uint64_t nid) {
  if (nid < dense_.size()) {
    Slot& s = dense_[nid];
    if (s.index == kAbsent) return;
    if (s.index == kInMap) sparse_.erase(nid);
    s.index = kAbsent;
    --count_;
    return;
  }
  count_ -= sparse_.erase(nid);
}

void Scene::PlaceTable::clear() {
  dense_.clear();
  sparse_.clear();
  count_ = 0;
}

void Scene::build_indexes() const {
  places_.clear();
  keys_.clear();
  ids_.clear();
  largest_key_ = 0;
  largest_key_stale_ = false;
  const DocumentCounts& c = doc_.counts;
  places_.reserve(std::size_t{c.elements} + c.texts + c.comments + c.cdatas + c.pis + c.decls + c.stray_ends);
  search_preorder(doc_.root, [&](const Node& n, const Node* parent) {
    ++stats_.rebuilt;
    if (parent != nullptr && n.nid != 0)
      places_.set(n.nid, Place{parent->nid, static_cast<std::size_t>(&n - parent->children.data())});
    if (n.is_element()) {
      add_key(n, false);
      add_name(ids_, name_value(n, "id"), n.nid, false);
    }
    return Visit::descend;
  });
  indexes_built_ = true;
}

// Follows the recorded places up to the root, then walks down checking each
// step against the tree. A child list that changed since its entries were
// recorded is read again; when the node is not where even that puts it, the
// index is stale beyond repair and `stale` is set.
Node* Scene::lookup_once(std::uint64_t nid, bool& stale) const {
  Node* root = const_cast<Node*>(&doc_.root);
  chain_.clear();
  for (std::uint64_t cur = nid; cur != root->nid;) {
    const std::optional<Place> p = places_.find(cur);
    if (!p) return nullptr;                // not in the tree
    if (chain_.size() > places_.size()) {  // a cycle: entries from different trees
      stale = true;
      return nullptr;
    }
    chain_.emplace_back(p->index, cur);
    cur = p->parent;
  }
  Node* n = root;
  path_.clear();
  for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
    ++stats_.steps;
    std::size_t index = it->first;
    const std::uint64_t id = it->second;
    if (index >= n->children.size() || n->children[index].nid != id) {
      stats_.rescanned += n->children.size();
      for (std::size_t i = 0; i < n->children.size(); ++i)
        if (n->children[i].nid != 0) places_.set(n->children[i].nid, Place{n->nid, i});
      index = places_.find(id)->index;
      if (index >= n->children.size() || n->children[index].nid != id) {
        stale = true;
        return nullptr;
      }
    }
    last_parent_ = n;
    n = &n->children[index];
    path_.push_back(n);
  }
  return n;
}

Node* Scene::lookup(std::uint64_t nid) const {
  ++stats_.lookups;
  last_parent_ = nullptr;
  Node* root = const_cast<Node*>(&doc_.root);
  if (nid == root->nid) return root;
  if (nid == 0) return walk_find_node(*root, nid);  // ids are given out from 1: only hand-made trees have 0
  ensure_indexes();
  bool stale = false;
  Node* n = lookup_once(nid, stale);
  if (!stale) return n;
  // Something moved the node behind the scene's back: read the tree again.
  build_indexes();
  stale = false;
  last_parent_ = nullptr;
  return lookup_once(nid, stale);
}

Node* Scene::findNode(std::uint64_t nid) { return lookup(nid); }
const Node* Scene::findNode(std::uint64_t nid) const { return lookup(nid); }

Node* Scene::findParent(std::uint64_t nid) {
  return const_cast<Node*>(static_cast<const Scene&>(*this).findParent(nid));
}

const Node* Scene::findParent(std::uint64_t nid) const {
  if (nid == doc_.root.nid || nid == 0) return walk_find_parent(doc_.root, nid);  // only a repeated id has one
  return lookup(nid) ? last_parent_ : nullptr;
}

bool Scene::pathTo(std::uint64_t nid, std::vector<const Node*>& chain) const {
  chain.clear();
  if (nid == doc_.root.nid || lookup(nid) == nullptr) return false;
  chain.assign(path_.begin(), path_.end());
  return true;
}

bool Scene::is_within(std::uint64_t nid, std::uint64_t ancestor) const {
  if (lookup(nid) == nullptr) return false;
  // The lookup has just confirmed every place on the chain.
  for (std::uint64_t cur = nid;;) {
    if (cur == ancestor) return true;
    if (cur == doc_.root.nid) return false;
    const std::optional<Place> p = places_.find(cur);
    if (!p) return false;
    cur = p->parent;
  }
}

// Among several elements carrying one name the first in document order wins:
// compare the child-index paths from the root.
Node* Scene::lookup_named(const NameMap& map, std::string_view attr, std::string_view value) const {
  ensure_indexes();
  std::vector<std::uint64_t> candidates;
  const std::size_t hash = name_hash(value);
  map.for_each(hash, [&](std::uint64_t nid) { candidates.push_back(nid); });
  Node* best = nullptr;
  std::vector<std::size_t> best_path;
  std::vector<std::uint64_t> dead;
  auto path_of = [&](std::uint64_t nid) {
    std::vector<std::size_t> path;
    for (std::uint64_t cur = nid; cur != doc_.root.nid;) {
      const Place p = *places_.find(cur);
      path.push_back(p.index);
      cur = p.parent;
    }
    std::reverse(path.begin(), path.end());
    return path;
  };
  for (const std::uint64_t nid : candidates) {
    Node* n = lookup(nid);
    const SmallString* v = n ? name_value(*n, attr) : nullptr;
    if (v == nullptr || *v != value) {
      // An entry of another name that shares the kept bits of the hash
      // stands; one whose node no longer carries a name of this hash does not.
      if (v == nullptr || NameMap::tag_of(name_hash(*v)) != NameMap::tag_of(hash)) dead.push_back(nid);
      continue;
    }
    if (best == nullptr) {
      best = n;
      if (candidates.size() > 1) best_path = path_of(nid);
      continue;
    }
    std::vector<std::size_t> path = path_of(nid);
    if (path < best_path) {
      best = n;
      best_path = std::move(path);
    }
  }
  // Names written or removed behind the scene's back leave entries that no
  // longer hold: drop them.
  auto& mutable_map = const_cast<NameMap&>(map);
  for (const std::uint64_t nid : dead) mutable_map.erase(hash, nid);
  return best;
}

Node* Scene::findByKey(std::string_view key) {
  return const_cast<Node*>(static_cast<const Scene&>(*this).findByKey(key));
}

const Node* Scene::findByKey(std::string_view key) const {
  if (key.empty()) return nullptr;
  ++stats_.lookups;
  return lookup_named(keys_, node_key_attr, key);
}

bool Scene::holdsKeyFirst(const Node& node, std::string_view key) const {
  if (key.empty()) return false;
  ensure_indexes();
  std::size_t entries = 0;
  bool own = false;
  keys_.for_each(name_hash(key), [&](std::uint64_t nid) {
    ++entries;
    own = own || nid == node.nid;
  });
  // The node carries the key, so its own entry being the only one means no
  // other element holds it (the index learns every key written).
  if (node.nid != 0 && entries == 1 && own) return true;
  return findByKey(key) == &node;
}

Node* Scene::findById(std::string_view id) { return const_cast<Node*>(static_cast<const Scene&>(*this).findById(id)); }

const Node* Scene::findById(std::string_view id) const {
  if (id.empty()) return walk_find_named(doc_.root, "id", id);
  ++stats_.lookups;
  return lookup_named(ids_, "id", id);
}

void Scene::add_key(const Node& node, bool check) const {
  const SmallString* v = name_value(node, node_key_attr);
  add_name(keys_, v, node.nid, check);
  if (const auto number = key_number(v); number && *number > largest_key_) largest_key_ = *number;
}

std::int64_t Scene::largestKeyNumber() const {
  ensure_indexes();
  if (largest_key_stale_) {
    // The largest key went away: look for the next one.
    largest_key_ = 0;
    search_preorder(doc_.root, [&](const Node& n, const Node*) {
      if (const auto number = key_number(name_value(n, node_key_attr)); number && *number > largest_key_)
        largest_key_ = *number;
      return Visit::descend;
    });
    largest_key_stale_ = false;
  }
  return largest_key_;
}

void Scene::noteNamesChanged(const Node& node) {
  if (!indexes_built_ || !node.is_element()) return;
  add_key(node, true);
  add_name(ids_, name_value(node, "id"), node.nid, true);
}

void Scene::index_entered(const Node& parent, std::size_t index) {
  if (!indexes_built_ || index >= parent.children.size()) return;
  const Node& top = parent.children[index];
  search_preorder(top, [&](const Node& n, const Node* p) {
    if (n.nid != 0) {
      const Place place = p == nullptr ? Place{parent.nid, index}
                                       : Place{p->nid, static_cast<std::size_t>(&n - p->children.data())};
      places_.set(n.nid, place);
    }
    if (n.is_element()) {
      add_key(n, true);
      add_name(ids_, name_value(n, "id"), n.nid, true);
    }
    return Visit::descend;
  });
}

void Scene::index_leaving(const Node& top) {
  if (!indexes_built_) return;
  search_preorder(top, [&](const Node& n, const Node*) {
    if (n.nid != 0) places_.erase(n.nid);
    if (n.is_element()) index_forget_names(n);
    return Visit::descend;
  });
}

void Scene::index_moved(const Node& parent, std::size_t index) {
  if (!indexes_built_ || index >= parent.children.size()) return;
  const Node& n = parent.children[index];
  if (n.nid != 0) places_.set(n.nid, Place{parent.nid, index});
}

void Scene::index_forget_names(const Node& node) {
  if (!indexes_built_) return;
  if (const SmallString* v = name_value(node, node_key_attr); v && !v->empty()) {
    drop_name(keys_, *v, node.nid);
    if (key_number(v) == largest_key_) largest_key_stale_ = true;
  }
  if (const SmallString* v = name_value(node, "id"); v && !v->empty()) drop_name(ids_, *v, node.nid);
}

void Scene::index_learn_names(const Node& node) {
  if (!indexes_built_) return;
  add_key(node, true);
  add_name(ids_, name_value(node, "id"), node.nid, true);
}

bool Scene::indexesMatchTree() const {
  if (!indexes_built_) return true;
  // The check is no part of the work being measured.
  const std::uint64_t visits = detail::walk_visits;
  struct Restore {
    std::uint64_t v;
    ~Restore() { detail::walk_visits = v; }
  } restore{visits};
  std::size_t placed = 0;
  bool ok = true;
  auto named = [](const NameMap& map, const SmallString* v, std::uint64_t nid) {
    return v == nullptr || v->empty() || has_name_entry(map, *v, nid);
  };
  search_preorder(doc_.root, [&](const Node& n, const Node* parent) {
    if (parent != nullptr && n.nid != 0) {
      ++placed;
      const std::optional<Place> p = places_.find(n.nid);
      if (!p || p->parent != parent->nid) ok = false;
    }
    if (n.is_element() && (!named(keys_, name_value(n, node_key_attr), n.nid) || !named(ids_, name_value(n, "id"), n.nid)))
      ok = false;
    return ok ? Visit::descend : Visit::stop;
  });
  return ok && placed == places_.size();
}

void Scene::check_indexes() const {
#ifndef NDEBUG
  assert((!index_checks_ || indexesMatchTree()) && "scene indexes out of step with the tree");
#endif
}

namespace detail {

namespace {
thread_local Scene* t_lookup_scene = nullptr;
}

LookupScope::LookupScope(Scene& scene) : previous_(t_lookup_scene) { t_lookup_scene = &scene; }
LookupScope::~LookupScope() { t_lookup_scene = previous_; }

Scene* scene_in_scope(const Node& root) {
  return t_lookup_scene && &t_lookup_scene->root() == &root ? t_lookup_scene : nullptr;
}

Node* lookup_node(Node& root, std::uint64_t nid) {
  if (Scene* s = scene_in_scope(root)) return s->findNode(nid);
  return find_node(root, nid);
}

}  // namespace detail

// ===========================================================================
// Lookups
// ===========================================================================

Node* find_node(Node& node, std::uint64_t nid) {
  if (Scene* s = Scene::owning(node)) return s->findNode(nid);
  return walk_find_node(node, nid);
}

const Node* find_node(const Node& node, std::uint64_t nid) {
  if (const Scene* s = Scene::owning(node)) return s->findNode(nid);
  return walk_find_node(node, nid);
}

Node* find_parent(Node& root, std::uint64_t nid) {
  if (Scene* s = Scene::owning(root)) return s->findParent(nid);
  return walk_find_parent(root, nid);
}

const Node* find_parent(const Node& root, std::uint64_t nid) {
  if (const Scene* s = Scene::owning(root)) return s->findParent(nid);
  return walk_find_parent(root, nid);
}

std::vector<std::uint64_t> existing_elements(const Node& root, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> kept;
  for (const std::uint64_t nid : nids) {
    const Node* n = find_node(root, nid);
    if (n != nullptr && n->is_element()) kept.push_back(nid);
  }
  return kept;
}

const Node* find_element_by_name(const Node& root, std::string_view local, std::string_view value) {
  if (const Scene* s = Scene::owning(root); s != nullptr && !value.empty()) {
    if (local == "id") return s->findById(value);
    if (local == node_key_attr) return s->findByKey(value);
  }
  return walk_find_named(root, local, value);
}

}  // namespace svgscene
