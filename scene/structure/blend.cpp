/*
 * Turns selected shapes into a blend group, changes its step count and dissolves it again, each
 * inside a single Transaction. Making one sorts the ids into document order, inserts an empty
 * marked `g` at the first key's place, moves the keys in and lets blend_rebuild_steps fill the
 * spaces between them. Changing the count stores the clamped number on the group and runs the same
 * rebuild. Releasing sorts the children into steps to delete and keys to move out. Both ways of
 * moving keys go through move_node_keep_appearance, so crossing coordinate spaces does not shift
 * the drawing.
 */
#include "scene/structure/blend.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "scene/core/path_data.h"
#include "scene/structure/blend_interpolation.h"
#include "scene/structure/keep_appearance.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

constexpr std::string_view kBlendAttr = "data-norv-blendobj";
constexpr std::string_view kBlendStepsAttr = "data-norv-blendobj-steps";

int clamp_steps(int s) { return std::clamp(s, 1, 256); }

// Compares entry by entry with an absolute tolerance. A NaN entry fails its test, so such a matrix
// counts as different and the move takes the rewriting path.
bool close_to(const Mat3& m, const Mat3& n) {
  return std::fabs(m.a - n.a) < 1e-9 && std::fabs(m.b - n.b) < 1e-9 && std::fabs(m.c - n.c) < 1e-9 &&
         std::fabs(m.d - n.d) < 1e-9 && std::fabs(m.e - n.e) < 1e-9 && std::fabs(m.f - n.f) < 1e-9;
}

BlendResult blend_done(std::uint64_t group, int steps, int count, std::vector<std::uint64_t> selection) {
  BlendResult r;
  r.ok = true;
  r.group = group;
  r.steps = steps;
  r.count = count;
  r.nids = std::move(selection);
  return r;
}

}  // namespace

bool is_blendable(const Node& node) {
  if (!node.is_element()) return false;
  const std::string_view ln = local_name(node.name);
  if (ln != "path" && ln != "rect" && ln != "circle" && ln != "ellipse" && ln != "line" && ln != "polyline" &&
      ln != "polygon")
    return false;
  return !shape_path_data(node).segs.empty();
}

bool is_blend_group(const Node& node) {
  return node.is_element() && local_name(node.name) == "g" && !get_attr(node, kBlendAttr).empty();
}

// Reads the count by hand: blanks, then one optional sign, then a number whose trailing text is
// ignored. "2.9px" gives 2, "-3" gives 1, and "+-5" gives 8 because a second sign is no digit.
int blend_steps_of(const Node& node) {
  if (!is_blend_group(node)) return -1;
  std::string_view s = get_attr(node, kBlendStepsAttr);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' ||
                        s.front() == '\f' || s.front() == '\v'))
    s.remove_prefix(1);
  // std::from_chars accepts no leading plus, so the sign is taken off first and applied to the
  // parsed value later.
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 8;
  // Demanding a digit, or a dot followed by one, keeps from_chars from accepting words such as
  // "inf" or "nan".
  const bool digit0 = s[0] >= '0' && s[0] <= '9';
  const bool dot_digit = s[0] == '.' && s.size() > 1 && s[1] >= '0' && s[1] <= '9';
  if (!digit0 && !dot_digit) return 8;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) return neg ? 1 : 256;
  if (r.ec != std::errc{} || std::isnan(v)) return 8;
  if (neg) v = -v;
  // Clamping happens while the value is still a double, since casting one outside the range of int
  // is undefined.
  return static_cast<int>(std::clamp(std::trunc(v), 1.0, 256.0));
}

bool blend_can_make(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  int n = 0;
  for (std::uint64_t nid : nids) {
    const Node* node = find_node(scene.root(), nid);
    if (node != nullptr && is_blendable(*node) && ++n >= 2) return true;
  }
  return false;
}

std::uint64_t find_selected_blend(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  for (std::uint64_t nid : nids) {
    const Node* node = find_node(scene.root(), nid);
    if (node != nullptr && is_blend_group(*node)) return nid;
  }
  return 0;
}

void move_node_keep_appearance(Scene& scene, Transaction& tx, std::uint64_t nid, std::uint64_t parent,
                               std::uint64_t index) {
  const Node* node = scene.findNode(nid);
  if (node == nullptr || scene.findNode(parent) == nullptr) return;
  const Mat3 from = ancestors_transform(scene, nid);
  const Mat3 to = accumulated_transform(scene.root(), parent);
  // The matrices of the old and new parent are both taken before the move, while the node still
  // sits under its old ancestors.
  const Mat3 own = node_transform(*node);
  const std::optional<Mat3> after = reparented_matrix(from, to, own);
  // Rounding noise is no reason to rewrite what the author wrote.
  if (after && close_to(*after, own)) {
    tx.moveNode(nid, parent, index);
    return;
  }
  move_between_spaces(tx, scene, nid, parent, index, from, to);
}

BlendResult blend_make(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id,
                       int steps) {
  BlendResult failed;
  const int s = clamp_steps(steps);
  std::vector<std::uint64_t> keys;
  for (std::uint64_t nid : sort_document_order(scene, nids)) {
    const Node* n = scene.findNode(nid);
    if (n != nullptr && is_blendable(*n) && std::find(keys.begin(), keys.end(), nid) == keys.end())
      keys.push_back(nid);
  }
  if (keys.size() < 2) return failed;
  // The group will take the slot of the first key in document order, which pushes that key one
  // place along until it is moved inside.
  std::uint64_t parent = 0;
  std::size_t index = 0;
  if (!find_parent_nid(scene.root(), keys.front(), parent, index)) return failed;

  Transaction tx(scene, "Make Blend");
  std::vector<std::pair<std::string, std::string>> attrs;
  // An empty id from the generator means the group gets none.
  if (std::string id = next_id ? next_id() : std::string(); !id.empty()) attrs.emplace_back("id", std::move(id));
  attrs.emplace_back(std::string(kBlendAttr), "1");
  attrs.emplace_back(std::string(kBlendStepsAttr), std::to_string(s));
  const std::uint64_t group = tx.insertNode(parent, index, make_element("g", attrs));
  if (group == 0) {
    tx.rollback();
    return failed;
  }
  // Appending at the current child count keeps the keys in document order, and that order decides
  // which keys are neighbours.
  for (std::uint64_t key : keys)
    move_node_keep_appearance(scene, tx, key, group, scene.findNode(group)->children.size());
  const int count = blend_rebuild_steps(scene, tx, group, s, next_id);
  // Without a single step there is no blend, so the new group and the key moves are undone
  // together.
  if (count == 0) {
    tx.rollback();
    return failed;
  }
  tx.setSelection({group});
  tx.commit();
  return blend_done(group, s, count, {group});
}

BlendResult blend_set_steps(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id,
                            int steps) {
  const int s = clamp_steps(steps);
  const std::uint64_t target = find_selected_blend(scene, nids);
  if (target == 0) return {};
  Transaction tx(scene, "Blend Options");
  tx.setAttr(target, kBlendStepsAttr, std::to_string(s));
  const int count = blend_rebuild_steps(scene, tx, target, s, next_id);
  tx.setSelection({target});
  tx.commit();
  return blend_done(target, s, count, {target});
}

BlendResult blend_release(Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> groups;
  for (std::uint64_t nid : sort_document_order(scene, nids)) {
    const Node* n = scene.findNode(nid);
    if (n != nullptr && is_blend_group(*n) && std::find(groups.begin(), groups.end(), nid) == groups.end())
      groups.push_back(nid);
  }
  if (groups.empty()) return {};

  Transaction tx(scene, "Release Blend");
  std::vector<std::uint64_t> released;
  for (std::uint64_t g : groups) {
    std::uint64_t parent = 0;
    std::size_t index = 0;
    // A blend inside an already released one has moved; look it up afresh.
    if (scene.findNode(g) == nullptr || !find_parent_nid(scene.root(), g, parent, index)) continue;
    // The ids are collected before anything changes, because removing and moving children alters
    // the list being walked.
    std::vector<std::uint64_t> step_nids, key_nids;
    for (const Node& c : scene.findNode(g)->children) {
      if (!c.is_element()) continue;
      (is_blend_step(c) ? step_nids : key_nids).push_back(c.nid);
    }
    for (std::uint64_t nid : step_nids) tx.removeNode(nid);
    for (std::uint64_t key : key_nids) {
      // Each key put before the group shifts the group by one, so its position is read every time.
      // With the group at 2, the first key lands at 2 and the second at 3, which preserves their
      // order.
      const std::size_t at = child_position(*scene.findNode(parent), g);
      move_node_keep_appearance(scene, tx, key, parent, at);
      released.push_back(key);
    }
    // The group goes last, as its transform is still needed to work out where its keys draw.
    tx.removeNode(g);
  }
  // Groups that held no keys release nothing, and the rollback then brings back their deleted
  // steps.
  if (released.empty()) {
    tx.rollback();
    return {};
  }
  tx.setSelection(released);
  tx.commit();
  return blend_done(0, 0, static_cast<int>(released.size()), released);
}

}  // namespace svgscene
