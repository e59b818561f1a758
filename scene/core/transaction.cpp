#include "scene/core/transaction.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

#include "scene/core/scene_internal.h"
#include "scene/core/tree_search.h"
#include "scene/core/upkeep.h"

namespace svgscene {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// ===========================================================================
// Helpers shared by the change records
// ===========================================================================

using AttrState = std::optional<Attr>;

// Two attribute states are equal when both are absent, or both present with
// the same has_value and value (source text and quoting are not compared).
bool same_state(const AttrState& a, const AttrState& b) {
  if (!a || !b) return !a && !b;
  return a->has_value == b->has_value && a->value == b->value;
}

std::ptrdiff_t attr_index(const Node& node, std::string_view local) {
  for (std::size_t i = 0; i < node.attrs.size(); ++i)
    if (local_name(node.attrs[i].name) == local) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Puts state `s` of the attribute with local name `local` on `node`: replaces
// the first match whole, or inserts at `index` (clamped; negative appends);
// an absent state erases the first match.
void apply_state(Node& node, std::string_view local, const AttrState& s, std::int32_t index) {
  const std::ptrdiff_t found = attr_index(node, local);
  if (s) {
    if (found >= 0) {
      node.attrs[static_cast<std::size_t>(found)] = *s;
    } else {
      std::size_t at = node.attrs.size();
      if (index >= 0) at = std::min(at, static_cast<std::size_t>(index));
      node.attrs.insert(node.attrs.begin() + static_cast<std::ptrdiff_t>(at), *s);
    }
  } else if (found >= 0) {
    node.attrs.erase(node.attrs.begin() + found);
  }
}

// The child of `parent` with id `nid`, expected at `index`. The recorded index
// is only trusted when the id there matches: an edit made outside this step
// (a second open transaction, a caller touching the tree) may have shifted
// the children, and taking whatever sits at the index would take the wrong
// node. Falls back to searching the children; npos when the node is gone.
std::size_t locate_child(const Node& parent, std::uint64_t index, std::uint64_t nid) {
  const auto& kids = parent.children;
  if (index < kids.size() && (nid == 0 || kids[static_cast<std::size_t>(index)].nid == nid))
    return static_cast<std::size_t>(index);
  if (nid == 0) return npos;
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (kids[i].nid == nid) return i;
  return npos;
}

std::size_t clamp_index(std::uint64_t index, std::size_t count) {
  return index < count ? static_cast<std::size_t>(index) : count;
}

// Takes child `i` out of `parent` into `stash` (later children move up).
void take_child(Node& parent, std::size_t i, std::vector<Node>& stash) {
  stash.push_back(std::move(parent.children[i]));
  parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(i));
}

// Puts the stashed node back as child `index` of `parent` (clamped).
void put_child(Node& parent, std::uint64_t index, std::vector<Node>& stash) {
  if (stash.empty()) return;
  const std::size_t at = clamp_index(index, parent.children.size());
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(at), std::move(stash.front()));
  stash.clear();
}

struct Position {
  std::uint64_t parent = 0;
  std::uint64_t index = 0;
};

// The move step shared by moveNode, redo and undo: takes node `nid` from
// `from` and inserts it at `to` (index clamped). The destination is checked
// before anything is taken out, so a node is never lost: when the destination
// parent is missing, or is the node itself or lies inside it, the node stays.
void move_step(Node& root, std::uint64_t nid, const Position& from, const Position& to) {
  Node* src = detail::lookup_node(root, from.parent);
  if (!src) return;
  const std::size_t i = locate_child(*src, from.index, nid);
  if (i == npos) return;
  if (find_node(src->children[i], to.parent)) return;  // into itself
  Node* dst = detail::lookup_node(root, to.parent);
  if (!dst) return;

  // Taking the child out shifts its later siblings down by one; if the
  // destination is one of them, follow it to its new slot.
  std::size_t dst_sibling = npos;
  if (!src->children.empty() && dst >= src->children.data() && dst < src->children.data() + src->children.size())
    dst_sibling = static_cast<std::size_t>(dst - src->children.data());

  Node moving = std::move(src->children[i]);
  src->children.erase(src->children.begin() + static_cast<std::ptrdiff_t>(i));
  if (dst_sibling != npos) dst = &src->children[dst_sibling > i ? dst_sibling - 1 : dst_sibling];

  const std::size_t at = clamp_index(to.index, dst->children.size());
  dst->children.insert(dst->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(moving));
}

// ===========================================================================
// Change records
// ===========================================================================

class SetAttrChange final : public Change {
 public:
  SetAttrChange(std::uint64_t nid, std::string name, AttrState before, AttrState after, std::int32_t index)
      : nid_(nid), name_(std::move(name)), before_(std::move(before)), after_(std::move(after)), index_(index) {}

  void redo(Node& root) override {
    if (Node* n = detail::lookup_node(root, nid_)) apply_state(*n, name_, after_, index_);
  }
  void undo(Node& root) override {
    if (Node* n = detail::lookup_node(root, nid_)) apply_state(*n, name_, before_, index_);
  }
  void collectTouched(TouchedIds& out) const override { out.insert(nid_); }
  int kind() const override { return change_kind_set_attr; }

  std::uint64_t nid_;
  std::string name_;  // local name
  AttrState before_;
  AttrState after_;
  std::int32_t index_;
};

class SetOrderedAttrsChange final : public Change {
 public:
  SetOrderedAttrsChange(std::uint64_t nid, std::vector<Attr> before, std::vector<Attr> after)
      : nid_(nid), before_(std::move(before)), after_(std::move(after)) {}

  void redo(Node& root) override {
    if (Node* n = detail::lookup_node(root, nid_)) n->attrs = after_;
  }
  void undo(Node& root) override {
    if (Node* n = detail::lookup_node(root, nid_)) n->attrs = before_;
  }
  void collectTouched(TouchedIds& out) const override { out.insert(nid_); }
  int kind() const override { return change_kind_set_ordered_attrs; }

  std::uint64_t nid_;
  std::vector<Attr> before_;
  std::vector<Attr> after_;
};

class InsertNodeChange final : public Change {
 public:
  InsertNodeChange(std::uint64_t parent, std::uint64_t index, std::uint64_t nid, Node node)
      : parent_(parent), index_(index), nid_(nid) {
    stash_.push_back(std::move(node));
  }

  void redo(Node& root) override {
    if (stash_.empty()) return;
    if (Node* p = detail::lookup_node(root, parent_)) put_child(*p, index_, stash_);
  }
  void undo(Node& root) override {
    if (!stash_.empty()) return;
    Node* p = detail::lookup_node(root, parent_);
    if (!p) return;
    const std::size_t i = locate_child(*p, index_, nid_);
    if (i != npos) take_child(*p, i, stash_);
  }
  void collectTouched(TouchedIds& out) const override {
    out.insert(parent_);
    out.insert(nid_);
  }
  int kind() const override { return change_kind_insert_node; }

  std::uint64_t parent_;
  std::uint64_t index_;
  std::uint64_t nid_;
  std::vector<Node> stash_;  // holds the node while it is out of the tree
};

class RemoveNodeChange final : public Change {
 public:
  RemoveNodeChange(std::uint64_t parent, std::uint64_t index, std::uint64_t nid)
      : parent_(parent), index_(index), nid_(nid) {}

  void redo(Node& root) override {
    if (!stash_.empty()) return;
    Node* p = detail::lookup_node(root, parent_);
    if (!p) return;
    const std::size_t i = locate_child(*p, index_, nid_);
    if (i != npos) take_child(*p, i, stash_);
  }
  void undo(Node& root) override {
    if (stash_.empty()) return;
    if (Node* p = detail::lookup_node(root, parent_)) put_child(*p, index_, stash_);
  }
  void collectTouched(TouchedIds& out) const override {
    out.insert(parent_);
    out.insert(nid_);
  }
  int kind() const override { return change_kind_remove_node; }

  std::uint64_t parent_;
  std::uint64_t index_;
  std::uint64_t nid_;
  std::vector<Node> stash_;  // holds the node while it is out of the tree
};

class ReorderNodeChange final : public Change {
 public:
  ReorderNodeChange(std::uint64_t nid, Position from, Position to) : nid_(nid), from_(from), to_(to) {}

  void redo(Node& root) override { move_step(root, nid_, from_, to_); }
  void undo(Node& root) override { move_step(root, nid_, to_, from_); }
  void collectTouched(TouchedIds& out) const override {
    out.insert(nid_);
    out.insert(from_.parent);
    out.insert(to_.parent);
  }
  int kind() const override { return change_kind_reorder_node; }

  std::uint64_t nid_;
  Position from_;
  Position to_;
};

// Parent and child index of node `nid`, searching from the root's children
// (so the root itself is never found).
bool locate(Scene& scene, std::uint64_t nid, Node*& parent, std::size_t& index) {
  parent = scene.findParent(nid);
  if (!parent) return false;
  for (std::size_t i = 0; i < parent->children.size(); ++i) {
    if (parent->children[i].nid == nid) {
      index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace {

// Whether a stashed subtree (about to enter the tree) holds a linked text.
bool subtree_links_texts(const std::vector<Node>& stash) {
  bool found = false;
  for (const Node& top : stash) {
    walk_preorder(top, [&](const Node& n, std::size_t) {
      if (n.is_element() && n.tag == ElementKind::text && find_attr(n, "data-norv-area")) found = true;
      return !found;
    });
  }
  return found;
}

}  // namespace

// Judged before the change is applied: a node entering the tree is still in
// its record's stash then.
bool detail::may_link_texts(const Change& change) {
  switch (change.kind()) {
    case change_kind_set_attr:
      return static_cast<const SetAttrChange&>(change).name_ == "data-norv-area";
    case change_kind_set_ordered_attrs:
      return true;
    case change_kind_insert_node:
      return subtree_links_texts(static_cast<const InsertNodeChange&>(change).stash_);
    case change_kind_remove_node:
      return subtree_links_texts(static_cast<const RemoveNodeChange&>(change).stash_);
    case change_kind_change_set:
      for (const auto& c : static_cast<const ChangeSet&>(change).changes_)
        if (may_link_texts(*c)) return true;
      return false;
    default:
      return false;
  }
}

// ===========================================================================
// Transaction
// ===========================================================================

Transaction::Transaction(Scene& scene, std::string label, bool scratch)
    : scene_(&scene), pending_(std::move(label)), scratch_(scratch), open_(true), sel_before_(scene.selection_) {
  scene.in_tx_ = true;
  pending_.sel_before_ = scene.selection_;
  pending_.sel_after_ = scene.selection_;
}

Transaction::Transaction(Transaction&& other) noexcept
    : scene_(other.scene_),
      pending_(std::move(other.pending_)),
      scratch_(other.scratch_),
      open_(other.open_),
      sel_before_(std::move(other.sel_before_)),
      attr_records_(std::move(other.attr_records_)) {
  other.scene_ = nullptr;
  other.open_ = false;
  other.attr_records_.clear();
}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    if (open_) rollback();
    scene_ = other.scene_;
    pending_ = std::move(other.pending_);
    scratch_ = other.scratch_;
    open_ = other.open_;
    sel_before_ = std::move(other.sel_before_);
    attr_records_ = std::move(other.attr_records_);
    other.scene_ = nullptr;
    other.open_ = false;
    other.attr_records_.clear();
  }
  return *this;
}

// Leaving a transaction open would keep its edits in the tree with no undo
// step and no notification; rolling back keeps tree, history and observers
// consistent.
Transaction::~Transaction() {
  if (open_) rollback();
}

void Transaction::end() {
  open_ = false;
  attr_records_.clear();
  if (scene_) scene_->in_tx_ = false;
}

void Transaction::setAttr(std::uint64_t nid, std::string_view name_in, std::optional<std::string_view> value) {
  if (!open_) return;
  Node& root = scene_->root();
  Node* node = scene_->findNode(nid);
  if (!node) return;
  // Callers often pass a view of the very attribute being replaced or
  // removed; own the name before the attribute list changes.
  const std::string name(name_in);
  const std::string_view local = local_name(name);

  // Attributes with the "se:" prefix need the editor namespace declared on the
  // svg element; the declaration is recorded first so undo removes it last.
  if (value && name.compare(0, 3, "se:") == 0) {
    Node* svg = nullptr;
    for (Node& c : root.children) {
      if (c.is_element() && c.tag == ElementKind::svg) {
        svg = &c;
        break;
      }
    }
    if (svg) {
      bool declared = false;
      for (const Attr& a : svg->attrs) declared = declared || a.name == "xmlns:se";
      if (!declared) {
        const std::uint64_t svg_nid = svg->nid;
        setAttr(svg_nid, "xmlns:se", editor_namespace_uri);
        node = scene_->findNode(nid);  // attribute edits move no nodes, but stay safe
        if (!node) return;
      }
    }
  }

  // Current state and its position (the end when absent).
  const std::ptrdiff_t found = attr_index(*node, local);
  AttrState current;
  std::int32_t position = static_cast<std::int32_t>(std::min<std::size_t>(node->attrs.size(), std::numeric_limits<std::int32_t>::max()));
  if (found >= 0) {
    current = node->attrs[static_cast<std::size_t>(found)];
    position = static_cast<std::int32_t>(found);
  }

  // New state: an edited copy keeps the attribute's written name and quoting.
  AttrState next;
  if (value) {
    if (current) {
      next = *current;
    } else {
      next.emplace();
      next->lead = " ";
      next->name = name;
      next->quote = '"';
      for (const Attr& a : node->attrs) {
        if (a.quote == '"' || a.quote == '\'') {
          next->quote = a.quote;
          break;
        }
      }
      next->raw.clear();
    }
    next->value = std::string(*value);
    next->has_value = true;
    next->dirty = true;
  }

  if (local == "data-norv-area") scene_->setLinkedTextsAbsent(false);

  // Coalesce with the earlier record of the same attribute in this
  // transaction (there is at most one: later edits fold into it).
  auto& records = attr_records_[nid];
  for (auto it = records.begin(); it != records.end(); ++it) {
    auto* rec = static_cast<SetAttrChange*>(*it);
    if (rec->name_ != local) continue;
    if (same_state(rec->before_, next)) {
      // Back to the value at opening: no trace of the edit remains.
      apply_state(*node, local, rec->before_, rec->index_);
      auto& changes = pending_.changes_;
      auto pos = std::find_if(changes.begin(), changes.end(), [&](const auto& c) { return c.get() == rec; });
      records.erase(it);
      if (pos != changes.end()) changes.erase(pos);
    } else {
      apply_state(*node, local, next, rec->index_);
      rec->after_ = std::move(next);
    }
    return;
  }

  if (same_state(current, next)) return;  // unchanged: keep the raw source text
  apply_state(*node, local, next, position);
  auto rec = std::make_unique<SetAttrChange>(nid, std::string(local), std::move(current), std::move(next), position);
  records.push_back(rec.get());
  pending_.changes_.push_back(std::move(rec));
}

void Transaction::setOrderedAttrs(std::uint64_t nid, std::vector<Attr> attrs) {
  if (!open_) return;
  Node* node = scene_->findNode(nid);
  if (!node) return;
  auto rec = std::make_unique<SetOrderedAttrsChange>(nid, node->attrs, std::move(attrs));
  node->attrs = rec->after_;
  pending_.changes_.push_back(std::move(rec));
  scene_->setLinkedTextsAbsent(false);
}

std::uint64_t Transaction::insertNode(std::uint64_t parent, std::uint64_t index, Node node) {
  if (!open_) return 0;
  Node* p = scene_->findNode(parent);
  if (!p) return 0;
  Scene& scene = *scene_;
  walk_preorder(node, [&](Node& n, std::size_t) {
    if (n.nid == 0) {
      n.nid = scene.takeNid();
    } else if (n.nid >= scene.next_nid_) {
      // A caller-supplied id must never be handed out again later.
      if (n.nid != std::numeric_limits<std::uint64_t>::max()) scene.next_nid_ = n.nid + 1;
    }
    return true;
  });
  const std::uint64_t nid = node.nid;
  const std::size_t at = clamp_index(index, p->children.size());
  auto rec = std::make_unique<InsertNodeChange>(parent, at, nid, std::move(node));
  if (subtree_links_texts(rec->stash_)) scene_->setLinkedTextsAbsent(false);
  put_child(*p, at, rec->stash_);
  scene_->note_inserted(*p, at);
  pending_.changes_.push_back(std::move(rec));
  return nid;
}

void Transaction::removeNode(std::uint64_t nid) {
  if (!open_) return;
  Node* parent = nullptr;
  std::size_t index = 0;
  if (!locate(*scene_, nid, parent, index)) return;
  auto rec = std::make_unique<RemoveNodeChange>(parent->nid, index, nid);
  take_child(*parent, index, rec->stash_);
  pending_.changes_.push_back(std::move(rec));
}

void Transaction::moveNode(std::uint64_t nid, std::uint64_t new_parent, std::uint64_t index) {
  if (!open_) return;
  Node& root = scene_->root();
  Node* parent = nullptr;
  std::size_t from = 0;
  if (!locate(*scene_, nid, parent, from)) return;
  // A destination that is missing, or that is the node or lies inside it,
  // would lose the node: leave it where it is and record nothing.
  if (find_node(parent->children[from], new_parent)) return;
  Node* dst = scene_->findNode(new_parent);
  if (!dst) return;
  std::size_t bound = dst->children.size();
  if (dst == parent) bound -= 1;  // counted after the node is taken out
  const std::size_t to = clamp_index(index, bound);
  auto rec = std::make_unique<ReorderNodeChange>(nid, Position{parent->nid, from}, Position{new_parent, to});
  {
    detail::LookupScope scope(*scene_);
    rec->redo(root);
  }
  pending_.changes_.push_back(std::move(rec));
}

void Transaction::setSelection(std::vector<std::uint64_t> selection) {
  if (!open_) return;
  pending_.sel_after_ = std::move(selection);
}

void Transaction::commit() {
  if (!open_) return;
  if (pending_.empty()) {
    end();
    return;
  }
  area_text_upkeep(*scene_, *this);
  if (!pending_.empty()) text_wrap_upkeep(*scene_, *this);
  end();
  if (pending_.empty()) return;
  Scene& scene = *scene_;
  ChangeSet& step = scene.history_.push(std::move(pending_));
  pending_ = ChangeSet(step.label_);
  scene.selection_ = step.sel_after_;
  scene.notify(step, direction_commit);
}

void Transaction::commitWithLabel(std::string label) {
  if (!open_) return;
  pending_.label_ = std::move(label);
  commit();
}

void Transaction::commitWithoutUndo() {
  if (!open_) return;
  end();
  if (pending_.empty()) return;
  scene_->selection_ = pending_.sel_after_;
  scene_->notify(pending_, direction_commit);
}

void Transaction::rollback() {
  if (!open_) return;
  end();
  if (detail::may_link_texts(pending_)) scene_->setLinkedTextsAbsent(false);
  {
    detail::LookupScope scope(*scene_);
    pending_.undo(scene_->root());
  }
  scene_->selection_ = sel_before_;
  if (!pending_.empty()) scene_->notify(pending_, direction_undo);
}

}  // namespace svgscene
