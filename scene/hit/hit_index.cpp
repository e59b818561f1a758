#include "scene/hit/hit_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "scene/core/tree_search.h"
#include "scene/hit/use_bounds.h"

namespace svgscene {

namespace {

constexpr int kLeafSize = 5;       // a run shorter than this is a leaf
constexpr int kMaxTreeDepth = 40;  // deeper runs become leaves whatever their size
// Enough for a depth-first walk of a tree at most kMaxTreeDepth + 1 levels deep.
constexpr std::size_t kStackSize = 2 * (kMaxTreeDepth + 2);

bool contains(const Rect& r, Point p) {
  return !r.empty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

bool overlaps(const Rect& a, const Rect& b) {
  return a.xmax >= b.xmin && a.xmin <= b.xmax && a.ymax >= b.ymin && a.ymin <= b.ymax;
}

bool within(const Rect& inner, const Rect& outer) {
  return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin &&
         inner.ymax <= outer.ymax;
}

// Sort key of a box on an axis. NaN (from non-finite geometry) sorts last so
// the ordering stays a strict weak order.
double split_key(const Rect& r, bool x_axis) {
  const double k = x_axis ? r.xmin + r.xmax : r.ymin + r.ymax;
  return std::isnan(k) ? std::numeric_limits<double>::infinity() : k;
}


// A box with a NaN side (from non-finite numbers or transforms) can never be
// hit, and in the tree it would poison the boxes of its neighbours' nodes:
// such geometry gets no entry, like empty geometry.
bool usable_geometry(const PickGeometry& g) {
  const Rect& b = g.worldBox;
  return !std::isnan(b.xmin) && !std::isnan(b.ymin) && !std::isnan(b.xmax) && !std::isnan(b.ymax);
}

std::optional<PickGeometry> leaf_geometry(const Node& el, const Mat3& world, const hit::Paint& paint) {
  std::optional<PickGeometry> g =
      el.tag == ElementKind::image ? hit::image_geometry(el, world) : hit::shape_geometry(el, world, paint);
  if (g && !usable_geometry(*g)) g.reset();
  return g;
}

}  // namespace

HitIndex::HitIndex(const Scene& scene) : scene_(scene) {}

HitIndex::~HitIndex() = default;

void HitIndex::invalidate() {
  built_ = false;
  dirty_ = true;
  pending_.clear();
}

// ---------------------------------------------------------------------------
// Full build
// ---------------------------------------------------------------------------

void HitIndex::build() const {
  ++builds_;
  entries_.clear();
  nodes_.clear();
  order_.clear();
  byNid_.clear();
  pending_.clear();
  pathPool_.clear();
  pathStart_.assign(1, 0);
  leafOf_.clear();
  parentOf_.clear();
  root_ = -1;
  built_ = true;
  dirty_ = false;

  // The root element: the first `svg` in document order, and the child
  // indexes that lead to it.
  const Node& top = scene_.root();
  const Node* rootEl = nullptr;
  std::vector<std::uint32_t> rootPath;
  {
    struct Frame {
      const Node* n;
      std::uint32_t next;
    };
    std::vector<Frame> stack{{&top, 0}};
    while (!stack.empty() && rootEl == nullptr) {
      Frame& f = stack.back();
      if (f.next >= f.n->children.size()) {
        stack.pop_back();
        continue;
      }
      const std::uint32_t i = f.next++;
      const Node& c = f.n->children[i];
      if (c.is_element() && c.tag == ElementKind::svg) {
        rootEl = &c;
        // Every frame's last taken child leads down; the current one is `i`.
        for (std::size_t k = 0; k + 1 < stack.size(); ++k) rootPath.push_back(stack[k].next - 1);
        rootPath.push_back(i);
      } else if (!c.children.empty()) {
        stack.push_back({&c, 0});
      }
    }
  }
  if (rootEl == nullptr) return;

  const hit::IdMap ids = hit::collect_ids(top);
  hit::UseBoundsWalk useWalk(ids);
  std::int32_t zCounter = 0;

  struct Frame {
    const Node* parent;
    std::uint32_t next;
    Mat3 matrix;
    bool hidden;
    bool locked;
    hit::Paint paint;
    std::uint64_t unit;
    bool top;
  };
  std::vector<std::uint32_t> path = rootPath;
  std::vector<Frame> stack;
  stack.push_back({rootEl, 0, accumulated_transform(top, rootEl->nid), hit::is_hidden(*rootEl), false,
                   hit::resolve_paint(hit::Paint{}, *rootEl), 0, true});
  // path holds the indexes down to stack.back().parent; each frame below the
  // first adds one index.
  const std::size_t basePath = path.size();

  auto addEntry = [&](const Node& el, std::uint64_t unit, std::int32_t z, PickGeometry geo) {
    HitEntry e;
    e.nid = el.nid;
    e.unit = unit;
    e.z = z;
    e.kind = static_cast<std::int32_t>(el.tag);
    e.geo = std::move(geo);
    entries_.push_back(std::move(e));
    pathPool_.insert(pathPool_.end(), path.begin(), path.end());
    pathStart_.push_back(static_cast<std::uint32_t>(pathPool_.size()));
  };

  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.parent->children.size()) {
      stack.pop_back();
      if (path.size() > basePath) path.pop_back();
      continue;
    }
    const std::uint32_t childIndex = f.next++;
    const Node& child = f.parent->children[childIndex];
    if (!child.is_element() || is_non_rendering(child)) continue;

    const Mat3 world = mat_mul(f.matrix, node_transform(child));
    const bool hidden = f.hidden || hit::is_hidden(child);
    const bool isGroup = child.tag == ElementKind::g;
    const bool locked =
        f.locked || ((f.top && isGroup) ? hit::is_layer_locked(child) : hit::is_locked(child));
    const hit::Paint paint = hit::resolve_paint(f.paint, child);
    std::uint64_t unit = f.unit;
    if (unit == 0 && !(f.top && isGroup) && child.tag != ElementKind::svg) unit = child.nid;

    path.push_back(childIndex);
    if (is_basic_shape(child.tag) || child.tag == ElementKind::image) {
      if (!hidden && !locked) {
        const std::int32_t z = zCounter++;
        if (auto geo = leaf_geometry(child, world, paint)) addEntry(child, unit, z, std::move(*geo));
      }
      path.pop_back();
      continue;
    }
    if (child.tag == ElementKind::use) {
      if (!hidden && !locked) {
        const Rect local = useWalk.top_use_bounds(child);
        if (!local.empty()) {
          const std::int32_t z = zCounter++;
          PickGeometry geo = hit::box_geometry(local, world);
          if (usable_geometry(geo)) addEntry(child, unit, z, std::move(geo));
        }
      }
      path.pop_back();
      continue;
    }
    // Hidden and locked pass down to every descendant, so nothing below can
    // become an entry: skip the subtree (it would take no z numbers either).
    if (hidden || locked || child.children.empty()) {
      path.pop_back();
      continue;
    }
    const bool childTop = child.tag == ElementKind::svg;
    stack.push_back({&child, 0, world, hidden, locked, paint, unit, childTop});
  }

  const std::uint32_t n = static_cast<std::uint32_t>(entries_.size());
  order_.resize(n);
  byNid_.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    order_[i] = i;
    byNid_[entries_[i].nid] = i;
  }
  leafOf_.assign(n, -1);
  if (n > 0) {
    nodes_.reserve(2 * (n / 2 + 1));
    root_ = buildTree(0, n, 0, -1);
  }
}

std::int32_t HitIndex::buildTree(std::uint32_t first, std::uint32_t count, int depth,
                                 std::int32_t parent) const {
  const std::int32_t self = static_cast<std::int32_t>(nodes_.size());
  nodes_.emplace_back();
  parentOf_.push_back(parent);

  Rect box;
  Rect centres;
  for (std::uint32_t i = first; i < first + count; ++i) {
    const Rect& b = entries_[order_[i]].geo.worldBox;
    box.add_rect(b);
    centres.add_xy((b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2);
  }
  nodes_[self].box = box;

  if (count < kLeafSize || depth > kMaxTreeDepth) {
    nodes_[self].first = first;
    nodes_[self].count = count;
    std::int32_t maxZ = std::numeric_limits<std::int32_t>::min();
    for (std::uint32_t i = first; i < first + count; ++i) maxZ = std::max(maxZ, entries_[order_[i]].z);
    nodes_[self].maxZ = maxZ;
    for (std::uint32_t i = first; i < first + count; ++i) leafOf_[order_[i]] = self;
    return self;
  }

  const double w = centres.empty() ? 0 : centres.xmax - centres.xmin;
  const double h = centres.empty() ? 0 : centres.ymax - centres.ymin;
  const bool xAxis = !(w < h);
  const std::uint32_t half = count / 2;
  auto begin = order_.begin() + first;
  std::nth_element(begin, begin + half, begin + count, [this, xAxis](std::uint32_t a, std::uint32_t b) {
    return split_key(entries_[a].geo.worldBox, xAxis) < split_key(entries_[b].geo.worldBox, xAxis);
  });

  const std::int32_t left = buildTree(first, half, depth + 1, self);
  const std::int32_t right = buildTree(first + half, count - half, depth + 1, self);
  nodes_[self].left = left;
  nodes_[self].right = right;
  nodes_[self].maxZ = std::max(nodes_[left].maxZ, nodes_[right].maxZ);
  Rect joined = nodes_[left].box;
  joined.add_rect(nodes_[right].box);
  nodes_[self].box = joined;
  return self;
}

// ---------------------------------------------------------------------------
// Change notification and in-place refresh
// ---------------------------------------------------------------------------

void HitIndex::onSceneChanged(const Change&, int, const TouchedIds& touched) {
  if (!built_) {
    dirty_ = true;
    return;
  }
  for (std::uint64_t id : touched) {
    if (byNid_.find(id) == byNid_.end()) {
      // An element without an entry (a group, a layer, the root, a new node):
      // structure or inherited state may have changed.
      invalidate();
      return;
    }
    pending_.insert(id);
  }
}

bool HitIndex::refreshEntry(std::uint32_t index) const {
  HitEntry& e = entries_[index];
  if (e.kind == static_cast<std::int32_t>(ElementKind::use)) return false;

  // Follow the recorded child indexes; an element found elsewhere than
  // recorded means the structure changed unseen, which a rebuild handles.
  const Node* node = &scene_.root();
  Mat3 world;
  hit::Paint paint;
  for (std::uint32_t k = pathStart_[index]; k < pathStart_[index + 1]; ++k) {
    const std::uint32_t ci = pathPool_[k];
    if (ci >= node->children.size()) return false;
    node = &node->children[ci];
    if (!node->is_element()) return false;
    if (hit::is_hidden(*node) || hit::is_locked(*node)) return false;
    world = mat_mul(world, node_transform(*node));
    paint = hit::resolve_paint(paint, *node);
  }
  if (node->nid != e.nid || static_cast<std::int32_t>(node->tag) != e.kind) return false;

  std::optional<PickGeometry> geo = leaf_geometry(*node, world, paint);
  if (!geo) return false;
  e.geo = std::move(*geo);
  return true;
}

void HitIndex::refitUpFrom(std::int32_t node) const {
  // Leaf: union of its entries; above it: union of the two children. The
  // result equals a refit of the whole tree, since nothing else changed.
  if (node < 0) return;
  HitNode& leaf = nodes_[node];
  Rect box;
  for (std::uint32_t i = leaf.first; i < leaf.first + leaf.count; ++i) box.add_rect(entries_[order_[i]].geo.worldBox);
  leaf.box = box;
  for (std::int32_t p = parentOf_[node]; p >= 0; p = parentOf_[p]) {
    HitNode& inner = nodes_[p];
    Rect joined = nodes_[inner.left].box;
    joined.add_rect(nodes_[inner.right].box);
    if (joined == inner.box) break;  // nothing above changes either
    inner.box = joined;
  }
}

void HitIndex::refresh() const {
  if (!built_ || dirty_) {
    build();
    return;
  }
  if (pending_.empty()) return;

  std::vector<std::uint32_t> refreshed;
  for (std::uint64_t id : pending_) {
    auto it = byNid_.find(id);
    if (it == byNid_.end() || !refreshEntry(it->second)) {
      dirty_ = true;
      break;
    }
    refreshed.push_back(it->second);
  }
  pending_.clear();
  if (dirty_) {
    build();
    return;
  }
  for (std::uint32_t index : refreshed) refitUpFrom(leafOf_[index]);
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

template <class Fn>
void HitIndex::forEachCandidate(Point p, Fn&& fn) const {
  if (root_ < 0) return;
  std::array<std::int32_t, kStackSize> stack;
  std::size_t top = 0;
  stack[top++] = root_;
  while (top > 0) {
    const HitNode& n = nodes_[stack[--top]];
    if (!contains(n.box, p)) continue;
    if (n.left < 0) {
      for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
        const std::uint32_t idx = order_[i];
        if (contains(entries_[idx].geo.worldBox, p)) fn(idx);
      }
      continue;
    }
    // Right first onto the stack so that the left child is taken first.
    stack[top++] = n.right;
    stack[top++] = n.left;
  }
}

PickResult HitIndex::report(const HitEntry& e, std::uint8_t level, std::int32_t kind) const {
  return PickResult{level == 1 ? e.unit : e.nid, e.nid, kind};
}

namespace {

// Shared by pick and pickByScan: the best hit among candidates, then the area
// fallback. The candidates (entries whose box holds the point) are tried from
// the top of the drawing order down and the first hit wins, so a crowded
// point costs one sort of the candidates and few exact tests instead of an
// exact test of every candidate.
template <class ForEach>
PickResult pick_among(const std::vector<HitEntry>& entries, Point p, const PickQuery& q, ForEach&& forEach) {
  thread_local std::vector<std::uint32_t> candidates;
  candidates.clear();
  forEach([&](std::uint32_t idx) { candidates.push_back(idx); });
  std::sort(candidates.begin(), candidates.end(),
            [&](std::uint32_t a, std::uint32_t b) { return entries[a].z > entries[b].z; });
  for (std::uint32_t idx : candidates) {
    const HitEntry& e = entries[idx];
    const int k = hit::hit_test_entry(e.geo, p, q.zoom, q.tolerance, q.strokes);
    if (k != hit_none) return PickResult{q.level == 1 ? e.unit : e.nid, e.nid, k};
  }
  if (q.area) {
    for (std::uint32_t idx : candidates) {
      const HitEntry& e = entries[idx];
      if (hit::area_hit(e.geo, p)) return PickResult{q.level == 1 ? e.unit : e.nid, e.nid, hit_area};
    }
  }
  return PickResult{};
}

}  // namespace

PickResult HitIndex::pick(Point p, const PickQuery& q) const {
  refresh();
  if (root_ < 0) return PickResult{};
  // Best first: the tree nodes holding the point are opened in the order of
  // the highest drawing order below them, and the search stops once no
  // unopened node can hold anything above the best hit. Where many objects
  // overlap (large shapes under every point) the topmost hit is found after
  // a few nodes instead of testing every object under the point.
  struct Open {
    std::int32_t maxZ;
    std::int32_t node;
    bool operator<(const Open& o) const { return maxZ < o.maxZ; }
  };
  thread_local std::vector<Open> heap;
  auto search = [&](auto&& test) -> PickResult {
    heap.clear();
    std::int64_t best = -1;
    std::int32_t bestZ = std::numeric_limits<std::int32_t>::min();
    std::int32_t bestKind = hit_none;
    if (contains(nodes_[root_].box, p)) heap.push_back({nodes_[root_].maxZ, root_});
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end());
      const Open open = heap.back();
      heap.pop_back();
      if (best >= 0 && open.maxZ <= bestZ) break;
      const HitNode& n = nodes_[open.node];
      if (n.left < 0) {
        for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
          const std::uint32_t idx = order_[i];
          const HitEntry& e = entries_[idx];
          if ((best >= 0 && e.z <= bestZ) || !contains(e.geo.worldBox, p)) continue;
          if (const int k = test(e); k != hit_none) {
            best = idx;
            bestZ = e.z;
            bestKind = k;
          }
        }
        continue;
      }
      for (std::int32_t child : {n.left, n.right}) {
        if (!contains(nodes_[child].box, p)) continue;
        heap.push_back({nodes_[child].maxZ, child});
        std::push_heap(heap.begin(), heap.end());
      }
    }
    if (best < 0) return PickResult{};
    const HitEntry& w = entries_[static_cast<std::size_t>(best)];
    return PickResult{q.level == 1 ? w.unit : w.nid, w.nid, bestKind};
  };
  PickResult r = search(
      [&](const HitEntry& e) { return hit::hit_test_entry(e.geo, p, q.zoom, q.tolerance, q.strokes); });
  if (r.kind == hit_none && q.area)
    r = search([&](const HitEntry& e) { return hit::area_hit(e.geo, p) ? hit_area : hit_none; });
  return r;
}

PickResult HitIndex::pickByScan(Point p, const PickQuery& q) const {
  refresh();
  return pick_among(entries_, p, q, [this, p](auto&& fn) {
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
      if (contains(entries_[i].geo.worldBox, p)) fn(i);
    }
  });
}

std::vector<PickResult> HitIndex::hitsAt(Point p, const PickQuery& q) const {
  refresh();
  struct Hit {
    std::uint32_t idx;
    std::int32_t kind;
  };
  std::vector<Hit> hits;
  forEachCandidate(p, [&](std::uint32_t idx) {
    const int k = hit::hit_test_entry(entries_[idx].geo, p, q.zoom, q.tolerance, q.strokes);
    if (k != hit_none) hits.push_back({idx, k});
  });
  std::sort(hits.begin(), hits.end(),
            [this](const Hit& a, const Hit& b) { return entries_[a.idx].z > entries_[b.idx].z; });
  std::vector<PickResult> out;
  std::unordered_map<std::uint64_t, bool> seen;
  for (const Hit& h : hits) {
    const PickResult r = report(entries_[h.idx], q.level, h.kind);
    if (!seen.emplace(r.id, true).second) continue;
    out.push_back(r);
  }
  return out;
}

std::vector<std::uint64_t> HitIndex::queryRect(const Rect& r, int mode, std::uint8_t level) const {
  refresh();
  std::vector<std::uint64_t> out;
  // An empty rectangle selects nothing (it would otherwise match boxes that
  // straddle its inverted edges).
  if (root_ < 0 || r.empty()) return out;
  std::vector<std::uint32_t> taken;
  std::array<std::int32_t, kStackSize> stack;
  std::size_t top = 0;
  stack[top++] = root_;
  while (top > 0) {
    const HitNode& n = nodes_[stack[--top]];
    if (n.box.empty() || !overlaps(n.box, r)) continue;
    if (n.left < 0) {
      for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
        const std::uint32_t idx = order_[i];
        const Rect& b = entries_[idx].geo.worldBox;
        if (b.empty()) continue;
        if (mode == hit_rect_containing ? within(b, r) : overlaps(b, r)) taken.push_back(idx);
      }
      continue;
    }
    stack[top++] = n.right;
    stack[top++] = n.left;
  }
  std::sort(taken.begin(), taken.end(),
            [this](std::uint32_t a, std::uint32_t b) { return entries_[a].z < entries_[b].z; });
  std::unordered_map<std::uint64_t, bool> seen;
  for (std::uint32_t idx : taken) {
    const HitEntry& e = entries_[idx];
    const std::uint64_t id = level == 1 ? e.unit : e.nid;
    if (seen.emplace(id, true).second) out.push_back(id);
  }
  return out;
}

}  // namespace svgscene
