#pragma once
// HitIndex: what lies under a point and what lies in a rectangle, for the
// canvas, over one scene.
//
// One entry per pickable element (shapes, images and `use` elements that are
// neither hidden nor locked and not inside non-rendering content) with its pick
// geometry, its own id and the id of the selectable unit it belongs to. A
// bounding-volume tree over the entries' document boxes narrows every query.
//
// The index observes the scene but does no work when told about a change: it
// only notes the touched ids. The next query brings it up to date — in place
// when only attributes of indexed elements changed (cost in proportion to those
// elements), with a full rebuild otherwise (structural edits, edits of groups
// and layers, `use` elements).
//
// Coordinates are document coordinates: transforms of the root `svg` element
// and its ancestors apply, the root's viewBox does not. Text is not indexed.
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/scene.h"
#include "scene/hit/pick_geometry.h"

namespace svgscene {

struct HitEntry {
  std::uint64_t nid = 0;   // the element
  std::uint64_t unit = 0;  // its selectable unit (itself when it is one)
  std::int32_t z = 0;      // drawing order; larger is on top
  std::int32_t kind = 0;   // the element's ElementKind
  PickGeometry geo;
};

struct HitNode {
  Rect box;                // union of the document boxes below
  std::int32_t left = -1;  // -1 in a leaf
  std::int32_t right = -1;
  std::uint32_t first = 0;  // run of order_ owned by a leaf
  std::uint32_t count = 0;
  std::int32_t maxZ = 0;    // the highest drawing order below (picks search from the top down)
};

struct PickQuery {
  std::uint8_t level = 0;  // 0: report the element; 1: report its unit
  double zoom = 1;         // document units to screen pixels
  double tolerance = 3;    // stroke tolerance in screen pixels
  bool strokes = true;     // strokes can be hit
  bool area = false;       // fall back to the inside of unfilled closed outlines
};

struct PickResult {
  std::uint64_t id = 0;   // nid or unit, as the level asks
  std::uint64_t nid = 0;  // the element
  std::int32_t kind = 0;  // HitKind
  friend bool operator==(const PickResult&, const PickResult&) = default;
};

// queryRect modes.
inline constexpr int hit_rect_touching = 0;
inline constexpr int hit_rect_containing = 1;

class HitIndex final : public UndoObserver {
 public:
  // The owner registers the index with scene.addObserver and removes it
  // before destroying it; the index must not outlive the scene.
  explicit HitIndex(const Scene& scene);
  ~HitIndex() override;
  HitIndex(const HitIndex&) = delete;
  HitIndex& operator=(const HitIndex&) = delete;

  // Rebuilds everything from the tree.
  void build() const;
  // Brings the index up to date; every query calls it first.
  void refresh() const;
  // Marks the index for a full rebuild at the next query.
  void invalidate();

  void onSceneChanged(const Change& change, int direction, const TouchedIds& touched) override;

  // The topmost hit, or the all-zero miss.
  PickResult pick(Point p, const PickQuery& q) const;
  // The same answer computed without the tree (a cross-check).
  PickResult pickByScan(Point p, const PickQuery& q) const;
  // Every unit hit at the point, topmost first, each once.
  std::vector<PickResult> hitsAt(Point p, const PickQuery& q) const;
  // Ids of the entries whose box touches (mode 0) or lies within (mode 1) the
  // rectangle, bottom-most first, each once.
  std::vector<std::uint64_t> queryRect(const Rect& r, int mode, std::uint8_t level) const;

  // State, for the owner's diagnostics and for tests. These do not refresh.
  const std::vector<HitEntry>& entries() const { return entries_; }
  const std::vector<HitNode>& nodes() const { return nodes_; }
  std::int32_t rootNode() const { return root_; }
  bool isBuilt() const { return built_; }
  bool isDirty() const { return dirty_; }
  const std::set<std::uint64_t>& pending() const { return pending_; }
  // Number of full builds so far.
  std::uint64_t buildCount() const { return builds_; }

 private:
  std::int32_t buildTree(std::uint32_t first, std::uint32_t count, int depth, std::int32_t parent) const;
  void refitUpFrom(std::int32_t node) const;
  bool refreshEntry(std::uint32_t index) const;
  // Calls fn(entry index) for every entry whose worldBox contains p.
  template <class Fn>
  void forEachCandidate(Point p, Fn&& fn) const;
  PickResult report(const HitEntry& e, std::uint8_t level, std::int32_t kind) const;

  const Scene& scene_;
  mutable std::unordered_map<std::uint64_t, std::uint32_t> byNid_;
  mutable std::vector<HitEntry> entries_;
  mutable std::vector<HitNode> nodes_;
  mutable std::vector<std::uint32_t> order_;
  mutable std::int32_t root_ = -1;
  mutable bool built_ = false;
  mutable bool dirty_ = true;
  mutable std::set<std::uint64_t> pending_;

  // Kept beside the entries so that an in-place refresh costs in proportion to
  // the element, not the document: where each element sits in the tree (child
  // indexes from the scene root, checked against the id before use), which
  // leaf holds each entry, and each tree node's parent.
  mutable std::vector<std::uint32_t> pathPool_;
  mutable std::vector<std::uint32_t> pathStart_;  // entries_.size() + 1 offsets
  mutable std::vector<std::int32_t> leafOf_;
  mutable std::vector<std::int32_t> parentOf_;
  mutable std::uint64_t builds_ = 0;
};

}  // namespace svgscene
