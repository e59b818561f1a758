// Committed transforms of the master model: a transform kind applied to the
// objects or to duplicates of them (a scale rewrites geometry where it can),
// moves, and Transform Each (every object about its own centre, optionally
// by random amounts). Each is one undo step and answers the keys of the
// objects left selected.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/core/vocabulary.h"
#include "scene/paint/color_value.h"
#include "scene/path/move_geometry.h"
#include "scene/path/paint_servers.h"
#include "scene/path/resize_geometry.h"
#include "vectormodel/clone.h"
#include "vectormodel/model_helpers.h"
#include "util/caught_failure.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/transform_ops.h"

namespace vectormodel {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

// ---------------------------------------------------------------------------
// Duplication in place
// ---------------------------------------------------------------------------

ParentLookup norv_parent_lookup() {
  // The first node in pre-order (children of any kind) that has a child with
  // the id. An explicit stack instead of recursion: foreign files may nest
  // groups deeper than the call stack allows.
  return [](const Node& start, std::uint64_t nid) -> const Node* {
    std::vector<const Node*> stack{&start};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      for (const Node& c : n->children)
        if (c.nid == nid) return n;
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
        if (!it->children.empty()) stack.push_back(&*it);
    }
    return nullptr;
  };
}

Duplication norv_duplicate_in_place(svgscene::Scene& scene, svgscene::Transaction& tx, svgscene::IdAllocator& ids,
                                    const NodeIds& nids) {
  struct Record {
    std::uint64_t parent;
    Node copy;
    bool given;
  };
  const ParentLookup parent_of = norv_parent_lookup();
  const std::unordered_set<std::uint64_t> given(nids.begin(), nids.end());
  CloneIdMap map;
  std::vector<Record> records;
  // Every copy is made before any is changed, so the id map is complete when
  // the links are re-pointed.
  for (const std::uint64_t nid : norv_with_area_partners(scene, nids)) {
    const Node* n = svgscene::find_node(scene.root(), nid);
    if (n == nullptr) continue;
    const Node* parent = parent_of(scene.root(), nid);
    if (parent == nullptr) continue;
    Node copy = norv_clone_reid(*n, ids, &map);
    norv_strip_nid_attrs(copy);
    records.push_back({parent->nid, std::move(copy), given.count(nid) != 0});
  }
  Duplication out;
  for (Record& r : records) {
    norv_remap_area_links(r.copy, map);
    norv_clone_external_clip_defs(tx, scene.root(), ids, r.copy, map);
    const std::uint64_t id = tx.insertNode(r.parent, svgscene::append_index, std::move(r.copy));
    if (id == 0) continue;  // the parent went away
    out.copies.push_back(id);
    if (r.given) out.selection.push_back(id);
  }
  if (out.selection.empty()) out.selection = out.copies;
  return out;
}

namespace {

// Whether the scene command left the target itself to a transform.
bool reported_unrewritable(const svgscene::RewriteResult& r, std::uint64_t nid) {
  return r.rewritten.empty() && std::find(r.fallback.begin(), r.fallback.end(), nid) != r.fallback.end();
}

// "text old", or the text alone.
void put_in_front(svgscene::Scene& scene, svgscene::Transaction& tx, std::uint64_t nid, const std::string& text) {
  norvPrependTransform(scene, tx, NodeIds{nid}, text);
}

// Ends a commit-style edit: the selection, one undo step (or none when
// nothing changed), keys for the new elements, and the selection's keys.
Keys finish_edit(NorvSkiaModel& model, svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& selection) {
  tx.setSelection(selection);
  if (tx.pending().empty()) {
    tx.rollback();
    return {};
  }
  tx.commit();
  model.masterSeedUnmarkedNids();
  return norv_existing_keys(scene, selection);
}

// A uniform number in [0, 1) from two successive 32-bit outputs. The sum is
// rounded to 53 bits and can reach 2^64, which would make it 1: that case
// takes the largest double below 1.
double uniform01(std::mt19937& gen) {
  const double g1 = static_cast<double>(gen());
  const double g2 = static_cast<double>(gen());
  const double u = (g1 + g2 * 4294967296.0) * 0x1p-64;
  return u < 1.0 ? u : std::nextafter(1.0, 0.0);
}

std::uint32_t device_seed() {
  try {
    std::random_device device("/dev/urandom");
    return static_cast<std::uint32_t>(device());
  } catch (...) {
    kb::log_caught_failure("opening /dev/urandom for a random seed", klog_level::warning);
    std::random_device device;
    return static_cast<std::uint32_t>(device());
  }
}

}  // namespace

namespace {

// The objects an edit acts on. With `copy`: copies made in place (all of
// them as targets, those of the given objects as the selection); false, and
// the transaction rolled back, when nothing could be copied. Otherwise the
// given objects themselves.
bool copy_or_originals(svgscene::Scene& scene, svgscene::Transaction& tx, svgscene::IdAllocator& ids,
                       const NodeIds& nids, bool copy, NodeIds& targets, NodeIds& selection) {
  if (!copy) {
    targets = nids;
    selection = nids;
    return true;
  }
  Duplication dup = norv_duplicate_in_place(scene, tx, ids, nids);
  if (dup.copies.empty()) {
    tx.rollback();
    return false;
  }
  targets = std::move(dup.copies);
  selection = std::move(dup.selection);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Transform commit
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterTransformCommit(const Keys& keys, const std::optional<std::string>& kind, double sx,
                                          double sy, double angle, const std::optional<std::string>& axis,
                                          std::int64_t anchor, double pivotX, double pivotY, bool hasPivot, bool copy,
                                          const std::optional<std::string>& label) {
  if (!kind || _st->doc.master == nullptr) return {};
  return no_throw(Keys{}, [&]() -> Keys {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return {};
    double x = pivotX;
    double y = pivotY;
    // Codes are compared as unsigned, so a negative one takes the pivot too.
    const bool use_pivot = hasPivot && static_cast<std::uint64_t>(anchor) > 8;
    if (!use_pivot && !norvAnchorPoint(*scene, nids, anchor, x, y)) return {};

    svgscene::IdAllocator ids(*scene);
    svgscene::Transaction tx(*scene, label.value_or("Transform"));
    NodeIds targets;
    NodeIds selection;
    if (!copy_or_originals(*scene, tx, ids, nids, copy, targets, selection)) return {};
    if (!copy) norvAddAreaPartners(*scene, targets);

    if (*kind == "scale") {
      const std::string matrix = norvTransformMatrixText("scale", "", sx, sy, 0, x, y);
      const double fx = sx / 100;
      const double fy = sy / 100;
      NodeIds rewritten;
      for (const std::uint64_t nid : targets) {
        if (svgscene::find_node(scene->root(), nid) == nullptr) continue;
        const svgscene::RewriteResult r = svgscene::scale_node(scene->root(), tx, nid, fx, fy, x, y);
        if (!r.rewritten.empty())
          rewritten.insert(rewritten.end(), r.rewritten.begin(), r.rewritten.end());
        else if (reported_unrewritable(r, nid) && !matrix.empty())
          put_in_front(*scene, tx, nid, matrix);
      }
      if (!rewritten.empty() && svgscene::scale_strokes_enabled())
        svgscene::scale_stroke_widths(scene->root(), tx, rewritten, std::sqrt(std::fabs(fx * fy)));
      if (!rewritten.empty() && svgscene::transform_pattern_tiles_enabled()) {
        const Mat3 m = norv_mat_mul(norv_mat_mul(norv_translation(x, y), norv_scaling(fx, fy)),
                                    norv_translation(-x, -y));
        svgscene::transform_user_space_patterns(scene->root(), tx, rewritten, m);
      }
    } else {
      const std::string matrix = norvTransformMatrixText(*kind, axis.value_or(""), sx, sy, angle, x, y);
      if (matrix.empty()) {
        // Nothing to apply: a copy still makes plain duplicates.
        if (!copy) {
          tx.rollback();
          return {};
        }
      } else {
        for (const std::uint64_t nid : targets)
          if (svgscene::find_node(scene->root(), nid) != nullptr) put_in_front(*scene, tx, nid, matrix);
      }
    }
    return finish_edit(*this, *scene, tx, selection);
  });
}

Keys NorvSkiaModel::masterTransformCommit(const Keys& keys, const std::optional<std::string>& kind, double sx,
                                          double sy, double angle, const std::optional<std::string>& axis,
                                          std::int64_t anchor, bool copy, const std::optional<std::string>& label) {
  return masterTransformCommit(keys, kind, sx, sy, angle, axis, anchor, 0, 0, false, copy, label);
}

void NorvSkiaModel::masterSetScaleStrokes(bool on) { svgscene::set_scale_strokes(on); }
bool NorvSkiaModel::masterGetScaleStrokes() const { return svgscene::scale_strokes_enabled(); }
void NorvSkiaModel::masterSetTransformPatternTiles(bool on) { svgscene::set_transform_pattern_tiles(on); }
bool NorvSkiaModel::masterGetTransformPatternTiles() const { return svgscene::transform_pattern_tiles_enabled(); }

// ---------------------------------------------------------------------------
// Move
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterMoveSelection(const Keys& keys, double dx, double dy, bool copy,
                                        const std::optional<std::string>& label) {
  return no_throw(Keys{}, [&]() -> Keys {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    if (!copy && dx == 0 && dy == 0) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return {};
    svgscene::IdAllocator ids(*scene);
    svgscene::Transaction tx(*scene, label.value_or("Move"));
    NodeIds targets;
    NodeIds selection;
    if (!copy_or_originals(*scene, tx, ids, nids, copy, targets, selection)) return {};
    norvAddAreaPartners(*scene, targets);
    const std::string translate =
        "translate(" + svgscene::format_number_g(dx) + "," + svgscene::format_number_g(dy) + ")";
    NodeIds moved;
    for (const std::uint64_t nid : targets) {
      if (svgscene::find_node(scene->root(), nid) == nullptr) continue;
      const svgscene::RewriteResult r = svgscene::translate_node(scene->root(), tx, nid, dx, dy);
      moved.insert(moved.end(), r.rewritten.begin(), r.rewritten.end());
      if (reported_unrewritable(r, nid)) put_in_front(*scene, tx, nid, translate);
    }
    // User-space gradients and patterns follow what was rewritten.
    svgscene::translate_paint_servers(scene->root(), tx, moved, dx, dy);
    return finish_edit(*this, *scene, tx, selection);
  });
}

// ---------------------------------------------------------------------------
// Transform Each
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterTransformEach(const Keys& keys, double scaleH, double scaleV, double moveH, double moveV,
                                        double angle, bool random, bool copy, std::optional<std::uint32_t> seed) {
  return no_throw(Keys{}, [&]() -> Keys {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const double sx = scaleH / 100;
    const double sy = scaleV / 100;
    // The copy flag alone is not a transform.
    if (sx == 1 && sy == 1 && angle == 0 && moveH == 0 && moveV == 0 && !random) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return {};
    svgscene::IdAllocator ids(*scene);
    svgscene::Transaction tx(*scene, "Transform Each");
    NodeIds objects;
    NodeIds copies;
    if (!copy_or_originals(*scene, tx, ids, nids, copy, copies, objects)) return {};
    std::mt19937 gen(seed ? *seed : device_seed());
    bool counted = false;
    for (const std::uint64_t nid : objects) {
      const Node* n = svgscene::find_node(scene->root(), nid);
      if (n == nullptr) continue;
      const Rect box = norvWorldInkBox(*scene, *n);
      const double w = box.xmax - box.xmin;
      const double h = box.ymax - box.ymin;
      if (box.empty() || (w == 0 && h == 0)) continue;  // draws nothing from the generator
      double dx = moveH;
      double dy = moveV;
      double a = angle;
      double fx = sx;
      double fy = sy;
      if (random) {
        const double u1 = uniform01(gen);
        const double u2 = uniform01(gen);
        const double u3 = uniform01(gen);
        const double u4 = uniform01(gen);
        const double u5 = uniform01(gen);
        dx = moveH * (2 * u1 - 1);
        dy = moveV * (2 * u2 - 1);
        a = angle * (2 * u3 - 1);
        fx = 1 + (sx - 1) * u4;
        fy = 1 + (sy - 1) * u5;
      }
      const double cx = box.xmin + w / 2;
      const double cy = box.ymin + h / 2;
      // Scale, then rotate, both about the centre, then move.
      Mat3 m = norv_mat_mul(norv_translation(dx, dy), norv_translation(cx, cy));
      m = norv_mat_mul(m, norv_rotation(-a));
      m = norv_mat_mul(m, norv_scaling(fx, fy));
      m = norv_mat_mul(m, norv_translation(-cx, -cy));
      if (svgscene::is_identity(m)) continue;
      const std::string text = norv_matrix_text(m);
      const Node* partner = norvAreaPartnerOf(*scene, *n);
      const std::uint64_t partner_nid = partner != nullptr ? partner->nid : 0;
      put_in_front(*scene, tx, nid, text);
      if (partner_nid != 0) put_in_front(*scene, tx, partner_nid, text);
      counted = true;
    }
    if (!counted) {
      tx.rollback();
      return {};
    }
    return finish_edit(*this, *scene, tx, objects);
  });
}

}  // namespace vectormodel
