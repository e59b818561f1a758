#pragma once
// Crop marks: eight short black hairlines just outside the corners of a box,
// kept in one marked `g` (data-norv-crop-marks) so that the set can be found,
// replaced and removed as a unit. The document keeps one set: making new
// marks removes the first existing set in the same undo step.
#include <cstdint>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"  // IdGenerator

namespace svgscene {

// `nids`: the group, then the eight marks.
struct [[nodiscard]] CropMarksResult : CommandResult {
  std::uint64_t group_nid = 0;
  int marks = 0;
  bool replaced = false;
};

// Marks around `box` (root user units) in a new group appended to the
// top-most layer, or to the root svg when there is no layer. The generator
// (may be empty) is called for the group's id, then for each mark's; an empty
// id is left out. Fails for an empty or non-finite box and without a root svg.
CropMarksResult make_crop_marks(Scene& scene, const Rect& box, const IdGenerator& next_id);

// Removes the first crop-marks group of the document; false when there is none.
bool release_crop_marks(Scene& scene);

// A `g` element (local name) with a non-empty data-norv-crop-marks.
bool is_crop_marks_group(const Node& node);
// The first crop-marks group of the subtree in pre-order, `root` included.
const Node* find_crop_marks_group(const Node& root);
std::uint64_t crop_marks_group_nid(const Scene& scene);
// True when the node is a crop-marks group or lies inside one.
bool in_crop_marks(const Node& root, std::uint64_t nid);
// The ids outside every crop-marks group, in their given order.
std::vector<std::uint64_t> exclude_crop_marks(const Node& root, const std::vector<std::uint64_t>& nids);

}  // namespace svgscene
