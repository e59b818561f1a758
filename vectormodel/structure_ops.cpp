// Object structure operations of the master model: compound paths, blends,
// crop marks, groups, clipping masks and symbol creation. Each runs one
// structure command, which opens, labels and commits its own transaction;
// the model resolves keys, provides the new element ids and hands back the
// keys of the command's result nodes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "scene/structure/blend.h"
#include "scene/structure/clipping_mask.h"
#include "scene/structure/compound_path.h"
#include "scene/structure/crop_marks.h"
#include "scene/structure/group.h"
#include "scene/structure/layers.h"
#include "scene/structure/symbol.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::Node;
using svgscene::Scene;

namespace {

// Release takes its new path ids from a fixed batch drawn in advance, which
// bounds how many subpaths one release may split.
constexpr std::size_t kCompoundReleaseIds = 64;

// The symbol name new symbols get.
constexpr const char* kDefaultSymbolName = "Symbol";

// A caller's step count as the command's 32-bit count. Counts beyond its
// range saturate (the command clamps to 1..256 anyway) instead of wrapping
// round to some unrelated small count.
int step_count(std::int64_t steps) {
  // For example, 4294967298 becomes 2147483647 here, where a bare cast would give 2.
  return static_cast<int>(std::clamp<std::int64_t>(steps, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Width and, after a comma, height from an area text's data-norv-area
// ("200,100"); a missing height is 0. Values that are not finite count 0.
std::pair<double, double> area_attr_size(const std::string& value) {
  std::string_view rest = value;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  double w = 0;
  double h = 0;
  const std::size_t used = svgscene::scan_decimal(rest, w);
  // The height is read only when the comma stands directly where the width's number ended. For
  // "200,100" `used` is 3, rest[3] is the comma and the height comes from "100".
  if (used > 0 && used < rest.size() && rest[used] == ',') h = svgscene::leading_decimal(rest.substr(used + 1), 0);
  // Each number is tested by itself, so a bad width does not discard a good height.
  if (!std::isfinite(w)) w = 0;
  if (!std::isfinite(h)) h = 0;
  return {w, h};
}

// Widens `box` by the frame of this one node, if it is a text element with a data-norv-area value.
// Other nodes leave the box as it was, and children are left to add_area_frames.
void add_area_frame(const Node& root, const Node& node, svgscene::Rect& box) {
  if (svgscene::local_name(node.name) == "text") {
    const auto& area = svgscene::get_attr(node, "data-norv-area");
    if (!area.empty()) {
      const auto [width, height] = area_attr_size(area);
      const double x = svgscene::attr_number(node, "x", 0);
      const double y = svgscene::attr_number(node, "y", 0);
      // Sides are at least 1, so a frame with a missing or zero height still contributes a real
      // area: "200" counts as 200 by 1.
      const double w = std::max(width, 1.0);
      const double h = std::max(height, 1.0);
      // The frame's position and size are in the text's own coordinates, and this matrix carries
      // them up to the root.
      const svgscene::Mat3 m = svgscene::accumulated_transform(root, node.nid);
      // The four corners are mapped one by one because a rotated frame no longer lines up with the
      // axes. Turned by 45 degrees, a 200 by 100 frame is about 212 wide, while its first and
      // third corners alone would span only about 71.
      for (const svgscene::Point p : {svgscene::Point{x, y}, svgscene::Point{x + w, y},
                                      svgscene::Point{x + w, y + h}, svgscene::Point{x, y + h}})
        box.add_point(svgscene::map_point(m, p));
    }
  }
}

// Visits `node` and its descendants. `root` stays the scene's root throughout, since the
// transforms are accumulated from there and not from the node where the walk starts.
void add_area_frames(const Node& root, const Node& node, svgscene::Rect& box) {
  // Iterative: any nesting depth is safe.
  svgscene::walk_preorder(node, [&](const Node& n, std::size_t) {
    if (!n.is_element()) return false;
    add_area_frame(root, n, box);
    return true;
  });
}

// The box an area text's frame covers in world units, for the area texts at
// and below the node (their frame may extend beyond the text they hold).
svgscene::Rect norv_area_frames_world_bounds(const Scene& scene, const Node& node) {
  // The box starts empty and stays so when no area text is found, which lets crop_box add it
  // without a special case.
  svgscene::Rect box;
  add_area_frames(scene.root(), node, box);
  return box;
}

// The objects' box for crop marks: painted subtrees and area-text frames,
// crop marks themselves left out. Empty when nothing contributes.
svgscene::Rect crop_box(const Scene& scene, const NodeIds& nids) {
  svgscene::Rect box;
  for (std::uint64_t nid : nids) {
    const Node* n = svgscene::find_node(scene.root(), nid);
    // A number that no longer has a node is skipped, and the remaining objects still count.
    if (n == nullptr) continue;
    // An area text may contribute twice, by its painted glyphs and by its frame, and the box
    // covers both.
    box.add_rect(norv_subtree_world_bounds(scene, *n));
    box.add_rect(norv_area_frames_world_bounds(scene, *n));
  }
  return box;
}

// The answer for no document or no selection. Steps of -1 mean there is no blend to report on.
Dict no_blend_caps() { return Dict{{"make", false}, {"release", false}, {"steps", -1}}; }
Dict no_crop_caps() { return Dict{{"make", false}, {"release", false}}; }

}  // namespace

// ---------------------------------------------------------------------------
// Compound paths
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterCompoundMake(const Keys& keys) {
  return norv_command_frame(*this, keys, 2, [](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
    // The command takes a ready id instead of the generator, so a batch of one is drawn before it
    // runs.
    const std::vector<std::string> ids = norv_draw_ids(scene, 1);
    const svgscene::CompoundMakeResult r = svgscene::make_compound_path(scene, nids, ids.front());
    // The numbers handed back are those of the command's result nodes, here the one compound path.
    // A failed command gives an empty optional.
    return r.ok ? CommandNids(NodeIds{r.path}) : std::nullopt;
  });
}

Keys NorvSkiaModel::masterCompoundRelease(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
    const std::vector<std::string> ids = norv_draw_ids(scene, kCompoundReleaseIds);
    // Only the first resolved node is released; further keys are ignored.
    const svgscene::CommandResult r = svgscene::release_compound_path(scene, nids.front(), ids);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

// ---------------------------------------------------------------------------
// Blends
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterBlendMake(const Keys& keys, std::int64_t steps) {
  // Unlike the compound commands, a blend receives the id generator itself rather than a batch
  // drawn in advance. The step count is narrowed by step_count on the way.
  return norv_command_frame(*this, keys, 2,
                            [&](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator& next_id) {
                              const svgscene::BlendResult r =
                                  svgscene::blend_make(scene, nids, next_id, step_count(steps));
                              return r.ok ? CommandNids(NodeIds{r.group}) : std::nullopt;
                            });
}

Keys NorvSkiaModel::masterBlendSetSteps(const Keys& keys, std::int64_t steps) {
  return norv_command_frame(*this, keys, 1,
                            [&](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator& next_id) {
                              // The group is read from the result rather than taken from the
                              // incoming nodes, so the answer names the blend as it is after the
                              // change.
                              const svgscene::BlendResult r =
                                  svgscene::blend_set_steps(scene, nids, next_id, step_count(steps));
                              return r.ok ? CommandNids(NodeIds{r.group}) : std::nullopt;
                            });
}

Keys NorvSkiaModel::masterBlendRelease(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
    // The whole node list is passed on, and the answer is the list of nodes the command reports,
    // not a single group.
    const svgscene::BlendResult r = svgscene::blend_release(scene, nids);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

// Answers which blend commands apply to the keys, without starting an edit. The fallback
// dictionary has the same three entries as the full answer, so callers can read them without
// testing for presence.
Dict NorvSkiaModel::masterBlendCaps(const Keys& keys) const {
  return no_throw(no_blend_caps(), [&] {
    if (_st->doc.master == nullptr) return no_blend_caps();
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return no_blend_caps();
    const bool make = svgscene::blend_can_make(*_st->doc.master, nids);
    // 0 means that no blend belongs to the selection. Make and release are decided separately, so
    // one does not exclude the other.
    const std::uint64_t blend = svgscene::find_selected_blend(*_st->doc.master, nids);
    int steps = -1;
    if (blend != 0)
      if (const Node* n = svgscene::find_node(_st->doc.master->root(), blend)) steps = svgscene::blend_steps_of(*n);
    return Dict{{"make", make}, {"release", blend != 0}, {"steps", steps}};
  });
}

// ---------------------------------------------------------------------------
// Crop marks
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterCropMarksMake(const Keys& keys) {
  const Keys made =
      norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator& next_id) {
        // Crop marks in the selection are dropped first. Otherwise marks made earlier would
        // enlarge the box the new ones are placed around.
        const NodeIds kept = svgscene::exclude_crop_marks(scene.root(), nids);
        if (kept.empty()) return CommandNids();
        const svgscene::Rect box = crop_box(scene, kept);
        // Objects that paint nothing and have no text frame give an empty box, and the command is
        // not started without an area to mark.
        if (box.empty()) return CommandNids();
        const svgscene::CropMarksResult r = svgscene::make_crop_marks(scene, box, next_id);
        return r.ok ? CommandNids(r.nids) : std::nullopt;
      });
  // The marks got their keys; the caller keeps working on its own objects.
  return made.empty() ? Keys{} : keys;
}

bool NorvSkiaModel::masterCropMarksRelease() {
  return no_throw(false, [&] {
    Scene* scene = beginEdit();
    // The null test comes first and short-circuits, so the command runs only on a scene that can
    // be edited. No keys are needed, which is why this does not go through norv_command_frame.
    return scene != nullptr && svgscene::release_crop_marks(*scene);
  });
}

Dict NorvSkiaModel::masterCropMarksCaps(const Keys& keys) const {
  return no_throw(no_crop_caps(), [&] {
    if (_st->doc.master == nullptr) return no_crop_caps();
    const NodeIds kept = svgscene::exclude_crop_marks(_st->doc.master->root(), norv_nids_from_keys(*_st->doc.master, keys));
    // These are the same two conditions masterCropMarksMake checks, computed by the same helper.
    // Change them together, or the flag and the command will disagree.
    const bool make = !kept.empty() && !crop_box(*_st->doc.master, kept).empty();
    // Release depends on the document alone: it is offered whenever a crop marks group exists,
    // whatever is selected.
    return Dict{{"make", make}, {"release", svgscene::crop_marks_group_nid(*_st->doc.master) != 0}};
  });
}

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterGroup(const Keys& keys, const std::optional<std::string>& layer) {
  return norv_command_frame(*this, keys, 1, [&](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
    // The selection is extended by its area partners before grouping, so the group receives
    // `objects` and not the bare `nids`.
    const NodeIds objects = norv_with_area_partners(scene, nids);
    std::uint64_t target = norv_target_layer(scene, layer.value_or(std::string()), _st->doc.currentLayer);
    // Without a usable layer the group goes directly under the svg root. Only when that is missing
    // too does the call end without a result.
    if (target == 0)
      if (const Node* svg = svgscene::scene_svg_root(scene)) target = svg->nid;
    if (target == 0) return CommandNids();
    const std::vector<std::string> ids = norv_draw_ids(scene, 1);
    const svgscene::GroupResult r = svgscene::group_selection(scene, objects, target, ids.front());
    return r.ok ? CommandNids(NodeIds{r.group_nid}) : std::nullopt;
  });
}

Keys NorvSkiaModel::masterUngroup(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
    // The answer is the node list reported by the command, since the groups that were selected are
    // no longer the objects to work on.
    const svgscene::CommandResult r = svgscene::ungroup_selection(scene, nids);
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

// ---------------------------------------------------------------------------
// Clipping masks
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterClipMake(const Keys& keys) {
  return norv_command_frame(*this, keys, 2, [](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
    const std::vector<std::string> ids = norv_draw_ids(scene, 2);  // the group's, then the clipPath's
    // Both ids are plain strings, so swapping them would compile and give the group the clipPath's
    // id.
    const svgscene::ClipMakeResult r = svgscene::make_clip_mask(scene, nids, ids[0], ids[1]);
    return r.ok ? CommandNids(NodeIds{r.group}) : std::nullopt;
  });
}

Keys NorvSkiaModel::masterClipRelease(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
    // As with compound paths, only the first resolved node is released.
    const svgscene::CommandResult r = svgscene::release_clip_mask(scene, nids.front());
    return r.ok ? CommandNids(r.nids) : std::nullopt;
  });
}

void NorvSkiaModel::masterClipCaps(const Keys& keys, bool* make, bool* release) const {
  // Both outputs are cleared before anything can fail, so they hold false after an early return or
  // an exception. Either pointer may be null when the caller wants just one answer.
  if (make != nullptr) *make = false;
  if (release != nullptr) *release = false;
  no_throw_void([&] {
    if (_st->doc.master == nullptr) return;
    const svgscene::ClipCaps caps = svgscene::clip_mask_caps(*_st->doc.master, norv_nids_from_keys(*_st->doc.master, keys));
    if (make != nullptr) *make = caps.make;
    if (release != nullptr) *release = caps.release;
  });
}

// ---------------------------------------------------------------------------
// Symbols
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterSymbolCreate(const Keys& keys) {
  return norv_command_frame(*this, keys, 1, [](Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
    const std::vector<std::string> ids = norv_draw_ids(scene, 2);  // the symbol's, then the use's
    const svgscene::CreateSymbolResult r = svgscene::create_symbol(scene, nids, ids[0], ids[1], kDefaultSymbolName);
    // The result is the instance that stands in the drawing, not the symbol's definition.
    return r.ok ? CommandNids(NodeIds{r.instance}) : std::nullopt;
  });
}

}  // namespace vectormodel
