/*
 * Draws eight trim lines around a box into one marked group, and later finds, replaces or removes
 * that group. The marker attribute is the link between these steps: creation writes it, and the
 * lookups, the selection filter and the release recognise a set by it, so no state is kept outside
 * the document. Edits run in a transaction, and node ids rather than pointers are carried across
 * them, because a removal or insertion can shift nodes within their parent's child list.
 */
#include "scene/structure/crop_marks.h"

#include <cmath>
#include <string>

#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/path/number_format.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

namespace {

// Written by make_crop_marks and tested by is_crop_marks_group; if the name changes, sets in saved
// documents are no longer recognised.
constexpr std::string_view kCropMarksAttr = "data-norv-crop-marks";
constexpr double kGap = 3;      // distance of a mark from the box's edge line
constexpr double kLength = 18;  // length of a mark

struct Mark {
  double x1, y1, x2, y2;
};

// Top-left, top-right, bottom-left, bottom-right; horizontal before vertical.
// Outer ends are computed from the inner ends.
std::vector<Mark> marks_of(const Rect& box) {
  // For a box from 0,0 to 100,50 the top-left pair runs from x -21 to -3 at y 0 and from y -21 to
  // -3 at x 0; the bottom-right pair runs from x 103 to 121 at y 50 and from y 53 to 71 at x 100.
  const double l = box.xmin, t = box.ymin, r = box.xmax, b = box.ymax;
  return {
      {(l - kGap) - kLength, t, l - kGap, t}, {l, (t - kGap) - kLength, l, t - kGap},
      {r + kGap, t, (r + kGap) + kLength, t}, {r, (t - kGap) - kLength, r, t - kGap},
      {(l - kGap) - kLength, b, l - kGap, b}, {l, b + kGap, l, (b + kGap) + kLength},
      {r + kGap, b, (r + kGap) + kLength, b}, {r, b + kGap, r, (b + kGap) + kLength},
  };
}

// The top-most layer (a titled `g` child of the root that is neither the
// guides layer nor a set of marks), else the root itself.
const Node* receiving_element(const Node& svg_root) {
  const Node* choice = &svg_root;
  for (const Node& c : svg_root.children) {
    if (!c.is_element() || local_name(c.name) != "g") continue;
    if (get_attr(c, "id") == "norv_guides_layer" || !get_attr(c, "data-norv-guides-layer").empty()) continue;
    if (is_crop_marks_group(c)) continue;
    if (layer_title(c) == nullptr) continue;
    // No early exit: later siblings paint over earlier ones, so the last match is the top-most.
    choice = &c;
  }
  return choice;
}

std::string draw_id(const IdGenerator& next_id) { return next_id ? next_id() : std::string(); }

}  // namespace

bool is_crop_marks_group(const Node& node) {
  return node.is_element() && local_name(node.name) == "g" && !get_attr(node, kCropMarksAttr).empty();
}

const Node* find_crop_marks_group(const Node& root) {
  const Node* found = nullptr;
  search_preorder(root, [&](const Node& n, const Node*) {
    if (is_crop_marks_group(n)) {
      found = &n;
      return Visit::stop;
    }
    return Visit::descend;
  });
  return found;
}

std::uint64_t crop_marks_group_nid(const Scene& scene) {
  const Node* g = find_crop_marks_group(scene.root());
  return g == nullptr ? 0 : g->nid;
}

bool in_crop_marks(const Node& root, std::uint64_t nid) {
  if (root.nid == nid) return is_crop_marks_group(root);
  std::vector<const Node*> chain;
  // An id not found under `root` counts as outside, so exclude_crop_marks keeps it.
  if (!find_path_to(root, nid, chain)) return false;
  if (is_crop_marks_group(root)) return true;
  for (const Node* n : chain)
    if (is_crop_marks_group(*n)) return true;
  return false;
}

std::vector<std::uint64_t> exclude_crop_marks(const Node& root, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t nid : nids)
    if (!in_crop_marks(root, nid)) out.push_back(nid);
  return out;
}

CropMarksResult make_crop_marks(Scene& scene, const Rect& box, const IdGenerator& next_id) {
  const CropMarksResult failed;
  // The finite test must be explicit: comparisons with NaN are false and would let it through. A
  // box of zero width or height passes.
  if (!std::isfinite(box.xmin) || !std::isfinite(box.ymin) || !std::isfinite(box.xmax) ||
      !std::isfinite(box.ymax) || box.xmin > box.xmax || box.ymin > box.ymax)
    return failed;
  const Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return failed;
  const std::uint64_t target = receiving_element(*svg)->nid;
  const Node* existing = find_crop_marks_group(scene.root());
  const std::uint64_t existing_nid = existing == nullptr ? 0 : existing->nid;

  CropMarksResult result;
  Transaction tx(scene, "Make Crop Marks");
  if (existing_nid != 0) {
    tx.removeNode(existing_nid);
    result.replaced = true;
  }
  const Node* parent = scene.findNode(target);
  if (parent == nullptr) {
    tx.rollback();
    return failed;
  }
  // Counted after the old set is gone, since that set may have been a child of this very parent:
  // with five children before the removal, the new group goes in at 4, not 5.
  const std::size_t at = parent->children.size();
  AttrPairs group_attrs;
  if (std::string id = draw_id(next_id); !id.empty()) group_attrs.emplace_back("id", std::move(id));
  group_attrs.emplace_back(std::string(kCropMarksAttr), "1");
  const std::uint64_t group = tx.insertNode(target, at, new_element("g", group_attrs));
  // Rolling back also restores the old set removed above. `failed` is returned instead of
  // `result`, which may already say `replaced`.
  if (group == 0) {
    tx.rollback();
    return failed;
  }
  result.nids.push_back(group);
  for (const Mark& m : marks_of(box)) {
    AttrPairs attrs = {{"x1", format_number(m.x1)}, {"y1", format_number(m.y1)}, {"x2", format_number(m.x2)},
                       {"y2", format_number(m.y2)}, {"fill", "none"},           {"stroke", "#000000"},
                       {"stroke-width", format_number(0.3)}};
    if (std::string id = draw_id(next_id); !id.empty()) attrs.emplace_back("id", std::move(id));
    const std::uint64_t line = tx.insertNode(group, append_index, new_empty_element("line", attrs));
    if (line == 0) {
      tx.rollback();
      return failed;
    }
    result.nids.push_back(line);
  }
  tx.commit();
  result.ok = true;
  result.group_nid = group;
  // Must match the number of entries marks_of returns.
  result.marks = 8;
  return result;
}

bool release_crop_marks(Scene& scene) {
  const Node* g = find_crop_marks_group(scene.root());
  if (g == nullptr || g->nid == 0) return false;
  // Copied before the transaction, because `g` points into the tree that is about to change.
  const std::uint64_t nid = g->nid;
  Transaction tx(scene, "Release Crop Marks");
  tx.removeNode(nid);
  if (tx.pending().empty()) {
    tx.rollback();
    return false;
  }
  tx.commit();
  return true;
}

}  // namespace svgscene
