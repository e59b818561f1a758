#pragma once
// The box scripts see for a node: the union of its untransformed geometry
// (or its element descendants' when it has none), with an estimated box
// for text measured from its font attributes or inline style.
#include <cstdint>

#include "scene/core/scene.h"

namespace svgscene {

struct ScriptBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// Reads the scene only; a node that is not there, or has no box, gives zeros.
ScriptBox script_bbox(Scene& scene, std::uint64_t nid);

}  // namespace svgscene
