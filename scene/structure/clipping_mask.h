#pragma once
// Clipping masks: the top-most selected element becomes the only child of a
// new `clipPath` in the document's defs, and the other selected elements go
// into a new `g` that references it; Release brings clip shapes and content
// back out and removes the group (and the clipPath when nothing else uses it).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"  // IdGenerator

namespace svgscene {

struct [[nodiscard]] ClipMakeResult : CommandResult {
  std::uint64_t group = 0;
  std::uint64_t clip = 0;
};

struct ClipCaps {
  bool make = false;
  bool release = false;
};

// Masks the selected elements (any order) by the top-most of them. Every
// element keeps its place on the page: the transforms of the ancestors it
// leaves are folded into its own. A single selected `g` without clip-path
// that holds two or more elements (besides `title`) has them masked by its
// top-most one, inside it. Errors: "need >=2 selected elements", "no
// parent".
ClipMakeResult make_clip_mask(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view group_id,
                              std::string_view clip_id);

// Releases a masked group into its parent, the group's transform folded into
// every released element. A clipPath that other elements still reference
// stays, and copies of its shapes are released instead (the root of each
// copy gets an id from `next_id`, none when it is empty). Errors: "not a
// <g>", "no clip-path", "no parent". `nids`: the released elements, clip
// shapes first, then the content.
CommandResult release_clip_mask(Scene& scene, std::uint64_t nid, const IdGenerator& next_id = {});

// Which of the two commands applies to the selection.
ClipCaps clip_mask_caps(const Scene& scene, const std::vector<std::uint64_t>& nids);

}  // namespace svgscene
