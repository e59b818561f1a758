#pragma once
// Transaction: the one way to edit a scene. Each operation changes the tree at
// once and records a change that can be undone and redone; the transaction then
// ends in exactly one of four ways: commit (one undo step), commitWithLabel,
// commitWithoutUndo (edits kept, no step) or rollback (edits undone).
//
// A transaction that is destroyed (or overwritten by move assignment) while
// still open rolls back, so an early return or an exception never leaves
// half an edit in the tree without an undo step.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace svgscene {

// The namespace bound to the "se" prefix wherever the program declares it.
inline constexpr std::string_view editor_namespace_uri = "http://svg-edit.googlecode.com";

// Largest index: insertNode/moveNode with it append.
inline constexpr std::uint64_t append_index = ~std::uint64_t{0};

namespace detail {
// Node id -> the newest attribute record of that node in an open
// transaction (older ones of the node are chained behind it). Open
// addressing over one array, so a move that edits every object of a large
// drawing costs no allocation per node.
class AttrRecordIndex {
 public:
  // The chain head of `nid` (id 0 is never a node), inserted empty when absent.
  Change*& at(std::uint64_t nid);
  // Room for `more` further nodes without growing on the way.
  void reserve(std::size_t more);
  void clear() noexcept {
    slots_.clear();
    used_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t nid = 0;  // 0: free
    Change* head = nullptr;
  };
  // Ids are handed out densely and edits mostly run through them in order,
  // so the slot is the id itself (its high bits folded in): neighbouring ids
  // share cache lines instead of each edit missing the cache. Ids that
  // collide lie a table's size apart, and so few of those fit in a tree
  // that no run grows long.
  std::size_t home(std::uint64_t nid) const {
    return static_cast<std::size_t>(nid ^ (nid >> 32)) & (slots_.size() - 1);
  }
  void grow();
  void rehash(std::size_t slots);

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};
}  // namespace detail

class Transaction {
 public:
  // Opens a transaction on `scene` with an undo label. `scratch` marks the
  // short-lived preview transactions; the scene core does not branch on it.
  Transaction(Scene& scene, std::string label, bool scratch = false);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // The scene must outlive its open transactions.
  ~Transaction();

  // Sets the attribute (looked up by local name) to `value`, or removes it
  // when `value` is absent. Repeated edits of one attribute keep one record;
  // setting it back to its value at opening leaves no record at all.
  void setAttr(std::uint64_t nid, std::string_view name, std::optional<std::string_view> value);
  // The same for a node the caller holds, spared the lookup by id: `node`
  // must be in this scene's tree, reached from its root since the last change
  // of structure (a walk that edits attributes only, say).
  void setAttr(Node& node, std::string_view name, std::optional<std::string_view> value);
  // The same for the attribute at `index` of the node's list, which the
  // caller found as the first with its local name (an index beyond the list
  // is ignored): the edit spares the lookup by name.
  void setAttr(Node& node, std::size_t index, std::string_view value);
  // Room for attribute edits of about `nodes` more nodes, a few each, for a
  // caller about to edit many (a move of every object): the records and
  // their index are then not regrown along the way.
  void reserveAttrEdits(std::size_t nodes);
  // Replaces all attributes of the node at once.
  void setOrderedAttrs(std::uint64_t nid, std::vector<Attr> attrs);
  // Inserts `node` with its subtree as child `index` of `parent` (clamped:
  // append_index appends); nodes without an id get fresh ones in pre-order.
  // Returns the inserted node's id, 0 when the parent is not found.
  std::uint64_t insertNode(std::uint64_t parent, std::uint64_t index, Node node);
  // Removes the node with its subtree; the root cannot be removed.
  void removeNode(std::uint64_t nid);
  // Moves the node under `new_parent` at `index`, counted after the node has
  // been taken out. A destination that is missing or lies inside the node
  // itself leaves the node where it is.
  void moveNode(std::uint64_t nid, std::uint64_t new_parent, std::uint64_t index);
  // Removes the nodes with their subtrees, as removing them one by one in
  // order would, in one pass over each child list they leave (one undo
  // record). Missing nodes and the root are skipped.
  void removeNodes(const std::vector<std::uint64_t>& nids);
  // Moves the nodes under `new_parent` so that they sit side by side, in list
  // order, from `index` on, counted in the destination's list without them
  // (clamped; append_index appends): all are taken out first, in one pass
  // over each child list they leave, then put in with one insertion (one
  // undo record). Missing nodes, repeats and nodes that are the destination
  // or contain it stay where they are.
  void moveNodes(const std::vector<std::uint64_t>& nids, std::uint64_t new_parent, std::uint64_t index);
  // The selection to show once committed (ignored by rollback).
  void setSelection(std::vector<std::uint64_t> selection);

  void commit();
  void commitWithLabel(std::string label);
  void commitWithoutUndo();
  void rollback();

  bool isOpen() const { return open_; }
  bool isScratch() const { return scratch_; }
  Scene* scene() const { return scene_; }
  const std::string& label() const { return pending_.label_; }
  // The changes recorded so far (the upkeep passes read their touched ids).
  const ChangeSet& pending() const { return pending_; }
  const std::vector<std::uint64_t>& selectionBefore() const { return sel_before_; }

 private:
  void end();  // clears open_ and the scene's in_tx_

  Scene* scene_ = nullptr;
  ChangeSet pending_;
  bool scratch_ = false;
  bool open_ = false;
  std::vector<std::uint64_t> sel_before_;

  // The attribute records of pending_ by node id, so that coalescing a
  // repeated edit does not scan every earlier change (a move of many objects
  // records one change per attribute).
  detail::AttrRecordIndex attr_records_;

  void set_attr_of(Node* node, std::string_view name, std::optional<std::string_view> value);
};

}  // namespace svgscene
