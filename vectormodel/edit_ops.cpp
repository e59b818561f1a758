// Nudge, delete and duplicate of the master model. Each builds its own
// transaction: objects move by rewriting their geometry (a `transform` only
// for what cannot be rewritten), area texts travel with their frames, and
// duplicate leaves fresh copies in place while the originals move, so that
// whatever refers to an original by id follows it.
#include "vectormodel/edit_ops.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"  // format_number_g
#include "scene/path/move_geometry.h"
#include "scene/path/paint_servers.h"
#include "util/string_ext.h"
#include "vectormodel/clone.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"

namespace vectormodel {

using svgscene::Node;
using svgscene::Scene;

namespace {

// Moves a node the move command could not rewrite by putting
// translate(x,y) in front of its `transform`. With `convert` the world
// offset is first taken into the parent's coordinates (unless the parent's
// matrix is singular); otherwise it is used as given.
void translate_by_transform(Scene& scene, svgscene::Transaction& tx, std::uint64_t nid, double ox, double oy,
                            bool convert) {
  const Node* node = scene.findNode(nid);
  const std::string old = node != nullptr ? svgscene::get_attr(*node, "transform").str() : std::string();
  double lx = ox;
  double ly = oy;
  if (convert) {
    svgscene::Mat3 a;
    if (const Node* parent = scene.findParent(nid)) a = svgscene::accumulated_transform(scene.root(), parent->nid);
    const double det = a.a * a.d - a.c * a.b;
    if (std::fabs(det) > 1e-12) {
      lx = (a.d * ox - a.c * oy) / det;
      ly = (a.a * oy - a.b * ox) / det;
    }
  }
  std::string value = "translate(" + svgscene::format_number_g(lx) + "," + svgscene::format_number_g(ly) + ")";
  if (!old.empty()) value += " " + old;
  tx.setAttr(nid, "transform", std::string_view(value));
}

// Moves every node of the list by the world offset; the move command's
// rewritten elements then take their user-space paint servers along.
void move_nodes(Scene& scene, svgscene::Transaction& tx, const NodeIds& nids, double ox, double oy, bool convert) {
  NodeIds moved;
  for (std::uint64_t nid : nids) {
    const svgscene::RewriteResult r = svgscene::translate_node(scene.root(), tx, nid, ox, oy);
    moved.insert(moved.end(), r.rewritten.begin(), r.rewritten.end());
    if (r.rewritten.empty() && !r.fallback.empty()) translate_by_transform(scene, tx, nid, ox, oy, convert);
  }
  svgscene::translate_paint_servers(scene.root(), tx, moved, ox, oy);
}


}  // namespace

void norv_append_area_partners(const Scene& scene, NodeIds& nids) {
  std::unordered_set<std::uint64_t> seen(nids.begin(), nids.end());
  const std::size_t count = nids.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Node* node = svgscene::find_node(scene.root(), nids[i]);
    if (node == nullptr) continue;
    const Node* partner = norvAreaPartnerOf(scene, *node);
    if (partner == nullptr || partner->nid == 0 || seen.count(partner->nid) != 0) continue;
    nids.push_back(partner->nid);
    seen.insert(partner->nid);
  }
}

bool NorvSkiaModel::masterNudgeSelection(const Keys& keys, double dx, double dy) {
  if (_st->doc.master == nullptr || (dx == 0 && dy == 0)) return false;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  return norv_keyed_edit(*this, keys, [&](Scene& scene, const NodeIds& nids) {
    NodeIds work = nids;
    norv_append_area_partners(scene, work);
    svgscene::Transaction tx(scene, "position");
    move_nodes(scene, tx, work, dx, dy, true);
    tx.setSelection(nids);
    return norv_commit_if_changed(tx);
  });
}

bool NorvSkiaModel::masterDeleteSelection(const Keys& keys) {
  return norv_keyed_edit(*this, keys, [&](Scene& scene, const NodeIds& nids) {
    const NodeIds list = norv_with_area_partners(scene, nids);
    svgscene::Transaction tx(scene, "Delete Elements");
    // A node already removed with an ancestor earlier in the list is not
    // found again and changes nothing.
    tx.removeNodes(list);
    tx.setSelection({});
    return norv_commit_if_changed(tx);
  });
}

Keys NorvSkiaModel::masterDuplicateSelection(const Keys& keys) { return masterDuplicateSelection(keys, 20, 20); }

Keys NorvSkiaModel::masterDuplicateSelection(const Keys& keys, double offsetX, double offsetY) {
  return no_throw(Keys{}, [&]() -> Keys {
    if (_st->doc.master == nullptr || !std::isfinite(offsetX) || !std::isfinite(offsetY)) return {};
    if (norv_nids_from_keys(*_st->doc.master, keys).empty()) return {};
    Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return {};

    svgscene::IdAllocator ids(*scene);
    svgscene::Transaction tx(*scene, "Clone Elements");
    const NodeIds list = norv_with_area_partners(*scene, nids);

    // Every copy is made before any is changed or inserted, so the id map
    // knows all copies when links between them are re-pointed.
    CloneIdMap map;
    std::vector<std::pair<std::uint64_t, Node>> copies;
    for (std::uint64_t nid : list) {
      const Node* node = scene->findNode(nid);
      if (node == nullptr) continue;
      const Node* parent = scene->findParent(nid);
      if (parent == nullptr) continue;
      Node copy = norv_clone_reid(*node, ids, &map);
      norv_strip_nid_attrs(copy);
      copies.emplace_back(parent->nid, std::move(copy));
    }
    for (auto& [parent, copy] : copies) {
      norv_remap_area_links(copy, map);
      norv_clone_external_clip_defs(tx, scene->root(), ids, copy, map);
      const Node* p = scene->findNode(parent);
      if (p == nullptr) continue;
      tx.insertNode(parent, p->children.size(), std::move(copy));
    }

    // The originals move; the copies hold their old places.
    move_nodes(*scene, tx, list, offsetX, offsetY, false);
    tx.setSelection(nids);
    if (!norv_commit_if_changed(tx)) return {};

    masterSeedUnmarkedNids();
    Keys out;
    for (std::uint64_t nid : nids) {
      const Node* node = scene->findNode(nid);
      if (node == nullptr) continue;
      const auto& key = svgscene::get_attr(*node, kNidAttr);
      if (key.empty()) continue;
      out.push_back(kb::is_valid_utf8(key) ? key.str() : std::string());
    }
    return out;
  });
}

}  // namespace vectormodel
