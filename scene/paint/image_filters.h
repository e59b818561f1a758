#pragma once
// Image effects: one SVG filter per element made of a fixed chain of colour
// primitives, with its settings kept as JSON on the filter element so that
// they can be read back.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/blur_shadow.h"

namespace svgscene {

struct ImageFilterParams {
  bool grayscale = false;
  bool sepia = false;
  bool invert = false;
  double brightness = 0;  // -1..1
  double contrast = 0;    // -1..1
  double saturation = 0;  // -1..1
  double blur = 0;        // standard deviation, 0 or more
  bool remove = false;
};

// An `feComponentTransfer` holding `feFuncR`, `feFuncG` and `feFuncB`, each
// with the same attributes.
Node make_component_transfer(const std::vector<std::pair<std::string, std::string>>& attrs);

// The settings text stored in `data-norv-imgfx` for already clamped params.
std::string image_filter_settings(const ImageFilterParams& params);

// Undo label "Image Effects". Neutral settings remove the filters.
CommandResult set_image_filter(Scene& scene, const std::vector<std::uint64_t>& elements,
                               const ImageFilterParams& params, const std::vector<std::string>& filter_ids);

}  // namespace svgscene
