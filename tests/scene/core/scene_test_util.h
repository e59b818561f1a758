#pragma once
// Helpers for the scene, transaction and upkeep tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/core/writer.h"

namespace svgscene::test {

inline std::string text_of(const Scene& s) { return serialize_document(s.document()); }

// Node id of the first element whose "id" attribute is `id`; 0 when none.
inline std::uint64_t nid_of(const Scene& s, std::string_view id) {
  std::uint64_t found = 0;
  walk_preorder(s.root(), [&](const Node& n, std::size_t) {
    if (found == 0 && n.is_element() && get_attr(n, "id") == id) found = n.nid;
    return found == 0;
  });
  return found;
}

inline const Node& node_of(const Scene& s, std::string_view id) { return *find_node(s.root(), nid_of(s, id)); }

// Plain walks, for checking what the scene's indexes answer (find_node and
// find_parent on a scene's root answer from the indexes themselves).
inline const Node* walk_node(const Node& root, std::uint64_t nid) {
  const Node* found = nullptr;
  search_preorder(root, [&](const Node& n, const Node*) {
    if (n.nid != nid) return Visit::descend;
    found = &n;
    return Visit::stop;
  });
  return found;
}

inline const Node* walk_parent(const Node& root, std::uint64_t nid) {
  const Node* found = nullptr;
  search_preorder(root, [&](const Node& n, const Node* parent) {
    if (parent == nullptr || n.nid != nid) return Visit::descend;
    found = parent;
    return Visit::stop;
  });
  return found;
}

// The first element in document order whose attribute `local` is `value`.
inline const Node* walk_named(const Node& root, std::string_view local, std::string_view value) {
  const Node* found = nullptr;
  search_preorder(root, [&](const Node& n, const Node*) {
    const Attr* a = n.is_element() ? find_attr(n, local) : nullptr;
    if (a == nullptr || a->value != value) return Visit::descend;
    found = &n;
    return Visit::stop;
  });
  return found;
}

// The first top-level node of a markup fragment, with its ids cleared so that
// an insertion hands out fresh ones.
inline Node fragment(std::string_view markup) {
  Document d = parse_document(markup);
  Node n = std::move(d.root.children.front());
  walk_preorder(n, [](Node& m, std::size_t) {
    m.nid = 0;
    return true;
  });
  return n;
}

// One committed step setting one attribute.
inline void commit_attr(Scene& s, std::string_view id, std::string_view name, std::string_view value,
                        std::string label = "Edit") {
  Transaction tx(s, std::move(label));
  tx.setAttr(nid_of(s, id), name, value);
  tx.commit();
}

// Records every notification.
struct RecordingObserver : UndoObserver {
  struct Call {
    std::string who;
    int direction;
    TouchedIds touched;
    std::string label;
  };
  RecordingObserver(std::string name, std::vector<Call>* log) : name_(std::move(name)), log_(log) {}
  void onSceneChanged(const Change& change, int direction, const TouchedIds& touched) override {
    std::string label;
    if (change.kind() == change_kind_change_set) label = static_cast<const ChangeSet&>(change).label_;
    log_->push_back({name_, direction, touched, label});
  }
  std::string name_;
  std::vector<Call>* log_;
};

}  // namespace svgscene::test
