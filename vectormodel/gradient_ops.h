#pragma once
// Turning the Gradient palette's values into the gradient settings the gradient
// commands apply.
#include <optional>
#include <string>

#include "scene/paint/gradient_defs.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

// Kind text ("linear", "radial", "sweep", "conical"; anything else linear),
// spread ("reflect" or "repeat" kept, else empty), the stop dictionaries
// ("offset" 0, "color" "#000000", "opacity" 1 when missing) in the order
// given, the optional "startRadius", "endRadius", "focusOffset" numbers of
// `params` and the angle in degrees are added to `spec`. True when it then
// holds at least two stops.
bool norv_gradient_spec_from_args(const std::optional<std::string>& kind, const std::optional<std::string>& spread,
                                  const Dict& stops, const Dict& params, double angle, svgscene::GradientSpec& spec);

}  // namespace vectormodel
