/*
 * Moves nodes to a new parent and rewrites their `transform` so that they stay where they were
 * drawn. Each move compares the map of the old ancestors with that of the new ones, and computes a
 * new own matrix only where they differ. Matrices are worked out before the tree changes, since
 * they depend on the old position, and written after the move. The single move goes through the
 * variant with explicit maps; the batch move repeats the same steps for a list, with one shared
 * destination map.
 */
#include "scene/structure/keep_appearance.h"

#include <cmath>
#include <unordered_set>

#include "scene/path/number_format.h"

namespace svgscene {

namespace {

// Removes rounding noise only: 2.0000000000001 becomes 2, while 1.9999 stays as it is.
double snap_whole(double v) {
  const double r = std::round(v);
  return std::fabs(v - r) < 1e-12 ? r : v;
}

}  // namespace


Mat3 ancestors_transform(const Scene& scene, std::uint64_t nid) {
  std::vector<const Node*> chain;
  Mat3 m;
  if (!find_path_to(scene.root(), nid, chain)) return m;
  chain.pop_back();  // the node itself
  // The chain runs from the root down, so the outermost transform ends up leftmost and is applied
  // last to a point.
  for (const Node* n : chain) m = mat_mul(m, node_transform(*n));
  return m;
}

// For example, with `from` a shift by 10 in x, `to` a scale by 2 and `own` the identity, the
// result is a scale by 0.5 with a shift of 5. Under `to` that gives back scale 1 and shift 10.
// Equal maps return `own` untouched, without even the snapping.
std::optional<Mat3> reparented_matrix(const Mat3& from, const Mat3& to, const Mat3& own) {
  if (from == to) return own;
  const std::optional<Mat3> inv = invert_matrix(to);
  if (!inv) return std::nullopt;
  Mat3 r = mat_mul(mat_mul(*inv, from), own);
  r.a = snap_whole(r.a);
  r.b = snap_whole(r.b);
  r.c = snap_whole(r.c);
  r.d = snap_whole(r.d);
  r.e = snap_whole(r.e);
  r.f = snap_whole(r.f);
  return r;
}

bool move_between_spaces(Transaction& tx, Scene& scene, std::uint64_t nid, std::uint64_t new_parent,
                         std::uint64_t index, const Mat3& from, const Mat3& to) {
  const Node* node = scene.findNode(nid);
  if (node == nullptr || scene.findNode(new_parent) == nullptr) return false;
  // A node cannot go inside itself; moveNode would leave it in place.
  if (find_node(*node, new_parent) != nullptr) return false;
  bool kept = true;
  std::optional<Mat3> own;
  if (node->is_element() && !(from == to)) {
    const Mat3 current = node_transform(*node);
    // A result equal to the current matrix is dropped again, so the attribute keeps its spelling
    // and no needless change is recorded.
    own = reparented_matrix(from, to, current);
    if (!own) kept = false;
    else if (*own == current) own.reset();
  }
  tx.moveNode(nid, new_parent, index);
  if (own) {
    if (is_identity(*own))
      tx.setAttr(nid, "transform", std::nullopt);
    else
      tx.setAttr(nid, "transform", matrix_text(*own));
  }
  return kept;
}

bool move_all_keeping_appearance(Transaction& tx, Scene& scene, const std::vector<std::uint64_t>& nids,
                                 std::uint64_t new_parent, std::uint64_t index) {
  if (scene.findNode(new_parent) == nullptr) return false;
  // Measured once for the whole batch: no node that holds the destination is moved, so this map
  // stays valid throughout.
  const Mat3 to = accumulated_transform(scene.root(), new_parent);
  // The destination and its ancestors cannot move into it.
  std::vector<const Node*> chain;
  scene.pathTo(new_parent, chain);
  std::unordered_set<std::uint64_t> holders;
  for (const Node* n : chain) holders.insert(n->nid);
  holders.insert(new_parent);

  bool kept = true;
  std::vector<std::uint64_t> moving;
  std::vector<std::optional<Mat3>> owns;
  for (const std::uint64_t nid : nids) {
    const Node* node = scene.findNode(nid);
    if (node == nullptr || holders.count(nid) != 0) continue;
    std::optional<Mat3> own;
    // Taken from the tree before anything moves. If the list names both a group and a node inside
    // it, the inner node's map still includes the group's transform, which it loses when it
    // becomes the group's sibling.
    const Mat3 from = ancestors_transform(scene, nid);
    if (node->is_element() && !(from == to)) {
      const Mat3 current = node_transform(*node);
      own = reparented_matrix(from, to, current);
      if (!own) kept = false;
      else if (*own == current) own.reset();
    }
    moving.push_back(nid);
    owns.push_back(std::move(own));
  }
  tx.moveNodes(moving, new_parent, index);
  // `moving` and `owns` run in parallel, with an empty entry where no rewrite is needed.
  for (std::size_t i = 0; i < moving.size(); ++i) {
    if (!owns[i]) continue;
    if (is_identity(*owns[i]))
      tx.setAttr(moving[i], "transform", std::nullopt);
    else
      tx.setAttr(moving[i], "transform", matrix_text(*owns[i]));
  }
  return kept;
}

bool move_keeping_appearance(Transaction& tx, Scene& scene, std::uint64_t nid, std::uint64_t new_parent,
                             std::uint64_t index) {
  // Checked here because a missing node would otherwise yield an identity map that looks like a
  // real one.
  if (scene.findNode(nid) == nullptr || scene.findNode(new_parent) == nullptr) return false;
  const Mat3 from = ancestors_transform(scene, nid);
  const Mat3 to = accumulated_transform(scene.root(), new_parent);
  return move_between_spaces(tx, scene, nid, new_parent, index, from, to);
}

}  // namespace svgscene
