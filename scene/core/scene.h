#pragma once
// The edited state of one vector document: the node tree, the undo history,
// the node-id counter, the selection and the observers told about every change.
//
// Every edit goes through a Transaction (scene/core/transaction.h), which records
// what it did as a ChangeSet; committing appends that set to the history, and
// undo/redo replay the recorded changes. Everything here runs on the thread that
// owns the document; nothing is locked.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

// Ordered set of node ids touched by a change (duplicates collapse).
using TouchedIds = std::set<std::uint64_t>;

// Direction codes passed to observers. A rollback reports direction_undo.
inline constexpr int direction_commit = 0;
inline constexpr int direction_undo = 1;
inline constexpr int direction_redo = 2;

// Record kinds reported by Change::kind().
inline constexpr int change_kind_set_attr = 0;
inline constexpr int change_kind_set_ordered_attrs = 1;
inline constexpr int change_kind_insert_node = 2;
inline constexpr int change_kind_remove_node = 3;
inline constexpr int change_kind_reorder_node = 4;
inline constexpr int change_kind_change_set = 5;

// ---------------------------------------------------------------------------
// Change: one recorded edit that can be applied again or reverted.
// A change finds its nodes by id under the root it is given; a change whose
// node has vanished is skipped rather than reported.
class Change {
 public:
  virtual ~Change() = default;
  virtual void redo(Node& root) = 0;
  virtual void undo(Node& root) = 0;
  virtual void collectTouched(TouchedIds& out) const = 0;
  virtual int kind() const = 0;

 protected:
  Change() = default;
  Change(const Change&) = default;
  Change& operator=(const Change&) = default;
};

// ---------------------------------------------------------------------------
// ChangeSet: one history step — the changes of one transaction in the order
// they were made, its undo label and the selections before and after.
class ChangeSet final : public Change {
 public:
  ChangeSet() = default;
  explicit ChangeSet(std::string label) : label_(std::move(label)) {}
  ChangeSet(ChangeSet&&) noexcept = default;
  ChangeSet& operator=(ChangeSet&& other) noexcept;
  ChangeSet(const ChangeSet&) = delete;
  ChangeSet& operator=(const ChangeSet&) = delete;
  ~ChangeSet() override;  // destroys the changes last first

  void redo(Node& root) override;  // every change in order
  void undo(Node& root) override;  // every change in reverse order
  void collectTouched(TouchedIds& out) const override;
  int kind() const override { return change_kind_change_set; }

  bool empty() const { return changes_.empty(); }
  std::size_t size() const { return changes_.size(); }

  std::vector<std::unique_ptr<Change>> changes_;
  std::string label_;
  std::vector<std::uint64_t> sel_before_;
  std::vector<std::uint64_t> sel_after_;

 private:
  void destroy_changes() noexcept;
};

// ---------------------------------------------------------------------------
// UndoHistory: committed steps, the cursor (number of applied steps), the
// optional limit on kept steps and the clean mark (cursor value at the last
// save; -1 once that state can no longer be reached).
class UndoHistory {
 public:
  UndoHistory() = default;
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;
  UndoHistory(UndoHistory&&) noexcept = default;
  UndoHistory& operator=(UndoHistory&&) noexcept = default;
  ~UndoHistory();

  // Appends a committed step, dropping the redo tail and trimming to the
  // limit; returns the appended step.
  ChangeSet& push(ChangeSet step);
  // 0 means no limit; a smaller non-zero limit trims at once.
  void setLimit(std::uint64_t limit);
  // Destroys all steps; cursor 0, clean mark 0. The limit stays.
  void clear();

  std::size_t size() const { return steps_.size(); }
  const ChangeSet& step(std::size_t i) const { return steps_[i]; }
  ChangeSet& step(std::size_t i) { return steps_[i]; }
  std::uint64_t index() const { return index_; }
  std::uint64_t limit() const { return limit_; }
  std::int64_t saved() const { return saved_; }

 private:
  friend class Scene;
  void drop_oldest(std::uint64_t d);
  void destroy_from(std::size_t first);  // destroys steps [first, end), last first

  std::vector<ChangeSet> steps_;
  std::uint64_t index_ = 0;
  std::uint64_t limit_ = 0;
  std::int64_t saved_ = 0;
};

// ---------------------------------------------------------------------------
// UndoObserver: told synchronously, in registration order, after every
// commit, undo, redo and rollback. `change` is in practice a ChangeSet.
class UndoObserver {
 public:
  virtual ~UndoObserver() = default;
  virtual void onSceneChanged(const Change& change, int direction, const TouchedIds& touched) = 0;
};

// ---------------------------------------------------------------------------
// Scene. Not copyable or movable: transactions and observers hold its address.
class Scene {
 public:
  // The document's root becomes the scene tree; ids continue from one more
  // than the largest id in the tree (at least 1).
  explicit Scene(Document doc);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  Node& root() { return doc_.root; }
  const Node& root() const { return doc_.root; }
  Document& document() { return doc_; }
  const Document& document() const { return doc_; }
  UndoHistory& history() { return history_; }
  const UndoHistory& history() const { return history_; }

  void undo();
  void redo();
  // Empties the history and the selection; the scene is clean afterwards.
  void resetUndo();

  bool canUndo() const { return history_.index_ > 0; }
  bool canRedo() const { return history_.index_ < history_.steps_.size(); }
  std::string undoLabel() const;
  std::string redoLabel() const;
  std::uint64_t undoCursor() const { return history_.index_; }
  bool isDirty() const;
  void markClean();

  // Tells every observer about `change` (touched ids collected only when
  // there is an observer).
  void notify(const Change& change, int direction);

  // Observers are not owned; remove one before destroying it, and never
  // while a notification runs.
  void addObserver(UndoObserver* observer);
  void removeObserver(UndoObserver* observer);
  const std::vector<UndoObserver*>& observers() const { return observers_; }

  // Indexed lookup by id: the node find_node(root(), nid) finds (ids are
  // unique within a scene), in time proportional to the node's depth instead
  // of the document's size. Every step of the index is checked against the
  // tree, so a stale index only costs a walk, never a wrong node. It updates
  // the index, so it is non-const: read-only callers use find_node.
  Node* findNode(std::uint64_t nid);
  // The node one of whose children has id `nid` (find_parent(root(), nid)),
  // through the same index.
  Node* findParent(std::uint64_t nid);

  // Derived caches (the lookup index, whether any text carries
  // data-norv-area) follow every change made through transactions, undo and
  // redo. Code that changes the tree any other way must call this.
  void invalidateCaches();
  // True only when no text element of the tree carries data-norv-area, so
  // neither upkeep pass has anything to do. Kept by the passes themselves.
  bool linkedTextsAbsent() const { return linked_texts_absent_; }
  void setLinkedTextsAbsent(bool absent) { linked_texts_absent_ = absent; }

  // Hands out the next node id (ids are never reused within a scene).
  std::uint64_t takeNid() { return next_nid_++; }
  std::uint64_t nextNid() const { return next_nid_; }
  // True while a transaction is open (a flag, not a count).
  bool inTransaction() const { return in_tx_; }

 private:
  friend class Transaction;

  Document doc_;
  UndoHistory history_;
  std::uint64_t next_nid_ = 1;
  std::vector<UndoObserver*> observers_;

 public:
  // The current selection, in selection order. Commit, rollback, undo and
  // redo set it; the owner reads it after notifications.
  std::vector<std::uint64_t> selection_;

 private:
  bool in_tx_ = false;

  // Lookup index: where each node sits (parent id, child index). Built on
  // first use, verified on every use, rebuilt when a lookup finds it stale.
  struct Place {
    std::uint64_t parent;
    std::size_t index;
  };
  void build_places();
  // Records where a freshly inserted subtree sits (child `index` of `parent`).
  void note_inserted(const Node& parent, std::size_t index);
  Node* lookup_places(std::uint64_t nid);
  std::unordered_map<std::uint64_t, Place> places_;
  bool places_built_ = false;
  std::vector<std::pair<std::size_t, std::uint64_t>> chain_;  // scratch for lookups
  Node* last_parent_ = nullptr;                                 // parent of the last node found
  bool linked_texts_absent_ = false;
};

// ---------------------------------------------------------------------------
// Node lookup by id: the first node in pre-order (the node itself first) whose
// nid equals `nid`; nullptr when there is none. Iterative, any depth.
Node* find_node(Node& node, std::uint64_t nid);
const Node* find_node(const Node& node, std::uint64_t nid);

// The node below `root` one of whose children has id `nid` (depth first,
// children in document order); nullptr when no node below `root` has it.
Node* find_parent(Node& root, std::uint64_t nid);
const Node* find_parent(const Node& root, std::uint64_t nid);

}  // namespace svgscene
