#pragma once
// The edited state of one vector document: the node tree, the undo history,
// the node-id counter, the selection and the observers told about every change.
//
// Every edit goes through a Transaction (scene/core/transaction.h), which records
// what it did as a ChangeSet; committing appends that set to the history, and
// undo/redo replay the recorded changes. Everything here runs on the thread that
// owns the document; nothing is locked.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

namespace detail {
struct IndexHooks;
// A scene's name indexes map the hash of a name (a node key, an id) to the
// ids of the nodes carrying it; lookups compare the names in the tree, so no
// copy of them is kept, and entries of other names that share the hash are
// told apart there. A large drawing has an entry for nearly every element,
// so the table is open-addressed in 8-byte slots (32 bits of the hash and
// the node id) rather than one allocation per entry; ids beyond 32 bits
// (trees built by hand) are kept in a short list beside it.
class NameMap {
 public:
  void emplace(std::size_t hash, std::uint64_t nid);
  // Calls fn(nid) for each entry of `hash` (and, rarely, of a hash sharing
  // its kept bits). The map must not change meanwhile.
  template <class Fn>
  void for_each(std::size_t hash, Fn&& fn) const {
    const std::uint32_t tag = tag_of(hash);
    if (!slots_.empty()) {
      for (std::size_t i = home(tag);; i = (i + 1) & mask()) {
        const Slot& s = slots_[i];
        if (s.nid == 0) break;
        if (s.tag == tag) fn(std::uint64_t{s.nid});
      }
    }
    for (const auto& [h, nid] : wide_)
      if (tag_of(h) == tag) fn(nid);
  }
  bool contains(std::size_t hash, std::uint64_t nid) const;
  // Removes one entry of `hash` for `nid`; false when there is none.
  bool erase(std::size_t hash, std::uint64_t nid);
  void clear();
  std::size_t size() const { return count_ + wide_.size(); }
  // The bits of a hash the map keeps: entries of two hashes with the same
  // bits are found together.
  static std::uint32_t tag_of(std::size_t hash) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32);
  }

 private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t nid;  // 0: empty
  };
  std::size_t home(std::uint32_t tag) const { return tag & mask(); }
  std::size_t mask() const { return slots_.size() - 1; }
  void grow();

  std::vector<Slot> slots_;  // a power of two long, or empty
  std::size_t count_ = 0;
  std::vector<std::pair<std::size_t, std::uint64_t>> wide_;
};
}  // namespace detail

// The attribute that carries an element's node key: the name by which the
// editor's callers hold on to objects across edits.
inline constexpr std::string_view node_key_attr = "data-norv-nid";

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
inline constexpr int change_kind_remove_nodes = 6;
inline constexpr int change_kind_move_nodes = 7;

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
  ChangeSet(ChangeSet&& other) noexcept;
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

  // Room for a change record kept in the set's own blocks instead of an
  // allocation of its own (attribute edits: a move of many objects records
  // one per attribute, and allocating each was most of its cost). Such a
  // record's class gives it a placement new and an operator delete that
  // does nothing; its room is freed with the set.
  void* allocate_record(std::size_t size, std::size_t align);

 private:
  void destroy_changes() noexcept;

  std::vector<std::unique_ptr<std::byte[]>> record_blocks_;
  std::size_t record_block_used_ = 0;
  std::size_t record_block_size_ = 0;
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

  // Lookups through the scene's indexes, in time proportional to the
  // node's depth (hash look-ups and one check per level) instead of the
  // document's size. The indexes follow every change made through
  // transactions, undo and redo; each step of a lookup is checked against the
  // tree, so a stale entry costs a rescan of one child list (or, when a node
  // was moved behind the scene's back, one rebuild), never a wrong node.
  // find_node and find_parent on this scene's root answer from them too.
  // Lookups update the indexes lazily: like everything else here they run on
  // the thread that owns the scene.
  //
  // The node with id `nid` (the root included); nullptr when it is not in the tree.
  Node* findNode(std::uint64_t nid);
  const Node* findNode(std::uint64_t nid) const;
  // The node one of whose children has id `nid`; nullptr for the root and
  // for ids not in the tree.
  Node* findParent(std::uint64_t nid);
  const Node* findParent(std::uint64_t nid) const;
  // The nodes from the root's child down to the node with id `nid` (as
  // find_path_to gives them); false and an empty chain for the root and for
  // ids not in the tree.
  bool pathTo(std::uint64_t nid, std::vector<const Node*>& chain) const;
  // The first element in document order whose node key (its data-norv-nid
  // attribute) is exactly `key`; nullptr when none or when `key` is empty.
  Node* findByKey(std::string_view key);
  const Node* findByKey(std::string_view key) const;
  // Whether `node`, an element of this tree carrying the node key `key`, is
  // the one findByKey(key) answers. A key held once is answered from the
  // index without walking up to the root, so asking this of every element
  // costs the same at any nesting depth.
  bool holdsKeyFirst(const Node& node, std::string_view key) const;
  // The first element in document order whose "id" (the first attribute with
  // that local name) is exactly `id`; nullptr when none. An empty id is
  // looked up by walking the tree.
  Node* findById(std::string_view id);
  const Node* findById(std::string_view id) const;

  // The largest node key that is a decimal number (0 when there is none).
  // Kept as keys come; only when the largest goes away is the tree walked
  // for the next.
  std::int64_t largestKeyNumber() const;

  // Code that writes a node key or an id straight into the tree (outside
  // transactions) tells the scene afterwards, so the lookups find the node
  // under its new name.
  void noteNamesChanged(const Node& node);

  // What the lookups cost since the last reset, for tests that check that an
  // edit touches only what it changes: `steps` counts index entries followed,
  // `rescanned` child entries re-read after a list changed, `rebuilt` nodes
  // visited by full rebuilds of the indexes (the first build included).
  struct IndexStats {
    std::uint64_t lookups = 0;
    std::uint64_t steps = 0;
    std::uint64_t rescanned = 0;
    std::uint64_t rebuilt = 0;
  };
  const IndexStats& indexStats() const { return stats_; }
  void resetIndexStats() { stats_ = {}; }
  // Whether the indexes describe the tree: every node's recorded parent and
  // every name of the tree present. Debug builds check this after every
  // commit, undo, redo and rollback (unless turned off for timing runs).
  bool indexesMatchTree() const;
  void setIndexChecks(bool on) { index_checks_ = on; }

  // The live scene whose root is `root`, when that scene belongs to the
  // calling thread (other threads and other trees get nullptr, and their
  // lookups walk).
  static Scene* owning(const Node& root);
  // Makes the calling thread the scene's owner (opening a transaction, undo
  // and redo do this).
  void claimThread();

  // Derived caches (the lookup indexes, whether any text carries
  // data-norv-area) follow every change made through transactions, undo and
  // redo. Code that adds, removes or moves nodes any other way must call this
  // (reordering one child list is caught by the lookups' checks, and names
  // written directly go through noteNamesChanged).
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

  // Lookup indexes. `places_` holds where every node below the root sits
  // (parent id and child index; the index may lag behind a changed child
  // list, which the first lookup that notices rescans); `keys_` and `ids_`
  // hold the node ids carrying each node key and element id. Built on first
  // use, kept by the index_* hooks, rebuilt after invalidateCaches().
  friend struct detail::IndexHooks;
  struct Place {
    std::uint64_t parent;
    std::size_t index;
  };
  // Places by node id. Ids are handed out densely from 1, so a table indexed
  // by id holds them, in 8 bytes each while the parent id and the index fit
  // in 32 bits; an id far beyond the others (a tree built by hand), or a
  // place that does not fit, goes to a map instead.
  class PlaceTable {
   public:
    std::optional<Place> find(std::uint64_t nid) const;
    void set(std::uint64_t nid, Place place);
    void erase(std::uint64_t nid);
    std::size_t size() const { return count_; }
    void clear();
    // Room for `n` ids handed out densely from 1, and some to spare for the
    // nodes the first edits add.
    void reserve(std::size_t n) { dense_.reserve(n + n / 16 + 64); }

   private:
    struct Slot {
      std::uint32_t parent;
      std::uint32_t index;  // or kAbsent, kInMap
    };
    static constexpr std::uint32_t kAbsent = 0xffffffffu;  // no entry
    static constexpr std::uint32_t kInMap = 0xfffffffeu;   // the entry is in sparse_
    // Puts `place` in slot `nid` (or in the map, marked there) for an id the
    // table covers; true when the id had no entry.
    bool put(std::uint64_t nid, const Place& place);
    std::vector<Slot> dense_;
    std::unordered_map<std::uint64_t, Place> sparse_;
    std::size_t count_ = 0;
  };
  using NameMap = detail::NameMap;
  void build_indexes() const;
  void ensure_indexes() const {
    if (!indexes_built_) build_indexes();
  }
  Node* lookup(std::uint64_t nid) const;
  Node* lookup_once(std::uint64_t nid, bool& stale) const;
  Node* lookup_named(const NameMap& map, std::string_view attr, std::string_view value) const;
  // Hooks for the edits (transactions, undo, redo).
  void index_entered(const Node& parent, std::size_t index);  // a subtree entered the tree there
  void index_leaving(const Node& top);                        // a subtree is about to leave the tree
  void index_moved(const Node& parent, std::size_t index);    // a node moved there (subtree unchanged)
  void index_forget_names(const Node& node);                  // before its key or id changes
  void index_learn_names(const Node& node);                   // after its key or id changed
  void add_key(const Node& node, bool check) const;          // indexes its node key, if any
  void check_indexes() const;                                 // debug builds: abort on a mismatch
  bool is_within(std::uint64_t nid, std::uint64_t ancestor) const;  // nid is ancestor or lies inside it
  void register_scene();
  void unregister_scene();

  mutable PlaceTable places_;
  mutable NameMap keys_;
  mutable NameMap ids_;
  mutable bool indexes_built_ = false;
  mutable std::int64_t largest_key_ = 0;
  mutable bool largest_key_stale_ = false;
  mutable std::vector<std::pair<std::size_t, std::uint64_t>> chain_;  // scratch for lookups
  mutable Node* last_parent_ = nullptr;                                 // parent of the last node found
  mutable std::vector<Node*> path_;                                     // the last node found and its ancestors
  mutable IndexStats stats_;
  bool index_checks_ = true;
  std::atomic<std::thread::id> owner_;
  bool linked_texts_absent_ = false;
};

// ---------------------------------------------------------------------------
// Node lookup by id: the first node in pre-order (the node itself first) whose
// nid equals `nid`; nullptr when there is none. Iterative, any depth. On the
// root of a scene owned by the calling thread these answer from the scene's
// indexes.
Node* find_node(Node& node, std::uint64_t nid);
const Node* find_node(const Node& node, std::uint64_t nid);

// The node below `root` one of whose children has id `nid` (depth first,
// children in document order); nullptr when no node below `root` has it.
Node* find_parent(Node& root, std::uint64_t nid);
const Node* find_parent(const Node& root, std::uint64_t nid);

// The ids of `nids` that find_node finds below `root` as elements, in the
// given order; commands drop stale ids of a selection this way.
std::vector<std::uint64_t> existing_elements(const Node& root, const std::vector<std::uint64_t>& nids);

// The first element in pre-order below `root` (itself included) whose first
// attribute with local name `local` has exactly the value `value`. On a
// scene's root, ids ("id") and node keys are answered from its indexes.
const Node* find_element_by_name(const Node& root, std::string_view local, std::string_view value);

}  // namespace svgscene
